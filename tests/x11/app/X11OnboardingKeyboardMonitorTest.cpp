/*
 * Feeds faked keys to the practice keyboard monitor and checks what it records, what the focused
 * window still receives and what happens when another client already holds the switch combination.
 * The fixture brings up an active window first, then builds the monitor on the platform's own key
 * services and collects its shortcuts in a list. Each test starts the monitor itself, after
 * setting up whatever must be there before it.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11PracticeStage.h"

#include "Features/Onboarding/OnboardingKeyboardMonitor.h"
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

using namespace Vorazar;

namespace {

class X11OnboardingKeyboardMonitorTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        X11AppWindowFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the code below would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        const AppControllerPlatform controllerPlatform = platform->controllerPlatform();
        keyboardTap = controllerPlatform.keyboardTap;
        localKeys = controllerPlatform.localKeyMonitor;
        modifierState = controllerPlatform.modifierState;
        ASSERT_NE(keyboardTap, nullptr);
        stage = std::make_unique<PracticeStageWindow>();
        stage->setFocusPolicy(Qt::StrongFocus);
        stage->setGeometry(700, 120, 360, 200);
        stage->show();
        stage->activateWindow();
        stage->setFocus();
        // The first test requires the application to stay active throughout, so it must be active
        // before any key is sent.
        ASSERT_TRUE(runUntil(
            [&] { return stage->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        monitor = std::make_unique<OnboardingKeyboardMonitor>(
            OnboardingKeyboardMonitor::Environment{localKeys, keyboardTap, modifierState});
        monitor->onShortcut = [this](const ShortcutDefinition &key) { recorded.append(key); };
    }

    void TearDown() override
    {
        // The monitor goes first, because it was built on the platform's services and its callback
        // writes into this fixture. The helper's key grab lasts only as long as its connection.
        monitor.reset();
        stage.reset();
        helper.reset();
        X11AppWindowFixture::TearDown();
    }

    void fake(bool press, xcb_keysym_t keysym)
    {
        xcb_test_fake_input(x().xcb(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycodeOf(keysym), XCB_CURRENT_TIME,
                            XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    // Taken from the platform and not owned here; they are used until the monitor is reset.
    Platform::KeyboardTap *keyboardTap = nullptr;
    Platform::LocalKeyMonitor *localKeys = nullptr;
    Platform::ModifierState *modifierState = nullptr;
    std::unique_ptr<PracticeStageWindow> stage;
    std::unique_ptr<OnboardingKeyboardMonitor> monitor;
    std::unique_ptr<X11Connection> helper;
    QList<ShortcutDefinition> recorded;
};

} // namespace

TEST_F(X11OnboardingKeyboardMonitorTest, SuperTabIsSwallowedByTheTapAndRecordedOnce)
{
    // The keyboard event tap service keeps a keyless tap of its own meanwhile.
    Platform::KeyboardTap &tap = *keyboardTap;
    int heardByOther = 0;
    const auto other =
        tap.createTap(Platform::keyEventMaskBit(Platform::KeyEventType::keyDown), Platform::TapPlacement::headInsert,
                      [&heardByOther](Platform::KeyEventType, const Platform::KeyEventRecord &) {
                          ++heardByOther;
                          return true;
                      });
    ASSERT_TRUE(other);
    tap.setTapEnabled(*other, true);

    // Started while the other tap is already enabled, so the other tap is there for the whole key
    // sequence and its count of 0 means something.
    monitor->start(true);
    ASSERT_TRUE(monitor->canCaptureAppSwitch.value());
    ASSERT_EQ(monitor->switchShortcut, (ShortcutDefinition{48, ModifierFlag::command}));

    fake(true, practiceSuperSym);
    fake(true, practiceTabSym);
    // Waits with both keys still down, since the check that follows needs them held for a full
    // second.
    ASSERT_TRUE(runUntil([&] { return monitor->eventNumber.value() == 1; }));
    // Held past the server's repeat delay, and through the grab (Qt's focus-in timer is well
    // below this bound), the application stays active.
    EXPECT_FALSE(runUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; },
                          std::chrono::milliseconds(1000)));
    fake(false, practiceTabSym);
    fake(false, practiceSuperSym);
    // Something typed afterwards reaches the window, so everything before it was settled.
    fake(true, practiceAltSym);
    fake(false, practiceAltSym);
    ASSERT_TRUE(runUntil([&] { return stage->released.contains(Qt::Key_Alt); }));

    // Tab was held for a second, yet there is one entry: repeats of a held key add nothing. Super
    // arrives as the command modifier and Tab as key 48.
    EXPECT_EQ(recorded, (QList<ShortcutDefinition>{{48, ModifierFlag::command}}));
    EXPECT_EQ(monitor->eventNumber.value(), 1);
    EXPECT_FALSE(stage->pressed.contains(Qt::Key_Tab));
    EXPECT_FALSE(stage->released.contains(Qt::Key_Tab));
    EXPECT_EQ(heardByOther, 0) << "the combination belongs to the practice tap";
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // The tap's callback holds a reference to the local counter, so it has to be gone before the
    // test returns.
    tap.invalidateTap(*other);
}

TEST_F(X11OnboardingKeyboardMonitorTest, OurWindowsKeysReachTheLocalMonitor)
{
    monitor->start(false);
    ASSERT_TRUE(monitor->isListening.value());
    fake(true, practiceControlSym);
    fake(true, practiceAltSym);
    fake(true, practiceLeftSym);
    fake(false, practiceLeftSym);
    fake(false, practiceAltSym);
    fake(false, practiceControlSym);
    ASSERT_TRUE(runUntil([&] { return !recorded.isEmpty(); }));
    // Control, Alt and Left come out as key 123 with control and option, so Alt is reported as
    // option.
    EXPECT_EQ(recorded.front(), (ShortcutDefinition{123, ModifierFlag::control | ModifierFlag::option}));
    // The shortcut is recorded while the modifiers are down; their releases must then bring the
    // held set back to zero.
    ASSERT_TRUE(runUntil([&] { return monitor->heldModifiers.value() == 0; }));
}

TEST_F(X11OnboardingKeyboardMonitorTest, ASwitchCombinationAnotherClientHoldsLeavesTheSwitcherToClicks)
{
    // The grab needs a connection of its own: the server refuses a key grab that another client
    // holds, but lets one client replace its own.
    auto opened = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(opened);
    helper = std::move(*opened);
    const auto grabbed =
        xcb_request_check(helper->xcb(),
                          xcb_grab_key_checked(helper->xcb(), 1, helper->root(), XCB_MOD_MASK_4,
                                               keycodeOf(practiceTabSym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // The checked request waits for the server's answer, so a null error means the grab is in
    // place before the monitor starts.
    ASSERT_EQ(grabbed, nullptr);
    monitor->start(true);
    EXPECT_TRUE(monitor->isListening.value());
    EXPECT_FALSE(monitor->canCaptureAppSwitch.value());
}
