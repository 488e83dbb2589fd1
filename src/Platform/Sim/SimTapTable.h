#pragma once

#include <cstdint>
#include <algorithm>
#include <map>
#include <vector>

namespace Vorazar {

// The taps of a simulated event source by reference, in the order they hear events: a tap added
// at the head goes before every tap there, any other after them. A `Tap` has a
// `mask`, an `enabled` flag and a `callback`. A callback may end taps, so the walks below read
// the table afresh for every tap and call a copy of its callback.
template <typename Tap>
class SimTapTable {
public:
    std::uint64_t add(Tap tap, bool atHead = false)
    {
        const std::uint64_t reference = ++m_lastReference;
        m_taps.emplace(reference, std::move(tap));
        if (atHead)
            m_order.insert(m_order.begin(), reference);
        else
            m_order.push_back(reference);
        return reference;
    }

    Tap *find(std::uint64_t reference)
    {
        const auto it = m_taps.find(reference);
        return it == m_taps.end() ? nullptr : &it->second;
    }

    const Tap *find(std::uint64_t reference) const
    {
        const auto it = m_taps.find(reference);
        return it == m_taps.end() ? nullptr : &it->second;
    }

    void remove(std::uint64_t reference)
    {
        m_taps.erase(reference);
        std::erase(m_order, reference);
    }

    bool isEnabled(std::uint64_t reference) const
    {
        const auto it = m_taps.find(reference);
        return it != m_taps.end() && it->second.enabled;
    }

    std::size_t size() const { return m_taps.size(); }

    // The most recent live tap, if any.
    const Tap *last() const { return m_taps.empty() ? nullptr : &m_taps.rbegin()->second; }

    // Hands the callback of every enabled tap whose mask holds `maskBit` to `call`, in order,
    // until `call` returns false; false then.
    template <typename Call>
    bool deliver(std::uint64_t maskBit, Call call)
    {
        const std::vector<std::uint64_t> references = m_order;
        for (const auto reference : references) {
            const auto it = m_taps.find(reference);
            if (it == m_taps.end() || !it->second.enabled || !(it->second.mask & maskBit))
                continue;
            const auto callback = it->second.callback;
            if (!call(callback))
                return false;
        }
        return true;
    }

    // Switches every enabled tap off, then hands the callback of each that is still there to
    // `call`.
    template <typename Call>
    void disableAll(Call call)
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
                const auto callback = it->second.callback;
                call(callback);
            }
        }
    }

private:
    std::map<std::uint64_t, Tap> m_taps;
    std::vector<std::uint64_t> m_order; // the references in delivery order
    std::uint64_t m_lastReference = 0;
};

} // namespace Vorazar
