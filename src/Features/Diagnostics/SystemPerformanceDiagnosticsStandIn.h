#pragma once

#include "Features/Diagnostics/SystemPerformanceDiagnosticsInterface.h"

namespace Vorazar {

// Stands in for the performance monitor until it exists: it probes and samples nothing, so it
// never sends an event; it only remembers whether it was asked to run.
class SystemPerformanceDiagnosticsStandIn final : public SystemPerformanceDiagnosticsInterface {
public:
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
};

} // namespace Vorazar
