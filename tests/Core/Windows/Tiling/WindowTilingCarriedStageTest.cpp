/*
 * Checks what becomes of a tiling's on-screen stage when the tiling is repeated, loses a window or
 * is overtaken while it still moves. The fixture wires a window service to simulated capture and
 * overlays, and the tests drive it by advancing one virtual scheduler. A test starts a column
 * tiling, waits in untilMoving() until the stage is presented, then disturbs it and lets the
 * scheduler run out. Results are read from the recorded hand-off events, the number of backdrop
 * captures, and the final frames and reports. An unchanged capture count shows that the stage was
 * carried over.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "App/TilingStagingFactory.h"
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "support/RecordingPerformanceMonitor.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"

using namespace Vorazar;

namespace {

// Four windows of their own applications tiled with a live stage: stills from the Sim capture,
// stages in Sim overlay panels, motions of 0.45 s.
class WindowTilingCarriedStageTest : public Testing::WindowTransitionFixture {
protected:
    WindowTilingCarriedStageTest()
    {
        // With no gap the tile widths come out as plain fractions of the display, which lets the
        // tests compare frames for equality.
        preferences.snapGap = 0;
        preferences.windowAnimationDuration = 0.45;
        capture.setLatency(0.01);
        WindowManagerService::Collaborators collaborators;
        collaborators.interactionBackend = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return true; }, [] { return false; });
        // The staging works on this fixture's own capture, overlays, coordinator and render
        // budget, so the service that receives it has to be destroyed before them.
        collaborators.tilingStaging =
            makeTilingStaging(capture, overlays, desktop.windowServer(), desktop.displays(), scheduler, coordinator,
                              nullptr, {}, renderBudget, renderDiagnostics);
        service(std::move(collaborators));
        // Counting down while prepending leaves windows[i] as the window titled Wi, and app0 is
        // activated last, which gives windows[0] the focus.
        for (int i = 3; i >= 0; --i) {
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(i));
            windows.prepend(&application.addWindow({.title = QStringLiteral("W%1").arg(i)}));
            desktop.activate(application);
        }
        scatter();
    }
    // Members of this class are destroyed before the base fixture, so the service is ended here
    // while the capture and overlays it uses still exist.
    ~WindowTilingCarriedStageTest() override { destroyService(); }

    // Stage preparations: each captures one backdrop of the display. (Live renders of the
    // windows at their tiles are window stills and do not count.)
    int preparations() const
    {
        // The capture's log is not emptied between rounds, so callers compare with a count taken
        // earlier instead of with a fixed number.
        int count = 0;
        for (const auto &call : capture.calls())
            count +=
                call.kind == SimCaptureCall::Kind::image && call.filter.kind == Platform::ContentFilter::Kind::display;
        return count;
    }

    void perform(WindowAction action) { service().perform(action, WindowTransitionFallbackMode::immediateAX); }

    // Runs until the stage is on screen and has moved for a while.
    void untilMoving()
    {
        // The stage is null until the tiling has one, and it exists for a time before it is
        // presented, so both are checked.
        const auto shown = [&] {
            const auto stage = service().tiling().tilingAnimation().stage();
            return stage && stage->isPresented();
        };
        // Waits at most 60 steps of 1/60 s, one virtual second, and stops at the first step that
        // shows the stage, so that little of the motion has passed.
        for (int i = 0; i < 60 && !shown(); ++i)
            scheduler.advance(1.0 / 60);
        ASSERT_TRUE(shown());
        // 0.1 s is well inside the 0.45 s motion, so the stage must still be up afterwards; a
        // longer advance would let the tiling finish before the test disturbs it.
        scheduler.advance(0.1);
        ASSERT_TRUE(shown());
    }

    void scatter()
    {
        // Staggers the windows off their tiles, for example windows[2] at (180, 160), so that a
        // tiling has a distance to move them.
        for (int i = 0; i < windows.size(); ++i)
            windows[i]->setFrame({100.0 + 40 * i, 100.0 + 30 * i, 600, 400});
    }

    QStringList requestModes() const
    {
        // Keeps the order of the requests and drops the other phases of the same event, so each
        // entry stands for one request that chose a mode.
        QStringList modes;
        for (const IssueDemoEvent &event : eventsNamed("tiling_successor_handoff"))
            if (event.details.value("phase") == "request")
                modes << event.details.value("mode");
        return modes;
    }

    // Declared before the overlays and the capture because both are given its address; it is
    // destroyed after them.
    Platform::CaptureExclusions exclusions;
    SimOverlayWindows overlays{desktop, scheduler, &exclusions};
    SimScreenCapture capture{desktop, &scheduler, &exclusions};
    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator =
        std::make_shared<ScreenCaptureActivityCoordinator>(scheduler);
    std::shared_ptr<WindowProxyRenderCaptureBudget> renderBudget = std::make_shared<WindowProxyRenderCaptureBudget>();
    Testing::RecordingPerformanceMonitor renderDiagnostics;
    // Borrowed pointers; the applications that made the windows hold them.
    QList<SimWindow *> windows;
};

TEST_F(WindowTilingCarriedStageTest, TheSameWindowsTiledAgainCarryTheLiveStage)
{
    for (const WindowAction second : {WindowAction::tileColumns, WindowAction::tileRows}) {
        SCOPED_TRACE(rawValue(second).toStdString());
        // Drops the first round's events, as requestModes() would otherwise return its two modes
        // as well.
        events.clear();
        scatter();
        perform(WindowAction::tileColumns);
        untilMoving();
        const int before = preparations();
        // Without a capture to begin with, the later equality would hold trivially and prove
        // nothing.
        ASSERT_GT(before, 0);
        perform(second);
        // The mode depends on the set of windows, not on the layout: columns followed by rows is
        // an exact retarget too.
        EXPECT_EQ(requestModes(), (QStringList{"fresh_capture", "exact_retarget"}));
        scheduler.advance(2);
        scheduler.runUntilIdle();
        EXPECT_EQ(preparations(), before) << "no new capture";
        EXPECT_FALSE(service().tiling().isTilingAnimation());
    }
}

TEST_F(WindowTilingCarriedStageTest, OneOfFourClosedWhileTheStageShowsGoesOnWithTheOtherThree)
{
    perform(WindowAction::tileColumns);
    untilMoving();
    const int before = preparations();
    // Read before closing, because the hand-off event is later checked against this number.
    const std::uint32_t closed = windows[1]->windowNumber();
    windows[1]->close();
    perform(WindowAction::tileColumns);
    EXPECT_EQ(requestModes(), (QStringList{"fresh_capture", "survivor_retarget"}));
    ASSERT_TRUE(service().tiling().activeTilingParticipants());
    // The request has been made but no virtual time has passed, so the group still counts the
    // closed window.
    EXPECT_EQ(service().tiling().activeTilingParticipants()->second.size(), 4)
        << "the live group until the stage is carried";

    scheduler.advance(2);
    scheduler.runUntilIdle();
    QStringList validation;
    // The survivors are validated twice, on either side of publication, and both checks must find
    // them eligible.
    for (const IssueDemoEvent &event : eventsNamed("tiling_survivor_validation"))
        validation << event.details.value("phase") + ":" + event.details.value("reason");
    EXPECT_EQ(validation, (QStringList{"before_publication:eligible", "after_publication:eligible"}));
    // Guards against a run without a retarget event, in which case the checks inside the loop
    // would not execute at all.
    bool retargeted = false;
    for (const IssueDemoEvent &event : eventsNamed("tiling_successor_handoff"))
        if (event.details.value("phase") == "retarget") {
            retargeted = event.details.value("reason") == "retargeted";
            EXPECT_EQ(event.details.value("removed_ids"), QString::number(closed));
        }
    EXPECT_TRUE(retargeted);
    EXPECT_EQ(preparations(), before) << "no new capture";
    for (const int i : {0, 2, 3})
        EXPECT_EQ(windows[i]->frame().size.height, windows[0]->frame().size.height);
    EXPECT_EQ(windows[0]->frame().size.width, windows[2]->frame().size.width);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed);
}

} // namespace

namespace {

TEST_F(WindowTilingCarriedStageTest, SurvivorsWhoseStageIsGivenUpAreRetiledWithoutTheClosedWindow)
{
    perform(WindowAction::tileColumns);
    untilMoving();
    windows[1]->close();
    // The survivors' request reserves the stage; its run then writes without one.
    preferences.windowAnimationsEnabled.set(false);
    // Animations are already off here, yet the request still chooses its mode from the live stage;
    // the preference takes effect in the run that follows.
    perform(WindowAction::tileColumns);
    EXPECT_EQ(requestModes(), (QStringList{"fresh_capture", "survivor_retarget"}));
    scheduler.advance(3);
    scheduler.runUntilIdle();
    EXPECT_FALSE(service().tiling().isTilingAnimation());
    EXPECT_NE(service().lastActionDescription().value(), QStringLiteral("Could not verify window group"));
    for (const int i : {0, 2, 3}) {
        SCOPED_TRACE(i);
        // Three widths of 480 add up to 1440; a column still kept for the closed window would
        // leave 360 for each of four.
        EXPECT_EQ(windows[i]->frame().size.width, 480);
        EXPECT_EQ(windows[i]->frame().size.height, windows[0]->frame().size.height);
    }
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed);
    EXPECT_EQ(reports.last().animation,
              WindowTransitionAnimationOutcome::immediate(WindowAnimationFailureReason::animationsDisabled));
}

TEST_F(WindowTilingCarriedStageTest, ATilingRequestDuringAHandOffWaitsBehindIt)
{
    perform(WindowAction::tileColumns);
    untilMoving();
    perform(WindowAction::leftHalf); // a layout during the motion: its successor holds the stage
    const auto queued = [&] {
        QList<IssueDemoEvent> found;
        for (const IssueDemoEvent &event : eventsNamed("tiling_successor_handoff"))
            if (event.details.value("phase") == "queued")
                found << event;
        return found;
    };
    // The half-screen layout is queued because a tiling is live, and its event names the stage it
    // has reserved.
    ASSERT_EQ(queued().size(), 1);
    const QString stageID = queued()[0].details.value("stage_id");
    ASSERT_NE(stageID, "none");

    // The focused window leaves every display: read now, there would be no display to tile.
    windows[0]->setFrame({5000, 5000, 600, 400});
    // True means that the request was accepted, though nothing has been tiled for it yet.
    EXPECT_TRUE(service().perform(WindowAction::tileRows, WindowTransitionFallbackMode::immediateAX));
    EXPECT_NE(service().lastActionDescription().value(), QStringLiteral("No display to tile"));
    EXPECT_EQ(requestModes(), QStringList{"fresh_capture"}) << "the display is not read for it";
    // The second queued entry belongs to the rows request, which found the stage already reserved
    // by the first successor.
    ASSERT_EQ(queued().size(), 2);
    EXPECT_EQ(queued()[1].details.value("reason"), "selection_or_stage_unavailable");
    EXPECT_EQ(queued()[1].details.value("stage_id"), stageID) << "it takes the reserved stage over";
    EXPECT_TRUE(service().tiling().isTilingAnimation());
    scheduler.advance(3);
    scheduler.runUntilIdle();
    EXPECT_FALSE(service().tiling().isTilingAnimation());
}

TEST_F(WindowTilingCarriedStageTest, AWindowClosedUnderTheStageLeavesItToTheSuccessor)
{
    // Minimizing goes first because it can be undone; the closing round then still starts with
    // four windows.
    for (const bool minimize : {true, false}) {
        SCOPED_TRACE(minimize ? "minimized" : "closed");
        events.clear();
        scatter();
        perform(WindowAction::tileColumns);
        untilMoving();
        const int before = preparations();
        if (minimize)
            windows[1]->setMinimized(true);
        else
            windows[1]->close();
        // No second request is made here: the running tiling has to notice the loss and start the
        // successor by itself.
        scheduler.advance(3);
        scheduler.runUntilIdle();
        QStringList phases;
        for (const IssueDemoEvent &event : eventsNamed("tiling_successor_handoff"))
            phases << event.details.value("phase") + ":" + event.details.value("mode");
        const QString carried = minimize ? "carry_stage:minimized_survivors" : "carry_stage:closed_survivors";
        // Other phases are recorded around this one, so the test looks for the entry instead of
        // comparing the whole list.
        EXPECT_TRUE(phases.contains(carried)) << phases.join(' ').toStdString();
        EXPECT_EQ(preparations(), before) << "no new capture";
        for (const int i : {0, 2, 3})
            EXPECT_EQ(windows[i]->frame().size.width, 480);
        windows[1]->setMinimized(false);
    }
}

} // namespace
