/*
 * Checks that the performance section shows what the monitor has sampled and that its button
 * copies the history. The monitor draws on fixed readings and a virtual scheduler, so time passes
 * only when a test advances it and each figure can be worked out by hand. Rows appear with the
 * first sample, taken on start(), and CPU figures follow with the second.
 */
#include "Features/Settings/Views/SystemPerformanceSection.h"

#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/VirtualScheduler.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// Readings whose process CPU time grows by half of every 5 s.
class SectionTestPerformanceReadings final : public SystemPerformanceReadings {
public:
    std::optional<PerformanceCPUCounters> cpuCounters(double uptime) const override
    {
        // Over 5 s the process uses 2.5 s of CPU, which gives 50.0%. The two tick counts grow by
        // 50 and 150, and 50 of 200 gives the system's 25.0%.
        return PerformanceCPUCounters{uptime, uptime / 2, std::uint32_t(uptime * 10), std::uint32_t(uptime * 30)};
    }
    std::optional<std::uint64_t> footprintBytes() const override { return 64 * 1048576; }
    // A reading without a value is shown as "Unavailable" in its row, not as zero.
    std::optional<std::uint64_t> systemFreeBytes() const override { return std::nullopt; }
    std::optional<std::uint64_t> systemCompressedBytes() const override { return std::nullopt; }
    std::optional<std::uint64_t> swapUsedBytes() const override { return 0; }
    QString thermalState() const override { return QStringLiteral("nominal"); }
    bool lowPowerMode() const override { return false; }
};

class SystemPerformanceSectionTest : public ::testing::Test {
protected:
    // Returns an empty string for an unknown label, so a renamed row fails the comparison instead
    // of crashing.
    QString rowValue(const QString &label) const
    {
        for (const auto &row : section.rows())
            if (row.label == label)
                return row.value;
        return {};
    }

    // The order of these members matters: the monitor is built from the three above it, and the
    // section from the monitor and a closure that writes to clipboard.
    VirtualScheduler scheduler;
    SectionTestPerformanceReadings readings;
    InMemoryLogSink logSink;
    SystemPerformanceDiagnostics monitor{{scheduler, scheduler, readings, logSink,
                                          [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC); },
                                          QStringLiteral("abc1234")},
                                         true};
    QStringList clipboard;
    SystemPerformanceSection section{{monitor, scheduler,
                                      [this](const QString &text) {
                                          clipboard << text;
                                          return true;
                                      }},
                                     SettingsEnvironment{InterfaceTypography(QApplication::font()), {}}};
};

TEST_F(SystemPerformanceSectionTest, ShowsTheRowsOnceSampledAndFollowsTheMonitor)
{
    EXPECT_TRUE(section.rows().isEmpty()) << "only the copy button before the first sample";
    EXPECT_EQ(section.copyButton().text(), QStringLiteral("Copy Performance History"));

    monitor.start();
    ASSERT_EQ(section.rows().size(), 10);
    // CPU use is the difference between two samples, so one sample cannot give it.
    EXPECT_EQ(rowValue(QStringLiteral("App CPU")), QStringLiteral("Unavailable")) << "no CPU in the first sample";
    EXPECT_EQ(rowValue(QStringLiteral("App memory")), QStringLiteral("64.0 MB"));
    EXPECT_EQ(rowValue(QStringLiteral("Free system memory")), QStringLiteral("Unavailable"));
    EXPECT_EQ(rowValue(QStringLiteral("Last detected stall")), QStringLiteral("0 ms"));

    scheduler.advance(5.0);
    EXPECT_EQ(rowValue(QStringLiteral("App CPU")), QStringLiteral("50.0%"));
    EXPECT_EQ(rowValue(QStringLiteral("System CPU")), QStringLiteral("25.0%"));
    monitor.stop();
}

TEST_F(SystemPerformanceSectionTest, CopyingPutsTheHistoryOnTheClipboardAndConfirmsForTwoSeconds)
{
    // Stopping at once keeps the sample taken on start(), so there is a history to copy although
    // the monitor no longer runs.
    monitor.start();
    monitor.stop();
    section.copyButton().click();
    ASSERT_EQ(clipboard.size(), 1);
    EXPECT_EQ(clipboard[0], monitor.copyText());
    EXPECT_TRUE(clipboard[0].contains(QStringLiteral("\"event\":\"performance_snapshot\"")));
    EXPECT_EQ(section.copyButton().text(), QStringLiteral("Performance history copied"));
    scheduler.advance(1.9);
    EXPECT_EQ(section.copyButton().text(), QStringLiteral("Performance history copied"));
    // Brings the total to 2.0 s, at which the button's usual title returns.
    scheduler.advance(0.1);
    EXPECT_EQ(section.copyButton().text(), QStringLiteral("Copy Performance History"));
}

} // namespace
} // namespace Vorazar
