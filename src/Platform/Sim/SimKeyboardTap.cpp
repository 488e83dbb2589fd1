/*
 * Plays the system's part in delivering keys: an injected event runs through the tap table and
 * then, if still unswallowed, to the local monitor of an active application. Taps are addressed by
 * reference, and the setters ignore a reference the table does not find. Switching taps off calls
 * back with the reason in place of a key type.
 */
#include "Platform/Sim/SimKeyboardTap.h"

#include "Platform/Sim/SimLocalKeyMonitor.h"

#include <algorithm>

namespace Vorazar {

using Platform::KeyboardTapReference;
using Platform::KeyEventRecord;
using Platform::KeyEventType;

std::optional<KeyboardTapReference> SimKeyboardTap::createTap(std::uint64_t eventMask, Platform::TapPlacement placement,
                                                              Callback callback)
{
    if (m_refuses || !callback)
        return std::nullopt;
    return KeyboardTapReference{m_taps.add(Tap{.mask = eventMask, .callback = std::move(callback)},
                                           placement == Platform::TapPlacement::headInsert)};
}

void SimKeyboardTap::setTapEnabled(KeyboardTapReference tap, bool enabled)
{
    if (Tap *found = m_taps.find(tap.value))
        found->enabled = enabled;
}

void SimKeyboardTap::invalidateTap(KeyboardTapReference tap) { m_taps.remove(tap.value); }

void SimKeyboardTap::setLaunchKeys(KeyboardTapReference tap, const std::vector<Platform::KeyCombination> &keys)
{
    if (Tap *found = m_taps.find(tap.value))
        found->launchKeys = keys;
}

void SimKeyboardTap::setSessionActive(KeyboardTapReference tap, bool active)
{
    if (Tap *found = m_taps.find(tap.value))
        found->sessionActive = active;
}

std::vector<Platform::KeyCombination> SimKeyboardTap::refusedLaunchKeys(KeyboardTapReference tap) const
{
    // Worked out on each call from the tap's current launch keys, so a later change of the held
    // combinations shows at once; an unknown tap gives an empty list.
    std::vector<Platform::KeyCombination> refused;
    if (const Tap *found = m_taps.find(tap.value)) {
        for (const Platform::KeyCombination &key : found->launchKeys) {
            if (std::find(m_heldElsewhere.begin(), m_heldElsewhere.end(), key) != m_heldElsewhere.end())
                refused.push_back(key);
        }
    }
    return refused;
}

bool SimKeyboardTap::isEnabled(KeyboardTapReference tap) const { return m_taps.isEnabled(tap.value); }

bool SimKeyboardTap::post(KeyEventType type, const KeyEventRecord &event)
{
    // A swallowed event reaches no later tap.
    bool passes = m_taps.deliver(Platform::keyEventMaskBit(type),
                                 [&](const Callback &callback) { return callback(type, event); });
    // The monitor is asked only about keys that passed the taps, and its answer then becomes the
    // verdict.
    if (passes && m_localKeys && m_localKeys->isApplicationActive())
        passes = m_localKeys->deliver(type, event);
    // Stored after delivery, so a callback reading lastVerdict() still sees the previous event's.
    m_lastVerdict = passes;
    return passes;
}

void SimKeyboardTap::disableTaps(KeyEventType reason)
{
    // No key belongs to this notice, so the record is a default one and the callback's answer is
    // dropped.
    m_taps.disableAll([reason](const Callback &callback) { callback(reason, KeyEventRecord{}); });
}

} // namespace Vorazar
