/*
 * Watches the main thread with a repeating heartbeat and takes resource samples along the way.
 * Each beat compares its arrival with its due time, records a stall when it is late enough,
 * samples resources when the interval has passed, and schedules the next beat. Each sample becomes
 * the latest one, but only some are recorded, which means added to the bounded history, logged and
 * passed to the event handler. The largest lag is gathered across beats and cleared by each
 * sample.
 */
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Uptime differences carry rounding far below the clock's nanoseconds; a lag of 100 ms that
// subtracts to 99.99999999 ms is still a stall.
bool reachesStall(double lag) { return lag + 1e-9 >= SystemPerformanceDiagnostics::stallThreshold; }

} // namespace

// The logger is built from m_dependencies because the parameter has already been moved from.
SystemPerformanceDiagnostics::SystemPerformanceDiagnostics(Dependencies dependencies, bool isEnabled, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_isEnabled(isEnabled)
    , m_logger(m_dependencies.logSink, AppIdentity::bundleIdentifierString(),
               QString::fromLatin1(LogCategory::performance), m_dependencies.now)
{
}

SystemPerformanceDiagnostics::~SystemPerformanceDiagnostics() { stop(); }

void SystemPerformanceDiagnostics::start()
{
    if (!m_isEnabled || isRunning())
        return;
    // This first sample is always recorded and sets the baseline for the sample and record
    // intervals. It carries no CPU percentages, since there are no earlier counters to compare
    // with.
    sampleResources(true);
    scheduleHeartbeat();
}

void SystemPerformanceDiagnostics::stop()
{
    if (m_heartbeat.isValid())
        m_dependencies.scheduler.cancel(m_heartbeat);
    m_heartbeat = {};
    // Dropping the counters keeps a later start() from averaging CPU use over the time it was
    // stopped.
    m_previousCPU.reset();
}

void SystemPerformanceDiagnostics::scheduleHeartbeat()
{
    // Two clocks are in play: the uptime read here is what the lag is measured against, while the
    // timer is set on the scheduler's continuous clock in nanoseconds.
    const double start = m_dependencies.clock.uptime();
    const auto interval = std::int64_t(std::llround(heartbeatInterval * 1e9));
    m_heartbeat = m_dependencies.scheduler.atContinuousNanoseconds(
        m_dependencies.scheduler.continuousNanoseconds() + interval, [this, start] {
            // The handle of the fired timer is cleared first; heartbeat() stores a new one when it
            // schedules the next beat.
            m_heartbeat = {};
            heartbeat(start);
        });
}

void SystemPerformanceDiagnostics::heartbeat(double start)
{
    const double now = m_dependencies.clock.uptime();
    // A beat that arrives 0.25 s after its due time has a lag of 0.25, reported as 250 ms; an
    // early one counts as 0.
    const double lag = std::max(0.0, now - (start + heartbeatInterval));
    m_maximumLag = std::max(m_maximumLag, lag);
    // Taken at every beat, so a stall names only the waits of its own beat.
    const QList<MainThreadWaits::Total> waits =
        m_dependencies.waits ? m_dependencies.waits->take() : QList<MainThreadWaits::Total>{};
    if (reachesStall(lag)) {
        m_lastStallMilliseconds = lag * 1000.0;
        QMap<QString, QString> details{
            {QStringLiteral("main_actor_lag_ms"), SystemPerformanceEvent::number(lag * 1000.0)}};
        if (m_dependencies.waits)
            details.insert(QStringLiteral("main_thread_waits"),
                           MainThreadWaits::describe(waits, int(SystemPerformanceEvent::maximumValueLength)));
        record(QStringLiteral("main_actor_stall"), details);
        emit changed();
    }
    // The argument is evaluated before the call, so sampleIsRecorded() still sees the largest lag
    // that sampleResources() then clears.
    if (now - m_sampledAt >= sampleInterval)
        sampleResources(sampleIsRecorded(now));
    scheduleHeartbeat();
}

bool SystemPerformanceDiagnostics::sampleIsRecorded(double now) const
{
    // Samples are recorded during and shortly after captures and when a stall occurred since the
    // last sample; in quiet times one is recorded only once recordInterval has passed.
    return activeCaptures > 0 || now - lastCaptureAt < recentCaptureWindow || reachesStall(m_maximumLag)
        || now - m_loggedAt >= recordInterval;
}

void SystemPerformanceDiagnostics::sampleResources(bool log)
{
    const auto &readings = m_dependencies.readings;
    const double now = m_dependencies.clock.uptime();
    QMap<QString, QString> details;
    // Usage is worked out between two samples. If the counters can't be read, the earlier ones
    // stay, and the next percentages cover the longer span.
    if (const auto counters = readings.cpuCounters(now)) {
        if (m_previousCPU) {
            if (const auto usage = counters->usage(*m_previousCPU)) {
                details.insert(QStringLiteral("process_cpu_percent"), SystemPerformanceEvent::number(usage->first));
                details.insert(QStringLiteral("system_cpu_percent"), SystemPerformanceEvent::number(usage->second));
            }
        }
        m_previousCPU = counters;
    }
    // A reading that is unavailable leaves its key out rather than reporting zero.
    if (const auto bytes = readings.footprintBytes())
        details.insert(QStringLiteral("footprint_mb"), SystemPerformanceEvent::megabytes(*bytes));
    if (const auto bytes = readings.systemFreeBytes())
        details.insert(QStringLiteral("system_free_mb"), SystemPerformanceEvent::megabytes(*bytes));
    if (const auto bytes = readings.systemCompressedBytes())
        details.insert(QStringLiteral("system_compressed_mb"), SystemPerformanceEvent::megabytes(*bytes));
    if (const auto bytes = readings.swapUsedBytes())
        details.insert(QStringLiteral("swap_used_mb"), SystemPerformanceEvent::megabytes(*bytes));
    details.insert(QStringLiteral("thermal_state"), readings.thermalState());
    details.insert(QStringLiteral("low_power"),
                   readings.lowPowerMode() ? QStringLiteral("true") : QStringLiteral("false"));
    details.insert(QStringLiteral("main_actor_lag_ms"), SystemPerformanceEvent::number(m_maximumLag * 1000.0));
    details.insert(QStringLiteral("active_render_captures"), QString::number(activeCaptures));

    // Updated for unrecorded samples too, so listeners to changed() can show current values
    // without the history growing.
    m_latest = SystemPerformanceEvent(m_dependencies.now(), QStringLiteral("performance_snapshot"), details);
    m_sampledAt = now;
    m_maximumLag = 0;
    emit changed();
    if (log) {
        m_loggedAt = now;
        record(QStringLiteral("performance_snapshot"), details);
    }
}

void SystemPerformanceDiagnostics::record(const QString &name, const QMap<QString, QString> &details)
{
    // Stall details arrive without the capture count, so it is added here for every recorded
    // event. The commit is added only here and is therefore absent from m_latest.
    auto all = details;
    all.insert(QStringLiteral("active_render_captures"), QString::number(activeCaptures));
    all.insert(QStringLiteral("app_commit"), m_dependencies.commit);
    const SystemPerformanceEvent event(m_dependencies.now(), name, all);
    m_events.append(event);
    // Trims from the front, so the oldest events go first.
    if (m_events.size() > historyLimit)
        m_events.remove(0, m_events.size() - historyLimit);
    m_logger.log(name == QStringLiteral("main_actor_stall") ? LogLevel::error : LogLevel::defaultLevel, event.json());
    if (eventHandler)
        eventHandler(IssueDemoEvent{QStringLiteral("performance"), name, event.details});
}

QString SystemPerformanceDiagnostics::copyText() const
{
    QStringList lines;
    // One JSON object per event, oldest first; an empty history gives an empty string.
    for (const auto &event : m_events)
        lines << event.json();
    return lines.join(QLatin1Char('\n'));
}

} // namespace Vorazar
