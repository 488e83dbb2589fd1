/*
 * Tests the planning of a transition as a table: each case pairs an input with the full plan
 * expected from it. The input holds the candidates in order of preference and flags for what the
 * window and desktop allow; the plan holds the steps to try, the reason to report and whether to
 * log at once. No window, service or scheduler takes part, so a case is only data. A write road or
 * a refusal ends the steps, while a native step may stand before one.
 */
#include "Core/Windows/WindowTransitionRoute.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::WindowTransitionRoute;
using Candidate = WindowTransitionCandidate;
using Reason = WindowAnimationFailureReason;

namespace {

// Every road a candidate list can lead to, the reason the write roads carry and when the log
// line goes out.
TEST(WindowTransitionRouteTest, TheRoadsTheCandidatesLeadTo)
{
    const Candidate proxy = Candidate::compositor(0.25);
    const Candidate sampled = Candidate::sampledAX(0.2, 30);
    const Candidate immediate = Candidate::immediateAX();
    const Candidate native = Candidate::native();
    // Expected steps are compared in order, each by road, candidate and refusal.
    struct Case {
        const char *name;
        Input input;
        QList<Step> steps;
        // The ineligibility the plan hands on, which can differ from the one put in, as in the row
        // of the desktop without a stage.
        std::optional<Reason> ineligibility;
        // Equals the ineligibility where there is one and is invalidRequest otherwise, even in the
        // rows that are refused: their cause stands in the step.
        Reason reason;
        // False in the rows whose list is empty or opens with a proxy or immediate candidate that
        // isn't refused; true in the others.
        bool logsAtOnce;
    };
    // The favourable baseline: the frame can be set and all a proxy needs is there. Native
    // recovery, the tile flag and the ineligibility keep their defaults, so a case that needs them
    // sets them itself.
    const auto input = [](QList<Candidate> candidates) {
        Input in;
        in.candidates = std::move(candidates);
        in.isFrameSettable = true;
        in.hasWindowID = true;
        in.hasProxyDisplay = true;
        in.screenRecordingPermitted = true;
        in.screenCaptureAvailable = true;
        return in;
    };
    // Takes the input by value and returns the changed copy, so a row shows just what sets it
    // apart from the baseline.
    const auto with = [](Input in, auto change) {
        change(in);
        return in;
    };
    // A step keeps the candidate it came from even when the road differs: a proxy without a window
    // ID becomes the immediate road, still with the proxy candidate. The first row lists proxy and
    // sampled but expects one step, as the sampled candidate isn't planned as a fallback.
    const Case cases[] = {
        {"the proxy", input({proxy, sampled}), {{Road::proxy, proxy, {}}}, {}, Reason::invalidRequest, false},
        {"no window for the proxy: written at once",
         with(input({proxy}), [](Input &in) { in.hasWindowID = false; }),
         {{Road::immediate, proxy, {}}},
         {},
         Reason::invalidRequest,
         false},
        {"no display to stage on: written at once",
         with(input({proxy}), [](Input &in) { in.hasProxyDisplay = false; }),
         {{Road::immediate, proxy, {}}},
         {},
         Reason::invalidRequest,
         false},
        {"sampled, carrying the ineligibility",
         with(input({sampled}), [](Input &in) { in.ineligibility = Reason::reduceMotion; }),
         {{Road::sampled, sampled, {}}},
         Reason::reduceMotion,
         Reason::reduceMotion,
         true},
        {"immediate", input({immediate}), {{Road::immediate, immediate, {}}}, {}, Reason::invalidRequest, false},
        {"a frame that cannot be set refuses the first write road",
         with(input({proxy, immediate}), [](Input &in) { in.isFrameSettable = false; }),
         {{Road::refused, proxy, Reason::frameNotSettable}},
         {},
         Reason::invalidRequest,
         true},
        {"a frame the window manager holds in its tile is refused so",
         with(input({proxy, immediate}),
              [](Input &in) {
                  // Both flags are set, and the tile gives the more exact reason: with the first
                  // alone, the row above expects frameNotSettable.
                  in.isFrameSettable = false;
                  in.frameHeldInTile = true;
              }),
         {{Road::refused, proxy, Reason::frameHeldInTile}},
         {},
         Reason::invalidRequest,
         true},
        {"native first, the write road after it",
         with(input({native, sampled}), [](Input &in) { in.hasNativeRecovery = true; }),
         {{Road::native, native, {}}, {Road::sampled, sampled, {}}},
         {},
         Reason::invalidRequest,
         true},
        {"native without a recovery is passed over",
         input({native, immediate}),
         {{Road::immediate, immediate, {}}},
         {},
         Reason::invalidRequest,
         true},
        {"only a native candidate and no recovery: nothing", input({native}), {}, {}, Reason::invalidRequest, true},
        {"no-op passed over",
         input({Candidate::noOp(), immediate}),
         {{Road::immediate, immediate, {}}},
         {},
         Reason::invalidRequest,
         true},
        {"blocked",
         input({Candidate::blocked()}),
         {{Road::refused, Candidate::blocked(), Reason::accessibilityDenied}},
         {},
         Reason::invalidRequest,
         true},
        {"blocked refuses even when the frame cannot be set",
         with(input({Candidate::blocked()}), [](Input &in) { in.isFrameSettable = false; }),
         {{Road::refused, Candidate::blocked(), Reason::accessibilityDenied}},
         {},
         Reason::invalidRequest,
         true},
        {"no candidates", input({}), {}, {}, Reason::invalidRequest, false},
        {"permission held but no capture: a desktop without a stage",
         with(input({sampled}),
              [](Input &in) {
                  // Denied recording contradicts the permission the baseline grants. With capture
                  // missing too, the plan replaces the reason by desktopWithoutStage.
                  in.ineligibility = Reason::screenRecordingDenied;
                  in.screenCaptureAvailable = false;
              }),
         {{Road::sampled, sampled, {}}},
         Reason::desktopWithoutStage,
         Reason::desktopWithoutStage,
         true},
        {"permission refused stays refused",
         with(input({sampled}),
              [](Input &in) {
                  // Same ineligibility and no capture, but here the permission really is missing,
                  // so the reason stands.
                  in.ineligibility = Reason::screenRecordingDenied;
                  in.screenRecordingPermitted = false;
                  in.screenCaptureAvailable = false;
              }),
         {{Road::sampled, sampled, {}}},
         Reason::screenRecordingDenied,
         Reason::screenRecordingDenied,
         true},
        {"another ineligibility without capture stays",
         with(input({sampled}),
              [](Input &in) {
                  // Only screenRecordingDenied is replaced; with the same two screen flags as in
                  // the desktop without a stage, crossDisplay passes through unchanged.
                  in.ineligibility = Reason::crossDisplay;
                  in.screenCaptureAvailable = false;
              }),
         {{Road::sampled, sampled, {}}},
         Reason::crossDisplay,
         Reason::crossDisplay,
         true},
    };
    for (const Case &c : cases) {
        // Names the row in each failure message, since all rows share the checks below.
        SCOPED_TRACE(c.name);
        const Plan planned = plan(c.input);
        // Must be an ASSERT, because the loop indexes both lists by the expected size. A mismatch
        // ends the whole test, so the later rows don't run.
        ASSERT_EQ(planned.steps.size(), c.steps.size());
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(planned.steps[i].road, c.steps[i].road) << i;
            EXPECT_EQ(planned.steps[i].candidate, c.steps[i].candidate) << i;
            EXPECT_EQ(planned.steps[i].refusal, c.steps[i].refusal) << i;
        }
        EXPECT_EQ(planned.ineligibility, c.ineligibility);
        EXPECT_EQ(planned.reason, c.reason);
        EXPECT_EQ(planned.logsAtOnce, c.logsAtOnce);
    }
}

} // namespace
