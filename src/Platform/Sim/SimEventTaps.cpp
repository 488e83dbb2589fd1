/*
 * Answers event-tap listings from a scripted list, copying the records that fit and returning the
 * full count.
 */
#include "Platform/Sim/SimEventTaps.h"

#include <algorithm>

namespace Vorazar {

std::optional<std::uint32_t> SimEventTaps::list(std::span<Platform::EventTapInformation> records) const
{
    m_capacities << qsizetype(records.size());
    if (!m_available)
        return std::nullopt;
    const auto count = std::uint32_t(m_taps.size());
    std::copy_n(m_taps.cbegin(), std::min<std::size_t>(records.size(), m_taps.size()), records.begin());
    // The swap comes after the count is taken, so this call reports the old list.
    if (records.empty() && m_afterCounting) {
        m_taps = std::move(*m_afterCounting);
        m_afterCounting.reset();
    }
    return count;
}

} // namespace Vorazar
