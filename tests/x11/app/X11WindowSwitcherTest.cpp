#include "x11/X11Shown.h"
#include "x11/app/X11AppWindowFixture.h"
#include "x11/overlays/X11TestColours.h"

#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"

#include <QColor>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Vorazar;

namespace {

// The application's switcher over the real keyboard tap: openbox, xcompmgr, a red xterm on the
// left monitor, a blue one on the right (focused last) and an xclock. Keys go in through XTest.
class X11WindowSwitcherTest : public X11AppWindowFixture {
protected:
    static constexpr xcb_keysym_t superKey = 0xffeb, altLeftKey = 0xffe9, tabKey = 0xff09, wKey = 0x0077,
                                  escapeKey = 0xff1b;

    void SetUp() override
    {
        withOverlayWindows = true;
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (ownCompositor())
            if (const auto compositor = desktop().startCompositor(); !compositor)
                FAIL() << compositor.error().toStdString();
        switcherMonitors = desktop().monitors();
        ASSERT_EQ(switcherMonitors.size(), 2);
        switcher = dynamic_cast<WindowSwitcherController *>(&controller->switcher());
        ASSERT_NE(switcher, nullptr) << "the real switcher where there are overlay windows";
        ASSERT_TRUE(switcher->isAvailable());

        const Rect right = switcherMonitors[1];
        // Asking for input in its hints, the xclock can be activated.
        clock = startSwitcherClient(QStringLiteral("xclock"),
                                    {QStringLiteral("-geometry"), QStringLiteral("160x160+60+420"),
                                     QStringLiteral("-xrm"), QStringLiteral("XClock.input: true")});
        // A closed xterm ends once the program it runs has ended on its hang-up: a plain one, as
        // the user's shell may still be running its start-up files and end only later.
        const QStringList plainProgram{QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")};
        redTerm = startSwitcherClient(QStringLiteral("xterm"),
                                      QStringList{QStringLiteral("-bg"), QColor(red).name(),
                                                  QStringLiteral("-geometry"), QStringLiteral("60x20+80+60")}
                                          + plainProgram);
        blueTerm =
            startSwitcherClient(QStringLiteral("xterm"),
                                QStringList{QStringLiteral("-bg"), QColor(blue).name(), QStringLiteral("-geometry"),
                                            QStringLiteral("60x20+%1+80").arg(int(right.minX()) + 120)}
                                    + plainProgram);
        ASSERT_FALSE(HasFailure());
        activateSwitcherClient(redTerm);
        activateSwitcherClient(blueTerm);
        ASSERT_FALSE(HasFailure());
        controller->keyboardEventTap().start();
    }

    void TearDown() override
    {
        for (const xcb_keysym_t key : {superKey, altLeftKey, tabKey, wKey, escapeKey})
            if (const auto code = keycodeOf(key))
                fakeKey(XCB_KEY_RELEASE, code);
        if (controller)
            controller->keyboardEventTap().stop();
        for (const auto &client : switcherClients)
            (void)desktop().killClient(client);
        if (ownCompositor())
            (void)desktop().stopCompositor();
        X11AppWindowFixture::TearDown();
    }

    // xfwm4 composites itself.
    bool ownCompositor() { return desktop().options().windowManagerKind != X11WindowManager::xfwm4; }

    X11TestClient startSwitcherClient(const QString &program, const QStringList &arguments)
    {
        auto client = desktop().startClient(program, arguments);
        EXPECT_TRUE(client) << (client ? "" : client.error().toStdString());
        if (!client)
            return {};
        switcherClients.push_back(*client);
        return *client;
    }

    void activateSwitcherClient(const X11TestClient &client)
    {
        EXPECT_TRUE(desktop().run(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowactivate"), QString::number(client.window)}));
        EXPECT_TRUE(runUntil([&] { return activeWindow() == client.window; }))
            << desktop().describeWindows().toStdString();
    }

    void fakeKey(std::uint8_t type, std::uint8_t code)
    {
        xcb_test_fake_input(x().xcb(), type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }
    void down(xcb_keysym_t key) { fakeKey(XCB_KEY_PRESS, keycodeOf(key)); }
    void up(xcb_keysym_t key) { fakeKey(XCB_KEY_RELEASE, keycodeOf(key)); }
    void tap(xcb_keysym_t key)
    {
        down(key);
        up(key);
    }

    bool panelViewable()
    {
        const auto window = switcher->panel().windowNumber();
        if (!window)
            return false;
        return x11WindowShows(x(), window); // panels stay mapped, hidden by an empty shape
    }
    Rect panelRootGeometry()
    {
        auto reply = x().reply(xcb_get_geometry(x().xcb(), switcher->panel().windowNumber()), xcb_get_geometry_reply);
        if (!reply)
            return Rect::null();
        return {double((*reply)->x), double((*reply)->y), double((*reply)->width), double((*reply)->height)};
    }

    std::optional<WindowDescriptor> listedWindowOf(const X11TestClient &client) const
    {
        for (const auto &window : switcher->model().windows.value())
            if (window.processIdentifier == client.pid)
                return window;
        return std::nullopt;
    }
    const X11TestClient *clientOf(const WindowDescriptor &window) const
    {
        for (const auto &client : switcherClients)
            if (client.pid == window.processIdentifier)
                return &client;
        return nullptr;
    }

    void openWithSuperTab()
    {
        down(superKey);
        tap(tabKey);
        ASSERT_TRUE(runUntil([&] { return switcher->isShowing() && panelViewable(); }))
            << "Super+Tab opens the switcher";
    }

    QList<Rect> switcherMonitors;
    WindowSwitcherController *switcher = nullptr;
    std::vector<X11TestClient> switcherClients;
    X11TestClient clock, redTerm, blueTerm;
};

TEST_F(X11WindowSwitcherTest, SuperTabShowsThreeCardsOnTheFocusedWindowsMonitorAndReleasingActivatesTheSelection)
{
    openWithSuperTab();
    ASSERT_FALSE(HasFatalFailure());
    const auto &windows = switcher->model().windows.value();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows.front().processIdentifier, blueTerm.pid) << "the focused window first";
    EXPECT_EQ(switcher->model().selectionIndex.value(), 1) << "the second selected";
    EXPECT_EQ(switcher->panel().level(), OverlayWindowLevel::screenSaver);

    // Centred on the right monitor, where the blue xterm is.
    const auto &geometry = controller->windowManager().screenGeometry();
    std::optional<Platform::Screen> rightScreen;
    for (const auto &screen : geometry.screens())
        if (geometry.accessibilityRect(screen.frame).minX() == switcherMonitors[1].minX())
            rightScreen = screen;
    ASSERT_TRUE(rightScreen);
    const Rect expected = WindowSwitcherLayout::panelFrame(3, rightScreen->visibleFrame);
    EXPECT_EQ(switcher->panel().frame(), expected);
    EXPECT_TRUE(runUntil([&] { return panelRootGeometry() == geometry.accessibilityRect(expected); }))
        << "expected " << geometry.accessibilityRect(expected).minX() << ","
        << geometry.accessibilityRect(expected).minY() << " " << expected.width() << " x " << expected.height()
        << ", at " << panelRootGeometry().minX() << "," << panelRootGeometry().minY() << " "
        << panelRootGeometry().width() << " x " << panelRootGeometry().height();

    // The xterms' thumbnails come in their colours.
    const auto redCard = listedWindowOf(redTerm), blueCard = listedWindowOf(blueTerm);
    ASSERT_TRUE(redCard && blueCard);
    ASSERT_TRUE(runUntil([&] {
        const auto &thumbnails = switcher->model().thumbnails.value();
        return thumbnails.contains(redCard->id) && thumbnails.contains(blueCard->id);
    })) << "thumbnails captured";
    EXPECT_GT(colourShare(switcher->model().thumbnails.value().value(redCard->id), red), 0.5);
    EXPECT_GT(colourShare(switcher->model().thumbnails.value().value(blueCard->id), blue), 0.5);

    tap(tabKey);
    ASSERT_TRUE(runUntil([&] { return switcher->model().selectionIndex.value() == 2; })) << "Tab moves on";
    const WindowDescriptor chosen = *switcher->model().selectedWindow();
    const X11TestClient *chosenClient = clientOf(chosen);
    ASSERT_NE(chosenClient, nullptr);
    up(superKey);
    EXPECT_TRUE(runUntil([&] { return activeWindow() == chosenClient->window; }))
        << "releasing Super brings the selection forward";
    EXPECT_TRUE(runUntil([&] { return !switcher->isShowing() && !panelViewable(); }));
}

TEST_F(X11WindowSwitcherTest, SuperWClosesTheSelectedWindowThenItsCardAndEscapeHides)
{
    openWithSuperTab();
    ASSERT_FALSE(HasFatalFailure());
    const WindowDescriptor doomed = *switcher->model().selectedWindow();
    const X11TestClient *doomedClient = clientOf(doomed);
    ASSERT_NE(doomedClient, nullptr);
    const Rect panelBefore = switcher->panel().frame();

    tap(wKey);
    EXPECT_TRUE(runUntil([&] { return desktop().managedWindowOf(doomedClient->pid) == XCB_WINDOW_NONE; }))
        << "the window goes";
    EXPECT_TRUE(runUntil([&] {
        const auto &windows = switcher->model().windows.value();
        return windows.size() == 2 && std::none_of(windows.cbegin(), windows.cend(), [&](const WindowDescriptor &w) {
                   return w.id == doomed.id;
               });
    })) << "then its card";
    EXPECT_TRUE(switcher->isShowing()) << "the session goes on";
    EXPECT_TRUE(runUntil([&] { return switcher->panel().frame().width() < panelBefore.width(); }))
        << "the panel narrows";
    EXPECT_TRUE(runUntil([&] { return switcher->panel().frame().midX() == panelBefore.midX(); })) << "still centred";

    tap(escapeKey);
    EXPECT_TRUE(runUntil([&] { return !switcher->isShowing() && !panelViewable(); })) << "Escape hides";
    up(superKey);
    switcherClients.erase(std::remove_if(switcherClients.begin(), switcherClients.end(),
                                         [&](const X11TestClient &c) { return c.pid == doomedClient->pid; }),
                          switcherClients.end());
}

TEST_F(X11WindowSwitcherTest, AltTabListsTheWindowsOfEveryXtermProcessAndAnApplicationWithOneWindowShowsNothing)
{
    // Each xterm is a process of its own: the application is what the window system names them.
    down(altLeftKey);
    tap(tabKey);
    ASSERT_TRUE(runUntil([&] { return switcher->isShowing() && panelViewable(); })) << "Alt+Tab opens the switcher";
    EXPECT_EQ(switcher->activeScope(), WindowSwitcherController::Scope::of(blueTerm.pid));
    QList<std::int32_t> listed;
    for (const auto &window : switcher->model().windows.value())
        listed << window.processIdentifier;
    EXPECT_EQ(listed, (QList<std::int32_t>{blueTerm.pid, redTerm.pid})) << "the xterms, most recent first; no clock";
    tap(escapeKey);
    up(altLeftKey);
    ASSERT_TRUE(runUntil([&] { return !switcher->isShowing(); }));
    const std::int64_t generation = switcher->sessionGeneration();

    activateSwitcherClient(clock);
    ASSERT_FALSE(HasFailure());
    down(altLeftKey);
    tap(tabKey);
    up(altLeftKey);
    // Keys are handled in order: once the Super+Tab after it shows, the Alt+Tab was handled.
    openWithSuperTab();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(switcher->sessionGeneration(), generation + 1) << "only Super+Tab presented";
    EXPECT_EQ(switcher->activeScope(), WindowSwitcherController::Scope::allWindows());
    tap(escapeKey);
    up(superKey);
    EXPECT_TRUE(runUntil([&] { return !switcher->isShowing(); }));
}

// Another client puts 4,200 made-up ids in front of the real windows in both root lists, more
// than the lists give live windows: the switcher still lists the real ones.
TEST_F(X11WindowSwitcherTest, MadeUpIdsInFrontOfTheClientListsHideNoWindow)
{
    for (const xcb_atom_t property : {x().ewmh()->_NET_CLIENT_LIST, x().ewmh()->_NET_CLIENT_LIST_STACKING}) {
        const auto real = x().property32(x().root(), property, XCB_ATOM_WINDOW).value_or(std::vector<uint32_t>{});
        ASSERT_EQ(real.size(), 3u);
        std::vector<uint32_t> padded;
        for (uint32_t i = 0; i < 4200; ++i)
            padded.push_back(0x1f000000u + i);
        padded.insert(padded.end(), real.begin(), real.end());
        xcb_change_property(x().xcb(), XCB_PROP_MODE_REPLACE, x().root(), property, XCB_ATOM_WINDOW, 32,
                            uint32_t(padded.size()), padded.data());
    }
    ASSERT_TRUE(x().sync());

    openWithSuperTab();
    ASSERT_FALSE(HasFatalFailure());
    QList<std::int32_t> listed;
    for (const auto &window : switcher->model().windows.value())
        listed << window.processIdentifier;
    EXPECT_EQ(listed.size(), 3);
    for (const auto &client : {blueTerm, redTerm, clock})
        EXPECT_TRUE(listed.contains(client.pid)) << client.pid;
    tap(escapeKey);
    up(superKey);
    EXPECT_TRUE(runUntil([&] { return !switcher->isShowing(); }));
}

// 500 plain windows of one client beside the xterms, and the keys waiting on the application as
// long as the product lets them (the fixture's longer bound is for slow builds): building the
// panel over that many windows takes the main thread longer than a key may wait.
class X11CrowdedWindowSwitcherTest : public X11WindowSwitcherTest {
protected:
    static constexpr int crowd = 500;

    void SetUp() override
    {
        keyVerdictBound.reset();
        X11WindowSwitcherTest::SetUp();
        if (HasFatalFailure())
            return;
        const auto listed = [&] {
            return x()
                .property32(x().root(), x().ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW)
                .value_or(std::vector<uint32_t>{})
                .size();
        };
        const std::size_t before = listed();
        crowdClient = startSwitcherClient(QStringLiteral(VORAZAR_WINDOWS_CLIENT), {QString::number(crowd)});
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(
            runUntil([&] { return listed() >= before + crowd && allListedViewable(); }, std::chrono::seconds(60)))
            << "the window manager manages the crowd and shows it";
        // openbox hands the focus round the crowd (and to none) from events it may still have queued
        // when the blue xterm first turns active: it is asked again until the blue xterm is still
        // active after openbox has answered two requests sent after it.
        bool settled = false;
        for (int round = 0; round < 20 && !settled; ++round) {
            auto asked = std::chrono::steady_clock::time_point();
            ASSERT_TRUE(runUntil(
                [&] {
                    if (activeWindow() == blueTerm.window)
                        return true;
                    if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
                        asked = std::chrono::steady_clock::now();
                        (void)desktop().run(QStringLiteral("xdotool"),
                                            {QStringLiteral("windowactivate"), QString::number(blueTerm.window)});
                    }
                    return false;
                },
                std::chrono::seconds(30)))
                << "the blue xterm is active";
            for (int trip = 0; trip < 2; ++trip)
                if (const auto answered = desktop().awaitWindowManagerRoundTrip(); !answered)
                    FAIL() << answered.error().toStdString();
            settled = activeWindow() == blueTerm.window;
        }
        ASSERT_TRUE(settled) << "the blue xterm stays active once openbox is done with the crowd";
    }

    // Every listed client is mapped: openbox, which focuses each window it maps, is done.
    bool allListedViewable()
    {
        const auto clients =
            x().property32(x().root(), x().ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW).value_or(std::vector<uint32_t>{});
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (const uint32_t client : clients)
            cookies.push_back(xcb_get_window_attributes(x().xcb(), client));
        bool viewable = true;
        for (const auto cookie : cookies) {
            const auto attributes = x().reply(cookie, xcb_get_window_attributes_reply);
            viewable = viewable && attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
        }
        return viewable;
    }

    X11TestClient crowdClient;
};

TEST_F(X11CrowdedWindowSwitcherTest, SuperTabOverFiveHundredWindowsShowsTheCardsAndStaysWhileSuperIsHeld)
{
    const xcb_window_t active = activeWindow();
    ASSERT_EQ(active, blueTerm.window);
    down(superKey);
    tap(tabKey);
    ASSERT_TRUE(
        runUntil([&] { return switcher->isShowing() && panelViewable() && switcher->view().cards().size() >= 5; },
                 std::chrono::seconds(2)))
        << "Super+Tab shows the panel with its cards";
    EXPECT_EQ(switcher->model().windows.value().size(), crowd + 3);
    EXPECT_EQ(switcher->model().windows.value().front().windowID, std::optional<std::uint32_t>(active))
        << switcher->model().windows.value().front().title.toStdString() << " first; active " << active << ", blue "
        << blueTerm.window;

    // Held as a hand holds it, while the thumbnails come: the session goes on and Tab moves on.
    runFor(std::chrono::milliseconds(1500));
    ASSERT_TRUE(switcher->isShowing() && panelViewable()) << "the panel stays while Super is held";
    tap(tabKey);
    ASSERT_TRUE(runUntil([&] { return switcher->model().selectionIndex.value() == 2; })) << "Tab moves on";
    EXPECT_TRUE(switcher->isShowing() && panelViewable());

    const WindowDescriptor chosen = *switcher->model().selectedWindow();
    ASSERT_TRUE(chosen.windowID);
    up(superKey);
    EXPECT_TRUE(runUntil([&] { return activeWindow() == *chosen.windowID; }))
        << "releasing Super brings the selection forward";
    EXPECT_TRUE(runUntil([&] { return !switcher->isShowing() && !panelViewable(); }));
}

// xfwm4 as installed (its compositor; the monitors there as it starts, the right one without an
// output): run by the xfwm4. cases. Its desktop is the left monitor and it paints nothing on the
// right one. The switcher, shown directly (xfwm4 holds Super+Tab and Alt+Tab), opens over the active
// window on a monitor xfwm4 paints and shows there as its compositor shows it, as on openbox.
class X11Xfwm4WindowSwitcherTest : public X11WindowSwitcherTest {};

TEST_F(X11Xfwm4WindowSwitcherTest, ItOpensOnAMonitorXfwm4PaintsAsItsCompositorShowsIt)
{
    const auto desktopSize = x().property32(x().root(), x().ewmh()->_NET_DESKTOP_GEOMETRY, XCB_ATOM_CARDINAL);
    ASSERT_TRUE(desktopSize && desktopSize->size() == 2);
    const Rect painted(0, 0, (*desktopSize)[0], (*desktopSize)[1]);
    ASSERT_LT(painted.width(), switcherMonitors[1].maxX()) << "xfwm4 leaves the right monitor out";

    const auto rootPixel = [&](Point at) -> std::optional<std::uint32_t> {
        auto image = x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x().root(), std::int16_t(at.x),
                                             std::int16_t(at.y), 1, 1, ~0u),
                               xcb_get_image_reply);
        if (!image || xcb_get_image_data_length(image->get()) < 4)
            return std::nullopt;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(image->get()), 4);
        return pixel & 0xffffffu;
    };
    // The focused xterm moved over the edge, its centre on the right monitor (xfwm4 keeps a part of it
    // on its desktop): the switcher still opens where xfwm4 paints.
    ASSERT_TRUE(desktop().run(QStringLiteral("xdotool"),
                              {QStringLiteral("windowmove"), QString::number(blueTerm.window),
                               QString::number(int(painted.maxX()) - 120), QStringLiteral("80")}));
    ASSERT_TRUE(runUntil([&] { return outerFrame(blueTerm.window).midX() > painted.maxX(); }))
        << toString(outerFrame(blueTerm.window)).toStdString();
    ASSERT_EQ(activeWindow(), blueTerm.window);
    ASSERT_TRUE(switcher->show(false));
    ASSERT_TRUE(runUntil([&] { return switcher->isShowing() && panelViewable(); })) << "the switcher shows";
    const Rect shown = panelRootGeometry();
    EXPECT_TRUE(painted.contains(shown)) << toString(shown).toStdString() << " lies outside xfwm4's desktop "
                                         << toString(painted).toStdString();
    // Above its cards, clear of its rounded corners, where the root was black before: the panel's
    // own grey as xfwm4 paints it.
    const Point inside{shown.midX(), shown.minY() + 6};
    EXPECT_TRUE(runUntil([&] {
        const auto pixel = rootPixel(inside);
        return pixel && *pixel != 0;
    })) << "xfwm4's compositor never showed the panel";
    switcher->hide();
    EXPECT_TRUE(runUntil([&] { return !switcher->isShowing() && !panelViewable(); }));
}

} // namespace
