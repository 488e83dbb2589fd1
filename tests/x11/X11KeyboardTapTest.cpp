#include "Core/Input/KeyboardEventTapService.h"
#include "Features/DockPreviews/DockHitTesterStandIn.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerInterface.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11KeyboardTap.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11Workspace.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"

#include "support/WaitUntil.h"
#include "x11/X11ListPadder.h"
#include "x11/X11TestDesktop.h"

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <poll.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <vector>

using namespace Vorazar;

namespace {

namespace Flag = ModifierFlag;

constexpr std::uint16_t tab = 48;
constexpr std::uint16_t rightArrowKey = 124;
constexpr std::uint16_t keyA = 0;
constexpr std::uint16_t leftCommand = 55; // Super on X11
constexpr std::uint16_t rightCommand = 54;

// A switcher that presents whatever it is asked to.
class PresentingSwitcher final : public WindowSwitcherControllerInterface {
public:
    bool isShowing() const override { return shown; }
    bool isAvailable() const override { return available; }
    void hide() override { shown = false; }
    void prepareForPresentation() override {}
    void setSwitcherShortcuts(const CommandShortcuts &) override {}
    void setFeatureAvailability(const ProductFeatureAvailability &) override {}
    bool show(bool) override { return shown = true; }
    bool showCurrentApplication(std::int32_t, bool) override { return shown = true; }
    void select(int) override { ++selections; }
    void selectNumber(int) override {}
    void closeSelection() override {}
    void activateSelection() override { ++activations, shown = false; }
    void quitSelection() override {}

    bool available = true;
    bool shown = false;
    int selections = 0;
    int activations = 0;
};

// The keyboard event tap over the X11 tap; a focused window of the test's own stands for the
// frontmost application and records the keys it is given.
class X11KeyboardTapTest : public ::testing::Test {
protected:
    explicit X11KeyboardTapTest(X11TestDesktopOptions options = {})
        : desktop(std::move(options))
    {
    }

    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        layoutConnection = std::move(*opened);
        pump = std::make_unique<X11EventPump>(*layoutConnection);
        layout = std::make_unique<X11KeyboardLayout>(*layoutConnection, *pump);
        ASSERT_TRUE(layout->start());
        pump->start();
        makeTap(X11KeyboardTap::defaultVerdictBound, X11KeyboardTap::defaultSessionBound);
        openFocusedWindow();
        sim.setAccessibilityTrusted(true);
        preferences.masterEnabled = true;
        preferences.commandTabEnabled = true;
    }

    // The frontmost application read from the display, not the Sim; the key handling started.
    void startWithTheDisplaysWorkspace()
    {
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        // As the application has them: the key's reads and the key grabs' share what they found.
        listedLiveness = (*opened)->sharedListedLiveness();
        x11Workspace = std::make_unique<X11Workspace>(std::move(*opened), QDBusConnection(QStringLiteral("none")));
        ASSERT_TRUE(x11Workspace->start());
        makeTap(X11KeyboardTap::defaultVerdictBound, X11KeyboardTap::defaultSessionBound);
        service->start();
    }

    // The tap and the key handling over it, with these bounds.
    void makeTap(std::chrono::milliseconds verdictBound, std::chrono::milliseconds sessionBound)
    {
        service.reset();
        tap.reset();
        auto tapConnection = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(tapConnection);
        if (listedLiveness)
            (*tapConnection)->shareListedLiveness(listedLiveness);
        tap = std::make_unique<X11KeyboardTap>(std::move(*tapConnection), *layout, verdictBound, sessionBound);
        service = std::make_unique<KeyboardEventTapService>(
            preferences, switcher, MissionControlWindowCommands{}, dockHitTester,
            KeyboardEventTapService::System{tap.get(), permissions, x11Workspace ? *x11Workspace : sim.workspace(),
                                            sim.displays(), scheduler, notifications});
        service->diagnosticEventHandler = [this](const IssueDemoEvent &event) { events.push_back(event); };
    }

    void TearDown() override
    {
        service.reset();
        tap.reset();
        x11Workspace.reset();
        if (pump)
            pump->stop();
    }

    void openFocusedWindow()
    {
        X11Connection &c = desktop.connection();
        window = xcb_generate_id(c.xcb());
        const std::uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, window, c.root(), 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
        xcb_map_window(c.xcb(), window);
        ASSERT_TRUE(c.sync());
        ASSERT_TRUE(waitFor([&] {
            xcb_set_input_focus(c.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            const auto focus = c.reply(xcb_get_input_focus(c.xcb()), xcb_get_input_focus_reply);
            return focus && (*focus)->focus == window;
        }));
    }

    std::uint8_t keycode(std::uint16_t keyCode)
    {
        const auto found = layout->keycode(keyCode);
        EXPECT_TRUE(found) << keyCode;
        return found.value_or(0);
    }

    void key(bool press, std::uint16_t keyCode)
    {
        xcb_test_fake_input(desktop.connection().xcb(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keyCode),
                            XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        desktop.connection().flush();
    }
    void tapKey(std::uint16_t keyCode)
    {
        key(true, keyCode);
        key(false, keyCode);
    }

    // Runs the main loop until `condition` holds, reading what the focused window was given.
    bool waitFor(const std::function<bool()> &condition, bool runMainLoop = true)
    {
        const auto dispatched = [&] {
            if (runMainLoop) {
                QCoreApplication::processEvents();
                pump->dispatchPending();
            }
            while (auto event = desktop.connection().pollEvent()) {
                const std::uint8_t type = x11EventType(*event);
                if (type == XCB_KEY_PRESS) {
                    const auto &press = reinterpret_cast<const xcb_key_press_event_t &>(*event);
                    received.push_back(press.detail);
                }
            }
            return condition();
        };
        return Vorazar::waitUntil(dispatched, std::chrono::seconds(10), [&](std::chrono::milliseconds) {
            pollfd descriptor{desktop.connection().fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, 5);
        });
    }
    // Runs the main loop for a few round trips, so whatever the keys sent so far cause has happened.
    void drain(int rounds = 20)
    {
        for (int i = 0; i < rounds; ++i) {
            ASSERT_TRUE(desktop.connection().sync());
            waitFor([] { return true; });
        }
    }
    // Why the key handling last switched its tap on again; none when it never did.
    std::optional<QString> reenabledFor() const
    {
        for (auto event = events.rbegin(); event != events.rend(); ++event)
            if (event->name == QStringLiteral("event_tap_reenabled"))
                return event->details.value(QStringLiteral("reason"));
        return std::nullopt;
    }
    bool windowGot(std::uint16_t keyCode) { return std::ranges::find(received, keycode(keyCode)) != received.end(); }

    // No client holds or freezes the keyboard: a grab of ours is granted, and let go at once. The
    // tap's flag falls when it sends its ungrab, which the server may handle after a key this
    // test sends next.
    bool keyboardFree()
    {
        X11Connection &c = desktop.connection();
        const auto grabbed =
            c.reply(xcb_grab_keyboard(c.xcb(), 0, c.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                    xcb_grab_keyboard_reply);
        if (!grabbed || (*grabbed)->status != XCB_GRAB_STATUS_SUCCESS)
            return false;
        xcb_ungrab_keyboard(c.xcb(), XCB_CURRENT_TIME);
        c.flush();
        return true;
    }

    // The launch grabs are held on the focused window, a managed client, and the pointer is over
    // it: in a replay the server looks for grabs on the focused window's branch only while the
    // pointer is inside a window on the root.
    void awaitGrabsOnTheFocusedWindow()
    {
        ASSERT_TRUE(waitFor([&] { return tap->holdsGrabsOn(window); }));
        X11Connection &c = desktop.connection();
        const auto origin =
            c.reply(xcb_translate_coordinates(c.xcb(), window, c.root(), 100, 100), xcb_translate_coordinates_reply);
        ASSERT_TRUE(origin);
        xcb_test_fake_input(c.xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), (*origin)->dst_x,
                            (*origin)->dst_y, 0);
        ASSERT_TRUE(c.sync());
    }

    // A tap that lets its launch press through hears it once, and the focused window gets it:
    // the press is handed on past our grab on that window without being heard again.
    void expectALaunchPressLetThroughIsHeardOnce()
    {
        using Platform::KeyEventType;
        int heard = 0;
        const auto passing =
            tap->createTap(Platform::keyEventMaskBit(KeyEventType::keyDown), Platform::TapPlacement::headInsert,
                           [&](KeyEventType, const Platform::KeyEventRecord &) {
                               ++heard;
                               return true;
                           });
        ASSERT_TRUE(passing);
        tap->setLaunchKeys(*passing, {{tab, Flag::command}});
        tap->setTapEnabled(*passing, true);
        awaitGrabsOnTheFocusedWindow();
        key(true, leftCommand);
        tapKey(tab);
        key(false, leftCommand);
        ASSERT_TRUE(waitFor([&] { return windowGot(tab); }));
        drain();
        EXPECT_EQ(heard, 1);
        EXPECT_TRUE(reenabledFor() == std::nullopt) << "no verdict came late";
        tap->invalidateTap(*passing);
    }

    bool otherClientCanGrab(std::uint16_t keyCode, std::uint16_t modifiers)
    {
        X11Connection &other = desktop.connection();
        const std::uint8_t code = keycode(keyCode);
        const auto grabbed = other.check(xcb_grab_key_checked(other.xcb(), 0, other.root(), modifiers, code,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!grabbed)
            return false;
        xcb_ungrab_key(other.xcb(), code, other.root(), modifiers);
        EXPECT_TRUE(other.sync());
        return true;
    }

    X11TestDesktop desktop;
    std::unique_ptr<X11Connection> layoutConnection;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11KeyboardLayout> layout;
    std::unique_ptr<X11KeyboardTap> tap;
    xcb_window_t window = 0;
    std::vector<std::uint8_t> received;

    QtScheduler scheduler;
    SimDesktop sim{&scheduler};
    SimPermissions permissions{sim};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    PresentingSwitcher switcher;
    DockHitTesterStandIn dockHitTester;
    // The frontmost application from the display instead of the Sim, when a case sets it.
    std::unique_ptr<X11Workspace> x11Workspace;
    std::shared_ptr<X11ListedLiveness> listedLiveness;
    std::unique_ptr<KeyboardEventTapService> service;
    std::vector<IssueDemoEvent> events;
};

TEST_F(X11KeyboardTapTest, SuperTabOpensASessionThatKeepsTheKeyboardUntilSuperIsReleased)
{
    service->start();
    ASSERT_EQ(tap->grabbedKeys().size(), 4u);

    key(true, leftCommand);
    tapKey(tab);
    ASSERT_TRUE(waitFor([&] { return switcher.shown; }));
    ASSERT_TRUE(waitFor([&] { return tap->isSessionGrabbed(); }));
    tapKey(rightArrowKey);
    ASSERT_TRUE(waitFor([&] { return switcher.selections == 1; }));
    tapKey(keyA);
    drain();
    EXPECT_FALSE(windowGot(tab));
    EXPECT_FALSE(windowGot(rightArrowKey));
    EXPECT_FALSE(windowGot(keyA)) << "the keyboard stays ours while Super is held";

    key(false, leftCommand);
    ASSERT_TRUE(waitFor([&] { return switcher.activations == 1; }));
    EXPECT_TRUE(waitFor([&] { return !tap->isSessionGrabbed(); }));
    tapKey(keyA);
    EXPECT_TRUE(waitFor([&] { return windowGot(keyA); })) << "the next key goes to the focused window";
}

// Another client puts thousands of new made-up ids back in front of the client lists at every
// rewrite, and the focus has just moved (a rewrite): the main thread, which reads the lists for
// the frontmost application, answers each key within the tap's bound, so Super+Tab opens the
// switcher, keeps the keyboard and ends with Super's release.
TEST_F(X11KeyboardTapTest, SuperTabRightAfterAFocusChangeWorksWhileAClientPadsTheClientLists)
{
    startWithTheDisplaysWorkspace();
    if (HasFatalFailure())
        return;
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+600+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    const X11ListPadder padder(desktop.displayName(), 3 * X11LiveClients::checkedPerRead);
    X11Connection &c = desktop.connection();
    const auto padded = [&] {
        const auto stacking = c.property32(c.root(), c.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        return stacking && !stacking->empty() && stacking->front() >= X11ListPadder::firstMadeUpId;
    };
    ASSERT_TRUE(desktop.waitUntil(padded));

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        X11Requests::activate(c, round % 2 ? clock->window : term->window);
        c.flush();
        key(true, leftCommand);
        tapKey(tab);
        ASSERT_TRUE(waitFor([&] { return switcher.shown; }));
        ASSERT_TRUE(waitFor([&] { return tap->isSessionGrabbed(); }));
        key(false, leftCommand);
        ASSERT_TRUE(waitFor([&] { return switcher.activations == round; }));
        ASSERT_TRUE(waitFor([&] { return !tap->isSessionGrabbed(); }));
        EXPECT_EQ(reenabledFor(), std::nullopt) << "a verdict came too late";
        EXPECT_FALSE(windowGot(tab));
    }
}

// A client wrote made-up ids into the client list once, after the real ones or in front of them
// past the bound of ids read, or around them in both lists: the active xterm is still found, so
// Super+Tab opens the switcher within the tap's bound and ends with Super's release.
TEST_F(X11KeyboardTapTest, SuperTabOpensTheSwitcherWhereverAClientPaddedTheClientList)
{
    startWithTheDisplaysWorkspace();
    if (HasFatalFailure())
        return;
    X11Connection &c = desktop.connection();
    uint32_t firstMadeUp = X11ListPadder::firstMadeUpId;
    int round = 0;
    for (const X11PaddingCase &padding : x11PaddingWrittenOnce) {
        SCOPED_TRACE(padding.name);
        ++round;
        // A new xterm each time: no read has checked it yet.
        auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+600+100")});
        ASSERT_TRUE(term) << term.error().toStdString();
        ASSERT_TRUE(desktop.waitUntil([&] {
            const auto active = c.property32(c.root(), c.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
            return active && !active->empty() && active->front() == term->window;
        }));
        ASSERT_TRUE(x11PadListsOnce(c, padding, firstMadeUp));
        firstMadeUp += padding.count;

        key(true, leftCommand);
        tapKey(tab);
        ASSERT_TRUE(waitFor([&] { return switcher.shown; })) << "the Tab went to the xterm";
        ASSERT_TRUE(waitFor([&] { return tap->isSessionGrabbed(); }));
        key(false, leftCommand);
        ASSERT_TRUE(waitFor([&] { return switcher.activations == round; }));
        ASSERT_TRUE(waitFor([&] { return !tap->isSessionGrabbed(); }));
        EXPECT_EQ(reenabledFor(), std::nullopt) << "a verdict came too late";
    }
}

TEST_F(X11KeyboardTapTest, ReleasingOneOfTwoHeldSuperKeysKeepsTheSession)
{
    service->start();
    // Held before the session: the grab finds both down.
    key(true, leftCommand);
    key(true, rightCommand);
    tapKey(tab);
    ASSERT_TRUE(waitFor([&] { return switcher.shown; }));
    ASSERT_TRUE(waitFor([&] { return tap->isSessionGrabbed(); }));
    key(false, leftCommand);
    tapKey(rightArrowKey);
    ASSERT_TRUE(waitFor([&] { return switcher.selections == 1; }));
    EXPECT_EQ(switcher.activations, 0);
    EXPECT_TRUE(tap->isSessionGrabbed());

    key(false, rightCommand);
    ASSERT_TRUE(waitFor([&] { return switcher.activations == 1; }));
    EXPECT_TRUE(waitFor([&] { return !tap->isSessionGrabbed(); }));
}

// Another client holds the keyboard: the session's grab is refused, so there is no session and
// the service hears the tap switched off.
TEST_F(X11KeyboardTapTest, ARefusedSessionGrabEndsTheSession)
{
    service->start();
    X11Connection &other = desktop.connection();
    const auto grabbed = other.reply(
        xcb_grab_keyboard(other.xcb(), 0, other.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        xcb_grab_keyboard_reply);
    ASSERT_TRUE(grabbed && (*grabbed)->status == XCB_GRAB_STATUS_SUCCESS);
    tap->setSessionActive(Platform::KeyboardTapReference{1}, true); // the service's tap, the first
    EXPECT_FALSE(tap->isSessionGrabbed());
    ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].name, "event_tap_reenabled");
    EXPECT_EQ(events[0].details.value("reason"), "user_input");
    xcb_ungrab_keyboard(other.xcb(), XCB_CURRENT_TIME);
    ASSERT_TRUE(other.sync());
}

TEST_F(X11KeyboardTapTest, SwitcherOffOrAShortcutBeingRecordedLetsSuperTabThrough)
{
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "switcher off");
        received.clear();
        preferences.commandTabEnabled = recording;
        service->start();
        service->setShortcutCaptureActive(recording);
        drain();
        EXPECT_TRUE(tap->grabbedKeys().empty());
        EXPECT_TRUE(otherClientCanGrab(tab, XCB_MOD_MASK_4));
        key(true, leftCommand);
        tapKey(tab);
        key(false, leftCommand);
        EXPECT_TRUE(waitFor([&] { return windowGot(tab); }));
        EXPECT_FALSE(switcher.shown);
        service->stop();
        service->setShortcutCaptureActive(false);
    }
}

TEST_F(X11KeyboardTapTest, AStalledMainThreadLetsTheKeyThroughAndReportsTheTimeout)
{
    service->start();
    key(true, leftCommand);
    tapKey(tab);
    // The main loop does not run: the bound replays the key to the focused window.
    ASSERT_TRUE(waitFor([&] { return windowGot(tab); }, false));
    // Pressed while the late verdict is still to come: it waits for a verdict of its own, which
    // opens the switcher, so the window never sees it.
    tapKey(tab);
    ASSERT_TRUE(waitFor([&] { return switcher.shown; }));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].name, "event_tap_reenabled");
    EXPECT_EQ(events[0].details.value("reason"), "timeout");
    key(false, leftCommand);
    EXPECT_TRUE(waitFor([&] { return switcher.activations == 1; }));
    drain();
    EXPECT_EQ(std::ranges::count(received, keycode(tab)), 1);
    EXPECT_FALSE(tap->isSessionGrabbed());
}

// The main thread busy past the verdict bound (building the switcher's panel over many
// windows): the session's keys go on at the bound, the session stays, and every key is heard in
// order once the main thread gets to it.
TEST_F(X11KeyboardTapTest, ASessionOutlivesAMainThreadSlowerThanTheBoundAndHearsItsKeysInOrder)
{
    makeTap(std::chrono::milliseconds(100), std::chrono::seconds(20));
    service->start();
    key(true, leftCommand);
    tapKey(tab);
    ASSERT_TRUE(waitFor([&] { return switcher.shown && tap->isSessionGrabbed(); }));

    tapKey(rightArrowKey);
    tapKey(rightArrowKey);
    tapKey(keyA);
    // Six keys, each frozen until the one before went on: the sixth reaches the tap only after
    // five bounds passed with the main loop stopped.
    ASSERT_TRUE(waitFor([&] { return tap->keysAwaitingVerdict() == 6; }, false));
    EXPECT_TRUE(tap->isSessionGrabbed());

    ASSERT_TRUE(waitFor([&] { return switcher.selections == 2 && tap->keysAwaitingVerdict() == 0; }));
    EXPECT_TRUE(switcher.shown);
    EXPECT_TRUE(tap->isSessionGrabbed());
    EXPECT_FALSE(reenabledFor()) << "no timeout";
    drain();
    EXPECT_FALSE(windowGot(rightArrowKey));
    EXPECT_FALSE(windowGot(keyA));

    key(false, leftCommand);
    ASSERT_TRUE(waitFor([&] { return switcher.activations == 1 && !tap->isSessionGrabbed(); }));
}

// A main thread that answers no key of the session within the session's bound: the keyboard is
// let go, the next key reaches the focused window, and the key handling hears the timeout.
TEST_F(X11KeyboardTapTest, AMainThreadSilentPastTheSessionBoundLetsTheKeyboardGo)
{
    makeTap(std::chrono::milliseconds(50), std::chrono::milliseconds(300));
    service->start();
    key(true, leftCommand);
    tapKey(tab);
    ASSERT_TRUE(waitFor([&] { return switcher.shown && tap->isSessionGrabbed(); }));

    tapKey(rightArrowKey);
    ASSERT_TRUE(waitFor([&] { return !tap->isSessionGrabbed() && keyboardFree(); }, false));
    tapKey(keyA);
    EXPECT_TRUE(waitFor([&] { return windowGot(keyA); }, false));

    ASSERT_TRUE(waitFor([&] { return reenabledFor().has_value(); }));
    EXPECT_EQ(reenabledFor(), "timeout");
    EXPECT_FALSE(switcher.shown);
    key(false, leftCommand);
    drain();
    EXPECT_EQ(switcher.activations, 0);
}

TEST_F(X11KeyboardTapTest, TheGrabsFollowTheBindingsAndLeaveAnotherClientsCombinationAlone)
{
    X11Connection &other = desktop.connection();
    const std::uint8_t a = keycode(keyA);
    ASSERT_TRUE(other.check(xcb_grab_key_checked(other.xcb(), 0, other.root(), XCB_MOD_MASK_CONTROL, a,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    service->start();
    EXPECT_FALSE(otherClientCanGrab(tab, XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK));

    preferences.setShortcut(ShortcutDefinition{keyA, Flag::control}, ShortcutCommand::switchWindows);
    ASSERT_TRUE(waitFor([&] { return tap->refusedKeys().size() == 1; }));
    EXPECT_EQ(tap->refusedKeys()[0], (Platform::KeyCombination{keyA, Flag::control}));
    EXPECT_EQ(tap->grabbedKeys().size(), 3u);
    EXPECT_TRUE(otherClientCanGrab(tab, XCB_MOD_MASK_4)) << "the old binding is released";

    service->stop();
    EXPECT_TRUE(otherClientCanGrab(tab, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
}

// Two taps at once, as while the practice desktop runs beside the suspended switcher tap: each
// hears the keys it holds, and a combination another client holds is refused to its tap only.
TEST_F(X11KeyboardTapTest, TwoTapsEachHearTheirOwnCombinations)
{
    using Platform::KeyEventRecord;
    using Platform::KeyEventType;
    const std::uint64_t keys =
        Platform::keyEventMaskBit(KeyEventType::keyDown) | Platform::keyEventMaskBit(KeyEventType::keyUp);
    struct Heard {
        KeyEventType type;
        KeyEventRecord event;
    };
    std::vector<Heard> first, second;
    const auto tapA = tap->createTap(keys, Platform::TapPlacement::headInsert,
                                     [&first](KeyEventType type, const KeyEventRecord &event) {
                                         first.push_back({type, event});
                                         return false;
                                     });
    const auto tapB = tap->createTap(keys, Platform::TapPlacement::headInsert,
                                     [&second](KeyEventType type, const KeyEventRecord &event) {
                                         second.push_back({type, event});
                                         return false;
                                     });
    ASSERT_TRUE(tapA && tapB);
    X11Connection &other = desktop.connection();
    ASSERT_TRUE(other.check(xcb_grab_key_checked(other.xcb(), 0, other.root(), XCB_MOD_MASK_CONTROL, keycode(keyA),
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    tap->setLaunchKeys(*tapA, {{tab, Flag::command}});
    tap->setLaunchKeys(*tapB, {{tab, Flag::control}, {keyA, Flag::control}});
    tap->setTapEnabled(*tapA, true);
    tap->setTapEnabled(*tapB, true);
    EXPECT_TRUE(tap->refusedLaunchKeys(*tapA).empty());
    EXPECT_EQ(tap->refusedLaunchKeys(*tapB), (std::vector<Platform::KeyCombination>{{keyA, Flag::control}}));
    EXPECT_EQ(tap->grabbedKeys().size(), 2u);

    key(true, leftCommand);
    key(true, tab);
    // Held: the server repeats it.
    ASSERT_TRUE(waitFor([&] { return first.size() >= 2; }));
    key(false, tab);
    key(false, leftCommand);
    ASSERT_TRUE(waitFor([&] { return first.back().type == KeyEventType::keyUp; }));
    EXPECT_FALSE(first.front().event.isAutorepeat);
    for (std::size_t i = 1; i + 1 < first.size(); ++i) {
        EXPECT_EQ(first[i].type, KeyEventType::keyDown) << i;
        EXPECT_TRUE(first[i].event.isAutorepeat) << i;
    }
    EXPECT_TRUE(second.empty());

    tap->invalidateTap(*tapA);
    EXPECT_TRUE(otherClientCanGrab(tab, XCB_MOD_MASK_4)) << "the first tap's grab went with it";
    EXPECT_FALSE(otherClientCanGrab(tab, XCB_MOD_MASK_CONTROL));
    tap->invalidateTap(*tapB);
    drain();
    EXPECT_FALSE(windowGot(tab)) << "every Tab was swallowed";
}

TEST_F(X11KeyboardTapTest, ALaunchPressLetThroughIsHeardOnce) { expectALaunchPressLetThroughIsHeardOnce(); }

// icewm as installed: it grabs the bare Super key and hands the key typed after it on past every
// grab on the root, so Super+Tab reaches us through the grab on the focused window.
class X11IcewmKeyboardTapTest : public X11KeyboardTapTest {
protected:
    X11IcewmKeyboardTapTest()
        : X11KeyboardTapTest(X11TestDesktopOptions{.windowManagerKind = X11WindowManager::icewm})
    {
    }
};

TEST_F(X11IcewmKeyboardTapTest, SuperTabOpensTheSwitcher)
{
    service->start();
    awaitGrabsOnTheFocusedWindow();
    key(true, leftCommand);
    tapKey(tab);
    ASSERT_TRUE(waitFor([&] { return switcher.shown; }));
    ASSERT_TRUE(waitFor([&] { return tap->isSessionGrabbed(); }));
    key(false, leftCommand);
    ASSERT_TRUE(waitFor([&] { return switcher.activations == 1; }));
    EXPECT_TRUE(waitFor([&] { return !tap->isSessionGrabbed(); }));
    EXPECT_FALSE(windowGot(tab));
}

TEST_F(X11IcewmKeyboardTapTest, ALaunchPressLetThroughIsHeardOnce) { expectALaunchPressLetThroughIsHeardOnce(); }

TEST_F(X11KeyboardTapTest, TheStandInSwitcherGrabsNothing)
{
    switcher.available = false;
    service->start();
    EXPECT_TRUE(tap->grabbedKeys().empty());
    EXPECT_TRUE(otherClientCanGrab(tab, XCB_MOD_MASK_4));
    key(true, leftCommand);
    tapKey(tab);
    key(false, leftCommand);
    EXPECT_TRUE(waitFor([&] { return windowGot(tab); }));
}

} // namespace
