#include "x11/app/X11AppWindowFixture.h"

#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Input/MouseInteractionService.h"
#include "App/SettingsSectionContent.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Features/EdgeSnap/Preview/EdgePreviewController.h"
#include "Features/EdgeSnap/Settings/SnapAssignmentChoice.h"
#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditor.h"
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Features/Settings/FeaturePages/FeatureSettingsView.h"
#include "Features/SnapIsland/Settings/SnapIslandCustomizationView.h"
#include "Features/SnapIsland/Settings/SnapIslandSelectionControls.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"

#include <QToolButton>
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandController.h"
#include "Platform/X11/X11PointerEvents.h"
#include "Platform/X11/X11WindowState.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "Shared/Interface/SwitchToggle.h"

#include "x11/X11Shown.h"

#include <xcb/xcb.h>

#include <algorithm>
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
        withOverlayWindows = true;
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (const auto compositor = desktop().startCompositor(); !compositor)
            FAIL() << compositor.error().toStdString();
        auto &service = controller->mouseInteractions();
        service.diagnosticEventHandler = [this](const IssueDemoEvent &event) { events.push_back(event); };
        service.start();
        monitors = desktop().monitors();
        ASSERT_EQ(monitors.size(), 2);
    }

    void TearDown() override
    {
        // A test that stopped mid-drag leaves no button or Alt held on the shared server.
        fake(XCB_BUTTON_RELEASE, 1);
        if (const std::uint8_t alt = altKeycode())
            keyUp(alt);
        pause(50);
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
        // xclock never takes the focus: openbox's frame around it, its frame extents and its
        // place in the client list show it is managed. openbox reparents first and sets the rest
        // after further round trips; until then the window's frame reads as the bare client's.
        EXPECT_TRUE(desktop().waitUntil([&] { return isManaged(client->window); }));
        pause(100);
        return *client;
    }

    bool isManaged(xcb_window_t window)
    {
        auto tree = x().reply(xcb_query_tree(x().xcb(), window), xcb_query_tree_reply);
        if (!tree || (*tree)->parent == x().root())
            return false;
        const auto extents = x().property32(window, x().ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
        if (!extents || extents->size() != 4)
            return false;
        const auto clients = x().property32(x().root(), x().ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        return clients && std::find(clients->begin(), clients->end(), window) != clients->end();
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
    static void pause(int milliseconds) { runFor(std::chrono::milliseconds(milliseconds)); }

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
    void press()
    {
        fake(XCB_BUTTON_PRESS, 1);
        pause(30);
    }
    // Presses and lets the service take the press before the pointer moves on, as a hand's drag
    // does: a press handled only once openbox has moved the window for the motions after it
    // finds the window elsewhere than where it was pressed. Only a rejection of a press here
    // counts: the service may hear an earlier click (a switch on the page) only now.
    void pressToDrag()
    {
        const auto rejectedHere = [&] {
            const QString here =
                QString::asprintf("x=%.1f,y=%.1f", double(m_pointer.x()), monitors[0].height() - double(m_pointer.y()));
            return std::ranges::count_if(named("window_drag_candidate_rejected"), [&](const IssueDemoEvent &event) {
                return event.details.value(QStringLiteral("pointer_cocoa")) == here;
            });
        };
        const auto rejected = rejectedHere();
        fake(XCB_BUTTON_PRESS, 1);
        EXPECT_TRUE(runUntil([&] {
            return dynamic_cast<MouseInteractionService &>(controller->mouseInteractions()).isDragCandidate()
                || rejectedHere() > rejected;
        })) << "the service takes the press";
    }
    void release() { fake(XCB_BUTTON_RELEASE, 1); }
    void keyDown(std::uint8_t key) { fake(XCB_KEY_PRESS, key); }
    void keyUp(std::uint8_t key) { fake(XCB_KEY_RELEASE, key); }

    std::uint8_t altKeycode() { return keycodeOf(0xffe9); } // Alt_L

    // Presses on a window's title bar and moves the pointer by `offset`, then goes on moving a
    // little until the service has recognised the move. openbox moves the frame only once it has
    // handled a motion, so the frame read the service makes for that same motion can still see
    // the old origin (the more so on a loaded machine); reads are rationed before recognition, and
    // a drag that stopped right there would stay unrecognised until its release. A user's drag
    // goes on moving: so does this one, once openbox has moved the frame, as the server shows.
    void startDrag(xcb_window_t window, QPoint offset)
    {
        const Point before = outerFrame(window).origin;
        const QPoint grab = titleBar(window);
        jumpTo(grab);
        pressToDrag();
        moveTo(grab + offset);
        EXPECT_TRUE(runUntil([&] { return outerFrame(window).origin != before; })) << "openbox moves the window";
        const QPoint reached = m_pointer;
        for (int nudge = 1; nudge <= 4 && named("window_drag_started").empty(); ++nudge) {
            moveTo(reached + QPoint(nudge % 2 ? 2 : 0, 0));
            pause(60); // the service reads the frame at most once every 50 ms of event time
        }
        EXPECT_TRUE(runUntil([&] { return !named("window_drag_started").empty(); }))
            << "pressed at " << grab.x() << "," << grab.y() << " on "
            << toString(Rect{before, outerFrame(window).size}).toStdString() << "\n"
            << describeEvents();
    }

    // A point in a client's title bar (openbox draws it above the client), 60 px from its left.
    QPoint titleBar(xcb_window_t window)
    {
        const Rect outer = outerFrame(window);
        return {int(outer.minX()) + 60, int(outer.minY()) + 8};
    }

    // Where the server shows one of the application's overlay panels (root coordinates); the
    // null rectangle while it is not mapped.
    Rect shownPanel(const OverlayPanel &panel)
    {
        const xcb_window_t window = panel.windowNumber();
        if (window == XCB_WINDOW_NONE)
            return Rect::null();
        if (!x11WindowShows(x(), window))
            return Rect::null();
        return outerFrame(window);
    }
    EdgePreviewController &edgePreview() { return dynamic_cast<EdgePreviewController &>(controller->edgePreview()); }
    SnapIslandController &snapIsland() { return dynamic_cast<SnapIslandController &>(controller->snapIsland()); }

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
        return X11AppWindowFixture::layoutFrame(action, monitors[monitor].minX());
    }

    // The service's events so far, one a line, for failure messages.
    std::string describeEvents() const
    {
        QString text;
        for (const auto &event : events) {
            text += event.name;
            for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
                text += QStringLiteral(" %1=%2").arg(it.key(), it.value());
            text += QLatin1Char('\n');
        }
        return text.toStdString();
    }

    // Drags the xclock to the top centre of the left monitor and answers the rows of the island
    // it opens; the pointer goes back down, away from the tiles, before the release, and the
    // island is gone again on return.
    QList<QList<WindowAction>> islandRowsOfADrag(xcb_window_t clock)
    {
        startDrag(clock, {30, 30});
        if (HasFailure())
            return {};
        moveTo({int(monitors[0].midX()), 4});
        EXPECT_TRUE(runUntil([&] { return snapIsland().isShown() && !shownPanel(snapIsland().panel()).isNull(); }))
            << describeEvents();
        const auto rows = snapIsland().model().configuration().actionRows();
        moveTo({int(monitors[0].midX()), int(monitors[0].midY())});
        release();
        EXPECT_TRUE(runUntil([&] { return !named("window_drag_finished_without_snap").empty(); })) << describeEvents();
        EXPECT_TRUE(runUntil([&] { return shownPanel(snapIsland().panel()).isNull(); }));
        EXPECT_TRUE(named("snap_island_dropped").empty());
        return rows;
    }

    QList<Rect> monitors;
    std::vector<X11TestClient> clients;
    std::vector<IssueDemoEvent> events;

private:
    QPoint m_pointer;
};

TEST_F(X11WindowDragTest, XclockToTheLeftEdgeShowsThePreviewAndFillsTheLeftHalf)
{
    controller->preferences().windowAnimationsEnabled = false;
    controller->preferences().snapGap = 8;
    const auto clock = start(desktop().startXclock({200, 250, 200, 160}));
    startDrag(clock.window, {-60, 40});
    ASSERT_FALSE(HasFailure());
    moveTo({0, int(monitors[0].midY())});
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_target_changed").empty(); }));
    EXPECT_EQ(named("edge_snap_target_changed").back().details.value("action"), "leftHalf");
    // Before the release the preview panel is on screen where the window will go.
    const Rect expected = layoutFrame(WindowAction::leftHalf, 0);
    ASSERT_EQ(expected.minX(), monitors[0].minX() + 8);
    EXPECT_TRUE(runUntil([&] { return shownPanel(edgePreview().panel()) == expected; }))
        << toString(shownPanel(edgePreview().panel())).toStdString() << " != " << toString(expected).toStdString();
    EXPECT_NE(outerFrame(clock.window), expected);
    release();
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == expected; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(expected).toStdString();
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_dropped").empty(); }));
    EXPECT_EQ(named("edge_snap_dropped")[0].details.value("succeeded"), "true");
    // openbox ended its move before the drop's request reached it: the frame stays put.
    pause(300);
    EXPECT_EQ(outerFrame(clock.window), expected);
    EXPECT_TRUE(shownPanel(edgePreview().panel()).isNull());
}

TEST_F(X11WindowDragTest, EdgeSnapSwitchedOffOnItsPageLeavesTheXclockWhereItWasDropped)
{
    controller->preferences().windowAnimationsEnabled = false;
    controller->preferences().snapGap = 8;
    // The Edge Snap page on the right monitor, its switch clicked as a user clicks it.
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    auto window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    QWidget *content = makeSettingsSectionContent(SettingsSection::edgeSnap, *controller, environment);
    auto *page = qobject_cast<FeatureSettingsView *>(content);
    ASSERT_NE(page, nullptr);
    column->addWidget(content);
    window->setGeometry(int(monitors[1].minX()) + 20, 60, int(monitors[1].width()) - 80, 600);
    window->show();
    window->activateWindow();
    SwitchToggle *toggle = page->enableSwitch();
    // Shown, active, and where the server has it: the switch's position is then the screen's.
    ASSERT_TRUE(runUntil([&] {
        return toggle->isVisible() && window->isActiveWindow()
            && outerFrame(xcb_window_t(window->winId())).origin
            == Point{double(window->frameGeometry().x()), double(window->frameGeometry().y())};
    })) << toString(outerFrame(xcb_window_t(window->winId()))).toStdString()
        << " " << window->frameGeometry().x() << "," << window->frameGeometry().y();
    const auto clickSwitch = [&](bool expected) {
        click(toggle->mapToGlobal(toggle->rect().center()));
        return runUntil([&] { return controller->preferences().edgeSnapEnabled.value() == expected; });
    };
    ASSERT_TRUE(controller->preferences().edgeSnapEnabled.value());
    ASSERT_TRUE(clickSwitch(false));

    // Off: dropped at the left edge, the clock stays where openbox left it.
    const auto clock = start(desktop().startXclock({200, 250, 200, 160}));
    const Rect half = layoutFrame(WindowAction::leftHalf, 0);
    events.clear();
    startDrag(clock.window, {-60, 40});
    ASSERT_FALSE(HasFailure());
    moveTo({0, int(monitors[0].midY())});
    release();
    ASSERT_TRUE(runUntil([&] { return !named("window_drag_finished_without_snap").empty(); })) << describeEvents();
    const Rect dropped = outerFrame(clock.window);
    pause(300);
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    EXPECT_EQ(outerFrame(clock.window), dropped);
    EXPECT_NE(dropped, half);

    // On again: the same drag fills the left half.
    ASSERT_TRUE(clickSwitch(true));
    events.clear();
    startDrag(clock.window, {120, 40});
    ASSERT_FALSE(HasFailure());
    moveTo({0, int(monitors[0].midY())});
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_target_changed").empty(); })) << describeEvents();
    release();
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == half; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(half).toStdString();
}

TEST_F(X11WindowDragTest, XclockToTheTopCentreOpensTheIslandWhoseRightThirdTileIsDropped)
{
    controller->preferences().windowAnimationsEnabled = false;
    const auto clock = start(desktop().startXclock({400, 300, 200, 160}));
    startDrag(clock.window, {30, -30});
    ASSERT_FALSE(HasFailure());
    moveTo({int(monitors[0].midX()), 4});
    ASSERT_TRUE(runUntil([&] { return snapIsland().isShown() && !shownPanel(snapIsland().panel()).isNull(); }))
        << describeEvents();

    // The rightThird tile's centre, from the island's own layout (Cocoa space, y up).
    const auto &island = snapIsland();
    const auto rows = island.model().configuration().actionRows();
    Rect tile = Rect::null();
    for (qsizetype row = 0; row < rows.size(); ++row)
        if (const qsizetype column = rows[row].indexOf(WindowAction::rightThird); column >= 0)
            tile = SnapIslandLayout::cellFrame(row, column, island.frame(), island.model().presentation(),
                                               island.model().configuration());
    ASSERT_FALSE(tile.isNull());
    const double primaryHeight = monitors[0].height();
    moveTo({int(tile.midX()), int(primaryHeight - tile.midY())});
    ASSERT_TRUE(runUntil([&] {
        const auto changes = named("snap_island_target_changed");
        return !changes.empty() && changes.back().details.value("action") == "rightThird";
    })) << describeEvents();
    const Rect expected = layoutFrame(WindowAction::rightThird, 0);
    EXPECT_TRUE(runUntil([&] { return shownPanel(edgePreview().panel()) == expected; }))
        << toString(shownPanel(edgePreview().panel())).toStdString() << " != " << toString(expected).toStdString();
    release();
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == expected; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(expected).toStdString();
    ASSERT_TRUE(runUntil([&] { return !named("snap_island_dropped").empty(); })) << describeEvents();
    EXPECT_EQ(named("snap_island_dropped")[0].details.value("action"), "rightThird");
    EXPECT_EQ(named("snap_island_dropped")[0].details.value("succeeded"), "true");
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    EXPECT_TRUE(runUntil([&] { return shownPanel(snapIsland().panel()).isNull(); }));
}

TEST_F(X11WindowDragTest, MaximizeRemovedOnTheSnapIslandPageLeavesTheIslandUntilUndone)
{
    controller->preferences().windowAnimationsEnabled = false;
    const QList<WindowAction> defaults = SnapIslandLayout::actions();
    const qsizetype maximizeAt = defaults.indexOf(WindowAction::maximize);
    ASSERT_GE(maximizeAt, 0);

    // The Snap Island page on the right monitor, its controls clicked as a user clicks them.
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    auto window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    auto *page = qobject_cast<FeatureSettingsView *>(
        makeSettingsSectionContent(SettingsSection::snapIsland, *controller, environment));
    ASSERT_NE(page, nullptr);
    column->addWidget(page);
    window->setGeometry(int(monitors[1].minX()) + 20, 60, int(monitors[1].width()) - 80, 700);
    window->show();
    window->activateWindow();
    auto *editor =
        dynamic_cast<SnapIslandCustomizationView *>(page->entryView(FeaturePageEntryKind::islandCustomization));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->editingTitle(), QStringLiteral("Edit layouts (19)"));
    const auto tileOf = [editor](WindowAction action) -> SnapIslandLayoutTile * {
        for (SnapIslandLayoutTile *tile : editor->tiles())
            if (tile->action() == action)
                return tile;
        return nullptr;
    };
    ASSERT_TRUE(clickWidget(editor->editingArea().arrow(), page->scrollArea()));
    ASSERT_TRUE(runUntil([&] {
        return editor->editingArea().isExpanded() && tileOf(WindowAction::maximize)
            && tileOf(WindowAction::maximize)->isVisible();
    }));
    ASSERT_TRUE(clickWidget(*tileOf(WindowAction::maximize), page->scrollArea()));
    ASSERT_TRUE(runUntil([&] { return tileOf(WindowAction::maximize)->isSelectedTile(); }));
    // Outside practice the selection controls are the page's, pinned under its scroll area.
    auto *controls = page->inspector() ? page->inspector()->findChild<SnapIslandSelectionControls *>() : nullptr;
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(runUntil([&] { return controls->selectedTitle() == QStringLiteral("Maximize"); }))
        << controls->selectedTitle().toStdString();
    ASSERT_TRUE(clickWidget(*controls->removeButton()));
    ASSERT_TRUE(runUntil([&] { return controls->undoRow()->isVisible(); }));
    EXPECT_EQ(controls->undoText(), QStringLiteral("Removed Maximize"));
    EXPECT_FALSE(controller->preferences().snapIslandConfiguration.value().actions().contains(WindowAction::maximize));
    EXPECT_EQ(editor->editingTitle(), QStringLiteral("Edit layouts (18)"));

    // The island of a drag offers every layout but Maximize.
    const auto clock = start(desktop().startXclock({400, 300, 200, 160}));
    QList<WindowAction> offered;
    for (const auto &row : islandRowsOfADrag(clock.window))
        offered += row;
    ASSERT_FALSE(HasFailure());
    QList<WindowAction> withoutMaximize = defaults;
    withoutMaximize.removeAt(maximizeAt);
    EXPECT_EQ(offered, withoutMaximize);

    // Undo puts it back where it was, on the page and in the island.
    window->activateWindow();
    ASSERT_TRUE(clickWidget(*controls->undoButton()));
    ASSERT_TRUE(
        runUntil([&] { return controller->preferences().snapIslandConfiguration.value().actions() == defaults; }));
    EXPECT_EQ(editor->editingTitle(), QStringLiteral("Edit layouts (19)"));
    EXPECT_TRUE(runUntil([&] { return !controls->undoRow()->isVisible(); }));
    offered.clear();
    events.clear();
    for (const auto &row : islandRowsOfADrag(clock.window))
        offered += row;
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(offered, defaults);

    // Return on a focused tile selects it and moves the keyboard focus to the position pop-up.
    window->activateWindow();
    SnapIslandLayoutTile *rightHalf = tileOf(WindowAction::rightHalf);
    ASSERT_NE(rightHalf, nullptr);
    ASSERT_TRUE(clickWidget(*rightHalf, page->scrollArea()));
    ASSERT_TRUE(runUntil([&] {
        return QApplication::focusWidget() == tileOf(WindowAction::rightHalf)
            && controls->selectedTitle() == QStringLiteral("Right Half");
    }));
    typeChord({0xff0d}); // Return
    EXPECT_TRUE(runUntil([&] {
        return QApplication::focusWidget() == controls->positionButton() && controls->positionButton()->hasFocus()
            && !page->islandState().islandPositionFocusRequest;
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    EXPECT_EQ(controls->positionButton()->deliveredFocusRequest().has_value(), true);
}

TEST_F(X11WindowDragTest, XtermToTheTopLeftCornerKeepsItsSizeSteps)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+300+300")}));
    startDrag(term.window, {-40, 20});
    ASSERT_FALSE(HasFailure());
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
    })) << toString(outerFrame(term.window)).toStdString()
        << " vs " << toString(target).toStdString();
}

// With the right monitor primary the accessibility space starts at its top left: the pointer at
// that monitor's left edge is there, not past its right edge.
TEST_F(X11WindowDragTest, WithTheRightMonitorPrimaryAnXtermAtItsLeftEdgeTakesItsLeftHalf)
{
    controller->preferences().windowAnimationsEnabled = false;
    ASSERT_TRUE(desktop().setRightMonitorPrimary(true));
    const auto restore = qScopeGuard([&] { EXPECT_TRUE(desktop().setRightMonitorPrimary(false)); });
    const Rect right = monitors[1];
    const auto &geometry = controller->windowManager().screenGeometry();
    // The service follows the change: the left monitor now lies left of the origin.
    ASSERT_TRUE(runUntil([&] {
        return std::ranges::any_of(geometry.snapshots(),
                                   [&](const auto &s) { return s.frame.minX() == -right.minX(); });
    }));
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+900+300")}));
    startDrag(term.window, {-40, 20});
    ASSERT_FALSE(HasFailure());
    moveTo({int(right.minX()) + 1, int(right.midY())});
    ASSERT_TRUE(runUntil([&] {
        const auto changes = named("edge_snap_target_changed");
        return !changes.empty() && changes.back().details.value("action") == "leftHalf";
    })) << describeEvents();
    const Rect target = layoutFrame(WindowAction::leftHalf, 0).offsetBy(right.minX(), 0); // root coordinates
    EXPECT_TRUE(runUntil([&] { return shownPanel(edgePreview().panel()) == target; }))
        << toString(shownPanel(edgePreview().panel())).toStdString() << " != " << toString(target).toStdString();
    release();
    // Whole character cells: the frame starts at the target and falls short of it by less than
    // one cell.
    EXPECT_TRUE(runUntil([&] {
        const Rect frame = outerFrame(term.window);
        return frame.origin == target.origin && frame.width() <= target.width() && frame.width() > target.width() - 20;
    })) << toString(outerFrame(term.window)).toStdString()
        << " vs " << toString(target).toStdString();
}

// The pointer recording ends mid-drag (the server closes its connection): the service hears the
// interruption, and the next drag is recorded and snaps.
TEST_F(X11WindowDragTest, ARecordingKilledMidDragIsReportedAndTheNextDragSnaps)
{
    controller->preferences().windowAnimationsEnabled = false;
    auto *recording = dynamic_cast<X11PointerEvents *>(platform->controllerPlatform().pointerEvents);
    ASSERT_NE(recording, nullptr);
    const auto clock = start(desktop().startXclock({200, 250, 200, 160}));
    startDrag(clock.window, {-60, 40});
    ASSERT_FALSE(HasFailure());
    const auto contexts = recording->recordingContexts();
    ASSERT_EQ(contexts.size(), 1u);
    xcb_kill_client(x().xcb(), contexts.front());
    x().flush();
    ASSERT_TRUE(runUntil([&] { return !named("pointer_monitor_recovered").empty(); })) << describeEvents();
    auto &service = dynamic_cast<MouseInteractionService &>(controller->mouseInteractions());
    EXPECT_TRUE(service.pointerMonitor().isRunning());
    EXPECT_FALSE(service.isDragCandidate()) << "the interrupted drag ended";
    // Recorded anew once the server has enabled the new context.
    ASSERT_TRUE(runUntil([&] { return recording->recordingContexts().size() == 1; }));
    release();
    pause(100);

    events.clear();
    startDrag(clock.window, {-40, 30});
    ASSERT_FALSE(HasFailure());
    moveTo({0, int(monitors[0].midY())});
    ASSERT_TRUE(runUntil([&] {
        const auto changes = named("edge_snap_target_changed");
        return !changes.empty() && changes.back().details.value("action") == "leftHalf";
    })) << describeEvents();
    release();
    const Rect expected = layoutFrame(WindowAction::leftHalf, 0);
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == expected; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(expected).toStdString();
}

TEST_F(X11WindowDragTest, AltPressedOnceTheWindowMovesReachesTheDisplayHalf)
{
    controller->preferences().windowAnimationsEnabled = false;
    const std::uint8_t alt = altKeycode();
    ASSERT_NE(alt, 0);
    const auto clock = start(desktop().startXclock({150, 300, 200, 160}));
    startDrag(clock.window, {40, 20});
    ASSERT_FALSE(HasFailure());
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

// Under the compositor the drop glides the window's image, capped at 0.18 s.
TEST_F(X11WindowDragTest, WithAnimationsADropOntoTheOtherMonitorIsAShortProxyMove)
{
    controller->preferences().windowAnimationsEnabled = true;
    std::vector<IssueDemoEvent> selected;
    controller->windowManager().setDiagnosticEventHandler([&](const IssueDemoEvent &event) {
        if (event.name == QLatin1String("transition_selected"))
            selected.push_back(event);
    });
    const auto clock = start(desktop().startXclock({150, 300, 200, 160}));
    startDrag(clock.window, {40, 20});
    ASSERT_FALSE(HasFailure());
    moveTo({int(monitors[1].maxX()) - 1, int(monitors[1].midY())});
    ASSERT_TRUE(runUntil([&] {
        const auto changes = named("edge_snap_target_changed");
        return !changes.empty() && changes.back().details.value("action") == "rightHalf";
    })) << describeEvents();
    release();
    const Rect expected = layoutFrame(WindowAction::rightHalf, 1);
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == expected; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(expected).toStdString();
    ASSERT_EQ(selected.size(), 1u);
    const QString candidate = selected[0].details.value("candidate");
    EXPECT_TRUE(candidate.startsWith(QLatin1String("compositor"))) << candidate.toStdString();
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

    // Released off every zone, once openbox has the window there: a move without a placement.
    events.clear();
    startDrag(clock.window, {40, 30});
    ASSERT_FALSE(HasFailure());
    moveTo({grab.x() + 150, grab.y() + 120});
    const Point dropped{before.minX() + 150, before.minY() + 120};
    ASSERT_TRUE(runUntil([&] { return outerFrame(clock.window).origin == dropped; }));
    release();
    ASSERT_TRUE(runUntil([&] { return !named("window_drag_finished_without_snap").empty(); })) << describeEvents();
    pause(300);
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    EXPECT_EQ(outerFrame(clock.window).origin, dropped);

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
    startDrag(clock.window, {-60, 40});
    ASSERT_FALSE(HasFailure());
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
    pressToDrag();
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

TEST_F(X11WindowDragTest, ZoneEditorGivesTheLeftEdgeTheLeftThirdAndTheXclockFillsIt)
{
    controller->preferences().windowAnimationsEnabled = false;
    controller->preferences().snapGap = 8;
    // The Edge Snap page on the right monitor, edited as a user edits it.
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    auto window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    QWidget *content = makeSettingsSectionContent(SettingsSection::edgeSnap, *controller, environment);
    column->addWidget(content);
    window->setGeometry(int(monitors[1].minX()) + 20, 40, int(monitors[1].width()) - 80, 700);
    window->show();
    window->activateWindow();
    auto *map = content->findChild<SnapZoneMap *>();
    ASSERT_NE(map, nullptr);
    auto *area = content->findChild<QScrollArea *>();
    SnapZoneEditorPane &pane = map->editorPane();

    // "Left edge" from the zone picker's menu.
    QComboBox &picker = pane.zonePicker();
    ASSERT_TRUE(clickWidget(picker, area));
    QAbstractItemView *list = picker.view();
    const int row = picker.findData(rawValue(EdgeSnapZone::left));
    const auto itemCentre = [&] {
        return list->viewport()->mapToGlobal(list->visualRect(list->model()->index(row, 0)).center());
    };
    std::optional<QPoint> seen;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] {
        if (!list->isVisible() || QApplication::widgetAt(itemCentre()) != list->viewport()
            || !x11WindowShows(x(), xcb_window_t(list->window()->winId()))) {
            seen.reset();
            return false;
        }
        if (seen != itemCentre()) {
            seen = itemCentre();
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(150);
    })) << "the zone menu opens";
    click(itemCentre());
    ASSERT_TRUE(runUntil([&] { return map->selectedZone() == EdgeSnapZone::left && !list->isVisible(); }));

    // "Thirds", then "Left Third".
    ASSERT_TRUE(runUntil([&] {
        auto *editor = pane.assignmentEditor();
        return editor && editor->zone() == EdgeSnapZone::left && editor->familyPicker();
    }));
    ASSERT_TRUE(clickWidget(*pane.assignmentEditor()->familyPicker()->segment(1), area));
    ASSERT_TRUE(runUntil([&] { return pane.assignmentEditor()->choice(QStringLiteral("leftThird")) != nullptr; }));
    ASSERT_TRUE(clickWidget(*pane.assignmentEditor()->choice(QStringLiteral("leftThird")), area));
    ASSERT_TRUE(runUntil([&] {
        return controller->preferences().edgeSnapAssignments.value().assignment(EdgeSnapZone::left)
            == EdgeSnapZoneAssignment::layout(WindowAction::leftThird);
    }));
    EXPECT_TRUE(runUntil([&] { return pane.summaryLabel().text() == QStringLiteral("Left Third"); }));

    // The clock dragged by its title bar to the left edge fills the left third, with the gap.
    const auto clock = start(desktop().startXclock({200, 250, 200, 160}));
    const Rect third = layoutFrame(WindowAction::leftThird, 0);
    ASSERT_EQ(third.minX(), monitors[0].minX() + 8);
    events.clear();
    startDrag(clock.window, {-60, 40});
    ASSERT_FALSE(HasFailure());
    moveTo({0, int(monitors[0].midY())});
    ASSERT_TRUE(runUntil([&] { return !named("edge_snap_target_changed").empty(); })) << describeEvents();
    EXPECT_EQ(named("edge_snap_target_changed").back().details.value("action"), "leftThird");
    release();
    EXPECT_TRUE(runUntil([&] { return outerFrame(clock.window) == third; }))
        << toString(outerFrame(clock.window)).toStdString() << " != " << toString(third).toStdString();
}

} // namespace
