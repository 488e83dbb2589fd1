#include "Platform/Sim/SimPointerEvents.h"

#include <vector>

namespace Vorazar {

using Platform::PointerEventRecord;
using Platform::PointerEventType;
using Platform::PointerTapReference;

std::optional<PointerTapReference> SimPointerEvents::createTap(std::uint64_t eventMask, Callback callback)
{
    ++m_createCalls;
    if (m_refuses || !callback)
        return std::nullopt;
    const std::uint64_t reference = ++m_lastReference;
    m_taps.emplace(reference, Tap{eventMask, false, std::move(callback)});
    return PointerTapReference{reference};
}

void SimPointerEvents::setTapEnabled(PointerTapReference tap, bool enabled)
{
    if (auto it = m_taps.find(tap.value); it != m_taps.end())
        it->second.enabled = enabled;
}

void SimPointerEvents::invalidateTap(PointerTapReference tap)
{
    m_taps.erase(tap.value);
}

bool SimPointerEvents::isEnabled(PointerTapReference tap) const
{
    const auto it = m_taps.find(tap.value);
    return it != m_taps.end() && it->second.enabled;
}

void SimPointerEvents::post(PointerEventType type, const PointerEventRecord &event)
{
    // A callback may end taps, so walk a copy of the references.
    std::vector<std::uint64_t> references;
    for (const auto &[reference, tap] : m_taps)
        references.push_back(reference);
    for (const auto reference : references) {
        const auto it = m_taps.find(reference);
        if (it == m_taps.end() || !it->second.enabled || !(it->second.mask & Platform::pointerEventMaskBit(type)))
            continue;
        const Callback callback = it->second.callback;
        callback(type, event);
    }
}

void SimPointerEvents::disableTaps(PointerEventType reason)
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
            callback(reason, PointerEventRecord{});
        }
    }
}

} // namespace Vorazar
