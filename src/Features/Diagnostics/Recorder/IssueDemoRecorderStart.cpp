/*
 * Takes an issue-demo recording from request to running. After the permission check, start
 * estimates the disk space from the display sizes, creates the session folder and its marker,
 * starts the screen recorder and then the timer. It suspends while waiting on capture, and must
 * find the recorder still alive before it touches a member again. Failures from the root folder
 * onwards go through one shared cleanup. Capacity is checked twice, first with estimated sizes and
 * then with those the screen recorder reports.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderPermissions.h"
#include "Platform/Displays.h"
#include "Platform/ScreenCapture.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace Vorazar {

// Estimates the pixels in one encoded frame: the longer side is brought down to 2560 at most, and
// both sides become even and at least 2. A 3840 by 2160 display gives 2560 by 1440, or 3,686,400;
// one of 1367 by 768 counts as 1366 by 768.
std::int64_t IssueDemoRecorder::encodedPixelCount(std::int64_t width, std::int64_t height)
{
    double w = double(std::max<std::int64_t>(width, 1));
    double h = double(std::max<std::int64_t>(height, 1));
    const double longer = std::max(w, h);
    if (longer > 2560) {
        w = w * 2560 / longer;
        h = h * 2560 / longer;
    }
    const auto even = [](double side) { return std::max<std::int64_t>(std::int64_t(std::round(side)) / 2 * 2, 2); };
    return even(w) * even(h);
}

// Gives one count per display, in pixels, hence the scale factor. The capture service is asked
// first; if it fails or lists no display, the screens of the display service are used. The list is
// empty if the recorder is gone when the answer arrives.
QCoro::Task<QList<std::int64_t>> IssueDemoRecorder::displayPixelCounts()
{
    const Lifetime::Token alive = m_lifetime;
    const auto content = co_await m_dependencies.screenCapture.shareableContent();
    if (alive.expired())
        co_return {};
    QList<std::int64_t> counts;
    if (content && !content->displays.isEmpty()) {
        for (const auto &display : content->displays)
            counts.append(encodedPixelCount(std::llround(display.frame.width() * display.scale),
                                            std::llround(display.frame.height() * display.scale)));
        co_return counts;
    }
    for (const auto &screen : m_dependencies.displays.screens())
        counts.append(encodedPixelCount(std::llround(screen.frame.width() * screen.backingScaleFactor),
                                        std::llround(screen.frame.height() * screen.backingScaleFactor)));
    co_return counts;
}

// Checks for room to record the full maximum duration, taking into account what is already on
// disk. The insufficient-space error names only this remaining need; reclaimable bytes and
// headroom go into the policy's decision but not into that figure.
std::expected<void, IssueDemoRecorderError>
IssueDemoRecorder::ensureRecordingCapacity(const QString &root, const QList<std::int64_t> &pixelCounts,
                                           std::int64_t reclaimableBytes, std::int64_t alreadyAllocatedBytes,
                                           std::int64_t startupHeadroomBytes)
{
    const std::int64_t required = IssueDemoCapacityPolicy::requiredBytes(pixelCounts, maximumDurationSeconds);
    const std::int64_t remaining = IssueDemoCapacityPolicy::remainingRequiredBytes(required, alreadyAllocatedBytes);
    const auto available = m_environment.availableCapacity(root);
    if (!available)
        return std::unexpected(IssueDemoRecorderError::fileOperation(available.error()));
    if (!IssueDemoCapacityPolicy::allowsRecording(*available, reclaimableBytes, remaining, startupHeadroomBytes))
        return std::unexpected(IssueDemoRecorderError::insufficientDiskSpace(remaining));
    return {};
}

QString IssueDemoRecorder::ownershipMarkerURL(const QString &sessionName, const QString &root)
{
    return QDir(root).filePath(IssueDemoSessionNaming::ownershipMarkerName(sessionName));
}

QCoro::Task<> IssueDemoRecorder::start(QString reproductionNotes, bool includeWindowTitles)
{
    const IssueDemoStatus current = status.value();
    if (current == IssueDemoStatus::recording || isBusy())
        co_return;
    m_dependencies.permissions.refresh();
    if (!m_dependencies.permissions.screenRecordingGranted()) {
        if (!m_dependencies.permissions.screenRecordingIsAPermission())
            fail(QStringLiteral("Capturing an issue demo needs the X server's Composite extension (version 0.2 or "
                                "later), which this display does not offer."));
        else
            fail(QStringLiteral("Screen Recording permission is required to capture an issue demo. Grant it in the "
                                "desktop's settings, then relaunch Vorazar."));
        co_return;
    }

    // Set before the first suspension, so code that runs while this start is waiting sees it under
    // way. The refusals above return before this reset.
    status = IssueDemoStatus::preparing;
    errorMessage = std::nullopt;
    lastBundleURL = std::nullopt;
    lastSessionDirectoryURL = std::nullopt;
    elapsedSeconds = 0;
    markerCount = 0;
    m_markerBytesWritten = 0;
    m_hasReportedMarkerBudget = false;
    m_captureWarnings.clear();
    m_captureInfos.clear();
    m_reproductionNotes = reproductionNotes.trimmed();
    m_includesWindowTitles = includeWindowTitles;

    const QUuid identifier = QUuid::createUuid();
    const QDateTime startedAt = m_environment.now();
    const QString name = IssueDemoSessionNaming::name(startedAt, identifier);
    const Lifetime::Token alive = m_lifetime;
    IssueDemoFileManager &files = m_dependencies.fileManager;

    std::optional<QString> createdFolder;
    std::optional<QString> createdMarker;
    bool screenStarted = false;
    // The order matters: the screen recorder stops and the line files close before the folder
    // holding their output is removed. The lambda uses start's locals by reference, so it must be
    // awaited from start itself, as each use does.
    const auto failStart = [&](const IssueDemoRecorderError &error) -> QCoro::Task<> {
        if (screenStarted) {
            (void)co_await m_dependencies.screenRecorder.stop();
            if (alive.expired())
                co_return;
        }
        closeLineFiles();
        if (createdFolder)
            (void)files.removeItem(*createdFolder);
        if (createdMarker)
            (void)files.removeItem(*createdMarker);
        fail(QStringLiteral("Could not start the issue demo: %1").arg(error.description()));
        resetActiveSessionReferences();
    };

    const auto root = issueDemoRootDirectory();
    if (!root) {
        co_await failStart(root.error());
        co_return;
    }
    // Two statements: a co_await inside a conditional expression loses its result with GCC 12.
    QList<std::int64_t> pixelCounts;
    if (m_environment.displayPixelCounts)
        pixelCounts = co_await m_environment.displayPixelCounts();
    else
        pixelCounts = co_await displayPixelCounts();
    if (alive.expired())
        co_return;
    // Chosen before the new folder exists, so the new session is not among them. They are deleted
    // only after the screen recorder has started and the manifest is written, so an earlier
    // failure costs no old session.
    const QStringList toRemove = IssueDemoRetentionPolicy::sessionsToRemove(sessionEntries(*root), 2);
    const std::int64_t reclaimable = reclaimableByteCount(toRemove, *root);
    if (const auto checked = ensureRecordingCapacity(*root, pixelCounts, reclaimable, 0, startupHeadroomBytes);
        !checked) {
        co_await failStart(checked.error());
        co_return;
    }

    const QString folder = QDir(*root).filePath(name);
    const QString marker = ownershipMarkerURL(name, *root);
    if (const auto created = files.createDirectory(folder); !created) {
        co_await failStart(IssueDemoRecorderError::fileOperation(created.error()));
        co_return;
    }
    // Remembered only once creation has succeeded; after a failed createDirectory the cleanup has
    // no folder to delete.
    createdFolder = folder;
    // Written before the ownership marker, because sessionEntries finds sessions by that marker: a
    // session it can see is then already flagged as in progress.
    if (const auto written = files.writeAtomically(QDir(folder).filePath(QStringLiteral(".in-progress")),
                                                   "Recording in progress. If Vorazar exited unexpectedly, this folder "
                                                   "contains the partial session.\n");
        !written) {
        co_await failStart(IssueDemoRecorderError::fileOperation(written.error()));
        co_return;
    }
    if (const auto written = files.writeAtomically(marker, "Vorazar owns this issue-demo session.\n"); !written) {
        co_await failStart(IssueDemoRecorderError::fileOperation(written.error()));
        co_return;
    }
    createdMarker = marker;
    if (const auto opened = openSession(folder, name, identifier, startedAt, includeWindowTitles); !opened) {
        co_await failStart(opened.error());
        co_return;
    }

    // Set before the call, so a start that fails is followed by a stop as well. By now openSession
    // must have set m_startedUptime, which is dereferenced next.
    screenStarted = true;
    const auto captures = co_await m_dependencies.screenRecorder.start(folder, *m_startedUptime);
    if (alive.expired())
        co_return;
    if (!captures) {
        co_await failStart(
            IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::screenRecording, captures.error()));
        co_return;
    }
    m_captureInfos = *captures;

    if (const auto written = writeManifest(std::nullopt); !written) {
        co_await failStart(written.error());
        co_return;
    }
    (void)writeReadMe(std::nullopt);
    record({QStringLiteral("session"),
            QStringLiteral("recording_started"),
            {{QStringLiteral("display_count"), QString::number(m_captureInfos.size())},
             {QStringLiteral("window_titles_included"),
              includeWindowTitles ? QStringLiteral("true") : QStringLiteral("false")}}});
    writeWindowSnapshot();
    synchronizeLineFiles();
    pruneOldSessions(toRemove, *root);

    QList<std::int64_t> recordedCounts;
    for (const auto &info : m_captureInfos)
        recordedCounts.append(std::int64_t(std::max(info.width, 1)) * std::max(info.height, 1));
    // The second check uses the reported frame sizes and passes in what the folder already
    // occupies. Pruning has been done by now, so nothing more counts as reclaimable.
    if (const auto checked = ensureRecordingCapacity(*root, recordedCounts, 0, allocatedByteCount(folder), 0);
        !checked) {
        co_await failStart(checked.error());
        co_return;
    }

    // This comes before the timer starts because recordingTick ignores ticks in other states.
    status = IssueDemoStatus::recording;
    m_logger.info(QStringLiteral("Issue demo recording started id=%1 displays=%2")
                      .arg(identifier.toString(QUuid::WithoutBraces).toUpper())
                      .arg(m_captureInfos.size()));
    startTimer();
}

} // namespace Vorazar
