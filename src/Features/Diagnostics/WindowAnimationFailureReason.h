#pragma once

#include "Shared/EnumCases.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// Why a window transition did not use the proxy animation, fell back, or failed. The declaration
// order is part of the format (allCases lists it); the raw value is the case name in snake case.
enum class WindowAnimationFailureReason {
    // eligibility
    unknown,
    accessibilityDenied,
    screenRecordingDenied,
    animationsDisabled,
    reduceMotion,
    explicitDisplayMove,
    crossDisplay,
    unsupportedWindow,
    frameNotSettable,
    // The window manager holds the window in a tile of its own that no request releases.
    frameHeldInTile,
    missingWindowIdentity,
    displayUnavailable,
    sourceOffDisplay,
    invalidRequest,
    interruptedWithoutProxy,
    multiWindowArrangement,
    layoutUnresolved,
    noFocusedWindow,
    // The desktop has nowhere to present a proxy (no compositing manager runs, or one of a
    // Wayland session draws the desktop): moves are animated by sampled frame writes there.
    desktopWithoutStage,
    // preparation
    captureContention,
    catalogError,
    catalogTimeout,
    catalogRefreshError,
    catalogRefreshTimeout,
    windowNotInCatalog,
    captureConfigurationUnavailable,
    captureStartRejected,
    screenshotError,
    screenshotTimeout,
    emptyCapture,
    shadowMeasurementFailed,
    geometryUnavailable,
    stageUnavailable,
    windowIdentityLost,
    sourceMoved,
    // commit
    commitSourceChanged,
    commitWriteFailed,
    commitNotVerified,
    animationInterrupted,
    finalFrameMismatch,
    retargetUnavailable,
    retargetGeometryUnavailable,
    // A tiling waited past its deadline for the run before it to end, or for its stage's motion.
    predecessorTimeout,
    motionTimeout,
};

inline constexpr std::size_t windowAnimationFailureReasonCount = 44;

inline constexpr std::array<WindowAnimationFailureReason, windowAnimationFailureReasonCount>
    allWindowAnimationFailureReasons = enumCases<WindowAnimationFailureReason, windowAnimationFailureReasonCount>();

// Where in the proxy path a reason arises; written into event details as its raw value.
enum class WindowAnimationFailurePhase {
    eligibility,
    preparation,
    commit,
};

QString rawValue(WindowAnimationFailureReason reason); // "reduce_motion"
QString toString(WindowAnimationFailureReason reason); // the case name, "reduceMotion"
// Exact, case-sensitive match of a raw value; anything else is no reason.
std::optional<WindowAnimationFailureReason> windowAnimationFailureReasonFromRawValue(QStringView rawValue);

WindowAnimationFailurePhase phase(WindowAnimationFailureReason reason);
// A setting, a permission or the kind of request makes the fallback the normal result.
bool isExpected(WindowAnimationFailureReason reason);

QString rawValue(WindowAnimationFailurePhase phase); // "eligibility", "preparation", "commit"
QString toString(WindowAnimationFailurePhase phase); // same as rawValue

// For GoogleTest failure messages.
void PrintTo(WindowAnimationFailureReason reason, std::ostream *os);
void PrintTo(WindowAnimationFailurePhase phase, std::ostream *os);

} // namespace Vorazar
