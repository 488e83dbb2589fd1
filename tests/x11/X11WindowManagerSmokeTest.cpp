#include "App/WindowManagerPresenceNotice.h"
#include "Core/Input/MouseInteractionService.h"
#include "Features/DockPreviews/DockHitTesterStandIn.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/DockPreviews/DockPreviewControllerStandIn.h"
#include "Features/EdgeSnap/EdgePreviewControllerStandIn.h"
#include "Features/SnapIsland/SnapIslandControllerInterface.h"
#include "Features/SnapIsland/SnapIslandControllerStandIn.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11ModifierState.h"
#include "Platform/X11/X11PointerEvents.h"
#include "Platform/X11/X11DesktopWindowManager.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowPlacementRefusal.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Shared/QtScheduler.h"
#include "Shared/UserNotice.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11HotKeyPlacementFixture.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>
#include <xcb/xtest.h>

#include <QProcess>
#include <QScopeGuard>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace Vorazar {
namespace {

std::string windowManagerName(const ::testing::TestParamInfo<X11WindowManager> &info)
{
    return toString(info.param).toStdString();
}

// Whether the window manager, as installed, tiles a window dropped at a side edge itself (marco's
// and metacity's schemas have edge tiling on): there the edges are its own, elsewhere Edge Snap's.
// Every window manager is decided here, so a new one cannot miss its cases.
constexpr bool tilesAtTheEdges(X11WindowManager windowManager)
{
    switch (windowManager) {
    case X11WindowManager::marco:
    case X11WindowManager::metacity:
        return true;
    case X11WindowManager::openbox:
    case X11WindowManager::xfwm4:
    case X11WindowManager::i3:
    case X11WindowManager::fluxbox:
    case X11WindowManager::icewm:
        return false;
    }
    return false;
}

// The window managers of allX11WindowManagers that tile at the edges, or those that do not.
std::vector<X11WindowManager> windowManagersTilingAtTheEdges(bool tiling)
{
    std::vector<X11WindowManager> chosen;
    for (const X11WindowManager windowManager : allX11WindowManagers)
        if (tilesAtTheEdges(windowManager) == tiling)
            chosen.push_back(windowManager);
    return chosen;
}

// The main layouts on each window manager a user may run: an xclock and a focused xterm on a
// fresh desktop of openbox, xfwm4 (composited), i3 (floating windows), fluxbox (its toolbar kept
// free by the work area alone), marco and metacity (their GSettings schemas' defaults, which
// X11TestDesktop keeps in memory) or icewm (its taskbar along the bottom). Every frame is checked on the server: the layout's origin,
// its size within the window's size steps, and inside the work area.
class X11WindowManagerSmokeTest
    : public X11WindowServiceFixture<QtScheduler>
    , public ::testing::WithParamInterface<X11WindowManager> {
protected:
    static X11TestDesktopOptions optionsFor(X11WindowManager windowManager)
    {
        X11TestDesktopOptions options;
        options.windowManagerKind = windowManager;
        return options;
    }

    X11WindowManagerSmokeTest()
        : X11WindowServiceFixture(optionsFor(GetParam()))
    {
    }
    explicit X11WindowManagerSmokeTest(const X11TestDesktopOptions &options)
        : X11WindowServiceFixture(options)
    {
    }

    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto clock = desktop.startXclock({300, 260, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
        ASSERT_TRUE(term) << term.error().toStdString();
        clients = {*clock, *term};
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
            << desktop.describeWindows().toStdString();
    }

    xcb_window_t focused() const { return clients.last().window; }

    // Performs the action on the focused window and waits for its one report.
    std::optional<WindowTransitionReport>
    place(WindowAction action, WindowTransitionFallbackMode mode = WindowTransitionFallbackMode::immediateAX)
    {
        reports.clear();
        std::optional<bool> finished;
        if (!service->perform(action, mode, [&finished](bool succeeded) { finished = succeeded; }))
            return std::nullopt;
        if (!TestSupport::spinUntil([&] { return finished.has_value() && !service->tiling().isTilingAnimation(); },
                                    20000)
            || reports.size() != 1)
            return std::nullopt;
        return reports.first();
    }

    Size sizeSteps(xcb_window_t window)
    {
        xcb_size_hints_t hints{};
        xcb_icccm_get_wm_normal_hints_reply(connection().xcb(),
                                            xcb_icccm_get_wm_normal_hints(connection().xcb(), window), &hints, nullptr);
        const bool steps = hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC;
        return {steps ? std::max(1.0, double(hints.width_inc)) : 1.0,
                steps ? std::max(1.0, double(hints.height_inc)) : 1.0};
    }

    // The window's frame on the server is `expected`'s origin, short of its size by less than one
    // size step, and inside `area`.
    ::testing::AssertionResult fills(xcb_window_t window, const Rect &expected, const Rect &area)
    {
        const Rect shown = serverDeclaredFrame(window);
        const Size step = sizeSteps(window);
        const bool fits = shown.origin == expected.origin && shown.width() <= expected.width()
            && shown.width() > expected.width() - step.width && shown.height() <= expected.height()
            && shown.height() > expected.height() - step.height;
        if (fits && area.contains(shown))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "window 0x" << std::hex << window << std::dec << " shows " << toString(shown).toStdString()
            << ", expected " << toString(expected).toStdString() << " within steps " << step.width << "x" << step.height
            << " inside " << toString(area).toStdString() << "\n"
            << desktop.describeWindows().toStdString() << "\n"
            << desktop.logs().toStdString();
    }

    QList<X11TestClient> clients;
};

// The pointer recording, counting what it delivers (to know when it runs).
class CountedPointerEvents final : public Platform::PointerEvents {
public:
    explicit CountedPointerEvents(Platform::PointerEvents &events)
        : m_events(events)
    {
    }
    std::optional<Platform::PointerTapReference> createTap(std::uint64_t eventMask, Callback callback) override
    {
        return m_events.createTap(
            eventMask, [this, callback](Platform::PointerEventType type, const Platform::PointerEventRecord &event) {
                ++delivered;
                callback(type, event);
            });
    }
    void setTapEnabled(Platform::PointerTapReference tap, bool enabled) override
    {
        m_events.setTapEnabled(tap, enabled);
    }
    void invalidateTap(Platform::PointerTapReference tap) override { m_events.invalidateTap(tap); }

    std::atomic<int> delivered{0};

private:
    Platform::PointerEvents &m_events;
};

// A title-bar drag made with XTest, the window manager moving the frame and the mouse
// interactions dropping the window into the left half at the screen's left edge.
class X11WindowManagerDragTest : public X11WindowManagerSmokeTest {
protected:
    X11WindowManagerDragTest() = default;
    using X11WindowManagerSmokeTest::X11WindowManagerSmokeTest;

    void SetUp() override
    {
        X11WindowManagerSmokeTest::SetUp();
        if (HasFatalFailure())
            return;
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        keyboardConnection = std::move(*opened);
        pump = std::make_unique<X11EventPump>(*keyboardConnection);
        modifiers = std::make_unique<X11ModifierState>(*keyboardConnection, *pump);
        pump->start();
        auto displaysConnection = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(displaysConnection);
        rootDisplays = std::make_unique<X11Displays>(std::move(*displaysConnection));
        recording = std::make_unique<X11PointerEvents>(
            desktop.displayName(), [this] { return rootDisplays->rootOrigin(); }, [](std::uint32_t) { return false; });
        counted = std::make_unique<CountedPointerEvents>(*recording);
        mouse = std::make_unique<MouseInteractionService>(
            preferences, *service, dockHitTester, edgePreview, islandController(), dockPreview,
            MouseInteractionService::System{*counted, backend->displays(), *modifiers, scheduler}, mouseOptions());
        mouse->diagnosticEventHandler = [this](const IssueDemoEvent &event) {
            events << event.name;
            QString line = event.name;
            for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
                line += QStringLiteral(" %1=%2").arg(it.key(), it.value());
            eventLines << line;
        };
        mouse->start();
        // The recording runs once it delivers a move of ours.
        int x = 600;
        ASSERT_TRUE(TestSupport::spinUntil(
            [&] {
                fake(XCB_MOTION_NOTIFY, 0, ++x, 600);
                return counted->delivered > 0;
            },
            10000))
            << "the pointer recording delivered nothing";
    }

    virtual MouseInteractionService::Options mouseOptions() { return {}; }
    virtual SnapIslandControllerInterface &islandController() { return snapIsland; }

    void TearDown() override
    {
        fake(XCB_BUTTON_RELEASE, 1);
        if (mouse)
            mouse->stop();
        mouse.reset();
        counted.reset();
        recording.reset();
        if (pump)
            pump->stop();
        X11WindowManagerSmokeTest::TearDown();
    }

    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(connection().xcb(), type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? connection().root() : xcb_window_t(XCB_WINDOW_NONE),
                            std::int16_t(x), std::int16_t(y), 0);
        connection().flush();
    }

    // Moves in steps of at most 12 px, letting the application run 15 ms after each.
    void moveTo(Point to)
    {
        const int steps = std::max(1, int(std::ceil(std::hypot(to.x - pointer.x, to.y - pointer.y) / 12)));
        const Point from = pointer;
        for (int i = 1; i <= steps; ++i) {
            fake(XCB_MOTION_NOTIFY, 0, int(from.x + (to.x - from.x) * i / steps),
                 int(from.y + (to.y - from.y) * i / steps));
            TestSupport::spinUntil([] { return false; }, 15);
        }
        pointer = to;
    }

    // With two monitors, the left one ending at x 720: an xterm started on the right one, focused.
    void focusAnXtermOnTheRightMonitor()
    {
        ASSERT_TRUE(TestSupport::spinUntil([&] { return backend->displays().screens().size() == 2; }, 10000));
        ASSERT_LE(visibleFrame().maxX(), 720) << toString(visibleFrame()).toStdString();
        auto right = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+900+300")});
        ASSERT_TRUE(right) << right.error().toStdString();
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == right->window; }));
        clients << *right;
        ASSERT_GE(serverOuterFrame(focused()).minX(), 720) << "on the right monitor";
    }

    bool saw(const QString &name) const { return events.contains(name); }

    std::optional<std::uint32_t> desktopOf(xcb_window_t window)
    {
        const xcb_atom_t atom = window == connection().root() ? connection().ewmh()->_NET_CURRENT_DESKTOP
                                                              : connection().ewmh()->_NET_WM_DESKTOP;
        auto desktop = connection().property32(window, atom, XCB_ATOM_CARDINAL);
        return desktop && !desktop->empty() ? std::optional(desktop->front()) : std::nullopt;
    }

    // A title-bar drag to the middle of the left edge, dropped there once the preview shows the
    // left half: the window fills it.
    void dragToTheLeftEdgeFillsTheLeftHalf()
    {
        const Rect area = visibleFrame();
        const Rect start = serverOuterFrame(focused());
        startTitleBarDrag();
        if (HasFatalFailure())
            return;
        moveTo({0, area.midY()});
        ASSERT_TRUE(TestSupport::spinUntil([&] { return saw(QStringLiteral("edge_snap_target_changed")); }, 10000))
            << eventLines.join(QLatin1Char('\n')).toStdString();
        const Rect expected =
            *WindowLayoutDestination::frame(WindowAction::leftHalf, start, area, preferences.snapGap.value());
        fake(XCB_BUTTON_RELEASE, 1);
        EXPECT_TRUE(TestSupport::spinUntil([&] { return bool(fills(focused(), expected, area)); }, 10000))
            << fills(focused(), expected, area).message() << "\n"
            << eventLines.join(QLatin1Char('\n')).toStdString();
    }

    // Presses on the focused window's title bar, `down` px below the frame's top, and drags
    // until the move is recognised.
    void startTitleBarDrag(double down = 8)
    {
        const Rect start = serverOuterFrame(focused());
        // 60 px in from the frame's left, 8 px down: on the title bar every window manager draws.
        const Point grab{start.minX() + 60, start.minY() + down};
        moveTo(grab);
        fake(XCB_BUTTON_PRESS, 1);
        TestSupport::spinUntil([] { return false; }, 30);
        moveTo({grab.x - 80, grab.y + 20});
        ASSERT_TRUE(TestSupport::spinUntil([&] { return serverOuterFrame(focused()).origin != start.origin; }, 10000))
            << "the window manager did not move the window by its title bar";
        // The service reads the frame at most once every 50 ms: a drag goes on moving until it is
        // recognised, as a user's does.
        for (int nudge = 1; nudge <= 8 && !saw(QStringLiteral("window_drag_started")); ++nudge) {
            moveTo({pointer.x - 4, pointer.y});
            TestSupport::spinUntil([] { return false; }, 60);
        }
        ASSERT_TRUE(saw(QStringLiteral("window_drag_started"))) << eventLines.join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<X11Connection> keyboardConnection;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11ModifierState> modifiers;
    std::unique_ptr<X11Displays> rootDisplays;
    std::unique_ptr<X11PointerEvents> recording;
    std::unique_ptr<CountedPointerEvents> counted;
    DockHitTesterStandIn dockHitTester;
    EdgePreviewControllerStandIn edgePreview;
    SnapIslandControllerStandIn snapIsland;
    DockPreviewControllerStandIn dockPreview;
    std::unique_ptr<MouseInteractionService> mouse;
    QStringList events;
    QStringList eventLines; // with their details, for failure messages
    Point pointer{600, 600};
};

TEST_P(X11WindowManagerDragTest, TitleBarDragToTheLeftEdgeFillsTheLeftHalf) { dragToTheLeftEdgeFillsTheLeftHalf(); }

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11WindowManagerDragTest,
                         ::testing::ValuesIn(windowManagersTilingAtTheEdges(false)), windowManagerName);

// A window its layout key placed in the top half, dragged away by its title bar, gets its size
// back under the pointer; the window manager still moves it by its title bar afterwards, and the
// key still places it. openbox, marco and metacity end their move for the restore and take it
// back; icewm, xfwm4 and i3 go on with theirs, and the size comes at the release.
class X11DragAwayTest : public X11WindowManagerDragTest {
protected:
    void configurePreferences() override { preferences.windowAnimationsEnabled = false; }

    void SetUp() override
    {
        X11WindowManagerDragTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(keys.make(*keyboardConnection, *pump));
        keys.start(preferences, notifications, scheduler, *service);
    }

    void TearDown() override
    {
        keys.stop();
        X11WindowManagerDragTest::TearDown();
    }

    // Ctrl+Alt+Return: the layout key of the top half.
    void pressLayoutKey() { keys.typeControlOption(connection(), 36); }

    // No client holds the pointer grabbed: the window manager's move is over, and with it its
    // keyboard grab.
    bool pointerLetGo()
    {
        if (unmapped == XCB_WINDOW_NONE) {
            unmapped = xcb_generate_id(connection().xcb());
            xcb_create_window(connection().xcb(), 0, unmapped, connection().root(), 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        return !x11PointerGrabbedElsewhere(connection(), unmapped);
    }

    // Runs the Qt loop and the key grabs' pump until `condition` holds; bounded.
    bool settles(const std::function<bool()> &condition)
    {
        return TestSupport::spinUntil(
            [&] {
                pump->dispatchPending();
                return condition();
            },
            10000);
    }

    X11LayoutKeys keys;
    xcb_window_t unmapped = XCB_WINDOW_NONE;
};

TEST_P(X11DragAwayTest, APlacedWindowDraggedAwayThenDraggedAgainAndPlacedAgain)
{
    // Frames as the window manager declares them (marco's and metacity's frame windows reach
    // beyond with invisible borders).
    const auto frameOf = [this] { return serverDeclaredFrame(focused()); };
    const Rect area = visibleFrame();
    const Rect before = frameOf();
    const Rect placed =
        *WindowLayoutDestination::frame(WindowAction::topHalf, before, area, preferences.snapGap.value());
    pressLayoutKey();
    ASSERT_TRUE(settles([&] { return bool(fills(focused(), placed, area)) && !service->restoreSizes().isEmpty(); }))
        << fills(focused(), placed, area).message();

    // Pressed in the title bar 8 px below the top, away from the top left and on to the middle
    // of the screen, clear of every zone.
    const Rect pressed = frameOf();
    const Rect outer = serverOuterFrame(focused());
    const double across = outer.minX() + 60 - pressed.minX();
    startTitleBarDrag(pressed.minY() - outer.minY() + 8);
    if (HasFatalFailure())
        return;
    moveTo({area.midX() - 100, area.midY()});
    moveTo({area.midX(), area.midY() + 40});
    ASSERT_TRUE(settles([&] { return saw(QStringLiteral("drag_restore_size_requested")); }))
        << eventLines.join(QLatin1Char('\n')).toStdString();
    const Point released = pointer;
    fake(XCB_BUTTON_RELEASE, 1);
    // The size from before the layout, the grab where it was across the width and below the top.
    const auto restoredUnderThePointer = [&] {
        const Rect frame = frameOf();
        return std::abs(frame.width() - before.width()) <= 1 && std::abs(frame.height() - before.height()) <= 1
            && std::abs(frame.minX() - (released.x - across / pressed.width() * frame.width())) <= 4
            && std::abs(frame.minY() - (released.y - 8)) <= 4;
    };
    ASSERT_TRUE(settles(restoredUnderThePointer))
        << toString(frameOf()).toStdString() << " released at " << released.x << "," << released.y << "\n"
        << eventLines.join(QLatin1Char('\n')).toStdString();

    // The window manager's own move, by the title bar again.
    const Rect restored = frameOf();
    const Point grab{restored.minX() + 60, restored.minY() + 8};
    moveTo(grab);
    fake(XCB_BUTTON_PRESS, 1);
    moveTo({grab.x + 60, grab.y + 40});
    moveTo({grab.x + 120, grab.y + 80});
    // Give or take the window manager's snapping and drag threshold.
    EXPECT_TRUE(settles([&] {
        const Rect frame = frameOf();
        return std::abs(frame.minX() - restored.minX() - 120) <= 16
            && std::abs(frame.minY() - restored.minY() - 80) <= 16;
    })) << "the window manager did not move the window: "
        << toString(frameOf()).toStdString() << " from " << toString(restored).toStdString();
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(settles([&] { return pointerLetGo(); })) << "the window manager's move did not end";
    EXPECT_EQ(frameOf().size, restored.size);

    // And the layout key.
    pressLayoutKey();
    EXPECT_TRUE(settles([&] { return bool(fills(focused(), placed, area)); }))
        << fills(focused(), placed, area).message();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11DragAwayTest, ::testing::ValuesIn(allX11WindowManagers), windowManagerName);

// fluxbox as it comes: a window dragged to a side edge goes to the next workspace and the pointer
// to the opposite edge. Released where fluxbox put it, the drag drops as its preview promised, back
// on the workspace where it started; carried on from there, it is fluxbox's.
class X11FluxboxEdgeFlipTest : public X11WindowManagerDragTest {
protected:
    static X11TestDesktopOptions edgeFlipping()
    {
        X11TestDesktopOptions options = optionsFor(X11WindowManager::fluxbox);
        options.fluxboxWorkspaceWarping = true;
        return options;
    }
    X11FluxboxEdgeFlipTest()
        : X11WindowManagerDragTest(edgeFlipping())
    {
    }

    // Drags the window to the left edge until fluxbox flips to the next workspace and the service
    // has heard of it; the pointer is then at the right edge.
    void flipAtTheLeftEdge()
    {
        const auto first = desktopOf(connection().root());
        ASSERT_TRUE(first);
        const auto switches = service->activeSpaceSwitches();
        startTitleBarDrag();
        if (HasFatalFailure())
            return;
        moveTo({0, pointer.y});
        ASSERT_TRUE(TestSupport::spinUntil(
            [&] { return desktopOf(connection().root()) != first && service->activeSpaceSwitches() != switches; },
            10000))
            << "fluxbox did not flip to the next workspace";
        pointer = serverPointer();
        ASSERT_GT(pointer.x, 1000) << "fluxbox put the pointer at the right edge";
    }

    Point serverPointer()
    {
        auto reply =
            connection().reply(xcb_query_pointer(connection().xcb(), connection().root()), xcb_query_pointer_reply);
        return reply ? Point{double((*reply)->root_x), double((*reply)->root_y)} : Point{};
    }

    // Waits until the recording has delivered a motion of ours sent now (the service has seen it).
    void nudge()
    {
        const int delivered = counted->delivered;
        fake(XCB_MOTION_NOTIFY, 0, int(pointer.x), int(pointer.y) + 1);
        ASSERT_TRUE(TestSupport::spinUntil([&] { return counted->delivered > delivered; }, 10000));
    }
};

TEST_F(X11FluxboxEdgeFlipTest, ADropWhereFluxboxPutThePointerSnapsOnTheFirstWorkspace)
{
    const auto first = desktopOf(connection().root());
    const Rect area = visibleFrame();
    const Rect start = serverOuterFrame(focused());
    flipAtTheLeftEdge();
    if (HasFatalFailure())
        return;
    nudge();
    EXPECT_FALSE(saw(QStringLiteral("window_drag_candidate_rejected")))
        << eventLines.join(QLatin1Char('\n')).toStdString();
    const Rect expected =
        *WindowLayoutDestination::frame(WindowAction::leftHalf, start, area, preferences.snapGap.value());
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(TestSupport::spinUntil(
        [&] {
            return desktopOf(connection().root()) == first && desktopOf(focused()) == first
                && bool(fills(focused(), expected, area));
        },
        10000))
        << "desktop " << desktopOf(connection().root()).value_or(99) << ", window on "
        << desktopOf(focused()).value_or(99) << "\n"
        << fills(focused(), expected, area).message() << "\n"
        << eventLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(X11FluxboxEdgeFlipTest, ADragCarriedOnFromWhereFluxboxPutThePointerIsFluxboxs)
{
    const Rect start = serverOuterFrame(focused());
    flipAtTheLeftEdge();
    if (HasFatalFailure())
        return;
    const auto flipped = desktopOf(connection().root());
    moveTo({pointer.x - 300, pointer.y});
    ASSERT_TRUE(TestSupport::spinUntil(
        [&] {
            for (const QString &line : std::as_const(eventLines))
                if (line.startsWith(QStringLiteral("window_drag_candidate_rejected"))
                    && line.contains(QStringLiteral("reason=space_changed")))
                    return true;
            return false;
        },
        10000))
        << eventLines.join(QLatin1Char('\n')).toStdString();
    const int delivered = counted->delivered;
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return counted->delivered > delivered; }, 10000));
    EXPECT_FALSE(mouse->hasPendingSnapDrop());
    EXPECT_FALSE(saw(QStringLiteral("edge_snap_dropped"))) << eventLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(serverOuterFrame(focused()).size, start.size) << "the window was placed";
    EXPECT_EQ(desktopOf(connection().root()), flipped) << "the desktop fluxbox showed stays";
}

// fluxbox as it comes leaves its stacking list as it was when a window is raised: the xterm raised
// over an xterm opened after it is still listed below that one. The title bar pressed is the one the
// server shows on top: the drag is the raised xterm's, and it snaps.
class X11FluxboxDragTest : public X11WindowManagerDragTest {
protected:
    X11FluxboxDragTest()
        : X11WindowManagerDragTest(optionsFor(X11WindowManager::fluxbox))
    {
    }

    // The root's child that holds `window`.
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        for (int depth = 0; depth < 8; ++depth) {
            auto tree = connection().reply(xcb_query_tree(connection().xcb(), window), xcb_query_tree_reply);
            if (!tree || (*tree)->parent == connection().root())
                return tree ? window : xcb_window_t(XCB_WINDOW_NONE);
            window = (*tree)->parent;
        }
        return XCB_WINDOW_NONE;
    }

    // The root's child the server shows at a point.
    xcb_window_t topLevelAt(Point point)
    {
        auto found =
            connection().reply(xcb_translate_coordinates(connection().xcb(), connection().root(), connection().root(),
                                                         std::int16_t(point.x), std::int16_t(point.y)),
                               xcb_translate_coordinates_reply);
        return found ? (*found)->child : xcb_window_t(XCB_WINDOW_NONE);
    }

    bool listedAbove(xcb_window_t upper, xcb_window_t lower)
    {
        const auto list = rootProperty(connection().ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        const auto at = [&](xcb_window_t window) { return std::find(list.begin(), list.end(), window) - list.begin(); };
        return at(upper) > at(lower); // bottom to top
    }
};

TEST_F(X11FluxboxDragTest, AnXtermRaisedOverALaterOneIsTheOneDraggedAndSnaps)
{
    const xcb_window_t raised = focused();
    const Rect frame = serverOuterFrame(raised);
    auto later =
        desktop.startXterm({QStringLiteral("-geometry"),
                            QStringLiteral("60x15+%1+%2").arg(int(frame.minX()) - 40).arg(int(frame.minY()) - 40)});
    ASSERT_TRUE(later) << later.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == later->window; }));
    const Point grab{frame.minX() + 60, frame.minY() + 8};
    ASSERT_EQ(topLevelAt(grab), topLevelOf(later->window)) << "the later xterm covers the title bar";
    ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(raised)}));
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == raised && topLevelAt(grab) == topLevelOf(raised); }))
        << desktop.describeWindows().toStdString();
    EXPECT_TRUE(listedAbove(later->window, raised)) << "fluxbox's list still has the later xterm on top";
    clients = {clients.first(), *later, clients.last()};
    const Rect laterFrame = serverOuterFrame(later->window);
    dragToTheLeftEdgeFillsTheLeftHalf();
    EXPECT_EQ(serverOuterFrame(later->window), laterFrame) << "the later xterm stays where it was";
}

// i3 on two monitors as a session has them, each showing a workspace of its own: a floating xterm
// dragged by its title bar from the right monitor goes to the left monitor's workspace as it
// crosses, and i3 shows that one. Dragged on to the left monitor's outer edge, it snaps there.
class X11I3TwoMonitorDragTest : public X11WindowManagerDragTest {
protected:
    static X11TestDesktopOptions onTwoMonitors()
    {
        X11TestDesktopOptions options = optionsFor(X11WindowManager::i3);
        options.twoMonitorsAtStart = true;
        return options;
    }
    X11I3TwoMonitorDragTest()
        : X11WindowManagerDragTest(onTwoMonitors())
    {
    }

    // Drags an xterm from the right monitor to the left monitor's outer edge, moved there (the
    // switch heard on the way) or flung there in one motion, and releases it there: it fills the
    // left half of the left monitor's workspace.
    void dragToTheLeftMonitorsOuterEdge(bool flung)
    {
        focusAnXtermOnTheRightMonitor();
        if (HasFatalFailure())
            return;
        const Rect area = visibleFrame();
        const auto rightDesktop = desktopOf(connection().root());
        const auto switches = service->activeSpaceSwitches();
        const Rect start = serverOuterFrame(focused());
        startTitleBarDrag();
        if (HasFatalFailure())
            return;
        const auto switched = [&] {
            const auto current = desktopOf(connection().root());
            return current != rightDesktop && desktopOf(focused()) == current
                && service->activeSpaceSwitches() != switches;
        };
        if (flung) {
            pointer = {0, area.midY()};
            fake(XCB_MOTION_NOTIFY, 0, int(pointer.x), int(pointer.y));
        } else {
            moveTo({area.midX(), pointer.y});
            ASSERT_TRUE(TestSupport::spinUntil(switched, 10000))
                << "i3 did not take the xterm to the left monitor's workspace\n"
                << desktop.describeWindows().toStdString();
            moveTo({0, area.midY()});
        }
        ASSERT_TRUE(TestSupport::spinUntil(
            [&] {
                const auto changes = eventLines.filter(QStringLiteral("edge_snap_target_changed"));
                return switched() && !changes.isEmpty() && changes.last().contains(QStringLiteral("action=leftHalf"));
            },
            10000))
            << desktop.describeWindows().toStdString() << eventLines.join(QLatin1Char('\n')).toStdString();
        const auto leftDesktop = desktopOf(connection().root());
        const Rect expected =
            *WindowLayoutDestination::frame(WindowAction::leftHalf, start, area, preferences.snapGap.value());
        fake(XCB_BUTTON_RELEASE, 1);
        EXPECT_TRUE(TestSupport::spinUntil(
            [&] { return desktopOf(focused()) == leftDesktop && bool(fills(focused(), expected, area)); }, 10000))
            << fills(focused(), expected, area).message() << "\n"
            << eventLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(saw(QStringLiteral("window_drag_candidate_rejected")))
            << eventLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(saw(QStringLiteral("window_drag_followed_to_space")))
            << eventLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(desktopOf(connection().root()), leftDesktop);
    }
};

TEST_F(X11I3TwoMonitorDragTest, AFloatingXtermDraggedToTheOtherMonitorsOuterEdgeSnapsThere)
{
    dragToTheLeftMonitorsOuterEdge(false);
}

// Flung there in one motion, the xterm is taken to the left monitor's workspace as i3 sees it cross;
// the switch may come a moment after the pointer got to the edge, long before openbox would warp.
TEST_F(X11I3TwoMonitorDragTest, AnXtermFlungToTheOtherMonitorsOuterEdgeSnapsThere)
{
    dragToTheLeftMonitorsOuterEdge(true);
}

// openbox with the configuration Debian installs (/etc/xdg/openbox/rc.xml: screenEdgeWarpTime
// 400 ms, four desktops, its key bindings, edge resistance): a window resting at an outer edge of
// the screen goes to the next desktop with the desktop, the pointer staying where it is. The drop
// there is what the preview promised, on the desktop where the drag started, the other windows
// beside it, from the monitor of that edge or from the other one.
class X11StockOpenboxEdgeWarpTest : public X11WindowManagerDragTest {
protected:
    static X11TestDesktopOptions stockOpenbox(bool twoMonitors)
    {
        X11TestDesktopOptions options = optionsFor(X11WindowManager::openbox);
        options.windowManagerConfig = QStringLiteral("/etc/xdg/openbox/rc.xml");
        options.twoMonitorsAtStart = twoMonitors;
        return options;
    }
    explicit X11StockOpenboxEdgeWarpTest(bool twoMonitors = false)
        : X11WindowManagerDragTest(stockOpenbox(twoMonitors))
    {
    }

    // Drags the focused window to the middle of the left edge and rests there until openbox
    // switches desktops; released there, it fills the left half of the first desktop.
    void restAtTheLeftEdgeFillsTheLeftHalfOfTheFirstDesktop()
    {
        const Rect area = visibleFrame();
        const Rect start = serverOuterFrame(focused());
        const auto firstDesktop = desktopOf(connection().root());
        ASSERT_TRUE(firstDesktop);
        const auto switches = service->activeSpaceSwitches();
        startTitleBarDrag();
        if (HasFatalFailure())
            return;
        moveTo({0, area.midY()});
        ASSERT_TRUE(TestSupport::spinUntil([&] { return saw(QStringLiteral("edge_snap_target_changed")); }, 10000))
            << eventLines.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(eventLines.filter(QStringLiteral("edge_snap_target_changed"))
                        .last()
                        .contains(QStringLiteral("action=leftHalf")));
        // Held there: after 0.4 s openbox shows another desktop, the window on it, and the service
        // hears of the switch before the release.
        ASSERT_TRUE(TestSupport::spinUntil(
            [&] {
                const auto current = desktopOf(connection().root());
                return current != firstDesktop && desktopOf(focused()) == current
                    && service->activeSpaceSwitches() != switches;
            },
            10000))
            << "openbox did not take the window to another desktop\n"
            << desktop.describeWindows().toStdString();
        EXPECT_TRUE(eventLines.filter(QStringLiteral("edge_snap_target_changed"))
                        .last()
                        .contains(QStringLiteral("action=leftHalf")))
            << "the preview stays through the switch\n"
            << eventLines.join(QLatin1Char('\n')).toStdString();
        const Rect expected =
            *WindowLayoutDestination::frame(WindowAction::leftHalf, start, area, preferences.snapGap.value());
        fake(XCB_BUTTON_RELEASE, 1);
        EXPECT_TRUE(TestSupport::spinUntil(
            [&] {
                return desktopOf(connection().root()) == firstDesktop && desktopOf(focused()) == firstDesktop
                    && bool(fills(focused(), expected, area));
            },
            10000))
            << "desktop " << desktopOf(connection().root()).value_or(99) << ", window on "
            << desktopOf(focused()).value_or(99) << "\n"
            << fills(focused(), expected, area).message() << "\n"
            << eventLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(desktopOf(clients.first().window), firstDesktop) << "the xclock stays beside it";
        EXPECT_FALSE(saw(QStringLiteral("window_drag_candidate_rejected")))
            << eventLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(saw(QStringLiteral("window_drag_followed_to_space")))
            << eventLines.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(X11StockOpenboxEdgeWarpTest, AnXtermRestingAtTheLeftEdgeFillsTheLeftHalfOfTheDesktopItWasDraggedOn)
{
    restAtTheLeftEdgeFillsTheLeftHalfOfTheFirstDesktop();
}

class X11StockOpenboxTwoMonitorEdgeWarpTest : public X11StockOpenboxEdgeWarpTest {
protected:
    X11StockOpenboxTwoMonitorEdgeWarpTest()
        : X11StockOpenboxEdgeWarpTest(true)
    {
    }
};

TEST_F(X11StockOpenboxTwoMonitorEdgeWarpTest, AnXtermFromTheRightMonitorRestingAtTheLeftEdgeFillsTheLeftHalfThere)
{
    focusAnXtermOnTheRightMonitor();
    if (HasFatalFailure())
        return;
    restAtTheLeftEdgeFillsTheLeftHalfOfTheFirstDesktop();
}

// A drag with the window manager's own edge tiling read as installed: gsettings reads the
// schemas' defaults (X11TestDesktop keeps them in memory).
class X11EdgeTilingDragTest : public X11WindowManagerDragTest {
protected:
    X11EdgeTilingDragTest() = default;
    explicit X11EdgeTilingDragTest(const X11TestDesktopOptions &options)
        : X11WindowManagerDragTest(options)
    {
    }

    static std::optional<QString> readAsInstalled(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments, QIODevice::ReadOnly);
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Drags the focused window by its title bar onto the left edge and lets go, and waits until the
    // window manager has tiled it there: from the left edge, as tall as the work area.
    void tileAtTheLeftEdge()
    {
        const Rect area = visibleFrame();
        // The frame window's invisible border lies above the title bar: past it, into the title bar.
        startTitleBarDrag(serverDeclaredFrame(focused()).minY() - serverOuterFrame(focused()).minY() + 12);
        if (HasFatalFailure())
            return;
        moveTo({0, area.midY()});
        moveTo({0, area.midY() + 4});
        fake(XCB_BUTTON_RELEASE, 1);
        ASSERT_TRUE(TestSupport::spinUntil(
            [&] {
                const Rect shown = serverOuterFrame(focused());
                return shown.minX() <= area.minX() && shown.height() >= area.height() - 4;
            },
            10000))
            << "the window manager did not tile the xterm: " << toString(serverOuterFrame(focused())).toStdString();
    }

    MouseInteractionService::Options mouseOptions() override
    {
        auto connection = X11Connection::connect(desktop.displayName());
        EXPECT_TRUE(connection);
        tiling = std::make_unique<X11DesktopWindowManager>(connection ? std::move(*connection) : nullptr,
                                                           &X11EdgeTilingDragTest::readAsInstalled);
        MouseInteractionService::Options options;
        options.windowManagerEdgeTiling = [this] { return tiling->edgeTiling(); };
        return options;
    }

    std::unique_ptr<X11DesktopWindowManager> tiling;
};

// marco as installed (allow-tiling on by the schema's default).
class X11MarcoEdgeTilingTest : public X11EdgeTilingDragTest {
protected:
    X11MarcoEdgeTilingTest()
        : X11EdgeTilingDragTest(optionsFor(X11WindowManager::marco))
    {
    }
};

// Switched off where marco keeps it, the edges are Edge Snap's again; a window manager without
// such a setting (openbox here) has none to read.
TEST(X11WindowManagerTilingSettings, WhereEachWindowManagerKeepsItsSwitch)
{
    struct Case {
        const char *name;
        const char *setting; // nullptr: none
    };
    const Case cases[] = {
        {"Metacity (Marco)", "org.mate.Marco.general allow-tiling"},
        {"Metacity", "org.gnome.metacity edge-tiling"},
        {"Mutter", "org.gnome.mutter edge-tiling"},
        {"GNOME Shell", "org.gnome.mutter edge-tiling"},
        {"Xfwm4", "xfwm4 /general/tile_on_move"},
        {"Openbox", nullptr},
        {"i3", nullptr},
        {"Fluxbox", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = edgeTilingSource(QString::fromLatin1(c.name));
        ASSERT_EQ(source.has_value(), c.setting != nullptr);
        if (source) {
            EXPECT_EQ(source->setting, QLatin1String(c.setting));
        }
    }
    EXPECT_EQ(edgeTilingSource(QStringLiteral("Xfwm4"))->unreadable, true) << "xfwm4 tiles without a stored value";
    EXPECT_EQ(edgeTilingSource(QStringLiteral("Metacity"))->unreadable, std::nullopt);
    EXPECT_EQ(edgeTilingValue(QStringLiteral("false\n")), false);
    EXPECT_EQ(edgeTilingValue(QStringLiteral("true")), true);
    EXPECT_EQ(edgeTilingValue(QStringLiteral("'yes'")), std::nullopt);
}

// A desktop without a window manager, and the presence read on a connection of its own.
class X11WindowManagerPresence : public ::testing::Test {
protected:
    static X11TestDesktopOptions withoutWindowManager()
    {
        X11TestDesktopOptions options;
        options.windowManager = false;
        return options;
    }
    void SetUp() override
    {
        const auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        presence = std::make_unique<X11DesktopWindowManager>(*X11Connection::connect(desktop.displayName()),
                                                             X11DesktopWindowManager::Reader());
    }
    void TearDown() override { desktop.stop(); }

    // A client that takes the display as a window manager does: an input-only window of its own
    // that owns the ICCCM selection, or that the root's and its own EWMH check property name.
    std::unique_ptr<X11Connection> takeTheDisplay(bool ownsSelection, bool checkWindow, xcb_window_t &window)
    {
        auto opened = X11Connection::connect(desktop.displayName());
        if (!opened)
            return nullptr;
        std::unique_ptr<X11Connection> manager = std::move(*opened);
        xcb_connection_t *x = manager->xcb();
        window = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, window, manager->root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (ownsSelection)
            xcb_set_selection_owner(x, window, manager->atom("WM_S" + std::to_string(manager->screenNumber())),
                                    XCB_CURRENT_TIME);
        if (checkWindow) {
            const xcb_atom_t check = manager->ewmh()->_NET_SUPPORTING_WM_CHECK;
            for (const xcb_window_t on : {manager->root(), window})
                xcb_change_property(x, XCB_PROP_MODE_REPLACE, on, check, XCB_ATOM_WINDOW, 32, 1, &window);
        }
        manager->flush();
        return manager;
    }

    X11TestDesktop desktop{withoutWindowManager()};
    std::unique_ptr<X11DesktopWindowManager> presence;
};

// Without a window manager, what the server shows decides: the ICCCM selection's owner, or an
// EWMH check window that names itself; a check property left naming a window that is gone (a
// window manager killed) is none.
TEST_F(X11WindowManagerPresence, TheSelectionOrALiveCheckWindowTellsThatOneRuns)
{
    EXPECT_EQ(presence->windowManagerRuns(), false);

    X11Connection &root = desktop.connection();
    const xcb_atom_t check = root.ewmh()->_NET_SUPPORTING_WM_CHECK;
    struct Case {
        const char *name;
        bool ownsSelection;
        bool checkWindow;
    };
    const Case cases[] = {{"the selection", true, false}, {"a check window", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        xcb_window_t window = XCB_NONE;
        std::unique_ptr<X11Connection> manager = takeTheDisplay(c.ownsSelection, c.checkWindow, window);
        ASSERT_TRUE(manager);
        ASSERT_TRUE(desktop.waitUntil([&] { return presence->windowManagerRuns() == true; }));

        // Its connection closed, as when the window manager is killed: the root keeps its check
        // property, naming a window that no longer exists.
        manager.reset();
        EXPECT_TRUE(desktop.waitUntil([&] { return presence->windowManagerRuns() == false; }));
        if (c.checkWindow) {
            EXPECT_TRUE(root.property32(root.root(), check, XCB_ATOM_WINDOW).has_value());
        }
    }
}

// A client that takes the selection places nothing until it takes the windows' requests; one
// that takes them but does not carry them out (a window manager stopped) leaves the probe
// unanswered; taking the selection is seen without a read of the server.
TEST_F(X11WindowManagerPresence, AClientHoldingTheSelectionIsAWindowManagerOnlyOnceItAnswers)
{
    EXPECT_FALSE(presence->windowManagerChanged()) << "the first call starts watching";
    EXPECT_EQ(presence->probeWindowManager(), Platform::WindowManagerProbe::none);

    auto opened = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(opened);
    std::unique_ptr<X11Connection> manager = std::move(*opened);
    xcb_connection_t *x = manager->xcb();
    const xcb_window_t window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, manager->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(x, window, manager->atom("WM_S" + std::to_string(manager->screenNumber())),
                            XCB_CURRENT_TIME);
    manager->flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return presence->windowManagerChanged(); }));
    EXPECT_FALSE(presence->windowManagerChanged()) << "told once";
    EXPECT_EQ(presence->probeWindowManager(), Platform::WindowManagerProbe::managesNothing);

    // It takes the requests but answers none: the probe's request reaches it and goes no further.
    ASSERT_TRUE(manager->selectInput(manager->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT));
    ASSERT_EQ(presence->probeWindowManager(), Platform::WindowManagerProbe::asked);
    std::optional<xcb_configure_request_event_t> request;
    ASSERT_TRUE(desktop.waitUntil([&] {
        while (const X11Event event = manager->pollEvent()) {
            if (x11EventType(*event) == XCB_CONFIGURE_REQUEST)
                request = reinterpret_cast<const xcb_configure_request_event_t &>(*event);
        }
        return request.has_value();
    }));
    EXPECT_FALSE(presence->windowManagerAnswered());

    // It carries the request out, as every window manager does for a window it does not manage.
    const std::uint32_t width = request->width;
    xcb_configure_window(x, request->window, XCB_CONFIG_WINDOW_WIDTH, &width);
    manager->flush();
    EXPECT_TRUE(desktop.waitUntil([&] { return presence->windowManagerAnswered(); }));
    EXPECT_FALSE(presence->windowManagerChanged());
}

// The probe's answer is heard however the watch's connection read it: by the main loop, or by a
// round trip of ours that pulled it into xcb's queue and left the socket quiet. Here the test
// takes the windows' requests itself and answers each probe before the road reads, so the answer
// is in before that read; the notice runs on a virtual clock whose deadline never comes. Each
// road is taken many times over: a wake-up missed once fails.
TEST_F(X11WindowManagerPresence, AnAnswerReadByAnyRoadEndsTheProbeAtOnce)
{
    xcb_window_t window = XCB_NONE;
    std::unique_ptr<X11Connection> manager = takeTheDisplay(true, true, window);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->selectInput(manager->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT));
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    WindowManagerPresenceNotice notice(presence.get(), scheduler, notifications);
    Signal<PlacementRefusal> refusals;
    Signal<> carriedOut;
    Signal<PlacementRefusal> landedLate;
    notice.followPlacements(refusals, carriedOut, landedLate);
    QStringList passedOn;
    const Subscription passing =
        notice.unexplainedRefusals.connect([&](const PlacementRefusal &r) { passedOn << r.text; });
    // Carries out the probe's request, as every window manager does; the server has sent the
    // answer once the sync returns.
    const auto answer = [&] {
        std::optional<xcb_configure_request_event_t> request;
        const bool asked = desktop.waitUntil([&] {
            while (const X11Event event = manager->pollEvent()) {
                if (x11EventType(*event) == XCB_CONFIGURE_REQUEST)
                    request = reinterpret_cast<const xcb_configure_request_event_t &>(*event);
            }
            return request.has_value();
        });
        if (!asked)
            return false;
        const std::uint32_t width = request->width;
        xcb_configure_window(manager->xcb(), request->window, XCB_CONFIG_WINDOW_WIDTH, &width);
        return manager->sync().has_value();
    };
    struct Road {
        const char *name;
        std::function<void()> read;
    };
    const Road roads[] = {
        {"the main loop", [] {}},
        {"a look at the window manager while the probe waits", [&] { notice.notCarriedOut(); }},
        {"a round trip: whether one runs", [&] { (void)presence->windowManagerRuns(); }},
        {"round trips: the edge tiling", [&] { (void)presence->edgeTiling(); }},
        {"a read of a change", [&] { (void)presence->windowManagerChanged(); }},
    };
    constexpr int times = 12;
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        for (int time = 0; time < times; ++time) {
            const QString refusal = QStringLiteral("Refusal %1").arg(time);
            passedOn.clear();
            refusals.send({refusal});
            ASSERT_TRUE(passedOn.isEmpty()) << "not before the answer";
            ASSERT_TRUE(answer());
            road.read();
            ASSERT_TRUE(TestSupport::spinUntil([&] { return !passedOn.isEmpty(); }, 5000))
                << "the answer was not heard, time " << time;
            EXPECT_EQ(passedOn, QStringList{refusal});
        }
    }
}

// Each way a window manager may give up the display is seen, on a connection that saw it take it:
// the selection's owner window destroyed or its client gone, and likewise the check window of
// one that takes no selection (fluxbox).
TEST_F(X11WindowManagerPresence, EachWayAWindowManagerMayGoIsSeen)
{
    struct Case {
        const char *name;
        bool ownsSelection;
        bool clientGone; // else its window destroyed
    };
    const Case cases[] = {
        {"the selection's owner window destroyed", true, false},
        {"the selection's client gone", true, true},
        {"the check window destroyed, without a selection", false, false},
        {"the check window's client gone, without a selection", false, true},
    };
    EXPECT_FALSE(presence->windowManagerChanged()) << "the first call starts watching";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        xcb_window_t window = XCB_NONE;
        std::unique_ptr<X11Connection> manager = takeTheDisplay(c.ownsSelection, !c.ownsSelection, window);
        ASSERT_TRUE(manager);
        ASSERT_TRUE(desktop.waitUntil([&] { return presence->windowManagerChanged(); })) << "it took the display";
        EXPECT_FALSE(presence->windowManagerChanged()) << "told once";

        if (c.clientGone) {
            manager.reset();
        } else {
            xcb_destroy_window(manager->xcb(), window);
            manager->flush();
        }
        EXPECT_TRUE(desktop.waitUntil([&] { return presence->windowManagerChanged(); }));
        manager.reset();
        ASSERT_TRUE(desktop.waitUntil([&] { return presence->windowManagerRuns() == false; }));
        (void)presence->windowManagerChanged(); // the client's end, where its window went first
    }
}

// The window manager's notice on each window manager of the desktops tested.
class X11WindowManagerNoticeTest : public X11WindowManagerSmokeTest {};

// As a user saw it: the window manager stopped, a key; let go on, a key; killed, a key. Each state
// is told once, at the key, truthfully, and no refusal goes on to the generic note meanwhile.
TEST_P(X11WindowManagerNoticeTest, AStoppedThenKilledWindowManagerIsToldAtTheKeys)
{
    X11DesktopWindowManager view(*X11Connection::connect(desktop.displayName()), {});
    WindowManagerPresenceNotice notice(&view, scheduler, notifications);
    notice.followPlacements(service->placementRefused, service->placementCarriedOut, service->placementLandedLate);
    QStringList told;
    QStringList passedOn;
    const Subscription observing = notifications.observe(userNoticeNotification, [&](const Notification &n) {
        told << n.userInfo.value(QStringLiteral("title")).toString();
    });
    const Subscription passing =
        notice.unexplainedRefusals.connect([&](const PlacementRefusal &refusal) { passedOn << refusal.text; });
    // As the application's hot keys do.
    const auto key = [&](WindowAction action) {
        auto finished = std::make_shared<std::optional<bool>>();
        notice.keyPressed();
        service->perform(action, WindowTransitionFallbackMode::sampledAX, [&notice, finished](bool succeeded) {
            *finished = succeeded;
            if (!succeeded)
                notice.notCarriedOut();
        });
        return finished;
    };
    const auto spinUntil = [](const std::function<bool()> &condition) {
        return TestSupport::spinUntil(condition, 20000);
    };

    desktop.pauseWindowManager(true);
    const auto whileStopped = key(WindowAction::leftHalf);
    ASSERT_TRUE(spinUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{QStringLiteral("Window manager not answering")});
    ASSERT_TRUE(spinUntil([&] { return whileStopped->has_value(); }));
    desktop.pauseWindowManager(false);

    const auto goingOn = key(WindowAction::rightHalf);
    // Its glide ended too: a key meanwhile would take the window it moves.
    ASSERT_TRUE(spinUntil([&] { return goingOn->has_value() && !service->activeTransitionID(); }));
    EXPECT_EQ(*goingOn, true) << desktop.describeWindows().toStdString();

    desktop.killWindowManager();
    ASSERT_TRUE(desktop.waitUntil([&] { return view.windowManagerRuns() == false; }));
    const auto afterDeath = key(WindowAction::leftHalf);
    ASSERT_TRUE(spinUntil([&] { return told.size() == 2 && afterDeath->has_value(); }))
        << told.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(told.last(), QStringLiteral("No window manager"));
    EXPECT_EQ(passedOn, QStringList());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11WindowManagerNoticeTest, ::testing::ValuesIn(allX11WindowManagers),
                         windowManagerName);

// The notice on the virtual clock, whose deadline never comes unless the test moves it on: what
// ends a probe early is the answer the main loop hears on the watch's connection.
class X11WindowManagerAnswerTest : public ::testing::TestWithParam<X11WindowManager> {
protected:
    void SetUp() override
    {
        X11TestDesktopOptions options;
        options.windowManagerKind = GetParam();
        desktop = std::make_unique<X11TestDesktop>(options);
        const auto started = desktop->start();
        ASSERT_TRUE(started) << started.error().toStdString();
        view = std::make_unique<X11DesktopWindowManager>(*X11Connection::connect(desktop->displayName()),
                                                         X11DesktopWindowManager::Reader());
        notice = std::make_unique<WindowManagerPresenceNotice>(view.get(), scheduler, notifications);
        notice->followPlacements(refusals, carriedOut, landedLate);
    }
    void TearDown() override
    {
        notice.reset();
        if (desktop)
            desktop->stop();
    }

    VirtualScheduler scheduler;
    NotificationCenter notifications;
    std::unique_ptr<X11TestDesktop> desktop;
    std::unique_ptr<X11DesktopWindowManager> view;
    std::unique_ptr<WindowManagerPresenceNotice> notice;
    Signal<PlacementRefusal> refusals;
    Signal<> carriedOut;
    Signal<PlacementRefusal> landedLate;
    QStringList told;
    QStringList withdrawn;
    QStringList passedOn;
    const Subscription observing = notifications.observe(userNoticeNotification, [this](const Notification &n) {
        told << n.userInfo.value(QStringLiteral("title")).toString();
    });
    const Subscription observingWithdrawals =
        notifications.observe(userNoticeWithdrawnNotification, [this](const Notification &n) {
            withdrawn << n.userInfo.value(QStringLiteral("title")).toString();
        });
};

// A refusal with the window manager answering goes on as the answer comes, before the probe's
// deadline. Stopped, a failure: told once the deadline passed unanswered; let go on, its late
// answer takes the note back; stopped again with nothing between, a failure: told again.
TEST_P(X11WindowManagerAnswerTest, TheAnswerEndsTheProbeAndALateOneReArmsTheNotice)
{
    const Subscription passing =
        notice->unexplainedRefusals.connect([&](const PlacementRefusal &r) { passedOn << r.text; });
    refusals.send({QStringLiteral("Needs two windows")});
    EXPECT_TRUE(passedOn.isEmpty());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !passedOn.isEmpty(); }, 10000)) << "the deadline never comes";
    EXPECT_EQ(passedOn, QStringList{QStringLiteral("Needs two windows")});

    const QStringList notAnswering{QStringLiteral("Window manager not answering")};
    desktop->pauseWindowManager(true);
    notice->notCarriedOut();
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    ASSERT_EQ(told, notAnswering);

    desktop->pauseWindowManager(false);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !withdrawn.isEmpty(); }, 10000));
    EXPECT_EQ(withdrawn, notAnswering);

    desktop->pauseWindowManager(true);
    notice->notCarriedOut();
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_EQ(told, (QStringList{notAnswering.front(), notAnswering.front()}));
    desktop->pauseWindowManager(false);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11WindowManagerAnswerTest,
                         ::testing::Values(X11WindowManager::openbox, X11WindowManager::fluxbox), windowManagerName);

// Every window manager of the desktops tested answers the probe.
TEST_P(X11WindowManagerSmokeTest, ItIsSeenRunningAndAnswers)
{
    X11DesktopWindowManager presence(*X11Connection::connect(desktop.displayName()), {});
    EXPECT_EQ(presence.windowManagerRuns(), true);
    ASSERT_EQ(presence.probeWindowManager(), Platform::WindowManagerProbe::asked);
    EXPECT_TRUE(desktop.waitUntil([&] { return presence.windowManagerAnswered(); }));
}

TEST_F(X11MarcoEdgeTilingTest, AnEdgeTilingSwitchedOffIsReadSo)
{
    X11DesktopWindowManager off(
        *X11Connection::connect(desktop.displayName()),
        [](const QString &, const QStringList &) { return std::optional(QStringLiteral("false\n")); });
    const auto read = off.edgeTiling();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->enabled);
    X11DesktopWindowManager unreadable(*X11Connection::connect(desktop.displayName()),
                                       [](const QString &, const QStringList &) { return std::optional<QString>(); });
    EXPECT_FALSE(unreadable.edgeTiling()) << "marco's value unknown: no answer, never a guess";
}

TEST_P(X11WindowManagerSmokeTest, LeftHalfThenACorner)
{
    const Rect area = visibleFrame();
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::bottomRight}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        const Rect expected =
            *WindowLayoutDestination::frame(action, serverOuterFrame(focused()), area, preferences.snapGap.value());
        const auto report = place(action);
        ASSERT_TRUE(report) << "no report for the layout";
        EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
        EXPECT_TRUE(fills(focused(), expected, area));
    }
}

TEST_P(X11WindowManagerSmokeTest, TileInColumns)
{
    const Rect area = visibleFrame();
    const QList<Rect> tiles = WindowLayoutDestination::tilingFrames(
        *windowTilingArrangementFromAction(WindowAction::tileColumns), 2, area, preferences.snapGap.value());
    const auto report = place(WindowAction::tileColumns);
    ASSERT_TRUE(report) << "no report for the tiling";
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    // Each window fills a column of its own.
    for (const X11TestClient &client : clients) {
        const Rect shown = serverOuterFrame(client.window);
        const Rect &column = shown.midX() < area.midX() ? tiles.value(0) : tiles.value(1);
        EXPECT_TRUE(fills(client.window, column, area));
    }
    EXPECT_NE(serverOuterFrame(clients.first().window).midX() < area.midX(),
              serverOuterFrame(focused()).midX() < area.midX())
        << "both windows in one column";
}

TEST_P(X11WindowManagerSmokeTest, NextMonitorOnTwoMonitors)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return backend->displays().screens().size() == 2; }, 10000));
    const ScreenGeometry geometry(backend->displays());
    const Rect right = geometry.accessibilityRect(geometry.placementFrame(geometry.screens().value(1)));
    ASSERT_GE(right.minX(), 720) << toString(right).toStdString();
    preferences.windowAnimationsEnabled = false;
    const auto report = place(WindowAction::nextDisplay, WindowTransitionFallbackMode::sampledAX);
    ASSERT_TRUE(report) << "no report for the move";
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    const Rect shown = serverDeclaredFrame(focused());
    EXPECT_TRUE(right.contains(shown)) << toString(shown).toStdString() << " is not inside "
                                       << toString(right).toStdString() << "\n"
                                       << desktop.describeWindows().toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11WindowManagerSmokeTest, ::testing::ValuesIn(allX11WindowManagers),
                         windowManagerName);

// Their own edge tiling takes a window dropped at the left edge: the setting is read as each names
// itself, no preview promises a frame of ours, and the window lands in the window manager's tile.
class X11EdgeTilingWindowManagerDragTest : public X11EdgeTilingDragTest {};

TEST_P(X11EdgeTilingWindowManagerDragTest, TitleBarDragToTheLeftEdgeIsTheWindowManagersTile)
{
    const auto read = tiling->edgeTiling();
    ASSERT_TRUE(read);
    const bool marco = GetParam() == X11WindowManager::marco;
    EXPECT_EQ(
        *read,
        (Platform::WindowManagerEdgeTiling{marco ? QStringLiteral("Metacity (Marco)") : QStringLiteral("Metacity"),
                                           marco ? QStringLiteral("org.mate.Marco.general allow-tiling")
                                                 : QStringLiteral("org.gnome.metacity edge-tiling"),
                                           true}));

    const Rect area = visibleFrame();
    const Rect start = serverOuterFrame(focused());
    // The frame window's invisible border lies above the title bar: past it, into the title bar.
    startTitleBarDrag(serverDeclaredFrame(focused()).minY() - serverOuterFrame(focused()).minY() + 12);
    if (HasFatalFailure())
        return;
    moveTo({0, area.midY()});
    moveTo({0, area.midY() + 4});
    const int delivered = counted->delivered;
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return saw(QStringLiteral("window_drag_finished_without_snap")); }, 10000))
        << eventLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(counted->delivered, delivered);
    EXPECT_TRUE(eventLines.filter(QStringLiteral("window_drag_finished_without_snap"))
                    .last()
                    .contains(QStringLiteral("left_to_window_manager=true")))
        << eventLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(saw(QStringLiteral("edge_snap_target_changed"))) << eventLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(saw(QStringLiteral("edge_snap_dropped")));
    // The window manager's tile: from the left edge, as tall as the work area (the invisible
    // border may lie beyond both).
    EXPECT_TRUE(TestSupport::spinUntil(
        [&] {
            const Rect shown = serverOuterFrame(focused());
            return shown.minX() <= area.minX() && shown.minY() <= area.minY() && shown.maxY() >= area.maxY()
                && shown.height() > start.height();
        },
        10000))
        << toString(serverOuterFrame(focused())).toStdString() << "\n"
        << desktop.describeWindows().toStdString();
}

INSTANTIATE_TEST_SUITE_P(MetacityFamily, X11EdgeTilingWindowManagerDragTest,
                         ::testing::ValuesIn(windowManagersTilingAtTheEdges(true)), windowManagerName);

// A layout key on a window the window manager tiled at the left edge itself: marco lets its tile
// go and the window is placed; metacity answers every request by tiling the window again, so the
// key is refused at once, and the refusal tells how the user frees the window.
class X11WindowManagerSideTileTest : public X11EdgeTilingDragTest {};

TEST_P(X11WindowManagerSideTileTest, ACornerKeyOnTheWindowManagersSideTile)
{
    const Rect area = visibleFrame();
    tileAtTheLeftEdge();
    if (HasFatalFailure())
        return;
    const Rect tiled = serverOuterFrame(focused());

    const Rect expected =
        *WindowLayoutDestination::frame(WindowAction::bottomRight, tiled, area, preferences.snapGap.value());
    // A refused key answers false; either way one report comes.
    reports.clear();
    service->perform(WindowAction::bottomRight, WindowTransitionFallbackMode::immediateAX);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !reports.isEmpty(); }, 20000)) << "no report for the layout";
    const std::optional<WindowTransitionReport> report = reports.first();
    if (GetParam() == X11WindowManager::marco) {
        EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
        EXPECT_TRUE(fills(focused(), expected, area));
        return;
    }
    EXPECT_EQ(report->placement, WindowPlacementOutcome::failed) << report->logDescription().toStdString();
    EXPECT_EQ(report->failureReason(), WindowAnimationFailureReason::frameHeldInTile)
        << report->logDescription().toStdString();
    const std::optional<QString> refusal = windowPlacementRefusal(*report);
    ASSERT_TRUE(refusal);
    // Both ways the user frees it.
    EXPECT_TRUE(refusal->contains(QStringLiteral("drag it away from the edge"))) << refusal->toStdString();
    EXPECT_TRUE(refusal->contains(QStringLiteral("Super+Left"))) << refusal->toStdString();
    EXPECT_EQ(serverOuterFrame(focused()), tiled) << "nothing written to the tile";
}

// A window a request maximized vertically over the left half is no tile of the window manager's:
// asked to release it, each lets it go, and the bottom-right key places it.
TEST_P(X11WindowManagerSideTileTest, ACornerKeyOnAWindowMaximizedVerticallyOverTheLeftHalf)
{
    preferences.snapGap = 0;
    const Rect area = visibleFrame();
    const auto halved = place(WindowAction::leftHalf);
    ASSERT_TRUE(halved && halved->placement == WindowPlacementOutcome::placed) << "the left half was not placed";
    const xcb_atom_t vertical = connection().ewmh()->_NET_WM_STATE_MAXIMIZED_VERT;
    X11Requests::changeState(connection(), focused(), true, vertical);
    connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] {
        return hasState(focused(), vertical) && serverDeclaredFrame(focused()).height() >= area.height() - 2;
    })) << desktop.describeWindows().toStdString();
    // The shape of the window manager's side tile.
    const Rect shown = serverDeclaredFrame(focused());
    ASSERT_LE(std::abs(shown.width() - area.width() / 2), 2) << toString(shown).toStdString();
    ASSERT_LE(std::abs(shown.minX() - area.minX()), 2) << toString(shown).toStdString();

    const Rect expected = *WindowLayoutDestination::frame(WindowAction::bottomRight, shown, area, 0);
    const auto report = place(WindowAction::bottomRight);
    ASSERT_TRUE(report) << "no report for the layout";
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    EXPECT_TRUE(fills(focused(), expected, area));
}

// Columns beside the window manager's own tile: metacity holds the xterm it tiled at the left
// edge, so the tiling leaves it there, tells the user so by its name, and lays the other two out
// in the room beside it; marco lets its tile go, and all three take a column.
TEST_P(X11WindowManagerSideTileTest, ColumnsBesideTheWindowManagersSideTile)
{
    const Rect area = visibleFrame();
    tileAtTheLeftEdge();
    if (HasFatalFailure())
        return;
    const xcb_window_t tiled = focused();
    const Rect tile = serverDeclaredFrame(tiled);
    auto other = desktop.startXterm(
        {QStringLiteral("-T"), QStringLiteral("other"), QStringLiteral("-geometry"), QStringLiteral("60x15+700+200")});
    ASSERT_TRUE(other) << other.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == other->window; }))
        << desktop.describeWindows().toStdString();
    QStringList told;
    const Subscription telling =
        service->placementRefused.connect([&](const PlacementRefusal &refusal) { told << refusal.text; });

    const auto report = place(WindowAction::tileColumns);
    ASSERT_TRUE(report) << "no report for the tiling";
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    const double gap = preferences.snapGap.value();
    const bool held = GetParam() == X11WindowManager::metacity;
    QList<xcb_window_t> tiledByUs{clients.first().window, other->window};
    if (!held)
        tiledByUs << tiled;
    const std::optional<Rect> room = held ? WindowTilingSelection::areaBeside(area, {tile}) : area;
    ASSERT_TRUE(room);
    QList<Rect> columns =
        WindowLayoutDestination::tilingFrames(WindowTilingArrangement::columns, int(tiledByUs.size()), *room, gap);
    for (const xcb_window_t window : tiledByUs) {
        const Rect shown = serverDeclaredFrame(window);
        const auto column = std::ranges::find_if(columns, [&](const Rect &c) { return c.contains(shown.center()); });
        ASSERT_NE(column, columns.end()) << toString(shown).toStdString() << " in no column\n"
                                         << desktop.describeWindows().toStdString();
        EXPECT_TRUE(fills(window, *column, area));
        columns.erase(column);
        if (held) {
            EXPECT_FALSE(shown.intersects(tile)) << toString(shown).toStdString() << " over the tile";
        }
    }
    if (!held) {
        EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
        return;
    }
    EXPECT_EQ(serverDeclaredFrame(tiled), tile) << "the tile stays as the window manager holds it";
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("\u201cxterm\u201d in its side tile")))
        << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("drag it away from the edge"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Super+Left"))) << told.first().toStdString();
}

// The same with the window manager stopped: the ask to release the tiled xterm goes unanswered,
// so whether the window manager holds it cannot be told. The tiling leaves the xterm where it
// stands, says so by its name, and lays the other two out beside it; once the window manager
// resumes and carries out what it held, no column lies over the tile.
TEST_P(X11WindowManagerSideTileTest, ColumnsAtAStoppedWindowManagerLeaveItsSideTileAlone)
{
    const Rect area = visibleFrame();
    tileAtTheLeftEdge();
    if (HasFatalFailure())
        return;
    const xcb_window_t tiled = focused();
    // The declared frame may lag the outer one while the window manager still tiles.
    ASSERT_TRUE(desktop.waitUntil([&] {
        const Rect shown = serverDeclaredFrame(tiled);
        return shown.minX() <= area.minX() && shown.height() >= area.height() - 4;
    })) << toString(serverDeclaredFrame(tiled)).toStdString();
    const Rect tile = serverDeclaredFrame(tiled);
    auto other = desktop.startXterm(
        {QStringLiteral("-T"), QStringLiteral("other"), QStringLiteral("-geometry"), QStringLiteral("60x15+700+200")});
    ASSERT_TRUE(other) << other.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == other->window; }))
        << desktop.describeWindows().toStdString();
    QStringList told;
    const Subscription telling = service->placementRefused.connect([&](const PlacementRefusal &refusal) {
        if (refusal.text.contains(QStringLiteral("side tile")))
            told << refusal.text;
    });

    desktop.pauseWindowManager(true);
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    ASSERT_TRUE(place(WindowAction::tileColumns)) << "no report for the tiling";
    desktop.pauseWindowManager(false);

    const std::optional<Rect> room = WindowTilingSelection::areaBeside(area, {tile});
    ASSERT_TRUE(room);
    const QList<Rect> columns =
        WindowLayoutDestination::tilingFrames(WindowTilingArrangement::columns, 2, *room, preferences.snapGap.value());
    for (const xcb_window_t window : {clients.first().window, other->window}) {
        EXPECT_TRUE(desktop.waitUntil([&] {
            return std::ranges::any_of(columns, [&](const Rect &column) { return bool(fills(window, column, area)); });
        })) << toString(serverDeclaredFrame(window)).toStdString()
            << " in no column beside " << toString(tile).toStdString() << "\n"
            << desktop.describeWindows().toStdString();
        EXPECT_FALSE(serverDeclaredFrame(window).intersects(tile))
            << toString(serverDeclaredFrame(window)).toStdString();
    }
    if (GetParam() == X11WindowManager::metacity) {
        EXPECT_EQ(serverDeclaredFrame(tiled), tile) << "the tile stays as the window manager holds it";
    }
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("did not answer, so \u201cxterm\u201d was left where it is")))
        << told.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(MetacityFamily, X11WindowManagerSideTileTest,
                         ::testing::ValuesIn(windowManagersTilingAtTheEdges(true)), windowManagerName);

// xfwm4 as installed: tile_on_move and wrap_windows are on, and with four workspaces a window
// pushed against an edge goes to the next one while nothing tiles. Its tiling never acts there, so
// the edges are Edge Snap's.
class X11Xfwm4EdgeWrapTest : public X11EdgeTilingDragTest {
protected:
    X11Xfwm4EdgeWrapTest()
        : X11EdgeTilingDragTest(optionsFor(X11WindowManager::xfwm4))
    {
    }
};

TEST_F(X11Xfwm4EdgeWrapTest, ItsTilingGivesWayToItsWrapAndTheLeftEdgeFillsTheLeftHalf)
{
    const auto read = tiling->edgeTiling();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read,
              (Platform::WindowManagerEdgeTiling{QStringLiteral("Xfwm4"), QStringLiteral("xfwm4 /general/tile_on_move"),
                                                 false}));
    dragToTheLeftEdgeFillsTheLeftHalf();
}

TEST_F(X11Xfwm4EdgeWrapTest, ItsTilingActsWithoutTheWrapOrASecondWorkspace)
{
    struct Case {
        const char *name;
        std::optional<QString> wrap; // none: unreadable
        bool tiles;
    };
    const Case cases[] = {
        {"wrap on", QStringLiteral("true\n"), false},
        {"wrap off", QStringLiteral("false\n"), true},
        {"wrap unreadable (xfwm4's default: on)", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        X11DesktopWindowManager read(*X11Connection::connect(desktop.displayName()),
                                     [&](const QString &, const QStringList &arguments) -> std::optional<QString> {
                                         if (arguments.contains(QStringLiteral("/general/wrap_windows")))
                                             return c.wrap;
                                         return QStringLiteral("true\n");
                                     });
        const auto tiling = read.edgeTiling();
        ASSERT_TRUE(tiling);
        EXPECT_EQ(tiling->enabled, c.tiles);
    }
    // One workspace: nowhere to wrap to.
    ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"), {QStringLiteral("set_num_desktops"), QStringLiteral("1")}));
    ASSERT_TRUE(desktop.waitUntil([&] {
        auto count = connection().property32(connection().root(), connection().ewmh()->_NET_NUMBER_OF_DESKTOPS,
                                             XCB_ATOM_CARDINAL);
        return count && !count->empty() && count->front() == 1;
    }));
    X11DesktopWindowManager single(
        *X11Connection::connect(desktop.displayName()),
        [](const QString &, const QStringList &) { return std::optional(QStringLiteral("true")); });
    ASSERT_TRUE(single.edgeTiling());
    EXPECT_TRUE(single.edgeTiling()->enabled);
}

// A Snap Island that opens while a drag is within 150 px of the top centre of its display.
class RecordingSnapIsland final : public SnapIslandControllerInterface {
public:
    bool isVisible() const override { return m_shown; }
    std::optional<WindowAction> update(const Platform::Screen &screen, Point point, bool,
                                       const SnapIslandConfiguration &, bool) override
    {
        m_shown = point.y > screen.frame.maxY() - 150 && std::abs(point.x - screen.frame.midX()) < 200;
        return m_shown ? std::optional(WindowAction::maximize) : std::nullopt;
    }
    std::optional<WindowAction> updateSelection(Point) override { return std::nullopt; }
    void hide() override { m_shown = false; }
    bool suppressesEdgeSnap(Point) const override { return m_shown; }
    bool containsPointer(Point) const override { return false; }
    bool isShown() const override { return m_shown; }
    Rect frame() const override { return {}; }

private:
    bool m_shown = false;
};

// marco and metacity tile the xterm at the left edge and hold it there until the pointer has gone
// some way from a press on its title bar; then they give the window its size back under the
// pointer. A drag that starts slowly, a few pixels at a time, is a move all the same, and its
// island opens toward the top centre, up to the row below the top, but never on the top row, where
// the window manager maximizes the window at the drop.
class X11TiledWindowIslandTest : public X11EdgeTilingDragTest {
protected:
    SnapIslandControllerInterface &islandController() override { return island; }

    // Moves there and waits until the service has handled the motion.
    void moveAndAwait(Point to)
    {
        const ScreenGeometry geometry(backend->displays());
        moveTo(to);
        ASSERT_TRUE(TestSupport::spinUntil(
            [&] {
                const auto &samples = mouse->dragVelocitySamples();
                return !samples.isEmpty() && geometry.accessibilityPoint(samples.back().point) == to;
            },
            10000));
    }

    RecordingSnapIsland island;
};

TEST_P(X11TiledWindowIslandTest, ASlowDragFromATiledWindowOpensTheIslandButNotOnTheTopRow)
{
    const Rect area = visibleFrame();
    const double titleBar = serverDeclaredFrame(focused()).minY() - serverOuterFrame(focused()).minY() + 12;
    tileAtTheLeftEdge();
    if (HasFatalFailure())
        return;
    const Rect tiled = serverOuterFrame(focused());

    events.clear();
    eventLines.clear();
    moveTo({tiled.minX() + 200, tiled.minY() + titleBar});
    fake(XCB_BUTTON_PRESS, 1);
    // 2 px at a time, the way a hesitant hand starts, until the window manager lets the window go.
    for (int step = 0; step < 120 && !saw(QStringLiteral("window_drag_started")); ++step)
        moveTo({pointer.x + 2, pointer.y + 1});
    ASSERT_TRUE(saw(QStringLiteral("window_drag_started"))) << eventLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(saw(QStringLiteral("window_drag_candidate_rejected")))
        << eventLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(serverOuterFrame(focused()).height(), tiled.height()) << "the size given back";

    // Toward the top centre: the island opens, and stays on the row below the top.
    moveTo({area.midX(), area.minY() + 60});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return island.isShown(); }, 10000))
        << eventLines.join(QLatin1Char('\n')).toStdString();
    for (const double below : {5.0, 1.0}) {
        moveAndAwait({area.midX(), area.minY() + below});
        EXPECT_TRUE(island.isShown()) << below << " px below the top";
    }
    // On the top row the window manager shows its maximize: the island goes.
    moveTo({area.midX(), area.minY()});
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !island.isShown(); }, 10000));
    const int delivered = counted->delivered;
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return counted->delivered > delivered; }, 10000));
    EXPECT_FALSE(mouse->hasPendingSnapDrop());
    EXPECT_FALSE(saw(QStringLiteral("snap_island_dropped"))) << eventLines.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(MetacityFamily, X11TiledWindowIslandTest,
                         ::testing::ValuesIn(windowManagersTilingAtTheEdges(true)), windowManagerName);

// icewm and xfwm4 as installed, on two RandR monitors there as they start (the right one without an
// output, as on Xvfb): a layout key places the xterm on its monitor.
class X11TwoMonitorDesktopTest : public X11WindowManagerSmokeTest {
protected:
    static X11TestDesktopOptions onTwoMonitors(X11WindowManager windowManager)
    {
        X11TestDesktopOptions options = optionsFor(windowManager);
        options.twoMonitorsAtStart = true;
        return options;
    }
    X11TwoMonitorDesktopTest()
        : X11WindowManagerSmokeTest(onTwoMonitors(GetParam()))
    {
    }
};

TEST_P(X11TwoMonitorDesktopTest, LeftHalfThenACorner)
{
    const Rect area = visibleFrame();
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::bottomRight}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        const Rect expected =
            *WindowLayoutDestination::frame(action, serverOuterFrame(focused()), area, preferences.snapGap.value());
        const auto report = place(action);
        ASSERT_TRUE(report) << "no report for the layout";
        EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
        EXPECT_TRUE(fills(focused(), expected, area));
    }
}

INSTANTIATE_TEST_SUITE_P(TwoMonitors, X11TwoMonitorDesktopTest,
                         ::testing::Values(X11WindowManager::icewm, X11WindowManager::xfwm4), windowManagerName);

} // namespace
} // namespace Vorazar
