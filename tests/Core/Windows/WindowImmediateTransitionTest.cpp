/*
 * Drives the window manager service through immediate transitions on the simulated desktop and
 * checks what comes out of them: the frame writes, one report per transition, the command's
 * completion and the logged events. Most tests issue a command, advance the virtual clock to a
 * point inside the run, interfere there, and then run the clock until it is idle. The fixture
 * collects reports, events and adopted sizes, so tests that loop clear what they count between
 * passes. The last test builds its own service, because it has to destroy it while a run is under
 * way.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimWorkspace.h"

using namespace Vorazar;
using Platform::AXError;
namespace AX = Platform::AXName;
using Outcome = WindowPlacementOutcome;
using Animation = WindowTransitionAnimationOutcome;

namespace {

class WindowImmediateTransitionTest : public Testing::WindowTransitionFixture {
protected:
    // Overlaps neither half exactly, so a window that was not written to can be told from one that
    // was.
    const Rect start{100, 100, 800, 600};
    // Long enough to be inside the first run's pause between its write and its read-back.
    static constexpr double intoThePause = 0.01;
};

// Starts the transition directly instead of through a command, so that the frames and the failure
// reason in the report can be compared with what was passed in.
TEST_F(WindowImmediateTransitionTest, WritesInPolicyOrderReportsOnceAndCompletesOnce)
{
    // Moving its origin first would push this window off the display: it is resized first.
    const Rect wide{100, 40, 1200, 700};
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = wide});
    WindowManagerService &s = service();
    const Rect target = layoutFrame(WindowAction::rightHalf, wide);
    // The expected order comes from the policy itself, so the test checks that the service follows
    // it and not what the order is.
    const auto expected = WindowFrameWriteOrderPolicy::immediateAttributes(wide, target, {0, 0, 1440, 900}, true, true);
    // Guards the setup: at a width of 1200, a window moved first to about x 720 would reach about
    // 1920 on a display 1440 wide. If the policy began with the position here, the test would no
    // longer cover the case it was written for.
    ASSERT_EQ(expected.first().kind, WindowAccessibilityAttribute::Kind::size);
    QStringList expectedNames;
    for (const WindowAccessibilityAttribute &write : expected)
        expectedNames << (write.kind == WindowAccessibilityAttribute::Kind::position ? AX::position : AX::size);

    // The identifier must exist before the start, since the report carries it back and is matched
    // against it below.
    const WindowTransitionIdentifier transition = s.beginTransition(std::nullopt);
    CompletionLog done;
    s.startImmediateAXTransition(wide, target, window.handle(), std::nullopt, std::nullopt, transition,
                                 scheduler.uptime(), WindowAnimationFailureReason::reduceMotion, std::nullopt,
                                 completion(done));
    // The service counts as animating from the call on, before anything is written, so a caller
    // that asks in between does not take it for idle.
    EXPECT_TRUE(s.isFrameAnimationActive());
    EXPECT_TRUE(frameWriteNames(window).isEmpty()) << "the task begins on a later turn";
    scheduler.runUntilIdle();

    EXPECT_EQ(frameWriteNames(window), expectedNames);
    EXPECT_EQ(window.frame(), target);
    ASSERT_EQ(reports.size(), 1);
    const WindowTransitionReport &report = reports.first();
    EXPECT_EQ(report.transition, transition);
    EXPECT_EQ(report.placement, Outcome::placed);
    EXPECT_EQ(report.animation, Animation::immediate(WindowAnimationFailureReason::reduceMotion));
    EXPECT_EQ(report.targetFrame, target);
    EXPECT_EQ(report.observedFrame, target);
    EXPECT_EQ(report.finalFrameVerified, true);
    // No value here means that no write error was kept for this transition, which differs from a
    // pair of zero codes.
    EXPECT_EQ(report.accessibilityWriteErrors, std::nullopt);
    EXPECT_EQ(eventsNamed(QStringLiteral("transition_finished")).size(), 1);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.value, true);
    EXPECT_FALSE(s.isFrameAnimationActive());
}

// The first run has written its frame but not read it back when the second command arrives. It
// must still end with its own report and completion, or its caller would wait forever.
TEST_F(WindowImmediateTransitionTest, ASecondTransitionOfTheSameWindowSupersedesTheFirst)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    CompletionLog first;
    CompletionLog second;
    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX, completion(first)));
    scheduler.advance(intoThePause);
    // Makes sure the first run is still open. Had it completed already, there would be nothing to
    // supersede and the checks below would test two separate runs.
    ASSERT_EQ(first.calls, 0);
    ASSERT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX, completion(second)));
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].placement, Outcome::superseded);
    EXPECT_EQ(reports[0].animation, Animation::superseded());
    EXPECT_EQ(reports[1].placement, Outcome::placed);
    // The newer transition names the one it replaced, which lets a reader of the reports link the
    // two.
    EXPECT_EQ(reports[1].transition.supersedes, reports[0].transition.id);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.value, false);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.value, true);
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::rightHalf, start));
    const auto finished = eventsNamed(QStringLiteral("layout_finished"));
    ASSERT_EQ(finished.size(), 2);
    // The events follow the order in which the runs ended: the superseded one first with false,
    // then the placed one with true.
    EXPECT_EQ(finished[0].details.value(QStringLiteral("succeeded")), QStringLiteral("false"));
    EXPECT_EQ(finished[1].details.value(QStringLiteral("succeeded")), QStringLiteral("true"));
}

// Off before the run starts, nothing is written; off while it waits, nothing more is. Either
// way the command completes with false, and the report says where the window stands: cancelled
// at its start, placed where the frame written before the switch went off stands at its target.
TEST_F(WindowImmediateTransitionTest, TheMasterSwitchOffStopsTheRun)
{
    for (const bool midway : {false, true}) {
        SCOPED_TRACE(midway ? "switched off midway" : "switched off before");
        reports.clear();
        SimApplication &application = addApplication(midway ? "later" : "first");
        // The command is given no window, so the application of this pass has to be the active one
        // for its window to be the one that moves.
        desktop.activate(application);
        SimWindow &window = application.addWindow({.title = "Doc", .frame = start});
        desktop.clearAccessibilityLog();
        // The previous pass left the switch off, so it is turned on again before the service is
        // used.
        preferences.masterEnabled = true;
        WindowManagerService &s = service();
        if (!midway)
            preferences.masterEnabled = false;
        CompletionLog done;
        // The command is accepted even with the switch off; the refusal reaches the caller through
        // the completion, not through this return value.
        EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX, completion(done)));
        qsizetype writes = 0;
        if (midway) {
            scheduler.advance(intoThePause);
            // Counted just before the switch goes off. The same count after the clock has run out
            // proves that no rewrite followed.
            writes = frameWriteNames(window).size();
            EXPECT_GT(writes, 0);
            preferences.masterEnabled = false;
        }
        scheduler.runUntilIdle();

        EXPECT_EQ(frameWriteNames(window).size(), writes);
        if (!midway) {
            EXPECT_EQ(window.frame(), start);
        }
        ASSERT_EQ(reports.size(), 1);
        // Taken from where the window really stands, because the report describes its position and
        // not the fate of the command. A run can thus be reported as placed while its animation is
        // cancelled and its completion is false.
        const bool atTarget = window.frame() == layoutFrame(WindowAction::leftHalf, start);
        EXPECT_EQ(reports[0].placement, atTarget ? Outcome::placed : Outcome::cancelled);
        EXPECT_EQ(reports[0].observedFrame, window.frame());
        EXPECT_EQ(reports[0].animation, Animation::cancelled());
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.value, false);
        EXPECT_FALSE(s.isFrameAnimationActive());
    }
}

// The left half is narrower than the 900 points this application insists on, so the run settles on
// 900 and passes that size on for later use of the same application.
TEST_F(WindowImmediateTransitionTest, AdoptsTheLargerMinimumSizeAnApplicationKeeps)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start, .minimumSize = {900, 1}});
    CompletionLog done;
    service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX, completion(done));
    scheduler.runUntilIdle();

    const Rect requested = layoutFrame(WindowAction::leftHalf, start);
    // Origin and height stay as requested; the width alone gives way to the minimum.
    const Rect adopted{requested.minX(), requested.minY(), 900, requested.height()};
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::placed);
    EXPECT_EQ(reports[0].targetFrame, adopted);
    EXPECT_EQ(window.frame(), adopted);
    ASSERT_EQ(adoptedSizes.size(), 1);
    // The adoption carries the transition's identifier, so it can be matched to the report of the
    // run that found it.
    EXPECT_EQ(adoptedSizes[0].transitionID, reports[0].transition.id);
    EXPECT_EQ(adoptedSizes[0].bundleIdentifier, QStringLiteral("com.example.editor"));
    EXPECT_EQ(adoptedSizes[0].requested, requested);
    EXPECT_EQ(adoptedSizes[0].adopted, adopted);
    EXPECT_EQ(done.value, true);
}

// A terminal in 6x13 cells keeps the same rounded size on either half: moved from the left half
// to the right one it shows the size it had, and that is the request as its cells round it.
TEST_F(WindowImmediateTransitionTest, ATerminalMovedBetweenHalvesIsPlacedAtItsCellRoundedSize)
{
    SimWindow &window =
        addApplication("terminal")
            .addWindow({.title = "Shell", .frame = start, .minimumSize = {10, 20}, .sizeIncrement = {6, 13}});
    WindowManagerService &s = service();
    // The order matters: the left half brings the window to its rounded size, so the move to the
    // right half starts at the very size it will end with.
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::rightHalf}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        reports.clear();
        const Rect before = window.frame();
        const Rect requested = layoutFrame(action, before);
        // The simulated window rounds the requested size by its own cells, so the expectation
        // holds for whatever half the layout gives. The origin is not rounded.
        const Rect rounded{requested.origin, *window.steppedSize(requested.size)};
        // If the half happened to fit the cells exactly, nothing would be rounded and the rest
        // would prove nothing.
        ASSERT_NE(rounded, requested);
        CompletionLog done;
        s.perform(action, WindowTransitionFallbackMode::immediateAX, completion(done));
        scheduler.runUntilIdle();

        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, Outcome::placed) << reports[0].logDescription().toStdString();
        EXPECT_EQ(reports[0].targetFrame, rounded);
        EXPECT_EQ(window.frame(), rounded);
        EXPECT_EQ(done.value, true);
    }
    EXPECT_EQ(adoptedSizes.size(), 2);
    EXPECT_EQ(adoptedSizes.last().observed.size, adoptedSizes.first().observed.size)
        << "the halves round to one size, the case the source size alone cannot tell";
}

// The enhanced user interface is off exactly while a run writes, also when a run is superseded
// in the middle of its session.
TEST_F(WindowImmediateTransitionTest, FrameWriteSessionsArePaired)
{
    SimApplication &editor = addApplication("editor", {.enhancedUserInterface = true});
    editor.addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();
    // The log holds the writes to the setting and not its starting value of true: off before the
    // frame writes, on again after them.
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));

    s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.advance(intoThePause);
    s.perform(WindowAction::maximize, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();
    // The log is cumulative, so the first pair belongs to the first run. The superseded run closes
    // its session before the next one opens its own; overlapping sessions would show two false
    // values in a row and could leave the setting off.
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true, false, true, false, true}));
    EXPECT_TRUE(editor.state().enhancedUserInterface);
}

// A refused write leaves its codes in the failed report, and only there.
TEST_F(WindowImmediateTransitionTest, AFailedWriteReachesItsReportOnly)
{
    SimWindow &refusing = addApplication("refusing").addWindow({.title = "Doc", .frame = start});
    // The fault hits the position alone and does not wear off, so the size is still accepted. That
    // is why the report holds -25200 for the position and 0 for the size.
    refusing.addFault(
        {.call = SimCall::write, .attribute = AX::position, .error = AXError::failure, .times = SimFault::always});
    WindowManagerService &s = service();
    CompletionLog done;
    s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX, completion(done));
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::failed);
    EXPECT_EQ(reports[0].accessibilityWriteErrors, (WindowAccessibilityWriteErrors{-25200, 0}));
    EXPECT_EQ(done.value, false);
    const auto failures = eventsNamed(QStringLiteral("accessibility_frame_write_failed"));
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures[0].details.value(QStringLiteral("position_error")), QStringLiteral("-25200"));
    EXPECT_EQ(failures[0].details.value(QStringLiteral("size_error")), QStringLiteral("0"));
    EXPECT_EQ(failures[0].details.value(QStringLiteral("target_frame")),
              IssueDemoEvent::describe(layoutFrame(WindowAction::leftHalf, start)));

    // The second application has no fault but goes through the same service. Error codes left over
    // from the first run would show up in its report.
    SimApplication &viewer = addApplication("viewer");
    viewer.addWindow({.title = "Picture", .frame = start});
    desktop.activate(viewer);
    s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].placement, Outcome::placed);
    EXPECT_EQ(reports[1].accessibilityWriteErrors, std::nullopt);
}

// cannotComplete is written once more; a second one fails the write, and the frame's other writes
// still go (a window manager that held them all carries out the whole frame when it resumes): here
// the size written again after the position lands, and the window stands at its target.
TEST_F(WindowImmediateTransitionTest, CannotCompleteIsRetriedOnce)
{
    for (const int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        // Both lists are counted per pass, so entries from the first pass would spoil the second.
        reports.clear();
        events.clear();
        SimApplication &application = addApplication(QStringLiteral("app%1").arg(failures));
        desktop.activate(application);
        SimWindow &window = application.addWindow({.title = "Doc", .frame = start});
        window.addFault(
            {.call = SimCall::write, .attribute = AX::size, .error = AXError::cannotComplete, .times = failures});
        service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
        scheduler.runUntilIdle();
        ASSERT_EQ(reports.size(), 1);
        // Each failed attempt logs an event of its own, so a write that succeeds on its retry
        // still leaves one, although its report carries no error.
        EXPECT_EQ(eventsNamed(QStringLiteral("accessibility_frame_write_failed")).size(), failures);
        if (failures == 1) {
            EXPECT_EQ(reports[0].placement, Outcome::placed);
            EXPECT_EQ(reports[0].accessibilityWriteErrors, std::nullopt);
        } else {
            // The two size entries in a row are the attempt and its single retry. They use up the
            // fault, so the later size write goes through and brings the window to its target.
            EXPECT_EQ(frameWriteNames(window),
                      (QStringList{AX::position, AX::size, AX::size, AX::position, AX::size, AX::position}));
            EXPECT_EQ(reports[0].placement, Outcome::placed);
            EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf, start));
        }
    }
}

// Space and display changes end tiling runs only; a single-window run carries on.
TEST_F(WindowImmediateTransitionTest, SpaceAndDisplayChangesLeaveASingleWindowRunAlone)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.advance(intoThePause);
    // Both notices arrive while the run waits between its write and its read-back, where a
    // cancelled run would end without a placed report.
    emit desktop.simWorkspace().activeSpaceChanged();
    desktop.noteScreensChanged();
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::placed);
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf, start));
}

// The run ends with the command completed false; its report says where the window stands (its
// frame written before the stop stands at its target: placed).
TEST_F(WindowImmediateTransitionTest, StoppingTheServiceCancelsItsRun)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    CompletionLog done;
    s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX, completion(done));
    scheduler.advance(intoThePause);
    // The stop falls into the pause, after the frame was written. The run is not dropped: it still
    // delivers one report and one completion.
    s.stop();
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    // Checked first because the expected outcome depends on it; a window that had not reached the
    // target would call for another one.
    ASSERT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf, start));
    EXPECT_EQ(reports[0].placement, Outcome::placed);
    EXPECT_EQ(reports[0].observedFrame, window.frame());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.value, false);
}

} // namespace

// A service that goes away mid-run drops the run without a report or a completion; the
// application it suspended gets its enhanced user interface back.
TEST(WindowImmediateTransitionLifetimeTest, AServiceThatGoesAwayEndsItsRunSilently)
{
    // The scheduler and the desktop are declared outside the inner block, so they outlive the
    // service and can still run what it left behind.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimApplication &editor =
        desktop.addApplication(QStringLiteral("com.example.editor"), {.enhancedUserInterface = true});
    editor.addWindow({.title = "Doc", .frame = {100, 100, 800, 600}});
    // The counters live outside the block too, since the callbacks hold references to them and
    // they are read after the service is gone.
    int reports = 0;
    int completions = 0;
    {
        WindowManagerService service(
            preferences,
            {desktop.accessibility(), desktop.workspace(), desktop.windowServer(), desktop.displays(), scheduler});
        service.start();
        service.setOnTransitionCompleted([&](const WindowTransitionReport &) { ++reports; });
        service.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX,
                        [&](bool) { ++completions; });
        scheduler.advance(0.01);
        // One single false shows that the run has suspended the setting and not yet restored it,
        // so the service is destroyed in the middle of its session.
        ASSERT_EQ(editor.enhancedUserInterfaceWrites(), QList<bool>{false});
    }
    // Plays whatever the run had scheduled with the service already gone. Neither callback may
    // fire now, and the setting has to be back on.
    scheduler.runUntilIdle();
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
}
