/*
 * Matches a reload's completion with its flag update in whichever order they arrive; once both are
 * in, the state resets and later updates pass straight through.
 */
#include "Features/Analytics/AnalyticsFeatureFlagRefreshState.h"

#include <utility>

namespace Vorazar {

QUuid AnalyticsFeatureFlagRefreshState::begin()
{
    const QUuid id = QUuid::createUuid();
    requestID = id;
    didComplete = false;
    buffered.reset();
    return id;
}

std::optional<AnalyticsFeatureFlagUpdate> AnalyticsFeatureFlagRefreshState::receive(AnalyticsFeatureFlagUpdate update)
{
    if (!requestID)
        return update;
    if (didComplete) {
        *this = {};
        return update;
    }
    // A second update before the completion replaces the first, so the latest is delivered.
    buffered = std::move(update);
    return std::nullopt;
}

std::optional<AnalyticsFeatureFlagUpdate> AnalyticsFeatureFlagRefreshState::complete(const QUuid &id)
{
    if (!requestID || *requestID != id)
        return std::nullopt;
    didComplete = true;
    if (buffered)
        return receive(*std::exchange(buffered, std::nullopt));
    return std::nullopt;
}

} // namespace Vorazar
