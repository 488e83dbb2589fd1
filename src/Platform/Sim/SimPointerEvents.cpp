/*
 * Passes injected pointer events to the taps kept in a table, each with its mask, enabled switch
 * and callback.
 */
#include "Platform/Sim/SimPointerEvents.h"

namespace Vorazar {

using Platform::PointerEventRecord;
using Platform::PointerEventType;
using Platform::PointerTapReference;

std::optional<PointerTapReference> SimPointerEvents::createTap(std::uint64_t eventMask, Callback callback)
{
    // Counted before the check, so refused attempts show in createCalls() too.
    ++m_createCalls;
    if (m_refuses || !callback)
        return std::nullopt;
    // A new tap starts disabled and hears nothing until setTapEnabled() turns it on.
    return PointerTapReference{m_taps.add(Tap{eventMask, false, std::move(callback)})};
}

void SimPointerEvents::setTapEnabled(PointerTapReference tap, bool enabled)
{
    // A reference the table does not find changes nothing.
    if (Tap *found = m_taps.find(tap.value))
        found->enabled = enabled;
}

void SimPointerEvents::invalidateTap(PointerTapReference tap) { m_taps.remove(tap.value); }

bool SimPointerEvents::isEnabled(PointerTapReference tap) const { return m_taps.isEnabled(tap.value); }

void SimPointerEvents::post(PointerEventType type, const PointerEventRecord &event)
{
    m_taps.deliver(Platform::pointerEventMaskBit(type), [&](const Callback &callback) {
        callback(type, event);
        return true;
    });
}

void SimPointerEvents::disableTaps(PointerEventType reason)
{
    // The callbacks get the reason as the event type, with a default event record.
    m_taps.disableAll([reason](const Callback &callback) { callback(reason, PointerEventRecord{}); });
}

} // namespace Vorazar
