/*
 * Passes one display's samples to its video writer and tallies what became of them. create
 * configures the writer, the first fit sample opens the file and its session, and finish closes or
 * abandons the video. The counters, flags and writer are used on the sample queue once samples
 * flow, so finish and diagnostics post their work there and await the answer through a promise.
 * Call diagnostics after finish has answered to get the final writer status.
 */
#include "Features/Diagnostics/Video/IssueDemoVideoSink.h"

#include "Features/Diagnostics/IssueDemoScreenRecording.h"
#include "Features/Diagnostics/Video/IssueDemoCaptureError.h"
#include "Shared/AppIdentity.h"
#include "Shared/SerialQueue.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPromise>

#include <cmath>

namespace Vorazar {

std::expected<std::unique_ptr<IssueDemoVideoSink>, ErrorChain>
IssueDemoVideoSink::create(const IssueDemoVideoWriterFactory &writers, QString outputPath, int width, int height,
                           std::uint32_t displayIdentifier, double startedUptime)
{
    auto writer = writers(outputPath);
    if (!writer)
        return std::unexpected(writer.error());
    // The input is added before a sink exists, so a sink returned from here has a writer that
    // accepted its settings.
    if (!(*writer)->addVideoInput(videoSettings(width, height)))
        return std::unexpected(errorChain(IssueDemoCaptureError::cannotConfigureWriter));
    // The constructor is private, which std::make_unique cannot reach. The report carries the bare
    // file name, not the path.
    return std::unique_ptr<IssueDemoVideoSink>(
        new IssueDemoVideoSink(std::move(*writer), QFileInfo(outputPath).fileName(), displayIdentifier, startedUptime));
}

IssueDemoVideoSink::IssueDemoVideoSink(std::unique_ptr<IssueDemoVideoWriter> writer, QString fileName,
                                       std::uint32_t displayIdentifier, double startedUptime)
    : m_writer(std::move(writer))
    , m_startedUptime(startedUptime)
    , m_sampleQueue(std::make_unique<SerialQueue>(queueLabel(displayIdentifier)))
{
    m_report.displayIdentifier = displayIdentifier;
    m_report.fileName = std::move(fileName);
}

IssueDemoVideoSink::~IssueDemoVideoSink()
{
    m_sampleQueue.reset(); // runs what is still queued, then joins
}

QString IssueDemoVideoSink::queueLabel(std::uint32_t displayIdentifier)
{
    return AppIdentity::bundleIdentifierString() + QStringLiteral(".issue-demo.display-")
        + QString::number(displayIdentifier);
}

IssueDemoVideoSettings IssueDemoVideoSink::videoSettings(int width, int height)
{
    IssueDemoVideoSettings settings;
    settings.width = width;
    settings.height = height;
    // The product is formed in double, so a large size cannot overflow int. The other settings
    // keep their defaults: 24 frames between key frames at 12 frames a second is a key frame at
    // least every two seconds.
    settings.averageBitRate = IssueDemoScreenVideo::averageBitRate(static_cast<double>(width) * height);
    return settings;
}

// Must already be on the sample queue: unlike streamDidStop, this does not move itself there.
void IssueDemoVideoSink::streamDidOutputSample(Platform::ScreenSample sample) { appendScreenSample(sample); }

void IssueDemoVideoSink::streamDidStop(ErrorChain error)
{
    // Called from another thread, it posts itself to the queue and returns; the second pass writes
    // the report.
    if (!m_sampleQueue->isCurrent()) {
        m_sampleQueue->dispatch([this, error = std::move(error)] { streamDidStop(error); });
        return;
    }
    // Only noted in the report. m_appendError stays unset, so finish can still complete the frames
    // already written.
    m_report.streamFailure = IssueDemoCaptureFailure::describe(error);
}

// Times must rise strictly from the last appended frame: after 10.0, another 10.0 is unfit.
// Dropped frames do not move that mark.
bool IssueDemoVideoSink::isFit(const Platform::ScreenSample &sample) const
{
    return sample.status == Platform::ScreenFrameStatus::complete && !sample.image.isNull()
        && std::isfinite(sample.presentationTime)
        && (!m_lastPresentationTime || sample.presentationTime > *m_lastPresentationTime);
}

void IssueDemoVideoSink::appendScreenSample(const Platform::ScreenSample &sample)
{
    // Samples after finish or a failure are not counted at all. Otherwise received equals skipped
    // plus dropped plus written, plus one for a sample that hit a failure: 10 = 2 + 1 + 6 + 1.
    if (m_isFinishing || m_appendError)
        return;
    ++m_report.receivedSamples;
    if (!isFit(sample)) {
        ++m_report.skippedSamples;
        return;
    }
    // Opened late so that the session starts at a real frame's time. With no fit sample the writer
    // is never started, and finish answers noFrames.
    if (!m_hasStartedSession) {
        if (!m_writer->startWriting()) {
            appendFailed(m_writer->error().value_or(errorChain(IssueDemoCaptureError::cannotStartWriter)));
            return;
        }
        m_writer->startSession(sample.presentationTime);
        m_hasStartedSession = true;
    }
    // Asked after the session has begun, so the very sample that opened it may be dropped; the
    // first written frame then lies later than the session start.
    if (!m_writer->isReadyForMoreMediaData()) {
        ++m_report.backpressureDrops;
        return;
    }
    if (!m_writer->append(sample.image, sample.presentationTime)) {
        appendFailed(m_writer->error().value_or(errorChain(IssueDemoCaptureError::cannotAppendFrame)));
        return;
    }
    m_lastPresentationTime = sample.presentationTime;
    // Both values must come from the same uptime clock: a start at 100.0 and a frame at 100.5 give
    // 0.5.
    const double elapsed = sample.presentationTime - m_startedUptime;
    if (!m_report.firstFrameElapsedSeconds)
        m_report.firstFrameElapsedSeconds = elapsed;
    m_report.lastFrameElapsedSeconds = elapsed;
    ++m_report.writtenFrames;
}

void IssueDemoVideoSink::appendFailed(ErrorChain error)
{
    // Stored before the handler runs. It also closes appendScreenSample to later samples, which
    // keeps the handler to a single call.
    m_appendError = std::move(error);
    if (m_failed)
        m_failed(*m_appendError);
}

QCoro::Task<std::optional<ErrorChain>> IssueDemoVideoSink::finish()
{
    // Shared because finishWriting takes a std::function, whose callable must be copyable, while
    // QPromise can only be moved.
    auto promise = std::make_shared<QPromise<std::optional<ErrorChain>>>();
    QFuture<std::optional<ErrorChain>> future = promise->future();
    promise->start();
    m_sampleQueue->dispatch([this, promise] {
        const auto answer = [promise](std::optional<ErrorChain> error) {
            promise->addResult(std::move(error));
            promise->finish();
        };
        m_isFinishing = true;
        if (m_appendError) {
            m_writer->cancelWriting();
            answer(m_appendError);
        } else if (m_hasStartedSession) {
            m_writer->markInputAsFinished();
            // The writer lives as long as the sink, and the sink waits for this answer.
            m_writer->finishWriting([answer, writer = m_writer.get()] { answer(writer->error()); });
        } else {
            // Kept as the sink's error so that diagnostics reports it too. The failure handler is
            // not told, as this bypasses appendFailed.
            m_appendError = errorChain(IssueDemoCaptureError::noFrames);
            m_writer->cancelWriting();
            answer(m_appendError);
        }
    });
    co_return co_await future;
}

QCoro::Task<IssueDemoVideoDiagnostics> IssueDemoVideoSink::diagnostics()
{
    auto promise = std::make_shared<QPromise<IssueDemoVideoDiagnostics>>();
    QFuture<IssueDemoVideoDiagnostics> future = promise->future();
    promise->start();
    m_sampleQueue->dispatch([this, promise] {
        m_report.writerStatus = static_cast<int>(m_writer->status());
        // The sink's own error comes first, since it names the cause even where the writer offers
        // none. An error from finishWriting is held by the writer alone, hence the second branch.
        if (m_appendError)
            m_report.writerFailure = IssueDemoCaptureFailure::describe(*m_appendError);
        else if (const auto error = m_writer->error())
            m_report.writerFailure = IssueDemoCaptureFailure::describe(*error);
        else
            m_report.writerFailure.reset();
        promise->addResult(m_report);
        promise->finish();
    });
    co_return co_await future;
}

} // namespace Vorazar
