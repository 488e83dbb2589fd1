#include "x11/app/X11AppWindowFixture.h"

#include "Core/Input/AppControllerLifecycleService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/X11/X11WindowState.h"

#include <QScopeGuard>

#include <xcb/xcb.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace Vorazar;

namespace {

// Title-bar drags made with XTest on the shared desktop (two monitors side by side, the left one
// primary), with the application's mouse interactions listening and openbox moving the frames.
class X11WindowDragTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(desktop().startCompositor());
        auto &service = controller->mouseInteractions();
        service.diagnosticEventHandler = [this](const IssueDemoEvent &event) { events.push_back(event); };
        service.start();
        monitors = desktop().monitors();
        ASSERT_EQ(monitors.size(), 2);
    }

    void TearDown() override
    {
        if (controller)
            controller->mouseInteractions().stop();
        for (const auto &client : clients)
            (void)desktop().killClient(client);
        (void)desktop().stopCompositor();
        X11AppWindowFixture::TearDown();
    }

    X11TestClient start(std::expected<X11TestClient, QString> client)
    {
        EXPECT_TRUE(client) << (client ? "" : client.error().toStdString());
        if (!client)
            return {};
        clients.push_back(*client);
        // xclock never takes the focus: openbox's frame around it shows it is managed.
        EXPECT_TRUE(desktop().waitUntil([&] { return isFramed(client->window); }));
        pause(100);
        return *client;
    }

    bool isFramed(xcb_window_t window)
    {
        auto tree = x().reply(xcb_query_tree(x().xcb(), window), xcb_query_tree_reply);
        return tree && (*tree)->parent != x().root();
    }

    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(x11().xcb(), type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? x11().root() : xcb_window_t(XCB_WINDOW_NONE), std::int16_t(x),
                            std::int16_t(y), 0);
        x11().flush();
    }
    X11Connection &x11() { return x(); }

    // Lets the application run for a while (its event loop handles the recorded events).
    static void pause(int milliseconds)
    {
        runUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
    }

    // Moves in steps of at most 12 px, 15 ms apart.
    void moveTo(QPoint to)
    {
        const QPoint from = m_pointer;
        const int steps = std::max(1, int(std::ceil(std::hypot(to.x() - from.x(), to.y() - from.y()) / 12)));
        for (int i = 1; i <= steps; ++i) {
            fake(XCB_MOTION_NOTIFY, 0, from.x() + (to.x() - from.x()) * i / steps,
                 from.y() + (to.y() - from.y()) * i / steps);
            pause(15);
        }
        m_pointer = to;
    }
    void jumpTo(QPoint to)
    {
        fake(XCB_MOTION_NOTIFY, 0, to.x(), to.y());
        m_pointer = to;
        pause(30);
    }
    void press() { fake(XCB_BUTTON_PRESS, 1); pause(30); }
    void release() { fake(XCB_BUTTON_RELEASE, 1); }
    void keyDown(std::uint8_t key) { fake(XCB_KEY_PRESS, key); }
    void keyUp(std::uint8_t key) { fake(XCB_KEY_RELEASE, key); }

    std::uint8_t altKeycode()
    {
        auto mapping = x11().reply(xcb_get_keyboard_mapping(x11().xcb(), 8, 248), xcb_get_keyboard_mapping_reply);
        if (!mapping)
            return 0;
        const int perCode = (*mapping)->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping->get());
        for (int code = 8; code < 256; ++code)
            for (int i = 0; i < perCode; ++i)
                if (syms[(code - 8) * perCode + i] == 0xffe9) // Alt_L
                    return std::uint8_t(code);
        return 0;
    }

    // A point in a client's title bar (openbox draws it above the client), 60 px from its left.
    QPoint titleBar(xcb_window_t window)
    {
        const Rect outer = outerFrame(window);
        return {int(outer.minX()) + 60, int(outer.minY()) + 8};
    }

    std::vector<IssueDemoEvent> named(const QString &name) const
    {
        std::vector<IssueDemoEvent> found;
        for (const auto &event : events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }

    // The frame a layout gives on a monitor, as the drop applies it (root coordinates).
    Rect layoutFrame(WindowAction action, int monitor)
    {
        const auto &geometry = controller->windowManager().screenGeometry();
        for (const auto &snapshot : geometry.snapshots())
            if (snapshot.frame.minX() == monitors[monitor].minX())
                return *WindowLayoutDestination::quantizedFrame(action, geometry.accessibilityRect(snapshot.visibleFrame),
                                                                controller->preferences().snapGap.value());
        return Rect::null();
    }

    QList<Rect> monitors;
    std::vector<X11TestClient> clients;
    std::vector<IssueDemoEvent> events;

private:
    QPoint m_pointer;
};

TEST_F(X11WindowDragTest, XclockToTheLeftEdgeFillsTheLeftHalf)
{
    controller->preferences().windowAnimationsEnabled = false;
    const auto clock = start(desktop().startXclock({200, 250, 200, 160}));
    const QPoint grab = titleBar(clock.window);
    jumpTo(grab);
    press();
    moveTo({grab.x() - 60, grab.y() + 40});
    ASSERT_TRUE(runUntil([&] { return !named("window_drag_started").empty(); })) << desktop().logs().toStdString();
    moveTo({0, int(monitors[0].midY())});
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_target_changed").empty(); }));
    EXPECT_EQ(named("edge_snap_target_changed").back().details.value("action"), "leftHalf");
    release();
    const Rect expected = layoutFrame(WindowAction::leftHalf, 0);
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == expected; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(expected).toStdString();
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_dropped").empty(); }));
    EXPECT_EQ(named("edge_snap_dropped")[0].details.value("succeeded"), "true");
    // openbox ended its move before the drop's request reached it: the frame stays put.
    pause(300);
    EXPECT_EQ(outerFrame(clock.window), expected);
}

TEST_F(X11WindowDragTest, XtermToTheTopLeftCornerKeepsItsSizeSteps)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+300+300")}));
    const QPoint grab = titleBar(term.window);
    jumpTo(grab);
    press();
    moveTo({grab.x() - 40, grab.y() + 20});
    moveTo({2, 2});
    ASSERT_TRUE(runUntil([&] {
        const auto changes = named("edge_snap_target_changed");
        return !changes.empty() && changes.back().details.value("action") == "topLeft";
    })) << desktop().logs().toStdString();
    release();
    const Rect target = layoutFrame(WindowAction::topLeft, 0);
    // An xterm takes whole character cells: its frame starts at the target and falls short of
    // it by less than one cell.
    EXPECT_TRUE(runUntil([&] {
        const Rect frame = outerFrame(term.window);
        return frame.origin == target.origin && frame.width() <= target.width() && frame.height() <= target.height()
               && frame.width() > target.width() - 20 && frame.height() > target.height() - 30;
    })) << toString(outerFrame(term.window)).toStdString() << " vs " << toString(target).toStdString();
}

TEST_F(X11WindowDragTest, AltPressedOnceTheWindowMovesReachesTheDisplayHalf)
{
    controller->preferences().windowAnimationsEnabled = false;
    const std::uint8_t alt = altKeycode();
    ASSERT_NE(alt, 0);
    const auto clock = start(desktop().startXclock({150, 300, 200, 160}));
    const QPoint grab = titleBar(clock.window);
    jumpTo(grab);
    press();
    moveTo({grab.x() + 40, grab.y() + 20});
    ASSERT_TRUE(runUntil([&] { return !named("window_drag_started").empty(); }));
    keyDown(alt);
    const QPoint middleOfRightHalf{int(monitors[0].minX() + monitors[0].width() * 3 / 4), int(monitors[0].midY())};
    moveTo(middleOfRightHalf);
    ASSERT_TRUE(runUntil([&] {
        const auto changes = named("edge_snap_target_changed");
        return !changes.empty() && changes.back().details.value("reach") == "display";
    })) << desktop().logs().toStdString();
    EXPECT_EQ(named("edge_snap_target_changed").back().details.value("action"), "rightHalf");
    release();
    keyUp(alt);
    const Rect expected = layoutFrame(WindowAction::rightHalf, 0);
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == expected; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(expected).toStdString();
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_dropped").empty(); }));
    EXPECT_EQ(named("edge_snap_dropped")[0].details.value("reach"), "display");
}

TEST_F(X11WindowDragTest, WithAnimationsADropOntoTheOtherMonitorIsAShortSampledMove)
{
    controller->preferences().windowAnimationsEnabled = true;
    std::vector<IssueDemoEvent> selected;
    controller->windowManager().setDiagnosticEventHandler([&](const IssueDemoEvent &event) {
        if (event.name == QLatin1String("transition_selected"))
            selected.push_back(event);
    });
    const auto clock = start(desktop().startXclock({150, 300, 200, 160}));
    const QPoint grab = titleBar(clock.window);
    jumpTo(grab);
    press();
    moveTo({grab.x() + 40, grab.y() + 20});
    moveTo({int(monitors[1].maxX()) - 1, int(monitors[1].midY())});
    ASSERT_TRUE(runUntil([&] {
        const auto changes = named("edge_snap_target_changed");
        return !changes.empty() && changes.back().details.value("action") == "rightHalf";
    })) << desktop().logs().toStdString();
    release();
    const Rect expected = layoutFrame(WindowAction::rightHalf, 1);
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == expected; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(expected).toStdString();
    ASSERT_EQ(selected.size(), 1u);
    const QString candidate = selected[0].details.value("candidate");
    EXPECT_TRUE(candidate.startsWith(QLatin1String("sampledAX"))) << candidate.toStdString();
    const qsizetype at = candidate.indexOf(QLatin1String("duration: "));
    ASSERT_GE(at, 0) << candidate.toStdString();
    EXPECT_LE(candidate.mid(at + 10).section(QLatin1Char(','), 0, 0).toDouble(), 0.18) << candidate.toStdString();
    EXPECT_EQ(selected[0].details.value("same_display"), "false");
}

TEST_F(X11WindowDragTest, DragsThatDoNotSnap)
{
    const std::uint8_t alt = altKeycode();
    ASSERT_NE(alt, 0);
    const auto clock = start(desktop().startXclock({150, 300, 200, 160}));
    const Rect before = outerFrame(clock.window);

    // Alt held from the press: openbox does not move the window, so nothing is recognised.
    const QPoint grab = titleBar(clock.window);
    jumpTo(grab);
    keyDown(alt);
    press();
    moveTo({grab.x() + 200, grab.y() + 100});
    release();
    keyUp(alt);
    pause(400);
    EXPECT_EQ(outerFrame(clock.window), before);
    EXPECT_TRUE(named("window_drag_started").empty());
    EXPECT_TRUE(named("edge_snap_dropped").empty());

    // Released off every zone: a move without a placement.
    events.clear();
    jumpTo(grab);
    press();
    moveTo({grab.x() + 150, grab.y() + 120});
    release();
    ASSERT_TRUE(runUntil([&] { return !named("window_drag_finished_without_snap").empty(); }))
        << desktop().logs().toStdString();
    pause(300);
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    EXPECT_EQ(outerFrame(clock.window).origin, (Point{before.minX() + 150, before.minY() + 120}));

    // A press in an xterm's text is no title-bar press.
    events.clear();
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+800+200")}));
    const Rect termFrame = outerFrame(term.window);
    const QPoint text{int(termFrame.midX()), int(termFrame.midY())};
    jumpTo(text);
    press();
    moveTo({text.x() + 80, text.y() + 40});
    release();
    ASSERT_TRUE(runUntil([&] { return !named("window_drag_candidate_rejected").empty(); }));
    EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "outside_title_bar");
    EXPECT_TRUE(named("window_drag_started").empty());
}

TEST_F(X11WindowDragTest, XclockDraggedOutOfTheLeftHalfGetsItsSizeBackUnderThePointer)
{
    controller->preferences().windowAnimationsEnabled = false;
    const auto clock = start(desktop().startXclock({200, 250, 200, 160}));
    const Rect before = outerFrame(clock.window);
    const QPoint grab = titleBar(clock.window);
    jumpTo(grab);
    press();
    moveTo({grab.x() - 60, grab.y() + 40});
    ASSERT_TRUE(runUntil([&] { return !named("window_drag_started").empty(); })) << desktop().logs().toStdString();
    moveTo({0, int(monitors[0].midY())});
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_target_changed").empty(); }));
    release();
    const Rect half = layoutFrame(WindowAction::leftHalf, 0);
    ASSERT_TRUE(runUntil([&] { return outerFrame(clock.window) == half && !named("edge_snap_dropped").empty(); }));
    // The placement's report has remembered the earlier size.
    ASSERT_TRUE(runUntil([&] { return !controller->windowManager().restoreSizes().isEmpty(); }));
    pause(300);

    // Out of the half by its title bar: 60 px from the left edge, 8 px below the top.
    const QPoint grip = titleBar(clock.window);
    jumpTo(grip);
    press();
    // A failure below must not leave the button down for the next test.
    auto released = qScopeGuard([this] { release(); });
    // The move is recognised once a frame read sees openbox follow the pointer: on a loaded
    // machine that may take a few more motions.
    for (int step = 1; step <= 20 && named("drag_restore_size_requested").empty(); ++step) {
        moveTo({grip.x() + 8 * step, grip.y() + 6 * step});
        pause(20);
    }
    ASSERT_TRUE(runUntil([&] { return !named("drag_restore_size_requested").empty(); })) << [&] {
        QStringList names;
        for (const auto &event : events)
            names << event.name + QLatin1Char(' ') + event.details.value(QStringLiteral("reason"));
        return names.join(QStringLiteral(", ")).toStdString();
    }();
    const auto restored = [&] {
        const Rect frame = outerFrame(clock.window);
        return std::abs(frame.width() - before.width()) <= 1 && std::abs(frame.height() - before.height()) <= 1;
    };
    ASSERT_TRUE(runUntil(restored)) << toString(outerFrame(clock.window)).toStdString();

    // openbox moves it on at that size, the grab point under the pointer, until the release.
    for (const QPoint point : {QPoint{grip.x() + 200, grip.y() + 120}, QPoint{grip.x() + 420, grip.y() + 260}}) {
        moveTo(point);
        pause(150);
        const Rect frame = outerFrame(clock.window);
        EXPECT_TRUE(restored()) << toString(frame).toStdString();
        EXPECT_NEAR(frame.minX(), point.x() - 60.0 / half.width() * frame.width(), 3) << toString(frame).toStdString();
        EXPECT_NEAR(frame.minY(), point.y() - 8, 3) << toString(frame).toStdString();
    }
    released.dismiss();
    release();
    pause(200);
    EXPECT_TRUE(restored()) << toString(outerFrame(clock.window)).toStdString();
    EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
}

TEST_F(X11WindowDragTest, OpenboxPutsItsMoveStartSizeBackAtTheNextMotion)
{
    // Why the restore ends openbox's move first: a size written while openbox moves the window
    // lasts only until the next motion.
    controller->mouseInteractions().stop();
    const auto clock = start(desktop().startXclock({200, 250, 200, 160}));
    const Rect before = outerFrame(clock.window);
    const QPoint grab = titleBar(clock.window);
    jumpTo(grab);
    press();
    auto released = qScopeGuard([this] { release(); });
    moveTo({grab.x() + 30, grab.y() + 20});
    ASSERT_TRUE(runUntil([&] { return outerFrame(clock.window).minX() > before.minX() + 20; }));
    X11Requests::moveResize(x11(), clock.window, std::nullopt, Size{300, 260});
    x11().flush();
    const bool resized = runUntil([&] { return outerFrame(clock.window).width() > before.width() + 50; });
    moveTo({grab.x() + 60, grab.y() + 40});
    pause(150);
    released.dismiss();
    release();
    EXPECT_TRUE(resized);
    EXPECT_EQ(outerFrame(clock.window).size, before.size) << toString(outerFrame(clock.window)).toStdString();
}

} // namespace
