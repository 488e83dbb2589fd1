#pragma once

#include "Features/Analytics/AnalyticsEvent.h"
#include "Features/Analytics/AnalyticsFailure.h"
#include "Features/Analytics/AnalyticsLog.h"
#include "Shared/Published.h"

#include <optional>

namespace Vorazar {

enum class WindowAction;
class AnalyticsFeatureFlagServiceInterface;

// The analytics service as the application controller and the settings pages see it.
class AnalyticsServiceInterface {
public:
    virtual ~AnalyticsServiceInterface() = default;

    // Whether the build has an analytics project; without one every operation does nothing.
    virtual bool isAvailable() const = 0;
    // Once per run: applies the consent and sends the launch event the first time.
    virtual void start(bool isEnabled) = 0;
    // Records the stop, deactivates the flags and closes the client.
    virtual void stop() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setDiagnosticsEnabled(bool enabled) = 0;
    // One usage event, about a window action or about none; a no-op unless analytics runs, is
    // consented to and configured.
    virtual void capture(AnalyticsEvent event, std::optional<WindowAction> action = std::nullopt) = 0;
    virtual void captureError(AnalyticsFailure failure) = 0;
    virtual void log(AnalyticsLog log, const AnalyticsLogContext &context) = 0;
    virtual void flush() = 0;
    // The remote feature-flag service; none means nothing is switched off remotely and no
    // feature use is reported.
    virtual AnalyticsFeatureFlagServiceInterface *featureFlags() = 0;

    // The client is set up and opted in: events are being sent. Only the service changes it.
    Published<bool> isEnabled{false};
    // Diagnostics sharing (logs and error reports). Only the service changes it.
    Published<bool> diagnosticsEnabled{false};
};

} // namespace Vorazar
