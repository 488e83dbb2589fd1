#pragma once

#include "Features/Analytics/AnalyticsBooleanFlag.h"
#include "Features/Analytics/AnalyticsFeatureFlagPayload.h"
#include "Features/Analytics/AnalyticsFeatureFlagValue.h"
#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Shared/Published.h"

#include <cstdint>
#include <optional>

namespace Vorazar {

// The value of a flag, where it came from and its payload. The source is `fallback` when the
// caller's fallback stood in for a value of the service.
struct AnalyticsFeatureFlagEvaluation {
    bool value = false;
    AnalyticsFeatureFlagSource source = AnalyticsFeatureFlagSource::fallback;
    std::optional<AnalyticsFeatureFlagPayload> payload;

    bool usesFallback() const { return source == AnalyticsFeatureFlagSource::fallback; }

    bool operator==(const AnalyticsFeatureFlagEvaluation &) const = default;
};

// The remote feature-flag service as the application controller sees it.
class AnalyticsFeatureFlagServiceInterface {
public:
    virtual ~AnalyticsFeatureFlagServiceInterface() = default;

    virtual AnalyticsFeatureFlagEvaluation evaluate(const AnalyticsBooleanFlag &flag) = 0;
    // Records one exposure of the flag's current value (once per key and value); answers whether
    // one was recorded.
    virtual bool expose(const QString &key) = 0;
    // Starts a reload of the flags.
    virtual void refresh() = 0;

    // Grows whenever the flag snapshot changes.
    Published<std::uint64_t> snapshotRevision{0};
};

// The evaluator the availability and sidebar rules take: a key that fails the identifier rule
// is not evaluated and keeps its fallback. None without a service.
BooleanFlagEvaluator booleanFlagEvaluator(AnalyticsFeatureFlagServiceInterface *service);

} // namespace Vorazar
