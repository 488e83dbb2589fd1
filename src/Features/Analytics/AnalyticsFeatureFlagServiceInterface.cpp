/*
 * Wraps the flag service in a plain callable that keeps the raw pointer, so the service must
 * outlive the returned evaluator.
 */
#include "Features/Analytics/AnalyticsFeatureFlagServiceInterface.h"

namespace Vorazar {

BooleanFlagEvaluator booleanFlagEvaluator(AnalyticsFeatureFlagServiceInterface *service)
{
    if (!service)
        return {};
    return [service](const QString &key, bool fallback) {
        const auto flag = AnalyticsBooleanFlag::make(key, fallback);
        return flag ? service->evaluate(*flag).value : fallback;
    };
}

} // namespace Vorazar
