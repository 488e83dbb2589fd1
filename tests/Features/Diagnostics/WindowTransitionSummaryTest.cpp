/*
 * Builds transition reports by hand, folds them into a summary and checks the counts, the ranked
 * failure reasons, the medians and the text made from them. Reports come from one small helper and
 * pass through fromReports; the result is compared as a whole value or through reportText. Checks
 * whose text holds decimals or large counts run inside inBothLocales, because the text must read
 * the same there. The tests share no changing state, so their order does not matter.
 */
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Features/Diagnostics/WindowTransitionSummary.h"
#include "GermanLocale.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;
using Vorazar::Testing::inBothLocales;
using Reason = WindowAnimationFailureReason;
using Outcome = WindowTransitionAnimationOutcome;
using Placement = WindowPlacementOutcome;

namespace {

// Sets just the fields that the cases vary and leaves the rest at their defaults. The total is in
// seconds: 0.25 comes out as 250.0 ms in the text. The recording flag decides which of the two
// split total medians the report feeds.
WindowTransitionReport report(Placement placement, Outcome animation, std::optional<double> total = std::nullopt,
                              bool recording = false)
{
    WindowTransitionReport r;
    // Each call gets a new id, but counting does not depend on it: the large-count test passes
    // 1500 copies of one report, all with the same id, and expects 1500.
    r.transition.id = QUuid::createUuid();
    r.placement = placement;
    r.animation = animation;
    r.timings.total = total;
    r.diagnosticRecordingActive = recording;
    return r;
}

// Count lines are printed even when they are zero, while the reasons heading and the median lines
// are left out when there is nothing to show. The text ends without a newline.
const QString countLinesOfEmpty = QStringLiteral("Transitions: 0\n"
                                                 "Compositor completed: 0\n"
                                                 "System tiling: 0\n"
                                                 "Expected degradations: 0\n"
                                                 "Animation failures: 0\n"
                                                 "Sampled Accessibility runs: 0\n"
                                                 "Recoveries after a compositor attempt: 0\n"
                                                 "Cancelled: 0, superseded: 0\n"
                                                 "Placement failures: 0\n"
                                                 "Unverified placements: 0\n"
                                                 "Unexplained fallbacks: 0");

} // namespace

TEST(WindowTransitionSummary, EmptyListGivesOnlyTheCountLines)
{
    const auto summary = WindowTransitionSummary::fromReports({});
    EXPECT_EQ(summary, WindowTransitionSummary{});
    EXPECT_EQ(summary.reportText(), countLinesOfEmpty);
}

TEST(WindowTransitionSummary, EachReportCountsInEveryFieldItMatches)
{
    // Each case compares the complete summary, so a report that also raises a field it should not
    // touch fails as surely as one that misses a field.
    struct Case {
        const char *name;
        WindowTransitionReport report;
        WindowTransitionSummary expected;
    };
    // Starts from one transition because each case passes exactly one report; the callback then
    // sets the other fields that should differ from their defaults.
    const auto counts = [](auto fill) {
        WindowTransitionSummary s;
        s.transitions = 1;
        fill(s);
        return s;
    };
    const Case cases[] = {
        {"compositor placed", report(Placement::placed, Outcome::compositor()),
         counts([](auto &s) { s.compositorCompleted = 1; })},
        {"native recovery placed", report(Placement::placed, Outcome::nativeRecovery(Reason::windowNotInCatalog)),
         counts([](auto &s) {
             // One report can raise several fields. The completion count needs a successful
             // placement: the native case below, whose placement failed, raises placementFailures
             // alone.
             s.nativeCompleted = 1;
             s.animationFailures = 1;
             s.recoveries = 1;
             s.reasonCounts = {{Reason::windowNotInCatalog, 1}};
         })},
        {"native failed", report(Placement::failed, Outcome::native()),
         counts([](auto &s) { s.placementFailures = 1; })},
        {"expected immediate", report(Placement::placed, Outcome::immediate(Reason::reduceMotion)),
         counts([](auto &s) { s.expectedDegradations = 1; })},
        {"expected immediate not placed", report(Placement::cancelled, Outcome::immediate(Reason::reduceMotion)),
         counts([](auto &s) { s.cancelled = 1; })},
        {"unexpected immediate", report(Placement::placed, Outcome::immediate(Reason::displayUnavailable)),
         counts([](auto &s) {
             // The reason decides how an immediate placement counts. reduceMotion is an expected
             // degradation and stays out of reasonCounts, while displayUnavailable is a failure
             // and is listed. An expected one also has to be placed: with a cancelled placement it
             // raises only the cancelled count.
             s.animationFailures = 1;
             s.reasonCounts = {{Reason::displayUnavailable, 1}};
         })},
        {"sampled without reason", report(Placement::unverified, Outcome::sampled(Reason::unknown)),
         counts([](auto &s) {
             // An unknown reason is still ranked like any other, and is counted as unexplained on
             // top of that.
             s.animationFailures = 1;
             s.sampledAccessibilityRuns = 1;
             s.unexplainedFallbacks = 1;
             s.unverifiedPlacements = 1;
             s.reasonCounts = {{Reason::unknown, 1}};
         })},
        {"sampled recovery superseded",
         report(Placement::superseded, Outcome::sampledRecovery(Reason::multiWindowArrangement)), counts([](auto &s) {
             // The placement outcome does not hide the animation failure: a superseded run still
             // counts as failed, sampled and recovered.
             s.animationFailures = 1;
             s.sampledAccessibilityRuns = 1;
             s.recoveries = 1;
             s.superseded = 1;
             s.reasonCounts = {{Reason::multiWindowArrangement, 1}};
         })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowTransitionSummary::fromReports({c.report}), c.expected);
    }
}

TEST(WindowTransitionSummary, ReasonsRankByCountThenRawValue)
{
    QList<WindowTransitionReport> reports;
    // The two reasons tie at three each, and screenshotTimeout is appended first. Expecting
    // captureContention ahead of it shows that the tie is broken by the reason's raw value and not
    // by the order of the input.
    for (int i = 0; i < 3; ++i) {
        reports.append(report(Placement::placed, Outcome::compositorFailed(Reason::screenshotTimeout)));
        reports.append(report(Placement::placed, Outcome::sampled(Reason::captureContention)));
    }
    reports.append(report(Placement::placed, Outcome::sampledRecovery(Reason::animationInterrupted)));
    for (int i = 0; i < 4; ++i)
        reports.append(report(Placement::placed, Outcome::immediateRecovery(Reason::stageUnavailable)));
    reports.append(report(Placement::placed, Outcome::immediate(Reason::animationsDisabled))); // no failure

    const auto summary = WindowTransitionSummary::fromReports(reports);
    const QList<WindowTransitionSummary::ReasonCount> expected = {
        {Reason::stageUnavailable, 4},
        {Reason::captureContention, 3},
        {Reason::screenshotTimeout, 3},
        {Reason::animationInterrupted, 1},
    };
    EXPECT_EQ(summary.reasonCounts, expected);
    // The leading newline in the pattern makes sure that the heading starts a line of its own.
    EXPECT_TRUE(summary.reportText().contains("\nFailure reasons:\n"
                                              "  stage_unavailable: 4\n"
                                              "  capture_contention: 3\n"
                                              "  screenshot_timeout: 3\n"
                                              "  animation_interrupted: 1"));
}

TEST(WindowTransitionSummary, MediansDropNonFiniteValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Having no values and having no finite values give the same empty result, so no made-up zero
    // can reach the text.
    EXPECT_EQ(WindowTransitionSummary::median({}), std::nullopt);
    EXPECT_EQ(WindowTransitionSummary::median({inf, nan}), std::nullopt);
    EXPECT_EQ(WindowTransitionSummary::median({0.3, 0.1, 0.2}), 0.2);
    // Dropping the infinity leaves 0.1, 0.2, 0.3 and 0.4, and the mean of the middle two is 0.25.
    // Had it been kept, the middle of five values would be 0.3.
    EXPECT_EQ(WindowTransitionSummary::median({0.4, 0.1, inf, 0.3, 0.2}), 0.25);
    // NaN has to go before sorting, since it compares false with every number and would break the
    // ordering that a sort relies on.
    EXPECT_EQ(WindowTransitionSummary::median({-inf, 5, nan}), 5);
}

TEST(WindowTransitionSummary, TextListsEveryPresentMedianInItsOrder)
{
    auto recorded = report(Placement::placed, Outcome::compositor(), 0.25, true);
    // Only this report has a preparation time, so its 0.0125 s is the median, 12.5 ms. Counting
    // the other report as zero would halve it.
    recorded.timings.preparation = 0.0125;
    recorded.timings.animationSubmission = 0.00025; // 0.25 ms, an exact tie: printf rounds to even
    // The totals 0.25 s and 0.5 s give a median of 375.0 ms; split by recording, each group holds
    // one value, 250.0 and 500.0 ms.
    auto plain = report(Placement::placed, Outcome::compositor(), 0.5);
    plain.timings.recovery = 1234.56789;
    const auto summary = WindowTransitionSummary::fromReports({recorded, plain});
    // The summary is computed once, outside the callback, so only the formatting is repeated here.
    inBothLocales([&] {
        EXPECT_EQ(summary.reportText(),
                  "Transitions: 2\n"
                  "Compositor completed: 2\n"
                  "System tiling: 0\n"
                  "Expected degradations: 0\n"
                  "Animation failures: 0\n"
                  "Sampled Accessibility runs: 0\n"
                  "Recoveries after a compositor attempt: 0\n"
                  "Cancelled: 0, superseded: 0\n"
                  "Placement failures: 0\n"
                  "Unverified placements: 0\n"
                  "Unexplained fallbacks: 0\n"
                  "Median preparation: 12.5 ms\n"
                  "Median time to animation submission: 0.2 ms\n"
                  "Median recovery: 1234567.9 ms\n"
                  "Median total: 375.0 ms\n"
                  "Median total while recording: 250.0 ms\n"
                  "Median total without recording: 500.0 ms");
    });
}

TEST(WindowTransitionSummary, LargeCountsHaveNoGroupSeparators)
{
    QList<WindowTransitionReport> reports(1500, report(Placement::placed, Outcome::compositor()));
    inBothLocales([&] {
        // 1500 is large enough for a grouping separator to appear if the formatting followed a
        // locale that uses one.
        const QString text = WindowTransitionSummary::fromReports(reports).reportText();
        EXPECT_TRUE(text.startsWith("Transitions: 1500\nCompositor completed: 1500\n")) << text.toStdString();
    });
}
