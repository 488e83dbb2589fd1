#include "Platform/Sim/SimLocalKeyMonitor.h"

namespace Vorazar {

using Platform::LocalKeyMonitorReference;

LocalKeyMonitorReference SimLocalKeyMonitor::addMonitor(std::uint64_t eventMask, Handler handler)
{
    if (!handler)
        return {};
    return m_monitors.add(eventMask, std::move(handler));
}

void SimLocalKeyMonitor::removeMonitor(LocalKeyMonitorReference monitor)
{
    m_monitors.remove(monitor);
}

bool SimLocalKeyMonitor::deliver(Platform::KeyEventType type, const Platform::KeyEventRecord &event)
{
    ++m_delivered;
    return m_monitors.deliver(type, event);
}

} // namespace Vorazar
