#pragma once

#include "Features/Animations/WindowProxyAnimationOutcome.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

namespace WindowAnimationPresentation {

// The steps that bring a window and its frozen proxy back to one frame when a redirected proxy
// cannot go on, in the order the two sequences below fix. They know nothing of stages or
// windows. Frames are in accessibility space.
struct RetargetFrameSteps {
    std::function<bool()> isCurrent;
    // Freezes the proxy where it stands; its content frame, or nothing.
    std::function<std::optional<Rect>()> freezePresentation;
    // The real window's listed frame, or nothing.
    std::function<std::optional<Rect>()> readUnderlyingFrame;
    std::function<QCoro::Task<WindowProxyAnimationCommitResult>(Rect source, Rect target)> commit;
    // The frame to restore for a frozen one, or nothing.
    std::function<std::optional<Rect>(Rect frozen)> normalizePresentation;
    std::function<QCoro::Task<bool>(Rect source, Rect restoration)> prepareRestoration;
    // Moves the proxy onto the restoration frame when it is not there yet.
    std::function<QCoro::Task<bool>()> settlePresentation;
    std::function<void(Rect)> commitDidPublish;
    // Between two reads of the published frame; false stops. Absent: one display frame.
    std::function<QCoro::Task<bool>()> pause;
};

// Freezes the proxy and restores the frame derived from where it froze: cancelled when stopped
// or not current at the start, unavailable when either step gives nothing.
QCoro::Task<WindowProxyAnimationOutcome> preserveRetargetFrame(Scheduler &scheduler,
                                                               WindowAnimationFailureReason reason,
                                                               RetargetFrameSteps steps, std::stop_token token = {});

// Prepares the restoration, commits the window there, confirms within five reads that it is
// listed there, publishes it and settles the proxy on it; committedFrame with the given reason
// on success. After every wait a stopped or no longer current caller gets cancelled before the
// wait's answer is looked at. A sourceChanged commit answers unavailable although the write may
// have landed in part: no caller may read it as "nothing written".
QCoro::Task<WindowProxyAnimationOutcome> restoreRetargetFrame(Scheduler &scheduler, Rect restoration,
                                                              WindowAnimationFailureReason reason,
                                                              RetargetFrameSteps steps, std::stop_token token = {});

} // namespace WindowAnimationPresentation

} // namespace Vorazar
