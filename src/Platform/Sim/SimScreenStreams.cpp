/*
 * Runs simulated display streams on the scheduler's clock and lets the owner reach a running one
 * by its display identifier. makeStream() hands the stream to the caller, and startCapture()
 * enters it in the owner's table as a plain pointer, which the destructor takes out again. A
 * stopped stream stays in that table, so lookups also ask isRunning(). Automatic and hand-fed
 * samples take the same path through deliver() and the serial queue to the output.
 */
#include "Platform/Sim/SimScreenStreams.h"

#include "Shared/Scheduler.h"
#include "Shared/SerialQueue.h"

#include <QColor>

namespace Vorazar {

class SimScreenStream final : public Platform::ScreenStream {
public:
    SimScreenStream(SimScreenStreams &owner, Platform::ShareableDisplay display,
                    Platform::ScreenStreamConfiguration configuration, Platform::ScreenStreamOutput &output,
                    SerialQueue &queue)
        : m_owner(owner)
        , m_display(display)
        , m_configuration(configuration)
        , m_output(output)
        , m_queue(queue)
    {
    }

    ~SimScreenStream() override
    {
        halt();
        // A later stream for the same display may have taken over the entry, and that one must
        // stay reachable.
        if (m_owner.m_streams.value(m_display.displayID) == this)
            m_owner.m_streams.remove(m_display.displayID);
    }

    QCoro::Task<std::expected<void, ErrorChain>> startCapture() override
    {
        // Counted before the script is consulted, so failed starts count too. The scripted error
        // is not used up: later starts on this display fail as well.
        ++m_owner.m_startCount;
        if (auto failure = m_owner.m_startFailures.find(m_display.displayID); failure != m_owner.m_startFailures.end())
            co_return std::unexpected(*failure);
        m_running = true;
        m_owner.m_streams.insert(m_display.displayID, this);
        armFrame();
        co_return std::expected<void, ErrorChain>();
    }

    QCoro::Task<std::expected<void, ErrorChain>> stopCapture() override
    {
        ++m_owner.m_stopCount;
        // Halting comes before the failure lookup, so a stop scripted to fail still ends the
        // frames.
        halt();
        if (auto failure = m_owner.m_stopFailures.find(m_display.displayID); failure != m_owner.m_stopFailures.end())
            co_return std::unexpected(*failure);
        co_return std::expected<void, ErrorChain>();
    }

    bool isRunning() const { return m_running; }

    void deliver(Platform::ScreenSample sample)
    {
        // The job holds the output's address and its own sample, not the stream. The stream may go
        // before the job runs, but the output must outlive it.
        m_queue.dispatch([output = &m_output, sample = std::move(sample)] { output->streamDidOutputSample(sample); });
    }

    void stopWithError(ErrorChain error)
    {
        halt();
        m_queue.dispatch([output = &m_output, error = std::move(error)] { output->streamDidStop(error); });
    }

private:
    // Can be called repeatedly. Cancelling matters because the pending timer captures this stream.
    void halt()
    {
        m_running = false;
        if (m_timer.isValid())
            m_owner.m_scheduler.cancel(m_timer);
        m_timer = {};
    }

    void armFrame()
    {
        m_timer = m_owner.m_scheduler.after(m_configuration.minimumFrameInterval, [this] {
            // This timer has fired, so its identifier is dropped before halt() could try to cancel
            // it.
            m_timer = {};
            if (!m_running)
                return;
            if (m_owner.m_deliversFrames)
                deliver(nextFrame());
            // Armed again even while automatic frames are off, so switching them on takes effect
            // at the next interval. Statuses are not used up meanwhile.
            armFrame();
        });
    }

    Platform::ScreenSample nextFrame()
    {
        Platform::ScreenSample sample;
        auto &statuses = m_owner.m_statuses[m_display.displayID];
        if (!statuses.empty()) {
            sample.status = statuses.front();
            statuses.pop_front();
        }
        sample.presentationTime = m_owner.m_scheduler.uptime();
        sample.image = QImage(m_configuration.width, m_configuration.height, QImage::Format_RGB32);
        // The hue moves 7 degrees a frame so that neighbouring frames differ: frame 51 has hue
        // 357, frame 52 has 364 % 360 = 4.
        sample.image.fill(QColor::fromHsv(static_cast<int>(m_frames++ * 7 % 360), 160, 200));
        return sample;
    }

    SimScreenStreams &m_owner;
    Platform::ShareableDisplay m_display;
    Platform::ScreenStreamConfiguration m_configuration;
    Platform::ScreenStreamOutput &m_output;
    SerialQueue &m_queue;
    bool m_running = false;
    TimerId m_timer;
    std::uint64_t m_frames = 0;
};

SimScreenStreams::SimScreenStreams(Scheduler &scheduler)
    : m_scheduler(scheduler)
{
}

SimScreenStreams::~SimScreenStreams() = default;

std::expected<std::unique_ptr<Platform::ScreenStream>, ErrorChain>
SimScreenStreams::makeStream(Platform::ShareableDisplay display, Platform::ScreenStreamConfiguration configuration,
                             Platform::ScreenStreamOutput &output, SerialQueue &queue)
{
    m_configurations.append(configuration);
    return std::make_unique<SimScreenStream>(*this, display, configuration, output, queue);
}

void SimScreenStreams::scriptStatuses(std::uint32_t displayID, QList<Platform::ScreenFrameStatus> statuses)
{
    auto &script = m_statuses[displayID];
    script.insert(script.end(), statuses.begin(), statuses.end());
}

bool SimScreenStreams::deliver(std::uint32_t displayID, Platform::ScreenSample sample)
{
    auto *stream = m_streams.value(displayID);
    if (!stream || !stream->isRunning())
        return false;
    stream->deliver(std::move(sample));
    return true;
}

bool SimScreenStreams::stopWithError(std::uint32_t displayID, ErrorChain error)
{
    auto *stream = m_streams.value(displayID);
    if (!stream || !stream->isRunning())
        return false;
    stream->stopWithError(std::move(error));
    return true;
}

bool SimScreenStreams::isRunning(std::uint32_t displayID) const
{
    const auto *stream = m_streams.value(displayID);
    return stream && stream->isRunning();
}

} // namespace Vorazar
