#pragma once

#include "Features/Analytics/AnalyticsFeatureFlagSnapshot.h"

#include <QUuid>

#include <optional>

namespace Vorazar {

// Pairs a reload request with the load event that answers it: an event that arrives before the
// reload's completion waits for it, one that arrives after is delivered at once.
struct AnalyticsFeatureFlagRefreshState {
    std::optional<QUuid> requestID; // the reload in flight; none when none was asked for
    bool didComplete = false;
    std::optional<AnalyticsFeatureFlagUpdate> buffered;

    // A new request, replacing any pending one; returns its id.
    QUuid begin();
    // The update to deliver now, or none when it must wait for the completion.
    std::optional<AnalyticsFeatureFlagUpdate> receive(AnalyticsFeatureFlagUpdate update);
    // The completion of reload `id`: the buffered update to deliver now, if any. A superseded id,
    // or none pending, changes nothing.
    std::optional<AnalyticsFeatureFlagUpdate> complete(const QUuid &id);

    bool operator==(const AnalyticsFeatureFlagRefreshState &) const = default;
};

} // namespace Vorazar
