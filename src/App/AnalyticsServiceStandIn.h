#pragma once

#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Layouts/WindowAction.h"

#include <QList>

#include <optional>
#include <utility>

namespace Vorazar {

// Stands in for the analytics service until it exists: it keeps the consent it is given and the
// events it is asked to capture, sends nothing, and has no feature-flag service.
class AnalyticsServiceStandIn final : public AnalyticsServiceInterface {
public:
    void start(bool isEnabled) override
    {
        m_started = true;
        m_enabled = isEnabled;
    }
    void stop() override { m_started = false; }
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    void setDiagnosticsEnabled(bool enabled) override { m_diagnosticsEnabled = enabled; }
    void capture(const QString &event, std::optional<WindowAction> action) override
    {
        m_keptEvents.append({event, action});
    }
    void captureError(AnalyticsFailure failure) override { m_keptErrors.append(failure); }
    void log(const AnalyticsLog &, const AnalyticsLogContext &) override {}
    AnalyticsFeatureFlagServiceInterface *featureFlags() override { return nullptr; }

    bool isStarted() const { return m_started; }
    bool diagnosticsEnabled() const { return m_diagnosticsEnabled; }
    // Kept, never sent.
    const QList<std::pair<QString, std::optional<WindowAction>>> &keptEvents() const { return m_keptEvents; }
    const QList<AnalyticsFailure> &keptErrors() const { return m_keptErrors; }

private:
    bool m_started = false;
    bool m_enabled = false;
    bool m_diagnosticsEnabled = false;
    QList<std::pair<QString, std::optional<WindowAction>>> m_keptEvents;
    QList<AnalyticsFailure> m_keptErrors;
};

} // namespace Vorazar
