#pragma once

#include "Features/Animations/WindowTransitionPolicy.h"
#include "Features/Diagnostics/WindowAnimationFailureReason.h"

#include <QList>

#include <optional>

namespace Vorazar {

// The way one frame change goes once the transition policy has ordered its candidates: the
// roads to try in turn, the reason the frame-write roads carry and when the log line goes out.
// Keeps no state.
namespace WindowTransitionRoute {

struct Input {
    QList<WindowTransitionCandidate> candidates; // as the transition policy orders them
    bool isFrameSettable = false;
    // Not settable because the window manager holds the window in a tile of its own.
    bool frameHeldInTile = false;
    bool hasWindowID = false;
    bool hasProxyDisplay = false;
    bool hasNativeRecovery = false;
    // The first proxy check that failed, as the eligibility check answers it.
    std::optional<WindowAnimationFailureReason> ineligibility;
    bool screenRecordingPermitted = false; // the permission alone, whether or not capture works
    bool screenCaptureAvailable = false;
};

enum class Road {
    proxy, // the compositor's proxy animation
    sampled, // sampled frame writes
    immediate, // one immediate write
    native, // the application's own placement; when it declines, the next step is tried
    refused, // reported refused with the step's refusal
};

struct Step {
    Road road = Road::refused;
    WindowTransitionCandidate candidate;
    std::optional<WindowAnimationFailureReason> refusal; // refused steps only

    bool operator==(const Step &) const = default;
};

struct Plan {
    // Why the proxy is not used; a permission held on a desktop with nowhere to present a proxy
    // (on X11: no compositing manager runs) is that desktop, not a refused permission.
    std::optional<WindowAnimationFailureReason> ineligibility;
    // Carried by the sampled and immediate roads.
    WindowAnimationFailureReason reason = WindowAnimationFailureReason::invalidRequest;
    // The log line goes out at once; otherwise the proxy or immediate road writes it.
    bool logsAtOnce = false;
    // Tried in order: every step but the last is a native one. None: refused, unreported.
    QList<Step> steps;

    bool operator==(const Plan &) const = default;
};

Plan plan(const Input &input);

} // namespace WindowTransitionRoute

} // namespace Vorazar
