#pragma once

#include <QList>
#include <QString>

#include <ostream>

namespace Vorazar {

// One way a window's frame change can be shown.
struct WindowTransitionCandidate {
    enum class Kind {
        compositor, // screen-captured proxy animation; carries duration
        sampledAX, // sampled accessibility animation; carries duration and framesPerSecond
        native, // the application's own Window-menu placement
        immediateAX, // one immediate accessibility write
        noOp, // no frame change is needed
        blocked, // nothing may move the window
    };

    Kind kind = Kind::immediateAX;
    double duration = 0; // seconds; compositor and sampledAX only
    double framesPerSecond = 0; // sampledAX only

    static WindowTransitionCandidate compositor(double duration) { return {Kind::compositor, duration, 0}; }
    static WindowTransitionCandidate sampledAX(double duration, double framesPerSecond)
    {
        return {Kind::sampledAX, duration, framesPerSecond};
    }
    static WindowTransitionCandidate native() { return {Kind::native, 0, 0}; }
    static WindowTransitionCandidate immediateAX() { return {Kind::immediateAX, 0, 0}; }
    static WindowTransitionCandidate noOp() { return {Kind::noOp, 0, 0}; }
    static WindowTransitionCandidate blocked() { return {Kind::blocked, 0, 0}; }

    // The case and the payload values the case carries.
    bool operator==(const WindowTransitionCandidate &other) const;
};

QString toString(WindowTransitionCandidate::Kind kind);
// The case name with its labelled payload, e.g. "sampledAX(duration: 0.18, framesPerSecond: 30.0)".
QString toString(const WindowTransitionCandidate &candidate);
void PrintTo(const WindowTransitionCandidate &candidate, std::ostream *os);

// The caller's preference among the non-proxy ways: sampled frames, one write, or for windows
// dropped by Edge Snap or Snap Island a short sampled move only when no proxy can cover it.
enum class WindowTransitionFallbackMode {
    sampledAX,
    immediateAX,
    snapDrop,
};

QString toString(WindowTransitionFallbackMode mode);

// Orders the ways one frame change can be shown. Keeps no state and never fails.
namespace WindowTransitionPolicy {

struct Input {
    bool accessibilityGranted = false;
    bool animationsEnabled = false;
    bool reduceMotion = false;
    bool isSameDisplay = false; // start and target centres lie on one known display
    bool isExplicitDisplayMove = false;
    bool hasNativeRecovery = false;
    bool screenRecordingGranted = false;
    bool hasWindowID = false;
    WindowTransitionFallbackMode fallbackMode = WindowTransitionFallbackMode::sampledAX;
    bool isFrameSettable = false;
    bool isSourceOnDisplay = false; // one display stage can cover the start frame
    bool coversDisplayMove = false; // a multi-display proxy coverage exists for the move
    double duration = 0; // seconds, before clamping

    bool operator==(const Input &) const = default;
};

inline constexpr double durationFloor = 0.06;
inline constexpr double durationCeiling = 0.45;
inline constexpr double durationWhenNotANumber = 0.18;
inline constexpr double sampledFramesPerSecond = 30;
inline constexpr double snapDropDurationCap = 0.18;

// The ordered candidates; every list ends with immediateAX or is [blocked].
QList<WindowTransitionCandidate> candidates(const Input &input);

// 0.18 for not a number, otherwise limited to 0.06 ... 0.45.
double clampedDuration(double duration);

bool canSkipFrameWrite(bool framesMatch, bool hasPendingCommit);

// The candidate a failed proxy falls back to: the one after the compositor (skipping native
// unless allowed), blocked when none follows, the first candidate when there is no compositor.
WindowTransitionCandidate runtimeFailureFallback(const QList<WindowTransitionCandidate> &candidates, bool allowsNative);

} // namespace WindowTransitionPolicy

} // namespace Vorazar
