#pragma once

#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// How much of the window's shadow a proxy capture keeps, and what a run does when its capture
// turns out not to fit. Pure.
namespace WindowProxyPreparationRecovery {

// The situation to decide on.
struct Failure {
    enum class Kind {
        // The capture kept the shadow margin but no shadow was measured in it.
        shadowMeasurementFailed,
        // The window is found elsewhere than the capture assumed (accessibility space).
        sourceMoved,
    };
    Kind kind = Kind::shadowMeasurementFailed;
    Rect observed = Rect::null();
    Rect requested = Rect::null();

    static Failure shadowMeasurementFailed() { return {}; }
    static Failure sourceMoved(Rect observed, Rect requested) { return {Kind::sourceMoved, observed, requested}; }
};

enum class Decision { retry, proceed, fail };

// The least budget a shadowless recapture is started with, in seconds.
inline constexpr double minimumRetryBudget = 0.03;
// How far an observed window may outgrow the captured content, in points per side.
inline constexpr double sourceSizeTolerance = 4;

// A missing shadow is retried with at least 0.03 s left (finite). A moved window proceeds when
// the capture scales to fit or the observed size is at most 4 points above the captured content
// size (the requested size when none is given); unusable frames or sizes fail. The remaining
// budget is read only for the shadow, the size and scalesToFit only for a move.
Decision decision(const Failure &failure, double remainingBudget, std::optional<Size> capturedContentSize,
                  bool scalesToFit);

inline constexpr double shadowPadding = 64;

// 64 points when the window starts wholly on the display, else 0.
double sourceShadowPadding(const Rect &sourceFrame, const Rect &displayFrame);
// Whether the window's frame grown by the padding on every side lies on the display.
bool shadowCanvasIsOnDisplay(const Rect &sourceFrame, const Rect &displayFrame, double padding);

} // namespace WindowProxyPreparationRecovery

} // namespace Vorazar
