#pragma once

#include "Platform/LocalKeyMonitor.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Vorazar {

// This application's own key monitors on the simulated desktop. Whether the application is
// active is scripted; keys arrive through deliver(), which a SimKeyboardTap calls for every key
// its taps let through while the application is active.
class SimLocalKeyMonitor final : public Platform::LocalKeyMonitor {
public:
    // --- Platform::LocalKeyMonitor ---
    Platform::LocalKeyMonitorReference addMonitor(std::uint64_t eventMask, Handler handler) override;
    void removeMonitor(Platform::LocalKeyMonitorReference monitor) override;
    bool isApplicationActive() const override { return m_active; }
    void setHoldsKeyboard(bool holds, std::function<void()> refused) override;

    // --- Script ---
    // Losing the activation lets the keyboard go, as the desktop does.
    // Becoming active while the keyboard is wanted takes it, or is refused when another program
    // holds it.
    void setApplicationActive(bool active);
    void setKeyboardHeldElsewhere(bool held) { m_heldElsewhere = held; }
    // The key reaches our monitors (whatever the activation); false when one swallowed it.
    bool deliver(Platform::KeyEventType type, const Platform::KeyEventRecord &event);

    // --- Inspection ---
    std::size_t monitorCount() const { return m_monitors.size(); }
    // The keyboard is held now: asked for, and the application is active.
    bool holdsKeyboard() const { return m_wantsKeyboard && m_active; }
    // Events delivered, swallowed or not.
    int deliveredCount() const { return m_delivered; }

private:
    Platform::LocalKeyMonitorTable m_monitors;
    bool m_active = false;
    bool m_wantsKeyboard = false;
    bool m_heldElsewhere = false;
    std::function<void()> m_refused;
    int m_delivered = 0;

    void takeKeyboard();
};

// Counts the alert sounds played.
class SimAlertSound final : public Platform::AlertSound {
public:
    void play() override { ++m_count; }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

} // namespace Vorazar
