#pragma once

#include "Features/Analytics/AnalyticsFeatureFlagSnapshot.h"
#include "Features/Analytics/AnalyticsFlagExposure.h"

#include <functional>

namespace Vorazar {

// Where the flag service gets its flags. Every operation runs on the main thread, and the
// handler is only ever called there.
class AnalyticsFeatureFlagClient {
public:
    using UpdateHandler = std::function<void(const AnalyticsFeatureFlagSnapshot &snapshot, bool failed)>;

    virtual ~AnalyticsFeatureFlagClient() = default;

    // Begins a new activation, stopping an earlier one first. May call onUpdate before it
    // returns, with the flags the client kept (source cached).
    virtual void start(const AnalyticsFlagEvaluationContext &context, UpdateHandler onUpdate) = 0;
    // Asks for a reload; its result arrives later through onUpdate. Nothing while stopped.
    virtual void refresh() = 0;
    // Ends the activation; its handler is never called again.
    virtual void stop() = 0;
};

} // namespace Vorazar
