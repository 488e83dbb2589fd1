#pragma once

#include "Platform/ScreenStream.h"

#include <QHash>
#include <QList>

#include <deque>

namespace Vorazar {

class Scheduler;
class SimScreenStream;

// Display streams on the Sim desktop. A started stream delivers a frame every minimum frame
// interval of the virtual clock (a solid image of the configured size, timed at the clock's
// uptime), taking statuses from a per-display script while it lasts and complete otherwise.
// Tests also hand single samples to a display's stream, script start and stop failures, and
// stop a stream with an error.
class SimScreenStreams final : public Platform::ScreenStreams {
public:
    explicit SimScreenStreams(Scheduler &scheduler);
    ~SimScreenStreams() override;

    std::expected<std::unique_ptr<Platform::ScreenStream>, ErrorChain>
    makeStream(Platform::ShareableDisplay display, Platform::ScreenStreamConfiguration configuration,
               Platform::ScreenStreamOutput &output, SerialQueue &queue) override;

    // Scripts, per display identifier.
    void failStart(std::uint32_t displayID, ErrorChain error) { m_startFailures.insert(displayID, error); }
    void failStop(std::uint32_t displayID, ErrorChain error) { m_stopFailures.insert(displayID, error); }
    // The statuses of the next automatic frames, in order.
    void scriptStatuses(std::uint32_t displayID, QList<Platform::ScreenFrameStatus> statuses);
    // Off: started streams deliver only what deliver() hands them.
    void setDeliversFrames(bool delivers) { m_deliversFrames = delivers; }

    // Hands one sample to the display's running stream now; false when none runs.
    bool deliver(std::uint32_t displayID, Platform::ScreenSample sample);
    // The display's stream stops by itself with the error; false when none runs.
    bool stopWithError(std::uint32_t displayID, ErrorChain error);

    bool isRunning(std::uint32_t displayID) const;
    // Configurations of the streams made, in order.
    const QList<Platform::ScreenStreamConfiguration> &configurations() const { return m_configurations; }
    int startCount() const { return m_startCount; }
    int stopCount() const { return m_stopCount; }

private:
    friend class SimScreenStream;

    Scheduler &m_scheduler;
    QHash<std::uint32_t, SimScreenStream *> m_streams;
    QHash<std::uint32_t, ErrorChain> m_startFailures;
    QHash<std::uint32_t, ErrorChain> m_stopFailures;
    QHash<std::uint32_t, std::deque<Platform::ScreenFrameStatus>> m_statuses;
    QList<Platform::ScreenStreamConfiguration> m_configurations;
    bool m_deliversFrames = true;
    int m_startCount = 0;
    int m_stopCount = 0;
};

} // namespace Vorazar
