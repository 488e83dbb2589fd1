#pragma once

#include <QString>

#include <optional>

namespace Vorazar {

enum class WindowAction;
class AnalyticsFeatureFlagServiceInterface;

// A handled error reported while diagnostics sharing is on.
enum class AnalyticsFailure {
    supportDiagnostics,
    launchAtLoginUpdate,
};
QString toString(AnalyticsFailure failure);

// An operational log line: a stable code and its message.
struct AnalyticsLog {
    QString code;
    QString message;
    bool operator==(const AnalyticsLog &) const = default;
};

struct AnalyticsLogContext {
    QString operation;
    QString outcome;
    std::optional<WindowAction> action;
    std::optional<AnalyticsFailure> failure;
    bool operator==(const AnalyticsLogContext &) const = default;
};

// The analytics service as the application controller sees it.
class AnalyticsServiceInterface {
public:
    virtual ~AnalyticsServiceInterface() = default;

    // Once per run: applies the consent and sends the launch event the first time.
    virtual void start(bool isEnabled) = 0;
    // Records the stop, deactivates the flags and closes the client.
    virtual void stop() = 0;
    // Whether the user's usage consent is applied.
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setDiagnosticsEnabled(bool enabled) = 0;
    // One usage event, about a window action or about none; a no-op unless analytics runs, is
    // consented to and configured.
    virtual void capture(const QString &event, std::optional<WindowAction> action = std::nullopt) = 0;
    virtual void captureError(AnalyticsFailure failure) = 0;
    virtual void log(const AnalyticsLog &log, const AnalyticsLogContext &context) = 0;
    // The remote feature-flag service; none means nothing is switched off remotely and no
    // feature use is reported.
    virtual AnalyticsFeatureFlagServiceInterface *featureFlags() = 0;
};

} // namespace Vorazar
