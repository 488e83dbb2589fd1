/*
 * Checks how an animation request is rewritten for a new target or source, how a first outcome is
 * merged with that of a recovery, and how phase timings are reduced. retargeted() and restarted()
 * return changed copies, so tests keep the original to compare with. A thrown duration is distance
 * / velocity x 1.25, limited by baseDuration; without a velocity baseDuration applies alone.
 */
#include "Features/Animations/WindowProxyAnimationOutcome.h"
#include "Features/Animations/WindowProxyAnimationRequest.h"
#include "Features/Animations/WindowProxyAnimationTimings.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

// Only x differs, so the distances can be read off: 600 points from the start to requestTarget and
// 1200 to farTarget.
const Rect requestStart{0, 0, 400, 300};
const Rect requestTarget{600, 0, 400, 300};
const Rect farTarget{1200, 0, 400, 300};

// A thrown request whose duration was already shortened by momentum.
WindowProxyAnimationRequest thrownRequest()
{
    // The stored 0.2 is not what the formula gives for 600 points at 3000 points per second
    // (0.25), so a kept duration can be told from a recomputed one. Each call draws a new QUuid,
    // so compare a derived request with the one it came from.
    return WindowProxyAnimationRequest::make(7, 1, requestStart, requestTarget, 900, 0.2, 0.3, 64, {Rect{1, 2, 3, 4}},
                                             WindowTransitionIdentifier{QUuid::createUuid(), std::nullopt, false}, 12.5,
                                             4242, MotionVector{3000, 0}, MotionVector{1, 0});
}

TEST(WindowProxyAnimationRequest, BaseDurationDefaultsToTheDuration)
{
    const auto request = WindowProxyAnimationRequest::make(7, 1, requestStart, requestTarget, 900, 0.25, std::nullopt,
                                                           64, {}, WindowTransitionIdentifier{});
    EXPECT_EQ(request.baseDuration, 0.25);
}

TEST(WindowProxyAnimationRequest, RetargetedKeepsMomentumOnlyForTheSameTarget)
{
    const auto request = thrownRequest();
    // std::nullopt keeps the present display, so this and the explicit 1 below both name the
    // unchanged target, and even the shortened 0.2 survives.
    const auto same = request.retargeted(requestTarget, std::nullopt);
    EXPECT_EQ(same, request);
    EXPECT_EQ(request.retargeted(requestTarget, 1), request);

    // The frame is the same, but another display already counts as a new target: both vectors go
    // and the duration returns from 0.2 to the base 0.3.
    const auto otherDisplay = request.retargeted(requestTarget, 2);
    EXPECT_EQ(otherDisplay.displayID, 2u);
    EXPECT_EQ(otherDisplay.duration, 0.3);
    EXPECT_EQ(otherDisplay.releaseVelocity, std::nullopt);
    EXPECT_EQ(otherDisplay.assistingDirection, std::nullopt);

    const auto moved = request.retargeted(farTarget, std::nullopt);
    EXPECT_EQ(moved.targetFrameAccessibility, farTarget);
    EXPECT_EQ(moved.startFrameAccessibility, requestStart);
    EXPECT_EQ(moved.displayID, 1u);
    EXPECT_EQ(moved.duration, 0.3);
    // Everything else is kept.
    EXPECT_EQ(moved.transition, request.transition);
    EXPECT_EQ(moved.pendingCommitFramesAccessibility, request.pendingCommitFramesAccessibility);
    EXPECT_EQ(moved.ownerProcessIdentifier, 4242);
    EXPECT_EQ(moved.requestedAt, 12.5);
    EXPECT_EQ(moved.backdropPadding, 64);
}

TEST(WindowProxyAnimationRequest, RetargetedWithVectorsRecomputesFromTheBase)
{
    const auto request = thrownRequest();
    // This overload takes both vectors from its arguments, even for the unchanged target. A
    // direction without a velocity shortens nothing.
    const auto noVelocity = request.retargeted(requestTarget, std::nullopt, std::nullopt, MotionVector{1, 0});
    EXPECT_EQ(noVelocity.duration, 0.3);
    EXPECT_EQ(noVelocity.assistingDirection, MotionVector(1, 0));

    // 1200 points at 4500 points per second: 1200 / 4500 x 1.25 = 0.333, limited by the base 0.3.
    const auto thrown = request.retargeted(farTarget, 3, MotionVector{4500, 0}, std::nullopt);
    EXPECT_EQ(thrown.duration, 0.3);
    EXPECT_EQ(thrown.displayID, 3u);
    EXPECT_EQ(thrown.baseDuration, 0.3);
    EXPECT_EQ(thrown.releaseVelocity, MotionVector(4500, 0));
    EXPECT_EQ(thrown.assistingDirection, std::nullopt);
    // 600 points at 4500: 0.1667.
    EXPECT_NEAR(request.retargeted(requestTarget, std::nullopt, MotionVector{4500, 0}, std::nullopt).duration,
                600.0 / 4500 * 1.25, 1e-12);
}

TEST(WindowProxyAnimationRequest, RestartedFromANewSource)
{
    const auto request = thrownRequest();
    // Halfway to x 600, so 300 points remain and the duration becomes 0.125. Unlike a retarget
    // without vectors, a restart keeps velocity and direction.
    const Rect observed{300, 0, 400, 300};
    const auto restarted = request.restarted(observed);
    EXPECT_EQ(restarted.startFrameAccessibility, observed);
    EXPECT_EQ(restarted.targetFrameAccessibility, requestTarget);
    EXPECT_EQ(restarted.displayID, 1u);
    EXPECT_EQ(restarted.releaseVelocity, request.releaseVelocity);
    EXPECT_EQ(restarted.assistingDirection, request.assistingDirection);
    EXPECT_EQ(restarted.baseDuration, 0.3);
    // Along the assisting direction (1, 0) at 3000 points per second over 300 points.
    EXPECT_NEAR(restarted.duration, 300.0 / 3000 * 1.25, 1e-12);

    auto unthrown = request;
    // The direction stays set, yet without a velocity the shorter distance does not scale the
    // duration.
    unthrown.releaseVelocity.reset();
    EXPECT_EQ(unthrown.restarted(observed).duration, 0.3);
}

TEST(WindowProxyAnimationOutcome, RequiresRestaging)
{
    EXPECT_TRUE(Outcome::committedFrame(requestTarget, Reason::commitNotVerified).requiresRestaging());
    EXPECT_TRUE(Outcome::unavailable(Reason::stageUnavailable).requiresRestaging());
    EXPECT_FALSE(Outcome::captureFailed(Reason::emptyCapture).requiresRestaging());
    EXPECT_FALSE(Outcome::commitFailed(Reason::commitWriteFailed).requiresRestaging());
    EXPECT_FALSE(Outcome::completed().requiresRestaging());
    EXPECT_FALSE(Outcome::cancelled().requiresRestaging());
}

TEST(WindowProxyAnimationOutcome, ResolvingRecovery)
{
    const Outcome committed = Outcome::committedFrame(requestTarget, Reason::commitNotVerified);
    struct Case {
        const char *name;
        Outcome first;
        // With neither a recovery nor an observed frame, a committed outcome cannot be confirmed
        // and becomes commitFailed with its own reason.
        std::optional<Outcome> recovery;
        std::optional<Rect> observed;
        Outcome expected;
    };
    // After a committed frame, a recovery that could not capture or was unavailable becomes
    // commitFailed with the recovery's reason, even if the observed frame is on target. Without a
    // recovery the observed frame decides: 4 points off passes, 5 does not. The distance is
    // measured from the target passed in: the frame 5 off is only 2 from the one committed at 3
    // and still fails.
    const Case cases[] = {
        {"completed yields to the recovery", Outcome::completed(), Outcome::cancelled(), requestTarget,
         Outcome::cancelled()},
        {"cancelled yields to the recovery", Outcome::cancelled(), Outcome::completed(), requestTarget,
         Outcome::completed()},
        {"no recovery keeps the first", Outcome::unavailable(Reason::crossDisplay), std::nullopt, std::nullopt,
         Outcome::unavailable(Reason::crossDisplay)},
        {"committed without recovery or observation", committed, std::nullopt, std::nullopt,
         Outcome::commitFailed(Reason::commitNotVerified)},
        {"committed and observed on target", committed, std::nullopt, requestTarget.offsetBy(4, 0),
         Outcome::completed()},
        {"committed 3 off, observed 5 off",
         Outcome::committedFrame(requestTarget.offsetBy(3, 0), Reason::finalFrameMismatch), std::nullopt,
         requestTarget.offsetBy(5, 0), Outcome::commitFailed(Reason::finalFrameMismatch)},
        {"recovery could not capture", committed, Outcome::captureFailed(Reason::screenshotTimeout), requestTarget,
         Outcome::commitFailed(Reason::screenshotTimeout)},
        {"recovery unavailable", committed, Outcome::unavailable(Reason::stageUnavailable), requestTarget,
         Outcome::commitFailed(Reason::stageUnavailable)},
        {"recovery completed", committed, Outcome::completed(), std::nullopt, Outcome::completed()},
        {"recovery commit failed", committed, Outcome::commitFailed(Reason::commitWriteFailed), requestTarget,
         Outcome::commitFailed(Reason::commitWriteFailed)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.first.resolvingRecovery(c.recovery, c.observed, requestTarget), c.expected);
    }
    // Equality must cover the reason, or the table could not tell which one was kept.
    EXPECT_NE(Outcome::commitFailed(Reason::commitWriteFailed), Outcome::commitFailed(Reason::commitNotVerified));
    EXPECT_EQ(toString(committed), QStringLiteral("committedFrame((600, 0, 400, 300), commitNotVerified)"));
}

TEST(WindowProxyAnimationTimings, PhasesAndTilingPreparation)
{
    EXPECT_EQ(WindowProxyAnimationTimings::phases(std::nullopt), std::nullopt);
    WindowProxyAnimationTimings timings;
    timings.preparation = 0.1;
    // preparation alone yields no phases; one measured phase such as capture does, and unmeasured
    // ones stay std::nullopt rather than 0.
    EXPECT_EQ(WindowProxyAnimationTimings::phases(timings), std::nullopt);
    timings.capture = 0.02;
    const auto phases = WindowProxyAnimationTimings::phases(timings);
    ASSERT_TRUE(phases);
    EXPECT_EQ(phases->capture, 0.02);
    EXPECT_EQ(phases->preflight, std::nullopt);

    // No value and zero differ: the first flag off gives std::nullopt, both on give 0.0, and only
    // the first on passes 0.4 through.
    EXPECT_EQ(WindowProxyAnimationTimings::tilingPreparation(false, true, 0.4), std::nullopt);
    EXPECT_EQ(WindowProxyAnimationTimings::tilingPreparation(true, true, 0.4), 0.0);
    EXPECT_EQ(WindowProxyAnimationTimings::tilingPreparation(true, false, 0.4), 0.4);
}

} // namespace
} // namespace Vorazar
