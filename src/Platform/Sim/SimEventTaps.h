#pragma once

#include "Platform/EventTaps.h"

#include <QList>

#include <optional>

namespace Vorazar {

// The machine's event taps as a test scripts them: a list, a failing listing, or a list that
// changes once the count has been asked (a tap installed between the two calls).
class SimEventTaps final : public Platform::EventTaps {
public:
    std::optional<std::uint32_t> list(std::span<Platform::EventTapInformation> records) const override;

    void setTaps(QList<Platform::EventTapInformation> taps) { m_taps = std::move(taps); }
    // The list that replaces the current one after the next count-only call.
    void setTapsAfterCounting(QList<Platform::EventTapInformation> taps) { m_afterCounting = std::move(taps); }
    void setAvailable(bool available) { m_available = available; }
    // The room given by each call, in order (0 for a count-only call).
    const QList<qsizetype> &requestedCapacities() const { return m_capacities; }

private:
    mutable QList<Platform::EventTapInformation> m_taps;
    mutable std::optional<QList<Platform::EventTapInformation>> m_afterCounting;
    mutable QList<qsizetype> m_capacities;
    bool m_available = true;
};

} // namespace Vorazar
