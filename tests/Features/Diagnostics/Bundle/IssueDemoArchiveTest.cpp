/*
 * Packs a small session folder into a zip and reads the result back with libarchive to compare
 * names, kinds and bytes. The fixture builds a fresh session in a temporary folder for each test,
 * with text, a video, an image and an empty subfolder. Both entry points are used: write returns
 * its result directly, while create returns a task that the tests wait for. The remaining tests
 * cover what must stay out of the archive and which destinations are refused, down to the error
 * text.
 */
#include "Features/Diagnostics/Bundle/IssueDemoArchive.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace Vorazar;

namespace {

struct ReadEntry {
    QByteArray bytes;
    bool isFolder = false;
};

// Every entry of a zip with its bytes, read back with the same library.
std::map<QString, ReadEntry> readArchiveBack(const QString &path)
{
    std::map<QString, ReadEntry> entries;
    struct archive *reader = archive_read_new();
    archive_read_support_format_zip(reader);
    EXPECT_EQ(archive_read_open_filename(reader, QFile::encodeName(path).constData(), 65536), ARCHIVE_OK);
    struct archive_entry *entry = nullptr;
    // Any status other than ARCHIVE_OK ends the loop, the end of the archive included, so an
    // unreadable header shows up in the tests as missing entries.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        ReadEntry read;
        read.isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        char buffer[8192];
        la_ssize_t count = 0;
        // Zero marks the end of the entry and a negative count an error; both stop the copying.
        while ((count = archive_read_data(reader, buffer, sizeof buffer)) > 0)
            read.bytes.append(buffer, count);
        // The map sorts by name, so the tests do not depend on the order in which entries were
        // written.
        entries[QString::fromUtf8(archive_entry_pathname(entry))] = read;
    }
    archive_read_free(reader);
    return entries;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// ends only this helper, not the test that called it.
void writeArchiveTestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class IssueDemoArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        session = m_temp.filePath(QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D"));
        // The empty folder has no file to imply its path, so it appears in the archive only if
        // folders get entries of their own.
        ASSERT_TRUE(QDir().mkpath(session + QStringLiteral("/markers/empty")));
        writeArchiveTestFile(session + QStringLiteral("/timeline.jsonl"), QByteArray(10'000, 'a') + "\n");
        // One repeated byte would shrink to almost nothing if deflated, which is how the first
        // test tells stored videos from compressed ones.
        writeArchiveTestFile(session + QStringLiteral("/display-1-1.mp4"), QByteArray(5'000, '\x42'));
        writeArchiveTestFile(session + QStringLiteral("/markers/marker-1-display-1-1.png"),
                             QByteArrayLiteral("\x89PNG"));
        destination = m_temp.filePath(QStringLiteral("out.zip"));
    }

    // Creates a folder beside the session, not within it, so its file can enter an archive only
    // through a link.
    QString outsideFolder()
    {
        const QString outside = m_temp.filePath(QStringLiteral("outside"));
        EXPECT_TRUE(QDir().mkpath(outside));
        writeArchiveTestFile(outside + QStringLiteral("/secret.txt"), "secret");
        return outside;
    }

    QTemporaryDir m_temp;
    QString session;
    QString destination;
};

TEST_F(IssueDemoArchiveTest, NestedFolderReadsBackWithNamesAndBytes)
{
    ASSERT_TRUE(QCoro::waitFor(IssueDemoArchive::create(session, destination)).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
    // The mask leaves just the permission bits: the owner may read and write the archive, and
    // nobody else may do either.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto entries = readArchiveBack(destination);
    const QString top = QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D/");
    std::vector<QString> names;
    for (const auto &[name, entry] : entries)
        names.push_back(name);
    // Every name starts with the session folder's own name, and folder names end in a slash.
    EXPECT_EQ(names,
              (std::vector<QString>{top, top + "display-1-1.mp4", top + "markers/", top + "markers/empty/",
                                    top + "markers/marker-1-display-1-1.png", top + "timeline.jsonl"}));
    EXPECT_TRUE(entries.at(top + "markers/empty/").isFolder);
    EXPECT_EQ(entries.at(top + "timeline.jsonl").bytes, QByteArray(10'000, 'a') + "\n");
    EXPECT_EQ(entries.at(top + "display-1-1.mp4").bytes, QByteArray(5'000, '\x42'));
    EXPECT_EQ(entries.at(top + "markers/marker-1-display-1-1.png").bytes, QByteArrayLiteral("\x89PNG"));

    // Videos are stored as they are, text is deflated: the 5,000 video bytes stay whole in the
    // file while the 10,000 repeated letters shrink.
    QFile zip(destination);
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    const QByteArray zipBytes = zip.readAll();
    EXPECT_TRUE(zipBytes.contains(QByteArray(5'000, '\x42')));
    // A run of 1,000 letters is a tenth of what the timeline holds, so finding even that much
    // would mean the text was stored uncompressed.
    EXPECT_FALSE(zipBytes.contains(QByteArray(1'000, 'a')));
}

TEST_F(IssueDemoArchiveTest, LinksAndSpecialFilesAreLeftOutNeverFollowed)
{
    const QString outside = outsideFolder();
    ASSERT_TRUE(QFile::link(outside, session + QStringLiteral("/linked-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), session + QStringLiteral("/linked-file.txt")));
    // A pipe would block a reader that opened it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(session + QStringLiteral("/pipe")).constData(), 0600), 0);

    ASSERT_TRUE(IssueDemoArchive::write(session, destination).has_value());
    const auto entries = readArchiveBack(destination);
    // These are the fixture's own six entries: the session folder, markers, markers/empty, the
    // timeline, the video and the image. The two links and the pipe add nothing.
    EXPECT_EQ(entries.size(), 6u);
    for (const auto &[name, entry] : entries) {
        EXPECT_FALSE(name.contains(QStringLiteral("linked")) || name.contains(QStringLiteral("pipe")))
            << name.toStdString();
        // Looks at the content as well, in case the linked file was followed and stored under some
        // other name.
        EXPECT_NE(entry.bytes, QByteArrayLiteral("secret"));
    }

    // A source folder that is itself a link is refused.
    const QString linkedSession = m_temp.filePath(QStringLiteral("linked-session"));
    // The link points to a valid session that was archived above, so the link itself is the only
    // reason for the refusal.
    ASSERT_TRUE(QFile::link(session, linkedSession));
    const auto refused = IssueDemoArchive::write(linkedSession, m_temp.filePath(QStringLiteral("other.zip")));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().description().startsWith(QStringLiteral("Archive creation failed: ")));
}

TEST_F(IssueDemoArchiveTest, ExistingOrUnwritableDestinationIsRefused)
{
    // The destination must not exist beforehand: the call fails instead of replacing the file, and
    // the earlier content has to survive the failed attempt.
    writeArchiveTestFile(destination, "keep me");
    const auto existing = IssueDemoArchive::write(session, destination);
    ASSERT_FALSE(existing.has_value());
    EXPECT_EQ(existing.error().description(),
              QStringLiteral("Archive creation failed: ") + destination + QStringLiteral(": File exists"));
    QFile kept(destination);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArrayLiteral("keep me"));

    // The parent folder does not exist and is not created for the caller. This attempt goes
    // through create, so it also shows that the task carries the error back in the same form as
    // write.
    const QString unwritable = m_temp.filePath(QStringLiteral("missing/out.zip"));
    const auto failed = QCoro::waitFor(IssueDemoArchive::create(session, unwritable));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().description(),
              QStringLiteral("Archive creation failed: ") + unwritable + QStringLiteral(": No such file or directory"));
}

} // namespace
