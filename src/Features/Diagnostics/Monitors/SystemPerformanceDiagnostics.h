#pragma once

#include "Features/Diagnostics/Monitors/SystemPerformanceEvent.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceReadings.h"
#include "Features/Diagnostics/SystemPerformanceDiagnosticsInterface.h"
#include "Shared/Logging.h"
#include "Shared/MainThreadWaits.h"
#include "Shared/Scheduler.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

// The performance monitor: a heartbeat every 0.25 s of the continuous clock measures how late
// the main thread wakes it (100 ms or more is a stall, recorded with the blocking waits the main
// thread noted since the beat before: what ran), and every 5 s a resource sample is taken.
// Events go to a history of the last 120, the log (category "Performance", JSON) and the event
// handler. Main thread only.
class SystemPerformanceDiagnostics final
    : public QObject
    , public SystemPerformanceDiagnosticsInterface {
    Q_OBJECT
public:
    static constexpr int historyLimit = 120;
    static constexpr double heartbeatInterval = 0.25;
    static constexpr double stallThreshold = 0.1;
    static constexpr double sampleInterval = 5.0;
    static constexpr double recentCaptureWindow = 10.0;
    static constexpr double recordInterval = 60.0;

    struct Dependencies {
        Scheduler &scheduler; // the heartbeat's sleeps
        const Clock &clock; // uptime readings (the scheduler's own clock in the application)
        const SystemPerformanceReadings &readings;
        LogSink &logSink;
        std::function<QDateTime()> now;
        QString commit; // the build's source commit, or "unknown"
        // Keeps whatever the references above point into alive as long as the monitor.
        std::shared_ptr<const void> owner = {};
        // The main thread's blocking waits, taken at every heartbeat: a stall's record names
        // those of its beat. None: a stall names none.
        std::shared_ptr<MainThreadWaits> waits = {};
    };

    SystemPerformanceDiagnostics(Dependencies dependencies, bool isEnabled, QObject *parent = nullptr);
    ~SystemPerformanceDiagnostics() override;

    // Takes and records a first sample and starts the heartbeat, unless running or disabled.
    void start() override;
    // Ends the heartbeat and forgets the previous CPU counters; everything else stays.
    void stop() override;
    bool isRunning() const { return m_heartbeat.isValid(); }

    void record(const QString &name, const QMap<QString, QString> &details) override;

    const std::optional<SystemPerformanceEvent> &latest() const { return m_latest; }
    double lastStallMilliseconds() const { return m_lastStallMilliseconds; }
    const QList<SystemPerformanceEvent> &events() const { return m_events; }
    // Every history event's JSON, oldest first, joined with line feeds.
    QString copyText() const;

signals:
    // latest or lastStallMilliseconds changed.
    void changed();

private:
    void scheduleHeartbeat();
    void heartbeat(double start);
    void sampleResources(bool log);
    bool sampleIsRecorded(double now) const;

    Dependencies m_dependencies;
    bool m_isEnabled;
    Logger m_logger;
    std::optional<SystemPerformanceEvent> m_latest;
    double m_lastStallMilliseconds = 0;
    QList<SystemPerformanceEvent> m_events;
    TimerId m_heartbeat;
    std::optional<PerformanceCPUCounters> m_previousCPU;
    double m_sampledAt = 0;
    double m_loggedAt = 0;
    double m_maximumLag = 0;
};

} // namespace Vorazar
