#include "Features/Shortcuts/HeldShortcutMessage.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"

#include "support/WaitUntil.h"
#include "x11/X11TestDesktop.h"

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <poll.h>

#include <chrono>
#include <initializer_list>
#include <set>
#include <vector>

using namespace Vorazar;

namespace {

namespace Flag = ModifierFlag;
namespace Mask = Platform::HotKeyModifier;

constexpr std::uint16_t leftArrow = 123;
constexpr std::uint16_t rightArrow = 124;
constexpr std::uint16_t leftControl = 59;
constexpr std::uint16_t leftOption = 58;
constexpr std::uint16_t capsLock = 57;
constexpr std::uint16_t tab = 48;
constexpr std::uint16_t leftCommand = 55; // Super_L
constexpr std::uint32_t controlOption = Mask::control | Mask::option;
constexpr std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Hot keys on a connection of their own, pumped from the Qt event loop while a test waits; the
// desktop's connection plays the keyboard (XTest) and the other clients.
class X11HotKeysTest : public ::testing::Test {
protected:
    explicit X11HotKeysTest(X11TestDesktopOptions options = {})
        : desktop(std::move(options))
    {
    }

    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        auto xterm = desktop.startXterm();
        ASSERT_TRUE(xterm) << xterm.error().toStdString();
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        connection = std::move(*opened);
        pump = std::make_unique<X11EventPump>(*connection);
        layout = std::make_unique<X11KeyboardLayout>(*connection, *pump);
        auto ready = layout->start();
        ASSERT_TRUE(ready) << description(ready.error()).toStdString();
        hotKeys = std::make_unique<X11HotKeys>(*connection, *pump, *layout);
        pump->start();
        preferences.masterEnabled = true;
        preferences.cycleSplitWidthsWithArrowShortcuts = false;
    }

    void TearDown() override
    {
        service.reset();
        hotKeys.reset();
        if (pump)
            pump->stop();
    }

    void startService(WindowActionShortcuts bindings)
    {
        preferences.shortcuts = std::move(bindings);
        service = std::make_unique<HotKeyService>(preferences, notifications, *hotKeys, scheduler,
                                                  [this](WindowAction action) { performed.push_back(action); });
        service->start();
    }

    std::uint8_t keycode(std::uint16_t keyCode)
    {
        const auto found = layout->keycode(keyCode);
        EXPECT_TRUE(found) << keyCode;
        return found.value_or(0);
    }

    // Presses the keys in order and releases them in reverse, as a hand on the keyboard does.
    void chord(std::initializer_list<std::uint16_t> keyCodes)
    {
        xcb_connection_t *c = desktop.connection().xcb();
        for (const std::uint16_t key : keyCodes)
            xcb_test_fake_input(c, XCB_KEY_PRESS, keycode(key), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        for (auto it = std::rbegin(keyCodes); it != std::rend(keyCodes); ++it)
            xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode(*it), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        desktop.connection().flush();
    }

    // Runs the Qt loop (scheduler, pump) until `condition` holds; bounded.
    bool waitUntil(const std::function<bool()> &condition)
    {
        const auto dispatched = [&] {
            QCoreApplication::processEvents();
            pump->dispatchPending();
            return condition();
        };
        return Vorazar::waitUntil(dispatched, std::chrono::seconds(10), [&](std::chrono::milliseconds) {
            pollfd descriptor{connection->fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, 10);
        });
    }

    // Whether another client could grab the combination now, on the root unless told (the grab is
    // given back at once).
    bool otherClientCanGrab(std::uint16_t keyCode, std::uint16_t modifiers, xcb_window_t window = XCB_WINDOW_NONE)
    {
        X11Connection &other = desktop.connection();
        const std::uint8_t key = keycode(keyCode);
        if (window == XCB_WINDOW_NONE)
            window = other.root();
        const auto grabbed = other.check(
            xcb_grab_key_checked(other.xcb(), 0, window, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!grabbed) {
            EXPECT_TRUE(grabbed.error().isAccessDenied()) << toString(grabbed.error()).toStdString();
            return false;
        }
        xcb_ungrab_key(other.xcb(), key, window, modifiers);
        EXPECT_TRUE(other.sync());
        return true;
    }

    X11TestDesktop desktop;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11KeyboardLayout> layout;
    std::unique_ptr<X11HotKeys> hotKeys;

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    QtScheduler scheduler;
    std::unique_ptr<HotKeyService> service;
    std::vector<WindowAction> performed;
};

TEST_F(X11HotKeysTest, controlOptionLeftReachesTheServiceAsLeftHalf)
{
    startService({{WindowAction::leftHalf, {leftArrow, Flag::control | Flag::option}}});
    ASSERT_EQ(service->actionsByID().size(), 1u);

    // A combination we did not grab goes to the focused xterm, not to us; the grabbed one after it
    // is the only press that arrives.
    chord({leftControl, leftArrow});
    chord({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return !performed.empty(); })) << desktop.logs().toStdString();
    EXPECT_EQ(performed, std::vector{WindowAction::leftHalf});

    // Caps Lock on: the lock variant of the grab catches it.
    chord({capsLock});
    chord({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return performed.size() == 2; }));
    chord({capsLock});
    EXPECT_EQ(performed, (std::vector{WindowAction::leftHalf, WindowAction::leftHalf}));
}

TEST_F(X11HotKeysTest, aCombinationAnotherClientGrabbedIsRefusedAndNothingIsLeftGrabbed)
{
    // The other client holds only the Caps Lock variant, so our first variant succeeds and must
    // be given back.
    X11Connection &other = desktop.connection();
    const std::uint8_t left = keycode(leftArrow);
    ASSERT_TRUE(other.check(xcb_grab_key_checked(other.xcb(), 0, other.root(), controlAlt | XCB_MOD_MASK_LOCK, left,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    const auto refused = hotKeys->registerHotKey(leftArrow, controlOption, {HotKeyService::signature, 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Platform::HotKeyError::hotKeyExists);
    EXPECT_TRUE(otherClientCanGrab(leftArrow, controlAlt));

    // Through the service: left out without a word, the next binding keeps its own id.
    startService({{WindowAction::leftHalf, {leftArrow, Flag::control | Flag::option}},
                  {WindowAction::rightHalf, {rightArrow, Flag::control | Flag::option}}});
    EXPECT_EQ(service->actionsByID(), (std::map<std::uint32_t, WindowAction>{{2, WindowAction::rightHalf}}));
}

// Each grab is held on the client windows too, for a window manager that replays a key past the
// root: on a client listed later, and released with its hot key. A client that holds the
// combination on its own window keeps it there, and the hot key stands.
TEST_F(X11HotKeysTest, theGrabsAreHeldOnEachClientWindowAndReleasedWithTheirHotKey)
{
    X11Connection &other = desktop.connection();
    const xcb_window_t own = xcb_generate_id(other.xcb());
    xcb_create_window(other.xcb(), XCB_COPY_FROM_PARENT, own, other.root(), 0, 0, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    ASSERT_TRUE(other.check(xcb_grab_key_checked(other.xcb(), 0, own, controlAlt, keycode(leftArrow),
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    xcb_map_window(other.xcb(), own);
    ASSERT_TRUE(other.sync());

    const auto registered = hotKeys->registerHotKey(leftArrow, controlOption, {HotKeyService::signature, 1});
    ASSERT_TRUE(registered);
    auto later = desktop.startXterm();
    ASSERT_TRUE(later) << later.error().toStdString();
    ASSERT_TRUE(waitUntil([&] { return hotKeys->holdsGrabsOn(later->window) && hotKeys->holdsGrabsOn(own); }));
    ASSERT_TRUE(connection->sync());
    EXPECT_FALSE(otherClientCanGrab(leftArrow, controlAlt, later->window));
    EXPECT_FALSE(otherClientCanGrab(leftArrow, controlAlt | XCB_MOD_MASK_LOCK, later->window));

    hotKeys->unregisterHotKey(*registered);
    EXPECT_FALSE(hotKeys->holdsGrabsOn(later->window));
    EXPECT_TRUE(otherClientCanGrab(leftArrow, controlAlt, later->window));
    EXPECT_TRUE(otherClientCanGrab(leftArrow, controlAlt | XCB_MOD_MASK_LOCK, later->window));
}

// A grab of a modifier key alone (icewm's bare Super for its menu, in every state) does not tell
// whether its client keeps the keys typed after it or hands them on: the combinations stay ours.
TEST_F(X11HotKeysTest, aClientsModifierGrabLeavesOurCombinationsOurs)
{
    X11Connection &other = desktop.connection();
    const std::uint8_t super = keycode(leftCommand);
    ASSERT_TRUE(other.check(xcb_grab_key_checked(other.xcb(), 0, other.root(), XCB_MOD_MASK_ANY, super,
                                                 XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_SYNC)));
    QStringList told;
    const Subscription observer = notifications.observe(shortcutHeldNotification, [&](const Notification &n) {
        told << n.userInfo.value(QStringLiteral("message")).toString();
    });
    startService({{WindowAction::leftHalf, {leftArrow, Flag::control | Flag::option | Flag::command}},
                  {WindowAction::rightHalf, {tab, Flag::command}}});
    EXPECT_EQ(service->actionsByID().size(), 2u);
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(otherClientCanGrab(tab, XCB_MOD_MASK_4));
    EXPECT_FALSE(otherClientCanGrab(leftArrow, controlAlt | XCB_MOD_MASK_4));
}

// icewm as installed: only the combinations it binds itself are held.
class X11IcewmHotKeysTest : public X11HotKeysTest {
protected:
    X11IcewmHotKeysTest()
        : X11HotKeysTest(X11TestDesktopOptions{.windowManagerKind = X11WindowManager::icewm})
    {
    }
};

TEST_F(X11IcewmHotKeysTest, OnlyTheCombinationsIcewmBindsAreToldAsHeld)
{
    EXPECT_FALSE(otherClientCanGrab(leftCommand, 0)) << "icewm holds the bare Super key";
    QStringList told;
    const Subscription observer = notifications.observe(shortcutHeldNotification, [&](const Notification &n) {
        told << n.userInfo.value(QStringLiteral("message")).toString();
    });
    // Ctrl+Alt+Left switches icewm's workspace; the Super combinations are no binding of its own.
    startService({{WindowAction::leftHalf, {leftArrow, Flag::control | Flag::option}},
                  {WindowAction::previousDisplay, {leftArrow, Flag::control | Flag::option | Flag::command}},
                  {WindowAction::nextDisplay, {rightArrow, Flag::control | Flag::option | Flag::command}}});
    std::set<WindowAction> bound;
    for (const auto &[id, action] : service->actionsByID())
        bound.insert(action);
    EXPECT_EQ(bound, (std::set{WindowAction::previousDisplay, WindowAction::nextDisplay}));
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("is held by another program"))) << told[0].toStdString();
}

TEST_F(X11HotKeysTest, suspendingReleasesTheGrabsAndResumingTakesThemBack)
{
    startService({{WindowAction::leftHalf, {leftArrow, Flag::control | Flag::option}}});
    EXPECT_FALSE(otherClientCanGrab(leftArrow, controlAlt));
    EXPECT_FALSE(otherClientCanGrab(leftArrow, controlAlt | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));

    service->setShortcutCaptureActive(true);
    EXPECT_TRUE(otherClientCanGrab(leftArrow, controlAlt));
    EXPECT_TRUE(otherClientCanGrab(leftArrow, controlAlt | XCB_MOD_MASK_2));

    service->setShortcutCaptureActive(false);
    EXPECT_FALSE(otherClientCanGrab(leftArrow, controlAlt));
    chord({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return !performed.empty(); }));
    EXPECT_EQ(performed, std::vector{WindowAction::leftHalf});
}

// A press the server made under one grab and that still waits in our queue when the keys are
// grabbed anew is reported with the registration it was made under.
TEST_F(X11HotKeysTest, aPressMadeBeforeAReGrabKeepsItsRegistration)
{
    std::vector<Platform::HotKeyEvent> events;
    ASSERT_TRUE(hotKeys->installHandler([&](const Platform::HotKeyEvent &event) { events.push_back(event); }));
    const auto first = hotKeys->registerHotKey(leftArrow, controlOption, {HotKeyService::signature, 1});
    ASSERT_TRUE(first);

    chord({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(desktop.connection().sync());
    ASSERT_TRUE(connection->sync()); // the press is now queued here, not yet handed out

    hotKeys->unregisterHotKey(*first);
    const auto second = hotKeys->registerHotKey(leftArrow, controlOption, {HotKeyService::signature, 2});
    ASSERT_TRUE(second);
    pump->dispatchPending();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Platform::HotKeyEvent{{HotKeyService::signature, 1}, *first}));

    chord({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (Platform::HotKeyEvent{{HotKeyService::signature, 2}, *second}));
}

} // namespace

namespace {

TEST_F(X11HotKeysTest, holdingAHotKeyFiresItOnce)
{
    std::vector<Platform::HotKeyEvent> events;
    ASSERT_TRUE(hotKeys->installHandler([&](const Platform::HotKeyEvent &event) { events.push_back(event); }));
    ASSERT_TRUE(hotKeys->registerHotKey(leftArrow, controlOption, {HotKeyService::signature, 1}));
    int rawPresses = 0;
    const int counter =
        pump->addHandler([&](const xcb_generic_event_t &event) { rawPresses += x11EventType(event) == XCB_KEY_PRESS; });

    // Held until the server's auto-repeat has sent the key twice more.
    xcb_connection_t *c = desktop.connection().xcb();
    const std::uint8_t keys[] = {keycode(leftControl), keycode(leftOption), keycode(leftArrow)};
    for (const std::uint8_t key : keys)
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    desktop.connection().flush();
    const bool repeated = waitUntil([&] { return rawPresses >= 3; });
    for (const std::uint8_t key : {keys[2], keys[1], keys[0]})
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    desktop.connection().flush();
    ASSERT_TRUE(repeated) << "no auto-repeat: " << rawPresses;
    EXPECT_EQ(events.size(), 1u);

    // Pressed again after the release: fires again.
    chord({leftControl, leftOption, leftArrow});
    EXPECT_TRUE(waitUntil([&] { return events.size() == 2; }));
    pump->removeHandler(counter);
}

} // namespace
