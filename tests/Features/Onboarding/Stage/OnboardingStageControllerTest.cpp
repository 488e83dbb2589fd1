/*
 * Drives the practice desktop's controller on simulated displays, where it opens one window per
 * screen around a single shared model. The tests open, switch, leave and dismiss the stage, post
 * application and screen notifications, and check the windows, the key window, the Dock and menu
 * bar options and the calls made back to the application. Observers act one main-loop turn after a
 * change, so turn() comes between a change and its check. Timed work, such as the leaving fade and
 * the recording of screen insets, advances with the fixture's scheduler.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Platform/Sim/SimDisplay.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimStagePresentation.h"
#include "Shared/ApplicationNotifications.h"

#include <QApplication>
#include <QPalette>
#include <QLabel>
#include <QPointer>
#include <QWidget>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The practice desktop's controller on the Sim desktop: the stage windows are offscreen widgets,
// the application is active until a test says otherwise.
class OnboardingStageControllerTest : public OnboardingStageModelFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before the main display is added to its desktop. Its
        // description can be changed later through mainDisplay.
        OnboardingStageModelFixture::SetUp();
        mainDisplay = &desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    }

    // The hooks and system functions capture this fixture, so the controller is released before
    // the fixture's members go away.
    void TearDown() override { controller.reset(); }

    OnboardingStageController &make()
    {
        // The lambdas record calls in the fixture's lists, so a test can check both the order and
        // the arguments. The panel factory is different: it is copied here, so a test must assign
        // panelFactory before it calls make().
        OnboardingStageHooks hooks{
            .featureAvailability = [] { return ProductFeatureAvailability{}; },
            .setPracticeActive = [this](bool active) { practiceActiveCalls.append(active); },
            .finish = [this](bool openSettings) { finishCalls.append(openSettings); },
            .configurationPanel = panelFactory,
        };
        // Activity and reduced motion are read through functions that look at the fixture's flags
        // when called, so a test can change them while the controller is running.
        OnboardingStageSystem system{
            .scheduler = scheduler,
            .notifications = notifications,
            .displays = desktop.displays(),
            .workspace = desktop.workspace(),
            .presentation = presentation,
            .sounds = sounds,
            .activateApplication = [this] { ++activations; },
            .applicationIsActive = [this] { return applicationActive; },
            .reduceMotion = [this] { return reduceMotion; },
            .keyboard = {.modifierState = &modifierState},
            .keyboardLayout = layoutMonitor,
        };
        // Assigning a new controller destroys the one before it, so a reference from an earlier
        // make() is no longer valid after the next.
        controller = std::make_unique<OnboardingStageController>(*preferences, *permissions, std::move(hooks),
                                                                 std::move(system));
        return *controller;
    }

    // Observers hop onto the main loop before they act.
    void turn() { scheduler.advance(0); }

    QList<QWidget *> windows() const
    {
        QList<QWidget *> list;
        for (qsizetype index = 0; index < controller->stageCount(); ++index)
            list.append(controller->stageWindow(index));
        return list;
    }

    SimStagePresentation presentation{desktop};
    SimKeyboardLayout keyboardLayout;
    KeyboardLayoutMonitor layoutMonitor{keyboardLayout};
    SimDisplay *mainDisplay = nullptr;
    int activations = 0;
    std::function<QWidget *(OnboardingStageModel &)> panelFactory;
    std::unique_ptr<OnboardingStageController> controller;
};

TEST_F(OnboardingStageControllerTest, ShowOpensOneStagePerScreenAndHidesTheDockAndMenuBarWhileKey)
{
    // The second display is added before show(), which opens the stages for the screens it finds.
    desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    auto &stage = make();
    EXPECT_FALSE(stage.isVisible());
    stage.show();

    ASSERT_EQ(stage.stageCount(), 2);
    EXPECT_TRUE(stage.isVisible());
    EXPECT_EQ(stage.sessionTitle(), "Vorazar Guide");
    EXPECT_EQ(stage.stageWindow(0)->windowTitle(), "Vorazar Guide");
    EXPECT_EQ(stage.stageWindow(0)->geometry(), QRect(0, 0, 1440, 900));
    EXPECT_EQ(stage.stageWindow(1)->geometry(), QRect(1440, 0, 1280, 800));
    EXPECT_TRUE(stage.stageWindow(0)->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(stage.stageView(1)->display(), 1);
    EXPECT_EQ(presentation.keyWindow(), stage.stageWindow(0)) << "the main display's stage takes the keys";
    // Opening brings the application forward once, not once per stage.
    EXPECT_EQ(activations, 1);
    ASSERT_NE(stage.model(), nullptr);
    EXPECT_TRUE(stage.model()->isActive());
    EXPECT_EQ(stage.model()->step(), OnboardingStep::welcome);
    EXPECT_EQ(practiceActiveCalls, QList<bool>{true});

    // While set, the Sim's visible frames lose the menu bar and the Dock; the insets recorded
    // before that still stand for them.
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationHidesDockAndMenuBar);
    // With the Dock and menu bar hidden, the visible frame is the whole screen, so it can no
    // longer tell how large they are.
    EXPECT_EQ(mainDisplay->visibleFrame(), Rect(0, 0, 1440, 900));
    const OnboardingDisplay main = stage.model()->targeting.value().displays.at(0);
    // The targeting still uses the insets from before the hiding: 25 points of menu bar and 64 of
    // Dock leave 900 - 25 - 64 = 811 points for windows.
    EXPECT_EQ(main.visibleFrame, Rect(0, 25, 1440, 900 - 25 - 64));
    EXPECT_EQ(main.menuBarHeight, 25);
    EXPECT_EQ(main.displayID, mainDisplay->displayID());
}

TEST_F(OnboardingStageControllerTest, ShowWhileOpenOnlyBringsTheStageForward)
{
    auto &stage = make();
    stage.show();
    const QList<QWidget *> before = windows();
    // QPointer turns null when its object is deleted, so these two tell a reused window and model
    // from new ones even if an address were used again.
    const QPointer<QWidget> window = before.at(0);
    const QPointer<OnboardingStageModel> model = stage.model();
    // The key window is cleared so that the check below can see the second show() giving it back.
    presentation.setKeyWindow(nullptr);

    stage.show();
    EXPECT_EQ(windows(), before);
    EXPECT_FALSE(window.isNull());
    EXPECT_FALSE(model.isNull());
    EXPECT_EQ(presentation.keyWindow(), before.at(0));
    EXPECT_EQ(activations, 2);

    // A configuration stage is brought forward the same way.
    stage.showConfiguration(PracticeConfigurationFeature::edgeSnap);
    const QList<QWidget *> configuring = windows();
    // A plain show() does not switch from configuration back to the guide; it keeps the windows
    // and the chosen feature.
    stage.show();
    EXPECT_EQ(windows(), configuring);
    EXPECT_EQ(stage.model()->configurationFeature.value(), PracticeConfigurationFeature::edgeSnap);
}

TEST_F(OnboardingStageControllerTest, ShowConfigurationSwitchesInPlaceOrReplacesTheGuide)
{
    auto &stage = make();
    stage.show();
    const QPointer<OnboardingStageModel> guide = stage.model();

    // The guide and a configuration session need different models, so the guide is closed first.
    // That close is not a finish, and the application must not be told that the guide has ended.
    stage.showConfiguration(PracticeConfigurationFeature::edgeSnap);
    ASSERT_NE(stage.model(), nullptr);
    EXPECT_TRUE(guide.isNull()) << "the guide is closed, not reused";
    EXPECT_EQ(stage.sessionTitle(), "Adjust your setup");
    EXPECT_EQ(stage.stageWindow(0)->windowTitle(), "Adjust your setup");
    EXPECT_TRUE(finishCalls.isEmpty());

    const QList<QWidget *> before = windows();
    const QPointer<QWidget> window = before.at(0);
    const QPointer<OnboardingStageModel> configuring = stage.model();
    // Between two features of a configuration session nothing is rebuilt: windows and model stay,
    // and the model's feature changes.
    stage.showConfiguration(PracticeConfigurationFeature::snapIsland);
    EXPECT_EQ(windows(), before);
    EXPECT_FALSE(window.isNull());
    EXPECT_EQ(stage.model(), configuring.data());
    EXPECT_EQ(stage.model()->configurationFeature.value(), PracticeConfigurationFeature::snapIsland);

    stage.bringConfigurationForward();
    EXPECT_EQ(presentation.keyWindow(), before.at(0));
}

TEST_F(OnboardingStageControllerTest, OnlyThePrimaryConfigurationStageBuildsThePanelOnce)
{
    desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    QList<OnboardingStageModel *> builtFor;
    // The factory records the model it was called with, so the list shows both how often a panel
    // was built and for whom. It must be assigned before make(), which copies it.
    panelFactory = [&builtFor](OnboardingStageModel &model) -> QWidget * {
        builtFor.append(&model);
        return new QLabel(QStringLiteral("panel"));
    };
    auto &stage = make();
    stage.show();
    turn();
    EXPECT_TRUE(builtFor.isEmpty()) << "the guide has no panel";

    stage.showConfiguration(PracticeConfigurationFeature::layouts);
    turn();
    ASSERT_EQ(stage.stageCount(), 2);
    // Two stages are open, yet the list has one entry: the panel belongs to the primary stage and
    // is built for the model the stages share.
    ASSERT_EQ(builtFor, QList<OnboardingStageModel *>{stage.model()});
    QWidget *panel = stage.stageView(0)->configurationPanel();
    ASSERT_TRUE(panel);
    // The panel sits in the controls layer of the first stage, so that stage's view owns it as a
    // child widget.
    EXPECT_EQ(panel->parentWidget(), stage.stageView(0)->layer(OnboardingStageLayer::configurationControls));
    EXPECT_EQ(stage.stageView(1)->configurationPanel(), nullptr);

    stage.showConfiguration(PracticeConfigurationFeature::tiling);
    turn();
    EXPECT_EQ(builtFor.size(), 1) << "switching features keeps the panel";
}

TEST_F(OnboardingStageControllerTest, AConfigurationStageFollowsEverySettingsChange)
{
    auto &stage = make();
    stage.showConfiguration(PracticeConfigurationFeature::edgeSnap);
    ASSERT_TRUE(stage.model()->configuredTargeting().edgeSnapEnabled);

    // The running model has to take up the new setting in place; the check after the turn reads
    // the configured targeting, which the master switch does not filter.
    preferences->edgeSnapEnabled = false;
    turn();
    EXPECT_FALSE(stage.model()->configuredTargeting().edgeSnapEnabled);

    // The guide does not follow settings this way.
    stage.show();
    stage.dismiss();
    stage.show();
    preferences->edgeSnapEnabled = true;
    turn();
    EXPECT_FALSE(stage.model()->configuredTargeting().edgeSnapEnabled);
}

TEST_F(OnboardingStageControllerTest, LeavingFadesThenClosesAndTellsTheApplication)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        // The flag is set before the model exits, since the length of the fade depends on it.
        reduceMotion = reduced;
        finishCalls.clear();
        auto &stage = make();
        stage.show();
        stage.model()->exit(true);
        // The system bars come back when leaving begins, while the windows are still fading.
        EXPECT_EQ(presentation.presentationOptions(), Platform::presentationDefault) << "the Dock returns at once";
        EXPECT_TRUE(stage.isDismissalPending());
        // The full fade ends between 0.54 and 0.56 seconds, the reduced one between 0.19 and 0.21.
        // Just before that the stage is still visible and the application has heard nothing.
        scheduler.advance(reduced ? 0.19 : 0.54);
        EXPECT_TRUE(stage.isVisible());
        EXPECT_TRUE(finishCalls.isEmpty());
        scheduler.advance(0.02);
        EXPECT_FALSE(stage.isVisible());
        EXPECT_EQ(stage.stageCount(), 0);
        EXPECT_EQ(stage.model(), nullptr);
        // The argument given to exit() arrives unchanged, so the application knows that settings
        // should open next.
        EXPECT_EQ(finishCalls, QList<bool>{true});
    }
}

TEST_F(OnboardingStageControllerTest, ShowWhileLeavingCancelsTheClose)
{
    auto &stage = make();
    stage.show();
    stage.model()->exit(false);
    ASSERT_TRUE(stage.model()->isLeaving.value());

    // Opening again in the middle of the fade must cancel the pending close; otherwise its timer
    // would shut the new session.
    stage.show();
    EXPECT_FALSE(stage.isDismissalPending());
    ASSERT_NE(stage.model(), nullptr);
    EXPECT_FALSE(stage.model()->isLeaving.value()) << "a fresh opening";
    // Two seconds go well past the 0.56 at which the cancelled close would have run.
    scheduler.advance(2);
    EXPECT_TRUE(stage.isVisible());
    EXPECT_TRUE(finishCalls.isEmpty()) << "the application never hears that the earlier opening closed";
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationHidesDockAndMenuBar);
}

TEST_F(OnboardingStageControllerTest, DismissClosesWithoutFinishing)
{
    auto &stage = make();
    stage.show();
    stage.model()->exit(false);
    // Dismissing in the middle of the fade closes at once and drops the pending finish, so finish
    // is not called later either. Practice mode is still switched off, or the application would go
    // on acting as if the guide were open.
    stage.dismiss();
    scheduler.advance(2);
    EXPECT_EQ(stage.stageCount(), 0);
    EXPECT_EQ(stage.model(), nullptr);
    EXPECT_TRUE(finishCalls.isEmpty());
    EXPECT_EQ(practiceActiveCalls.last(), false);
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationDefault);
}

TEST_F(OnboardingStageControllerTest, TheGuideStartsAtTheSavedChapterOrTheWelcome)
{
    // Saved chapters are matched by exact raw value: a different case or an unknown name falls
    // back to the welcome, just like no saved chapter at all.
    const struct {
        std::optional<QString> saved;
        OnboardingStep start;
    } cases[] = {
        {std::nullopt, OnboardingStep::welcome},
        {QStringLiteral("keyboard"), OnboardingStep::keyboard},
        {QStringLiteral("Keyboard"), OnboardingStep::welcome},
        {QStringLiteral("nowhere"), OnboardingStep::welcome},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.saved.value_or(QStringLiteral("(none)")).toStdString());
        preferences->onboardingResumeChapter = entry.saved;
        auto &stage = make();
        stage.show();
        EXPECT_EQ(stage.model()->step(), entry.start);
        // Starting at the welcome isn't resuming, whether it was chosen by default or because the
        // saved name was rejected.
        EXPECT_EQ(stage.model()->isResuming(), entry.start != OnboardingStep::welcome);
    }
}

TEST_F(OnboardingStageControllerTest, TheMainDisplayGetsTheFirstStageWhereverTheSystemListsIt)
{
    // This display is added second and lies to the left of the first, at a negative x, so neither
    // list order nor position would put it first. Being the main display does.
    auto &second = desktop.addDisplay({.frame = {-1280, 0, 1280, 800}});
    desktop.setMainDisplay(second.id());
    auto &stage = make();
    stage.show();
    ASSERT_EQ(stage.stageCount(), 2);
    EXPECT_EQ(stage.stageScreen(0).displayID, second.displayID());
    EXPECT_EQ(stage.stageView(0)->display(), 0);
    // Stage 0, targeting entry 0 and the key window must all mean the same screen, because views
    // and model refer to displays by index.
    EXPECT_EQ(stage.model()->targeting.value().displays.at(0).displayID, second.displayID());
    EXPECT_EQ(presentation.keyWindow(), stage.stageWindow(0));
}

TEST_F(OnboardingStageControllerTest, NotchNeedsAWideEnoughGapThatIsNoWiderThanFortyPercent)
{
    // A gap counts from 40 points up and must stay below 40 percent of the width: on 1000 points,
    // 400 is refused and 399 accepted. Without a top inset there is no notch, however fitting the
    // gap.
    const struct {
        double width;
        double gap;
        double inset;
        bool notched;
    } cases[] = {
        {1512, 200, 32, true},  {1512, 30, 32, false}, {1512, 40, 32, true},
        {1000, 400, 32, false}, {1000, 399, 32, true}, {1512, 200, 0, false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.width << " " << entry.gap << " " << entry.inset);
        Platform::Screen screen;
        screen.frame = Rect(0, 0, entry.width, 982);
        screen.safeAreaInsets.top = entry.inset;
        // The two areas beside the notch share what the gap leaves: (1512 - 200) / 2 = 656 on
        // either side.
        const double side = (entry.width - entry.gap) / 2;
        screen.auxiliaryTopLeftArea = Rect(0, 950, side, 32);
        screen.auxiliaryTopRightArea = Rect(entry.width - side, 950, side, 32);
        const auto housing = OnboardingStageController::notch(screen);
        EXPECT_EQ(housing.has_value(), entry.notched);
        // The housing is as wide as the gap and as high as the top inset.
        if (housing) {
            EXPECT_EQ(*housing, Size(entry.gap, entry.inset));
        }
    }
}

TEST_F(OnboardingStageControllerTest,
       TargetingCountsASmallMenuBarAsTwentyFourKeepsWindowsBelowItAndHangsTheIslandFromTheNotch)
{
    preferences->snapIslandOnlyNotchedDisplays = true;
    Platform::Screen flat;
    flat.displayID = 1;
    flat.frame = Rect(0, 0, 1440, 900);
    // Platform screens measure y upward from the bottom, so a visible height of 890 from 0 leaves
    // 10 points at the top for the menu bar.
    flat.visibleFrame = Rect(0, 0, 1440, 890);
    Platform::Screen notched;
    notched.displayID = 2;
    notched.frame = Rect(1440, 0, 1512, 982);
    notched.safeAreaInsets.top = 32;
    // The left area ends at 1440 + 656 and the right one starts at 1440 + 856, which leaves a
    // notch 200 points wide.
    notched.auxiliaryTopLeftArea = Rect(1440, 950, 656, 32);
    notched.auxiliaryTopRightArea = Rect(1440 + 856, 950, 656, 32);
    notched.visibleFrame = Rect(1440, 0, 1512, 950);

    // The insets come in through a function, so this test can derive them from the frames directly
    // instead of from the controller's recordings.
    const auto insetsOf = [](const Platform::Screen &screen) {
        return OnboardingScreenInsets(screen.frame, screen.visibleFrame);
    };
    const OnboardingDragTargeting targeting =
        OnboardingStageController::targeting({flat, notched}, 900, *preferences, insetsOf);
    ASSERT_EQ(targeting.displays.size(), 2);
    EXPECT_EQ(targeting.displays[0].menuBarHeight, 24) << "a 10-point menu bar counts as 24";
    // The preference limits the island to notched displays, so the flat screen refuses it and the
    // notched one allows it.
    EXPECT_FALSE(targeting.displays[0].allowsIsland);
    // The top 24 points are kept for the bar, which leaves 900 - 24 = 876.
    EXPECT_EQ(targeting.displays[0].visibleFrame, Rect(0, 24, 1440, 876)) << "sample windows stay below the bar";
    EXPECT_EQ(targeting.displays[1].frame, Rect(1440, -82, 1512, 982));
    EXPECT_EQ(targeting.displays[1].menuBarHeight, 32);
    EXPECT_EQ(targeting.displays[1].islandPresentation, (SnapIslandPresentation{200, 32, true}));
    EXPECT_TRUE(targeting.displays[1].allowsIsland);

    // No screens still give one entry with an empty frame and no identifier, so code that reads
    // display 0 has something to read.
    const OnboardingDragTargeting none = OnboardingStageController::targeting({}, 0, *preferences, insetsOf);
    ASSERT_EQ(none.displays.size(), 1);
    EXPECT_EQ(none.displays[0].frame, Rect());
    EXPECT_EQ(none.displays[0].displayID, std::nullopt);
}

TEST_F(OnboardingStageControllerTest, ANewScreenWhileHiddenRebuildsAndRecordsItsInsetsWithTheDockShowing)
{
    auto &stage = make();
    stage.show();
    ASSERT_EQ(presentation.presentationOptions(), Platform::presentationHidesDockAndMenuBar);
    const QPointer<QWidget> first = stage.stageWindow(0);

    // The new screen arrives while the bars are hidden, when its visible frame can't show its
    // 30-point menu bar. The controller therefore has to show the bars for a while to measure it.
    auto &added = desktop.addDisplay({.frame = {1440, 0, 1280, 800}, .menuBarHeight = 30});
    turn();
    ASSERT_EQ(stage.stageCount(), 2) << "rebuilt at once";
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(presentation.keyWindow(), stage.stageWindow(0));
    EXPECT_TRUE(stage.isRecordingInsets());
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationDefault) << "shown for the recording";

    // Screen changes wait for the recording.
    desktop.noteScreensChanged();
    turn();
    // Recording ends between 0.59 and 0.61 seconds; until then the new display has no entry.
    scheduler.advance(0.59);
    EXPECT_FALSE(stage.recordedInsets().contains(*added.displayID()));
    scheduler.advance(0.02);
    EXPECT_FALSE(stage.isRecordingInsets());
    // In upward coordinates the 800-point screen starts at 900 - 800 = 100. Its 30-point menu bar
    // is at the top, so the visible height is 770 and the origin stays the same.
    EXPECT_EQ(stage.recordedInsets().value(*added.displayID()),
              (OnboardingScreenInsets(Rect(1440, 100, 1280, 800), Rect(1440, 100, 1280, 770))));
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationHidesDockAndMenuBar) << "hidden again";
    const OnboardingDisplay display = stage.model()->targeting.value().displays.at(1);
    EXPECT_EQ(display.menuBarHeight, 30) << "targeting from the recorded insets";
    EXPECT_EQ(display.visibleFrame, Rect(1440, 30, 1280, 770));
    // The bars were shown one single time, so the change reported during the recording did not
    // cause a second one.
    EXPECT_EQ(presentation.optionChanges().count(Platform::presentationDefault), 1);
}

TEST_F(OnboardingStageControllerTest, AResolutionChangeRebuildsTheStagesAndNoChangeKeepsThem)
{
    auto &stage = make();
    stage.show();
    const QPointer<QWidget> before = stage.stageWindow(0);

    // A screen notice without any difference must keep the windows, or the practice would be
    // interrupted for nothing.
    desktop.noteScreensChanged();
    turn();
    EXPECT_EQ(stage.stageWindow(0), before.data()) << "nothing changed";

    // The new size is written before the notice, because the controller compares the screens when
    // it handles it.
    mainDisplay->config().frame = Rect(0, 0, 1920, 1080);
    desktop.noteScreensChanged();
    turn();
    // The old window is deleted rather than resized, and the window, the targeting and the key
    // status all have to follow to the new one.
    EXPECT_TRUE(before.isNull());
    ASSERT_EQ(stage.stageCount(), 1);
    EXPECT_EQ(stage.stageWindow(0)->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(stage.model()->targeting.value().displays.at(0).frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(presentation.keyWindow(), stage.stageWindow(0)) << "the key stage stays key";
}

TEST_F(OnboardingStageControllerTest, ActivationAndKeyWindowsFollowTheApplication)
{
    auto &stage = make();
    stage.show();
    QWidget other;

    // Another program takes the focus: the model hears it; options wait for our return.
    applicationActive = false;
    notifications.post(ApplicationNotifications::didResignActive);
    turn();
    EXPECT_FALSE(stage.model()->isApplicationActive());
    // The options are put back by hand so that the following checks can tell whether the
    // controller hides the bars again.
    presentation.setPresentationOptions(Platform::presentationDefault);
    notifications.post(ApplicationNotifications::windowDidBecomeKey, stage.stageWindow(0));
    turn();
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationDefault) << "not while inactive";

    // Returning to the application isn't enough: with no stage window holding the keys, the bars
    // stay visible.
    applicationActive = true;
    presentation.setKeyWindow(nullptr);
    notifications.post(ApplicationNotifications::didBecomeActive);
    turn();
    EXPECT_TRUE(stage.model()->isApplicationActive());
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationDefault) << "no stage window is key";

    presentation.setKeyWindow(stage.stageWindow(0));
    // The notification names a window that isn't a stage, so it must be ignored even though a
    // stage is the key window. The same notification for the stage itself then hides the bars.
    notifications.post(ApplicationNotifications::windowDidBecomeKey, &other);
    turn();
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationDefault) << "not one of the stages";
    notifications.post(ApplicationNotifications::windowDidBecomeKey, stage.stageWindow(0));
    turn();
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationHidesDockAndMenuBar);

    // Tearing down restores the bars; otherwise they would stay hidden with no stage on screen.
    stage.tearDown();
    EXPECT_EQ(presentation.presentationOptions(), Platform::presentationDefault);
    EXPECT_EQ(stage.stageCount(), 0);
}

TEST_F(OnboardingStageControllerTest, NoScreensOpenNothing)
{
    // With no screen there is nowhere to open a window, so neither kind of session creates a
    // model, and the controller remains usable for the second call.
    desktop.removeAllDisplays();
    auto &stage = make();
    stage.show();
    EXPECT_EQ(stage.stageCount(), 0);
    EXPECT_EQ(stage.model(), nullptr);
    stage.showConfiguration(PracticeConfigurationFeature::tiling);
    EXPECT_EQ(stage.model(), nullptr);
    EXPECT_FALSE(stage.isVisible());
}

TEST_F(OnboardingStageControllerTest, EachDisplayShowsItsOwnDesktopPicture)
{
    // A plain red image makes a single pixel enough to recognise it. The second display has no
    // picture and must not borrow the first one's.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    mainDisplay->config().wallpaper = red;
    desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    auto &stage = make();
    stage.show();
    ASSERT_EQ(stage.stageCount(), 2);
    ASSERT_TRUE(stage.stageView(0)->wallpaper().has_value());
    EXPECT_EQ(stage.stageView(0)->wallpaper()->pixel(0, 0), red.pixel(0, 0));
    EXPECT_FALSE(stage.stageView(1)->wallpaper().has_value());
}

TEST_F(OnboardingStageControllerTest, TheStageIsBlackButItsSampleWindowsKeepTheDesktopsColours)
{
    auto &stage = make();
    stage.show();
    ASSERT_EQ(stage.stageCount(), 1);
    QWidget &window = *stage.stageWindow(0);
    window.resize(64, 48);
    // The stage view covers the window and grab() draws child widgets too, so the view is hidden
    // while the window's own background is sampled.
    stage.stageView(0)->hide(); // the bare window
    EXPECT_EQ(window.grab().toImage().pixelColor(10, 10), QColor(Qt::black));
    stage.stageView(0)->show();

    // Syncing creates the sample windows from the workspace, so it has to run before one is looked
    // up.
    stage.stageView(0)->syncNow();
    const auto front = stage.model()->workspace.value().frontApp();
    ASSERT_TRUE(front.has_value());
    OnboardingSampleWindowView *sample = stage.stageView(0)->sampleWindow(*front);
    ASSERT_NE(sample, nullptr);
    // Qt passes a parent's palette on to its children. Without a palette of their own, the sample
    // windows would take on the black of the stage.
    EXPECT_EQ(sample->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(sample->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
}

} // namespace
