/*
 * Sends key events through the X server to an onboarding model and checks that they act on its
 * sample windows while the desktop stays as it was. SetUp starts the hot keys, waits until a Qt
 * window is active and builds the model on the keyboard sources of the application's platform; a
 * callback tells the controller when practice starts or ends. The test activates the model, waits
 * until the server has dropped the hot key grab, then types a layout chord, a switcher gesture and
 * Escape, in an order where later checks build on the state left before. A second X connection
 * finds out whether a grab is held, and the frame of an xterm shows whether the desktop reacted.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11PracticeStage.h"

#include "Core/Input/AppControllerLifecycleService.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Sounds.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace Vorazar;

namespace {

// The practice desktop's model on the application's running hot keys, keyboard tap and local key
// monitor, with a focused Qt window standing for the stage and a real xterm beside it.
class X11OnboardingPracticeInputTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        X11AppWindowFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only, so without this
        // check the setup would go on with a desktop or controller that may not exist.
        if (HasFatalFailure())
            return;
        auto started = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+60+300"),
                                             QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
        ASSERT_TRUE(started) << started.error().toStdString();
        term = *started;
        controller->hotKeys().start();
        // The probe needs a connection of its own: the server refuses a key grab only when another
        // client holds the same combination, so the connection that owns the grab would be granted
        // it again.
        auto opened = X11Connection::connect(desktop().displayName());
        ASSERT_TRUE(opened);
        helper = std::move(*opened);

        stage = std::make_unique<PracticeStageWindow>();
        stage->setFocusPolicy(Qt::StrongFocus);
        stage->setGeometry(700, 120, 360, 200);
        stage->show();
        stage->activateWindow();
        stage->setFocus();
        // Activation arrives asynchronously after show() and activateWindow(), and typed keys go
        // to whichever window has the focus, so the setup ends only once both the window and the
        // application count as active.
        ASSERT_TRUE(runUntil(
            [&] { return stage->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive; }));

        const AppControllerPlatform environment = platform->controllerPlatform();
        const OnboardingDragTargeting targeting({OnboardingDisplay{Rect(0, 0, 1440, 900), 24}}, {}, {}, true, true,
                                                false, true);
        // The model starts directly at the switcher step. Its first callback is the link back to
        // the application: it hands the practice state to the controller, and the test waits for
        // the hot keys to be released as a result.
        model = std::make_unique<OnboardingStageModel>(
            OnboardingStageModel::Environment{
                .preferences = controller->preferences(),
                .permissions = controller->permissions(),
                .scheduler = scheduler,
                .sounds = sounds,
                .keyboard = {environment.localKeyMonitor, environment.keyboardTap, environment.modifierState},
            },
            targeting, OnboardingStep::switcher, std::nullopt, ProductFeatureAvailability{}, 0.05,
            [this](bool active) { controller->setOnboardingShortcutPracticeActive(active); }, [](bool) {});
    }

    void TearDown() override
    {
        // A failed assertion can end the test between a press and its release, for example with
        // Super held, and the server would go on treating that key as down. A keysym for which
        // keycodeOf gives zero is skipped.
        for (const xcb_keysym_t key :
             {practiceSuperSym, practiceTabSym, practiceControlSym, practiceAltSym, practiceLeftSym})
            if (const auto code = keycodeOf(key))
                xcb_test_fake_input(x().xcb(), XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
        // The model is still null when SetUp stopped early. It works on the controller's
        // preferences and permissions, so it is torn down and destroyed before the base class ends
        // the application.
        if (model)
            model->teardown();
        model.reset();
        stage.reset();
        helper.reset();
        if (term)
            (void)desktop().killClient(*term);
        X11AppWindowFixture::TearDown();
    }

    // No client holds the combination on the server: another connection can take it. The probe's
    // grab is gone on the server before this returns: keys typed next on another connection
    // would otherwise go to the helper.
    bool combinationFree(std::uint16_t modifiers, xcb_keysym_t keysym)
    {
        const std::uint8_t code = keycodeOf(keysym);
        // The checked request makes xcb_request_check wait for the server's answer. An error means
        // the combination is taken, and the error object belongs to the caller, who has to free
        // it.
        if (auto *error = xcb_request_check(helper->xcb(),
                                            xcb_grab_key_checked(helper->xcb(), 1, helper->root(), modifiers, code,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))) {
            free(error);
            return false;
        }
        xcb_ungrab_key(helper->xcb(), code, helper->root(), modifiers);
        EXPECT_TRUE(helper->sync());
        return true;
    }

    // Sends one half of a keystroke, so that a test can keep Super down while Tab goes down and
    // up. xcb buffers requests, hence the flush.
    void press(xcb_keysym_t keysym, bool down)
    {
        xcb_test_fake_input(x().xcb(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycodeOf(keysym), XCB_CURRENT_TIME,
                            XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    // No sound is played here.
    struct SilentPlayer final : EventSoundPlayer {
        bool play(const QString &, double) override { return false; }
    } player;
    X11Sounds sounds{player};
    std::optional<X11TestClient> term;
    std::unique_ptr<PracticeStageWindow> stage;
    std::unique_ptr<OnboardingStageModel> model;
    std::unique_ptr<X11Connection> helper;
};

} // namespace

TEST_F(X11OnboardingPracticeInputTest, PracticeKeysReachTheSampleWindowsAndNotTheDesktop)
{
    const Rect termFrame = outerFrame(term->window);
    // This has to fail before the practice starts; if the combination were free already, finding
    // it free afterwards would prove nothing.
    ASSERT_FALSE(combinationFree(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, practiceLeftSym)) << "a live hot key";
    model->activate();
    ASSERT_TRUE(runUntil([&] {
        return controller->isCapturingShortcut.value() && model->keyboard().isListening.value()
            && !model->introducing.value() && combinationFree(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, practiceLeftSym);
    })) << "activating the practice releases the hot keys";
    ASSERT_EQ(model->step(), OnboardingStep::switcher);

    // Ctrl+Alt+Left, Left Half's hot key, now places the front sample window only.
    const auto front = *model->workspace.value().frontApp();
    typeChord({practiceControlSym, practiceAltSym, practiceLeftSym});
    ASSERT_TRUE(runUntil([&] { return model->workspace.value().window(front)->layout == WindowAction::leftHalf; }))
        << "keys " << model->keyboard().eventNumber.value() << " last "
        << (model->keyboard().lastKey ? int(model->keyboard().lastKey->keyCode) : -1) << " mods "
        << (model->keyboard().lastKey ? model->keyboard().lastKey->modifiers : 0) << " mistakes "
        << model->mistakeCount.value() << " capturing " << controller->isCapturingShortcut.value() << " listening "
        << model->keyboard().isListening.value() << " stage " << stage->geometry().x() << ","
        << stage->geometry().width() << " active " << stage->isActiveWindow() << " held "
        << model->heldModifiers.value();
    EXPECT_EQ(outerFrame(term->window), termFrame) << "the xterm keeps its geometry";

    // Super+Tab opens the practice switcher behind the front window; releasing Super commits.
    const auto behind = model->workspace.value().stackingOrder().value(1);
    EXPECT_EQ(behind, OnboardingSampleApp::notes);
    press(practiceSuperSym, true);
    press(practiceTabSym, true);
    press(practiceTabSym, false);
    // Tab is up again but Super is still held, so the switcher has to be open at this point; only
    // the release of Super below closes it.
    ASSERT_TRUE(runUntil([&] { return model->switcher.value().has_value(); }));
    EXPECT_EQ(model->switcher.value()->selectedApp(), behind);
    press(practiceSuperSym, false);
    ASSERT_TRUE(runUntil([&] { return !model->switcher.value().has_value(); }));
    EXPECT_EQ(model->workspace.value().frontApp(), behind);

    // Escape pauses.
    const int keysBefore = model->keyboard().eventNumber.value();
    typeChord({practiceEscapeSym});
    ASSERT_TRUE(runUntil([&] { return model->isPaused.value(); })) << "step " << toString(model->step()).toStdString();
    // Something typed afterwards is heard, so the Escape was settled; it was heard once.
    typeChord({practiceControlSym, practiceAltSym, practiceLeftSym});
    // Escape counts as one event and the whole chord as one more, its modifier keys adding none:
    // from 9 the number goes to 11.
    ASSERT_TRUE(runUntil([&] { return model->keyboard().eventNumber.value() == keysBefore + 2; }));
    EXPECT_TRUE(model->isPaused.value()) << "Escape paused once, not twice";
    EXPECT_EQ(outerFrame(term->window), termFrame);
}
