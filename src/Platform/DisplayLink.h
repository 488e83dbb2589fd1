#pragma once

#include "Shared/Geometry.h"
#include "Shared/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Vorazar::Platform {

class Displays;

// One refresh of a display: the time the last frame was shown and the time the frame being
// prepared now will be shown, in seconds on the animation clock.
struct DisplayRefresh {
    double timestamp = 0;
    double targetTimestamp = 0;

    bool operator==(const DisplayRefresh &) const = default;
};

// The refresh callback of one screen: ticks on the scheduler at the screen's refresh rate,
// aligned to whole periods of the animation clock, each giving timestamp and target =
// timestamp + period; a tick that fires late gives the refresh under way, skipping the ones it
// missed. On the virtual scheduler the ticks are virtual; on the real one they are precise
// timers. Main thread only; dropping the link stops it.
class DisplayLink {
public:
    using Callback = std::function<void(DisplayRefresh)>;

    // The rate of a screen that reports none.
    static constexpr double fallbackFramesPerSecond = 60;

    DisplayLink(Scheduler &scheduler, double framesPerSecond);
    ~DisplayLink();
    DisplayLink(const DisplayLink &) = delete;
    DisplayLink &operator=(const DisplayLink &) = delete;

    // The link of the screen holding most of the Cocoa frame, else of the main screen.
    static std::unique_ptr<DisplayLink> forFrame(Scheduler &scheduler, const Displays &displays, Rect cocoaFrame);

    double period() const { return m_period; }
    // Calls back at every later refresh until invalidated; a second start replaces the callback.
    void start(Callback callback);
    // Stops for good; safe to call from the callback and twice.
    void invalidate();
    bool isRunning() const { return m_timer.isValid(); }

private:
    void arm();
    void fire();

    Scheduler &m_scheduler;
    double m_period;
    Callback m_callback;
    TimerId m_timer;
    double m_due = 0;
    std::int64_t m_index = 0;
};

} // namespace Vorazar::Platform
