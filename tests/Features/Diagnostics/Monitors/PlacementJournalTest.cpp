/*
 * Checks the journal file on a real temporary folder: when it is opened, how batches are appended,
 * and when the current file becomes the earlier one. A batch is the unit throughout, as it is
 * written whole and the size check is made before writing it. The file is opened by the first
 * batch that needs it, so a closed journal or a failed attempt is followed by a new attempt at the
 * next batch.
 */
#include "Features/Diagnostics/Monitors/PlacementJournal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace Vorazar {
namespace {

// The marker text keeps a missing file apart from an empty one, so a failed comparison shows which
// it was.
QByteArray placementJournalFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

struct RotationCase {
    std::uint64_t current;
    std::uint64_t appending;
    bool rotates;
};

// Rotation needs a file with content and a sum above the limit, so 1,999,990 + 10 stays and + 11
// rotates. In the last case a plain 64-bit sum of 1 and the largest value would wrap to 0 and look
// small, so the comparison must not rely on that sum.
TEST(PlacementJournalRotationTest, RotatesOnlyANonEmptyFileTakenPastTheLimit)
{
    const std::uint64_t limit = 2'000'000;
    const RotationCase cases[] = {
        {0, 5'000'000, false}, // an empty file never rotates, however large the batch
        {1'999'990, 10, false}, // exactly the limit
        {1'999'990, 11, true}, // one byte past it
        {1, 2'000'000, true},   {3'000'000, 1, true}, // already past (a file written by a larger limit)
        {1, UINT64_MAX, true}, // no overflow
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlacementJournalRotation::rotates(c.current, c.appending, limit), c.rotates)
            << c.current << " + " << c.appending;
}

TEST(PlacementJournalTest, WritesBatchesAsLinesAndKeepsOneEarlierGeneration)
{
    QTemporaryDir dir;
    // None of these folders exists yet, and the first batch with content has to create the whole
    // path.
    const QString folder = dir.filePath(QStringLiteral("a/b/Placement Journal"));
    PlacementJournal journal(folder, 20);
    journal.append({});
    EXPECT_FALSE(QFile::exists(journal.currentPath())) << "an empty batch opens nothing";

    journal.append({QStringLiteral("one"), QStringLiteral("two")});
    EXPECT_EQ(placementJournalFileText(journal.currentPath()), "one\ntwo\n");
    // Each line counts with its newline, so this is 4 + 4 bytes.
    EXPECT_EQ(journal.size(), 8u);

    journal.append({QStringLiteral("0123456789ab")}); // 8 + 13 > 20
    EXPECT_EQ(placementJournalFileText(journal.previousPath()), "one\ntwo\n");
    EXPECT_EQ(placementJournalFileText(journal.currentPath()), "0123456789ab\n");

    journal.append({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}); // 13 + 6 fits
    // The current file holds 19 bytes and this line needs 18, so 37 exceeds 20 and the file
    // rotates. It replaces the earlier file, and the lines "one" and "two" are gone for good.
    journal.append({QStringLiteral("second generation")});
    EXPECT_EQ(placementJournalFileText(journal.previousPath()), "0123456789ab\nx\ny\nz\n") << "one earlier file only";
    EXPECT_EQ(placementJournalFileText(journal.currentPath()), "second generation\n");

    // This batch needs 36 bytes against a limit of 20. The limit decides when to start a new file,
    // not how much a batch may hold, so nothing is split or cut.
    journal.append({QStringLiteral("a batch larger than the whole limit")});
    EXPECT_EQ(placementJournalFileText(journal.currentPath()), "a batch larger than the whole limit\n")
        << "written whole into the fresh file";
}

TEST(PlacementJournalTest, ReopensAtTheEndOfAnExistingFileAfterClose)
{
    QTemporaryDir dir;
    {
        QFile existing(dir.filePath(QStringLiteral("placement.log")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier\n");
    }
    PlacementJournal journal(dir.path(), PlacementJournal::defaultMaximumBytes);
    EXPECT_FALSE(journal.isOpen()) << "closed until the first batch";
    journal.append({QStringLiteral("first")});
    // The 8 bytes already there count towards the size, plus 6 for the new line. Counting from
    // zero would let an existing file grow past the limit.
    EXPECT_EQ(journal.size(), 14u);
    journal.close();
    EXPECT_FALSE(journal.isOpen());
    journal.append({QStringLiteral("after close")});
    EXPECT_TRUE(journal.isOpen());
    EXPECT_EQ(placementJournalFileText(journal.currentPath()), "earlier\nfirst\nafter close\n");
}

TEST(PlacementJournalTest, UnwritableFolderDropsTheBatchAndTriesAgain)
{
    QTemporaryDir dir;
    // A regular file stands where the journal needs a folder. That makes creating the folder fail
    // whatever rights the test runs with, which a read-only folder wouldn't do for an
    // administrator.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PlacementJournal journal(blocker + QStringLiteral("/journal"), 100);
    journal.append({QStringLiteral("lost")});
    EXPECT_FALSE(journal.isOpen());
    QFile::remove(blocker);
    // Nothing is reset between the two batches. The journal tries the folder again by itself, and
    // the batch lost before isn't made up for.
    journal.append({QStringLiteral("kept")});
    EXPECT_EQ(placementJournalFileText(journal.currentPath()), "kept\n");

    // Without a folder there is no path to write to, so batches are dropped and the current path
    // stays empty.
    PlacementJournal nowhere(std::nullopt, 100);
    nowhere.append({QStringLiteral("nothing")});
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_TRUE(nowhere.currentPath().isEmpty());
}

} // namespace
} // namespace Vorazar
