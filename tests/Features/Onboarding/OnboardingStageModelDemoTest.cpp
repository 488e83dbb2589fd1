/*
 * Plays the model's own demonstrations, the showcase of the welcome and finale and the "show me"
 * of a lesson, and checks the workspace at chosen moments. Time passes through scheduler.advance()
 * alone, so a test can look just before and just after a change. A "show me" drives the same
 * switcher, drag and island state that a user would, then puts the workspace back and leaves the
 * lesson's progress untouched. A showcase instead keeps its changes and ends by itself, through
 * its stop token or when the step changes.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

#include "Platform/ModifierFlags.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Passed to receive() as a key press without modifiers to interrupt a demonstration.
const ShortcutDefinition demoTestEscape{53, 0};
const ShortcutDefinition demoTestSwitch{48, ModifierFlag::command};

class OnboardingStageModelDemoTest : public OnboardingStageModelFixture {
protected:
    void SetUp() override
    {
        // Must run first: it creates the permission service that make() dereferences.
        OnboardingStageModelFixture::SetUp();
        // Set before a test builds its model, so the switcher demonstration works with a known
        // shortcut and not with whatever the default is.
        preferences->commandShortcuts = CommandShortcuts{{ShortcutCommand::switchWindows, demoTestSwitch}};
        preferences->commandTabEnabled = true;
    }

    // The workspace after one arrangement of the showcase cycle.
    static OnboardingWorkspace arranged(OnboardingWorkspace windows, std::optional<WindowTilingArrangement> arrangement)
    {
        // The workspace is taken by value, so the caller's copy stays as it was. An empty
        // arrangement means scattering the windows instead of tiling them.
        if (arrangement)
            windows.tile(*arrangement);
        else
            windows.scatter();
        return windows;
    }

    // Runs the virtual clock in demonstration frames until the condition holds; false after `limit` seconds.
    bool runUntil(const std::function<bool()> &condition, double limit = 10)
    {
        // Small steps let the condition see states that last a few frames. The default limit of 10
        // s makes about 2500 steps of 0.004 s.
        for (double t = 0; t < limit; t += 0.004) {
            if (condition())
                return true;
            scheduler.advance(0.004);
        }
        // Tests once more after the last step, so a condition met by that final advance still
        // counts.
        return condition();
    }

    // A stop request cannot be withdrawn, so a showcase started with this token after
    // request_stop() would be stopped from the outset. Each test has its own source.
    std::stop_source showcase;
};

// Looks 0.01 s before and after each expected change, which pins the timing as well as the result.
TEST_F(OnboardingStageModelDemoTest, TheWelcomeShowcaseCyclesItsArrangementsUntilTheChapterChanges)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    std::optional<OnboardingTransaction> motion;
    const auto watching = stage.workspace.onWillChange([&] { motion = stage.transaction(); });
    const double t0 = scheduler.now();
    // Turns a time since t0 into the advance still needed. After at(1.79), at(1.81) advances by
    // 0.02. Working from absolute times keeps rounding errors from adding up.
    const auto at = [&](double t) { scheduler.advance(t0 + t - scheduler.now()); };
    auto running = stage.runShowcase(showcase.get_token());

    // The empty entry is the scattered arrangement, and the fifth repeats the first to show that
    // the cycle starts over.
    const std::optional<WindowTilingArrangement> cycle[] = {
        WindowTilingArrangement::columns, WindowTilingArrangement::grid, WindowTilingArrangement::mainLeft,
        std::nullopt, WindowTilingArrangement::columns};
    auto expected = stage.workspace.value();
    // The first change comes at 1.8 s and the others follow 2.6 s apart: 4.4, 7.0, 9.6 and 12.2 s.
    double change = 1.8;
    for (const auto &arrangement : cycle) {
        at(change - 0.01);
        EXPECT_EQ(stage.workspace.value(), expected) << "nothing before " << change << " s";
        at(change + 0.01);
        // Each expectation is built on the previous one, because the showcase rearranges the
        // windows as it last left them.
        expected = arranged(expected, arrangement);
        EXPECT_EQ(stage.workspace.value(), expected) << "the arrangement at " << change << " s";
        ASSERT_TRUE(motion);
        EXPECT_EQ(motion->kind, OnboardingTransaction::Kind::timingCurve) << "with the placement motion";
        change += 2.6;
    }

    // Leaving the welcome: the next wake-up ends the loop without a change.
    stage.jump(OnboardingStep::permissions);
    // Read after the jump, so that anything the jump itself does to the windows is not mistaken
    // for the showcase.
    const auto left = stage.workspace.value();
    scheduler.advance(10);
    EXPECT_EQ(stage.workspace.value(), left);
    EXPECT_TRUE(running.isReady());
}

// The two steps treat reduced motion differently: the welcome does nothing at all, while the
// finale still reaches its tiled end state, without animation.
TEST_F(OnboardingStageModelDemoTest, ReduceMotionSkipsTheWelcomeShowcaseButTheFinaleStillTilesOnce)
{
    reduceMotion = true;
    auto &welcome = makeActive(OnboardingStep::welcome);
    const auto still = welcome.workspace.value();
    auto skipped = welcome.runShowcase(showcase.get_token());
    // Ready before the clock has moved, so the showcase was skipped outright and is not waiting.
    EXPECT_TRUE(skipped.isReady());
    // Long enough to pass the changes at 1.8, 4.4 and 7.0 s that the animated showcase would make.
    scheduler.advance(8);
    EXPECT_EQ(welcome.workspace.value(), still);

    // Building this model destroys the previous one, so `welcome` must not be used from here on.
    auto &finale = makeActive(OnboardingStep::finale);
    const auto placed = finale.workspace.value();
    std::optional<OnboardingTransaction> moved;
    const auto watching = finale.workspace.onWillChange([&] { moved = finale.transaction(); });
    auto tiling = finale.runShowcase(showcase.get_token());
    // The two advances stop at 0.29 and 0.31 s, on either side of the single tiling at 0.3 s.
    scheduler.advance(0.29);
    EXPECT_FALSE(moved);
    scheduler.advance(0.02);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->animates()) << "placed at once under reduce motion";
    EXPECT_EQ(finale.workspace.value(), arranged(placed, WindowTilingArrangement::grid));
    EXPECT_TRUE(tiling.isReady());
}

TEST_F(OnboardingStageModelDemoTest, AStoppedShowcaseChangesNothing)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    const auto start = stage.workspace.value();
    auto running = stage.runShowcase(showcase.get_token());
    scheduler.advance(1);
    // Requested at 1 s, before the first change is due at 1.8 s, so the windows must still be as
    // they started.
    showcase.request_stop();
    scheduler.advance(10);
    EXPECT_EQ(stage.workspace.value(), start);
    EXPECT_TRUE(running.isReady());
}

// Follows one demonstration through opening, selecting, committing and restoring, with Music
// either second or third in the list.
TEST_F(OnboardingStageModelDemoTest, ShowMeSwitchesToTheTaskAppThroughTheSwitcherThenRestores)
{
    struct Case {
        const char *name;
        bool musicSecond;
        QList<double> selectionTimes; // when the switcher's selection steps, the last onto Music
    };
    for (const Case &c : {Case{"music second", true, {0.25}}, Case{"music third", false, {0.25, 0.9}}}) {
        SCOPED_TRACE(c.name);
        // Each round builds a new model while the virtual clock runs on, which is why the times
        // below are relative to t0.
        auto &stage = practise(OnboardingStep::switcher);
        ASSERT_EQ(stage.progress.value()->task(), OnboardingTask::switchTo(OnboardingSampleApp::music));
        if (c.musicSecond) {
            auto windows = stage.workspace.value();
            // Focusing Music and then Browser leaves Browser in front with Music right behind it,
            // so the switcher opens with Music selected.
            windows.focus(OnboardingSampleApp::music);
            windows.focus(OnboardingSampleApp::browser);
            stage.workspace = windows;
        }
        const auto before = stage.workspace.value();
        const double t0 = scheduler.now();
        const auto at = [&](double t) { scheduler.advance(t0 + t - scheduler.now()); };
        stage.showMe();
        at(0.24);
        EXPECT_FALSE(stage.demo.value()->keysLit);
        EXPECT_FALSE(stage.switcher.value());
        at(0.26);
        ASSERT_TRUE(stage.switcher.value());
        EXPECT_TRUE(stage.demo.value()->keysLit);
        // With 0.25 the opening selection is already Music. With 0.9 the switcher opens on Notes
        // and needs one more step.
        const double selected = c.selectionTimes.back();
        if (selected > 0.25) {
            EXPECT_EQ(stage.switcher.value()->selectedApp(), OnboardingSampleApp::notes);
            at(selected + 0.01);
        }
        EXPECT_EQ(stage.switcher.value()->selectedApp(), OnboardingSampleApp::music);
        // The selection is held in two places, the switcher and the list the view shows, and they
        // must agree.
        EXPECT_EQ(stage.switcherList.selectionIndex.value(), stage.switcher.value()->selection);

        // The switch is committed 0.8 s after the last selection step: at 1.05 s in the first case
        // and 1.7 s in the second.
        at(selected + 0.79);
        EXPECT_TRUE(stage.switcher.value());
        at(selected + 0.81);
        EXPECT_FALSE(stage.switcher.value());
        EXPECT_FALSE(stage.demo.value()->keysLit);
        EXPECT_EQ(stage.workspace.value().frontApp(), OnboardingSampleApp::music);
        EXPECT_EQ(stage.progress.value()->index, 0) << "a demonstrated switch does not count";

        scheduler.advance(1.1);
        EXPECT_FALSE(stage.demo.value());
        // The restored workspace includes the stacking order, so the switch to Music is undone as
        // well.
        EXPECT_EQ(stage.workspace.value(), before);
    }
}

// Checkpoints fall at 0.26, 0.61, 1.91 and 2.21 s: keys lit with the window unmoved, layout
// applied, keys dark, and demonstration over with the workspace restored.
TEST_F(OnboardingStageModelDemoTest, ShowMeLightsTheKeysAndAppliesTheShortcut)
{
    auto &stage = practise(OnboardingStep::keyboard);
    const auto before = stage.workspace.value();
    const auto front = *before.frontApp();
    stage.showMe();
    scheduler.advance(0.26);
    EXPECT_TRUE(stage.demo.value()->keysLit);
    EXPECT_EQ(stage.workspace.value(), before);
    scheduler.advance(0.35);
    EXPECT_EQ(stage.workspace.value().window(front)->layout, WindowAction::leftHalf);
    EXPECT_EQ(stage.progress.value()->index, 0);
    scheduler.advance(1.3);
    EXPECT_FALSE(stage.demo.value()->keysLit);
    scheduler.advance(0.3);
    EXPECT_FALSE(stage.demo.value());
    EXPECT_EQ(stage.workspace.value(), before);
}

TEST_F(OnboardingStageModelDemoTest, TheAnywhereDemonstrationHoldsOptionThroughTheWholeDrag)
{
    auto &stage = practise(OnboardingStep::edgeSnap);
    // Two tasks come before the one under test. The assertion below stops the test if the order of
    // the lesson changes.
    stage.skipTask();
    stage.skipTask();
    ASSERT_EQ(stage.progress.value()->task()->kind, OnboardingTask::Kind::edgeAnywhere);
    // A copy taken before the demonstration, since the window's frame changes once the drag
    // begins.
    const auto browser = *stage.workspace.value().window(OnboardingSampleApp::browser);
    stage.showMe();
    scheduler.advance(0.01);
    const Point grab{browser.frame.midX(), browser.frame.minY() + 19};
    EXPECT_EQ(stage.demo.value()->pointer, grab);
    EXPECT_FALSE(stage.isHoldingOption());
    // By 0.61 s Option is down but no drag has begun, so the modifier is held before the window is
    // grabbed.
    scheduler.advance(0.6);
    EXPECT_TRUE(stage.isHoldingOption());
    EXPECT_FALSE(stage.isDragging());

    // Once false it stays false, so a single sampled frame of the drag without Option fails the
    // test.
    bool optionThroughout = true;
    std::optional<OnboardingDropTarget> lastTarget;
    ASSERT_TRUE(runUntil([&] {
        if (stage.isDragging()) {
            optionThroughout = optionThroughout && stage.isHoldingOption();
            lastTarget = stage.dropTarget.value();
        }
        // The target is overwritten in each dragging sample, so this is true once the drag has
        // ended with a target under the pointer.
        return lastTarget && !stage.isDragging();
    }));
    EXPECT_TRUE(optionThroughout);
    ASSERT_TRUE(lastTarget);
    EXPECT_EQ(lastTarget->reach, EdgeSnapReach::display);
    EXPECT_FALSE(stage.isHoldingOption()) << "released after the drop";
    EXPECT_EQ(stage.workspace.value().window(OnboardingSampleApp::browser)->layout, lastTarget->action());
    EXPECT_EQ(stage.progress.value()->task()->kind, OnboardingTask::Kind::edgeAnywhere);
    EXPECT_EQ(stage.successCount.value(), 0);
}

TEST_F(OnboardingStageModelDemoTest, TheIslandDemonstrationOpensTheIslandAndDropsOnItsFirstTileWithoutCounting)
{
    auto &stage = practise(OnboardingStep::snapIsland);
    const auto before = stage.workspace.value();
    // Read from the targeting, so the test does not depend on which tile the default island puts
    // first.
    const WindowAction first = stage.targeting.value().island.actions().first();
    stage.showMe();
    ASSERT_TRUE(runUntil([&] { return stage.isIslandVisible(); }));
    EXPECT_EQ(stage.islandDisplay(), 0);
    // The user's own drag is ignored while the demonstration runs.
    stage.dragChanged(OnboardingSampleApp::mail, {700, 400}, {700, 400});
    EXPECT_EQ(stage.drag.value()->app, OnboardingSampleApp::music);

    // Waits for this exact tile, as the pointer may cross other targets on its way.
    ASSERT_TRUE(runUntil([&] { return stage.dropTarget.value() && stage.dropTarget.value()->action() == first; }));
    EXPECT_EQ(stage.island.selectedAction(), first);
    ASSERT_TRUE(runUntil([&] { return !stage.isDragging(); }));
    EXPECT_EQ(stage.workspace.value().window(OnboardingSampleApp::music)->layout, first);
    EXPECT_FALSE(stage.isIslandVisible());
    EXPECT_EQ(stage.progress.value()->index, 0);
    EXPECT_EQ(stage.successCount.value(), 0);
    EXPECT_FALSE(stage.islandMiss.value());
    // The pointer stays on show for a while after the drop, and goes when the demonstration ends.
    EXPECT_TRUE(stage.demo.value()->pointer);

    scheduler.advance(1.2);
    EXPECT_FALSE(stage.demo.value());
    EXPECT_EQ(stage.workspace.value(), before);
}

TEST_F(OnboardingStageModelDemoTest, EscapeStopsADemonstrationAndNothingMovesAfterwards)
{
    auto &stage = practise(OnboardingStep::snapIsland);
    const auto before = stage.workspace.value();
    stage.showMe();
    ASSERT_TRUE(runUntil([&] { return stage.isIslandVisible(); }));
    // Confirms that the demonstration has already moved something, so that the equality after
    // Escape shows a real restoration.
    EXPECT_NE(stage.workspace.value(), before);

    stage.receive(demoTestEscape);
    EXPECT_FALSE(stage.demo.value());
    EXPECT_FALSE(stage.drag.value());
    EXPECT_FALSE(stage.isIslandVisible());
    EXPECT_FALSE(stage.isPaused.value()) << "Escape stopped the demonstration, not the guide";
    EXPECT_EQ(stage.workspace.value(), before);
    // Runs well past the rest of the demonstration, so a step still scheduled would show up in the
    // checks below.
    scheduler.advance(10);
    EXPECT_FALSE(stage.demo.value());
    EXPECT_FALSE(stage.drag.value());
    EXPECT_EQ(stage.workspace.value(), before);
}

} // namespace
