#pragma once

#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Layouts/WindowAction.h"
#include "Shared/RecentItems.h"

#include <optional>
#include <utility>

namespace Vorazar {

// Stands in for the analytics service until it exists. It has no client to deliver to, so it
// never counts as enabled, whatever the user's consent: an event that waits for delivery (the
// pending onboarding completion) keeps waiting. It keeps the consent it is given, has no
// feature-flag service, and drops what it is asked to send; only the last few stay visible to
// tests.
class AnalyticsServiceStandIn final : public AnalyticsServiceInterface {
public:
    void start(bool isEnabled) override
    {
        m_started = true;
        m_consent = isEnabled;
    }
    void stop() override { m_started = false; }
    bool isEnabled() const override { return false; }
    void setEnabled(bool enabled) override { m_consent = enabled; }
    void setDiagnosticsEnabled(bool enabled) override { m_diagnosticsEnabled = enabled; }
    void capture(const QString &event, std::optional<WindowAction> action) override
    {
        m_recentEvents.append({event, action});
    }
    void captureError(AnalyticsFailure failure) override { m_recentErrors.append(failure); }
    void log(const AnalyticsLog &, const AnalyticsLogContext &) override {}
    AnalyticsFeatureFlagServiceInterface *featureFlags() override { return nullptr; }

    bool isStarted() const { return m_started; }
    // The user's usage consent as last applied.
    bool consent() const { return m_consent; }
    bool diagnosticsEnabled() const { return m_diagnosticsEnabled; }
    const QList<std::pair<QString, std::optional<WindowAction>>> &recentEvents() const
    {
        return m_recentEvents.items();
    }
    const QList<AnalyticsFailure> &recentErrors() const { return m_recentErrors.items(); }

private:
    bool m_started = false;
    bool m_consent = false;
    bool m_diagnosticsEnabled = false;
    RecentItems<std::pair<QString, std::optional<WindowAction>>> m_recentEvents;
    RecentItems<AnalyticsFailure> m_recentErrors;
};

} // namespace Vorazar
