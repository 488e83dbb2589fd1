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
    , m_self(std::make_shared<PointerEventMonitor *>(this))
{
}

PointerEventMonitor::~PointerEventMonitor() { stop(); }

bool PointerEventMonitor::start()
{
    if (m_tap)
        return true;
    std::weak_ptr<PointerEventMonitor *> weak = m_self;
    const auto tap = m_events.createTap(eventMask, [weak](PointerEventType type, const PointerEventRecord &record) {
        if (const auto self = weak.lock())
            (*self)->receive(type, record);
    });
    if (!tap)
        return false;
    m_tap = tap;
    m_delivery.start();
    m_events.setTapEnabled(*tap, true);
    return true;
}

void PointerEventMonitor::stop()
{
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
    std::weak_ptr<PointerEventMonitor *> weak = m_self;
    m_deliveryTask = m_scheduler.after(0, [weak, generation] {
        if (const auto self = weak.lock())
            (*self)->deliver(generation);
    });
}

void PointerEventMonitor::deliver(std::uint64_t generation)
{
    if (!m_delivery.accepts(generation))
        return;
    m_deliveryTask.reset();
    const std::vector<Event> events = m_pendingEvents.takeAll();
    // The owner may stop (or even destroy) the monitor from inside a callback.
    std::weak_ptr<PointerEventMonitor *> weak = m_self;
    if (m_pendingInterruption) {
        m_pendingInterruption = false;
        if (onInterruption)
            onInterruption();
        if (weak.expired())
            return;
    }
    for (const Event &event : events) {
        if (weak.expired() || !m_delivery.accepts(generation))
            return;
        if (onEvent)
            onEvent(event);
    }
}

ModifierFlagsMonitor::ModifierFlagsMonitor(Platform::ModifierState &state)
    : m_state(state)
    , m_self(std::make_shared<ModifierFlagsMonitor *>(this))
{
}

ModifierFlagsMonitor::~ModifierFlagsMonitor() { stop(); }

void ModifierFlagsMonitor::start()
{
    if (isRunning())
        return;
    std::weak_ptr<ModifierFlagsMonitor *> weak = m_self;
    const auto handler = [weak](std::uint64_t flags) {
        const auto self = weak.lock();
        if (self && (*self)->onChange)
            (*self)->onChange(flags);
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
