/*
 * Exercises what can be done with a finished bundle: saving a copy, showing it in the file manager
 * and copying a prompt that names it. The fixture writes a small bundle file, tells the recorder
 * that it is the last one, and records what the recorder asks of its hooks. The actions share the
 * recorder's last bundle URL, so a successful save changes what the later ones work on. Failures
 * must leave that URL and the files as they were and put a reason into the error message.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace Vorazar::Testing {
namespace {

// Saving, revealing and the debugging prompt over a finished bundle, with the save panel, the
// file manager and the clipboard as hooks the test answers.
class IssueDemoBundleActionsTest : public IssueDemoRecorderFixture {
protected:
    void SetUp() override
    {
        IssueDemoRecorderFixture::SetUp();
        // The path is read when the panel is asked for, so a test can set chosenPath after this
        // setup has run.
        environment.chooseBundleCopyPath = [this](const QString &proposed) {
            proposals.append(proposed);
            return chosenPath;
        };
        environment.revealInFileManager = [this](const QString &path) {
            revealed.append(path);
            return fileManagerAnswers;
        };
        environment.copyToClipboard = [this](const QString &text) { clipboard.append(text); };
        // The recorder is made after the hooks are in the environment, and before the URL is set
        // on it below.
        makeRecorder();
        bundle = QDir(root).filePath(QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D.zip"));
        ASSERT_TRUE(files.writeAtomically(bundle, "bundle bytes"));
        recorder->lastBundleURL = QUrl::fromLocalFile(bundle);
    }

    // A file that cannot be opened reads as empty, so a comparison with real text also proves that
    // the file exists.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString bundle;
    // Left empty, it stands for a panel closed without a choice.
    std::optional<QString> chosenPath;
    QStringList proposals;
    QStringList revealed;
    bool fileManagerAnswers = true;
    QStringList clipboard;
};

TEST_F(IssueDemoBundleActionsTest, SavingOntoTheBundleItselfChangesNothing)
{
    // The "./" makes the path differ as text while it names the same file, so comparing strings
    // would not notice that source and target are one.
    chosenPath = QDir(root).filePath(QStringLiteral("./Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D.zip"));
    recorder->saveBundleCopy();
    EXPECT_EQ(proposals, QStringList{bundle});
    EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(bundle));
    EXPECT_EQ(contents(bundle), "bundle bytes");
    EXPECT_FALSE(recorder->errorMessage.value().has_value());
    // Nothing was deleted on the way, which matters because clearing the target first would have
    // destroyed the bundle.
    EXPECT_TRUE(files.removed.isEmpty());
}

TEST_F(IssueDemoBundleActionsTest, ACancelledPanelOrNoBundleSavesNothing)
{
    // chosenPath is still empty here, so the panel counts as cancelled.
    recorder->saveBundleCopy();
    EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(bundle));

    // Without a bundle the panel must not even open, and neither the file manager nor the
    // clipboard is touched.
    recorder->lastBundleURL = std::nullopt;
    proposals.clear();
    recorder->saveBundleCopy();
    recorder->revealBundle();
    recorder->copyCodexPrompt();
    EXPECT_TRUE(proposals.isEmpty());
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(clipboard.isEmpty());
}

// The copy replaces a file already there and becomes the bundle the other actions name.
TEST_F(IssueDemoBundleActionsTest, ASavedCopyReplacesAnExistingFileAndIsUsedFromThenOn)
{
    const QString copy = QDir(temporary.path()).filePath(QStringLiteral("bug report.zip"));
    ASSERT_TRUE(files.writeAtomically(copy, "an older file"));
    chosenPath = copy;
    // Left over from before; a successful save has to clear it.
    recorder->errorMessage = QStringLiteral("an earlier error");

    recorder->saveBundleCopy();
    EXPECT_EQ(contents(copy), "bundle bytes");
    EXPECT_EQ(contents(bundle), "bundle bytes");
    EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(copy));
    EXPECT_FALSE(recorder->errorMessage.value().has_value());
    // The mask keeps the read and write bits for other users, and neither may be set on the copy.
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    recorder->revealBundle();
    EXPECT_EQ(revealed, QStringList{copy});
    recorder->copyCodexPrompt();
    // The prompt gives the file name of the saved copy without its folder, since the file is
    // attached and not looked up by path.
    EXPECT_EQ(
        clipboard,
        QStringList{QStringLiteral(
            "I reproduced a Vorazar issue and attached bug report.zip. Please inspect the README, manifest, marked "
            "screenshots, synchronized timeline/window snapshots, Vorazar logs, and display recordings; identify "
            "the cause, implement the fix, and verify it.")});
}

TEST_F(IssueDemoBundleActionsTest, AFailedCopyKeepsTheOldFileAndTheBundle)
{
    const QString copy = QDir(temporary.path()).filePath(QStringLiteral("kept.zip"));
    ASSERT_TRUE(files.writeAtomically(copy, "an older file"));
    // Makes the copying step itself fail for this file name, with the older file already in place.
    files.fail(QStringLiteral("copyFile"), QStringLiteral("kept.zip"));
    chosenPath = copy;

    recorder->saveBundleCopy();
    ASSERT_TRUE(recorder->errorMessage.value().has_value());
    // Just the start is compared; the reason that follows comes from the failed operation.
    EXPECT_TRUE(recorder->errorMessage.value()->startsWith(QStringLiteral("Could not save the issue demo: ")))
        << recorder->errorMessage.value()->toStdString();
    EXPECT_EQ(contents(copy), "an older file");
    EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(bundle));
    // A failed save is no recording state: the recorder stays idle and ready for use.
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::idle);
    EXPECT_TRUE(files.removed.isEmpty());
}

// A folder chosen as the copy's place stays with everything in it.
TEST_F(IssueDemoBundleActionsTest, SavingOntoAFolderRemovesNothing)
{
    const QString folder = QDir(temporary.path()).filePath(QStringLiteral("reports.zip"));
    // The folder is named like a ZIP and is not empty, so replacing it would lose the notes
    // inside.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/older")));
    ASSERT_TRUE(files.writeAtomically(folder + QStringLiteral("/older/notes.txt"), "notes"));
    chosenPath = folder;

    recorder->saveBundleCopy();
    EXPECT_EQ(recorder->errorMessage.value(), QStringLiteral("Could not save the issue demo: Is a directory"));
    EXPECT_EQ(contents(folder + QStringLiteral("/older/notes.txt")), "notes");
    // No plain or hidden file may be left beside the folder, such as a half-made copy. The folder
    // itself does not show up, as the filter asks for files.
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(bundle));
    EXPECT_EQ(contents(bundle), "bundle bytes");
}

// The bundle reached through a linked folder is the bundle itself; a link to the bundle is
// replaced by a copy. The bundle keeps its bytes either way.
TEST_F(IssueDemoBundleActionsTest, SavingOntoTheBundleThroughALinkKeepsTheBundle)
{
    const QString linkedFolder = QDir(temporary.path()).filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(root, linkedFolder));
    const QString linkToBundle = QDir(temporary.path()).filePath(QStringLiteral("link.zip"));
    ASSERT_TRUE(QFile::link(bundle, linkToBundle));
    // In the first case just the folder is a link, so the path leads to the bundle and the URL
    // stays. In the second the chosen file is itself a link, which gives way to a real copy, and
    // that copy becomes the bundle.
    const struct {
        QString chosen;
        QString bundleAfterwards;
    } cases[] = {
        {QDir(linkedFolder).filePath(QFileInfo(bundle).fileName()), bundle},
        {linkToBundle, linkToBundle},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Both cases start from the original bundle, whatever the one before made of the URL.
        recorder->lastBundleURL = QUrl::fromLocalFile(bundle);
        chosenPath = c.chosen;
        recorder->saveBundleCopy();
        // The streamed text is evaluated only when the check fails, and then there is a message to
        // dereference.
        EXPECT_FALSE(recorder->errorMessage.value().has_value()) << recorder->errorMessage.value()->toStdString();
        EXPECT_EQ(contents(bundle), "bundle bytes");
        EXPECT_EQ(contents(c.chosen), "bundle bytes");
        EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(c.bundleAfterwards));
    }
    // The link has become an ordinary file; writing through it would have made the bundle its own
    // target.
    EXPECT_FALSE(QFileInfo(linkToBundle).isSymLink());
    EXPECT_TRUE(files.removed.isEmpty());
}

TEST_F(IssueDemoBundleActionsTest, ACopyIntoAMissingFolderFailsWithItsReason)
{
    // The missing folder is not created for the copy; the save fails and passes on the system's
    // reason.
    chosenPath = QDir(temporary.path()).filePath(QStringLiteral("missing/copy.zip"));
    recorder->saveBundleCopy();
    EXPECT_EQ(recorder->errorMessage.value(),
              QStringLiteral("Could not save the issue demo: No such file or directory"));
    EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(bundle));
}

// The last session folder wins over the interrupted session on offer; without either, nothing.
TEST_F(IssueDemoBundleActionsTest, CapturedFilesAreTheLastSessionElseTheInterruptedOne)
{
    recorder->revealCapturedFiles();
    EXPECT_TRUE(revealed.isEmpty());
    const QString interrupted = QDir(root).filePath(QStringLiteral("interrupted"));
    const QString last = QDir(root).filePath(QStringLiteral("last"));
    ASSERT_TRUE(QDir().mkpath(interrupted));
    ASSERT_TRUE(QDir().mkpath(last));
    recorder->interruptedSessionURL = QUrl::fromLocalFile(interrupted);
    // With just an interrupted session known, that one is shown. Once the last session is set, the
    // same call shows that instead, hence the order in the list below.
    recorder->revealCapturedFiles();
    recorder->lastSessionDirectoryURL = QUrl::fromLocalFile(last);
    recorder->revealCapturedFiles();
    EXPECT_EQ(revealed, QStringList({interrupted, last}));

    // Without a file manager the page says so, and where the files are.
    fileManagerAnswers = false;
    // The failure is returned with its text and folder apart, while the error message for the page
    // joins them, with the path in brackets.
    EXPECT_EQ(recorder->revealCapturedFiles(),
              (OpenFailure{QStringLiteral("No file manager could show the captured files."), last}))
        << "a folder's own path is the one to copy";
    EXPECT_EQ(recorder->errorMessage.value(),
              QStringLiteral("No file manager could show the captured files (%1).").arg(last));
}

TEST_F(IssueDemoBundleActionsTest, RevealingShowsTheBundleOrSaysWhyNotAndWhereItIs)
{
    recorder->errorMessage = QStringLiteral("an earlier error");
    EXPECT_EQ(recorder->revealBundle(), std::nullopt);
    EXPECT_EQ(revealed, QStringList{bundle});
    // Success clears the earlier error, so the page does not keep showing it.
    EXPECT_FALSE(recorder->errorMessage.value().has_value());

    // No launcher: the window is told so, with the ZIP's folder to copy.
    fileManagerAnswers = false;
    // The returned folder is the one that holds the ZIP, while the error message names the ZIP
    // itself.
    EXPECT_EQ(recorder->revealBundle(),
              (OpenFailure{QStringLiteral("No file manager could show the ZIP."), QFileInfo(bundle).absolutePath()}));
    EXPECT_EQ(recorder->errorMessage.value(), QStringLiteral("No file manager could show the ZIP (%1).").arg(bundle));

    // The file manager still refuses, yet the message differs now: the missing file is noticed
    // first and the file manager is not asked.
    ASSERT_TRUE(QFile::remove(bundle));
    revealed.clear();
    // The folder is still given although the ZIP is gone, so there is a place to look.
    EXPECT_EQ(recorder->revealBundle()->folder, QFileInfo(bundle).absolutePath());
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_EQ(recorder->errorMessage.value(),
              QStringLiteral("Could not show the ZIP: %1 no longer exists.").arg(bundle));
}

} // namespace
} // namespace Vorazar::Testing
