#include "Core/Input/PointerEventMonitor.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11ModifierState.h"
#include "Platform/X11/X11PointerEvents.h"
#include "Platform/X11/X11Xkb.h"
#include "Shared/QtScheduler.h"

#include "support/WaitUntil.h"
#include "x11/X11TestDesktop.h"

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <tuple>
#include <iostream>
#include <vector>

using namespace Vorazar;

namespace {

using enum Platform::PointerEventType;

// The pointer monitor over the RECORD stream of a private desktop (openbox, an xterm); the
// desktop's connection plays the mouse and keyboard through XTest and owns "our" window.
class X11PointerEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        auto xterm = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("80x24+200+150")});
        ASSERT_TRUE(xterm) << xterm.error().toStdString();
        this->xterm = xterm->window;
        // openbox lists a client before it has framed it: its frame extents come last, and until
        // then the title bar a drag presses on may not be there yet.
        ASSERT_TRUE(desktop.waitUntil([&] {
            X11Connection &c = desktop.connection();
            const auto extents = c.property32(this->xterm, c.ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
            return extents && extents->size() == 4;
        }));
        auto connection = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(connection);
        displays = std::make_unique<X11Displays>(std::move(*connection));
        pointer = std::make_unique<X11PointerEvents>(
            desktop.displayName(), [this] { return displays->rootOrigin(); },
            [this](std::uint32_t window) { return window == ownWindow; });
        monitor = std::make_unique<PointerEventMonitor>(*pointer, *displays, scheduler);
        monitor->onEvent = [this](const PointerEvent &event) { delivered.push_back(event); };
    }

    void TearDown() override
    {
        monitor.reset();
        pointer.reset();
    }

    // Starts the monitor and waits until the recording sees the pointer.
    void startRecording()
    {
        ASSERT_TRUE(monitor->start());
        int x = 600;
        ASSERT_TRUE(waitUntil([&] {
            move(++x, 600);
            return !delivered.empty();
        }));
        settle();
    }

    // Lets every event already made arrive, then forgets them.
    void settle()
    {
        move(700, 700);
        move(701, 700);
        const Point last = cocoa(701, 700);
        const bool settled = waitUntil([&] { return !delivered.empty() && delivered.back().point == last; });
        if (!settled && !delivered.empty()) {
            std::cerr << "last delivered: ";
            PrintTo(delivered.back(), &std::cerr);
            std::cerr << "\n";
        }
        delivered.clear();
    }

    // Where a root position is delivered: from the primary monitor's top left, flipped over the
    // 900-pixel-high primary monitor.
    Point cocoa(double x, double y)
    {
        const Point origin = displays->rootOrigin();
        return {x - origin.x, 900 - (y - origin.y)};
    }

    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0)
    {
        X11Connection &c = desktop.connection();
        xcb_test_fake_input(c.xcb(), type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? c.root() : xcb_window_t(XCB_WINDOW_NONE), x, y, 0);
        c.flush();
    }
    void move(std::int16_t x, std::int16_t y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void press(std::uint8_t button) { fake(XCB_BUTTON_PRESS, button); }
    void release(std::uint8_t button) { fake(XCB_BUTTON_RELEASE, button); }

    // The client's top left in root coordinates.
    Point clientOrigin(xcb_window_t window)
    {
        X11Connection &c = desktop.connection();
        auto reply =
            c.reply(xcb_translate_coordinates(c.xcb(), window, c.root(), 0, 0), xcb_translate_coordinates_reply);
        EXPECT_TRUE(reply) << toString(reply.error()).toStdString() << " for window " << window << "\n"
                           << desktop.describeWindows().toStdString();
        return reply ? Point{double((*reply)->dst_x), double((*reply)->dst_y)} : Point{};
    }

    // Maps "our" window, placed by openbox and then moved clear of the xterm.
    void mapOwnWindow()
    {
        X11Connection &c = desktop.connection();
        ownWindow = xcb_generate_id(c.xcb());
        xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, ownWindow, c.root(), 900, 500, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t wmState = c.atom("WM_STATE");
        xcb_map_window(c.xcb(), ownWindow);
        c.flush();
        ASSERT_TRUE(desktop.waitUntil([&] {
            auto state = c.property(ownWindow, wmState, XCB_ATOM_ANY, 2);
            return state && (*state)->type != XCB_ATOM_NONE;
        })) << desktop.describeWindows().toStdString();

        // openbox may place a new window over the xterm; put it where it covers nothing of it.
        const std::uint32_t position[] = {900, 500};
        xcb_configure_window(c.xcb(), ownWindow, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        c.flush();
        ASSERT_TRUE(desktop.waitUntil([&] { return clientOrigin(ownWindow).x >= 800; }))
            << desktop.describeWindows().toStdString();
    }

    bool waitUntil(const std::function<bool()> &condition)
    {
        const auto dispatched = [&] {
            // The server writes recorded data out when it flushes some client's output, and
            // data recorded during one flush can wait for the next: a round trip gives it one.
            desktop.connection().sync();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        };
        return Vorazar::waitUntil(dispatched, std::chrono::seconds(10), [](std::chrono::milliseconds) {});
    }

    std::vector<Platform::PointerEventType> types(const std::vector<PointerEvent> &events) const
    {
        std::vector<Platform::PointerEventType> result;
        for (const auto &event : events)
            result.push_back(event.type);
        return result;
    }

    X11TestDesktop desktop;
    xcb_window_t xterm = XCB_WINDOW_NONE;
    xcb_window_t ownWindow = XCB_WINDOW_NONE;
    std::unique_ptr<X11Displays> displays;
    std::unique_ptr<X11PointerEvents> pointer;
    QtScheduler scheduler;
    std::unique_ptr<PointerEventMonitor> monitor;
    std::vector<PointerEvent> delivered;
};

TEST_F(X11PointerEventsTest, TitleBarDragArrivesInOrderWhileOpenboxMovesTheFrame)
{
    startRecording();
    const Point before = clientOrigin(xterm);
    const std::int16_t x = std::int16_t(before.x + 60);
    const std::int16_t y = std::int16_t(before.y - 10); // in openbox's title bar
    // Paced as a hand would be: each step once the previous one is recorded and openbox has
    // handled it. openbox starts its move at the first motion past its threshold and moves the
    // frame only at later ones; running behind, it folds the motions queued by then into the one
    // that starts the move, and the release ends a move that never moved.
    const auto delivers = [&](Platform::PointerEventType type, Point point) {
        return waitUntil(
            [&] { return !delivered.empty() && delivered.back().type == type && delivered.back().point == point; });
    };
    move(x, y);
    ASSERT_TRUE(delivers(mouseMoved, {double(x), double(900 - y)}));
    press(1);
    ASSERT_TRUE(delivers(leftMouseDown, {double(x), double(900 - y)}));
    for (int step = 1; step <= 10; ++step) {
        move(x + 10 * step, y + 5 * step);
        ASSERT_TRUE(delivers(leftMouseDragged, {double(x + 10 * step), double(900 - y - 5 * step)}));
        const auto handled = desktop.awaitWindowManagerRoundTrip();
        ASSERT_TRUE(handled) << handled.error().toStdString();
    }
    release(1);
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().type == leftMouseUp; }))
        << desktop.logs().toStdString();

    std::vector<PointerEvent> drag;
    for (const auto &event : delivered)
        if (event.type != mouseMoved)
            drag.push_back(event);
    ASSERT_GE(drag.size(), 3u);
    EXPECT_EQ(drag.front().type, leftMouseDown);
    EXPECT_EQ(drag.front().point, Point(x, 900 - y));
    EXPECT_EQ(drag.front().clickCount, 1);
    EXPECT_EQ(drag.back().type, leftMouseUp);
    EXPECT_EQ(drag.back().clickCount, 1);
    for (std::size_t i = 1; i + 1 < drag.size(); ++i)
        EXPECT_EQ(drag[i].type, leftMouseDragged);
    EXPECT_EQ(drag[drag.size() - 2].point, Point(x + 100, 900 - (y + 50)));
    for (std::size_t i = 1; i < delivered.size(); ++i)
        EXPECT_GE(delivered[i].timestamp, delivered[i - 1].timestamp);
    EXPECT_GT(delivered.back().timestamp, 0);

    // openbox held the pointer and moved the window all the same.
    EXPECT_TRUE(desktop.waitUntil([&] { return clientOrigin(xterm) == Point(before.x + 100, before.y + 50); }))
        << toString(before).toStdString() << " -> " << toString(clientOrigin(xterm)).toStdString() << "\n"
        << desktop.logs().toStdString();
}

TEST_F(X11PointerEventsTest, RightPressBareMotionAndClickCounts)
{
    startRecording();
    const Point origin = clientOrigin(xterm);
    const std::int16_t x = std::int16_t(origin.x + 100);
    const std::int16_t y = std::int16_t(origin.y + 100);
    move(x, y);
    press(3);
    release(3);
    move(x + 5, y);
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().point.x == x + 5; }));
    EXPECT_EQ(types(delivered), (std::vector{mouseMoved, rightMouseDown, mouseMoved}));
    EXPECT_EQ(delivered[1].clickCount, 1);

    settle();
    move(x, y);
    press(1);
    release(1);
    press(1);
    release(1);
    ASSERT_TRUE(waitUntil([&] { return types(delivered).size() >= 5 && delivered.back().type == leftMouseUp; }));
    std::vector<std::int64_t> counts;
    for (const auto &event : delivered)
        if (event.type != mouseMoved)
            counts.push_back(event.clickCount);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 1, 2, 2}));
}

TEST_F(X11PointerEventsTest, APressOnOurWindowTargetsThisProcess)
{
    mapOwnWindow();
    ASSERT_FALSE(HasFatalFailure());
    startRecording();
    const Point own = clientOrigin(ownWindow);
    const Point other = clientOrigin(xterm);
    for (const auto &[point, expected] : {std::pair(own, true), std::pair(other, false)}) {
        delivered.clear();
        move(std::int16_t(point.x + 50), std::int16_t(point.y + 50));
        press(1);
        release(1);
        ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().type == leftMouseUp; }));
        const auto down = std::find_if(delivered.begin(), delivered.end(),
                                       [](const PointerEvent &e) { return e.type == leftMouseDown; });
        ASSERT_NE(down, delivered.end());
        EXPECT_EQ(down->targetsOwnProcess, expected) << toString(point).toStdString();
    }
}

// While a synchronous grab freezes the pointer (openbox's click-to-focus grab does until it
// replays the press), events are recorded as they queue, before the pointer moves: the press is
// placed by where it happened, not by where the pointer stands when it is read.
TEST_F(X11PointerEventsTest, APressQueuedBehindAFrozenPointerTargetsTheWindowWhereItHappened)
{
    mapOwnWindow();
    ASSERT_FALSE(HasFatalFailure());
    startRecording();
    const Point own = clientOrigin(ownWindow);
    const Point other = clientOrigin(xterm);
    X11Connection &c = desktop.connection();
    for (const auto &[from, to, expected] : {std::tuple(own, other, false), std::tuple(other, own, true)}) {
        move(std::int16_t(from.x + 50), std::int16_t(from.y + 50));
        ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().point.x == from.x + 50; }));
        delivered.clear();
        // openbox may still hold the pointer for the last press.
        ASSERT_TRUE(waitUntil([&] {
            auto grab = c.reply(xcb_grab_pointer(c.xcb(), 0, c.root(), 0, XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC,
                                                 XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
                                xcb_grab_pointer_reply);
            return grab && (*grab)->status == XCB_GRAB_STATUS_SUCCESS;
        }));
        move(std::int16_t(to.x + 50), std::int16_t(to.y + 50));
        press(1);
        release(1);
        const bool recorded = waitUntil([&] { return !delivered.empty() && delivered.back().type == leftMouseUp; });
        xcb_ungrab_pointer(c.xcb(), XCB_CURRENT_TIME);
        c.flush();
        ASSERT_TRUE(recorded);
        const auto down = std::find_if(delivered.begin(), delivered.end(),
                                       [](const PointerEvent &e) { return e.type == leftMouseDown; });
        ASSERT_NE(down, delivered.end());
        EXPECT_EQ(down->targetsOwnProcess, expected) << toString(to).toStdString();
        settle();
    }
}

// A window that moves after a press and before the reader looks (a window manager running ahead
// of a loaded reader, moving the frame for the motions that followed the press) is told where it
// stood at the press. Here the desktop's connection holds the server while it presses and moves
// the window, so the reader can only read the frame once it moved.
TEST_F(X11PointerEventsTest, APressCarriesTheFrameOfItsWindowAtThePressThoughItMovedBeforeItWasRead)
{
    X11Connection &c = desktop.connection();
    // A top-level of its own (no window manager moves it back), with WM_STATE: its own client.
    const xcb_window_t window = xcb_generate_id(c.xcb());
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
    xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, window, c.root(), 900, 500, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    const xcb_atom_t wmState = c.atom("WM_STATE");
    const std::uint32_t normal[] = {1, XCB_WINDOW_NONE};
    xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, normal);
    xcb_map_window(c.xcb(), window);
    c.flush();
    ASSERT_TRUE(desktop.waitUntil([&] {
        auto attributes = c.reply(xcb_get_window_attributes(c.xcb(), window), xcb_get_window_attributes_reply);
        return attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
    }));
    startRecording();
    move(950, 520);
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().point == cocoa(950, 520); }));

    ASSERT_TRUE(c.check(xcb_grab_server_checked(c.xcb())));
    press(1);
    const std::uint32_t movedTo[] = {888, 503}; // as a window manager's first step of a drag
    xcb_configure_window(c.xcb(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, movedTo);
    ASSERT_TRUE(c.sync());
    xcb_ungrab_server(c.xcb());
    release(1);
    c.flush();
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().type == leftMouseUp; }));
    const auto down =
        std::find_if(delivered.begin(), delivered.end(), [](const PointerEvent &e) { return e.type == leftMouseDown; });
    ASSERT_NE(down, delivered.end());
    ASSERT_TRUE(down->pressTarget);
    EXPECT_EQ(down->pressTarget->windowNumber, window);
    EXPECT_EQ(down->pressTarget->frame, Rect(900, 500, 300, 200)) << "read once it moved, told where it was pressed";
    xcb_destroy_window(c.xcb(), window);
    c.flush();
}

// With the right monitor primary the accessibility space starts at its top left: points and the
// frame read at a press are shifted by it, and follow the monitors when they change.
TEST_F(X11PointerEventsTest, PointsAndPressFramesStartAtThePrimaryMonitorsTopLeft)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    ASSERT_TRUE(desktop.setRightMonitorPrimary(true));
    ASSERT_EQ(displays->rootOrigin(), Point(720, 0));
    startRecording();
    const Point client = clientOrigin(xterm);
    const std::int16_t x = std::int16_t(client.x + 60);
    const std::int16_t y = std::int16_t(client.y - 10); // in openbox's title bar
    move(x, y);
    press(1);
    release(1);
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().type == leftMouseUp; }));
    const auto down =
        std::find_if(delivered.begin(), delivered.end(), [](const PointerEvent &e) { return e.type == leftMouseDown; });
    ASSERT_NE(down, delivered.end());
    EXPECT_EQ(down->point, Point(x - 720, 900 - y));
    ASSERT_TRUE(down->pressTarget);
    EXPECT_EQ(down->pressTarget->windowNumber, xterm);
    X11Connection &c = desktop.connection();
    xcb_window_t frame = xterm;
    for (;;) {
        auto tree = c.reply(xcb_query_tree(c.xcb(), frame), xcb_query_tree_reply);
        ASSERT_TRUE(tree);
        if ((*tree)->parent == c.root())
            break;
        frame = (*tree)->parent;
    }
    auto geometry = c.reply(xcb_get_geometry(c.xcb(), frame), xcb_get_geometry_reply);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(down->pressTarget->frame,
              Rect((*geometry)->x - 720, (*geometry)->y, (*geometry)->width, (*geometry)->height));

    ASSERT_TRUE(desktop.setRightMonitorPrimary(false));
    delivered.clear();
    move(x + 3, y);
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().point == Point(x + 3, 900 - y); }))
        << (delivered.empty() ? std::string("nothing") : toString(delivered.back().point).toStdString());
}

// A recording whose control connection the server closes ends: the monitor hears one
// interruption, and the pointer is recorded anew on fresh connections.
TEST_F(X11PointerEventsTest, ARecordingKilledMidDragIsReportedAndRecordsAnew)
{
    int interruptions = 0;
    monitor->onInterruption = [&] { ++interruptions; };
    startRecording();
    const Point client = clientOrigin(xterm);
    const std::int16_t x = std::int16_t(client.x + 60);
    const std::int16_t y = std::int16_t(client.y - 10);
    move(x, y);
    press(1);
    move(x + 10, y + 5);
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().type == leftMouseDragged; }));
    const auto contexts = pointer->recordingContexts();
    ASSERT_EQ(contexts.size(), 1u);
    X11Connection &c = desktop.connection();
    xcb_kill_client(c.xcb(), contexts.front());
    c.flush();
    ASSERT_TRUE(waitUntil([&] { return interruptions == 1; }));
    EXPECT_TRUE(monitor->isRunning());
    ASSERT_TRUE(waitUntil([&] { return pointer->recordingContexts().size() == 1; }));
    release(1);

    // The next drag arrives whole.
    delivered.clear();
    int step = 0;
    ASSERT_TRUE(waitUntil([&] {
        move(std::int16_t(x + ++step), y);
        return !delivered.empty();
    }));
    ASSERT_EQ(pointer->recordingContexts().size(), 1u);
    delivered.clear();
    press(1);
    move(x + 40, y + 20);
    release(1);
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty() && delivered.back().type == leftMouseUp; }));
    std::erase_if(delivered, [](const PointerEvent &event) { return event.type == mouseMoved; });
    EXPECT_EQ(types(delivered), (std::vector{leftMouseDown, leftMouseDragged, leftMouseUp}));
    EXPECT_EQ(interruptions, 1);
}

TEST_F(X11PointerEventsTest, StopAndStartDeliversNothingOld)
{
    startRecording();
    move(300, 300);
    press(3);
    release(3);
    desktop.connection().sync();
    monitor->stop();
    ASSERT_TRUE(monitor->start());
    int x = 400;
    ASSERT_TRUE(waitUntil([&] {
        move(++x, 400);
        return !delivered.empty();
    }));
    for (const auto &event : delivered) {
        EXPECT_EQ(event.type, mouseMoved);
        EXPECT_GT(event.point.x, 400);
    }
}

TEST_F(X11PointerEventsTest, NoRecordExtensionRefusesTheTap)
{
    X11TestDesktop bare(
        {.windowManager = false, .serverArguments = {QStringLiteral("-extension"), QStringLiteral("RECORD")}});
    auto started = bare.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    X11PointerEvents events(bare.displayName(), [] { return Point{}; });
    EXPECT_FALSE(events.createTap(PointerEventMonitor::eventMask, [](auto, const auto &) {}));
}

TEST(X11ModifierState, AltIsOptionThenNothing)
{
    X11TestDesktop desktop({.windowManager = false});
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    auto opened = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(opened);
    X11Connection &connection = **opened;
    X11EventPump pump(connection);
    X11KeyboardLayout layout(connection, pump);
    ASSERT_TRUE(layout.start());
    X11ModifierState state(connection, pump);
    pump.start();

    ModifierFlagsMonitor monitor(state);
    std::vector<std::uint64_t> changes;
    monitor.onChange = [&](std::uint64_t flags) { changes.push_back(flags); };
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(state.currentFlags(), 0u);

    const auto alt = layout.keycode(58); // left Option
    ASSERT_TRUE(alt);
    X11Connection &keyboard = desktop.connection();
    xcb_test_fake_input(keyboard.xcb(), XCB_KEY_PRESS, *alt, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(keyboard.xcb(), XCB_KEY_RELEASE, *alt, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    keyboard.flush();
    Vorazar::waitUntil([&] { return changes.size() >= 2; }, std::chrono::seconds(10),
                       [&](std::chrono::milliseconds) {
                           QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                           pump.dispatchPending();
                       });
    EXPECT_EQ(changes, (std::vector<std::uint64_t>{ModifierFlag::option, 0}));
    monitor.stop();
    // The server reads each connection on its own, so the keys below wait until it has taken
    // the stop's deselection.
    ASSERT_TRUE(connection.sync());

    // No monitor: a modifier key sends the connection nothing, the keyboard layout's events
    // included (it follows the group alone), so a hot key's modifiers cost its connection nothing.
    const std::uint8_t xkbEvent = xcb_get_extension_data(connection.xcb(), &xcb_xkb_id)->first_event;
    int xkbEvents = 0;
    const int counting = pump.addHandler([&](const xcb_generic_event_t &event) {
        if (event.response_type == xkbEvent)
            ++xkbEvents;
    });
    const auto control = layout.keycode(59); // left Control
    ASSERT_TRUE(control);
    for (const auto key : {*alt, *control}) {
        xcb_test_fake_input(keyboard.xcb(), XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(keyboard.xcb(), XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    ASSERT_TRUE(keyboard.sync()); // the server made the keys' events before it answers ours
    ASSERT_TRUE(connection.sync());
    pump.dispatchPending();
    EXPECT_EQ(xkbEvents, 0);
    pump.removeHandler(counting);
    pump.stop();
}

} // namespace
