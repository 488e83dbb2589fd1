#pragma once

#include "Features/Diagnostics/Video/IssueDemoVideoDiagnostics.h"
#include "Features/Diagnostics/Video/IssueDemoVideoWriter.h"
#include "Platform/ScreenStream.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class SerialQueue;

// Writes one display's frames into its video. Samples, the stream's stop and the sink's own
// work all run on its serial queue (thread app.vorazar.Vorazar.issue-demo.display-<id>), which
// alone touches the counters and flags. A frame offered while the writer is busy is dropped
// and counted, never waited for.
class IssueDemoVideoSink final : public Platform::ScreenStreamOutput {
public:
    // The writer of outputPath configured for width x height; the factory's error, or
    // cannotConfigureWriter when the writer refuses the input.
    static std::expected<std::unique_ptr<IssueDemoVideoSink>, ErrorChain>
    create(const IssueDemoVideoWriterFactory &writers, QString outputPath, int width, int height,
           std::uint32_t displayIdentifier, double startedUptime);
    ~IssueDemoVideoSink() override;

    // "app.vorazar.Vorazar.issue-demo.display-<id>".
    static QString queueLabel(std::uint32_t displayIdentifier);
    static IssueDemoVideoSettings videoSettings(int width, int height);

    SerialQueue &sampleQueue() { return *m_sampleQueue; }
    // Told on the sample queue, once, when the video can no longer be written. Set before the
    // stream starts.
    void setFailureHandler(std::function<void(const ErrorChain &)> handler) { m_failed = std::move(handler); }

    // On the sample queue.
    void streamDidOutputSample(Platform::ScreenSample sample) override;
    void streamDidStop(ErrorChain error) override;

    // Ends the video; the error that spoiled it, if any. Samples arriving later are ignored.
    QCoro::Task<std::optional<ErrorChain>> finish();
    // A copy of the report with the writer's status and failure as they stand.
    QCoro::Task<IssueDemoVideoDiagnostics> diagnostics();

private:
    IssueDemoVideoSink(std::unique_ptr<IssueDemoVideoWriter> writer, QString fileName, std::uint32_t displayIdentifier,
                       double startedUptime);

    void appendScreenSample(const Platform::ScreenSample &sample);
    void appendFailed(ErrorChain error);
    bool isFit(const Platform::ScreenSample &sample) const;

    std::unique_ptr<IssueDemoVideoWriter> m_writer;
    const double m_startedUptime;
    // Queue-confined.
    bool m_hasStartedSession = false;
    std::optional<ErrorChain> m_appendError;
    std::function<void(const ErrorChain &)> m_failed;
    bool m_isFinishing = false;
    IssueDemoVideoDiagnostics m_report;
    std::optional<double> m_lastPresentationTime;
    // Last, so that it goes first: its thread runs what is queued while the fields still live.
    std::unique_ptr<SerialQueue> m_sampleQueue;
};

} // namespace Vorazar
