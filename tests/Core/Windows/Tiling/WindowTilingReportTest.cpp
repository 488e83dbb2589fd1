/*
 * Feeds hand-built Facts to WindowTilingReport::report and compares the three results: the text,
 * the animation outcome and the success flag. One good staged run is the baseline, and a case is
 * that baseline, or its copy without a stage, with the fields under test changed. The report is
 * worked out from its arguments, so no desktop, scheduler or window is set up.
 */
#include "Core/Windows/Tiling/WindowTilingReport.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Outcome = WindowTransitionAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using Facts = WindowTilingReport::Facts;

// What a finished run says and reports, from what it saw: the first failure names the text, the
// stage (or why there was none) names the outcome.
TEST(WindowTilingReportTest, AFinishedRunSaysAndReportsWhatItSaw)
{
    // The initialiser is positional, so a reordered or added field in Facts shifts these values
    // without a compile error where the types still fit.
    const Facts staged{true, true, true, true, 3, 3, false, std::nullopt, std::nullopt, Reason::unknown};
    // Takes the facts by value, so a case changes its own copy and the baseline stays good for the
    // next one.
    const auto with = [&](Facts facts, auto change) {
        change(facts);
        return facts;
    };
    Facts direct = staged;
    direct.staged = false;
    const struct {
        const char *name;
        Facts facts;
        QString text;
        Outcome outcome;
        bool succeeded;
    } cases[] = {
        {"staged, all well", staged, "Columns · 3 windows", Outcome::compositor(), true},
        {"not published", with(staged, [](Facts &f) { f.published = false; }), "Could not verify window display",
         Outcome::compositorFailed(Reason::commitNotVerified), false},
        {"motion cut short", with(staged, [](Facts &f) { f.motionFinished = false; }),
         "Could not finish window animation", Outcome::compositorFailed(Reason::animationInterrupted), false},
        {"two of three placed", with(staged, [](Facts &f) { f.placed = 2; }), "Tiled 2 of 3 windows",
         Outcome::compositorFailed(Reason::commitNotVerified), false},
        {"a write failed",
         with(staged,
              [](Facts &f) {
                  // Same count as the case before, so the text stays "Tiled 2 of 3 windows"; the
                  // write failure changes the reason from commitNotVerified to commitWriteFailed.
                  f.placed = 2;
                  f.writeFailure = true;
              }),
         "Tiled 2 of 3 windows", Outcome::compositorFailed(Reason::commitWriteFailed), false},
        {"not raised", with(staged, [](Facts &f) { f.windowsRaised = false; }), "Could not restore window order",
         Outcome::compositorFailed(Reason::commitWriteFailed), false},
        {"no stage: no motion to wait for",
         with(direct,
              [](Facts &f) {
                  // With a stage this flag alone fails the run; without one it is ignored and the
                  // run succeeds.
                  f.motionFinished = false;
                  f.fallbackReason = Reason::reduceMotion;
              }),
         "Columns · 3 windows", Outcome::immediate(Reason::reduceMotion), true},
        {"stage given up later",
         with(direct,
              [](Facts &f) {
                  // Both reasons are set, and the runtime one is reported ahead of the preparation
                  // one.
                  f.runtimeFallbackReason = Reason::sourceMoved;
                  f.preparationFailure = Reason::captureContention;
              }),
         "Columns · 3 windows", Outcome::immediateRecovery(Reason::sourceMoved), true},
        {"stage never prepared", with(direct, [](Facts &f) { f.preparationFailure = Reason::captureContention; }),
         "Columns · 3 windows", Outcome::immediateRecovery(Reason::captureContention), true},
        {"no compositing manager: written directly, as expected",
         with(direct, [](Facts &f) { f.preparationFailure = Reason::desktopWithoutStage; }), "Columns · 3 windows",
         Outcome::immediate(Reason::desktopWithoutStage), true},
        {"a stage given up on a desktop without one",
         with(direct,
              [](Facts &f) {
                  // On its own desktopWithoutStage gives a plain immediate outcome; a runtime
                  // reason beside it turns that into a recovery.
                  f.runtimeFallbackReason = Reason::stageUnavailable;
                  f.preparationFailure = Reason::desktopWithoutStage;
              }),
         "Columns · 3 windows", Outcome::immediateRecovery(Reason::stageUnavailable), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WindowTilingReport::Report report = WindowTilingReport::report(c.facts, QStringLiteral("Columns"));
        EXPECT_EQ(report.text, c.text);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.succeeded, c.succeeded);
    }
}
