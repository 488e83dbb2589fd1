/*
 * Sends single-window commands through the window manager service on a simulated desktop and
 * checks their course: status text, reports, events in order, refusals and the completion call.
 * For a placement, perform() only starts the work; the report and the completion follow as the
 * scheduler runs, so tests drain it or step it until a report arrives. A command that fails before
 * it writes anything, for lack of a window or of a settable position, is complete when perform()
 * returns. A set of parameterised tests then holds late landings, finished moves and moves cut
 * short to one rule for what counts as being on target.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/WindowManagerServiceProbe.h"

#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Shared/InMemoryLogSink.h"

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;
using Animation = WindowTransitionAnimationOutcome;
using Reason = WindowAnimationFailureReason;

namespace {

class WindowCommandDispatcherTest : public Testing::WindowTransitionFixture {
protected:
    // The frame windows are created with, also given to layoutFrame() to work out the expected
    // target. A window still at this frame has not been moved.
    const Rect start{100, 100, 800, 600};
};

TEST_F(WindowCommandDispatcherTest, ALayoutPlacesTheFocusedWindowAndCompletesAfterItsLastEvent)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    QList<WindowAction> requested;
    QList<WindowAction> applied;
    s.setOnActionRequested([&](WindowAction action) { requested << action; });
    s.setOnLayoutApplied([&](WindowAction action) { applied << action; });
    CompletionLog done;

    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX, completion(done)));
    EXPECT_EQ(done.calls, 0) << "a placement completes when its transition ends";
    scheduler.runUntilIdle();

    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf, start));
    EXPECT_EQ(s.lastActionDescription().value(), QStringLiteral("Left Half"));
    EXPECT_EQ(requested, QList<WindowAction>{WindowAction::leftHalf});
    EXPECT_EQ(applied, QList<WindowAction>{WindowAction::leftHalf});
    // The whole sequence is compared, so order matters: the action's two events enclose the
    // layout's, and those enclose the transition's.
    EXPECT_EQ(eventNames(),
              (QStringList{"action_requested", "layout_requested", "transition_selected", "transition_finished",
                           "layout_finished", "action_finished"}));
    const IssueDemoEvent &finished = events.last();
    EXPECT_EQ(finished.details.value(QStringLiteral("action")), QStringLiteral("leftHalf"));
    EXPECT_EQ(finished.details.value(QStringLiteral("succeeded")), QStringLiteral("true"));
    EXPECT_EQ(finished.details.value(QStringLiteral("result")), QStringLiteral("Left Half"));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.value, true);
    EXPECT_EQ(done.eventsBefore, events.size()) << "the completion comes after \"action_finished\"";
}

TEST_F(WindowCommandDispatcherTest, WithoutAFocusedWindowTheCommandFailsWithItsText)
{
    struct Case {
        bool trusted;
        QString text;
        Reason reason;
    };
    // Neither case adds a window. With accessibility denied as well, the missing permission is the
    // reason given, not the missing window.
    const Case cases[] = {
        {true, QStringLiteral("No focused window"), Reason::noFocusedWindow},
        {false, QStringLiteral("Accessibility permission required"), Reason::accessibilityDenied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        events.clear();
        reports.clear();
        desktop.setAccessibilityTrusted(c.trusted);
        CompletionLog done;

        // The scheduler is not run in this test: the report, the events and the completion must
        // all be there when perform() returns.
        EXPECT_FALSE(
            service().perform(WindowAction::maximize, WindowTransitionFallbackMode::sampledAX, completion(done)));

        EXPECT_EQ(service().lastActionDescription().value(), c.text);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, Outcome::failed);
        EXPECT_EQ(reports[0].animation, Animation::immediate(c.reason));
        // Nothing was aimed at, read or written, so these fields are empty optionals and not zero
        // frames or an empty error list.
        EXPECT_EQ(reports[0].transition.supersedes, std::nullopt);
        EXPECT_EQ(reports[0].targetFrame, std::nullopt);
        EXPECT_EQ(reports[0].observedFrame, std::nullopt);
        EXPECT_EQ(reports[0].accessibilityWriteErrors, std::nullopt);
        // The layout events are absent because the command fails before it gets as far as a
        // layout.
        EXPECT_EQ(eventNames(), (QStringList{"action_requested", "transition_finished", "action_finished"}));
        EXPECT_EQ(events.last().details.value(QStringLiteral("result")), c.text);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.value, false);
        EXPECT_EQ(done.eventsBefore, events.size());
    }
}

// A split step that finds no window ends the step still being written: the next press starts
// afresh instead of continuing from it.
TEST_F(WindowCommandDispatcherTest, ASplitStepWithoutAWindowEndsThePendingStep)
{
    addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    Testing::WindowManagerServiceProbe probe(s);
    // The scheduler is not run after this press, so its step is still pending when the second
    // press arrives.
    ASSERT_TRUE(s.perform(WindowAction::cycleLeftSplit, WindowTransitionFallbackMode::immediateAX));
    ASSERT_TRUE(probe.isSplitCyclePending());

    // The window stays open; without accessibility the service can no longer find it.
    desktop.setAccessibilityTrusted(false);
    EXPECT_FALSE(s.perform(WindowAction::cycleLeftSplit, WindowTransitionFallbackMode::immediateAX));
    EXPECT_FALSE(probe.isSplitCyclePending());
    scheduler.runUntilIdle();
}

// A window whose position cannot be set is not moved: the chooser refuses and says why.
TEST_F(WindowCommandDispatcherTest, AFrameThatCannotBeSetIsRefused)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start, .positionSettable = false});
    CompletionLog done;
    EXPECT_FALSE(service().perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX, completion(done)));

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::frameNotSettable));
    // The target had been worked out before the refusal, so the report names it although the
    // window stays at `start`.
    EXPECT_EQ(reports[0].targetFrame, layoutFrame(WindowAction::rightHalf, start));
    // Unlike a command without a window, this one gets as far as a layout, and the layout's end is
    // logged as not succeeded.
    const auto finished = eventsNamed(QStringLiteral("layout_finished"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].details.value(QStringLiteral("succeeded")), QStringLiteral("false"));
    EXPECT_EQ(window.frame(), start);
    EXPECT_EQ(done.value, false);
}

// A placement the window manager refuses, whether it will not let the window move or takes the
// write and leaves the window where it was, is told in the status text and sent to whoever shows
// it; a placement that succeeds sends nothing.
struct RefusalCase {
    const char *name;
    bool positionSettable;
    bool ignoresFrameWrites;
    // The exact text the user should get; empty when the placement succeeds.
    std::optional<QString> told;
    // Last and defaulted, so that cases that have nothing to do with the side tile can leave it
    // out.
    bool heldInTile = false;
};

class WindowPlacementRefusalTest
    : public WindowCommandDispatcherTest
    , public ::testing::WithParamInterface<RefusalCase> {};

// Runs one right-half command per case and checks that the signal, the status text and the
// action's logged result all agree.
TEST_P(WindowPlacementRefusalTest, APlacementTheWindowManagerRefusesIsToldToTheUser)
{
    const RefusalCase &c = GetParam();
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc",
                                                            .frame = start,
                                                            .positionSettable = c.positionSettable,
                                                            .heldInTile = c.heldInTile,
                                                            .ignoresFrameWrites = c.ignoresFrameWrites});
    WindowManagerService &s = service();
    QStringList sent;
    const Subscription subscription =
        s.placementRefused.connect([&](const PlacementRefusal &refusal) { sent << refusal.text; });

    s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();

    // An expected text must be sent exactly once, and a successful placement must send nothing.
    EXPECT_EQ(sent, c.told ? QStringList{*c.told} : QStringList{});
    EXPECT_EQ(s.lastActionDescription().value(), c.told.value_or(QStringLiteral("Right Half")));
    // Both sides must agree: the window is still at `start` exactly when a refusal is expected.
    // One line thus covers the refused cases and the placed one.
    EXPECT_EQ(window.frame() == start, c.told.has_value());
    const auto finished = eventsNamed(QStringLiteral("action_finished"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].details.value(QStringLiteral("result")), s.lastActionDescription().value());
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacementRefusalTest,
    ::testing::Values(
        RefusalCase{"NotMovable", false, false, QStringLiteral("The window manager does not let this window move")},
        RefusalCase{"WriteNotTaken", true, true, QStringLiteral("The window manager did not put the window there")},
        RefusalCase{"HeldInTile", true, false,
                    QStringLiteral("The window manager holds the window in its side tile: drag it away from the "
                                   "edge, or press the window manager's tile key (Super+Left or Super+Right) again, "
                                   "then try again"),
                    true},
        RefusalCase{"Placed", true, false, std::nullopt}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// A write the window manager carries out only after the placement gave up (it was stopped, and
// let go on): the failure stays in the log, and a later line says the window landed. One that
// never lands says nothing more.
TEST_F(WindowCommandDispatcherTest, AWriteCarriedOutLateIsLoggedAsLanded)
{
    SimWindow &window =
        addApplication("editor").addWindow({.title = "Doc", .frame = start, .ignoresFrameWrites = true});
    WindowManagerService &s = service();
    QList<QUuid> journalled;
    s.setPlacementEnvironment({.recordLateLanding = [&](const QUuid &id, Rect) { journalled << id; }});
    s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX);
    // Moves time on in steps of 0.01, at most 100 of them, and stops at the first report. Draining
    // the scheduler instead could use up the time in which a late landing is still watched for.
    for (int step = 0; step < 100 && reports.empty(); ++step)
        scheduler.advance(0.01);
    ASSERT_EQ(reports.size(), 1);
    ASSERT_EQ(reports[0].placement, WindowPlacementOutcome::failed);
    // The window has not moved yet, so time passing must not produce the line by itself.
    scheduler.advance(1);
    EXPECT_TRUE(eventsNamed(QStringLiteral("transition_landed_late")).isEmpty());

    // Moves the window from outside the service, as the window manager would when it carries out
    // the old write. `ignoresFrameWrites` does not stand in the way of this call.
    window.setFrame(layoutFrame(WindowAction::rightHalf, start));
    scheduler.advance(2);
    const auto landed = eventsNamed(QStringLiteral("transition_landed_late"));
    ASSERT_EQ(landed.size(), 1);
    EXPECT_EQ(landed[0].details.value(QStringLiteral("transition_id")), uuidText(reports[0].transition.id));
    EXPECT_EQ(journalled, QList<QUuid>{reports[0].transition.id});
    scheduler.advance(60);
    EXPECT_EQ(eventsNamed(QStringLiteral("transition_landed_late")).size(), 1) << "told once";
    // The late landing adds an event and a journal entry but no second report: the placement stays
    // reported as failed.
    EXPECT_EQ(reports.size(), 1);
}

// Where a window lands late, by the window manager's own hand.
struct LateLandingCase {
    std::string name;
    Size cell; // the window's size steps; 0: free
    bool aboutItsRounding; // lands about its rounding of the target's size, not the size itself
    // The zero defaults let a case write {} for a landing exactly at the target or at its
    // rounding.
    struct {
        double x = 0, y = 0, width = 0, height = 0;
    } offset; // from the target (or its rounding)
};

// GoogleTest finds this overload through the argument's type and prints the case by name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const LateLandingCase &c, std::ostream *os) { *os << c.name; }

// Builds 37 cases: five written by hand around the 4 point rule, then 32 drawn at random. Among
// the five, an offset of 3 in all four values is still on target, while 5 in x alone is not.
std::vector<LateLandingCase> lateLandingCases()
{
    std::vector<LateLandingCase> cases{
        {"TerminalACellShort", {7, 13}, true, {}},
        {"FreeWindowTwentyShort", {}, false, {0, 0, -20, -20}},
        {"TerminalTwoCellsShort", {7, 13}, true, {0, 0, -7, -13}},
        {"FreeWindowThreeOff", {}, false, {3, -3, -3, 3}},
        {"FreeWindowFiveAcross", {}, false, {5, 0, 0, 0}},
    };
    // The fixed seed repeats the same cases on each run, so a failing "Seeded" name can be run
    // again. The distribution's algorithm is left to the standard library, so another library may
    // draw different cases.
    std::mt19937 random(188);
    // Both bounds are included: (0, 1) is a coin toss, and (0, 2) picks one of the three spreads.
    const auto between = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
    for (int i = 0; i < 32; ++i) {
        const bool stepped = between(0, 1) == 1;
        const Size cell = stepped ? Size{double(between(5, 13)), double(between(5, 19))} : Size{};
        const int spread = std::array{4, 8, 24}[between(0, 2)]; // within the rule, about it, far off
        // Braced initialisers are evaluated from left to right, so the draws happen in a fixed
        // order. The coin for landing about the rounding is tossed for stepped windows only, so
        // adding or moving a draw changes all the cases after it.
        cases.push_back({"Seeded" + std::to_string(i),
                         cell,
                         stepped && between(0, 1) == 1,
                         {double(between(-spread, spread)), double(between(-spread, spread)),
                          double(between(-spread, spread)), double(between(-spread, spread))}});
    }
    return cases;
}

// Shared by three tests that reach the verdict by different routes. landing() works out the
// expected answer for itself, so the service is compared with a separate statement of the rule.
class WindowLateLandingTest
    : public WindowCommandDispatcherTest
    , public ::testing::WithParamInterface<LateLandingCase> {
protected:
    // Where the case's window lands about `target`, and whether that is the target by the rule
    // every move and tiling ends by: within 4 points of it, or of the size the window rounds it to
    // (a terminal's cells), never a fixed margin short of it.
    std::pair<Rect, bool> landing(const SimWindow &window, const Rect &target) const
    {
        const LateLandingCase &c = GetParam();
        // Empty when the window has no rounded size to offer; the target's own size is then the
        // only one to measure against.
        const std::optional<Size> rounded = window.steppedSize(target.size);
        const Size about = c.aboutItsRounding && rounded ? *rounded : target.size;
        const Rect frame{target.minX() + c.offset.x, target.minY() + c.offset.y, about.width + c.offset.width,
                         about.height + c.offset.height};
        // Position is measured from the target itself, and the caller chooses just the size to
        // compare with. The limit is inclusive, so a difference of 4 passes and 5 fails.
        const auto within4 = [&](Size size) {
            return std::abs(frame.minX() - target.minX()) <= 4 && std::abs(frame.minY() - target.minY()) <= 4
                && std::abs(frame.width() - size.width) <= 4 && std::abs(frame.height() - size.height) <= 4;
        };
        // Either size will do, but width and height must both fit the same one. A width near the
        // target's with a height that is only near the rounded one does not count.
        return {frame, within4(target.size) || (rounded && within4(*rounded))};
    }
};

TEST_P(WindowLateLandingTest, ALateLandingIsTheTargetByTheRuleOfEveryMove)
{
    // The ignored write makes the placement fail first, which leaves the service watching for a
    // late landing. The size steps come from the case.
    SimWindow &window = addApplication("editor").addWindow(
        {.title = "Doc", .frame = start, .sizeIncrement = GetParam().cell, .ignoresFrameWrites = true});
    WindowManagerService &s = service();
    QList<PlacementRefusal> refused, withdrawn;
    const Subscription refusing =
        s.placementRefused.connect([&](const PlacementRefusal &refusal) { refused << refusal; });
    const Subscription subscription =
        s.placementLandedLate.connect([&](const PlacementRefusal &refusal) { withdrawn << refusal; });
    s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX);
    for (int step = 0; step < 100 && reports.empty(); ++step)
        scheduler.advance(0.01);
    ASSERT_EQ(reports.size(), 1);
    ASSERT_EQ(reports[0].placement, WindowPlacementOutcome::failed);
    ASSERT_TRUE(reports[0].targetFrame);
    // Taken from the report, so the window is placed around the very frame the service is waiting
    // for.
    const Rect target = *reports[0].targetFrame;

    const auto [at, landed] = landing(window, target);
    window.setFrame(at);
    // A window that landed off target must stay without an event for this whole stretch, not just
    // for the first check.
    scheduler.advance(40);
    EXPECT_EQ(eventsNamed(QStringLiteral("transition_landed_late")).size(), landed ? 1 : 0)
        << toString(at).toStdString() << " for " << toString(target).toStdString();
    ASSERT_EQ(withdrawn.size(), landed ? 1 : 0);
    // Withdrawn as the refusal of this window in this move.
    if (landed) {
        ASSERT_EQ(refused.size(), 1);
        // The withdrawal must equal the refusal sent earlier, so that whoever shows the message
        // can tell which one to take back.
        EXPECT_EQ(withdrawn[0], refused[0]);
        EXPECT_EQ(withdrawn[0].window, window.handle().id);
        EXPECT_EQ(withdrawn[0].transition, reports[0].transition.id);
    }
}

// A move whose writes all answered is placed by the same rule, where its window is read at the
// end: a window manager that stopped answers every write and moves nothing.
TEST_P(WindowLateLandingTest, AMoveWhoseWritesAnsweredIsPlacedByTheSameRule)
{
    const LateLandingCase &c = GetParam();
    // This window would accept writes, but none is sent: the test puts it where the case says and
    // reports the transition's end itself.
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start, .sizeIncrement = c.cell});
    WindowManagerService &s = service();
    const Rect target = layoutFrame(WindowAction::rightHalf, start);
    const auto [at, landed] = landing(window, target);
    window.setFrame(at);
    // `succeeded` is true in every case, so the verdict has to come from the observed frame: an
    // offset of 5 in x is reported as failed although the writes answered.
    s.reportTransitionFinished(
        s.beginTransition(std::nullopt), scheduler.uptime(), Animation::sampledRecovery(Reason::commitNotVerified),
        {.succeeded = true, .targetFrame = target, .observedFrame = at, .window = window.handle()});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, landed ? Outcome::placed : Outcome::failed)
        << toString(at).toStdString() << " for " << toString(target).toStdString();
}

// A move cut short (a display it watched went away) is placed by the same rule where its window is
// read back, cancelled elsewhere.
TEST_P(WindowLateLandingTest, AMoveCutShortIsPlacedByTheSameRule)
{
    SimWindow &window =
        addApplication("editor").addWindow({.title = "Doc", .frame = start, .sizeIncrement = GetParam().cell});
    WindowManagerService &s = service();
    const Rect target = layoutFrame(WindowAction::rightHalf, start);
    const auto [at, landed] = landing(window, target);
    window.setFrame(at);
    // Ends the transition by the other reporting call. The observed frame travels with the
    // window's handle, because a frame alone does not tell in what steps the window's size
    // changes.
    s.reportTransitionEnded(s.beginTransition(std::nullopt), scheduler.uptime(), target, std::nullopt, std::nullopt,
                            WindowObservedFrame{window.handle(), at});
    ASSERT_EQ(reports.size(), 1);
    // On target the result is the same as for a finished move; off target it is cancelled where
    // the finished move is failed.
    EXPECT_EQ(reports[0].placement, landed ? Outcome::placed : Outcome::cancelled)
        << toString(at).toStdString() << " for " << toString(target).toStdString();
}

// Runs the 37 cases through each of the three tests above, 111 in all.
INSTANTIATE_TEST_SUITE_P(Cases, WindowLateLandingTest, ::testing::ValuesIn(lateLandingCases()),
                         [](const ::testing::TestParamInfo<LateLandingCase> &info) { return info.param.name; });

// A command that fails for a reason of ours keeps its own text and sends no refusal.
TEST_F(WindowCommandDispatcherTest, AFailureOfOursIsNoRefusal)
{
    WindowManagerService &s = service();
    QStringList sent;
    const Subscription subscription =
        s.placementRefused.connect([&](const PlacementRefusal &refusal) { sent << refusal.text; });
    // No window was added, so the command fails before the window manager has been asked for
    // anything.
    s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX);
    EXPECT_EQ(s.lastActionDescription().value(), QStringLiteral("No focused window"));
    EXPECT_TRUE(sent.isEmpty());
}

// Each report is a "Windowing" line of the system log and, when it reads back, a record of the
// animation event log.
TEST_F(WindowCommandDispatcherTest, ReportsReachTheWindowingLogAndTheAnimationEventLog)
{
    // Both the service and the animation log write to this one sink, so the records are told apart
    // by category below.
    InMemoryLogSink log;
    AnimationDiagnostics animationLog(log, [] { return AnimationLogEnvironment{}; });
    WindowManagerService::Collaborators collaborators;
    collaborators.log = &log;
    collaborators.animationDiagnostics = &animationLog;
    preferences.preferNativeWindowTiling = false; // the frame write is the first candidate
    addApplication("editor").addWindow({.title = "Doc", .frame = start});
    service(std::move(collaborators)).perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    QStringList windowing;
    QStringList animation;
    for (const LogRecord &record : log.records()) {
        if (record.category == QStringLiteral("Windowing"))
            windowing << record.message;
        else if (record.category == QStringLiteral("AnimationFailures"))
            animation << record.message;
    }
    // One line for the candidate that was tried and one for the end of the transition.
    ASSERT_EQ(windowing.size(), 2);
    // Only the beginning is compared, as the rest of the line varies from run to run; the finish
    // line can be checked in full against the report.
    EXPECT_TRUE(windowing[0].startsWith(QStringLiteral("Transition candidate=immediateAX start=")))
        << windowing[0].toStdString();
    EXPECT_EQ(windowing[1], QStringLiteral("Transition finished ") + reports[0].logDescription());
    ASSERT_EQ(animation.size(), 1);
    EXPECT_TRUE(animation[0].contains(QStringLiteral("\"event\":\"transition_finished\"")))
        << animation[0].toStdString();
}

// The immediate path sends the frame write before it writes the transition's log line.
TEST_F(WindowCommandDispatcherTest, TheImmediateTransitionLogsAfterItsWriteIsSent)
{
    // A sink that looks at the window at the moment a candidate line is written. That fixes the
    // order of write and log line, which the end result alone would not show.
    struct FrameAtLogSink final : LogSink {
        // Filled in below, once the window exists. It must be set before the first candidate line
        // arrives, because calling an empty std::function throws.
        std::function<Rect()> frame;
        std::optional<Rect> frameAtCandidateLine;
        bool write(const LogRecord &record) override
        {
            if (record.message.startsWith(QStringLiteral("Transition candidate=")))
                frameAtCandidateLine = frame();
            return true;
        }
        // Required by the interface; it answers with an empty list, not an error.
        std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &) const override { return {}; }
    };
    FrameAtLogSink log;
    WindowManagerService::Collaborators collaborators;
    collaborators.log = &log;
    preferences.preferNativeWindowTiling = false;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    log.frame = [&] { return window.frame(); };
    service(std::move(collaborators)).perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    ASSERT_TRUE(log.frameAtCandidateLine);
    // Had the line been written before the frame was sent, the frame noted here would still be
    // `start`.
    EXPECT_EQ(*log.frameAtCandidateLine, layoutFrame(WindowAction::leftHalf, start));
}

} // namespace
