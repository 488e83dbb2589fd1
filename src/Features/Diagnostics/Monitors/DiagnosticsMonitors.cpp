/*
 * Assembles the two monitors from the services a caller supplies. Each factory puts the readings
 * and a fallback log into one shared parts object, then hands the monitor references into it. The
 * shared pointer goes along in the dependencies, because the parts would otherwise be destroyed
 * when the factory returns.
 */
#include "Features/Diagnostics/Monitors/DiagnosticsMonitors.h"

#include "Features/Diagnostics/Monitors/DesktopPlacementEnvironmentReadings.h"
#include "Features/Diagnostics/Monitors/LinuxPerformanceReadings.h"
#include "Shared/LogSink.h"
#include "Shared/Scheduler.h"

#include <QDateTime>

namespace Vorazar {

namespace {

// Takes every record and keeps none.
class DroppedMonitorLog final : public LogSink {
public:
    bool write(const LogRecord &) override { return true; }
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &) const override
    {
        return QList<LogRecord>{};
    }
    using LogSink::readBack;
};

struct PerformanceMonitorParts {
    LinuxPerformanceReadings readings;
    DroppedMonitorLog droppedLog;
};

struct PlacementMonitorParts {
    explicit PlacementMonitorParts(const PlacementJournalSystem &system)
        : readings(system.geometry, system.workspace, system.dockDomains)
    {
    }
    DesktopPlacementEnvironmentReadings readings;
    UnavailableDockLogSource dockLog;
    DroppedMonitorLog droppedLog;
};

// UTC keeps the times steady when the time zone or daylight saving changes.
QDateTime monitorWallClock() { return QDateTime::currentDateTimeUtc(); }

} // namespace

std::shared_ptr<SystemPerformanceDiagnostics> makeSystemPerformanceDiagnostics(const PerformanceMonitorSystem &system)
{
    auto parts = std::make_shared<PerformanceMonitorParts>();
    Scheduler &heartbeat = system.heartbeat;
    // The fallback lies in the parts, so the reference stays valid as long as they do and the
    // monitor needs no null check.
    LogSink &log = system.log ? *system.log : parts->droppedLog;
    // The heartbeat scheduler is passed twice, so the timing of beats and the uptime they are
    // measured by come from one source.
    return std::make_shared<SystemPerformanceDiagnostics>(
        SystemPerformanceDiagnostics::Dependencies{heartbeat, heartbeat, parts->readings, log, &monitorWallClock,
                                                   system.commit, parts, system.waits},
        system.isEnabled);
}

std::unique_ptr<PlacementEnvironmentDiagnostics>
makePlacementEnvironmentDiagnostics(const PlacementJournalSystem &system)
{
    auto parts = std::make_shared<PlacementMonitorParts>(system);
    LogSink &log = system.log ? *system.log : parts->droppedLog;
    // The journal has an owner of its own and is not among the shared parts, which hold just the
    // readings, the Dock log source and the fallback log.
    return std::make_unique<PlacementEnvironmentDiagnostics>(
        PlacementEnvironmentDiagnostics::Dependencies{system.workspace, parts->readings, parts->dockLog, log,
                                                      &monitorWallClock, parts},
        std::make_unique<PlacementJournal>(system.journalDirectory, PlacementJournal::defaultMaximumBytes),
        system.isEnabled);
}

} // namespace Vorazar
