#pragma once

#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Layouts/WindowAction.h"

#include <QList>

#include <utility>

namespace Vorazar {

// Stands in for the analytics service until it exists: it keeps the consent it is given and the
// events it is asked to capture, sends nothing, and has no feature-flag service.
class AnalyticsServiceStandIn final : public AnalyticsServiceInterface {
public:
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    void setDiagnosticsEnabled(bool enabled) override { m_diagnosticsEnabled = enabled; }
    bool hasFeatureFlags() const override { return false; }
    void capture(const QString &event, WindowAction action) override { m_keptEvents.append({event, action}); }

    bool diagnosticsEnabled() const { return m_diagnosticsEnabled; }
    // Kept, never sent.
    const QList<std::pair<QString, WindowAction>> &keptEvents() const { return m_keptEvents; }

private:
    bool m_enabled = false;
    bool m_diagnosticsEnabled = false;
    QList<std::pair<QString, WindowAction>> m_keptEvents;
};

} // namespace Vorazar
