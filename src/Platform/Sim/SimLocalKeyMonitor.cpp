/*
 * Simulates this application's key monitors and its claim on the keyboard. Both setHoldsKeyboard()
 * and setApplicationActive() end in takeKeyboard(), which drops the claim if the application is
 * active while another program holds the keyboard.
 */
#include "Platform/Sim/SimLocalKeyMonitor.h"

#include <utility>

namespace Vorazar {

using Platform::LocalKeyMonitorReference;

LocalKeyMonitorReference SimLocalKeyMonitor::addMonitor(std::uint64_t eventMask, Handler handler)
{
    if (!handler)
        return {};
    return m_monitors.add(eventMask, std::move(handler));
}

void SimLocalKeyMonitor::removeMonitor(LocalKeyMonitorReference monitor) { m_monitors.remove(monitor); }

void SimLocalKeyMonitor::setHoldsKeyboard(bool holds, std::function<void()> refused)
{
    m_wantsKeyboard = holds;
    m_refused = holds ? std::move(refused) : std::function<void()>();
    takeKeyboard();
}

void SimLocalKeyMonitor::setApplicationActive(bool active)
{
    m_active = active;
    takeKeyboard();
}

void SimLocalKeyMonitor::takeKeyboard()
{
    if (!m_wantsKeyboard || !m_active || !m_heldElsewhere)
        return;
    // Both members are cleared before the call, so the callback can ask for the keyboard again and
    // one request is refused at most once.
    m_wantsKeyboard = false;
    if (const auto refused = std::exchange(m_refused, {}))
        refused();
}

bool SimLocalKeyMonitor::deliver(Platform::KeyEventType type, const Platform::KeyEventRecord &event)
{
    ++m_delivered;
    return m_monitors.deliver(type, event);
}

} // namespace Vorazar
