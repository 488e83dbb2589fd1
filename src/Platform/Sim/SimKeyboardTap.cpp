#include "Platform/Sim/SimKeyboardTap.h"

namespace Vorazar {

using Platform::KeyboardTapReference;
using Platform::KeyEventRecord;
using Platform::KeyEventType;

std::optional<KeyboardTapReference> SimKeyboardTap::createTap(std::uint64_t eventMask, Callback callback)
{
    if (m_refuses || !callback)
        return std::nullopt;
    const std::uint64_t reference = ++m_lastReference;
    m_taps.emplace(reference, Tap{.mask = eventMask, .callback = std::move(callback)});
    return KeyboardTapReference{reference};
}

void SimKeyboardTap::setTapEnabled(KeyboardTapReference tap, bool enabled)
{
    if (auto it = m_taps.find(tap.value); it != m_taps.end())
        it->second.enabled = enabled;
}

void SimKeyboardTap::invalidateTap(KeyboardTapReference tap)
{
    m_taps.erase(tap.value);
}

void SimKeyboardTap::setLaunchKeys(KeyboardTapReference tap, const std::vector<Platform::KeyCombination> &keys)
{
    if (auto it = m_taps.find(tap.value); it != m_taps.end())
        it->second.launchKeys = keys;
}

void SimKeyboardTap::setSessionActive(KeyboardTapReference tap, bool active)
{
    if (auto it = m_taps.find(tap.value); it != m_taps.end())
        it->second.sessionActive = active;
}

const SimKeyboardTap::Tap *SimKeyboardTap::tap() const
{
    return m_taps.empty() ? nullptr : &m_taps.rbegin()->second;
}

bool SimKeyboardTap::isEnabled(KeyboardTapReference tap) const
{
    const auto it = m_taps.find(tap.value);
    return it != m_taps.end() && it->second.enabled;
}

bool SimKeyboardTap::post(KeyEventType type, const KeyEventRecord &event)
{
    // A callback may end taps, so walk a copy of the references.
    std::vector<std::uint64_t> references;
    for (const auto &[reference, tap] : m_taps)
        references.push_back(reference);
    bool passes = true;
    for (const auto reference : references) {
        const auto it = m_taps.find(reference);
        if (it == m_taps.end() || !it->second.enabled || !(it->second.mask & Platform::keyEventMaskBit(type)))
            continue;
        const Callback callback = it->second.callback;
        if (!callback(type, event)) {
            passes = false;
            break; // a swallowed event reaches no later tap
        }
    }
    m_lastVerdict = passes;
    return passes;
}

void SimKeyboardTap::disableTaps(KeyEventType reason)
{
    std::vector<std::uint64_t> references;
    for (auto &[reference, tap] : m_taps) {
        if (tap.enabled) {
            tap.enabled = false;
            references.push_back(reference);
        }
    }
    for (const auto reference : references) {
        if (const auto it = m_taps.find(reference); it != m_taps.end()) {
            const Callback callback = it->second.callback;
            callback(reason, KeyEventRecord{});
        }
    }
}

} // namespace Vorazar
