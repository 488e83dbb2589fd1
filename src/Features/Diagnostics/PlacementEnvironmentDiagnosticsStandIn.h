#pragma once

#include "Features/Diagnostics/PlacementEnvironmentDiagnosticsInterface.h"

namespace Vorazar {

// Stands in for the placement environment journal until it exists: it observes nothing, writes no
// journal and keeps nothing of what it is asked to record; it remembers only whether it was asked
// to run.
class PlacementEnvironmentDiagnosticsStandIn final : public PlacementEnvironmentDiagnosticsInterface {
public:
    bool keepsJournal() const override { return false; }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    void markIssue(std::optional<Rect>, std::optional<QString>) override {}
    void recordPlacement(const WindowTransitionReport &) override {}
    void recordAdoptedApplicationSize(const QUuid &, const std::optional<QString> &, Rect, Rect, Rect) override {}

    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
};

} // namespace Vorazar
