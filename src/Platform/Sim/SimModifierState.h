#pragma once

#include "Platform/ModifierState.h"

#include <cstdint>
#include <map>
#include <set>

namespace Vorazar {

// The modifier keys for tests. A change is injected with the application that is active: the
// global monitors hear changes while another application is active, the local ones while this
// one is. A test can refuse registrations of one scope.
class SimModifierState final : public Platform::ModifierState {
public:
    struct Monitor {
        Platform::ModifierMonitorScope scope = Platform::ModifierMonitorScope::global;
        Handler handler;
    };

    // --- Platform::ModifierState ---
    std::uint64_t currentFlags() const override { return m_flags; }
    std::optional<Platform::ModifierMonitorReference> addMonitor(Platform::ModifierMonitorScope scope,
                                                                 Handler handler) override;
    void removeMonitor(Platform::ModifierMonitorReference monitor) override;

    // --- Script ---
    void refuse(Platform::ModifierMonitorScope scope) { m_refused.insert(scope); }
    // The modifiers change to `flags`; `ownApplicationActive` picks the monitors that hear it.
    void change(std::uint64_t flags, bool ownApplicationActive = false);

    // --- Inspection ---
    std::size_t monitorCount() const { return m_monitors.size(); }
    std::size_t monitorCount(Platform::ModifierMonitorScope scope) const;

private:
    std::map<std::uint64_t, Monitor> m_monitors;
    std::set<Platform::ModifierMonitorScope> m_refused;
    std::uint64_t m_lastReference = 0;
    std::uint64_t m_flags = 0;
};

} // namespace Vorazar
