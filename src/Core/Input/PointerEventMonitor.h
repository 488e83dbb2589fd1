#pragma once

#include "Core/Input/PointerEventDelivery.h"
#include "Platform/ModifierState.h"
#include "Platform/PointerEvents.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

namespace Platform {
class Displays;
}

// Listens, without changing anything, to the left button, the right button press and pointer
// motion of the whole session, and delivers them in order on the main thread. The tap's callback
// only converts and buffers; one work item on the scheduler delivers, with runs of moves
// collapsed into the latest. A stop, restart or a tap the system switched off makes every
// delivery scheduled before it harmless. Main thread only.
class PointerEventMonitor {
public:
    using Event = PointerEvent;

    // The types listened to: left down, left up, left dragged, right down, moved.
    static constexpr std::uint64_t eventMask = 0x6E;

    PointerEventMonitor(Platform::PointerEvents &events, const Platform::Displays &displays, Scheduler &scheduler);
    ~PointerEventMonitor(); // stops
    PointerEventMonitor(const PointerEventMonitor &) = delete;
    PointerEventMonitor &operator=(const PointerEventMonitor &) = delete;

    // Set by the owner before start().
    std::function<void(const Event &event)> onEvent;
    // Called once in the next delivery after the system switched the tap off.
    std::function<void()> onInterruption;

    // True when the monitor is (now or already) running; false when the system refused the tap.
    bool start();
    // Ends monitoring and drops everything pending; safe to call twice.
    void stop();

    bool isRunning() const { return m_tap.has_value(); }
    const PointerEventDeliveryState &delivery() const { return m_delivery; }

private:
    void receive(Platform::PointerEventType type, const Platform::PointerEventRecord &record);
    void scheduleDelivery();
    void deliver(std::uint64_t generation);

    Platform::PointerEvents &m_events;
    const Platform::Displays &m_displays;
    Scheduler &m_scheduler;
    std::optional<Platform::PointerTapReference> m_tap;
    PointerEventDeliveryState m_delivery;
    PointerEventBuffer m_pendingEvents;
    bool m_pendingInterruption = false;
    std::optional<TimerId> m_deliveryTask;
    // Work items hold a token of it, so one that outlives the monitor does nothing.
    Lifetime m_lifetime;
};

// Reports every change of the modifier keys, both while other applications are active and while
// this one is, through one pair of monitors. Main thread only.
class ModifierFlagsMonitor {
public:
    explicit ModifierFlagsMonitor(Platform::ModifierState &state);
    ~ModifierFlagsMonitor(); // stops
    ModifierFlagsMonitor(const ModifierFlagsMonitor &) = delete;
    ModifierFlagsMonitor &operator=(const ModifierFlagsMonitor &) = delete;

    std::function<void(std::uint64_t flags)> onChange;

    void start();
    void stop(); // safe to call twice
    bool isRunning() const { return m_globalMonitor.has_value() || m_localMonitor.has_value(); }

private:
    Platform::ModifierState &m_state;
    std::optional<Platform::ModifierMonitorReference> m_globalMonitor;
    std::optional<Platform::ModifierMonitorReference> m_localMonitor;
    Lifetime m_lifetime;
};

} // namespace Vorazar
