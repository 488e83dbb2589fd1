/*
 * Holds pointer events between arrival and delivery, with runs of moves collapsed, and writes an
 * event as text.
 */
#include "Core/Input/PointerEventDelivery.h"

#include <ostream>

namespace Vorazar {

// std::hex stays set on a stream, so std::dec follows the flags; otherwise the window number would
// print in hex.
void PrintTo(const PointerEvent &event, std::ostream *os)
{
    *os << Platform::toString(event.type).toStdString() << " at " << toString(event.point).toStdString()
        << " t=" << event.timestamp << " clicks=" << event.clickCount << " flags=0x" << std::hex << event.modifierFlags
        << std::dec << (event.targetsOwnProcess ? " own" : "");
    if (event.pressTarget)
        *os << " pressed " << event.pressTarget->windowNumber << " at "
            << toString(event.pressTarget->frame).toStdString();
}

void PointerEventBuffer::append(const PointerEvent &event)
{
    using Platform::PointerEventType;
    // Only the newest entry is compared: move, move, down, move leaves three events. Drags are
    // another type and never merge.
    if (event.type == PointerEventType::mouseMoved && !m_events.empty()
        && m_events.back().type == PointerEventType::mouseMoved) {
        m_events.back() = event;
        return;
    }
    m_events.push_back(event);
}

std::vector<PointerEvent> PointerEventBuffer::takeAll()
{
    // Copied because moving would give the storage away.
    std::vector<PointerEvent> taken(m_events.begin(), m_events.end());
    m_events.clear(); // keeps the capacity
    return taken;
}

} // namespace Vorazar
