/*
 * Feeds key presses, modifier changes and clicks to a stage and checks what they do to the sample
 * windows, the task progress and the mistake count. Keys enter through receive, and
 * modifiersChanged reports the release that commits an open switcher. The same key can mean
 * different things in a guide lesson and in a configuration session: the guide counts tasks and
 * mistakes, while configuration describes the result in configurationActivity. The last group
 * checks which shortcuts the keyboard monitor is told to capture and when capture is suspended.
 * Expected keys are exact because SetUp replaces the shortcut maps with the constants below.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

#include "Platform/ModifierFlags.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

constexpr std::uint64_t practiceKeysCtrlAlt = ModifierFlag::control | ModifierFlag::option;
const ShortcutDefinition practiceKeysLeft{123, practiceKeysCtrlAlt};
const ShortcutDefinition practiceKeysRight{124, practiceKeysCtrlAlt};
const ShortcutDefinition practiceKeysMaximize{36, practiceKeysCtrlAlt};
const ShortcutDefinition practiceKeysColumns{8, practiceKeysCtrlAlt};
const ShortcutDefinition practiceKeysLeftTwoThirds{18, practiceKeysCtrlAlt};
const ShortcutDefinition practiceKeysSplit{19, practiceKeysCtrlAlt};
// Shares key 124 with practiceKeysRight and differs only in Command, so matching has to compare
// modifiers as well as the key code.
const ShortcutDefinition practiceKeysNextDisplay{124, practiceKeysCtrlAlt | ModifierFlag::command};
const ShortcutDefinition practiceKeysSwitch{48, ModifierFlag::command};
// Same key as the forward launcher; Shift alone selects the reverse direction.
const ShortcutDefinition practiceKeysSwitchBack{48, ModifierFlag::command | ModifierFlag::shift};
const ShortcutDefinition practiceKeysEscape{53, 0};

class OnboardingStageModelKeysTest : public OnboardingStageModelFixture {
protected:
    void SetUp() override
    {
        OnboardingStageModelFixture::SetUp();
        // Some of these actions are bound but not practised in the keyboard lesson. cycleLeftSplit
        // gives the tests a valid shortcut that must still count as a mistake there.
        preferences->shortcuts = WindowActionShortcuts{
            {WindowAction::leftHalf, practiceKeysLeft},        {WindowAction::rightHalf, practiceKeysRight},
            {WindowAction::maximize, practiceKeysMaximize},    {WindowAction::leftTwoThirds, practiceKeysLeftTwoThirds},
            {WindowAction::cycleLeftSplit, practiceKeysSplit}, {WindowAction::nextDisplay, practiceKeysNextDisplay},
            {WindowAction::tileColumns, practiceKeysColumns},
        };
        preferences->commandShortcuts = CommandShortcuts{
            {ShortcutCommand::switchWindows, practiceKeysSwitch},
            {ShortcutCommand::switchWindowsReverse, practiceKeysSwitchBack},
        };
        preferences->commandTabEnabled = true;
        preferences->masterEnabled = true;
    }

    // Starts a configuration session instead of a guide lesson. Escape leaves such a session
    // rather than pausing it, and practice results appear as text.
    OnboardingStageModel &configure()
    {
        auto &stage = make(Options{.configuration = PracticeConfigurationFeature::layouts});
        stage.activate();
        return stage;
    }

    // The switcher launcher pressed with Command held down.
    void pressSwitch(OnboardingStageModel &stage, const ShortcutDefinition &key = practiceKeysSwitch)
    {
        // The modifiers go down before the key, as on a real keyboard, so they already count as
        // held when the launcher arrives.
        modifierState.change(key.modifiers, true);
        stage.receive(key);
    }

    // Call this only while a lesson is in progress, because the progress value is dereferenced
    // without a check.
    int taskIndex(const OnboardingStageModel &stage) const { return stage.progress.value()->index; }
};

TEST_F(OnboardingStageModelKeysTest, AShortcutMovesTheFrontWindowAndCompletesTheTask)
{
    auto &stage = practise(OnboardingStep::keyboard);
    // Read before the key press, so the layout is checked on the window that was in front when the
    // shortcut arrived.
    const auto front = *stage.workspace.value().frontApp();
    stage.receive({123, practiceKeysCtrlAlt | ModifierFlag::capsLock}); // Caps Lock takes no part
    EXPECT_EQ(stage.workspace.value().window(front)->layout, WindowAction::leftHalf);
    EXPECT_EQ(taskIndex(stage), 1);
    EXPECT_EQ(stage.successCount.value(), 1);
    EXPECT_TRUE(sounds.playedNames().contains(QStringLiteral("Pop")));
    EXPECT_EQ(stage.mistakeCount.value(), 0);
}

TEST_F(OnboardingStageModelKeysTest, EscapeWithShiftIsAnUnmatchedKey)
{
    auto &stage = practise(OnboardingStep::keyboard);
    // Only a bare Escape pauses. With Shift the key matches no shortcut, and since the lesson
    // expects one it counts as a mistake.
    stage.receive({53, ModifierFlag::shift});
    EXPECT_FALSE(stage.isPaused.value());
    EXPECT_EQ(stage.mistakeCount.value(), 1);
}

TEST_F(OnboardingStageModelKeysTest, EscapeClosesTheSwitcherThenPausesThenResumes)
{
    auto &stage = practise(OnboardingStep::switcher);
    const auto front = stage.workspace.value().frontApp();
    pressSwitch(stage);
    ASSERT_TRUE(stage.switcher.value());
    // Each Escape undoes just one thing. The first cancels the switcher without bringing the
    // selected window forward and without pausing; only the next two toggle the pause.
    stage.receive(practiceKeysEscape);
    EXPECT_FALSE(stage.switcher.value());
    EXPECT_EQ(stage.workspace.value().frontApp(), front);
    EXPECT_FALSE(stage.isPaused.value());
    stage.receive(practiceKeysEscape);
    EXPECT_TRUE(stage.isPaused.value());
    stage.receive(practiceKeysEscape);
    EXPECT_FALSE(stage.isPaused.value());
}

TEST_F(OnboardingStageModelKeysTest, EscapeInConfigurationLeavesForTheSettings)
{
    auto &stage = configure();
    stage.receive(practiceKeysEscape);
    EXPECT_TRUE(stage.isLeaving.value());
    // The finish callback has run once, with true.
    EXPECT_EQ(finishCalls, QList<bool>{true});
}

TEST_F(OnboardingStageModelKeysTest, AHeldLauncherSelectsTheSecondWindowAndCommitsOnRelease)
{
    auto &stage = practise(OnboardingStep::switcher);
    const auto order = stage.workspace.value().stackingOrder();
    pressSwitch(stage);
    ASSERT_TRUE(stage.switcher.value());
    // The selection is an index into the stacking order, where 0 is the front window, so a forward
    // launch starts on the window behind it.
    EXPECT_EQ(stage.switcher.value()->selection, 1);

    // Right on the last window wraps to the first.
    for (int step = 1; step < order.size() - 1; ++step)
        stage.receive({OnboardingKeyboardMonitor::rightArrowKeyCode, ModifierFlag::command});
    // The loop started from index 1 and pressed Right size - 2 times. With four windows that is
    // two presses, ending on index 3.
    EXPECT_EQ(stage.switcher.value()->selection, order.size() - 1);
    stage.receive({OnboardingKeyboardMonitor::rightArrowKeyCode, ModifierFlag::command});
    EXPECT_EQ(stage.switcher.value()->selection, 0);

    stage.selectInSwitcher(rawValue(OnboardingSampleApp::music));
    // Zero means that no modifier is held any more, which closes the switcher and brings the
    // selected window to the front.
    stage.modifiersChanged(0);
    EXPECT_FALSE(stage.switcher.value());
    EXPECT_EQ(stage.workspace.value().frontApp(), OnboardingSampleApp::music);
    EXPECT_EQ(taskIndex(stage), 1); // the first task asks for the music window
}

TEST_F(OnboardingStageModelKeysTest, TheReverseLauncherStartsOnTheLastWindow)
{
    auto &stage = practise(OnboardingStep::switcher);
    pressSwitch(stage, practiceKeysSwitchBack);
    ASSERT_TRUE(stage.switcher.value());
    // One step backwards from the front window at index 0 wraps to the last index.
    EXPECT_EQ(stage.switcher.value()->selection, stage.workspace.value().stackingOrder().size() - 1);
}

TEST_F(OnboardingStageModelKeysTest, ALauncherWithoutAHeldModifierSwitchesAtOnce)
{
    // Without a modifier there is no release that could commit a selection, so the stage opens no
    // session and brings the second window forward directly.
    preferences->commandShortcuts = CommandShortcuts{{ShortcutCommand::switchWindows, {48, 0}}};
    auto &stage = practise(OnboardingStep::switcher);
    const auto second = stage.workspace.value().stackingOrder().at(1);
    stage.receive({48, 0});
    EXPECT_FALSE(stage.switcher.value());
    EXPECT_EQ(stage.workspace.value().frontApp(), second);
}

TEST_F(OnboardingStageModelKeysTest, SwitchKeysThatOpenNothing)
{
    {
        SCOPED_TRACE("one sample window");
        auto &stage = practise(OnboardingStep::switcher);
        // A lone window leaves nothing to switch to. The launcher is still recognised, so it opens
        // nothing yet costs no mistake.
        stage.workspace = OnboardingWorkspace({Rect{0, 24, 1440, 876}}, {std::uint32_t(1)}, {Rect{0, 0, 1440, 900}}, 0,
                                              {OnboardingSampleApp::browser});
        pressSwitch(stage);
        EXPECT_FALSE(stage.switcher.value());
        EXPECT_EQ(stage.mistakeCount.value(), 0);
    }
    {
        SCOPED_TRACE("switcher practice off");
        // The keyboard lesson does expect a shortcut, but the launcher is not treated as an
        // unmatched key even when switcher practice is off.
        preferences->commandTabEnabled = false;
        auto &stage = practise(OnboardingStep::keyboard);
        pressSwitch(stage);
        EXPECT_FALSE(stage.switcher.value());
        EXPECT_EQ(stage.mistakeCount.value(), 0);
    }
}

TEST_F(OnboardingStageModelKeysTest, OnlyAnUnmatchedKeyWhileAShortcutIsExpectedIsAMistake)
{
    struct Case {
        const char *name;
        ShortcutDefinition key;
        int mistakes;
    };
    // Return, Tab, Space and keypad Enter are let through when pressed without Control, Option,
    // Command or Shift. Key 36 alone gives 0 mistakes, while the same key with Control gives 1.
    // The keypad flag on key 76 does not spoil the exception.
    const Case cases[] = {
        {"a letter", {0, 0}, 1},
        {"Control-Return", {36, ModifierFlag::control}, 1},
        {"Return", {36, 0}, 0},
        {"Tab", {48, 0}, 0},
        {"Space", {49, 0}, 0},
        {"keypad Enter", {76, ModifierFlag::numericPad}, 0},
        {"a shortcut never practised", practiceKeysSplit, 1},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new stage for each case starts the mistake count and the task index at zero.
        auto &stage = practise(OnboardingStep::keyboard);
        stage.receive(testCase.key);
        EXPECT_EQ(stage.mistakeCount.value(), testCase.mistakes);
        EXPECT_EQ(taskIndex(stage), 0);
    }
    SCOPED_TRACE("no shortcut expected");
    // The first edge snap task is done by dragging, so a stray letter is no wrong answer.
    auto &stage = practise(OnboardingStep::edgeSnap);
    stage.receive({0, 0});
    EXPECT_EQ(stage.mistakeCount.value(), 0);
}

TEST_F(OnboardingStageModelKeysTest, NothingCountsDuringTheIntroductionOrWhilePaused)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    // Jumping leaves the introduction card up, unlike practise, so the inputs that follow arrive
    // while it is showing.
    stage.jump(OnboardingStep::switcher);
    ASSERT_TRUE(stage.introducing.value());
    stage.receive(practiceKeysLeft);
    stage.focus(OnboardingSampleApp::music);
    EXPECT_EQ(stage.successCount.value(), 0);
    EXPECT_EQ(stage.mistakeCount.value(), 0);
    EXPECT_NE(stage.workspace.value().frontApp(), OnboardingSampleApp::music);

    // The card has to be gone first, otherwise it and not the pause could be what blocks the
    // input.
    passIntroduction();
    stage.pause();
    stage.focus(OnboardingSampleApp::music);
    stage.receive({0, 0});
    EXPECT_EQ(taskIndex(stage), 0);
    EXPECT_EQ(stage.mistakeCount.value(), 0);
}

TEST_F(OnboardingStageModelKeysTest, ADemonstrationCountsNothingAndAKeyStopsIt)
{
    auto &stage = practise(OnboardingStep::switcher);
    stage.showMe();
    ASSERT_TRUE(stage.demo.value());
    // This click would be the right answer to the first task, but a demonstration is running, so
    // the index stays at 0.
    stage.focus(OnboardingSampleApp::music);
    EXPECT_EQ(taskIndex(stage), 0);
    // The key that stops the demonstration is also judged as practice input, so it is not free of
    // consequence.
    stage.receive({0, 0});
    EXPECT_FALSE(stage.demo.value());
    EXPECT_EQ(stage.mistakeCount.value(), 1); // the switch task expects its shortcut
}

TEST_F(OnboardingStageModelKeysTest, TheLastTaskAfterASkipFinishesNotInFull)
{
    auto &stage = practise(OnboardingStep::keyboard);
    // The skip stands in for the left half task, and the two keys below finish the remaining ones.
    // The lesson completes, but the Glass sound is left out because one task was skipped.
    stage.skipTask();
    stage.receive(practiceKeysRight);
    stage.receive(practiceKeysMaximize);
    EXPECT_EQ(stage.completedLesson.value(), OnboardingLesson::keyboard);
    EXPECT_FALSE(sounds.playedNames().contains(QStringLiteral("Glass")));
}

TEST_F(OnboardingStageModelKeysTest, AClickCountsAsTheSwitchOnlyWithoutCapture)
{
    auto &stage = practise(OnboardingStep::switcher);
    // When the real shortcut can be captured, a click still raises the window but does not satisfy
    // the task.
    stage.canCaptureAppSwitch = true;
    stage.focus(OnboardingSampleApp::music);
    EXPECT_EQ(stage.workspace.value().frontApp(), OnboardingSampleApp::music);
    EXPECT_EQ(taskIndex(stage), 0);
    stage.canCaptureAppSwitch = false;
    // Counts even though the music window is already in front from the earlier click.
    stage.focus(OnboardingSampleApp::music);
    EXPECT_EQ(taskIndex(stage), 1);
}

TEST_F(OnboardingStageModelKeysTest, ARefusedTilingIsNeitherDoneNorAMistake)
{
    preferences->snapGap = 400; // column tiles fall far under the smallest window
    auto &stage = practise(OnboardingStep::tiling);
    // A full copy of the workspace: comparing it afterwards shows that no window moved at all, not
    // just the front one.
    const auto before = stage.workspace.value();
    stage.receive(practiceKeysColumns);
    EXPECT_EQ(stage.workspace.value(), before);
    EXPECT_EQ(taskIndex(stage), 0);
    EXPECT_EQ(stage.mistakeCount.value(), 0);
    EXPECT_FALSE(stage.configurationActivity.value());

    // The guide stays silent about a refusal, while a configuration session tells the user why
    // nothing happened.
    auto &configuring = configure();
    configuring.receive(practiceKeysColumns);
    EXPECT_EQ(configuring.configurationActivity.value(),
              QStringLiteral("These windows need more room. Try a smaller gap."));
}

// --- what key capture takes ---

TEST_F(OnboardingStageModelKeysTest, CaptureFollowsTheCardsAndTheDisplays)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    // Nothing is captured while the card is up; the set is filled once the introduction has
    // passed.
    stage.jump(OnboardingStep::keyboard);
    EXPECT_TRUE(stage.keyboard().capturedShortcuts.isEmpty()) << "the introduction card is up";
    passIntroduction();
    const auto &captured = stage.keyboard().capturedShortcuts;
    EXPECT_TRUE(captured.contains(practiceKeysLeft));
    EXPECT_TRUE(captured.contains(practiceKeysSwitch));
    EXPECT_TRUE(captured.contains(practiceKeysSwitchBack));
    // Being bound is not enough to be captured: the split action has a shortcut but is not part of
    // the practice.
    EXPECT_FALSE(captured.contains(practiceKeysSplit));
    EXPECT_FALSE(captured.contains(practiceKeysNextDisplay)) << "one display";

    // The next display shortcut joins the captured set only when there is a second display to move
    // to.
    auto &twoDisplays = practise(OnboardingStep::keyboard, 2);
    EXPECT_TRUE(twoDisplays.keyboard().capturedShortcuts.contains(practiceKeysNextDisplay));
}

TEST_F(OnboardingStageModelKeysTest, MasterOffCapturesNothingAndListsNoShortcuts)
{
    // Overrides the value from SetUp, and must come before the stage is built so that it starts
    // with the switch off.
    preferences->masterEnabled = false;
    auto &stage = configure(); // the guide skips every lesson with the master switch off
    EXPECT_TRUE(stage.keyboard().capturedShortcuts.isEmpty());
    EXPECT_TRUE(stage.learnedShortcuts().isEmpty());
}

TEST_F(OnboardingStageModelKeysTest, LearnedShortcutsPutTheSwitcherFirst)
{
    auto &stage = practise(OnboardingStep::keyboard);
    // Bound actions missing here, such as leftTwoThirds, cycleLeftSplit and nextDisplay on one
    // display, are left out, and only the forward launcher stands for the switcher.
    const QList<OnboardingStageModel::LearnedShortcut> expected{
        {QStringLiteral("Switch windows"), practiceKeysSwitch},  {title(WindowAction::leftHalf), practiceKeysLeft},
        {title(WindowAction::rightHalf), practiceKeysRight},     {title(WindowAction::maximize), practiceKeysMaximize},
        {title(WindowAction::tileColumns), practiceKeysColumns},
    };
    EXPECT_EQ(stage.learnedShortcuts(), expected);
}

TEST_F(OnboardingStageModelKeysTest, ATextFieldOrSheetBlocksOnlyConfigurationPractice)
{
    configurationInputBlocked = true;
    auto &guide = practise(OnboardingStep::keyboard);
    EXPECT_TRUE(guide.keyboard().shouldHandlePracticeInput());
    auto &configuring = configure();
    EXPECT_FALSE(configuring.keyboard().shouldHandlePracticeInput());
    // The flag is consulted on each query: the same stage changes its answer without being told of
    // the change.
    configurationInputBlocked = false;
    EXPECT_TRUE(configuring.keyboard().shouldHandlePracticeInput());
}

TEST_F(OnboardingStageModelKeysTest, RecordingAShortcutStopsCaptureAndEndingItRearms)
{
    auto &stage = practise(OnboardingStep::switcher);
    pressSwitch(stage);
    ASSERT_TRUE(stage.switcher.value());
    // Recording needs the keys for itself, so it closes an open switcher and removes the monitor's
    // shortcut handler.
    stage.setShortcutRecording(true);
    EXPECT_FALSE(stage.switcher.value());
    EXPECT_FALSE(stage.keyboard().onShortcut);
    stage.receive(practiceKeysLeft);
    EXPECT_EQ(stage.successCount.value(), 0);
    // Ending the recording restores both the handler and the set of captured shortcuts.
    stage.setShortcutRecording(false);
    EXPECT_TRUE(stage.keyboard().onShortcut);
    EXPECT_TRUE(stage.keyboard().capturedShortcuts.contains(practiceKeysLeft));
}

TEST_F(OnboardingStageModelKeysTest, ConfigurationReportsWhatTheSampleWindowsDid)
{
    auto &stage = configure();
    // The window action applies to the front window, so this focus decides which name appears in
    // the message.
    stage.focus(OnboardingSampleApp::notes);
    stage.receive(practiceKeysLeftTwoThirds);
    EXPECT_EQ(stage.configurationActivity.value(), QStringLiteral("Notes: Left Two Thirds"));
    stage.receive(practiceKeysColumns);
    EXPECT_EQ(stage.configurationActivity.value(), QStringLiteral("Tile in Columns applied to sample windows"));
    pressSwitch(stage);
    // The switch takes effect on release, so the front app is read only after this call.
    stage.modifiersChanged(0);
    EXPECT_EQ(stage.configurationActivity.value(),
              title(*stage.workspace.value().frontApp()) + QStringLiteral(" is the active sample window"));
}

} // namespace
