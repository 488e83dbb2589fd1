#pragma once

#include "Features/Diagnostics/Monitors/PlacementEnvironmentDiagnostics.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"

#include <QString>

#include <memory>
#include <optional>

namespace Vorazar {

class LogSink;
class Scheduler;
class ScreenGeometry;
class UserDefaultsDomains;
namespace Platform {
class Workspace;
}

// What the performance monitor runs on; each reference must outlive it.
struct PerformanceMonitorSystem {
    // Drives the heartbeat and gives its uptime readings.
    Scheduler &heartbeat;
    // Where its log lines go; none: they are dropped.
    LogSink *log = nullptr;
    // False under a test harness: the monitor then does nothing.
    bool isEnabled = true;
    // The build's source commit, or "unknown".
    QString commit = QStringLiteral("unknown");
    // The main thread's blocking waits as the platform notes them; none: stalls name none.
    std::shared_ptr<MainThreadWaits> waits = {};
};

// What the placement journal runs on; each reference must outlive it.
struct PlacementJournalSystem {
    Platform::Workspace &workspace;
    const ScreenGeometry &geometry;
    // The panel's preference domain; none: the panel never hides and sits at the bottom.
    const UserDefaultsDomains *dockDomains = nullptr;
    // Where its log lines go; none: they are dropped.
    LogSink *log = nullptr;
    // The journal's folder; none: the journal keeps no file.
    std::optional<QString> journalDirectory;
    // False under a test harness: the journal then does nothing.
    bool isEnabled = true;
};

// The performance monitor over the running system's readings (the Linux ones).
std::shared_ptr<SystemPerformanceDiagnostics> makeSystemPerformanceDiagnostics(const PerformanceMonitorSystem &system);
// The placement journal over the desktop's readings. No panel of ours keeps a log to copy, so a
// mark copies none and reports nothing about it.
std::unique_ptr<PlacementEnvironmentDiagnostics>
makePlacementEnvironmentDiagnostics(const PlacementJournalSystem &system);

} // namespace Vorazar
