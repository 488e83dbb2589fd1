/*
 * Passes input from the system to an owner's callbacks. Pointer events take two steps: the tap's
 * callback converts and buffers them, and a scheduled item later empties the buffer and calls the
 * owner. Each item carries the generation it was scheduled under and does nothing once that has
 * changed. Modifier changes have no buffer and go straight from the handler to the owner.
 */
#include "Core/Input/PointerEventMonitor.h"

#include "Core/Windows/ScreenGeometry.h"

namespace Vorazar {

using Platform::PointerEventRecord;
using Platform::PointerEventType;

PointerEventMonitor::PointerEventMonitor(Platform::PointerEvents &events, const Platform::Displays &displays,
                                         Scheduler &scheduler)
    : m_events(events)
    , m_displays(displays)
    , m_scheduler(scheduler)
{
}

PointerEventMonitor::~PointerEventMonitor() { stop(); }

bool PointerEventMonitor::start()
{
    if (m_tap)
        return true;
    const auto tap = m_events.createTap(
        eventMask,
        [this, alive = Lifetime::Token(m_lifetime)](PointerEventType type, const PointerEventRecord &record) {
            if (!alive.expired())
                receive(type, record);
        });
    if (!tap)
        return false;
    // The tap is stored and the delivery state set running before the tap is enabled, so the first
    // event already finds a state that accepts its delivery.
    m_tap = tap;
    m_delivery.start();
    m_events.setTapEnabled(*tap, true);
    return true;
}

void PointerEventMonitor::stop()
{
    // Raising the generation first makes a delivery already captured refuse itself, whatever
    // cancel() achieves.
    m_delivery.stop();
    if (m_deliveryTask) {
        m_scheduler.cancel(*m_deliveryTask);
        m_deliveryTask.reset();
    }
    m_pendingEvents.clear();
    m_pendingInterruption = false;
    if (m_tap) {
        m_events.setTapEnabled(*m_tap, false);
        m_events.invalidateTap(*m_tap);
        m_tap.reset();
    }
}

void PointerEventMonitor::receive(PointerEventType type, const PointerEventRecord &record)
{
    // The tap may have missed events while off, so the backlog is dropped and the owner is told
    // instead. interrupt() has to come before scheduleDelivery(), which captures the new
    // generation.
    if (type == PointerEventType::tapDisabledByTimeout || type == PointerEventType::tapDisabledByUserInput) {
        m_delivery.interrupt();
        if (m_deliveryTask) {
            m_scheduler.cancel(*m_deliveryTask);
            m_deliveryTask.reset();
        }
        m_pendingEvents.clear();
        m_pendingInterruption = true;
        scheduleDelivery();
        if (m_tap)
            m_events.setTapEnabled(*m_tap, true);
        return;
    }
    const double primaryHeight = ScreenGeometry(m_displays).primaryHeight();
    // The timestamp turns from nanoseconds into seconds: 1500000000 becomes 1.5.
    m_pendingEvents.append(Event{
        .type = type,
        .point = ScreenGeometry::cocoaPoint(record.location, primaryHeight),
        .timestamp = double(record.timestampNanoseconds) / 1e9,
        .clickCount = record.clickCount,
        .modifierFlags = record.flags,
        .targetsOwnProcess = record.targetsOwnProcess,
        .pressTarget = record.pressTarget,
    });
    scheduleDelivery();
}

void PointerEventMonitor::scheduleDelivery()
{
    if (m_deliveryTask)
        return; // the scheduled item delivers this event too
    const std::uint64_t generation = m_delivery.generation;
    m_deliveryTask = m_scheduler.after(0, [this, alive = Lifetime::Token(m_lifetime), generation] {
        if (!alive.expired())
            deliver(generation);
    });
}

void PointerEventMonitor::deliver(std::uint64_t generation)
{
    // A refused item leaves m_deliveryTask alone, since that may already name a newer item.
    if (!m_delivery.accepts(generation))
        return;
    // Reset before the callbacks run, so an event received during one of them schedules a delivery
    // of its own.
    m_deliveryTask.reset();
    const std::vector<Event> events = m_pendingEvents.takeAll();
    // The owner may stop (or even destroy) the monitor from inside a callback.
    const Lifetime::Token alive = m_lifetime;
    if (m_pendingInterruption) {
        m_pendingInterruption = false;
        if (onInterruption)
            onInterruption();
        if (alive.expired())
            return;
    }
    // Checked again before each event: if the owner stops or restarts on a button press, the
    // release taken in the same batch is dropped. The token is tested first because m_delivery is
    // gone with the monitor.
    for (const Event &event : events) {
        if (alive.expired() || !m_delivery.accepts(generation))
            return;
        if (onEvent)
            onEvent(event);
    }
}

ModifierFlagsMonitor::ModifierFlagsMonitor(Platform::ModifierState &state)
    : m_state(state)
{
}

ModifierFlagsMonitor::~ModifierFlagsMonitor() { stop(); }

void ModifierFlagsMonitor::start()
{
    if (isRunning())
        return;
    // Both monitors share this handler, and onChange is looked up at each call, so it may be set
    // or replaced while running.
    const auto handler = [this, alive = Lifetime::Token(m_lifetime)](std::uint64_t flags) {
        if (!alive.expired() && onChange)
            onChange(flags);
    };
    m_globalMonitor = m_state.addMonitor(Platform::ModifierMonitorScope::global, handler);
    m_localMonitor = m_state.addMonitor(Platform::ModifierMonitorScope::local, handler);
}

void ModifierFlagsMonitor::stop()
{
    if (m_globalMonitor)
        m_state.removeMonitor(*m_globalMonitor);
    if (m_localMonitor)
        m_state.removeMonitor(*m_localMonitor);
    m_globalMonitor.reset();
    m_localMonitor.reset();
}

} // namespace Vorazar
