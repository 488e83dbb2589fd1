/*
 * Runs a real X server with tint2 as the Dock and checks that a screen point resolves to the
 * process whose task button lies there, and that the panel's edge, thickness and hiding read back
 * as Dock settings. The panel writes a button rectangle onto each client window; the fixture reads
 * it, converts it to Cocoa coordinates and queries the hit tester with it. The client list and the
 * tester are shared, and the tester is rebuilt with the panel. Panels, clients and the window
 * manager act asynchronously, so tests poll for their effects, while the virtual clock moves only
 * when a test advances it.
 */
#include "Core/Input/MouseInteractionService.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Platform/WindowServer.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/DockPreviews/DockHitTestPrefilter.h"
#include "Features/DockPreviews/DockHitTester.h"
#include "Features/DockPreviews/DockPreviewControllerStandIn.h"
#include "Features/EdgeSnap/EdgePreviewControllerStandIn.h"
#include "Features/SnapIsland/SnapIslandControllerStandIn.h"
#include "Platform/ModifierState.h"
#include "Platform/Workspace.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11DockDomains.h"
#include "Platform/X11/X11PointerEvents.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace Vorazar;

namespace {

// tint2 as the Dock: a 32-pt panel along the bottom of the 1440 x 900 screen with one button for
// each of two xterms and an xclock.
class X11DockHitTestTest : public X11WindowServiceFixture<VirtualScheduler> {
protected:
    X11DockHitTestTest() = default;
    // Lets a derived fixture choose another window manager and still inherit the same clients,
    // panel and tester.
    explicit X11DockHitTestTest(X11TestDesktopOptions options)
        : X11WindowServiceFixture(std::move(options))
    {
    }

    // The order counts: clients first, then the panel, because startDockPanel waits for a button
    // for every entry in clients. Tests rely on the order of that list too: front() is the xterm
    // at x = 100, back() is the clock.
    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        // A fatal assertion returns only from the function it stands in, so a failed base set-up
        // would otherwise run on into starting clients on a desktop that is not there.
        if (HasFatalFailure())
            return;
        for (const QString &geometry : {QStringLiteral("40x10+100+100"), QStringLiteral("40x10+500+100")}) {
            auto term = desktop.startXterm({QStringLiteral("-geometry"), geometry});
            ASSERT_TRUE(term) << term.error().toStdString();
            clients.push_back(*term);
        }
        auto clock = desktop.startXclock({900, 100, 150, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        clients.push_back(*clock);
        startDockPanel(QStringLiteral("bottom"));
    }

    void TearDown() override
    {
        // The tester is built on the service and the backend's parts, so it goes before the base
        // class takes those down.
        tester.reset();
        X11WindowServiceFixture::TearDown();
    }

    // Replaces whatever panel runs with one on the given side, "bottom" or "left" here, and makes
    // a new tester for it. A failure returns from this function only; the caller carries on.
    void startDockPanel(const QString &side)
    {
        tester.reset();
        if (auto stopped = desktop.stopPanel(); !stopped)
            FAIL() << stopped.error().toStdString();
        // A panel that ended leaves its buttons' geometry behind: wait for the new panel's.
        for (const X11TestClient &client : clients)
            xcb_delete_property(connection().xcb(), client.window, connection().ewmh()->_NET_WM_ICON_GEOMETRY);
        // xcb only queues the deletions. Left in the buffer, they could reach the server after the
        // new panel had written its geometry, and wipe it.
        connection().flush();
        auto started = desktop.startPanel(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/tint2-dock-%1.rc").arg(side));
        ASSERT_TRUE(started) << started.error().toStdString();
        // tint2 lays its buttons out after it starts: wait until each client has one.
        ASSERT_TRUE(desktop.waitUntil([&] {
            // Once this holds, tests may dereference dockButton for any client without a check, as
            // long as nothing rewrites the property.
            for (const X11TestClient &client : clients)
                if (!dockButton(client.window))
                    return false;
            return true;
        })) << "tint2 advertised no button for every client";
        // Built last, when the buttons are known to exist, so it carries nothing over from an
        // earlier panel.
        tester = std::make_unique<DockHitTester>(
            DockHitTester::Environment::live(*service),
            DockHitTester::System{backend->accessibility(), backend->workspace(), backend->windowServer(), scheduler});
    }

    // The client's task button, root coordinates (the accessibility space on one monitor).
    std::optional<Rect> dockButton(xcb_window_t window)
    {
        const auto values =
            connection().property32(window, connection().ewmh()->_NET_WM_ICON_GEOMETRY, XCB_ATOM_CARDINAL);
        // A missing property, a wrong number of values or an empty rectangle all mean no button,
        // which the waiting loops read as not ready yet.
        if (!values || values->size() != 4 || (*values)[2] == 0 || (*values)[3] == 0)
            return std::nullopt;
        // The property holds unsigned 32-bit values, but a position may be negative: 0xFFFFFFFF
        // has to become -1, not 4294967295. Width and height stay unsigned.
        return Rect(double(std::int32_t((*values)[0])), double(std::int32_t((*values)[1])), double((*values)[2]),
                    double((*values)[3]));
    }

    // X root coordinates grow downwards and Cocoa's grow upwards, so a button's rectangle cannot
    // be handed to the tester as it is.
    Point cocoa(Point accessibility) { return service->screenGeometry().cocoaPoint(accessibility); }

    std::optional<std::int32_t> dockPidAt(Point accessibility)
    {
        // The virtual clock stands still by itself; this step puts each query at a later time than
        // the one before.
        scheduler.advance(1);
        const auto hit = tester->dockApplication(cocoa(accessibility));
        return hit ? std::optional(hit->application.processIdentifier) : std::nullopt;
    }

    std::vector<X11TestClient> clients;
    std::unique_ptr<DockHitTester> tester;
};

TEST_F(X11DockHitTestTest, EachButtonGivesItsWindowsOwnProcessAndItsIconGeometry)
{
    for (const X11TestClient &client : clients) {
        const Rect button = *dockButton(client.window);
        SCOPED_TRACE(toString(button).toStdString());
        scheduler.advance(1);
        const auto hit = tester->dockApplication(cocoa(button.center()));
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->application.processIdentifier, client.pid) << "the two xterms stay apart";
        // The frame has to be the client's whole icon geometry in Cocoa coordinates, not just some
        // rectangle around the point asked about.
        EXPECT_EQ(hit->itemFrame, service->screenGeometry().cocoaRect(button));
    }
    // Past the last button the task bar is empty: the panel's list, no item.
    const Rect last = *dockButton(clients.back().window);
    // Takes the clock's button, the last client started, as the rightmost one; 20 to its right and
    // at the same height is still on the panel's bar.
    EXPECT_EQ(dockPidAt({last.maxX() + 20, last.midY()}), std::nullopt);
    EXPECT_EQ(dockPidAt({300, 300}), std::nullopt) << "an xterm's window is no Dock";
    // X11 has no Mission Control; tint2 shows no menu of its own.
    EXPECT_FALSE(tester->isShowingContextMenu());
    EXPECT_EQ(tester->missionControlWindowDescriptor(cocoa(last.center())), std::nullopt);
}

TEST_F(X11DockHitTestTest, APopupMenuOfAPanelsOwnProcessIsTheDocksMenu)
{
    const auto menuShowing = [&] {
        // Serves as a polling condition as well, so every poll also moves the virtual clock on by
        // 1.
        scheduler.advance(1);
        return tester->isShowingContextMenu();
    };
    const auto start = [&](const QString &mode) {
        auto client = desktop.startClient(QStringLiteral(VORAZAR_PANEL_MENU_CLIENT), {mode});
        // Not an ASSERT, since those need a function that returns nothing. A client that fails to
        // start is recorded as a failure and an empty one is returned.
        EXPECT_TRUE(client) << client.error().toStdString();
        return client.value_or(X11TestClient{});
    };
    // Another application's menu, and a panel with none, are no Dock menu.
    const X11TestClient menuOnly = start(QStringLiteral("menu-only"));
    const X11TestClient plainPanel = start(QStringLiteral("panel"));
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto entries =
            CGWindowListEntry::copy(backend->windowServer(), Platform::WindowListOption::onScreenOnly, 0);
        return std::any_of(entries.cbegin(), entries.cend(), [&](const CGWindowListEntry &entry) {
            // Both conditions are needed: tint2 is running as a panel too, so the layer alone
            // would not show that this client's window has arrived. Without the wait, the check
            // below could pass merely because nothing was mapped yet.
            return entry.processIdentifier == plainPanel.pid && entry.layer == DockHitTester::dockLayer;
        });
    })) << "the panel's window never showed on the Dock's layer";
    EXPECT_FALSE(menuShowing());
    // Gone before the next panel starts, so that the menu seen afterwards can only belong to the
    // panel that has one.
    ASSERT_TRUE(desktop.killClient(plainPanel));

    // The panel's own popup menu, as xfce4-panel and lxpanel show theirs.
    const X11TestClient panelWithMenu = start(QStringLiteral("menu"));
    EXPECT_TRUE(desktop.waitUntil(menuShowing)) << "the panel's popup menu was never seen";
    ASSERT_TRUE(desktop.killClient(panelWithMenu));
    EXPECT_TRUE(desktop.waitUntil([&] { return !menuShowing(); })) << "the menu closed with its panel";
    ASSERT_TRUE(desktop.killClient(menuOnly));
}

TEST_F(X11DockHitTestTest, AnIconGeometryOutsideThePanelIsNoItem)
{
    const X11TestClient &term = clients.front();
    // Far from the panel, which takes the bottom 32 of 900, from y = 868 down. The centre asked
    // about below is (170, 160); going by the property alone would give the xterm's process there.
    const Rect moved{150, 150, 40, 20};
    const std::uint32_t values[] = {150, 150, 40, 20};
    xcb_change_property(connection().xcb(), XCB_PROP_MODE_REPLACE, term.window,
                        connection().ewmh()->_NET_WM_ICON_GEOMETRY, XCB_ATOM_CARDINAL, 32, 4, values);
    // The read follows the write on the same connection, so it needs no flush of its own, and it
    // shows that the server holds the new value before the tester is asked.
    ASSERT_TRUE(desktop.waitUntil([&] { return dockButton(term.window) == moved; }));
    EXPECT_EQ(dockPidAt(moved.center()), std::nullopt);
}

TEST_F(X11DockHitTestTest, ThePanelsEdgeAndThicknessAreTheDocksDomain)
{
    // A connection of its own, because the domains object takes ownership of the one it is given.
    auto domainConnection = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(domainConnection);
    X11DockDomains domains(std::move(*domainConnection));
    auto dock = domains.domain(QStringLiteral("com.apple.dock"));
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->stringForKey(QStringLiteral("orientation")), QStringLiteral("bottom"));
    EXPECT_EQ(dock->doubleForKey(QStringLiteral("tilesize")), 32);
    EXPECT_FALSE(dock->boolForKey(QStringLiteral("magnification")));

    startDockPanel(QStringLiteral("left"));
    ASSERT_TRUE(desktop.waitUntil([&] {
        // Asked anew on each poll, and checked for presence first, since there may be no Dock at
        // all between two panels.
        auto side = domains.domain(QStringLiteral("com.apple.dock"));
        return side && side->stringForKey(QStringLiteral("orientation")) == QStringLiteral("left");
    }));
    DockHitTestPrefilter prefilter(domains, service->screenGeometry(), scheduler);
    EXPECT_EQ(prefilter.currentDockPosition(), DockPosition::left);
    const auto screen = service->screenGeometry().screens().value(0);
    const Rect visible = screen.visibleFrame;
    // The bound is inclusive and counts from the visible frame's left edge: with a frame starting
    // at x = 32, 128 is still a likely hit and 129 is not.
    EXPECT_TRUE(prefilter.isLikelyDockHit({visible.minX() + 96, 400}));
    EXPECT_FALSE(prefilter.isLikelyDockHit({visible.minX() + 97, 400}));
    const X11TestClient &term = clients.front();
    const Rect button = *dockButton(term.window);
    EXPECT_LT(button.maxX(), 100) << "the button is on the left edge";
    // Goes through the tester that startDockPanel rebuilt, so the left panel is covered from
    // button to process as well.
    EXPECT_EQ(dockPidAt(button.center()), term.pid);

    ASSERT_TRUE(desktop.stopPanel());
    EXPECT_FALSE(domains.domain(QStringLiteral("com.apple.dock"))) << "no panel, no Dock";
}

// The panel's own word on hiding: _NET_WM_STATE_HIDDEN on its window, or tint2's "autohide".
TEST_F(X11DockHitTestTest, ThePanelsOwnHintsAreTheDocksAutoHide)
{
    auto domainConnection = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(domainConnection);
    X11DockDomains domains(std::move(*domainConnection));
    // False both for a Dock that stays visible and for no Dock at all, which is why the domain's
    // presence is asserted separately before the first use.
    const auto hides = [&] {
        const auto dock = domains.domain(QStringLiteral("com.apple.dock"));
        return dock && dock->boolForKey(QStringLiteral("autohide"));
    };
    ASSERT_TRUE(domains.domain(QStringLiteral("com.apple.dock")));
    EXPECT_FALSE(hides());

    const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
    // Hides the fixture's member of the same name for the rest of this test: these are plain
    // window ids from the root window, the panel's among them.
    const auto clients = connection().property32(connection().root(), ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    ASSERT_TRUE(clients);
    xcb_window_t panel = XCB_WINDOW_NONE;
    for (const std::uint32_t client : *clients) {
        const auto types = connection().property32(client, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
        // A window may list several types in order of preference, so the whole list is searched
        // rather than its first entry.
        if (types && std::ranges::find(*types, ewmh._NET_WM_WINDOW_TYPE_DOCK) != types->end())
            panel = client;
    }
    ASSERT_NE(panel, XCB_WINDOW_NONE) << "tint2's window is a dock client";
    const xcb_atom_t hidden = ewmh._NET_WM_STATE_HIDDEN;
    // Writes the property directly and replaces the whole state list, so any other state the panel
    // had is dropped.
    xcb_change_property(connection().xcb(), XCB_PROP_MODE_REPLACE, panel, ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 32, 1,
                        &hidden);
    // The domains read over another connection, so here the write has to be pushed out before
    // polling.
    connection().flush();
    EXPECT_TRUE(desktop.waitUntil(hides)) << "_NET_WM_STATE_HIDDEN on the panel";

    QTemporaryDir folder;
    QFile base(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/tint2-dock-bottom.rc"));
    QFile config(folder.filePath(QStringLiteral("autohide.rc")));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly) && config.open(QIODevice::WriteOnly));
    // The leading newline keeps the added settings off the last line of the base file, should that
    // end without one.
    config.write(base.readAll() + "\nautohide = 1\nautohide_height = 4\n");
    // Closing writes out what QFile still buffers, so that tint2 reads a complete file.
    config.close();
    ASSERT_TRUE(desktop.stopPanel());
    // The old panel's window still carries the hidden state set above. Unless it is gone first,
    // the last check could be met by that panel and say nothing about autohide.
    ASSERT_TRUE(desktop.waitUntil([&] { return !domains.domain(QStringLiteral("com.apple.dock")); }));
    auto started = desktop.startPanel(config.fileName());
    ASSERT_TRUE(started) << started.error().toStdString();
    EXPECT_TRUE(desktop.waitUntil(hides)) << "tint2's autohide";
}

// i3 (the suite's configuration: every window floating) keeps tint2 in a frame of its dock area and
// out of _NET_CLIENT_LIST: the panel is found all the same.
class X11I3DockHitTestTest : public X11DockHitTestTest {
protected:
    X11I3DockHitTestTest()
        : X11DockHitTestTest(X11TestDesktopOptions{.windowManagerKind = X11WindowManager::i3})
    {
    }
};

TEST_F(X11I3DockHitTestTest, ThePanelI3LeavesOutOfItsClientListIsTheDock)
{
    const auto listed =
        connection().property32(connection().root(), connection().ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    ASSERT_TRUE(listed);
    // The premise of the test: three clients, three entries. A fourth would mean the panel is
    // listed after all, and finding it would prove nothing new.
    ASSERT_EQ(listed->size(), clients.size()) << "i3 lists the clients alone, not tint2";
    // Kept from before the panel stops, because the last check asks about the same spot once no
    // panel is there.
    const Rect firstButton = *dockButton(clients.front().window);

    for (const X11TestClient &client : clients) {
        const Rect button = *dockButton(client.window);
        SCOPED_TRACE(toString(button).toStdString());
        scheduler.advance(1);
        const auto hit = tester->dockApplication(cocoa(button.center()));
        ASSERT_TRUE(hit) << desktop.describeWindows().toStdString();
        EXPECT_EQ(hit->application.processIdentifier, client.pid);
        EXPECT_EQ(hit->itemFrame, service->screenGeometry().cocoaRect(button));
    }

    auto domainConnection = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(domainConnection);
    X11DockDomains domains(std::move(*domainConnection));
    const auto dock = domains.domain(QStringLiteral("com.apple.dock"));
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->stringForKey(QStringLiteral("orientation")), QStringLiteral("bottom"));
    EXPECT_EQ(dock->doubleForKey(QStringLiteral("tilesize")), 32);

    ASSERT_TRUE(desktop.stopPanel());
    EXPECT_TRUE(desktop.waitUntil([&] { return !domains.domain(QStringLiteral("com.apple.dock")); }))
        << "no panel, no Dock";
    // Together with the step inside dockPidAt, the query comes 11 after the clock's last position,
    // well apart from the hits above.
    scheduler.advance(10);
    EXPECT_EQ(dockPidAt(firstButton.center()), std::nullopt);
}

// No modifier is ever held; flags-changed monitors are refused.
class DockFlickNoModifiers final : public Platform::ModifierState {
public:
    std::uint64_t currentFlags() const override { return 0; }
    std::optional<Platform::ModifierMonitorReference> addMonitor(Platform::ModifierMonitorScope, Handler) override
    {
        return std::nullopt;
    }
    // Nothing to undo, as addMonitor hands out no reference.
    void removeMonitor(Platform::ModifierMonitorReference) override {}
};

TEST_F(X11DockHitTestTest, ClickingTheFocusedXtermsButtonIsADockFlickOfItsProcess)
{
    const X11TestClient &term = clients.front();
    ASSERT_TRUE(backend->workspace().activate(term.pid));
    // Activation takes effect some time after the request, and only a press on the frontmost
    // application's button starts a flick.
    ASSERT_TRUE(desktop.waitUntil([&] { return backend->workspace().frontmostApplication() == term.pid; }));

    auto domainConnection = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(domainConnection);
    X11DockDomains domains(std::move(*domainConnection));
    // Declared before the mouse service, whose isDockHit callback refers to it, and so destroyed
    // after it.
    DockHitTestPrefilter prefilter(domains, service->screenGeometry(), scheduler);
    X11PointerEvents pointer(desktop.displayName(), [this] { return backend->x11Displays().rootOrigin(); });
    DockFlickNoModifiers modifiers;
    EdgePreviewControllerStandIn edgePreview;
    SnapIslandControllerStandIn snapIsland;
    DockPreviewControllerStandIn dockPreview;
    preferences.masterEnabled = true;
    MouseInteractionService mouse(preferences, *service, *tester, edgePreview, snapIsland, dockPreview,
                                  MouseInteractionService::System{pointer, backend->displays(), modifiers, scheduler},
                                  {.isDockHit = [&](Point point) { return prefilter.isLikelyDockHit(point); }});
    QList<IssueDemoEvent> flicks;
    // Set before start() so that no event goes by unseen; events of other names are dropped.
    mouse.diagnosticEventHandler = [&](const IssueDemoEvent &event) {
        if (event.name == QLatin1String("dock_flick_triggered"))
            flicks << event;
    };
    mouse.start();

    const Rect button = *dockButton(term.window);
    xcb_connection_t *c = connection().xcb();
    // Sends input through the XTEST extension, so it arrives as real pointer input would. The
    // detail is the button number for a press or release; for a motion, 0 means that the position
    // is absolute. Fractions of a coordinate are cut off.
    const auto fake = [&](std::uint8_t type, std::uint8_t detail, Point at) {
        xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, connection().root(), std::int16_t(at.x),
                            std::int16_t(at.y), 0);
        connection().flush();
    };
    // The stream is live once resting on the button schedules its preview.
    int nudge = 0;
    ASSERT_TRUE(desktop.waitUntil([&] {
        scheduler.advance(0.1);
        // The target alternates between one pixel right of the middle and the middle itself, so
        // the pointer really moves on each poll instead of being put where it already is.
        fake(XCB_MOTION_NOTIFY, 0, {button.midX() + (++nudge % 2), button.midY()});
        QCoreApplication::processEvents();
        scheduler.runDue();
        return mouse.pendingDockPID() == term.pid;
    })) << "the pointer stream never reached the button";

    // The monitor hands each event on from the (virtual) scheduler.
    const auto deliver = [&] {
        // Events are read first and the work they schedule runs second, so one pass handles both.
        // The clock is left alone here, unlike in the loop above: no virtual time is added between
        // press and release.
        QCoreApplication::processEvents();
        scheduler.runDue();
    };
    fake(XCB_BUTTON_PRESS, 1, button.center());
    ASSERT_TRUE(desktop.waitUntil([&] {
        deliver();
        return mouse.hasPendingDockFlick();
    })) << "the press on the frontmost application's button was no flick's start";
    // Sent only after the press is known to be pending, so a failure shows which half of the click
    // went wrong.
    fake(XCB_BUTTON_RELEASE, 1, button.center());
    ASSERT_TRUE(desktop.waitUntil([&] {
        deliver();
        return !flicks.isEmpty();
    })) << "no flick";
    EXPECT_EQ(flicks.front().details.value(QStringLiteral("pid")), QString::number(term.pid));
    // The flick event comes first and the window manager sets the state later, hence another wait.
    EXPECT_TRUE(desktop.waitUntil([&] { return hasState(term.window, connection().ewmh()->_NET_WM_STATE_HIDDEN); }))
        << "the flick minimizes the xterm";
    // Stopped while flicks still exists: it is declared after the service, so it is destroyed
    // first, and the handler writes to it.
    mouse.stop();
}

} // namespace
