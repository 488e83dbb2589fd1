#include "Platform/DisplayLink.h"

#include "Platform/Displays.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::Platform {

DisplayLink::DisplayLink(Scheduler &scheduler, double framesPerSecond)
    : m_scheduler(scheduler)
    , m_period(1.0
               / (std::isfinite(framesPerSecond) && framesPerSecond > 0 ? framesPerSecond : fallbackFramesPerSecond))
{
}

DisplayLink::~DisplayLink() { invalidate(); }

std::unique_ptr<DisplayLink> DisplayLink::forFrame(Scheduler &scheduler, const Displays &displays, Rect cocoaFrame)
{
    double rate = 0;
    double covered = -1;
    for (const Screen &screen : displays.screens()) {
        const Rect overlap = screen.frame.intersection(cocoaFrame);
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        if (area > covered) {
            covered = area;
            rate = screen.maximumFramesPerSecond;
        }
    }
    if (covered <= 0) {
        if (const auto main = displays.mainScreen())
            rate = main->maximumFramesPerSecond;
    }
    return std::make_unique<DisplayLink>(scheduler, rate);
}

void DisplayLink::start(Callback callback)
{
    m_callback = std::move(callback);
    if (!m_timer.isValid())
        arm();
}

void DisplayLink::invalidate()
{
    m_scheduler.cancel(m_timer);
    m_timer = {};
    m_callback = nullptr;
}

void DisplayLink::arm()
{
    // The next whole period after now: refreshes keep their phase whoever starts a link.
    // Timers round to whole nanoseconds: a refresh that just fired may read as a hair early, so
    // refreshes are counted and never repeat.
    const double now = m_scheduler.mediaTime();
    m_index = std::max(std::int64_t(std::floor(now / m_period + 1e-6)) + 1, m_index + 1);
    m_due = double(m_index) * m_period;
    m_timer = m_scheduler.after(std::max(0.0, m_due - now), [this] { fire(); });
}

void DisplayLink::fire()
{
    m_timer = {};
    // A timer that fires late reports the refresh under way now: the ones it missed are gone, and
    // a frame prepared for one of them would show a time that has already passed.
    const std::int64_t current = std::int64_t(std::floor(m_scheduler.mediaTime() / m_period + 1e-6));
    if (current > m_index) {
        m_index = current;
        m_due = double(m_index) * m_period;
    }
    const DisplayRefresh refresh{m_due, m_due + m_period};
    arm();
    if (auto callback = m_callback)
        callback(refresh);
}

} // namespace Vorazar::Platform
