/*
 * Checks how performance figures are read from Linux's proc and sys files. The parsing functions
 * are tried directly on text and numbers, and the readings on a small file tree under a temporary
 * root, which makes the values predictable. A figure whose source is missing must come back as
 * absent or unknown, not as zero.
 */
#include "Features/Diagnostics/Monitors/LinuxPerformanceReadings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace Vorazar {
namespace {

// Creates the parent folders first, because opening a file for writing does not. The file is
// closed when the helper returns, so its text is on disk before a reading opens it.
void writeLinuxTestFile(const QTemporaryDir &root, const QString &path, const QByteArray &text)
{
    const QString full = root.filePath(path);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(LinuxPerformanceReadingsTest, StatSumsBusyAndIdleAndCutsThemTo32Bits)
{
    using Ticks = LinuxPerformanceReadings::Ticks;
    // Busy is 1 + 2 + 3 + 6 + 7 = 19 and idle is 4 + 5 = 9; the last three columns are left out.
    // The line for cpu0 must not be added, as the summary already covers it.
    EXPECT_EQ(LinuxPerformanceReadings::parseStat("cpu  1 2 3 4 5 6 7 8 9 10\ncpu0 1 1 1 1 1 1 1\n"),
              (Ticks{1 + 2 + 3 + 6 + 7, 4 + 5}));
    // 4294967295 + 1 is 2 to the power of 32, as is the idle column, so both wrap to 0 when cut to
    // 32 bits.
    EXPECT_EQ(LinuxPerformanceReadings::parseStat("cpu 4294967295 1 0 4294967296 0 0 0\n"), (Ticks{0, 0}));
    EXPECT_FALSE(LinuxPerformanceReadings::parseStat("cpu0 1 2 3 4 5 6 7\n")) << "only the summary line counts";
    EXPECT_FALSE(LinuxPerformanceReadings::parseStat("cpu 1 2 x 4 5 6 7\n"));
    EXPECT_FALSE(LinuxPerformanceReadings::parseStat(""));
}

TEST(LinuxPerformanceReadingsTest, ReadsMemoryAndLeavesOutWhatIsMissing)
{
    QTemporaryDir root;
    // The files give kB, so each value is multiplied by 1024. Used swap is the difference, 1000 -
    // 600 = 400 kB.
    writeLinuxTestFile(root, QStringLiteral("proc/meminfo"),
                       "MemTotal:  100 kB\nMemFree:        2048 kB\nSwapTotal: 1000 kB\nSwapFree: 600 kB\n");
    // The VmRSSX line comes first to show that the whole label must match and not just its
    // beginning.
    writeLinuxTestFile(root, QStringLiteral("proc/self/status"), "Name:\tvorazar\nVmRSSX: 1 kB\nVmRSS:\t  512 kB\n");
    writeLinuxTestFile(root, QStringLiteral("proc/stat"), "cpu 1 0 0 1 0 0 0\n");
    const LinuxPerformanceReadings readings(root.path());
    EXPECT_EQ(readings.systemFreeBytes(), 2048u * 1024);
    EXPECT_EQ(readings.swapUsedBytes(), 400u * 1024);
    EXPECT_EQ(readings.footprintBytes(), 512u * 1024);
    EXPECT_FALSE(readings.systemCompressedBytes()) << "no Zswap line";
    EXPECT_TRUE(readings.cpuCounters(5.0));
    EXPECT_EQ(readings.thermalState(), QStringLiteral("unknown")) << "no thermal zones";
    EXPECT_FALSE(readings.lowPowerMode());

    // Without a root the readings use the running system, so this part needs a real /proc.
    const LinuxPerformanceReadings running;
    EXPECT_TRUE(running.cpuCounters(5.0)) << "this system's /proc";
    EXPECT_GT(running.footprintBytes().value_or(0), 0u);

    const LinuxPerformanceReadings empty(root.filePath(QStringLiteral("nothing")));
    EXPECT_FALSE(empty.cpuCounters(5.0));
    EXPECT_FALSE(empty.swapUsedBytes());
}

TEST(LinuxPerformanceReadingsTest, ThermalStateIsTheWorstZoneByItsTripPoints)
{
    const QMap<QString, long long> trips{
        {QStringLiteral("passive"), 80000}, {QStringLiteral("hot"), 90000}, {QStringLiteral("critical"), 100000}};
    // A trip point counts as soon as it is reached: 79999 is still nominal and 80000 is fair.
    // 95000 has passed hot but not critical, which makes it serious. Without trip points no
    // temperature is more than nominal.
    EXPECT_EQ(LinuxPerformanceReadings::zoneState(79999, trips), QStringLiteral("nominal"));
    EXPECT_EQ(LinuxPerformanceReadings::zoneState(80000, trips), QStringLiteral("fair"));
    EXPECT_EQ(LinuxPerformanceReadings::zoneState(95000, trips), QStringLiteral("serious"));
    EXPECT_EQ(LinuxPerformanceReadings::zoneState(100000, trips), QStringLiteral("critical"));
    EXPECT_EQ(LinuxPerformanceReadings::zoneState(100000, {}), QStringLiteral("nominal"));

    QTemporaryDir root;
    writeLinuxTestFile(root, QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "40000\n");
    // Zone 1 is past its passive point of 80000 and so fair, while zone 0 is nominal; the worse of
    // the two is reported.
    writeLinuxTestFile(root, QStringLiteral("sys/class/thermal/thermal_zone1/temp"), "85000\n");
    writeLinuxTestFile(root, QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_0_type"), "passive\n");
    writeLinuxTestFile(root, QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_0_temp"), "80000\n");
    writeLinuxTestFile(root, QStringLiteral("sys/firmware/acpi/platform_profile"), "low-power\n");
    const LinuxPerformanceReadings readings(root.path());
    EXPECT_EQ(readings.thermalState(), QStringLiteral("fair"));
    EXPECT_TRUE(readings.lowPowerMode());
}

} // namespace
} // namespace Vorazar
