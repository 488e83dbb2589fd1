/*
 * Drives the welcome screen and the access card through a real stage view, with simulated
 * permissions and a scheduler stepped by hand, so each animation can be checked at an exact time.
 * A test sets the permissions, makes a chapter active, adds a view and then clicks or presses
 * Return. The press acts on the model, and sync() must follow before the screens are read, because
 * that is when they take up the new state. Screens are fetched from the view's current chapter, so
 * a reference belongs to one chapter visit and has to be fetched anew after a return to that
 * chapter.
 */
#include "OnboardingStageViewFixture.h"

#include "Features/Onboarding/Views/OnboardingAccessCard.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingSettingsIllustration.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Features/Onboarding/Views/OnboardingWelcomeHero.h"
#include "Shared/Interface/SemanticColors.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

class OnboardingWelcomeAccessTest : public OnboardingStageViewFixture {
protected:
    // The access chapter with Accessibility missing, coming on the main display now.
    OnboardingAccessCard &showAccessCard()
    {
        // Trust is withdrawn before the chapter starts, so the card comes up in its not-granted
        // state. The view is added unshown and shown afterwards, which puts the start of anything
        // that begins on showing at this point on the scheduler's clock.
        setTrusted(false);
        makeActive(OnboardingStep::permissions);
        auto &view = addView(0, std::nullopt, false);
        view.show();
        return accessCard(view);
    }

    static OnboardingAccessCard &accessCard(const OnboardingStageView &view)
    {
        auto *card = dynamic_cast<OnboardingAccessCard *>(view.chapterScreen());
        EXPECT_NE(card, nullptr);
        return *card;
    }
    static OnboardingWelcomeHero &welcomeHero(const OnboardingStageView &view)
    {
        auto *hero = dynamic_cast<OnboardingWelcomeHero *>(view.chapterScreen());
        EXPECT_NE(hero, nullptr);
        return *hero;
    }

    // The user switches Accessibility on in the desktop's settings; the model's next poll sees it.
    void grantInSettings()
    {
        desktop.setAccessibilityTrusted(true);
        // Gives the poll at most 70 steps of 0.01 s, or 0.7 s, and stops on the very step that
        // notices the grant. Stopping there matters: callers measure the bounce from its start,
        // and a fixed wait would use up part of it.
        for (int step = 0; step < 70 && !model->accessJustGranted.value(); ++step)
            scheduler.advance(0.01);
        sync();
    }

    // Return pressed in the stage window, as the desktop delivers it to the active window.
    static void pressReturn(OnboardingStageView &view)
    {
        // The key goes to the view and not to a button, so the stage itself has to find the
        // default button. Activation needs a turn of the event loop before it can be checked. A
        // failed ASSERT here leaves only this helper, not the calling test.
        view.activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &view);
        QTest::keyClick(&view, Qt::Key_Return);
    }
};

// --- where the screens go ---

TEST_F(OnboardingWelcomeAccessTest, EachScreenFillsTheChapterContentOfTheMainDisplayOnly)
{
    setTrusted(false);
    auto &stage = makeActive(OnboardingStep::welcome, 2);
    auto &main = addView(0);
    auto &second = addView(1);
    const auto &hero = welcomeHero(main);
    EXPECT_EQ(second.chapterScreen(), nullptr);
    EXPECT_EQ(hero.parentWidget(), main.layer(OnboardingStageLayer::chapterContent));
    EXPECT_EQ(hero.geometry(), QRect(0, 0, 1440, 876)) << "the whole view under the menu bar";

    hero.letsGoButton()->click();
    sync();
    ASSERT_EQ(stage.step(), OnboardingStep::permissions) << "Accessibility is missing";
    const auto &card = accessCard(main);
    EXPECT_EQ(card.geometry(), QRect(0, 0, 1440, 876));

    // The card's main button acts by state, so the grant has to reach the card before the click.
    // Without it the click would ask for Accessibility and the step would stay at permissions.
    setTrusted(true);
    sync();
    card.mainButton()->click();
    sync();
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    EXPECT_FALSE(main.chapterScreen()->isCurrent()) << "the card leaves";
    // A leaving screen remains the view's chapter screen while it fades and is merely no longer
    // current. The layer is empty only once the animations have run out.
    settle();
    EXPECT_FALSE(has(main, OnboardingStageLayer::chapterContent));
}

TEST_F(OnboardingWelcomeAccessTest, WithBothPermissionsLetsGoOpensTheKeyboardLessonAndALeavingScreenTakesNoSecondPress)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &view = addView(0);
    auto &hero = welcomeHero(view);
    hero.letsGoButton()->click();
    sync();
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard) << "no Access chapter";
    // The chapter is passed over when moving on, not taken out of the flow's list.
    EXPECT_TRUE(stage.flow.value().chapters().contains(OnboardingStep::permissions));

    // hero still refers to the fading screen. Its buttons must neither move the step past keyboard
    // nor finish the guide.
    hero.letsGoButton()->click(); // still fading out
    hero.setUpLaterButton()->click();
    sync();
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    EXPECT_TRUE(finishCalls.isEmpty());

    // Back to the welcome: a new screen, revealed anew.
    const QPointer<OnboardingChapterScreen> leaving = view.chapterScreen();
    // Returning replaces the fading screen at the next sync and destroys it, which the QPointer
    // shows by turning null. From then on hero must not be used, so the new screen is fetched as a
    // separate reference.
    stage.jump(OnboardingStep::welcome);
    sync();
    EXPECT_TRUE(leaving.isNull());
    auto &again = welcomeHero(view);
    EXPECT_TRUE(again.isCurrent());
    EXPECT_LT(again.iconOpacity(), 1);
}

TEST_F(OnboardingWelcomeAccessTest, SetUpLaterLeavesTheGuideWithoutSettingsFromEitherScreen)
{
    makeActive(OnboardingStep::welcome);
    welcomeHero(addView(0)).setUpLaterButton()->click();
    EXPECT_EQ(finishCalls, QList<bool>{false});

    // Emptied so that the second comparison again proves exactly one finish call, not just that
    // the last one carried false.
    finishCalls.clear();
    showAccessCard().setUpLaterButton()->click();
    EXPECT_EQ(finishCalls, QList<bool>{false});
}

// --- the welcome reveal ---

TEST_F(OnboardingWelcomeAccessTest, TheWelcomeRevealsOnceAlongOneSpringAfterItsDelay)
{
    makeActive(OnboardingStep::welcome);
    auto &view = addView(0, std::nullopt, false);
    auto &hero = welcomeHero(view);
    EXPECT_FALSE(hero.isRevealed()) << "not on screen yet";
    view.show();
    EXPECT_TRUE(hero.isRevealed());
    EXPECT_DOUBLE_EQ(hero.iconScale(), 0.6);
    EXPECT_DOUBLE_EQ(hero.textOffset(), 24);
    EXPECT_DOUBLE_EQ(hero.iconOpacity(), 0);

    // 0.2 s still lies inside the delay. The next 0.25 s brings the clock to 0.45 s, which is 0.2
    // s into the spring.
    scheduler.advance(0.2);
    EXPECT_DOUBLE_EQ(hero.textOpacity(), 0) << "the spring waits 0.25 s";
    scheduler.advance(0.25);
    EXPECT_GT(hero.iconScale(), 0.6);
    EXPECT_LT(hero.textOffset(), 24);
    EXPECT_GT(hero.buttonsOpacity(), 0);
    // One transaction: the icon, the text and the buttons move together.
    EXPECT_DOUBLE_EQ(hero.textOpacity(), hero.buttonsOpacity());
    // Opacity is the spring's progress and scale is mapped from it: at opacity 0.5 the icon would
    // stand at 0.8. Separate animations would drift away from this line.
    EXPECT_NEAR(hero.iconScale(), 0.6 + 0.4 * hero.iconOpacity(), 1e-9);

    scheduler.advance(3);
    EXPECT_NEAR(hero.iconScale(), 1, 1e-3);
    EXPECT_NEAR(hero.textOffset(), 0, 1e-2);
    EXPECT_NEAR(hero.buttonsOpacity(), 1, 1e-3);
    EXPECT_FALSE(hero.isAnimating());
    // The finished reveal must leave no scale, offset or fade on the buttons' container.
    EXPECT_TRUE(OnboardingStageLayerEffect::lookOf(*hero.letsGoButton()->parentWidget()).isIdentity());

    view.hide();
    view.show();
    EXPECT_NEAR(hero.iconOpacity(), 1, 1e-3) << "revealed once";
}

// --- Reduce Motion ---

TEST_F(OnboardingWelcomeAccessTest, UnderReduceMotionTheWelcomeOnlyFadesAndTheCardHoldsStill)
{
    // Set before the chapter and the view exist, so the screens start out under it.
    reduceMotion = true;
    makeActive(OnboardingStep::welcome);
    auto &view = addView(0, std::nullopt, false);
    auto &hero = welcomeHero(view);
    view.show();
    EXPECT_DOUBLE_EQ(hero.iconScale(), 1) << "full size from the start";
    EXPECT_DOUBLE_EQ(hero.textOffset(), 0);
    EXPECT_DOUBLE_EQ(hero.textOpacity(), 0);
    scheduler.advance(0.1);
    EXPECT_GT(hero.textOpacity(), 0) << "no delay";
    EXPECT_LT(hero.textOpacity(), 1);
    scheduler.advance(0.1);
    EXPECT_DOUBLE_EQ(hero.textOpacity(), 1) << "0.2 s ease-out";

    auto &card = showAccessCard();
    auto *illustration = card.illustration();
    EXPECT_FALSE(illustration->isDemonstrating());
    scheduler.advance(3);
    EXPECT_FALSE(illustration->demoOn()) << "never flips by itself";
    EXPECT_DOUBLE_EQ(illustration->knobPosition(), 0);

    // Asking first puts the model into waiting for access, the state in which the grant is then
    // noticed.
    card.mainButton()->click();
    sync();
    grantInSettings();
    ASSERT_TRUE(model->accessJustGranted.value());
    const auto *row = card.row(PermissionRequirement::accessibility);
    EXPECT_EQ(row->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_DOUBLE_EQ(row->symbolChangeProgress(), 1) << "no symbol effect";
    EXPECT_DOUBLE_EQ(illustration->knobPosition(), 1) << "jumps on";
    EXPECT_FALSE(card.isBouncing());
    // 0.15 s is the moment a bounce would be at its peak, so a scale of exactly 1 here rules one
    // out.
    scheduler.advance(0.15);
    EXPECT_DOUBLE_EQ(card.scale(), 1);
}

// --- the grant while the card shows ---

TEST_F(OnboardingWelcomeAccessTest, AGrantWhileTheCardShowsTurnsTheRowTheSwitchAndTheButtonThenBouncesTheCard)
{
    auto &card = showAccessCard();
    auto *illustration = card.illustration();
    const auto *row = card.row(PermissionRequirement::accessibility);
    EXPECT_EQ(card.titleText(), QStringLiteral("One switch in the desktop's settings."));
    EXPECT_EQ(card.explanationText(),
              QStringLiteral("Vorazar moves windows through Accessibility. The system keeps the switch in your hands, "
                             "and you can turn it off at any time."));
    EXPECT_EQ(card.mainButton()->text(), QStringLiteral("Turn On Accessibility"));

    // The demonstration flips the switch every 1.4 s.
    EXPECT_TRUE(illustration->isDemonstrating());
    scheduler.advance(1.4);
    EXPECT_TRUE(illustration->demoOn());
    scheduler.advance(1.4);
    EXPECT_FALSE(illustration->demoOn());

    card.mainButton()->click();
    sync();
    EXPECT_EQ(simPermissions.accessibilityPromptCount(), 1);
    EXPECT_EQ(card.mainButton()->text(), QStringLiteral("Open the Desktop's Settings Again"));
    EXPECT_EQ(card.defaultButton(), nullptr);
    // The first press prompted; while waiting, the same button opens the settings page instead. It
    // has stopped being the default button but still takes clicks.
    card.mainButton()->click();
    EXPECT_EQ(simPermissions.openedSettingsAnchors().last(), PermissionService::accessibilitySettingsAnchor);

    // The last flip came at 2.8 s and the grant arrives at most 0.7 s later, short of the 1.4 s
    // period. No regular flip can fall in between, so a changed value comes from the cancelled
    // run.
    const bool demoBefore = illustration->demoOn();
    grantInSettings();
    ASSERT_TRUE(model->accessJustGranted.value());
    EXPECT_EQ(card.mainButton()->text(), QStringLiteral("Start Practicing"));
    EXPECT_EQ(row->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(row->symbolColor(), OnboardingDrawingKit::namedColor(OnboardingDrawingKit::NamedColor::green, true));
    ASSERT_NE(row->stateLabel(), nullptr);
    EXPECT_EQ(row->stateLabel()->text(), QStringLiteral("On"));
    EXPECT_LT(row->symbolChangeProgress(), 1) << "the symbol is replaced with an effect";
    EXPECT_EQ(card.titleText(), QStringLiteral("You’re in."));
    EXPECT_EQ(card.explanationText(), QStringLiteral("Vorazar can move windows now. Let’s practice."));
    EXPECT_LT(card.titleFade(), 1) << "the title cross-fades";
    EXPECT_NE(illustration->demoOn(), demoBefore) << "the cancelled run flips once more";
    EXPECT_TRUE(illustration->isOn());
    EXPECT_FALSE(illustration->isDemonstrating());

    EXPECT_TRUE(card.isBouncing());
    double peak = 1;
    // 65 steps of 0.01 s span the 0.65 s bounce, with the peak around step 15. The tolerance
    // allows for samples landing slightly beside it, and the extra step afterwards carries the
    // clock past the end despite rounding.
    for (int step = 0; step < 65; ++step) {
        scheduler.advance(0.01);
        peak = std::max(peak, card.scale());
    }
    EXPECT_NEAR(peak, OnboardingAccessCard::bouncePeak, 0.002);
    scheduler.advance(0.01);
    EXPECT_DOUBLE_EQ(card.scale(), 1);
    EXPECT_FALSE(card.isBouncing());
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(card.titleFade(), 1);
    EXPECT_DOUBLE_EQ(illustration->knobPosition(), 1);
    // One more demonstration period, to show that the flipping does not resume after the grant.
    scheduler.advance(1.4);
    EXPECT_DOUBLE_EQ(illustration->knobPosition(), 1) << "stays on";
}

TEST_F(OnboardingWelcomeAccessTest, TheBounceRisesToItsPeakAndSettlesBackOnASpring)
{
    // The curve is a plain function of elapsed seconds: a rise until 0.15 s, then a spring that
    // ends at exactly 1 at 0.65 s.
    EXPECT_DOUBLE_EQ(OnboardingAccessCard::bounceScale(0), 1);
    EXPECT_GT(OnboardingAccessCard::bounceScale(0.075), 1);
    EXPECT_LT(OnboardingAccessCard::bounceScale(0.075), OnboardingAccessCard::bouncePeak);
    EXPECT_DOUBLE_EQ(OnboardingAccessCard::bounceScale(0.15), OnboardingAccessCard::bouncePeak);
    // Sampling starts just after the peak, so only the spring part counts. Starting from 2 means
    // the check cannot pass without a sample that is really below 1.
    double lowest = 2;
    for (double t = 0.16; t < 0.65; t += 0.01)
        lowest = std::min(lowest, OnboardingAccessCard::bounceScale(t));
    EXPECT_LT(lowest, 1) << "the spring's bounce passes under rest";
    EXPECT_DOUBLE_EQ(OnboardingAccessCard::bounceScale(0.65), 1);
}

// --- the permission rows ---

TEST_F(OnboardingWelcomeAccessTest, TheRowsFollowEachPermission)
{
    struct Case {
        bool accessibility;
        bool screenRecording;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    const QColor accent = OnboardingDrawingKit::namedColor(OnboardingDrawingKit::NamedColor::blue, true);
    const QColor secondary = SemanticColors::secondary(OnboardingDrawingKit::darkPalette());
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "accessibility " << c.accessibility << ", screen recording "
                                        << c.screenRecording);
        simPermissions.setScreenCaptureAllowed(c.screenRecording);
        setTrusted(c.accessibility);
        makeActive(OnboardingStep::permissions);
        const auto &card = accessCard(addView(0));
        const auto *accessibility = card.row(PermissionRequirement::accessibility);
        const auto *screenRecording = card.row(PermissionRequirement::screenRecording);

        EXPECT_EQ(accessibility->badgeText(), QStringLiteral("Required"));
        EXPECT_EQ(screenRecording->badgeText(), QStringLiteral("Optional"));
        EXPECT_EQ(accessibility->turnOnButton(), nullptr) << "asked for by the card's own button";
        EXPECT_EQ(accessibility->stateLabel() != nullptr, c.accessibility);
        // Comparing two booleans checks both directions: the accent colour appears when
        // Accessibility is missing and must be absent when it is granted.
        EXPECT_EQ(accessibility->symbolColor() == accent, !c.accessibility);
        EXPECT_EQ(screenRecording->stateLabel() != nullptr, c.screenRecording);
        EXPECT_EQ(screenRecording->turnOnButton() != nullptr, !c.screenRecording);
        EXPECT_EQ(screenRecording->symbol(),
                  c.screenRecording ? QStringLiteral("checkmark.circle.fill")
                                    : QStringLiteral("rectangle.dashed.badge.record"));
        if (!c.screenRecording) {
            EXPECT_EQ(screenRecording->symbolColor(), secondary);
            EXPECT_EQ(screenRecording->turnOnButton()->toolTip(),
                      QStringLiteral("The system may ask you to quit and reopen Vorazar."));
            // The simulated permissions are shared by all four cases, and two of them press this
            // button, so the count is compared with its value just before the click.
            const int prompts = simPermissions.screenCapturePromptCount();
            screenRecording->turnOnButton()->click();
            EXPECT_EQ(simPermissions.screenCapturePromptCount(), prompts + 1);
        }
        // Screen recording has no say in the main button: with Accessibility on and recording off
        // it already reads "Start Practicing".
        EXPECT_EQ(card.mainButton()->text(),
                  c.accessibility ? QStringLiteral("Start Practicing") : QStringLiteral("Turn On Accessibility"));
    }
}

// --- Return ---

TEST_F(OnboardingWelcomeAccessTest, ReturnPressesTheScreensDefaultButtonPerState)
{
    // Welcome: "Let’s Go".
    auto &stage = makeActive(OnboardingStep::welcome);
    auto &welcome = addView(0);
    pressReturn(welcome);
    sync();
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    pressReturn(welcome);
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard) << "the leaving screen takes no Return";

    // Access, not granted: "Turn On Accessibility".
    auto &card = showAccessCard();
    // The helper hands back only the card; its view is the one added last.
    auto &view = *views.back();
    pressReturn(view);
    EXPECT_EQ(simPermissions.accessibilityPromptCount(), 1);
    EXPECT_TRUE(model->isWaitingForAccess.value());
    sync();

    // Waiting: no default button.
    ASSERT_EQ(card.shownAction(), OnboardingAccessCard::MainAction::openSettingsAgain);
    // A copy taken before the key press, so the later comparison would reveal any settings page
    // opened by Return.
    const auto anchors = simPermissions.openedSettingsAnchors();
    pressReturn(view);
    EXPECT_EQ(simPermissions.openedSettingsAnchors(), anchors);
    EXPECT_EQ(simPermissions.accessibilityPromptCount(), 1);

    // Granted: "Start Practicing".
    grantInSettings();
    ASSERT_EQ(card.shownAction(), OnboardingAccessCard::MainAction::startPracticing);
    pressReturn(view);
    // Read from the model directly, which changes during the key press itself, so no sync is
    // needed.
    EXPECT_EQ(model->step(), OnboardingStep::keyboard);
}
