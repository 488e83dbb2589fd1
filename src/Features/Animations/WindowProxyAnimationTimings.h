#pragma once

#include "Features/Diagnostics/WindowTransitionReport.h"

#include <optional>

namespace Vorazar {

// The measured phases of one proxy transition, in seconds; each absent until measured.
struct WindowProxyAnimationTimings {
    std::optional<double> preparation;
    std::optional<double> animationSubmission;
    std::optional<double> preflight;
    std::optional<double> capture;
    std::optional<double> stage;
    std::optional<double> presentation;

    bool operator==(const WindowProxyAnimationTimings &) const = default;

    // The report's phases: nothing without timings or when none of the last four was measured.
    static std::optional<WindowTransitionPhases> phases(const std::optional<WindowProxyAnimationTimings> &timings);

    // The preparation time of a tiling report: absent when the proxy path cannot be attempted,
    // 0 when an already presented stage is reused, else the elapsed time.
    static std::optional<double> tilingPreparation(bool canAttemptCompositor, bool reusesPresentedStage,
                                                   double elapsed);
};

} // namespace Vorazar
