/*
 * Keeps monitors by number and hands an injected change of the modifier flags to those of one
 * scope.
 */
#include "Platform/Sim/SimModifierState.h"

#include <algorithm>
#include <vector>

namespace Vorazar {

using Platform::ModifierMonitorReference;
using Platform::ModifierMonitorScope;

std::optional<ModifierMonitorReference> SimModifierState::addMonitor(ModifierMonitorScope scope, Handler handler)
{
    if (m_refused.contains(scope) || !handler)
        return std::nullopt;
    // References start at 1 and are not reused, so a stale one removes nothing.
    const std::uint64_t reference = ++m_lastReference;
    m_monitors.emplace(reference, Monitor{scope, std::move(handler)});
    return ModifierMonitorReference{reference};
}

void SimModifierState::removeMonitor(ModifierMonitorReference monitor) { m_monitors.erase(monitor.value); }

std::size_t SimModifierState::monitorCount(ModifierMonitorScope scope) const
{
    return std::size_t(std::count_if(m_monitors.begin(), m_monitors.end(),
                                     [scope](const auto &entry) { return entry.second.scope == scope; }));
}

void SimModifierState::change(std::uint64_t flags, bool ownApplicationActive)
{
    // Stored before the handlers run, so currentFlags() already gives them the new value.
    m_flags = flags;
    const auto scope = ownApplicationActive ? ModifierMonitorScope::local : ModifierMonitorScope::global;
    // The handlers are copied out first because one of them may add or remove monitors, which
    // could invalidate a loop over the map.
    std::vector<Handler> handlers;
    for (const auto &[reference, monitor] : m_monitors) {
        if (monitor.scope == scope)
            handlers.push_back(monitor.handler);
    }
    for (const auto &handler : handlers)
        handler(flags);
}

} // namespace Vorazar
