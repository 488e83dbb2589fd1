/*
 * Gives the user what a finished recording left behind: a copy of the bundle, a view of it or of
 * the captured files, and a prompt for the clipboard. The methods share lastBundleURL, so once a
 * copy is saved, later reveals and prompts refer to that copy. Saving and revealing report through
 * errorMessage, which a failure sets and a success clears.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"

#include <QDir>
#include <QFileInfo>

namespace Vorazar {

QString IssueDemoRecorder::codexPrompt(const QString &bundleFileName)
{
    return QStringLiteral("I reproduced a Vorazar issue and attached %1. Please inspect the README, manifest, marked "
                          "screenshots, synchronized timeline/window snapshots, Vorazar logs, and display recordings; "
                          "identify the cause, implement the fix, and verify it.")
        .arg(bundleFileName);
}

void IssueDemoRecorder::saveBundleCopy()
{
    const auto bundle = lastBundleURL.value();
    if (!bundle || !m_environment.chooseBundleCopyPath)
        return;
    const QString source = QDir::cleanPath(bundle->toLocalFile());
    const auto chosen = m_environment.chooseBundleCopyPath(source);
    if (!chosen || chosen->isEmpty())
        return;
    const QString destination = QDir::cleanPath(QFileInfo(*chosen).absoluteFilePath());
    IssueDemoFileManager &files = m_dependencies.fileManager;
    // The bundle itself, by whatever path: nothing to copy.
    const auto sourceStatus = files.status(source);
    // A destination whose status cannot be read, such as a file that does not exist yet, is not
    // taken for the source and goes on to the copy.
    const auto destinationStatus = files.status(destination);
    if (sourceStatus && destinationStatus && sourceStatus->isSameFile(*destinationStatus))
        return;
    if (const auto copied = files.copyFile(source, destination); !copied) {
        errorMessage = QStringLiteral("Could not save the issue demo: %1").arg(copied.error().description());
        return;
    }
    // Moved only after the copy succeeded; a failed copy leaves the URL on the source bundle.
    lastBundleURL = QUrl::fromLocalFile(destination);
    errorMessage = std::nullopt;
}

std::optional<OpenFailure> IssueDemoRecorder::revealBundle()
{
    if (const auto bundle = lastBundleURL.value())
        return reveal(bundle->toLocalFile(), QStringLiteral("the ZIP"));
    return std::nullopt;
}

std::optional<OpenFailure> IssueDemoRecorder::revealCapturedFiles()
{
    const auto folder =
        lastSessionDirectoryURL.value() ? lastSessionDirectoryURL.value() : interruptedSessionURL.value();
    if (folder)
        return reveal(folder->toLocalFile(), QStringLiteral("the captured files"));
    return std::nullopt;
}

std::optional<OpenFailure> IssueDemoRecorder::reveal(const QString &path, const QString &what)
{
    // Either the file manager shows it or the page says why not, and where it is.
    const QFileInfo info(path);
    // A directory is its own folder; a file or a vanished path gives its parent, so /a/b.zip gives
    // /a.
    const QString folder = info.isDir() ? QDir::cleanPath(path) : info.absolutePath();
    if (!info.exists()) {
        errorMessage = QStringLiteral("Could not show %1: %2 no longer exists.").arg(what, path);
        return OpenFailure{*errorMessage.value(), folder};
    }
    // A missing hook counts as a failure, like a hook that returns false.
    if (!m_environment.revealInFileManager || !m_environment.revealInFileManager(path)) {
        errorMessage = QStringLiteral("No file manager could show %1 (%2).").arg(what, path);
        return OpenFailure{QStringLiteral("No file manager could show %1.").arg(what), folder};
    }
    errorMessage = std::nullopt;
    return std::nullopt;
}

void IssueDemoRecorder::copyCodexPrompt()
{
    // Only the file name goes into the prompt: /a/b.zip becomes b.zip, which keeps the local
    // folders out of the pasted text.
    if (const auto bundle = lastBundleURL.value(); bundle && m_environment.copyToClipboard)
        m_environment.copyToClipboard(codexPrompt(QFileInfo(bundle->toLocalFile()).fileName()));
}

} // namespace Vorazar
