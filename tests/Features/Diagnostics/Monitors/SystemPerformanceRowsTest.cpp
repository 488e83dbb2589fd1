/*
 * Checks how a performance sample becomes rows of text and how the copy button's title behaves
 * after a copy. The rows come from one call that takes an optional sample and a stall length in
 * milliseconds. The feedback runs on a virtual clock, so its two seconds pass without waiting.
 */
#include "Features/Diagnostics/Monitors/SystemPerformanceRows.h"

#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(SystemPerformanceRowsTest, TenRowsOnlyOnceASampleExists)
{
    // A stall length alone gives no rows: the 250 ms is dropped when there is no sample.
    EXPECT_TRUE(systemPerformanceRows(std::nullopt, 250).isEmpty());
    const SystemPerformanceEvent sample(QDateTime(), QStringLiteral("performance_snapshot"),
                                        {{QStringLiteral("footprint_mb"), QStringLiteral("12.5")},
                                         {QStringLiteral("thermal_state"), QStringLiteral("fair")}});
    const auto rows = systemPerformanceRows(sample, 0);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0], (SystemPerformanceRow{QStringLiteral("App CPU"), QStringLiteral("Unavailable")}));
    EXPECT_EQ(rows[2], (SystemPerformanceRow{QStringLiteral("App memory"), QStringLiteral("12.5 MB")}));
    EXPECT_EQ(rows[6].value, QStringLiteral("fair"));
    // The sample carries no redraw count, yet this row reads 0, unlike the CPU row, which reads
    // Unavailable.
    EXPECT_EQ(rows[8], (SystemPerformanceRow{QStringLiteral("Active redraw captures"), QStringLiteral("0")}));
    EXPECT_EQ(rows[9], (SystemPerformanceRow{QStringLiteral("Last detected stall"), QStringLiteral("0 ms")}));
    // The fraction is dropped from the text: 100.4 reads as 100 ms.
    EXPECT_EQ(systemPerformanceRows(sample, 100.4)[9].value, QStringLiteral("100 ms"));
}

TEST(PerformanceCopyFeedbackTest, ShowsCopiedForTwoSecondsAndNothingWhenTheWriteFails)
{
    VirtualScheduler scheduler;
    PerformanceCopyFeedback feedback(scheduler);
    QString clipboard;
    int changes = 0;
    feedback.onChange = [&] { ++changes; };
    feedback.copy(QStringLiteral("history"), [&](const QString &text) {
        clipboard = text;
        return true;
    });
    EXPECT_EQ(clipboard, QStringLiteral("history"));
    EXPECT_EQ(feedback.buttonTitle(), QStringLiteral("Performance history copied"));
    // 1.999 s is just inside the limit; the next 0.001 s reaches it exactly and brings the first
    // title back.
    scheduler.advance(1.999);
    EXPECT_TRUE(feedback.copied());
    scheduler.advance(0.001);
    EXPECT_EQ(feedback.buttonTitle(), QStringLiteral("Copy Performance History"));
    // One change when the title switches to copied, one when it switches back.
    EXPECT_EQ(changes, 2);

    feedback.copy(QStringLiteral("x"), [](const QString &) { return false; });
    EXPECT_FALSE(feedback.copied());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    feedback.copy(QStringLiteral("x"), [](const QString &) { return true; });
    // The copy before this one left a reset pending; the failure must drop that as well, or a
    // timer would outlive the feedback.
    feedback.copy(QStringLiteral("x"), [](const QString &) { return false; });
    EXPECT_FALSE(feedback.copied()) << "a failed write ends the feedback at once";
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace Vorazar
