#pragma once

#include "App/PlacementEnvironmentDiagnosticsInterface.h"

#include <QList>

#include <utility>

namespace Vorazar {

// Stands in for the placement environment journal until it exists: it observes nothing and writes
// no journal; it remembers whether it was asked to run and keeps the issues it was asked to mark.
class PlacementEnvironmentDiagnosticsStandIn final : public PlacementEnvironmentDiagnosticsInterface {
public:
    struct MarkedIssue {
        std::optional<Rect> focusedFrame;
        std::optional<QString> bundleIdentifier;
        bool operator==(const MarkedIssue &) const = default;
    };

    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    void markIssue(std::optional<Rect> focusedFrame, std::optional<QString> bundleIdentifier) override
    {
        m_markedIssues.append({std::move(focusedFrame), std::move(bundleIdentifier)});
    }

    bool isRunning() const { return m_running; }
    // Kept, never written.
    const QList<MarkedIssue> &markedIssues() const { return m_markedIssues; }

private:
    bool m_running = false;
    QList<MarkedIssue> m_markedIssues;
};

} // namespace Vorazar
