#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorazar {

struct WindowTransitionReport;

// Counts by outcome, a ranking of failure reasons and median durations over a list of transition
// reports, and the plain-text block the diagnostics page copies. One report may count in several
// fields.
struct WindowTransitionSummary {
    struct ReasonCount {
        WindowAnimationFailureReason reason = WindowAnimationFailureReason::unknown;
        int count = 0;
        bool operator==(const ReasonCount &) const = default;
    };

    int transitions = 0;
    int compositorCompleted = 0;
    int nativeCompleted = 0;
    int expectedDegradations = 0;
    int animationFailures = 0;
    int sampledAccessibilityRuns = 0;
    int recoveries = 0;
    int cancelled = 0;
    int superseded = 0;
    int placementFailures = 0;
    int unverifiedPlacements = 0;
    int unexplainedFallbacks = 0;
    QList<ReasonCount> reasonCounts; // most frequent first, ties by raw value
    std::optional<double> medianPreparation; // seconds
    std::optional<double> medianAnimationSubmission;
    std::optional<double> medianRecovery;
    std::optional<double> medianTotal;
    std::optional<double> medianTotalWhileRecording;
    std::optional<double> medianTotalWithoutRecording;

    bool operator==(const WindowTransitionSummary &) const = default;

    static WindowTransitionSummary fromReports(const QList<WindowTransitionReport> &reports);

    // Lines joined by line feeds, no line feed after the last.
    QString reportText() const;

    // Median of the finite values; nothing when none is left.
    static std::optional<double> median(QList<double> values);
};

} // namespace Vorazar
