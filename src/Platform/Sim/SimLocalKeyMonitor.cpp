#include "Platform/Sim/SimLocalKeyMonitor.h"

namespace Vorazar {

using Platform::LocalKeyMonitorReference;

LocalKeyMonitorReference SimLocalKeyMonitor::addMonitor(std::uint64_t eventMask, Handler handler)
{
    if (!handler)
        return {};
    const std::uint64_t reference = ++m_lastReference;
    m_monitors.emplace(reference, Monitor{eventMask, std::move(handler)});
    return LocalKeyMonitorReference{reference};
}

void SimLocalKeyMonitor::removeMonitor(LocalKeyMonitorReference monitor)
{
    m_monitors.erase(monitor.value);
}

bool SimLocalKeyMonitor::deliver(Platform::KeyEventType type, const Platform::KeyEventRecord &event)
{
    ++m_delivered;
    // Newest first; a handler may remove monitors, so the table is read afresh each time.
    std::vector<std::uint64_t> references;
    for (auto it = m_monitors.rbegin(); it != m_monitors.rend(); ++it)
        references.push_back(it->first);
    for (const std::uint64_t reference : references) {
        const auto it = m_monitors.find(reference);
        if (it == m_monitors.end() || !(it->second.mask & Platform::keyEventMaskBit(type)))
            continue;
        const Handler handler = it->second.handler;
        if (!handler(type, event))
            return false;
    }
    return true;
}

} // namespace Vorazar
