/*
 * Drives a running recording and writes its window snapshots and marker screenshots. The timer
 * calls recordingTick, which updates the elapsed time, asks for a stop at the maximum duration
 * and, in each new second it sees, writes a snapshot and flushes the line files when due. Windows
 * may be listed in the background, so such a result is matched to its session before it is
 * written. Marker screenshots share one byte budget per session. Timer callbacks and coroutines
 * test a lifetime token before they use the recorder again.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"

#include "Core/Windows/WindowManagerService.h"
#include "Platform/Displays.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Workspace.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace Vorazar {

// Stops the old timer first, so that two do not tick side by side. The token matters because the
// environment may still hold the tick after the recorder is gone.
void IssueDemoRecorder::startTimer()
{
    stopTimer();
    const Lifetime::Token alive = m_lifetime;
    auto tick = [this, alive] {
        if (!alive.expired())
            recordingTick();
    };
    if (m_environment.scheduleTimer) {
        m_cancelScheduledTimer = m_environment.scheduleTimer(std::move(tick));
        return;
    }
    armDefaultTimer();
}

// A repeating timer made of one-shot timers: each firing arms the next before it ticks, so a
// tick that stops the timer cancels the one just armed.
void IssueDemoRecorder::armDefaultTimer()
{
    const Lifetime::Token alive = m_lifetime;
    m_timer = m_dependencies.scheduler.after(tickInterval, [this, alive] {
        if (alive.expired())
            return;
        armDefaultTimer();
        recordingTick();
    });
}

void IssueDemoRecorder::stopTimer()
{
    // Each handle is emptied as it is used, so a second stop, or one made from within the cancel
    // call, finds nothing left to cancel.
    if (const auto cancel = std::exchange(m_cancelScheduledTimer, {}))
        cancel();
    if (m_timer.isValid())
        m_dependencies.scheduler.cancel(std::exchange(m_timer, {}));
}

void IssueDemoRecorder::recordingTick()
{
    if (!m_startedUptime || status.value() != IssueDemoStatus::recording)
        return;
    // Taken from the same uptime source as m_startedUptime, not from the date and time that now()
    // gives. A negative difference becomes zero.
    elapsedSeconds = std::max(0.0, m_environment.uptime() - *m_startedUptime);
    if (elapsedSeconds.value() >= maximumDurationSeconds) {
        // The 600 is literal text and does not follow maximumDurationSeconds, so a change to that
        // constant has to be repeated here.
        record({QStringLiteral("session"),
                QStringLiteral("maximum_duration_reached"),
                {{QStringLiteral("maximum_seconds"), QStringLiteral("600")}}});
        // A further tick before the stop has begun does no harm.
        stopInTask();
        return;
    }
    // Ticks at 12.25 and 12.5 both give second 12, and only the first writes a snapshot. A second
    // in which no tick falls is passed over; if a flush was due then, it waits for the next
    // multiple of flushPeriodSeconds. The reset value of -1 lets second 0 count as new.
    const int second = int(std::floor(elapsedSeconds.value()));
    if (second == m_lastSnapshotSecond)
        return;
    m_lastSnapshotSecond = second;
    writeTickSnapshot();
    if (second % flushPeriodSeconds == 0)
        synchronizeLineFiles();
}

std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoRecorderError>
IssueDemoRecorder::makeLineFile(const QString &name, const QString &folder)
{
    auto file = m_environment.openLineFile(QDir(folder).filePath(name));
    if (!file)
        return std::unexpected(IssueDemoRecorderError::cannotCreateFile(name, file.error().description()));
    return std::move(*file);
}

void IssueDemoRecorder::synchronizeLineFiles()
{
    if (m_timeline)
        m_timeline->synchronize();
    if (m_snapshots)
        m_snapshots->synchronize();
}

// Leaves both pointers null after closing. The snapshot writers test m_snapshots, so one that
// comes late returns instead of writing to a closed file.
void IssueDemoRecorder::closeLineFiles()
{
    if (m_timeline)
        m_timeline->close();
    if (m_snapshots)
        m_snapshots->close();
    m_timeline.reset();
    m_snapshots.reset();
}

namespace {

// The windows of a snapshot as the bundle records them.
QList<IssueDemoWindowRecord> issueDemoWindowRecords(const QList<WindowDescriptor> &windows, bool includeTitles)
{
    QList<IssueDemoWindowRecord> records;
    records.reserve(windows.size());
    for (const WindowDescriptor &window : windows) {
        records.append(IssueDemoWindowRecord::make(window.processIdentifier, window.appName, window.bundleIdentifier,
                                                   window.title, IssueDemoRect(window.frame), window.isMinimized,
                                                   window.windowID, includeTitles));
    }
    return records;
}

} // namespace

// Needs m_startedUptime to be set, which both callers check first. Milliseconds lose their
// fraction, so 1.2345 seconds gives 1234, and a negative time gives 0. The frontmost application
// and the pointer are left unset when they are not known.
IssueDemoWindowSnapshot IssueDemoRecorder::snapshotWithoutWindows() const
{
    IssueDemoWindowSnapshot snapshot;
    snapshot.timestamp = m_environment.now();
    const double elapsed = (m_environment.uptime() - *m_startedUptime) * 1000;
    snapshot.elapsedMilliseconds = elapsed > 0 ? qint64(elapsed) : 0;
    if (const auto frontmost = m_dependencies.workspace.frontmostApplication()) {
        if (const auto application = m_dependencies.workspace.application(*frontmost))
            snapshot.frontmostBundleIdentifier = application->bundleIdentifier;
    }
    if (const auto pointer = m_dependencies.displays.pointerLocation())
        snapshot.mouseLocationCocoa = IssueDemoPoint(*pointer);
    return snapshot;
}

void IssueDemoRecorder::appendWindowSnapshot(const IssueDemoWindowSnapshot &snapshot)
{
    // Dereferences m_snapshots, so callers must have tested it.
    if (const auto written = writeLine(snapshot, *m_snapshots); !written) {
        m_logger.error(QStringLiteral("Window snapshot write failed: %1").arg(written.error().description()));
        writeFailed(QStringLiteral("window-snapshots.jsonl"), written.error());
    }
}

void IssueDemoRecorder::writeWindowSnapshot()
{
    if (!m_startedUptime || !m_snapshots)
        return;
    IssueDemoWindowSnapshot snapshot = snapshotWithoutWindows();
    // With neither a listing function nor a window manager, the snapshot is still written, with an
    // empty window list.
    const QList<WindowDescriptor> windows = m_environment.windows ? m_environment.windows()
        : m_dependencies.windowManager ? m_dependencies.windowManager->allWindows(true, false)
                                       : QList<WindowDescriptor>();
    snapshot.windows = issueDemoWindowRecords(windows, m_includesWindowTitles);
    appendWindowSnapshot(snapshot);
}

void IssueDemoRecorder::writeTickSnapshot()
{
    if (!m_environment.listWindowsInBackground) {
        writeWindowSnapshot();
        return;
    }
    // One listing runs at a time. A tick that arrives meanwhile writes no snapshot, so slow
    // listings do not pile up.
    if (!m_startedUptime || !m_snapshots || m_snapshotListing)
        return;
    m_snapshotListing = true;
    const Lifetime::Token alive = m_lifetime;
    // Time, pointer and frontmost application are captured now, along with the session and its
    // title setting; only the windows come from the later moment.
    m_environment.listWindowsInBackground([this, alive, session = m_sessionIdentifier,
                                           snapshot = snapshotWithoutWindows(),
                                           titles = m_includesWindowTitles](QList<WindowDescriptor> windows) mutable {
        if (alive.expired())
            return;
        IssueDemoRecorder &recorder = *this;
        // Cleared before the session test; otherwise a dropped listing would leave the flag set
        // and block the snapshots of the next session.
        recorder.m_snapshotListing = false;
        // A listing that outlived its session is dropped.
        if (recorder.m_sessionIdentifier != session || !recorder.m_snapshots)
            return;
        snapshot.windows = issueDemoWindowRecords(windows, titles);
        recorder.appendWindowSnapshot(snapshot);
    });
}

QCoro::Task<std::expected<void, IssueDemoRecorderError>>
IssueDemoRecorder::captureMarkerScreenshots(int marker, QString sessionFolder)
{
    // When set, this function replaces captureDisplays entirely, including its budget check and
    // its saved event.
    if (m_environment.captureMarker)
        co_return co_await m_environment.captureMarker(marker, std::move(sessionFolder));
    co_return co_await captureDisplays(marker, std::move(sessionFolder));
}

// Saves one PNG per display until the budget stops it. An error at a later display leaves the
// earlier files in place and records no saved event. If the recorder goes away during a wait, the
// result is an empty success, which does not mean that screenshots were saved.
QCoro::Task<std::expected<void, IssueDemoRecorderError>> IssueDemoRecorder::captureDisplays(int marker,
                                                                                            QString sessionFolder)
{
    const Lifetime::Token alive = m_lifetime;
    const QString markers = QDir(sessionFolder).filePath(QStringLiteral("markers"));
    if (const auto created = m_dependencies.fileManager.createDirectory(markers); !created)
        co_return std::unexpected(IssueDemoRecorderError::fileOperation(created.error()));
    Platform::ScreenCapture &capture = m_dependencies.screenCapture;
    const auto content = co_await capture.shareableContent();
    if (alive.expired())
        co_return std::expected<void, IssueDemoRecorderError>{};
    if (!content)
        co_return std::unexpected(IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::screenCapture,
                                                                   description(content.error())));

    int written = 0;
    for (qsizetype index = 0; index < content->displays.size(); ++index) {
        const Platform::ShareableDisplay &display = content->displays[index];
        const auto [width, height] =
            markerDimensions(int(std::lround(display.frame.size.width)), int(std::lround(display.frame.size.height)));
        Platform::StreamConfiguration configuration;
        configuration.width = width;
        configuration.height = height;
        configuration.showsCursor = true;
        configuration.captureResolution = 1;
        configuration.scalesToFit = true;
        const auto image =
            co_await capture.captureImage(Platform::ContentFilter::displayExcludingWindows(display, {}), configuration);
        if (alive.expired())
            co_return std::expected<void, IssueDemoRecorderError>{};
        if (!image)
            co_return std::unexpected(IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::screenCapture,
                                                                       description(image.error())));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image->isNull() || !image->save(&buffer, "PNG") || png.isEmpty())
            co_return std::unexpected(IssueDemoRecorderError::cannotEncodeScreenshot());
        // Encoding in memory first gives the exact size before anything is written. Running out of
        // budget ends the loop but is no error: the event below still records how many displays
        // were saved, possibly 0.
        if (!IssueDemoCapacityPolicy::allowsMarkerWrite(m_markerBytesWritten, png.size())) {
            noteMarkerBudgetExhausted();
            break;
        }
        const QString name =
            QStringLiteral("marker-%1-display-%2-%3.png").arg(marker).arg(index + 1).arg(display.displayID);
        if (const auto saved = m_dependencies.fileManager.writeAtomically(QDir(markers).filePath(name), png); !saved) {
            const auto error = IssueDemoRecorderError::fileOperation(saved.error());
            writeFailed(name, error);
            co_return std::unexpected(error);
        }
        ++written;
        // Counted only after a successful write. Reaching the budget exactly is reported at once,
        // not at the next marker.
        m_markerBytesWritten += png.size();
        if (m_markerBytesWritten >= markerBudgetBytes) {
            noteMarkerBudgetExhausted();
            break;
        }
    }
    record({QStringLiteral("capture"),
            QStringLiteral("marker_screenshots_saved"),
            {{QStringLiteral("marker"), QString::number(marker)},
             {QStringLiteral("display_count"), QString::number(written)}}});
    co_return std::expected<void, IssueDemoRecorderError>{};
}

void IssueDemoRecorder::noteMarkerBudgetExhausted()
{
    // Later markers can arrive here again, but the warning and the event are added once per
    // session; start and resetActiveSessionReferences clear the flag.
    if (m_hasReportedMarkerBudget)
        return;
    m_hasReportedMarkerBudget = true;
    m_captureWarnings.append(QStringLiteral("Marker screenshots stopped after %1; later markers were recorded in the "
                                            "timeline only.")
                                 .arg(issueDemoByteCountText(markerBudgetBytes)));
    record({QStringLiteral("capture"),
            QStringLiteral("marker_screenshot_budget_reached"),
            {{QStringLiteral("budget_bytes"), QStringLiteral("128000000")}}});
}

// Shrinks large displays in proportion and does not enlarge small ones. If the limit were 1000, a
// display of 4000 by 2 would get the factor 0.25: the short side comes to 0.5, is truncated to 0
// and is then raised to 1.
std::pair<int, int> IssueDemoRecorder::markerDimensions(int width, int height)
{
    const int longest = std::max(width, height);
    const double factor = longest > maximumMarkerSide ? double(maximumMarkerSide) / longest : 1.0;
    const auto side = [factor](int length) { return std::max(1, int(std::trunc(length * factor))); };
    return {side(width), side(height)};
}

// Leaves the line files and capture warnings alone, so the files have to be closed separately, as
// failStart does beforehand. With m_startedUptime empty, ticks and snapshots return at once, and
// the cleared identifier makes a listing still under way fail its session test.
void IssueDemoRecorder::resetActiveSessionReferences()
{
    m_sessionIdentifier.reset();
    m_sessionDirectory.reset();
    m_sessionName.reset();
    m_startedAt.reset();
    m_startedUptime.reset();
    m_captureInfos.clear();
    m_lastSnapshotSecond = -1;
    m_markerCaptureTasks.clear();
    m_markerBytesWritten = 0;
    m_hasReportedMarkerBudget = false;
    m_writeFailure.reset();
}

} // namespace Vorazar
