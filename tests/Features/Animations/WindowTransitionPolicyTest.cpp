/*
 * Checks how a window transition picks its ways of moving a window and what it falls back to when
 * one fails at run time. The policy turns an input of permissions, settings and display facts into
 * an ordered list of candidates, best first. Each row starts from an input where everything allows
 * the compositor and changes a few fields, so the expected list shows what those fields cost.
 * Further tests cover the duration limits, the choice after a failure, and the text and equality
 * of candidates.
 */
#include "Features/Animations/WindowTransitionPolicy.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

using Candidate = WindowTransitionCandidate;
using Mode = WindowTransitionFallbackMode;

// Everything that lets a proxy run on one display.
WindowTransitionPolicy::Input proxyReady()
{
    // The flags for reduced motion, native recovery, explicit display moves and coverage are not
    // set here. The rows switch them on, so they count on these starting as false.
    WindowTransitionPolicy::Input input;
    input.accessibilityGranted = true;
    input.animationsEnabled = true;
    input.isSameDisplay = true;
    input.screenRecordingGranted = true;
    input.hasWindowID = true;
    input.isFrameSettable = true;
    input.isSourceOnDisplay = true;
    input.fallbackMode = Mode::sampledAX;
    // Inside the allowed range, so it appears unchanged in the candidates unless a row or a rule
    // replaces it.
    input.duration = 0.25;
    return input;
}

TEST(WindowTransitionPolicy, Candidates)
{
    struct Case {
        const char *name;
        std::function<void(WindowTransitionPolicy::Input &)> change;
        QList<Candidate> expected;
    };
    // The comparison includes the order. In each row that is not blocked the immediate write comes
    // last, as the way out that needs no animation.
    const Case cases[] = {
        {"proxy first, then sampled",
         [](auto &) {},
         {Candidate::compositor(0.25), Candidate::sampledAX(0.25, 30), Candidate::immediateAX()}},
        {"no accessibility blocks everything", [](auto &i) { i.accessibilityGranted = false; }, {Candidate::blocked()}},
        {"animations off", [](auto &i) { i.animationsEnabled = false; }, {Candidate::immediateAX()}},
        {"reduce motion with native",
         [](auto &i) {
             // Reduced motion drops the compositor and the sampled animation but leaves the native
             // one, if there is one.
             i.reduceMotion = true;
             i.hasNativeRecovery = true;
         },
         {Candidate::native(), Candidate::immediateAX()}},
        {"reduce motion without native", [](auto &i) { i.reduceMotion = true; }, {Candidate::immediateAX()}},
        {"cross-display snap drop without coverage",
         [](auto &i) {
             // The snap drop animates across displays for 0.18 seconds, not for the 0.25 that was
             // requested.
             i.isSameDisplay = false;
             i.fallbackMode = Mode::snapDrop;
         },
         {Candidate::sampledAX(0.18, 30), Candidate::immediateAX()}},
        {"cross-display snap drop with reduce motion",
         [](auto &i) {
             i.isSameDisplay = false;
             i.fallbackMode = Mode::snapDrop;
             i.reduceMotion = true;
         },
         {Candidate::immediateAX()}},
        {"cross-display sampled without coverage",
         [](auto &i) { i.isSameDisplay = false; },
         {Candidate::immediateAX()}},
        {"explicit display move without coverage",
         [](auto &i) { i.isExplicitDisplayMove = true; },
         {Candidate::immediateAX()}},
        {"explicit display move with coverage",
         [](auto &i) {
             // Coverage makes up for both display conditions, so the compositor returns although
             // source and target are on different displays.
             i.isExplicitDisplayMove = true;
             i.isSameDisplay = false;
             i.isSourceOnDisplay = false;
             i.coversDisplayMove = true;
         },
         {Candidate::compositor(0.25), Candidate::sampledAX(0.25, 30), Candidate::immediateAX()}},
        {"snap drop on one display: no sampled candidate",
         [](auto &i) {
             // On one display a snap drop offers no sampled animation, and native recovery stands
             // directly behind the compositor.
             i.fallbackMode = Mode::snapDrop;
             i.hasNativeRecovery = true;
         },
         {Candidate::compositor(0.25), Candidate::native(), Candidate::immediateAX()}},
        {"snap drop with the source off one display",
         [](auto &i) {
             // Losing the compositor brings the sampled candidate back, again with the snap drop's
             // own 0.18.
             i.fallbackMode = Mode::snapDrop;
             i.isSourceOnDisplay = false;
         },
         {Candidate::sampledAX(0.18, 30), Candidate::immediateAX()}},
        {"no screen recording",
         [](auto &i) {
             i.screenRecordingGranted = false;
             i.fallbackMode = Mode::immediateAX;
         },
         {Candidate::immediateAX()}},
        {"frame not settable ends the list",
         [](auto &i) {
             // Rules out both the compositor and the sampled animation at once. Native recovery
             // does not depend on it.
             i.isFrameSettable = false;
             i.hasNativeRecovery = true;
         },
         {Candidate::native(), Candidate::immediateAX()}},
        {"duration clamped",
         [](auto &i) { i.duration = 2; },
         {Candidate::compositor(0.45), Candidate::sampledAX(0.45, 30), Candidate::immediateAX()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh input for each row, so no change carries over to the next.
        auto input = proxyReady();
        c.change(input);
        EXPECT_EQ(WindowTransitionPolicy::candidates(input), c.expected);
    }
}

TEST(WindowTransitionPolicy, ClampedDuration)
{
    // NaN gets 0.18, a value inside the range, unlike WindowProxyRetargetMotion::duration(), which
    // answers 0.06. Infinite values are clamped to the nearer bound.
    EXPECT_EQ(WindowTransitionPolicy::clampedDuration(std::numeric_limits<double>::quiet_NaN()), 0.18);
    EXPECT_EQ(WindowTransitionPolicy::clampedDuration(0.01), 0.06);
    EXPECT_EQ(WindowTransitionPolicy::clampedDuration(2), 0.45);
    EXPECT_EQ(WindowTransitionPolicy::clampedDuration(0.3), 0.3);
    EXPECT_EQ(WindowTransitionPolicy::clampedDuration(-std::numeric_limits<double>::infinity()), 0.06);
    EXPECT_TRUE(WindowTransitionPolicy::canSkipFrameWrite(true, false));
    EXPECT_FALSE(WindowTransitionPolicy::canSkipFrameWrite(true, true));
}

TEST(WindowTransitionPolicy, RuntimeFailureFallback)
{
    const QList<Candidate> full{Candidate::compositor(0.2), Candidate::native(), Candidate::sampledAX(0.2, 30),
                                Candidate::immediateAX()};
    // The flag says whether the native candidate may follow a failed compositor. With false the
    // search passes over it to the sampled one.
    EXPECT_EQ(WindowTransitionPolicy::runtimeFailureFallback(full, true), Candidate::native());
    EXPECT_EQ(WindowTransitionPolicy::runtimeFailureFallback(full, false), Candidate::sampledAX(0.2, 30));
    // Nothing usable is left behind the compositor, and the answer is then blocked instead of the
    // compositor again.
    EXPECT_EQ(WindowTransitionPolicy::runtimeFailureFallback({Candidate::compositor(0.2)}, true), Candidate::blocked());
    EXPECT_EQ(WindowTransitionPolicy::runtimeFailureFallback({Candidate::compositor(0.2), Candidate::native()}, false),
              Candidate::blocked());
    // A list that starts with the native candidate yields it even with the flag false.
    EXPECT_EQ(WindowTransitionPolicy::runtimeFailureFallback({Candidate::native(), Candidate::immediateAX()}, false),
              Candidate::native());
}

TEST(WindowTransitionPolicy, CandidateTextAndEquality)
{
    EXPECT_EQ(toString(Candidate::sampledAX(0.18, 30)), "sampledAX(duration: 0.18, framesPerSecond: 30.0)");
    EXPECT_EQ(toString(Candidate::compositor(0.45)), "compositor(duration: 0.45)");
    // The text keeps enough digits to give back the same double, so 0.1 + 0.2 is not shortened to
    // 0.3, while the whole number 30 gets a decimal place.
    EXPECT_EQ(toString(Candidate::compositor(0.1 + 0.2)), "compositor(duration: 0.30000000000000004)");
    EXPECT_EQ(toString(Candidate::immediateAX()), "immediateAX");
    EXPECT_EQ(toString(Mode::snapDrop), "snapDrop");
    EXPECT_NE(Candidate::sampledAX(0.18, 30), Candidate::sampledAX(0.18, 60));
    // The kind takes part in the comparison, not just the duration and the frame rate.
    EXPECT_NE(Candidate::compositor(0.18), Candidate::sampledAX(0.18, 0));
}

} // namespace
} // namespace Vorazar
