/*
 * Checks the coach card of the onboarding guide: the sentence it gives for the current task, its
 * keycaps, dots, buttons and gesture symbol, and its movements. A test brings the stage model to a
 * step, builds a card on that model, changes the model or preferences, calls sync() on the card
 * and then reads its parts. Time comes from the virtual scheduler, so an animation is inspected at
 * an exact moment through advance(). Model, preferences and scheduler are shared through the
 * fixture, and the card must go before the model it was built on. Two static helpers are tested at
 * the end without a fixture.
 */
#include "OnboardingStageViewFixture.h"

#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingCoachCard.h"
#include "Features/Onboarding/Views/OnboardingIslandSteps.h"
#include "Features/Onboarding/Views/OnboardingKeycaps.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Platform/HotKeys.h"
#include "Platform/ModifierFlags.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <QGraphicsEffect>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Shared by the layout shortcuts and by the deliberately wrong press further down, which keeps
// these modifiers and changes just the key.
constexpr std::uint64_t coachCtrlAlt = ModifierFlag::control | ModifierFlag::option;
// The expected sentences show how the key codes read: 123 is ←, 124 is →, 48 is Tab and 0 is A.
// The command flag reads as Super and option as Alt.
const ShortcutDefinition coachLeftHalf{123, coachCtrlAlt};
const ShortcutDefinition coachSwitch{48, ModifierFlag::command};
const ShortcutDefinition coachNextDisplay{124, coachCtrlAlt | ModifierFlag::command};

using Dot = OnboardingCoachDots::Dot;

// Owns the card under test and gives each test the same known shortcuts, so that the literal
// sentences below can be compared word for word. Changing a shortcut in SetUp() changes those
// sentences too.
class OnboardingCoachCardTest : public OnboardingStageViewFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so the preferences assigned below have the last word before
        // a test makes its stage.
        OnboardingStageViewFixture::SetUp();
        preferences->shortcuts = WindowActionShortcuts{
            {WindowAction::leftHalf, coachLeftHalf},
            {WindowAction::rightHalf, {124, coachCtrlAlt}},
            {WindowAction::maximize, {36, coachCtrlAlt}},
            {WindowAction::nextDisplay, coachNextDisplay},
        };
        preferences->commandShortcuts = CommandShortcuts{{ShortcutCommand::switchWindows, coachSwitch}};
        preferences->commandTabEnabled = true;
        preferences->masterEnabled = true;
    }

    // The card is built on *model, so it is destroyed before the base class carries on with the
    // reset. The other order could leave a card referring to a model that is gone.
    void modelWillReset() override
    {
        card.reset();
        OnboardingStageViewFixture::modelWillReset();
    }

    // Replaces the card of an earlier call, so a reference returned before is then dangling; a
    // model reset ends it as well. Motion is passed as a function that reads the fixture's flag
    // whenever it is called. The size is taken once, here: a card made without a task gets 0 by 0
    // and has to be resized after it gains one.
    OnboardingCoachCard &makeCard()
    {
        card = std::make_unique<OnboardingCoachCard>(*model, scheduler, keyLayout, [this] { return reduceMotion; });
        card->resize(card->sizeHint());
        return *card;
    }

    // The current task replaced, the rest of the lesson kept.
    void setTask(const OnboardingTask &task)
    {
        // Progress is copied, changed and assigned back whole. A lesson must be running with its
        // index inside the task list, since neither is checked here. The card shows the new task
        // after the caller's next sync().
        auto progress = *model->progress.value();
        progress.tasks[progress.index] = task;
        model->progress = progress;
    }

    // Reads the label as the last sync() left it, and needs makeCard() to have run.
    QString instruction() const { return card->instructionLabel()->text(); }

    std::unique_ptr<OnboardingCoachCard> card;
};

} // namespace

// Covers both ways to have no task: a step without a lesson, and a lesson whose index has run off
// its end. The same card is kept throughout, so it has to appear and vanish through sync() alone.
TEST_F(OnboardingCoachCardTest, DrawsNothingWithoutACurrentTask)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &coach = makeCard();
    EXPECT_FALSE(coach.hasTask());
    EXPECT_EQ(coach.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(OnboardingCoachCard::instruction(stage, nullptr));

    stage.jump(OnboardingStep::keyboard);
    passIntroduction();
    coach.sync();
    ASSERT_TRUE(coach.hasTask());
    // The panel is 600 wide and the hint adds room for the shadow on its left and right.
    EXPECT_EQ(coach.sizeHint().width(), 600 + 2 * OnboardingCoachCard::shadowSide);

    auto progress = *stage.progress.value();
    progress.index = int(progress.tasks.size()); // past the last task
    stage.progress = progress;
    coach.sync();
    EXPECT_FALSE(coach.hasTask());
    EXPECT_EQ(coach.sizeHint(), QSize(0, 0));
}

TEST_F(OnboardingCoachCardTest, TheCardIsOpaqueOverTheSampleWindows)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &coach = makeCard();
    stage.jump(OnboardingStep::keyboard);
    passIntroduction();
    coach.sync();
    // The card was made on the welcome step, where its size hint is empty, so the size taken in
    // makeCard() is of no use once the task appears.
    coach.resize(coach.sizeHint());
    coach.show();
    settle();
    QWidget *panel = coach.panel();
    ASSERT_NE(panel, nullptr);
    // Drawn over white: along the panel's left side, past its hairline, nothing shows through.
    QImage under(panel->size(), QImage::Format_ARGB32_Premultiplied);
    // White makes any transparency show: a pixel that let some of it through would come out
    // lighter than the 30, 30, 32 expected below.
    under.fill(Qt::white);
    ASSERT_NE(panel->graphicsEffect(), nullptr);
    panel->graphicsEffect()->setEnabled(false); // the panel itself, without the shadow around it
    panel->render(&under);
    panel->graphicsEffect()->setEnabled(true);
    // Three heights are sampled at the same x, so that a panel opaque in one place alone would not
    // pass.
    for (const int y : {panel->height() / 3, panel->height() / 2, 2 * panel->height() / 3}) {
        const QColor shown = under.pixelColor(3, y);
        EXPECT_EQ(shown, QColor(30, 30, 32)) << "at y " << y;
    }
}

TEST_F(OnboardingCoachCardTest, TheDotsFollowTheLessonAndASkip)
{
    auto &stage = practise(OnboardingStep::keyboard);
    auto &coach = makeCard();
    auto &dots = *coach.dots();
    dots.resize(dots.sizeHint());
    EXPECT_EQ(dots.dots(), (QList<Dot>{Dot::current, Dot::upcoming, Dot::upcoming}));
    EXPECT_EQ(dots.dotRect(0).width(), 26);
    EXPECT_EQ(dots.dotRect(1).width(), 8);
    // The second dot starts after the wide current dot and the gap: 26 + 6 = 32.
    EXPECT_EQ(dots.dotRect(1).left(), 26 + 6);
    // The spoken name counts from one, so index 0 is read as task 1.
    EXPECT_EQ(dots.accessibleName(), "Task 1 of 3");

    coach.skipButton()->click();
    // The click moves the model on at once; the card's dots and title are compared after sync()
    // has brought them up to date.
    EXPECT_EQ(stage.progress.value()->index, 1);
    coach.sync();
    EXPECT_EQ(dots.dots(), (QList<Dot>{Dot::done, Dot::current, Dot::upcoming}));
    EXPECT_EQ(dots.accessibleName(), "Task 2 of 3");
    EXPECT_EQ(coach.titleLabel()->text(), OnboardingTask::layout(WindowAction::rightHalf).title());
}

TEST_F(OnboardingCoachCardTest, LayoutSentencesSpellTheKeysByTheirLinuxNames)
{
    practise(OnboardingStep::keyboard);
    auto &coach = makeCard();
    EXPECT_EQ(instruction(), "Hold Ctrl + Alt, then press \u2190.");
    ASSERT_TRUE(coach.keycaps());
    EXPECT_EQ(coach.keycaps()->shortcut(), coachLeftHalf);

    struct Case {
        std::optional<ShortcutDefinition> shortcut;
        QString sentence;
    };
    // Key 0 without modifiers drops the "Hold" part. With two modifiers the sentence names Shift
    // before Super, although the flags are written the other way round. An empty optional stands
    // for a shortcut removed from the preferences.
    const Case cases[] = {
        {ShortcutDefinition{0, 0}, "Press A."},
        {ShortcutDefinition{0, ModifierFlag::command | ModifierFlag::shift}, "Hold Shift + Super, then press A."},
        {std::nullopt, "No shortcut is assigned to this. Assign one in Settings, or skip."},
    };
    for (const auto &c : cases) {
        // Just the left half entry changes and the lesson stays on its first task, so each pass
        // rewrites the sentence of the same task.
        auto shortcuts = preferences->shortcuts.value();
        if (c.shortcut)
            shortcuts[WindowAction::leftHalf] = *c.shortcut;
        else
            shortcuts.erase(WindowAction::leftHalf);
        preferences->shortcuts = shortcuts;
        coach.sync();
        EXPECT_EQ(instruction(), c.sentence);
        EXPECT_EQ(coach.keycaps() != nullptr, c.shortcut.has_value()) << c.sentence.toStdString();
        EXPECT_EQ(coach.demoButton()->isEnabled(), c.shortcut.has_value()) << "Show Me needs the shortcut";
        EXPECT_TRUE(coach.skipButton()->isEnabled());
    }
}

// The window manager holds the step's keys (Debian's openbox binds Ctrl+Alt+arrows): the card says
// so and how to go on, as it does for a shortcut not assigned; one it does not hold is asked for.
TEST_F(OnboardingCoachCardTest, AStepWhoseKeysAnotherProgramHoldsSaysSoAndHowToGoOn)
{
    // The held key is put in place before the step starts. It has the key code and the modifiers
    // of the left half shortcut, written in the platform's own modifier flags, and both are needed
    // for a match.
    hotKeysInForce.setHotKeysInForce(QList<Platform::SymbolicHotKeyInForce>{
        {true, coachLeftHalf.keyCode, Platform::HotKeyModifier::control | Platform::HotKeyModifier::option, {}}});
    auto &stage = practise(OnboardingStep::keyboard);
    auto &coach = makeCard();
    EXPECT_TRUE(stage.isTaskShortcutHeldElsewhere());
    EXPECT_EQ(instruction(),
              "Another program, usually the window manager, holds Ctrl + Alt + \u2190, so it never "
              "reaches the guide. Free it there or choose another shortcut in Settings \u203A "
              "Shortcuts, or skip.");
    // Unlike a missing shortcut, which leaves the card without keycaps, a held one still has keys
    // to show.
    ASSERT_TRUE(coach.keycaps()) << "the keys it holds";
    EXPECT_TRUE(coach.skipButton()->isEnabled());

    coach.skipButton()->click();
    coach.sync();
    // The right half shortcut has the same modifiers but key 124, which is not in the list, so the
    // second task is asked for in the usual words.
    EXPECT_FALSE(stage.isTaskShortcutHeldElsewhere());
    EXPECT_EQ(instruction(), "Hold Ctrl + Alt, then press \u2192.");
}

TEST_F(OnboardingCoachCardTest, TheDisplayShortcutSentenceSaysWhereToWatch)
{
    practise(OnboardingStep::displays, 2);
    makeCard();
    // The sentence belongs to this kind of task, so a lesson that stood on another one stops here
    // and not at a puzzling text difference.
    ASSERT_EQ(model->progress.value()->task()->kind, OnboardingTask::Kind::displayShortcut);
    EXPECT_EQ(instruction(),
              "Hold Ctrl + Alt + Super, then press \u2192. The window keeps its place and size. "
              "Watch the screen to the right.");
}

TEST_F(OnboardingCoachCardTest, SwitchSentencesFollowTheSwitcherAndTheCapture)
{
    auto &stage = practise(OnboardingStep::switcher);
    auto &coach = makeCard();
    stage.canCaptureAppSwitch = true;

    struct Case {
        OnboardingSampleApp app;
        bool capture;
        bool switcherOpen;
        QString sentence;
    };
    // Four situations: a target that takes several taps, the window just left, which one tap
    // reaches, no capture of the keys, and a switcher already open. In the last the sentence tells
    // how to finish, not how to begin.
    const Case cases[] = {
        {OnboardingSampleApp::music, true, false, "Hold Super, tap Tab until Music is selected, then let go."},
        {OnboardingSampleApp::browser, true, false,
         "One quick tap of Super\u2013Tab flips back to the window you just left."},
        {OnboardingSampleApp::music, false, false,
         "Keyboard switching is unavailable here. Click the Music window instead, or skip."},
        {OnboardingSampleApp::mail, true, true, "Keep holding. Press again to move along, then let go on Mail."},
    };
    for (const auto &c : cases) {
        setTask(OnboardingTask::switchTo(c.app));
        stage.canCaptureAppSwitch = c.capture;
        // The session is built from the stacking order of the moment; an empty optional closes the
        // switcher again for the next case.
        stage.switcher = c.switcherOpen
            ? OnboardingSwitcherSession::make(stage.workspace.value().stackingOrder(), coachSwitch, false)
            : std::nullopt;
        coach.sync();
        EXPECT_EQ(instruction(), c.sentence);
        // Capture plays no part in this: the third case has none and Show Me stays enabled.
        EXPECT_EQ(coach.demoButton()->isEnabled(), !c.switcherOpen) << "an open switcher disables Show Me";
    }

    // A pause stops the capture with the guide: the sentence stays the one Resume brings back.
    stage.switcher = std::nullopt;
    setTask(OnboardingTask::switchTo(OnboardingSampleApp::music));
    stage.pause();
    coach.sync();
    // Capture really is off here, the condition that gave "Keyboard switching is unavailable here"
    // in the third case. The pause is what keeps the usual sentence in place.
    ASSERT_FALSE(stage.canCaptureAppSwitch.value());
    EXPECT_EQ(instruction(), "Hold Super, tap Tab until Music is selected, then let go.");
    // The guide runs again before the shortcut is taken away, so the next sentence is not that of
    // a paused stage.
    stage.resume();

    preferences->commandShortcuts = CommandShortcuts{};
    coach.sync();
    EXPECT_EQ(instruction(), "No shortcut is assigned to switching windows. Assign one in Settings, or skip.");
    EXPECT_FALSE(coach.keycaps());
}

TEST_F(OnboardingCoachCardTest, ADemonstrationTakesTheSentenceLightsTheKeysAndOffersStop)
{
    auto &stage = practise(OnboardingStep::keyboard);
    auto &coach = makeCard();
    EXPECT_EQ(coach.demoButton()->text(), "Show Me");
    // The demonstration is put into the model directly, with its keys already lit, so the card is
    // tested apart from the code that plays one.
    stage.demo = OnboardingStageModel::Demo{.task = *stage.progress.value()->task(), .keysLit = true};
    coach.sync();
    EXPECT_EQ(instruction(), "Watch, then try it yourself.");
    EXPECT_EQ(coach.demoButton()->text(), "Stop Demo");
    // The button is now the way to stop, so it has to stay enabled during a demonstration.
    EXPECT_TRUE(coach.demoButton()->isEnabled());
    scheduler.advance(1);
    for (int cap = 0; cap < coach.keycaps()->tokens().size(); ++cap)
        EXPECT_TRUE(coach.keycaps()->isCapLit(cap));

    coach.demoButton()->click(); // Stop Demo
    // The click clears the model's demonstration straight away; the label is read after another
    // sync().
    EXPECT_FALSE(stage.demo.value());
    coach.sync();
    EXPECT_EQ(coach.demoButton()->text(), "Show Me");
}

TEST_F(OnboardingCoachCardTest, TheGestureSymbolGrowsWhileAltIsHeldAndRestsWhileDragging)
{
    auto &stage = practise(OnboardingStep::edgeSnap);
    auto &coach = makeCard();
    setTask(OnboardingTask::of(OnboardingTask::Kind::edgeAnywhere));
    coach.sync();
    ASSERT_TRUE(coach.gesture());
    auto &gesture = *coach.gesture();
    // At rest the symbol pulses at its normal size, which is the state that letting go of Alt must
    // bring back.
    EXPECT_TRUE(gesture.isPulsing());
    EXPECT_EQ(gesture.scale(), 1);

    stage.modifiersChanged(ModifierFlag::option);
    coach.sync();
    // After a virtual second the growth has settled: scale 1.15 and half glow, with the pulse off
    // while Alt is held.
    scheduler.advance(1);
    EXPECT_NEAR(gesture.scale(), 1.15, 1e-3);
    EXPECT_NEAR(gesture.glowOpacity(), 0.5, 1e-3);
    EXPECT_FALSE(gesture.isPulsing());

    stage.modifiersChanged(0);
    coach.sync();
    scheduler.advance(1);
    EXPECT_NEAR(gesture.scale(), 1, 1e-3);
    EXPECT_TRUE(gesture.isPulsing());

    // A drag stops the pulse by itself, as no modifier is held at this point.
    stage.drag = OnboardingStageModel::Drag{.app = OnboardingSampleApp::notes};
    coach.sync();
    EXPECT_FALSE(gesture.isPulsing());
    EXPECT_FALSE(coach.demoButton()->isEnabled()) << "a drag disables Show Me";
}

TEST_F(OnboardingCoachCardTest, TheIslandLessonShowsItsStepsAndTheNotchHint)
{
    auto &stage = practise(OnboardingStep::snapIsland);
    auto &coach = makeCard();
    // The expected stage and sentence come from the model's own coaching, so this checks that the
    // card passes them on unchanged, not how they are worded.
    const auto coaching = stage.islandCoaching();
    ASSERT_TRUE(coaching);
    ASSERT_TRUE(coach.islandSteps());
    EXPECT_EQ(coach.islandSteps()->stage(), coaching->stage());
    EXPECT_EQ(instruction(), coaching->instruction(*stage.progress.value()->task()))
        << "the island is on the main display: no notch hint";
}

TEST_F(OnboardingCoachCardTest, ASuccessPopsTheCardAndANewTaskSlidesIn)
{
    auto &stage = practise(OnboardingStep::keyboard);
    auto &coach = makeCard();
    EXPECT_EQ(coach.scale(), 1);
    // Receiving the task's own shortcut counts as success and moves the lesson on.
    stage.receive(coachLeftHalf);
    coach.sync();
    // 0.12 seconds is the top of the pop, where popScale() gives 1.025. The slide is still under
    // way: the new body sits to the right of its place and the old one to the left.
    scheduler.advance(0.12);
    EXPECT_NEAR(coach.scale(), 1.025, 1e-3);
    EXPECT_GT(coach.bodySlide(), 0) << "the next task slides in";
    EXPECT_GT(OnboardingStageLayerEffect::lookOf(*coach.body()).offset.x(), 0);
    ASSERT_TRUE(coach.leavingBody()) << "the old task leaves";
    EXPECT_LT(OnboardingStageLayerEffect::lookOf(*coach.leavingBody()).offset.x(), 0);
    scheduler.advance(1);
    // A widget passed to deleteLater() lives until its DeferredDelete event is delivered. No event
    // loop runs in the test, so the event is sent by hand before the old body is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(coach.leavingBody());
    EXPECT_EQ(coach.scale(), 1);
    EXPECT_EQ(coach.bodySlide(), 0);
    EXPECT_EQ(OnboardingStageLayerEffect::lookOf(*coach.body()), OnboardingLayerLook{});

    // A wrong press shakes the caps once.
    const int before = stage.mistakeCount.value();
    // The lesson now stands on the right half, key 124, so key 0 with the same modifiers is a
    // mistake.
    stage.receive({0, coachCtrlAlt});
    ASSERT_GT(stage.mistakeCount.value(), before);
    coach.sync();
    scheduler.advance(0.1);
    EXPECT_GT(coach.keycaps()->ringOpacity(), 0);
}

TEST_F(OnboardingCoachCardTest, UnderReducedMotionNothingPopsSlidesOrPulses)
{
    reduceMotion = true;
    auto &stage = practise(OnboardingStep::keyboard);
    auto &coach = makeCard();
    stage.receive(coachLeftHalf);
    coach.sync();
    // Without reduced motion the pop would be well under way at 0.1 seconds, as it lasts until
    // 0.47.
    scheduler.advance(0.1);
    EXPECT_EQ(coach.scale(), 1);
    EXPECT_EQ(OnboardingStageLayerEffect::lookOf(*coach.body()).offset, QPointF()) << "a fade in place";

    setTask(OnboardingTask::of(OnboardingTask::Kind::edgeSide));
    coach.sync();
    ASSERT_TRUE(coach.gesture());
    EXPECT_FALSE(coach.gesture()->isPulsing());
}

TEST(OnboardingCoachCardPolicyTest, PopKeyframesAndSpokenTokens)
{
    // The pop starts at normal size, peaks at 0.12 seconds and is back to exactly 1 at 0.47.
    EXPECT_EQ(OnboardingCoachCard::popScale(0), 1);
    EXPECT_NEAR(OnboardingCoachCard::popScale(0.12), 1.025, 1e-3);
    EXPECT_EQ(OnboardingCoachCard::popScale(0.47), 1);
    // The first element spells out std::pair because the type of the list is deduced from it; the
    // bare braces after it cannot supply one. Modifier symbols and Tab become names, names already
    // spelled out stay as they are, and so do arrows and letters.
    for (const auto &[token, name] : {std::pair{"\u2303", "Ctrl"},
                                      {"Ctrl", "Ctrl"},
                                      {"\u2325", "Alt"},
                                      {"Alt", "Alt"},
                                      {"\u2318", "Super"},
                                      {"Super", "Super"},
                                      {"\u21E7", "Shift"},
                                      {"\u21E5", "Tab"},
                                      {"\u2190", "\u2190"},
                                      {"A", "A"}})
        EXPECT_EQ(OnboardingCoachCard::modifierName(QString::fromUtf8(token)), QString::fromUtf8(name));
}
