/*
 * Runs the performance diagnostics on a virtual scheduler, so minutes of heartbeats and samples
 * pass without waiting. Two paths are covered: the monitor takes samples and measures late
 * heartbeats by itself, and callers report captures or records to it. A sample always updates the
 * latest value, but enters the history only under certain conditions, so the tests look at both.
 * Time has two parts, the scheduler's clock and an added delay, and their difference is what the
 * monitor sees as a stall.
 */
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"

#include "Shared/InMemoryLogSink.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// The scheduler's clock plus the time the main thread was held up without the scheduler
// knowing: raising `blocked` before a wake makes that wake late by as much.
class PerformanceTestClock final : public Clock {
public:
    explicit PerformanceTestClock(const VirtualScheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }
    double blocked = 0;
    double uptime() const override { return m_scheduler.uptime() + blocked; }
    double continuousTime() const override { return m_scheduler.continuousTime() + blocked; }
    double mediaTime() const override { return uptime(); }

private:
    // Held by reference, so the scheduler must outlive the clock. The fixture declares the
    // scheduler first for that reason.
    const VirtualScheduler &m_scheduler;
};

// Readings that a test can set. The CPU figures are running totals and not percentages, as the
// monitor works out usage from the difference between two samples.
class PerformanceTestReadings final : public SystemPerformanceReadings {
public:
    const Clock *clock = nullptr;
    double processSeconds = 0;
    std::uint32_t busy = 0;
    std::uint32_t idle = 0;
    bool cpuReadable = true;

    std::optional<PerformanceCPUCounters> cpuCounters(double uptime) const override
    {
        if (!cpuReadable)
            return std::nullopt;
        return PerformanceCPUCounters{uptime, processSeconds, busy, idle};
    }
    // This is 1,572,864 bytes, which the sample shows as 1.5 megabytes.
    std::optional<std::uint64_t> footprintBytes() const override { return 3 * 1048576 / 2; }
    std::optional<std::uint64_t> systemFreeBytes() const override { return 1048576; }
    // A value that can't be read is left out of the sample, unlike the swap figure below, which is
    // a real zero.
    std::optional<std::uint64_t> systemCompressedBytes() const override { return std::nullopt; }
    std::optional<std::uint64_t> swapUsedBytes() const override { return 0; }
    QString thermalState() const override { return QStringLiteral("nominal"); }
    bool lowPowerMode() const override { return false; }
};

// The monitor comes after the scheduler, clock, readings and log sink because it is built on them,
// and after the event list because its handler appends to it. The scheduler moves only when a test
// advances it.
class SystemPerformanceDiagnosticsTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    PerformanceTestClock clock{scheduler};
    PerformanceTestReadings readings;
    InMemoryLogSink logSink;
    QList<IssueDemoEvent> events;
    SystemPerformanceDiagnostics monitor{{scheduler, clock, readings, logSink,
                                          [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 600), Qt::UTC); },
                                          QStringLiteral("abc1234")},
                                         true};

    SystemPerformanceDiagnosticsTest()
    {
        monitor.eventHandler = [this](const IssueDemoEvent &event) { events << event; };
    }
    // Names from the monitor's own history, which holds what was recorded and not each sample
    // taken.
    QStringList names() const
    {
        QStringList result;
        for (const auto &event : monitor.events())
            result << event.event;
        return result;
    }
};

TEST_F(SystemPerformanceDiagnosticsTest, FirstSampleHasNoCpuAndTheNextHasBoth)
{
    monitor.start();
    monitor.start();
    ASSERT_TRUE(monitor.latest());
    EXPECT_EQ(names(), QStringList{QStringLiteral("performance_snapshot")}) << "one first sample";
    // Usage needs two sets of counters, so the first sample leaves the percentages out and doesn't
    // show a misleading zero.
    EXPECT_FALSE(monitor.latest()->details.contains(QStringLiteral("process_cpu_percent")));
    EXPECT_EQ(monitor.latest()->details.value(QStringLiteral("footprint_mb")), QStringLiteral("1.5"));
    EXPECT_FALSE(monitor.latest()->details.contains(QStringLiteral("system_compressed_mb")));
    EXPECT_FALSE(monitor.latest()->details.contains(QStringLiteral("app_commit"))) << "latest is the sample itself";
    EXPECT_EQ(monitor.events()[0].details.value(QStringLiteral("app_commit")), QStringLiteral("abc1234"));

    // Over the next 5 seconds the process uses 2.5, which is 50 percent. The system counts 30 busy
    // ticks out of 30 + 90, which is 25 percent.
    readings.processSeconds = 2.5;
    readings.busy = 30;
    readings.idle = 90;
    scheduler.advance(5.0);
    EXPECT_EQ(monitor.latest()->details.value(QStringLiteral("process_cpu_percent")), QStringLiteral("50.0"));
    EXPECT_EQ(monitor.latest()->details.value(QStringLiteral("system_cpu_percent")), QStringLiteral("25.0"));
    EXPECT_EQ(monitor.events().size(), 1) << "nothing asks for this sample to be recorded";
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "one heartbeat";

    monitor.stop();
    // A stop has to cancel the pending heartbeat, or it would go on beside the one from the next
    // start.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    monitor.start();
    EXPECT_EQ(monitor.events().size(), 2);
    EXPECT_FALSE(monitor.events().last().details.contains(QStringLiteral("process_cpu_percent")))
        << "a new start forgets the previous counters";
}

TEST_F(SystemPerformanceDiagnosticsTest, AWakeOneHundredMillisecondsLateIsAStall)
{
    monitor.start();
    // The heartbeat comes every 0.25 seconds, and this first one is on time. Raising the delay
    // before an advance makes the next one late by that amount.
    scheduler.advance(0.25);
    clock.blocked += 0.099;
    scheduler.advance(0.25);
    EXPECT_EQ(names().size(), 1) << "99 ms is no stall";
    clock.blocked += 0.1;
    scheduler.advance(0.25);
    ASSERT_EQ(names().last(), QStringLiteral("main_actor_stall"));
    // The lag is 100 and not 199, so each beat is measured from the one before it and earlier
    // delays don't add up. A delay of exactly 100 ms already counts.
    EXPECT_EQ(monitor.events().last().details.value(QStringLiteral("main_actor_lag_ms")), QStringLiteral("100.0"));
    EXPECT_NEAR(monitor.lastStallMilliseconds(), 100.0, 1e-6);
    EXPECT_EQ(logSink.records().last().level, LogLevel::error);
    EXPECT_EQ(logSink.records().first().level, LogLevel::defaultLevel);

    // Brings the scheduler to 5.25 seconds, past the sample due at 5. The sample still carries the
    // 100 ms, so the worst delay isn't lost among the beats that were on time after it.
    scheduler.advance(4.5);
    EXPECT_EQ(names().last(), QStringLiteral("performance_snapshot")) << "a stall records the next sample";
    EXPECT_EQ(monitor.latest()->details.value(QStringLiteral("main_actor_lag_ms")), QStringLiteral("100.0"));
}

// A stall's record names what the main thread waited on in the beat it held up, and nothing of
// the beats before it.
TEST_F(SystemPerformanceDiagnosticsTest, AStallNamesTheMainThreadsWaitsOfItsOwnBeat)
{
    auto waits = std::make_shared<MainThreadWaits>();
    // A second monitor on the same scheduler, this time with the record of waits. The fixture's
    // own monitor is never started here, so the beats and log records all come from this one.
    SystemPerformanceDiagnostics watched{{scheduler,
                                          clock,
                                          readings,
                                          logSink,
                                          [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC); },
                                          QStringLiteral("abc1234"),
                                          {},
                                          waits},
                                         true};
    watched.start();
    static const char earlier[] = "void Vorazar::X11ClientKeyGrabs::refresh()";
    static const char probe[] = "std::optional<bool> Vorazar::X11DesktopWindowManager::windowManagerRuns()";
    static const char settle[] = "Vorazar::X11Settled Vorazar::sendAndSettle(Vorazar::X11Connection&)";
    // The beat that follows is on time and clears this wait, so the 50 ms must not appear in the
    // later stall.
    waits->note(earlier, 0.05);
    scheduler.advance(0.25); // a beat on time
    waits->note(settle, 0.1);
    waits->note(probe, 0.3);
    waits->note(probe, 0.12);
    // The delay equals the noted waits, 0.1 + 0.3 + 0.12 seconds.
    clock.blocked += 0.52;
    scheduler.advance(0.25);
    // Picks the stalls out of the history, which also holds the snapshot from the start. It reads
    // the history anew at each call.
    const auto stalls = [&] {
        QList<SystemPerformanceEvent> found;
        for (const auto &event : watched.events())
            if (event.event == QStringLiteral("main_actor_stall"))
                found << event;
        return found;
    };
    ASSERT_EQ(stalls().size(), 1);
    // The two probes are added up to 420 ms in 2 waits. They come before the settle call although
    // that was noted first. Names are shortened by their return type, the outer namespace and the
    // arguments.
    EXPECT_EQ(stalls().last().details.value(QStringLiteral("main_thread_waits")),
              QStringLiteral("X11DesktopWindowManager::windowManagerRuns 420ms/2, sendAndSettle 100ms/1"));
    EXPECT_TRUE(logSink.records().last().message.contains(QStringLiteral("main_thread_waits")));

    clock.blocked += 0.2; // held up by work of its own, no wait noted
    scheduler.advance(0.25);
    ASSERT_EQ(stalls().size(), 2);
    // The field stays present with "none", which tells a stall without noted waits from one where
    // waits weren't watched. The waits of the previous stall are gone as well.
    EXPECT_EQ(stalls().last().details.value(QStringLiteral("main_thread_waits")), QStringLiteral("none"));
}

TEST_F(SystemPerformanceDiagnosticsTest, SamplesAreRecordedNearCapturesAndOnceAMinute)
{
    monitor.start();
    // Samples fall on multiples of 5 seconds, so starting the capture at 0.1 puts them at 4.9, 9.9
    // and 14.9 seconds after it. The last one lies outside the ten seconds in which samples are
    // recorded.
    scheduler.advance(0.1);
    monitor.captureStarted(clock.uptime());
    monitor.captureFinished(clock.uptime(), clock.uptime() + 0.0, 10, QStringLiteral("ok"), 1);
    const double finishedAt = clock.uptime();
    const auto countSnapshots = [&] { return names().count(QStringLiteral("performance_snapshot")); };
    scheduler.advance(4.9); // sample at 5.0 (4.9 s after the capture): recorded
    EXPECT_EQ(countSnapshots(), 2);
    scheduler.advance(5.0); // sample at 10.0 (9.9 s after): recorded
    EXPECT_EQ(countSnapshots(), 3);
    scheduler.advance(5.0); // 14.9 s after: not
    EXPECT_EQ(countSnapshots(), 3);
    EXPECT_GT(clock.uptime() - finishedAt, 10.0);
    // The scheduler is now at 65 and the last recorded sample was at 10. The samples in between
    // were taken but not recorded, and the one at 70 is the first to be a full minute later.
    scheduler.advance(50.0); // 55 s after the last recorded one
    EXPECT_EQ(countSnapshots(), 3);
    scheduler.advance(5.0); // a minute after it
    EXPECT_EQ(countSnapshots(), 4);
}

TEST_F(SystemPerformanceDiagnosticsTest, SampleTenSecondsAfterACaptureIsNotRecorded)
{
    monitor.start();
    monitor.captureStarted(clock.uptime());
    monitor.captureFinished(clock.uptime(), clock.uptime(), 1, QStringLiteral("ok"), 1);
    scheduler.advance(10.0); // samples at 5.0 (recorded) and 10.0, exactly 10 s after
    // The two are the first sample and the one at 5 seconds. The limit is exclusive, so a distance
    // of exactly ten seconds is already too far.
    EXPECT_EQ(names().count(QStringLiteral("performance_snapshot")), 2);
}

TEST_F(SystemPerformanceDiagnosticsTest, RecordsFilterKeysCutValuesAndOverrideTheMonitorsOwn)
{
    // The count must not fall below zero, or the start that follows would bring it to 0 and hide a
    // running capture.
    monitor.captureFinished(0, 0, 1, QStringLiteral("ok"), 1);
    EXPECT_EQ(monitor.activeCaptures, 0) << "a finish without a start stays at zero";
    monitor.captureStarted(clock.uptime());
    // Covers three rules in one record. The key "invented" isn't on the allowed list and is
    // dropped, the 200 characters are cut to 128, and the monitor's own commit and capture count
    // replace those of the caller.
    monitor.record(QStringLiteral("render_capture_skipped"),
                   {{QStringLiteral("reason"), QString(200, QLatin1Char('r'))},
                    {QStringLiteral("invented"), QStringLiteral("x")},
                    {QStringLiteral("app_commit"), QStringLiteral("mine")},
                    {QStringLiteral("active_render_captures"), QStringLiteral("9")}});
    const auto &details = monitor.events().last().details;
    EXPECT_EQ(details.keys(),
              (QStringList{QStringLiteral("active_render_captures"), QStringLiteral("app_commit"),
                           QStringLiteral("reason")}));
    EXPECT_EQ(details.value(QStringLiteral("reason")).size(), 128);
    EXPECT_EQ(details.value(QStringLiteral("app_commit")), QStringLiteral("abc1234"));
    EXPECT_EQ(details.value(QStringLiteral("active_render_captures")), QStringLiteral("1"));
    EXPECT_EQ(events.last().details, details);
    EXPECT_EQ(events.last().category, QStringLiteral("performance"));
    // The filter also applies to the log, so a key that isn't allowed leaves no trace there
    // either.
    EXPECT_FALSE(logSink.records().last().message.contains(QStringLiteral("invented")));
}

TEST_F(SystemPerformanceDiagnosticsTest, HistoryKeepsTheLast120)
{
    // One more than the history holds, so e0 is pushed out and e1 becomes the oldest. The monitor
    // isn't started, which keeps snapshots out of the count.
    for (int i = 0; i < 121; ++i)
        monitor.record(QStringLiteral("e%1").arg(i), {});
    EXPECT_EQ(monitor.events().size(), 120);
    EXPECT_EQ(monitor.events().first().event, QStringLiteral("e1"));
    const QString text = monitor.copyText();
    // The lines are joined by newlines with none at the end, so 120 events have 119 of them.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 119);
    // Keys are sorted and the 600 milliseconds of the clock are left out, which gives each event
    // one fixed text form.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("{\"details\":{\"active_render_captures\":\"0\",\"app_commit\":"
                                       "\"abc1234\"},\"event\":\"e1\",\"timestamp\":\"2026-01-02T03:04:05Z\"}")));
}

TEST(SystemPerformanceEventTest, JsonEscapesSlashesAndDecodingKeepsNothingElse)
{
    // The time has 999 milliseconds and still ends in second 05, so fractions are cut off and not
    // rounded. Slashes are escaped as well as quotes, although JSON doesn't require it for
    // slashes.
    const SystemPerformanceEvent event(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 999), Qt::UTC),
                                       QStringLiteral("a/b"), {{QStringLiteral("result"), QStringLiteral("x/\"y")}});
    EXPECT_EQ(event.json(),
              QStringLiteral(R"({"details":{"result":"x\/\"y"},"event":"a\/b","timestamp":"2026-01-02T03:04:05Z"})"));
    // Adding or removing an allowed key has to be matched here.
    EXPECT_EQ(SystemPerformanceEvent::allowedKeys().size(), 17);
    EXPECT_EQ(SystemPerformanceEvent::megabytes(1572864), QStringLiteral("1.5"));
}

// Tick counters are 32-bit and start again at zero after the largest value. Unsigned subtraction
// still gives the right distance: 0x10 - 0xFFFFFFF0 is 32, and 0x1F - 0xFFFFFFFF is 32. So 32 of
// 64 ticks were busy, and 1 second of process time in 2 seconds is also 50 percent.
TEST(PerformanceCPUCountersTest, UsageAcrossTheTickWrap)
{
    const PerformanceCPUCounters before{10, 1.0, 0xFFFFFFF0u, 0xFFFFFFFFu};
    const PerformanceCPUCounters after{12, 2.0, 0x10u, 0x1Fu}; // busy +32, idle +32
    const auto usage = after.usage(before);
    ASSERT_TRUE(usage);
    EXPECT_DOUBLE_EQ(usage->first, 50.0);
    EXPECT_DOUBLE_EQ(usage->second, 50.0);
    // No usage is given where a difference can't be used: zero elapsed time or zero ticks would be
    // a division by zero, and process time that runs backwards would give a negative share.
    EXPECT_FALSE(before.usage(before)) << "no time passed";
    EXPECT_FALSE((PerformanceCPUCounters{12, 0.5, 0x10u, 0x1Fu}.usage(before))) << "process time went back";
    EXPECT_FALSE((PerformanceCPUCounters{12, 2.0, 0xFFFFFFF0u, 0xFFFFFFFFu}.usage(before))) << "no ticks";
}

} // namespace
} // namespace Vorazar
