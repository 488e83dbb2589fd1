#pragma once

#include <QString>

namespace Vorazar {

enum class WindowAction;

// The analytics service as the application controller sees it.
class AnalyticsServiceInterface {
public:
    virtual ~AnalyticsServiceInterface() = default;

    // Whether the user agreed to usage reports.
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setDiagnosticsEnabled(bool enabled) = 0;
    // Whether a feature-flag service exists; without one no feature is switched off remotely and
    // no feature use is reported.
    virtual bool hasFeatureFlags() const = 0;
    // One event about a window action.
    virtual void capture(const QString &event, WindowAction action) = 0;
};

} // namespace Vorazar
