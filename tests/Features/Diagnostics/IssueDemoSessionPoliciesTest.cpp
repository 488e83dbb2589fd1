/*
 * Checks the rules a recording session follows outside the capture itself: how its folder is named
 * and recognised, which old sessions are removed, how much disk space a recording needs, and what
 * size and bit rate its video gets. Names come first, since an ownership marker leads to a folder
 * only through the name inside it. Most checks call functions with plain values and expect exact
 * results, often right at a limit. The folder lookup is the exception and works on real files in a
 * temporary directory.
 */
#include "Features/Diagnostics/IssueDemoScreenRecording.h"
#include "Features/Diagnostics/IssueDemoSessionPolicies.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The name expected for 09:05:07 local time on 1 March 2025 and an identifier that begins with
// 1a2b3c4d. The tests below reuse it as the model of a valid name.
const QString sessionTestName = QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D");

// Egyptian Arabic formatting can use its own digits, and such a name would be refused by
// isSessionDirectoryName. The name must therefore not depend on the default locale.
TEST(IssueDemoSessionNamingTest, NameUsesAsciiDigitsAnd24HourClockInAnyLocale)
{
    // The default locale is shared by the whole process, so it is kept here and put back before
    // the checks; otherwise later tests would run under the Arabic one.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Only the first eight hex digits reach the name, in upper case.
    const QUuid identifier = QUuid::fromString(QStringLiteral("1a2b3c4d-9999-4000-8000-000000000000"));
    const QDateTime morning(QDate(2025, 3, 1), QTime(9, 5, 7), Qt::LocalTime);
    // Twelve hours after the morning time, so a 12-hour clock would give both sessions the same
    // 090507.
    const QDateTime evening(QDate(2025, 3, 1), QTime(21, 5, 7), Qt::LocalTime);
    const QString morningName = IssueDemoSessionNaming::name(morning, identifier);
    const QString eveningName = IssueDemoSessionNaming::name(evening, identifier);
    QLocale::setDefault(previous);
    EXPECT_EQ(morningName, sessionTestName);
    EXPECT_EQ(eveningName, QStringLiteral("Vorazar-IssueDemo-2025-03-01-210507-1A2B3C4D"));
    EXPECT_TRUE(IssueDemoSessionNaming::isSessionDirectoryName(morningName));
}

TEST(IssueDemoSessionNamingTest, RecognisesOnlyTheForm)
{
    struct Case {
        QString name;
        bool accepted;
    };
    const Case cases[] = {
        {sessionTestName, true},
        {QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1a2b3c4d"), true},
        {QStringLiteral("Vorazar-IssueDemo-2025-13-99-090507-1A2B3C4D"), true},
        {QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D-x"), false},
        {QStringLiteral("Vorazar-IssueDemo-2025-03-01-1A2B3C4D"), false},
        {QStringLiteral("Vorazar-IssueDemo-2025-03--01-090507-1A2B3C4D"), false},
        {QStringLiteral("Vorazar-IssueDemo-20250-03-01-090507-1A2B3C4D"), false},
        {QStringLiteral("Vorazar-IssueDemo-2025-03-01-09050\u0667-1A2B3C4D"), false},
        {QStringLiteral("Vorazar-IssueDemo-\uff12025-03-01-090507-1A2B3C4D"), false},
        {QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4G"), false},
        {QStringLiteral("vorazar-issuedemo-2025-03-01-090507-1A2B3C4D"), false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IssueDemoSessionNaming::isSessionDirectoryName(c.name), c.accepted) << c.name.toStdString();
}

// A marker name is a fixed prefix followed by the session name, and sessionName takes it apart
// again, giving nothing for a name without the prefix. The folder it names counts only if it
// exists and has content that shows it to be a session.
TEST(IssueDemoSessionNamingTest, MarkerNamesAndTheFoldersTheyName)
{
    const QString marker = IssueDemoSessionNaming::ownershipMarkerName(sessionTestName);
    EXPECT_EQ(marker, QStringLiteral(".vorazar-owned-") + sessionTestName);
    EXPECT_EQ(IssueDemoSessionNaming::sessionName(marker), sessionTestName);
    EXPECT_EQ(IssueDemoSessionNaming::sessionName(sessionTestName), std::nullopt);

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    EXPECT_EQ(IssueDemoSessionNaming::existingSessionDirectory(marker, root.path()), std::nullopt);
    ASSERT_TRUE(dir.mkdir(sessionTestName));
    // The folder now exists but is empty, which is not enough.
    EXPECT_EQ(IssueDemoSessionNaming::existingSessionDirectory(marker, root.path()), std::nullopt);
    // The files are created empty, so their names count and not their contents; INTERRUPTED.md
    // alone is already enough in the first pass.
    for (const char *file : {"INTERRUPTED.md", "manifest.json", ".in-progress"}) {
        QFile content(dir.filePath(sessionTestName + u'/' + QString::fromLatin1(file)));
        ASSERT_TRUE(content.open(QIODevice::WriteOnly));
        EXPECT_EQ(IssueDemoSessionNaming::existingSessionDirectory(marker, root.path()), dir.filePath(sessionTestName))
            << file;
    }

    // A plain file, a link to a session and a name of the wrong form give nothing.
    const QString fileName = QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-00000000");
    QFile plain(dir.filePath(fileName));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(IssueDemoSessionNaming::existingSessionDirectory(IssueDemoSessionNaming::ownershipMarkerName(fileName),
                                                               root.path()),
              std::nullopt);
    const QString linkName = QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-11111111");
    // The target was accepted just above, so following the link would give a result. The entry
    // itself must be a real folder.
    ASSERT_TRUE(QFile::link(dir.filePath(sessionTestName), dir.filePath(linkName)));
    EXPECT_EQ(IssueDemoSessionNaming::existingSessionDirectory(IssueDemoSessionNaming::ownershipMarkerName(linkName),
                                                               root.path()),
              std::nullopt);
    ASSERT_TRUE(dir.mkdir(QStringLiteral("Vorazar-IssueDemo-x")));
    EXPECT_EQ(IssueDemoSessionNaming::existingSessionDirectory(QStringLiteral(".vorazar-owned-Vorazar-IssueDemo-x"),
                                                               root.path()),
              std::nullopt);
}

// The minute after nine serves as the age: a higher minute is a newer session. The path is only
// text, and nothing is created on disk.
IssueDemoSessionEntry retentionEntry(const char *name, int minute, bool inProgress)
{
    return {QStringLiteral("/root/") + QString::fromLatin1(name),
            QDateTime(QDate(2025, 3, 1), QTime(9, minute), Qt::UTC), inProgress};
}

// Finished and interrupted sessions are counted apart. With a limit of 2, f5 and f4 stay as the
// newest finished ones and i3 as the newest interrupted one. The rest come back newest first
// across both kinds: f3, i2, f2, i1, f1.
TEST(IssueDemoRetentionPolicyTest, KeepsTheNewestFinishedAndOneInterrupted)
{
    const QList<IssueDemoSessionEntry> entries = {
        retentionEntry("f1", 1, false), retentionEntry("i1", 2, true),  retentionEntry("f5", 9, false),
        retentionEntry("f3", 5, false), retentionEntry("i3", 8, true),  retentionEntry("f2", 3, false),
        retentionEntry("i2", 4, true),  retentionEntry("f4", 7, false),
    };
    EXPECT_EQ(IssueDemoRetentionPolicy::sessionsToRemove(entries, 2),
              (QStringList{"/root/f3", "/root/i2", "/root/f2", "/root/i1", "/root/f1"}));
    EXPECT_EQ(IssueDemoRetentionPolicy::interruptedSessionToKeep(entries), QStringLiteral("/root/i3"));
    // A negative limit acts like zero: every finished session goes, but i3 is still kept, because
    // the limit does not apply to the interrupted one.
    EXPECT_EQ(IssueDemoRetentionPolicy::sessionsToRemove(entries, -1),
              (QStringList{"/root/f5", "/root/f4", "/root/f3", "/root/i2", "/root/f2", "/root/i1", "/root/f1"}));
    // A limit above the number of finished sessions keeps them all, and the older interrupted ones
    // are still removed.
    EXPECT_EQ(IssueDemoRetentionPolicy::sessionsToRemove(entries, 10), (QStringList{"/root/i2", "/root/i1"}));
    EXPECT_TRUE(IssueDemoRetentionPolicy::sessionsToRemove({}, 2).isEmpty());
    EXPECT_EQ(IssueDemoRetentionPolicy::interruptedSessionToKeep({retentionEntry("f1", 1, false)}), std::nullopt);
}

// With a limit of 0 all entries come back, which makes their order visible. Two share the date
// 09:05, so the later name is placed first as the newer one, and the entry without a date comes
// last.
TEST(IssueDemoRetentionPolicyTest, EqualDatesOrderByNameAndNoDateIsOldest)
{
    QList<IssueDemoSessionEntry> entries = {
        {QStringLiteral("/root/Vorazar-IssueDemo-2025-03-01-090000-AAAAAAAA"), {}, false},
        retentionEntry("Vorazar-IssueDemo-2025-03-01-090507-AAAAAAAA", 5, false),
        retentionEntry("Vorazar-IssueDemo-2025-03-01-100000-AAAAAAAA", 5, false),
    };
    EXPECT_EQ(IssueDemoRetentionPolicy::sessionsToRemove(entries, 0),
              (QStringList{"/root/Vorazar-IssueDemo-2025-03-01-100000-AAAAAAAA",
                           "/root/Vorazar-IssueDemo-2025-03-01-090507-AAAAAAAA",
                           "/root/Vorazar-IssueDemo-2025-03-01-090000-AAAAAAAA"}));
}

TEST(IssueDemoCapacityPolicyTest, RequiredBytes)
{
    using namespace IssueDemoCapacityPolicy;
    // No known display counts as one of 1920 x 1080: 4'561'920 bits per second for 600 seconds is
    // 342'144'000 bytes. Adding 256'000'000 and doubling gives 1'196'288'000.
    EXPECT_EQ(requiredBytes({}, 600), 1'196'288'000);
    // The list holds pixel counts, here 2560 x 1440 and 1920 x 1080. Their bit rates add up to
    // 12'672'000, which is 950'400'000 bytes in 600 seconds; with 256'000'000 added and the sum
    // doubled this is 2'412'800'000.
    EXPECT_EQ(requiredBytes({3'686'400, 2'073'600}, 600), 2'412'800'000);
    EXPECT_EQ(requiredBytes({3'686'400, 2'073'600}, 0), 512'000'000);
    // A negative length counts as zero, which leaves just the fixed part, twice 256'000'000.
    EXPECT_EQ(requiredBytes({}, -5), 512'000'000);
    // So few pixels get the lowest bit rate of 2'500'000, and 8 seconds of it are as many bytes.
    EXPECT_EQ(requiredBytes({480'000}, 8), 2 * (2'500'000 + 256'000'000));
}

TEST(IssueDemoCapacityPolicyTest, RemainingAndAllowance)
{
    using namespace IssueDemoCapacityPolicy;
    // Space already used lowers what is still needed, but never below zero, and a negative amount
    // used counts as none.
    EXPECT_EQ(remainingRequiredBytes(1'000, 1'500), 0);
    EXPECT_EQ(remainingRequiredBytes(1'000, -5), 1'000);
    EXPECT_EQ(remainingRequiredBytes(1'000, 400), 600);

    struct Case {
        std::optional<std::int64_t> available;
        std::int64_t reclaimable, required;
        bool allowed;
    };
    const std::int64_t headroom = 64'000'000;
    // Unknown free space does not block a recording. Otherwise free and reclaimable bytes together
    // must reach the need: 70'000'000 with 29'999'999 is one byte short of 100'000'000.
    // Reclaimable space can't make up for too little free space at the start, so 50'000'000 is
    // refused under the headroom of 64'000'000 whatever could be reclaimed. A need smaller than
    // the headroom does not demand all of it, as the need of 60'000'000 and the need of 0 show.
    const Case cases[] = {
        {std::nullopt, 0, 100'000'000, true},
        {50'000'000, 1'000'000'000, 100'000'000, false},
        {70'000'000, 29'999'999, 100'000'000, false},
        {70'000'000, 30'000'000, 100'000'000, true},
        {70'000'000, -1, 60'000'000, true},
        {-1, 0, 0, true},
        {-1, 1'000'000'000, 10, false},
        {100'000'000, 0, 100'000'000, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(allowsRecording(c.available, c.reclaimable, c.required, headroom), c.allowed)
            << c.available.value_or(-999) << " " << c.reclaimable << " " << c.required;
}

TEST(IssueDemoCapacityPolicyTest, MarkerBudget)
{
    using namespace IssueDemoCapacityPolicy;
    // The total may reach 128'000'000 exactly but not pass it. Once it is past, even a write of 0
    // bytes is refused, and the largest 64-bit size must be refused as well.
    EXPECT_TRUE(allowsMarkerWrite(127'999'999, 1));
    EXPECT_FALSE(allowsMarkerWrite(127'999'999, 2));
    EXPECT_FALSE(allowsMarkerWrite(128'000'001, 0));
    EXPECT_TRUE(allowsMarkerWrite(-50, 128'000'000));
    EXPECT_FALSE(allowsMarkerWrite(0, std::numeric_limits<std::int64_t>::max()));
}

TEST(IssueDemoScreenVideoTest, EncodedSizeAndBitRate)
{
    using IssueDemoScreenVideo::videoDimensions;
    // The longer side is limited to 2560 and both sides must be even. 3456 shrinks to 2560, which
    // takes 2234 to about 1654.8 and then to 1654. For 2561 x 100 the height becomes about 99.96
    // and ends at 100, not 98. A size of 1 x 1 is raised to 2 x 2, so no side becomes zero.
    EXPECT_EQ(videoDimensions(3456, 2234), std::make_pair(2560, 1654));
    EXPECT_EQ(videoDimensions(1728, 1117), std::make_pair(1728, 1116));
    EXPECT_EQ(videoDimensions(1, 1), std::make_pair(2, 2));
    EXPECT_EQ(videoDimensions(2561, 100), std::make_pair(2560, 100));
    EXPECT_EQ(videoDimensions(1200, 5120), std::make_pair(600, 2560));

    using IssueDemoScreenVideo::averageBitRate;
    // The rate is 2.2 bits per pixel, held between 2'500'000 and 12'000'000. 1280 x 720 would give
    // 2'027'520 and is raised, 1920 x 1080 gives 4'561'920 unchanged, and 2560 x 2560 would give
    // 14'417'920 and is cut.
    EXPECT_EQ(averageBitRate(1280.0 * 720), 2'500'000);
    EXPECT_EQ(averageBitRate(1920.0 * 1080), 4'561'920);
    EXPECT_EQ(averageBitRate(2560.0 * 1440), 8'110'080);
    EXPECT_EQ(averageBitRate(2560.0 * 2560), 12'000'000);
}

} // namespace
