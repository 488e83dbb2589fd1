/*
 * Checks what the stage view lays over the sample desktop during coaching: the practice switcher,
 * the pause card, the coach card, the demonstration pointer and the title bar highlight. A test
 * starts a step, adds a view, changes the stage model, calls sync() and then inspects the layer
 * and its position in the view. Clicks and keys go to the overlays, and their effect is read back
 * from the stage. Panel width, island steps and pulse opacity are also tested apart from the stage
 * view, the first and last as plain calculations.
 */
#include "OnboardingStageViewFixture.h"

#include "Features/Onboarding/OnboardingKeyboardMonitor.h"
#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingCoachCard.h"
#include "Features/Onboarding/Views/OnboardingCoachingOverlays.h"
#include "Features/Onboarding/Views/OnboardingIslandSteps.h"
#include "Features/Onboarding/Views/OnboardingPulse.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Platform/ModifierFlags.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Layer = OnboardingStageLayer;
using StepState = OnboardingIslandSteps::StepState;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class OnboardingCoachingOverlaysTest : public OnboardingStageViewFixture {};

} // namespace

TEST(OnboardingSwitcherOverlayWidthTest, AtMostFiveCardsAndNeverNarrowerThanOnePoint)
{
    struct Case {
        std::int64_t windows;
        double visibleWidth;
        double width;
    };
    // A card takes 220 and the panel adds 44, so 4 windows give 4 * 220 + 44 = 924. Seven windows
    // count as five, 1144. The panel also keeps 80 clear of the visible width: 1000 leaves 920 and
    // 100 leaves 20, less than the 44 of an empty panel. A width of 20 would leave -60, which is
    // raised to 1.
    for (const auto &c : {Case{0, 1440, 44}, Case{4, 1440, 924}, Case{5, 1440, 1144}, Case{7, 1440, 1144},
                          Case{7, 1000, 920}, Case{4, 81, 1}, Case{4, 20, 1}, Case{0, 100, 20}})
        EXPECT_EQ(WindowSwitcherLayout::panelWidth(c.windows, c.visibleWidth), c.width)
            << c.windows << " windows in " << c.visibleWidth;
}

TEST(OnboardingIslandStepsTest, StepsByStage)
{
    using S = StepState;
    struct Case {
        int stage;
        QList<StepState> states;
    };
    // Steps below the stage are done, the one equal to it is current and those above it are
    // upcoming. Stage 4 lies past the last step, so all three are done.
    for (const auto &c : {Case{1, {S::current, S::upcoming, S::upcoming}}, Case{2, {S::done, S::current, S::upcoming}},
                          Case{3, {S::done, S::done, S::current}}, Case{4, {S::done, S::done, S::done}}}) {
        QList<StepState> states;
        for (int number = 1; number <= 3; ++number)
            states.append(OnboardingIslandSteps::state(number, c.stage));
        EXPECT_EQ(states, c.states) << "stage " << c.stage;
    }
    VirtualScheduler scheduler;
    // An empty function is passed for reduced motion, and the change below is animated.
    OnboardingIslandSteps steps(scheduler, {}, 2);
    EXPECT_EQ(steps.accessibleName(), "Step 2 of 3");
    EXPECT_EQ(OnboardingIslandSteps::titles(),
              (QStringList{"Grab the title bar", "Drag to the top", "Let go on a tile"}));
    steps.setStage(3);
    EXPECT_EQ(steps.accessibleName(), "Step 3 of 3");
    // Read before any time passes, so the change has begun but cannot have finished.
    EXPECT_LT(steps.changeProgress(), 1) << "the change springs";
    scheduler.advance(1);
    EXPECT_EQ(steps.changeProgress(), 1);

    // The lambda holds this flag by reference, so it is declared before the steps that use it and
    // outlives them.
    bool reduce = true;
    OnboardingIslandSteps still(
        scheduler, [&reduce] { return reduce; }, 1);
    still.setStage(2);
    EXPECT_EQ(still.changeProgress(), 1) << "no animation under reduced motion";
}

TEST_F(OnboardingCoachingOverlaysTest, TheSwitcherShowsTheSampleCardsWithoutCloseButtons)
{
    preferences->commandTabEnabled = true;
    auto &stage = practise(OnboardingStep::switcher);
    auto &view = addView(0);
    stage.switcher = OnboardingSwitcherSession::make(stage.workspace.value().stackingOrder(),
                                                     ShortcutDefinition{48, ModifierFlag::command}, false);
    sync();
    settle();
    QCoreApplication::processEvents(); // the panel draws its model on the next turn
    ASSERT_TRUE(has(view, Layer::switcher));
    auto &overlay = view.switcherOverlay();
    EXPECT_EQ(overlay.panel().cards().size(), 4);
    // The same sum as in the width test: 4 * 220 + 44 = 924.
    EXPECT_EQ(overlay.panelRect().width(), 4 * 220 + 44);
    EXPECT_EQ(overlay.panelRect().height(), 256);
    EXPECT_EQ(overlay.panel().geometry(), overlay.panelRect().toAlignedRect());
    // The panel's centre is given in the layer's coordinates, so it is mapped to the view before
    // it is compared. Rounding to whole points accounts for the tolerance of 1.
    EXPECT_NEAR(view.layer(Layer::switcher)->mapTo(&view, overlay.panelRect().center().toPoint()).x(), 720, 1);
    for (auto *card : overlay.panel().cards()) {
        EXPECT_FALSE(card->closeButtonShown()) << "no close buttons in practice";
        EXPECT_EQ(card->content().selectionShortcut, std::nullopt) << "the digits do nothing there";
    }
    // The footer offers only what the practice takes: Return, Super+W and Super+Q do nothing there.
    EXPECT_EQ(overlay.panel().footerHints(),
              (QList<WindowSwitcherView::FooterHint>{
                  {ShortcutDefinition{OnboardingKeyboardMonitor::escapeKeyCode, 0}.displayString(nullptr),
                   QStringLiteral("Cancel")}}));
    // Kept to show that cancelling with Escape is not counted as a mistake.
    const int mistakes = stage.mistakeCount.value();
    stage.receive({OnboardingKeyboardMonitor::escapeKeyCode, 0});
    EXPECT_FALSE(stage.switcher.value()) << "Escape cancels";
    EXPECT_EQ(stage.mistakeCount.value(), mistakes);
    // Escape closed the first session, so a new one is opened for the click.
    stage.switcher = OnboardingSwitcherSession::make(stage.workspace.value().stackingOrder(),
                                                     ShortcutDefinition{48, ModifierFlag::command}, false);
    sync();
    settle();
    QCoreApplication::processEvents();

    // A click on Music's card brings Music forward.
    SwitcherCard *music = nullptr;
    // Cards are matched by the app's raw value, which serves as the window id. With no match the
    // pointer stays null and the assertion below ends the test before the click.
    for (auto *card : overlay.panel().cards())
        if (card->content().descriptor.id == rawValue(OnboardingSampleApp::music))
            music = card;
    ASSERT_NE(music, nullptr);
    QTest::mouseClick(music, Qt::LeftButton, {}, music->rect().center());
    EXPECT_FALSE(stage.switcher.value());
    EXPECT_EQ(stage.workspace.value().frontApp(), OnboardingSampleApp::music);
}

TEST_F(OnboardingCoachingOverlaysTest, ThePauseCardOffersWhatTheChapterAndPermissionAllow)
{
    struct Case {
        OnboardingStep step;
        bool trusted;
        QStringList buttons;
    };
    // Skipping is offered in the keyboard chapter, but not in the welcome, permissions or finale
    // cases. Without the permission, "Set Up Later" takes the place of "Leave the Guide".
    const Case cases[] = {
        {OnboardingStep::keyboard, true, {"Resume", "Skip to Next Chapter", "Leave the Guide"}},
        {OnboardingStep::welcome, true, {"Resume", "Leave the Guide"}},
        {OnboardingStep::welcome, false, {"Resume", "Set Up Later"}},
        {OnboardingStep::permissions, false, {"Resume", "Set Up Later"}},
        {OnboardingStep::finale, true, {"Resume", "Leave the Guide"}},
    };
    for (const auto &c : cases) {
        // The permission is set before the stage is made, so each case starts its chapter with it
        // already decided.
        setTrusted(c.trusted);
        auto &stage = makeActive(c.step);
        auto &view = addView(0);
        stage.pause();
        sync();
        settle();
        ASSERT_TRUE(has(view, Layer::pauseCard));
        QStringList titles;
        for (auto *button : view.pauseOverlay().buttons())
            titles.append(button->text());
        EXPECT_EQ(titles, c.buttons) << storageName(c.step).toStdString();
        EXPECT_GT(view.layer(Layer::pauseCard)->width(), 260);
    }
}

TEST_F(OnboardingCoachingOverlaysTest, ReturnResumesAndLeavingEndsTheGuideWithoutSettings)
{
    auto &stage = practise(OnboardingStep::keyboard);
    auto &view = addView(0);
    stage.pause();
    sync();
    QTest::keyClick(&view.pauseOverlay(), Qt::Key_Return);
    EXPECT_FALSE(stage.isPaused.value());

    // Resuming and skipping both end the pause, so the stage is paused afresh before each of the
    // next buttons is tried.
    stage.pause();
    sync();
    view.pauseOverlay().skipChapterButton()->click();
    EXPECT_FALSE(stage.isPaused.value());
    EXPECT_EQ(stage.step(), OnboardingStep::switcher);

    stage.pause();
    sync();
    view.pauseOverlay().leaveButton()->click();
    EXPECT_TRUE(stage.isLeaving.value());
    // The whole list is compared, so finishing must be reported exactly once, and with false.
    EXPECT_EQ(finishCalls, QList<bool>{false});
}

TEST_F(OnboardingCoachingOverlaysTest, TheCoachCardAndDemoPointerFillTheirLayers)
{
    preferences->shortcuts = WindowActionShortcuts{{WindowAction::leftHalf, {123, ModifierFlag::control}}};
    auto &stage = practise(OnboardingStep::keyboard);
    auto &view = addView(0);
    ASSERT_TRUE(has(view, Layer::coachCard));
    // The inner panel is measured, because the card widget also includes the room for its shadow
    // and is wider than 600.
    auto *panel = view.coachCard().panel();
    const QRect card(panel->mapTo(&view, QPoint(0, 0)), panel->size());
    EXPECT_EQ(card.width(), 600);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge, which
    // lies 44 above 900.
    EXPECT_EQ(card.bottom() + 1, 900 - 44);
    // A rectangle 600 wide from x 420 has its last column at 1019, and QRect::center() rounds the
    // middle down to 719.
    EXPECT_EQ(card.center().x(), 720 - 1);
    EXPECT_TRUE(view.coachCard().hasTask());

    stage.demo = OnboardingStageModel::Demo{.task = *stage.progress.value()->task(), .pointer = Point{300, 400}};
    sync();
    ASSERT_TRUE(has(view, Layer::demoPointer));
    auto &pointer = view.demoPointer();
    // The tip is in the pointer widget's coordinates and is mapped to the view. What has to land
    // on the demonstrated point is the tip, not the widget's corner.
    const QPointF tip = pointer.mapTo(&view, pointer.tip().toPoint());
    EXPECT_NEAR(tip.x(), 300, 4);
    EXPECT_NEAR(tip.y(), 400, 4);
    EXPECT_NEAR(pointer.mapTo(&view, pointer.haloRect().center().toPoint()).x(), tip.x(), 1);
}

TEST_F(OnboardingCoachingOverlaysTest, ShowMeDrawsThePointerWhereTheDemonstrationHasIt)
{
    auto &stage = practise(OnboardingStep::edgeSnap);
    auto &view = addView(0);
    ASSERT_TRUE(has(view, Layer::coachCard));
    view.coachCard().demoButton()->click();
    ASSERT_TRUE(stage.demo.value()) << "the button starts the demonstration";
    QList<Point> followed;
    // The limit of 400 frames of 0.016 seconds, 6.4 in all, keeps a demonstration that does not
    // end from looping for good.
    for (int frame = 0; frame < 400 && stage.demo.value(); ++frame) {
        scheduler.advance(0.016);
        sync();
        const auto &demo = stage.demo.value();
        // The layer must be there exactly when the demonstration has a pointer, in both directions
        // and on every frame.
        ASSERT_EQ(has(view, Layer::demoPointer), demo && demo->pointer.has_value());
        if (!demo || !demo->pointer)
            continue;
        auto &pointer = view.demoPointer();
        const QPointF tip = pointer.mapTo(&view, pointer.tip().toPoint());
        const QPointF expected = view.local(*demo->pointer);
        ASSERT_NEAR(tip.x(), expected.x(), 4) << "frame " << frame;
        ASSERT_NEAR(tip.y(), expected.y(), 4) << "frame " << frame;
        // Just new positions are collected, so a pointer that stayed still would count once,
        // however many frames it lasted.
        if (!followed.contains(*demo->pointer))
            followed.append(*demo->pointer);
    }
    EXPECT_GE(followed.size(), 10) << "the drawn pointer moves with the drag";
    // Five more seconds let a demonstration that outlasted the loop finish before its end is
    // checked.
    scheduler.advance(5);
    sync();
    EXPECT_FALSE(stage.demo.value());
    EXPECT_FALSE(has(view, Layer::demoPointer));
}

TEST_F(OnboardingCoachingOverlaysTest, TheTitleBarHighlightPulsesUnlessMotionIsReduced)
{
    for (const bool reduce : {false, true}) {
        // Set before the step and view are made, so the highlight is built under the setting being
        // tested.
        reduceMotion = reduce;
        auto &stage = practise(OnboardingStep::edgeSnap);
        auto &view = addView(0);
        ASSERT_TRUE(stage.highlightedTitleBar());
        // The desktop returns a more general type; the cast gives null for any other widget, which
        // the next assertion catches.
        auto *highlight = dynamic_cast<OnboardingTitleBarHighlight *>(view.desktop().titleBarHighlight());
        ASSERT_TRUE(highlight);
        EXPECT_EQ(highlight->pulse().isPulsing(), !reduce);
        // A short step into the pulse is enough to tell the cases apart: a breathing highlight is
        // below full opacity, a still one stays at 1.
        scheduler.advance(0.1);
        if (reduce)
            EXPECT_EQ(highlight->pulse().currentOpacity(), 1);
        else
            EXPECT_LT(highlight->pulse().currentOpacity(), 1);
        EXPECT_GT(highlight->tagRect().left(), 0);
        EXPECT_EQ(highlight->tagRect().right(), highlight->width() - 10);
    }
}

TEST(OnboardingPulseTest, BreathesBetweenTheTwoPhases)
{
    EXPECT_EQ(OnboardingPulse::opacity(0), 0.45);
    // Opacity climbs from 0.45 to 1 in 0.9 seconds and falls back in the next 0.9. Halfway up it
    // is (0.45 + 1) / 2 = 0.725, and 2.7 seconds is one full cycle of 1.8 plus a climb, so 1
    // again.
    EXPECT_NEAR(OnboardingPulse::opacity(0.45), 0.725, 1e-3);
    EXPECT_NEAR(OnboardingPulse::opacity(0.9), 1, 1e-6);
    EXPECT_NEAR(OnboardingPulse::opacity(1.8), 0.45, 1e-6);
    EXPECT_NEAR(OnboardingPulse::opacity(2.7), 1, 1e-6);
}
