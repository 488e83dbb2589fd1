#pragma once

#include "Platform/PointerEvents.h"
#include "Platform/Sim/SimTapTable.h"

#include <cstdint>

namespace Vorazar {

// A pointer tap for tests. Events are injected and reach every enabled tap whose mask holds
// their type at once, as the system's run-loop source would call it. A test can refuse new taps
// and switch a tap off the way the system does (the tap hears the tapDisabled type and stays off).
class SimPointerEvents final : public Platform::PointerEvents {
public:
    struct Tap {
        std::uint64_t mask = 0;
        bool enabled = false;
        Callback callback;
    };

    // --- Platform::PointerEvents ---
    std::optional<Platform::PointerTapReference> createTap(std::uint64_t eventMask, Callback callback) override;
    void setTapEnabled(Platform::PointerTapReference tap, bool enabled) override;
    void invalidateTap(Platform::PointerTapReference tap) override;

    // --- Script ---
    void setRefusesTaps(bool refuses) { m_refuses = refuses; }
    // The pointer event happens. Types outside a tap's mask, and disabled taps, hear nothing.
    void post(Platform::PointerEventType type, const Platform::PointerEventRecord &event);
    // The system switches every enabled tap off for `reason` (a tapDisabled type).
    void disableTaps(Platform::PointerEventType reason);

    // --- Inspection ---
    std::size_t tapCount() const { return m_taps.size(); }
    int createCalls() const { return m_createCalls; }
    bool isEnabled(Platform::PointerTapReference tap) const;

private:
    SimTapTable<Tap> m_taps;
    bool m_refuses = false;
    int m_createCalls = 0;
};

} // namespace Vorazar
