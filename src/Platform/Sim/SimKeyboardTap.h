#pragma once

#include "Platform/KeyboardTap.h"
#include "Platform/Sim/SimTapTable.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Vorazar {

class SimLocalKeyMonitor;

// A key tap for tests. Every injected key reaches every enabled tap whose mask holds its type at
// once, as the system's run-loop source would call it (head taps first, the newest of them
// first), and the verdicts are kept. A key no tap swallowed goes on to this application's local
// monitors while the application is active. A test can
// refuse new taps and switch a tap off the way the system does. The launch keys and the session
// a tap asks for are only recorded: this desktop sees every key.
class SimKeyboardTap final : public Platform::KeyboardTap {
public:
    struct Tap {
        std::uint64_t mask = 0;
        bool enabled = false;
        Callback callback;
        std::vector<Platform::KeyCombination> launchKeys;
        bool sessionActive = false;
    };

    // --- Platform::KeyboardTap ---
    std::optional<Platform::KeyboardTapReference> createTap(std::uint64_t eventMask, Platform::TapPlacement placement,
                                                            Callback callback) override;
    void setTapEnabled(Platform::KeyboardTapReference tap, bool enabled) override;
    void invalidateTap(Platform::KeyboardTapReference tap) override;
    void setLaunchKeys(Platform::KeyboardTapReference tap, const std::vector<Platform::KeyCombination> &keys) override;
    void setSessionActive(Platform::KeyboardTapReference tap, bool active) override;
    std::vector<Platform::KeyCombination> refusedLaunchKeys(Platform::KeyboardTapReference tap) const override;

    // --- Script ---
    void setRefusesTaps(bool refuses) { m_refuses = refuses; }
    // Combinations another program holds: a tap asking for them as launch keys is refused them.
    void setHeldElsewhere(std::vector<Platform::KeyCombination> keys) { m_heldElsewhere = std::move(keys); }
    // Where unswallowed keys go while the application is active; none: nowhere.
    void setLocalKeyMonitor(SimLocalKeyMonitor *monitor) { m_localKeys = monitor; }
    // The key event happens. The result is false when some tap swallowed it; events no tap heard
    // pass. The verdict is also kept as lastVerdict().
    bool post(Platform::KeyEventType type, const Platform::KeyEventRecord &event);
    // The system switches every enabled tap off for `reason` (a tapDisabled type).
    void disableTaps(Platform::KeyEventType reason);

    // --- Inspection ---
    std::size_t tapCount() const { return m_taps.size(); }
    const Tap *tap() const { return m_taps.last(); } // the most recent live tap, if any
    bool isEnabled(Platform::KeyboardTapReference tap) const;
    std::optional<bool> lastVerdict() const { return m_lastVerdict; }

private:
    SimTapTable<Tap> m_taps;
    SimLocalKeyMonitor *m_localKeys = nullptr;
    bool m_refuses = false;
    std::vector<Platform::KeyCombination> m_heldElsewhere;
    std::optional<bool> m_lastVerdict;
};

} // namespace Vorazar
