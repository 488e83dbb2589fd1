#include "Platform/X11/X11Displays.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowState.h"
#include "x11/X11BackendFixture.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

using namespace Vorazar;

namespace {

class X11DisplaysTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto connection = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(connection);
        displays = std::make_unique<X11Displays>(std::move(*connection));
    }

    std::unique_ptr<X11Displays> displays;
};

TEST_F(X11DisplaysTest, oneMonitorIsOneScreen)
{
    const auto screens = displays->screens();
    ASSERT_EQ(screens.size(), 1);
    const Platform::Screen &screen = screens.front();
    EXPECT_EQ(screen.displayID, outputID());
    EXPECT_EQ(screen.frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(screen.visibleFrame, screen.frame);
    EXPECT_EQ(screen.backingScaleFactor, 1);
    EXPECT_EQ(screen.safeAreaInsets, Platform::EdgeInsets{});
    EXPECT_TRUE(screen.auxiliaryTopLeftArea.isNull());
    EXPECT_GE(screen.maximumFramesPerSecond, 0);
    EXPECT_EQ(displays->mainDisplayID(), outputID());
    EXPECT_EQ(displays->mainScreen(), screen);
    EXPECT_FALSE(displays->screensHaveSeparateSpaces());
    EXPECT_FALSE(displays->dockAutomaticallyHides());
    EXPECT_EQ(displays->uuid(outputID()), QStringLiteral("screen"));
    EXPECT_EQ(displays->identity(outputID()), Platform::DisplayIdentity{}) << "Xvfb has no EDID";
    EXPECT_EQ(displays->onlineDisplayList(), QList<std::uint32_t>{outputID()});
    EXPECT_EQ(displays->uuid(4242), std::nullopt);
    EXPECT_EQ(displays->identity(4242), std::nullopt);
}

TEST_F(X11DisplaysTest, twoMonitorsInBothCoordinateSpaces)
{
    // The primary monitor on the right, taller than the left one, whose top is lower.
    setMonitors(QStringLiteral("main"), Rect(600, 0, 840, 900), QStringLiteral("side"), Rect(0, 300, 600, 500));
    const auto screens = displays->screens();
    ASSERT_EQ(screens.size(), 2) << desktop.describeWindows().toStdString();
    const Platform::Screen &main =
        screens.at(0).localizedName == QStringLiteral("main") ? screens.at(0) : screens.at(1);
    const Platform::Screen &side = &main == &screens.at(0) ? screens.at(1) : screens.at(0);
    EXPECT_EQ(side.localizedName, QStringLiteral("side"));
    EXPECT_EQ(main.displayID, outputID());
    EXPECT_EQ(displays->mainDisplayID(), outputID());
    ASSERT_TRUE(side.displayID);
    EXPECT_NE(side.displayID, main.displayID);
    EXPECT_EQ(displays->uuid(*side.displayID), QStringLiteral("side"));

    // The accessibility space starts at the primary monitor's top left: root x 600 is 0.
    // The side monitor spans root y 300..800, accessibility y 300..800, Cocoa y 100..600.
    EXPECT_EQ(main.frame, Rect(0, 0, 840, 900));
    EXPECT_EQ(side.frame, Rect(-600, 100, 600, 500));

    const ScreenGeometry geometry(*displays);
    EXPECT_EQ(geometry.primaryHeight(), 900);
    EXPECT_EQ(geometry.accessibilityRect(main.frame), Rect(0, 0, 840, 900));
    EXPECT_EQ(geometry.accessibilityRect(side.frame), Rect(-600, 300, 600, 500));
    EXPECT_EQ(geometry.screenContainingAccessibilityPoint({-10, 400})->displayID, side.displayID);
}

TEST_F(X11DisplaysTest, pointerIsReadInTheCocoaSpaceOfThePrimaryMonitor)
{
    setMonitors(QStringLiteral("main"), Rect(600, 0, 840, 900), QStringLiteral("side"), Rect(0, 300, 600, 500));
    auto mover = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(mover);
    X11Connection &x = **mover;
    xcb_warp_pointer(x.xcb(), XCB_NONE, x.screen()->root, 0, 0, 0, 0, 700, 100);
    ASSERT_TRUE(x.sync());
    // Root (700, 100) is (100, 100) from the primary's top left: y = 900 - 100 upwards.
    EXPECT_EQ(displays->pointerLocation(), (Point{100, 800}));
}

TEST_F(X11DisplaysTest, pressedButtonsAreTheServersNow)
{
    auto hand = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(hand);
    X11Connection &x = **hand;
    const auto fake = [&](std::uint8_t type, std::uint8_t button) {
        xcb_test_fake_input(x.xcb(), type, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        ASSERT_TRUE(x.sync());
    };
    EXPECT_EQ(displays->pressedMouseButtons(), 0u);
    fake(XCB_BUTTON_PRESS, 1);
    EXPECT_EQ(displays->pressedMouseButtons(), 1u);
    fake(XCB_BUTTON_PRESS, 3);
    EXPECT_EQ(displays->pressedMouseButtons(), 3u) << "the right button is bit 1";
    fake(XCB_BUTTON_RELEASE, 1);
    fake(XCB_BUTTON_RELEASE, 3);
    EXPECT_EQ(displays->pressedMouseButtons(), 0u);
}

TEST_F(X11DisplaysTest, visibleFramesLeaveOutStrutsOnTheirMonitorOnly)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    X11Connection &c = connection();
    // A 40-point panel along the bottom of the left monitor.
    const uint32_t strut[12] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 719};
    const uint32_t dock = c.ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
    createManagedWindow({0, 860, 720, 40}, [&](xcb_window_t w) {
        setProperty(w, c.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &dock, 1);
        setProperty(w, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, strut, 12);
    });
    const auto screens = displays->screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens.at(0).frame, Rect(0, 0, 720, 900));
    EXPECT_EQ(screens.at(0).visibleFrame, Rect(0, 40, 720, 860));
    EXPECT_EQ(screens.at(1).frame, Rect(720, 0, 720, 900));
    EXPECT_EQ(screens.at(1).visibleFrame, Rect(720, 0, 720, 900));
}

TEST_F(X11DisplaysTest, mainScreenHoldsTheActiveWindow)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+900+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));
    EXPECT_EQ(displays->mainScreen()->frame, Rect(720, 0, 720, 900));
    EXPECT_EQ(displays->mainDisplayID(), outputID());
}

// The layout is kept between calls; the events of a strut, the work area and the RandR monitors
// clear it, so the call after each change sees the new values.
TEST_F(X11DisplaysTest, keptLayoutFollowsStrutAndMonitorChanges)
{
    ASSERT_EQ(displays->screens().size(), 1);
    X11Connection &c = connection();
    const uint32_t dock = c.ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
    const uint32_t low[12] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1439};
    const xcb_window_t panel = createManagedWindow({0, 860, 1440, 40}, [&](xcb_window_t w) {
        setProperty(w, c.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &dock, 1);
        setProperty(w, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, low, 12);
    });
    EXPECT_EQ(displays->screens().front().visibleFrame, Rect(0, 40, 1440, 860));

    const uint32_t tall[12] = {0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1439};
    setProperty(panel, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, tall, 12);
    EXPECT_EQ(displays->screens().front().visibleFrame, Rect(0, 100, 1440, 800));
    EXPECT_EQ(displays->mainScreen()->visibleFrame, Rect(0, 100, 1440, 800));

    setMonitors(QStringLiteral("main"), Rect(600, 0, 840, 900), QStringLiteral("side"), Rect(0, 300, 600, 500));
    const auto screens = displays->screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(ScreenGeometry(*displays).screenContainingAccessibilityPoint({-10, 400})->localizedName,
              QStringLiteral("side"));
    ASSERT_TRUE(screens.at(1).displayID);
    EXPECT_EQ(displays->uuid(*screens.at(1).displayID), screens.at(1).localizedName);
}

// A window without a strut is not watched: its title changes reach no event of the displays'
// connection. A strut it sets later still counts, told by the window manager's work area.
TEST_F(X11DisplaysTest, aWindowWithoutAStrutIsNotWatchedButItsLaterStrutCounts)
{
    auto opened = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(opened);
    xcb_connection_t *watching = (*opened)->xcb();
    X11Displays watched(std::move(*opened));
    X11Connection &c = connection();
    const xcb_window_t window = createManagedWindow({0, 0, 1440, 300});
    ASSERT_EQ(watched.screens().front().visibleFrame, Rect(0, 0, 1440, 900));

    const auto eventsAbout = [&](xcb_window_t about) {
        // Every event the changes caused is queued once a round trip has come back.
        std::free(xcb_get_input_focus_reply(watching, xcb_get_input_focus(watching), nullptr));
        int count = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(watching)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t *>(event)->window == about)
                ++count;
            std::free(event);
        }
        return count;
    };
    eventsAbout(window);
    for (int i = 0; i < 50; ++i) {
        const QByteArray title = QByteArray("title ") + QByteArray::number(i);
        setProperty(window, c.ewmh()->_NET_WM_NAME, c.ewmh()->UTF8_STRING, 8, title.constData(),
                    std::uint32_t(title.size()));
    }
    EXPECT_EQ(eventsAbout(window), 0);

    const uint32_t top[12] = {0, 0, 60, 0, 0, 0, 0, 0, 0, 1439, 0, 0};
    setProperty(window, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, top, 12);
    EXPECT_TRUE(desktop.waitUntil([&] { return watched.screens().front().visibleFrame == Rect(0, 0, 1440, 840); }))
        << toString(watched.screens().front().visibleFrame).toStdString();
}

class X11DisplaysWithoutRandrTest : public X11BackendFixture {
protected:
    X11DisplaysWithoutRandrTest()
        : X11BackendFixture({.serverArguments = {QStringLiteral("-extension"), QStringLiteral("RANDR")}})
    {
    }
};

TEST_F(X11DisplaysWithoutRandrTest, theRootWindowIsTheOnlyScreen)
{
    auto connection = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connection);
    X11Displays displays(std::move(*connection));
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens.front().frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(screens.front().displayID, std::nullopt);
    EXPECT_EQ(displays.mainDisplayID(), std::nullopt);
    EXPECT_EQ(displays.mainScreen()->frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(displays.onlineDisplayList(), std::nullopt);
    EXPECT_EQ(ScreenGeometry(displays).primaryHeight(), 900);
}

} // namespace

namespace {

// The work area a window manager publishes, on a server without one, so the test writes it.
class X11DisplaysWorkAreaTest : public X11BackendFixture {
protected:
    X11DisplaysWorkAreaTest()
        : X11BackendFixture({.windowManager = false})
    {
    }

    void setWorkArea(const Rect &area)
    {
        const uint32_t values[4] = {uint32_t(area.minX()), uint32_t(area.minY()), uint32_t(area.width()),
                                    uint32_t(area.height())};
        setProperty(connection().root(), connection().ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL, 32, values, 4);
    }
};

// A toolbar without a strut (fluxbox's) is kept free by the work area alone; a panel's strut
// that explains the work area keeps it on its own monitor, though the one work area spans both.
TEST_F(X11DisplaysWorkAreaTest, theWorkAreaCutsWhatNoStrutExplains)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    auto opened = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(opened);
    X11Displays displays(std::move(*opened));

    setWorkArea(Rect(0, 0, 1440, 880));
    auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2);
    // Bottom-left origin: the 20 points along the bottom are gone on both monitors.
    EXPECT_EQ(screens.at(0).visibleFrame, Rect(0, 20, 720, 880));
    EXPECT_EQ(screens.at(1).visibleFrame, Rect(720, 20, 720, 880));

    X11Connection &c = connection();
    const uint32_t strut[12] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 719};
    const xcb_window_t panel = xcb_generate_id(c.xcb());
    ASSERT_TRUE(c.check(xcb_create_window_checked(c.xcb(), XCB_COPY_FROM_PARENT, panel, c.root(), 0, 860, 720, 40, 0,
                                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr)));
    setProperty(panel, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, strut, 12);
    // A panel's strut counts while the panel shows.
    ASSERT_TRUE(c.check(xcb_map_window_checked(c.xcb(), panel)));
    setProperty(c.root(), c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32, &panel, 1);
    setWorkArea(Rect(0, 0, 1440, 860));
    screens = displays.screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens.at(0).visibleFrame, Rect(0, 40, 720, 860));
    EXPECT_EQ(screens.at(1).visibleFrame, Rect(720, 0, 720, 900));
}

// xfwm4 sizes its desktop (_NET_DESKTOP_GEOMETRY) to the monitors that have an output and paints
// nothing beyond: a monitor outside it is no screen, and the work area counts on the one left.
TEST_F(X11DisplaysWorkAreaTest, aMonitorOutsideTheWindowManagersDesktopIsNoScreen)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    auto opened = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(opened);
    X11Displays displays(std::move(*opened));
    ASSERT_EQ(displays.screens().size(), 2);

    const auto setDesktop = [&](std::uint32_t width) {
        const uint32_t values[2] = {width, 900};
        setProperty(connection().root(), connection().ewmh()->_NET_DESKTOP_GEOMETRY, XCB_ATOM_CARDINAL, 32, values, 2);
    };
    setDesktop(720);
    setWorkArea(Rect(0, 0, 720, 870));
    auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens.front().frame, Rect(0, 0, 720, 900));
    EXPECT_EQ(screens.front().visibleFrame, Rect(0, 30, 720, 870));
    EXPECT_EQ(displays.mainScreen()->frame, Rect(0, 0, 720, 900));

    setDesktop(1440);
    EXPECT_EQ(displays.screens().size(), 2) << "the whole root: every monitor";
}

// xfwm4 started on two RandR monitors, the right one without an output (Xvfb's second monitor has
// none): xfwm4 keeps its desktop to the left one and paints nothing on the right. The right one is
// no screen, so nothing of ours (the switcher on the active window's monitor) opens there.
class X11DisplaysXfwm4Test : public X11BackendFixture {
protected:
    X11DisplaysXfwm4Test()
        : X11BackendFixture({.windowManagerKind = X11WindowManager::xfwm4, .twoMonitorsAtStart = true})
    {
    }
};

TEST_F(X11DisplaysXfwm4Test, theMonitorXfwm4LeavesOutIsNoScreen)
{
    EXPECT_EQ(rootProperty(connection().ewmh()->_NET_DESKTOP_GEOMETRY, XCB_ATOM_CARDINAL),
              (std::vector<uint32_t>{720, 900}))
        << "xfwm4's desktop is the left monitor";
    auto opened = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(opened);
    X11Displays displays(std::move(*opened));
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens.front().frame, Rect(0, 0, 720, 900));

    // The active window moved over the edge, its centre on the right monitor: the main screen is
    // the primary one.
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+100+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));
    ASSERT_TRUE(desktop.run(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), QString::number(term->window), QStringLiteral("600"), QStringLiteral("100")}));
    ASSERT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(term->window).midX() > 720; }))
        << toString(serverOuterFrame(term->window)).toStdString();
    EXPECT_EQ(displays.mainScreen()->frame, Rect(0, 0, 720, 900));

    // Why the right monitor is none: xfwm4 places nothing wholly there. Asked, as a move of ours
    // asks, for a frame on the right monitor, it keeps the window's edge on its desktop.
    const Rect over = serverOuterFrame(term->window);
    X11Requests::moveResize(connection(), term->window, Point{900, 300}, std::nullopt);
    connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(term->window).minY() != over.minY(); }))
        << toString(serverOuterFrame(term->window)).toStdString();
    EXPECT_LT(serverOuterFrame(term->window).minX(), 720) << toString(serverOuterFrame(term->window)).toStdString();
}

} // namespace
