/*
 * Drives lesson drags through the model's pointer calls and checks drop targets, the island,
 * haptic taps, motion and lesson progress. A drag begins with a dragChanged() at the grab point,
 * continues with further calls as the pointer moves, and is settled by dragEnded(), which places
 * the window or records a miss. practiseDrags() prepares the lesson and dragTo() produces the
 * moves, advancing the clock between them because the speed at release affects the drop.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimHaptics.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class OnboardingStageModelDragsTest : public OnboardingStageModelFixture {
protected:
    // A lesson on a stage whose drops tap `haptics`.
    OnboardingStageModel &practiseDrags(OnboardingStep lessonStep, int displays = 1, bool island = true)
    {
        model.reset();
        // Built here because the fixture's make() has no option for haptics. Reduced motion and
        // the other optional hooks are left at their defaults.
        model = std::make_unique<OnboardingStageModel>(
            OnboardingStageModel::Environment{.preferences = *preferences,
                                              .permissions = *permissions,
                                              .scheduler = scheduler,
                                              .sounds = sounds,
                                              .haptics = &haptics,
                                              .keyboard = {.modifierState = &modifierState}},
            stageTargeting({.displays = displays, .island = island}), OnboardingStep::welcome, std::nullopt,
            ProductFeatureAvailability{}, 2.6, [](bool) {}, [](bool) {});
        model->activate();
        // The lesson is entered from the welcome, and its introduction must be gone before the
        // drags begin.
        model->jump(lessonStep);
        passIntroduction();
        return *model;
    }

    static Point grab(OnboardingStageModel &stage, OnboardingSampleApp app)
    {
        // The grab point is centred on the window and 10 points below its top edge, inside the
        // title bar.
        const auto frame = stage.workspace.value().window(app)->frame;
        return {frame.minX() + frame.width() / 2, frame.minY() + 10};
    }
    // Grabs the app's title bar (unless dragging) and moves the pointer to `to` in `steps` moves
    // 0.05 s apart.
    void dragTo(OnboardingStageModel &stage, OnboardingSampleApp app, Point to, int steps = 1)
    {
        // A second dragTo() during the same drag goes on from the last location, so a test can
        // visit the island's trigger first and a tile next.
        const Point start = stage.drag.value() ? *stage.drag.value()->location : grab(stage, app);
        if (!stage.drag.value())
            stage.dragChanged(app, start, start);
        for (int step = 1; step <= steps; ++step) {
            // Gives each move its own time, so that the pointer has a finite speed.
            scheduler.advance(0.05);
            // Converted to double because integer division would give 0 for the early moves. With
            // three steps t is 1/3, 2/3 and 1, so the last move lands on `to`.
            const double t = double(step) / steps;
            stage.dragChanged(app, {start.x + (to.x - start.x) * t, start.y + (to.y - start.y) * t}, start);
        }
    }
    static Point centre(const Rect &rect) { return {rect.minX() + rect.width() / 2, rect.minY() + rect.height() / 2}; }
    // Requires a workspace with a front window, as the optional is dereferenced unchecked.
    static OnboardingSampleApp front(const OnboardingStageModel &stage) { return *stage.workspace.value().frontApp(); }

    SimHaptics haptics;
};

TEST_F(OnboardingStageModelDragsTest, ReleasingAwayPlacesNothingAndMissesTheIsland)
{
    auto &stage = practiseDrags(OnboardingStep::snapIsland);
    const auto app = front(stage);
    // Well inside the 1440 × 900 display, away from its edges and the island, so no target is
    // under the pointer.
    dragTo(stage, app, {700, 500});
    stage.dragEnded(app, {700, 500});
    EXPECT_FALSE(stage.workspace.value().window(app)->layout);
    EXPECT_EQ(stage.successCount.value(), 0);
    EXPECT_EQ(stage.islandMiss.value(), OnboardingIslandMiss::releasedAway());
    EXPECT_FALSE(stage.drag.value());
}

TEST_F(OnboardingStageModelDragsTest, TheTriggerSpotWithoutATileIsAMissToo)
{
    auto &stage = practiseDrags(OnboardingStep::snapIsland);
    const auto app = front(stage);
    const auto trigger = centre(stage.targeting.value().islandTriggerFrame(0));
    // Reaching the trigger opens the island but selects no tile, so the release places nothing,
    // counts as a miss and closes the island again.
    dragTo(stage, app, trigger, 3);
    EXPECT_EQ(stage.islandOpenDisplay.value(), 0);
    stage.dragEnded(app, trigger);
    EXPECT_FALSE(stage.workspace.value().window(app)->layout);
    EXPECT_EQ(stage.islandMiss.value(), OnboardingIslandMiss::releasedAway());
    EXPECT_FALSE(stage.islandOpenDisplay.value());
}

TEST_F(OnboardingStageModelDragsTest, AHalfTileInTheThirdsLessonPlacesButIsTheWrongLayout)
{
    auto &stage = practiseDrags(OnboardingStep::snapIsland);
    // Moves past the first island task, so that a half is no longer the layout the lesson asks
    // for.
    stage.skipTask();
    ASSERT_EQ(stage.progress.value()->task()->kind, OnboardingTask::Kind::islandThird);
    const auto app = front(stage);
    const auto &targeting = stage.targeting.value();
    // The island has to be opened at its trigger before its tiles can be targets, hence two
    // separate moves.
    dragTo(stage, app, centre(targeting.islandTriggerFrame(0)), 3);
    const auto tile = targeting.islandTilesFrame({WindowAction::leftHalf}, 0);
    ASSERT_TRUE(tile);
    dragTo(stage, app, centre(*tile), 2);
    ASSERT_TRUE(stage.dropTarget.value());
    ASSERT_EQ(stage.dropTarget.value()->action(), WindowAction::leftHalf);
    stage.dragEnded(app, centre(*tile));
    // The drop itself is honoured although it does not count: the window takes the layout and the
    // miss names what was chosen.
    EXPECT_EQ(stage.workspace.value().window(app)->layout, WindowAction::leftHalf);
    EXPECT_EQ(stage.islandMiss.value(), OnboardingIslandMiss::wrongLayout(WindowAction::leftHalf));
    EXPECT_EQ(stage.successCount.value(), 0);
}

TEST_F(OnboardingStageModelDragsTest, GrabbingALaidOutWindowRestoresItsSizeUnderThePointer)
{
    preferences->edgeSnapRestoresSizeOnDragAway = true;
    auto &stage = practiseDrags(OnboardingStep::edgeSnap);
    const auto app = front(stage);
    auto laidOut = stage.workspace.value();
    ASSERT_TRUE(laidOut.apply(WindowAction::maximize, app));
    // The workspace is edited as a copy and assigned back, which lays the window out without a
    // drag.
    stage.workspace = laidOut;
    const auto full = laidOut.window(app)->frame;
    // Grabs a quarter of the way across and 60 points down, so the horizontal and vertical rules
    // can be told apart.
    const Point start{full.minX() + full.width() * 0.25, full.minY() + 60};
    stage.dragChanged(app, start, start);
    const auto restored = OnboardingWorkspace::scatteredFrame(app, laidOut.bounds(app));
    const auto frame = stage.workspace.value().window(app)->frame;
    EXPECT_EQ(frame.size, restored.size);
    // The top edge is put 19 points above the pointer although the grab was 60 points down, which
    // keeps the pointer near the top of the smaller window.
    EXPECT_DOUBLE_EQ(frame.minY(), start.y - 19);
    // The horizontal share is kept: a grab at a quarter of the old width stays at a quarter of the
    // new one. A restored width of 600 would put the left edge 150 points left of the pointer.
    EXPECT_NEAR(frame.minX(), start.x - restored.width() * 0.25, 0.5);
}

TEST_F(OnboardingStageModelDragsTest, OptionFlipsALiveDragToTheWholeDisplayAndShiftFlipsItBack)
{
    auto &stage = practiseDrags(OnboardingStep::edgeSnap, 1, false);
    const auto app = front(stage);
    // The middle of the display, out of reach of the edges, with the island turned off, so there
    // is no target until a modifier changes the reach.
    dragTo(stage, app, {720, 450});
    EXPECT_FALSE(stage.dropTarget.value());
    // The pointer does not move here; the modifier change alone must work the target out again.
    stage.modifiersChanged(ModifierFlag::option);
    ASSERT_TRUE(stage.dropTarget.value());
    EXPECT_EQ(stage.dropTarget.value()->reach, EdgeSnapReach::display);
    stage.modifiersChanged(ModifierFlag::option | ModifierFlag::shift);
    EXPECT_FALSE(stage.dropTarget.value());
}

TEST_F(OnboardingStageModelDragsTest, OneTargetIsPublishedOnceWithOneTap)
{
    auto &stage = practiseDrags(OnboardingStep::edgeSnap, 1, false);
    const auto app = front(stage);
    int publications = 0;
    // Subscribed before the grab, so a needless publication at any point of the drag would be
    // counted.
    const auto counting = stage.dropTarget.onWillChange([&] { ++publications; });
    dragTo(stage, app, {2, 450});
    // Another position within the same target, which must neither publish again nor tap again.
    dragTo(stage, app, {1, 451});
    ASSERT_TRUE(stage.dropTarget.value());
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(haptics.taps(), 1);
}

TEST_F(OnboardingStageModelDragsTest, ASlowDropTakesTheClampedConfiguredDuration)
{
    preferences->windowAnimationsEnabled = true;
    // Longer than the drop allows: the 2.0 s set here come out as 0.45 s below.
    preferences->windowAnimationDuration = 2.0;
    auto &stage = practiseDrags(OnboardingStep::edgeSnap, 1, false);
    const auto app = front(stage);
    dragTo(stage, app, {1, 450}, 4);
    scheduler.advance(0.5); // the pointer rests: no throw
    std::optional<OnboardingTransaction> placed;
    // Subscribed just before the release, so the transaction seen belongs to the drop and not to
    // the moves.
    const auto watching = stage.workspace.onWillChange([&] { placed = stage.transaction(); });
    stage.dragEnded(app, {1, 450});
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->kind, OnboardingTransaction::Kind::timingCurve);
    EXPECT_DOUBLE_EQ(placed->duration, 0.45);
    EXPECT_TRUE(stage.workspace.value().window(app)->layout);
    EXPECT_EQ(stage.successCount.value(), 1); // the side task
}

TEST_F(OnboardingStageModelDragsTest, AcrossDisplaysRecordsTheMoveWithTheGuidedDestination)
{
    auto &stage = practiseDrags(OnboardingStep::displays, 2);
    // Also ends when the lesson has no tasks left, in which case the assertion below fails instead
    // of the loop running on.
    while (stage.progress.value() && stage.progress.value()->task()
           && stage.progress.value()->task()->kind != OnboardingTask::Kind::dragAcrossDisplays)
        stage.skipTask();
    ASSERT_TRUE(stage.progress.value() && stage.progress.value()->task());
    const auto guidance = stage.displayDragGuidance();
    ASSERT_TRUE(guidance);
    const Point away = centre(stage.targeting.value().displays.at(guidance->to).frame);
    dragTo(stage, guidance->app, away, 3);
    // The destination is noted while the drag is live, so it must be checked before dragEnded()
    // clears the drag.
    ASSERT_EQ(stage.drag.value()->guidedDisplayDestination, guidance->to);
    stage.dragEnded(guidance->app, away);
    EXPECT_EQ(stage.workspace.value().window(guidance->app)->display, guidance->to);
    EXPECT_EQ(stage.successCount.value(), 1);
}

} // namespace
