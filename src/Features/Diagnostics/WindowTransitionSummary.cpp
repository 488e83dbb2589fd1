/*
 * Condenses a list of transition reports into counters, a ranking of failure reasons and median
 * durations, and prints them as plain text. fromReports walks the list once, adding to the
 * counters directly and collecting durations in separate lists, then ranks and takes medians after
 * the loop. The counters overlap, so they need not add up to the number of transitions. Durations
 * stay in seconds until reportText formats them; it computes nothing new from the reports.
 */
#include "Features/Diagnostics/WindowTransitionSummary.h"

#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Shared/Format.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Vorazar {

// The list is taken by value because it is filtered and sorted in place; the caller's order is
// left alone.
std::optional<double> WindowTransitionSummary::median(QList<double> values)
{
    // This has to come before the sort: a nan breaks the ordering std::sort requires, which would
    // make its behaviour undefined.
    values.removeIf([](double value) { return !std::isfinite(value); });
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // For 1, 2, 4, 9 middle is 2, and the values at 1 and 2 average to 3. For three values middle
    // is 1, the centre one.
    const qsizetype middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle - 1] + values[middle]) * 0.5;
}

WindowTransitionSummary WindowTransitionSummary::fromReports(const QList<WindowTransitionReport> &reports)
{
    using Kind = WindowTransitionAnimationOutcome::Kind;
    WindowTransitionSummary summary;
    summary.transitions = int(reports.size());
    QMap<WindowAnimationFailureReason, int> reasons;
    QList<double> preparations, submissions, recoveries, totals, totalsRecording, totalsNotRecording;

    for (const auto &report : reports) {
        const auto kind = report.animation.kind();
        const auto reason = report.animation.reason();
        const bool placed = report.placement == WindowPlacementOutcome::placed;
        const bool failure = report.isAnimationFailure();

        // Each condition is a bool added as 0 or 1. A compositor run counts whatever became of the
        // placement, while a native one counts only if the window was placed.
        summary.compositorCompleted += kind == Kind::compositor;
        summary.nativeCompleted += placed && (kind == Kind::native || kind == Kind::nativeRecovery);
        // The failure test keeps this counter and animationFailures apart: one report cannot raise
        // both.
        summary.expectedDegradations += placed && reason && isExpected(*reason) && !failure;
        summary.animationFailures += failure;
        summary.sampledAccessibilityRuns += report.animation.usedSampledAccessibility();
        summary.recoveries += report.animation.isRecovery();
        // These four go by the placement, not by the animation kinds of the same names, so a
        // report raises at most one of them.
        summary.cancelled += report.placement == WindowPlacementOutcome::cancelled;
        summary.superseded += report.placement == WindowPlacementOutcome::superseded;
        summary.placementFailures += report.placement == WindowPlacementOutcome::failed;
        summary.unverifiedPlacements += report.placement == WindowPlacementOutcome::unverified;
        // An absent reason compares unequal to unknown, so outcomes that carry no reason are not
        // counted.
        summary.unexplainedFallbacks += reason == WindowAnimationFailureReason::unknown;

        // A reason on an outcome that is no failure (an expected immediate write) ranks nothing.
        if (failure && reason)
            ++reasons[*reason];

        const auto &timings = report.timings;
        if (timings.preparation)
            preparations.append(*timings.preparation);
        if (timings.animationSubmission)
            submissions.append(*timings.animationSubmission);
        if (timings.recovery)
            recoveries.append(*timings.recovery);
        if (timings.total) {
            // Each total is filed twice, once for the overall median and once by whether a
            // recording was active.
            totals.append(*timings.total);
            (report.diagnosticRecordingActive ? totalsRecording : totalsNotRecording).append(*timings.total);
        }
    }

    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        summary.reasonCounts.append({it.key(), it.value()});
    // std::sort does not keep the order of equal elements, so ties are settled by the raw text.
    // Reasons are keys of a map, so none appears twice.
    std::sort(summary.reasonCounts.begin(), summary.reasonCounts.end(), [](const auto &a, const auto &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return rawValue(a.reason) < rawValue(b.reason);
    });

    summary.medianPreparation = median(preparations);
    summary.medianAnimationSubmission = median(submissions);
    summary.medianRecovery = median(recoveries);
    summary.medianTotal = median(totals);
    summary.medianTotalWhileRecording = median(totalsRecording);
    summary.medianTotalWithoutRecording = median(totalsNotRecording);
    return summary;
}

QString WindowTransitionSummary::reportText() const
{
    // These eleven lines are printed even when a counter is zero; the reasons and medians below
    // appear only when there is something to show.
    QStringList lines{
        QStringLiteral("Transitions: %1").arg(transitions),
        QStringLiteral("Compositor completed: %1").arg(compositorCompleted),
        QStringLiteral("System tiling: %1").arg(nativeCompleted),
        QStringLiteral("Expected degradations: %1").arg(expectedDegradations),
        QStringLiteral("Animation failures: %1").arg(animationFailures),
        QStringLiteral("Sampled Accessibility runs: %1").arg(sampledAccessibilityRuns),
        QStringLiteral("Recoveries after a compositor attempt: %1").arg(recoveries),
        QStringLiteral("Cancelled: %1, superseded: %2").arg(cancelled).arg(superseded),
        QStringLiteral("Placement failures: %1").arg(placementFailures),
        QStringLiteral("Unverified placements: %1").arg(unverifiedPlacements),
        QStringLiteral("Unexplained fallbacks: %1").arg(unexplainedFallbacks),
    };
    if (!reasonCounts.isEmpty()) {
        lines.append(QStringLiteral("Failure reasons:"));
        for (const auto &entry : reasonCounts)
            lines.append(QStringLiteral("  %1: %2").arg(rawValue(entry.reason)).arg(entry.count));
    }
    const std::pair<const char *, std::optional<double>> medians[] = {
        {"Median preparation", medianPreparation},
        {"Median time to animation submission", medianAnimationSubmission},
        {"Median recovery", medianRecovery},
        {"Median total", medianTotal},
        {"Median total while recording", medianTotalWhileRecording},
        {"Median total without recording", medianTotalWithoutRecording},
    };
    // A median without samples leaves its line out instead of showing zero. Values are passed in
    // seconds, so 0.25 is printed as 250.0 ms.
    for (const auto &[label, seconds] : medians) {
        if (seconds)
            lines.append(QStringLiteral("%1: %2 ms").arg(QLatin1StringView(label), Format::milliseconds(*seconds)));
    }
    return lines.join(u'\n');
}

} // namespace Vorazar
