/*
 * Records each display to a video file of its own. A start lists the displays, then gives each one
 * a sink that writes the file and a stream that feeds it; if one fails, those already running are
 * undone. stop takes the captures over, ends each stream and then its sink, and collects warnings
 * and a JSON report. These are coroutines, so members can change while they wait: m_starting marks
 * a start in progress, and a lifetime token tells it on resuming whether the recorder still
 * exists.
 */
#include "Features/Diagnostics/Video/IssueDemoScreenRecorder.h"

#include "Features/Diagnostics/Video/IssueDemoCaptureError.h"
#include "Features/Diagnostics/Video/IssueDemoVideoDiagnostics.h"
#include "Features/Diagnostics/Video/IssueDemoVideoSink.h"
#include "Shared/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cmath>

namespace Vorazar {

namespace {

// Turns points into whole pixels: 1440 points at scale 2 give 2880. A scale that is zero, negative
// or not finite counts as 1. The result is held between 1 and 1,000,000 because casting a double
// beyond the range of int is undefined; a size that is not finite gives 1.
int issueDemoPixels(double points, double scale)
{
    const double pixels = std::round(points * (scale > 0 && std::isfinite(scale) ? scale : 1.0));
    return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 1.0, 1'000'000.0)) : 1;
}

std::optional<ErrorChain> writeIssueDemoVideoReport(const QString &path,
                                                    const QList<IssueDemoVideoDiagnostics> &reports)
{
    const auto data = IssueDemoVideoDiagnostics::document(reports);
    if (!data)
        return ErrorChain(QStringLiteral("app.vorazar.Vorazar.JsonCodingError"),
                          static_cast<std::int64_t>(data.error()), description(data.error()));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier report as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit())
        return ErrorChain(QStringLiteral("QFileDevice"), static_cast<std::int64_t>(file.error()), file.errorString());
    return std::nullopt;
}

// Logging stays out of the coroutines: the category macro would put a local type in their frames.
void logIssueDemoVideoWarning(const QString &text) { qCWarning(lcIssueDemo).noquote() << text; }

} // namespace

IssueDemoScreenRecorder::IssueDemoScreenRecorder(Platform::ScreenCapture &capture, Platform::ScreenStreams &streams,
                                                 IssueDemoVideoWriterFactory writers)
    : m_capture(capture)
    , m_streams(streams)
    , m_writers(std::move(writers))
{
}

IssueDemoScreenRecorder::~IssueDemoScreenRecorder() = default;

// The interval of 1/12 s allows at most 12 frames a second, one about every 83 ms.
Platform::ScreenStreamConfiguration IssueDemoScreenRecorder::streamConfiguration(int width, int height)
{
    Platform::ScreenStreamConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.minimumFrameInterval = 1.0 / 12.0;
    configuration.queueDepth = 4;
    configuration.showsCursor = true;
    configuration.capturesAudio = false;
    return configuration;
}

QList<IssueDemoCaptureInfo> IssueDemoScreenRecorder::captureInfos() const
{
    QList<IssueDemoCaptureInfo> infos;
    for (const auto &capture : m_captures)
        infos.append(capture.info);
    return infos;
}

// Passes on only the outermost description of a failure; startCaptures logs the whole chain when a
// display does not start. The directory is taken by value, since a coroutine may outlive its
// caller's string.
QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, QString>> IssueDemoScreenRecorder::start(QString outputDirectory,
                                                                                                double startedUptime)
{
    auto started = co_await startCaptures(std::move(outputDirectory), startedUptime);
    if (!started)
        co_return std::unexpected(started.error().description);
    co_return *started;
}

QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, ErrorChain>>
IssueDemoScreenRecorder::startCaptures(QString outputDirectory, double startedUptime)
{
    // A start still waiting on the capture counts as recording too, so two starts never race.
    if (isRecording())
        co_return std::unexpected(errorChain(IssueDemoCaptureError::alreadyRecording));
    m_outputDirectory = outputDirectory;
    // Set before the first co_await, where another start could slip in. Each later return that
    // finds the recorder alive has to clear it, or no new start would be accepted.
    m_starting = true;
    Lifetime::Token alive = m_lifetime;

    auto content = co_await m_capture.shareableContent({});
    // An expired token means the recorder was destroyed during the wait, so its members must not
    // be touched and only locals are used on the way out.
    if (alive.expired())
        co_return std::unexpected(errorChain(Platform::CaptureError::cancelled));
    if (!content) {
        m_starting = false;
        co_return std::unexpected(Platform::errorChain(content.error()));
    }
    if (content->displays.isEmpty()) {
        m_starting = false;
        co_return std::unexpected(errorChain(IssueDemoCaptureError::noDisplays));
    }

    // Kept local until each display is running, so m_captures does not show a half-started
    // recording.
    std::vector<DisplayCapture> started;
    const QDir folder(outputDirectory);
    int position = 0;
    for (const auto &display : std::as_const(content->displays)) {
        ++position;
        const auto [width, height] =
            IssueDemoScreenVideo::videoDimensions(issueDemoPixels(display.frame.size.width, display.scale),
                                                  issueDemoPixels(display.frame.size.height, display.scale));
        // Positions count from 1: the first display, with the ID 7, is written to display-1-7.mp4.
        IssueDemoCaptureInfo info{display.displayID,
                                  QStringLiteral("display-%1-%2.mp4").arg(position).arg(display.displayID), width,
                                  height, display.name};

        // Gathers a failure from any of the three steps below, so that they share one cleanup.
        std::optional<ErrorChain> failure;
        DisplayCapture capture{nullptr, nullptr, info};
        // The sink comes first because the stream is made with a reference to it and to its queue.
        auto sink = IssueDemoVideoSink::create(m_writers, folder.filePath(info.fileName), width, height,
                                               display.displayID, startedUptime);
        if (!sink) {
            failure = sink.error();
        } else {
            capture.sink = std::move(*sink);
            capture.sink->setFailureHandler(failureHandler(info.fileName));
            auto stream = m_streams.makeStream(display, streamConfiguration(width, height), *capture.sink,
                                               capture.sink->sampleQueue());
            if (!stream) {
                failure = stream.error();
            } else {
                capture.stream = std::move(*stream);
                auto running = co_await capture.stream->startCapture();
                if (alive.expired())
                    co_return std::unexpected(errorChain(Platform::CaptureError::cancelled));
                if (!running)
                    failure = running.error();
            }
        }
        if (failure) {
            // This display is not yet in started, so undo would miss it and its sink is finished
            // here.
            if (capture.sink)
                (void)co_await capture.sink->finish();
            co_await undo(std::move(started));
            // The recorder may have gone during the awaits above, so the token is asked again
            // before writing to a member.
            if (!alive.expired())
                m_starting = false;
            logIssueDemoVideoWarning(QStringLiteral("Screen video did not start: ")
                                     + IssueDemoCaptureFailure::describe(*failure));
            co_return std::unexpected(*failure);
        }
        started.push_back(std::move(capture));
    }

    m_captures = std::move(started);
    m_starting = false;
    co_return captureInfos();
}

// Copies m_writeFailed when the display is started, so a handler set afterwards does not reach
// captures already made.
std::function<void(const ErrorChain &)> IssueDemoScreenRecorder::failureHandler(const QString &fileName) const
{
    // From the sink's queue to the main thread, where the handler and the recorder live.
    return [alive = Lifetime::Token(m_lifetime), handler = m_writeFailed, fileName](const ErrorChain &error) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!handler || !application)
            return;
        // The text is made on the sink's queue and the call is queued to the main thread. The
        // token is tested there, because the recorder may be destroyed before the call is
        // delivered.
        QMetaObject::invokeMethod(
            application,
            [alive, handler, fileName, text = IssueDemoCaptureFailure::describe(error)] {
                if (!alive.expired())
                    handler(fileName, text);
            },
            Qt::QueuedConnection);
    };
}

// Stops each stream before finishing its sink, so the sink is closed after its source. The results
// are dropped because the caller already has the failure it will report.
QCoro::Task<> IssueDemoScreenRecorder::undo(std::vector<DisplayCapture> started)
{
    for (auto &capture : started) {
        (void)co_await capture.stream->stopCapture();
        (void)co_await capture.sink->finish();
    }
}

// A step that fails only adds a warning, and the remaining steps and displays still run. Without
// captures the list is empty and no report is written.
QCoro::Task<QStringList> IssueDemoScreenRecorder::stop()
{
    // Taken out before the first co_await, so a second stop during the waits finds nothing to stop
    // twice. The directory is copied too, since a new start may replace it.
    std::vector<DisplayCapture> captures = std::move(m_captures);
    m_captures.clear();
    const auto outputDirectory = m_outputDirectory;

    QStringList warnings;
    QList<IssueDemoVideoDiagnostics> reports;
    for (auto &capture : captures) {
        const QString display = issueDemoDisplayName(capture.info.displayIdentifier, capture.info.displayName);
        if (auto stopped = co_await capture.stream->stopCapture(); !stopped)
            warnings.append(QStringLiteral("%1 capture stop failed: %2")
                                .arg(display, IssueDemoCaptureFailure::describe(stopped.error())));
        if (auto error = co_await capture.sink->finish())
            warnings.append(QStringLiteral("%1 video finalization failed: %2")
                                .arg(display, IssueDemoCaptureFailure::describe(*error)));
        auto report = co_await capture.sink->diagnostics();
        if (report.streamFailure)
            warnings.append(QStringLiteral("%1 stream failed: %2").arg(display, *report.streamFailure));
        // Frames lost to a busy encoder are missing from the video. Skipped samples are not
        // warned of: most are unchanged frames of a still screen (the README counts them).
        if (report.backpressureDrops > 0)
            warnings.append(
                QStringLiteral("%1 dropped %2 %3: the video encoder was not ready for them")
                    .arg(display)
                    .arg(report.backpressureDrops)
                    .arg(report.backpressureDrops == 1 ? QStringLiteral("frame") : QStringLiteral("frames")));
        reports.append(std::move(report));
    }

    // The report is written after the sinks are finished, so a failure here costs only the report
    // and not the videos.
    if (outputDirectory && !reports.isEmpty()) {
        if (auto error = writeIssueDemoVideoReport(
                QDir(*outputDirectory).filePath(QStringLiteral("video-diagnostics.json")), reports))
            warnings.append(
                QStringLiteral("Video diagnostics export failed: %1").arg(IssueDemoCaptureFailure::describe(*error)));
    }
    for (const auto &warning : std::as_const(warnings))
        logIssueDemoVideoWarning(warning);
    co_return warnings;
}

} // namespace Vorazar
