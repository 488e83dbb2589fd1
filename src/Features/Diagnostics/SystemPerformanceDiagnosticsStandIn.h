#pragma once

#include "Features/Diagnostics/SystemPerformanceDiagnosticsInterface.h"

namespace Vorazar {

// Stands in for the performance monitor until it exists: it probes and samples nothing, so it
// never sends an event; it only remembers whether it was asked to run and keeps the capture
// counters, counting the events it was given without keeping them.
class SystemPerformanceDiagnosticsStandIn final : public SystemPerformanceDiagnosticsInterface {
public:
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const { return m_running; }
    void record(const QString &, const QMap<QString, QString> &) override { ++m_recordedEvents; }
    int recordedEvents() const { return m_recordedEvents; }

private:
    bool m_running = false;
    int m_recordedEvents = 0;
};

} // namespace Vorazar
