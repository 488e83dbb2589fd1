/*
 * Checks what the recorder does with the session folders, ownership markers and archives under its
 * root. The helpers lay out sessions as real files, and a test then calls the recorder and
 * compares the returned values, the published properties, the log and what is left on disk.
 * Sessions that recovery should offer are laid out before makeRecorder(), because the offer is
 * expected as soon as the recorder exists. The files object can be told to fail one operation on
 * one name, and it records the names that were removed. The last two tests put symbolic links
 * where folders and files are expected.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFixture.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace Vorazar::Testing {
namespace {

// The names differ in their dates, so they sort as A, B, C. The sorted lists expected below rely
// on that.
const QString storageSessionA = QStringLiteral("Vorazar-IssueDemo-2025-01-01-100000-AAAAAAAA");
const QString storageSessionB = QStringLiteral("Vorazar-IssueDemo-2025-01-02-100000-BBBBBBBB");
const QString storageSessionC = QStringLiteral("Vorazar-IssueDemo-2025-01-03-100000-CCCCCCCC");

class IssueDemoRecorderStorageTest : public IssueDemoRecorderFixture {
protected:
    // The defaults describe a finished session that the recorder owns: a manifest, a marker and no
    // archives. Tests name just the fields that differ, and designated initializers must keep the
    // order in which the fields are declared.
    struct SessionFiles {
        // Giving another list replaces the manifest instead of adding to it, so a session with
        // just .in-progress has no manifest.json.
        QStringList inside{QStringLiteral("manifest.json")};
        bool marker = true;
        bool archive = false;
        bool partial = false;
        qint64 age = 0; // seconds before now, for the marker's and folder's dates
    };

    QString path(const QString &name) const { return QDir(root).filePath(name); }

    // A failed ASSERT_TRUE returns from this helper but not from the calling test. The test is
    // marked as failed and still runs on.
    void touch(const QString &file, const QByteArray &content = "x")
    {
        ASSERT_TRUE(files.writeAtomically(file, content)) << file.toStdString();
    }
    void age(const QString &file, qint64 seconds)
    {
        // Both the access and the modification date are set, so age(file, 600) makes the file look
        // ten minutes old.
        const time_t when = time(nullptr) - seconds;
        const struct utimbuf times {
            when, when
        };
        ::utime(QFile::encodeName(file).constData(), &times);
    }
    // Builds the folder first, then the files in it, then the archives and the marker, which lie
    // beside the folder in the root and not inside it. The dates are set at the end.
    void makeSession(const QString &name, const SessionFiles &with)
    {
        ASSERT_TRUE(files.createDirectory(path(name)));
        for (const QString &file : with.inside)
            touch(QDir(path(name)).filePath(file));
        if (with.archive)
            touch(path(name + QStringLiteral(".zip")));
        // The content "old" lets the recovery test tell this archive from the one that replaces
        // it.
        if (with.partial)
            touch(path(name + QStringLiteral("-partial.zip")), "old");
        if (with.marker)
            touch(path(IssueDemoSessionNaming::ownershipMarkerName(name)));
        // Creating a file in a folder renews the folder's modification date, so the folder is aged
        // after its files are in place. Done earlier, the date would be back at now.
        age(path(name), with.age);
        if (with.marker)
            age(path(IssueDemoSessionNaming::ownershipMarkerName(name)), with.age);
    }
    // Turns entries into short strings that are easy to compare: the folder's name, with a star
    // added when the session is in progress. The order of the entries is kept.
    QStringList names(const QList<IssueDemoSessionEntry> &entries) const
    {
        QStringList result;
        for (const auto &entry : entries)
            result.append(QFileInfo(entry.directory).fileName()
                          + (entry.isInProgress ? QStringLiteral("*") : QString()));
        return result;
    }
    // Gives the names directly under the root in a fixed order. A dot sorts before a capital V, so
    // markers come first; within a session the folder comes first, then "-partial.zip", then
    // ".zip", as '-' sorts before '.'. A root that cannot be read gives an empty list.
    QStringList rootContents() const
    {
        auto listed = files.contents(root).value_or(QStringList());
        listed.sort();
        return listed;
    }
};

TEST_F(IssueDemoRecorderStorageTest, ResolvesAndCreatesThePrivateRoot)
{
    makeRecorder();
    struct stat info {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(QFile::encodeName(root).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits and leaves the permissions: everything for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(recorder->interruptedSessionURL.value().has_value());

    // The default root lies under the data home, in the copy's own folder.
    environment.rootDirectory.reset();
    // The variable has to stay set until issueDemoRootDirectory() has answered, as the recorder is
    // made and asked in between.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(temporary.path()).filePath(QStringLiteral("home"))));
    makeRecorder();
    const auto resolved = recorder->issueDemoRootDirectory();
    // Unset before the first assertion, since a failing ASSERT_TRUE leaves the test at once and
    // later tests in this process would inherit the temporary data home.
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, QDir(temporary.path()).filePath(QStringLiteral("home/Vorazar/Issue Demos")));
}

TEST_F(IssueDemoRecorderStorageTest, OnlyAPlainMarkerBesideAKnownSessionFolderMakesASession)
{
    // Lays out five session folders and one stray marker, of which three must come back as
    // sessions. Each rejected case breaks one condition while the others hold, so a failure points
    // to the condition that was lost.
    makeRecorder();
    makeSession(storageSessionA, {}); // finished
    makeSession(storageSessionB, {.inside = {QStringLiteral(".in-progress")}}); // interrupted
    makeSession(storageSessionC, {.inside = {QStringLiteral("notes.txt")}}); // no known file inside
    // A marker that is a folder, and one whose name does not continue with a session name.
    const QString folderMarkerSession = QStringLiteral("Vorazar-IssueDemo-2025-01-04-100000-DDDDDDDD");
    // No marker file is made here, which leaves its name free for the folder created next.
    makeSession(folderMarkerSession, {.marker = false});
    ASSERT_TRUE(files.createDirectory(path(IssueDemoSessionNaming::ownershipMarkerName(folderMarkerSession))));
    touch(path(QStringLiteral(".vorazar-owned-something-else")));
    // After recovery: only INTERRUPTED.md.
    const QString recovered = QStringLiteral("Vorazar-IssueDemo-2025-01-05-100000-EEEEEEEE");
    makeSession(recovered, {.inside = {QStringLiteral("INTERRUPTED.md")}});

    auto entries = names(recorder->sessionEntries(root));
    // Sorted because this test does not check the order in which sessionEntries() returns its
    // entries.
    entries.sort();
    EXPECT_EQ(entries, (QStringList{storageSessionA, storageSessionB + QStringLiteral("*"), recovered}));
}

TEST_F(IssueDemoRecorderStorageTest, ByteCountsUseAllocatedBlocks)
{
    makeRecorder();
    // Both files hold the same single byte, so they take up the same number of blocks. The check
    // of one file against half the sum depends on it.
    makeSession(storageSessionA, {.inside = {QStringLiteral("manifest.json"), QStringLiteral("timeline.jsonl")}});
    const auto blocks = [](const QString &file) {
        struct stat info {};
        ::lstat(QFile::encodeName(file).constData(), &info);
        // st_blocks counts units of 512 bytes whatever the block size of the file system: a
        // one-byte file that takes up 8 blocks counts as 4096 bytes, not 1.
        return std::int64_t(info.st_blocks) * 512;
    };
    const QString folder = path(storageSessionA);
    const std::int64_t inside = blocks(QDir(folder).filePath(QStringLiteral("manifest.json")))
        + blocks(QDir(folder).filePath(QStringLiteral("timeline.jsonl")));
    const std::int64_t marker = blocks(path(IssueDemoSessionNaming::ownershipMarkerName(storageSessionA)));
    // With no blocks allocated, the comparisons below would hold as 0 == 0 and prove nothing.
    ASSERT_GT(inside, 0);
    // The expected sum covers the two files and adds nothing for the folder's own blocks.
    EXPECT_EQ(recorder->allocatedByteCount(folder), inside);
    EXPECT_EQ(recorder->allocatedByteCount(QDir(folder).filePath(QStringLiteral("manifest.json"))), inside / 2);
    // A path that does not exist counts as 0 instead of being an error. Callers can add up
    // optional items without checking for them first.
    EXPECT_EQ(recorder->allocatedByteCount(path(QStringLiteral("missing"))), 0);
    // Only the folder and the marker exist: the absent archives count nothing.
    EXPECT_EQ(recorder->reclaimableByteCount({folder}, root), inside + marker);
    EXPECT_EQ(recorder->reclaimableByteCount({}, root), 0);
}

TEST_F(IssueDemoRecorderStorageTest, RemainingInterruptedSessionsExcludeTheStandardizedFolder)
{
    makeRecorder();
    makeSession(storageSessionA, {.inside = {QStringLiteral(".in-progress")}});
    makeSession(storageSessionB, {.inside = {QStringLiteral(".in-progress")}});
    makeSession(storageSessionC, {});
    // The same folder as path(storageSessionA), spelled differently. A plain text comparison would
    // miss it and leave A in the result; C is absent because it is finished.
    const QString excluded = root + QStringLiteral("/./") + storageSessionA;
    EXPECT_EQ(recorder->remainingInterruptedSessions(root, excluded), QStringList{path(storageSessionB)});
}

TEST_F(IssueDemoRecorderStorageTest, PruningRemovesTheFourItemsInOrderAndGoesOnAfterAFailure)
{
    makeRecorder();
    makeSession(storageSessionA, {.archive = true, .partial = true});
    makeSession(storageSessionB, {.archive = true, .partial = true});
    // The failure hits the first item to be removed for A, so the test can see whether the
    // remaining three are left alone and whether B still gets its turn.
    files.fail(QStringLiteral("removeItem"), storageSessionA + QStringLiteral(".zip"));

    recorder->pruneOldSessions({path(storageSessionA), path(storageSessionB), path(storageSessionC)}, root);

    // The order per session is archive, partial archive, folder, marker. With the marker last, a
    // prune that stops early leaves the session marked as the recorder's own, and a later one can
    // still find it.
    EXPECT_EQ(files.removed,
              (QStringList{storageSessionB + QStringLiteral(".zip"), storageSessionB + QStringLiteral("-partial.zip"),
                           storageSessionB, QStringLiteral(".vorazar-owned-") + storageSessionB}));
    // One failure ends the work on that session: all four of A's items remain, not just the
    // archive that could not be removed.
    EXPECT_EQ(
        rootContents(),
        (QStringList{QStringLiteral(".vorazar-owned-") + storageSessionA, storageSessionA,
                     storageSessionA + QStringLiteral("-partial.zip"), storageSessionA + QStringLiteral(".zip")}));
    EXPECT_EQ(logMessages(LogLevel::error),
              QStringList{QStringLiteral("Could not prune issue demo item name=%1.zip error=Operation not permitted")
                              .arg(storageSessionA)});
    // C had nothing left on disk and is still reported.
    EXPECT_EQ(logMessages(LogLevel::info),
              (QStringList{QStringLiteral("Pruned issue demo session name=") + storageSessionB,
                           QStringLiteral("Pruned issue demo session name=") + storageSessionC}));

    // Clears the records of the first call, so that whatever is found afterwards must come from
    // the empty one.
    log.clear();
    recorder->pruneOldSessions({}, root);
    EXPECT_TRUE(log.records().isEmpty());
}

TEST_F(IssueDemoRecorderStorageTest, RecoveryReplacesThePartialArchiveAndPrunesTheOtherInterruptedSessions)
{
    // A is made older than B, 600 seconds against 60, and both are interrupted. That makes B the
    // one to offer and A the one to prune.
    makeSession(storageSessionA, {.inside = {QStringLiteral(".in-progress")}, .archive = true, .age = 600});
    makeSession(
        storageSessionB,
        {.inside = {QStringLiteral(".in-progress"), QStringLiteral("timeline.jsonl")}, .partial = true, .age = 60});
    // With an age of 0 this is the newest session of the three, yet it must not be offered,
    // because it has no .in-progress file.
    makeSession(storageSessionC, {}); // finished: stays
    makeRecorder();
    ASSERT_EQ(recorder->interruptedSessionURL.value(), QUrl::fromLocalFile(path(storageSessionB)));

    recorder->recoverInterruptedSession();

    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::ready);
    EXPECT_FALSE(recorder->interruptedSessionURL.value().has_value());
    EXPECT_EQ(recorder->lastSessionDirectoryURL.value(), QUrl::fromLocalFile(path(storageSessionB)));
    // A recovered session is bundled under the partial name, which keeps it apart from the plain
    // .zip of a recording that ended normally.
    EXPECT_EQ(recorder->lastBundleURL.value(),
              QUrl::fromLocalFile(path(storageSessionB + QStringLiteral("-partial.zip"))));
    EXPECT_EQ(
        recorder->lastBundleWarnings.value(),
        QStringList{QStringLiteral("This recording was interrupted. Video and other evidence may be incomplete.")});
    // Each record pairs the folder that was archived with the archive's path. One record means
    // that A was not archived before it was pruned.
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(archives[0].first, path(storageSessionB));
    QFile partial(path(storageSessionB + QStringLiteral("-partial.zip")));
    ASSERT_TRUE(partial.open(QIODevice::ReadOnly));
    EXPECT_EQ(partial.readAll(), "zip"); // the old one was replaced
    QFile note(QDir(path(storageSessionB)).filePath(QStringLiteral("INTERRUPTED.md")));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_TRUE(note.readAll().startsWith("# Interrupted Vorazar Issue Demo\n\nVorazar did not finish"));
    // While this file exists the session counts as interrupted, so leaving it behind would make
    // the next recorder offer the same session again.
    EXPECT_FALSE(QFileInfo::exists(QDir(path(storageSessionB)).filePath(QStringLiteral(".in-progress"))));
    // A, the other marked interrupted session, is gone with all four items; C stays.
    EXPECT_EQ(rootContents(),
              (QStringList{QStringLiteral(".vorazar-owned-") + storageSessionB,
                           QStringLiteral(".vorazar-owned-") + storageSessionC, storageSessionB,
                           storageSessionB + QStringLiteral("-partial.zip"), storageSessionC}));
}

TEST_F(IssueDemoRecorderStorageTest, AFailedRecoveryKeepsTheOffer)
{
    makeSession(storageSessionB, {.inside = {QStringLiteral(".in-progress")}});
    makeRecorder();
    // Set after the recorder is made, so the offer exists and the error strikes during the
    // recovery itself.
    archiveError = IssueDemoArchiveError{QStringLiteral("disk full")};
    recorder->recoverInterruptedSession();
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::failed);
    EXPECT_EQ(recorder->errorMessage.value(),
              QStringLiteral("Could not recover the interrupted issue demo: Archive creation failed: disk full"));
    EXPECT_EQ(recorder->interruptedSessionURL.value(), QUrl::fromLocalFile(path(storageSessionB)));
    EXPECT_FALSE(QFileInfo::exists(path(storageSessionB + QStringLiteral("-partial.zip"))));
    // The property holds an optional, hence the second value(). The log must carry exactly the
    // text that is published as the error message.
    EXPECT_TRUE(logMessages(LogLevel::error).contains(recorder->errorMessage.value().value()));

    // A failed note write is reported the same way, and recovery can be tried again.
    archiveError.reset();
    files.fail(QStringLiteral("writeAtomically"), QStringLiteral("INTERRUPTED.md"));
    recorder->recoverInterruptedSession();
    EXPECT_EQ(recorder->errorMessage.value(),
              QStringLiteral("Could not recover the interrupted issue demo: Operation not permitted"));
    // Two attempts leave one archive record, since the second failed on its note.
    EXPECT_EQ(archives.size(), 1);
}

TEST_F(IssueDemoRecorderStorageTest, ALinkNamedLikeASessionIsNeitherRecoveredNorPrunedNorCounted)
{
    // The real folder lies outside the root; the root holds only links and a marker naming one.
    const QString outside = QDir(temporary.path()).filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(files.createDirectory(outside));
    touch(QDir(outside).filePath(QStringLiteral(".in-progress")));
    touch(QDir(outside).filePath(QStringLiteral("manifest.json")));
    ASSERT_TRUE(files.createDirectory(root));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path(storageSessionA)).constData()),
              0);
    // The marker makes the link look like an owned session, and its target even holds
    // .in-progress. Being a link is then the one thing that can rule it out; without the marker
    // the checks below would pass for another reason.
    touch(path(IssueDemoSessionNaming::ownershipMarkerName(storageSessionA)));
    const QString outsideFile = QDir(outside).filePath(QStringLiteral("manifest.json"));
    ASSERT_EQ(::symlink(QFile::encodeName(outsideFile).constData(),
                        QFile::encodeName(path(storageSessionA + QStringLiteral(".zip"))).constData()),
              0);

    makeRecorder();
    EXPECT_FALSE(recorder->interruptedSessionURL.value().has_value());
    EXPECT_TRUE(recorder->sessionEntries(root).isEmpty());
    // The excluded folder is B, which does not exist here, so the empty result cannot come from
    // the exclusion.
    EXPECT_TRUE(recorder->remainingInterruptedSessions(root, path(storageSessionB)).isEmpty());
    // Neither link is followed for the count: the folder and the file behind them have content,
    // but both links give 0.
    EXPECT_EQ(recorder->allocatedByteCount(path(storageSessionA)), 0);
    EXPECT_EQ(recorder->allocatedByteCount(path(storageSessionA + QStringLiteral(".zip"))), 0);
    // The files behind the links must still be there after the recorder has started and looked
    // through the root.
    EXPECT_TRUE(QFileInfo::exists(QDir(outside).filePath(QStringLiteral(".in-progress"))));
    EXPECT_TRUE(QFileInfo::exists(outsideFile));
}

TEST_F(IssueDemoRecorderStorageTest, FilesAreNeverWrittenThroughALink)
{
    makeRecorder();
    const QString outside = QDir(temporary.path()).filePath(QStringLiteral("outside.txt"));
    touch(outside, "keep");
    const QString folder = path(storageSessionA);
    ASSERT_TRUE(files.createDirectory(folder));
    const QString timeline = QDir(folder).filePath(QStringLiteral("timeline.jsonl"));
    const QString note = QDir(folder).filePath(QStringLiteral("INTERRUPTED.md"));
    // Both names lead to the same outside file, so a write through either of them would change
    // "keep".
    for (const QString &link : {timeline, note})
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);

    // Opening a line file must fail on a link, whereas the atomic write below succeeds by putting
    // a new file in the link's place. Both leave the outside file untouched.
    const auto opened = recorder->makeLineFile(QStringLiteral("timeline.jsonl"), folder);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().description().startsWith(QStringLiteral("Could not create timeline.jsonl.")));
    ASSERT_TRUE(files.writeAtomically(note, "note")); // replaces the link itself
    EXPECT_EQ(files.status(note)->kind, IssueDemoFileKind::regular);
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    // A link where the root should be is refused, so nothing is listed or offered through it.
    const QString linkedRoot = QDir(temporary.path()).filePath(QStringLiteral("linked-root"));
    // The link leads to a real folder that already exists, so a check that followed it would find
    // nothing wrong.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(linkedRoot).constData()), 0);
    EXPECT_FALSE(files.createDirectory(linkedRoot));
}

} // namespace
} // namespace Vorazar::Testing
