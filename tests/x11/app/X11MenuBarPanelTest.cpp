#include "x11/app/X11AppWindowFixture.h"

#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "App/SettingsSectionContent.h"
#include "Features/Layouts/Views/CaptionRow.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"
#include "Shared/Interface/SemanticColors.h"

#include "x11/X11SettingsManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QEnterEvent>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <xcb/xfixes.h>

using namespace Vorazar;

namespace {

class X11MenuBarPanelTest : public X11AppWindowFixture {
protected:
    // Whether the server shows the widget's window on top at its centre. Qt counts a window
    // as visible once it asked for the map; openbox maps and places it later, the later the
    // more loaded the machine is, and a click before that lands on whatever is below.
    bool serverShowsAtItsCentre(const QWidget *widget)
    {
        const QPoint centre = centreOf(widget);
        auto under = x().reply(xcb_translate_coordinates(x().xcb(), x().root(), x().root(), std::int16_t(centre.x()),
                                                         std::int16_t(centre.y())),
                               xcb_translate_coordinates_reply);
        if (!under || (*under)->child == XCB_WINDOW_NONE)
            return false;
        // The root's child that holds the widget's window: openbox's frame or the window itself.
        xcb_window_t window = xcb_window_t(widget->window()->winId());
        for (;;) {
            auto tree = x().reply(xcb_query_tree(x().xcb(), window), xcb_query_tree_reply);
            if (!tree)
                return false;
            if ((*tree)->parent == x().root())
                break;
            window = (*tree)->parent;
        }
        return (*under)->child == window;
    }
    void clickWhenShown(const QWidget *widget)
    {
        ASSERT_TRUE(runUntil([&] { return serverShowsAtItsCentre(widget); }))
            << desktop().describeWindows().toStdString();
        click(centreOf(widget));
    }

    // In root pixels.
    static QPoint centreOf(const QWidget *widget) { return rootPoint(widget->mapToGlobal(widget->rect().center())); }
};

// Counts the times a widget is shown and painted.
class ShowsAndPaints : public QObject {
public:
    explicit ShowsAndPaints(QWidget *widget) { widget->installEventFilter(this); }
    int shows = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        shows += event->type() == QEvent::Show;
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(X11MenuBarPanelTest, TheLauncherOpensThePanelWhoseButtonsArrangeTheXterm)
{
    const QList<Rect> monitors = desktop().monitors();
    ASSERT_EQ(monitors.size(), 2);
    auto term = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+200+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == term->window; }));

    MenuBarExtra extra(menuBarExtraServices(*controller), platform->keyboardLayout(), false, {},
                       MenuBarExtra::Host::launcherWindow);
    extra.start();
    const QScrollArea &scroll = *extra.panel()->scrollArea();
    // The target's row changes the column's height after the panel's first layout; no frame shows
    // a scroll bar for it.
    ShowsAndPaints bar(scroll.verticalScrollBar());
    ASSERT_TRUE(runUntil([&] { return extra.launcher()->isVisible() && extra.launcher()->isActiveWindow() == false; }));
    clickWhenShown(extra.launcher());
    ASSERT_TRUE(runUntil([&] { return extra.panel()->isVisible(); }));
    ASSERT_TRUE(runUntil([&] { return controller->menuTarget.value().has_value(); })) << "the xterm is the target";
    EXPECT_TRUE(runUntil([&] { return scroll.viewport()->height() == scroll.widget()->sizeHint().height(); }))
        << scroll.viewport()->height() << " for " << scroll.widget()->sizeHint().height();
    EXPECT_FALSE(scroll.verticalScrollBar()->isVisible()) << "the first opening fits";
    EXPECT_EQ(bar.shows, 0);
    EXPECT_EQ(bar.paints, 0);
    // Mapped on the server, and openbox has handled everything before a request sent now: a
    // focus it gave the panel on its map would show by then.
    const auto panelWindow = xcb_window_t(extra.panel()->window()->winId());
    ASSERT_TRUE(runUntil([&] {
        auto attributes = x().reply(xcb_get_window_attributes(x().xcb(), panelWindow), xcb_get_window_attributes_reply);
        return attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
    }));
    const auto handled = desktop().awaitWindowManagerRoundTrip();
    ASSERT_TRUE(handled) << handled.error().toStdString();
    EXPECT_EQ(activeWindow(), term->window) << "the panel never becomes the active window";

    clickWhenShown(extra.panel()->layoutGrid()->button(WindowAction::leftHalf));
    EXPECT_TRUE(runUntil([&] {
        const Rect frame = outerFrame(term->window);
        return std::abs(frame.minX() - monitors[0].minX()) < 16 && frame.width() > monitors[0].width() / 2 - 32;
    })) << desktop().describeWindows().toStdString();
    EXPECT_TRUE(extra.panel()->isVisible()) << "a layout keeps the panel open";
    // The clicked tile keeps no highlight: the tile under the pointer is the one named.
    MenuGlyphButton *maximize = extra.panel()->layoutGrid()->button(WindowAction::maximize);
    const QPoint over = centreOf(maximize);
    xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(over.x()),
                        std::int16_t(over.y()), 0);
    x().flush();
    EXPECT_TRUE(runUntil([&] { return extra.panel()->captionRow()->titleText() == QStringLiteral("Maximize"); }))
        << extra.panel()->captionRow()->titleText().toStdString();
    EXPECT_TRUE(maximize->isHighlighted());
    EXPECT_FALSE(extra.panel()->layoutGrid()->button(WindowAction::leftHalf)->isHighlighted());

    clickWhenShown(extra.panel()->workspaceButton(WindowAction::nextDisplay));
    EXPECT_TRUE(runUntil([&] { return outerFrame(term->window).minX() >= monitors[1].minX(); }))
        << desktop().describeWindows().toStdString();
    EXPECT_EQ(activeWindow(), term->window);

    // Outside the panel and the launcher: the panel closes and so does the menu session.
    click(QPoint(monitors[0].minX() + 40, int(monitors[0].maxY()) - 40));
    EXPECT_TRUE(runUntil([&] { return !extra.panel()->isVisible(); }));
    EXPECT_FALSE(controller->windowManager().excludesOwnProcess());

    extra.stop();
    ASSERT_TRUE(desktop().killClient(*term));
}

// As scripts/run has it: tint2's tray holds the icon. A click opens the panel; after a tile is
// clicked, the tile under the pointer is the one highlighted and named.
TEST_F(X11MenuBarPanelTest, TheTrayIconOpensThePanelWhoseHoverFollowsThePointer)
{
    auto panel = desktop().startPanel();
    ASSERT_TRUE(panel) << panel.error().toStdString();
    auto term = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+200+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == term->window; }));

    MenuBarExtra extra(menuBarExtraServices(*controller), platform->keyboardLayout(), false, {},
                       MenuBarExtra::Host::trayIcon);
    extra.start();
    ASSERT_NE(extra.trayIcon(), nullptr);
    // The tray embeds the icon in the panel along the bottom.
    const double panelTop = desktop().monitors()[0].maxY() - 40;
    ASSERT_TRUE(runUntil([&] { return extra.trayIcon()->geometry().top() > panelTop; }))
        << extra.trayIcon()->geometry().top() << "\n"
        << desktop().describeWindows().toStdString();
    const QRect icon = extra.trayIcon()->geometry();
    click(icon.center());
    ASSERT_TRUE(runUntil([&] { return extra.panel()->isVisible(); })) << desktop().describeWindows().toStdString();
    ASSERT_TRUE(runUntil([&] { return controller->menuTarget.value().has_value(); })) << "the xterm is the target";
    EXPECT_LT(extra.panel()->frameGeometry().bottom(), icon.top()) << "a tray at the bottom opens upwards";

    clickWhenShown(extra.panel()->layoutGrid()->button(WindowAction::leftHalf));
    MenuGlyphButton *maximize = extra.panel()->layoutGrid()->button(WindowAction::maximize);
    const QPoint over = centreOf(maximize);
    xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(over.x()),
                        std::int16_t(over.y()), 0);
    x().flush();
    EXPECT_TRUE(runUntil([&] { return extra.panel()->captionRow()->titleText() == QStringLiteral("Maximize"); }))
        << extra.panel()->captionRow()->titleText().toStdString();
    EXPECT_FALSE(extra.panel()->layoutGrid()->button(WindowAction::leftHalf)->isHighlighted());

    extra.stop();
    ASSERT_TRUE(desktop().killClient(*term));
    ASSERT_TRUE(desktop().stopPanel());
}

// Where the tray's own message would not show, the note of ours says it: above tint2's panel,
// inside the work area the panel leaves, never over the tray icon, whichever monitor is primary.
// The frame is the server's.
TEST_F(X11MenuBarPanelTest, TheNoteShowsInsideTheWorkAreaBesideThePanel)
{
    auto panel = desktop().startPanel();
    ASSERT_TRUE(panel) << panel.error().toStdString();
    MenuBarExtra::Services services = menuBarExtraServices(*controller);
    services.trayMessagesShow = [] { return false; };
    MenuBarExtra extra(std::move(services), platform->keyboardLayout(), false, {}, MenuBarExtra::Host::trayIcon);
    extra.start();
    ASSERT_NE(extra.trayIcon(), nullptr);
    const Rect monitor = desktop().monitors()[0];
    const auto workArea = [&] {
        const auto area = x().property32(x().root(), x().ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
        return area && area->size() >= 4 ? QRect(int((*area)[0]), int((*area)[1]), int((*area)[2]), int((*area)[3]))
                                         : QRect();
    };
    // The panel reserves its strip and the tray embeds the icon in it.
    const auto panelShown = [&] {
        return workArea().height() < monitor.height() && extra.trayIcon()->geometry().top() > workArea().bottom();
    };
    ASSERT_TRUE(runUntil(panelShown)) << desktop().describeWindows().toStdString();
    // tint2 starts over on a change of monitors: its tray selection is let go and taken again.
    auto watch = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(watch);
    const auto *xfixes = xcb_get_extension_data((*watch)->xcb(), &xcb_xfixes_id);
    ASSERT_TRUE(xfixes && xfixes->present);
    ASSERT_TRUE((*watch)->reply(xcb_xfixes_query_version((*watch)->xcb(), 5, 0), xcb_xfixes_query_version_reply));
    const xcb_atom_t tray = (*watch)->atom("_NET_SYSTEM_TRAY_S" + std::to_string((*watch)->screenNumber()));
    xcb_xfixes_select_selection_input((*watch)->xcb(), (*watch)->root(), tray,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    ASSERT_TRUE((*watch)->reply(xcb_get_input_focus((*watch)->xcb()), xcb_get_input_focus_reply));
    bool trayTakenAgain = false;
    const auto trayRestarted = [&] {
        while (xcb_generic_event_t *event = xcb_poll_for_event((*watch)->xcb())) {
            if ((event->response_type & 0x7f) == xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
                const auto *notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
                trayTakenAgain = trayTakenAgain || notify->owner != XCB_WINDOW_NONE;
            }
            free(event);
        }
        return trayTakenAgain;
    };

    // The right monitor made primary: Qt lists its screens anew, and the note is asked for once
    // the new panel's tray holds the icon again.
    ASSERT_TRUE(desktop().setRightMonitorPrimary(true));
    const auto restored = qScopeGuard([&] { EXPECT_TRUE(desktop().setRightMonitorPrimary(false)); });
    ASSERT_TRUE(runUntil([&] {
        return QGuiApplication::primaryScreen()->geometry().x() > 0 && trayRestarted() && panelShown();
    })) << desktop().describeWindows().toStdString();
    controller->windowManager().placementRefused.send({QStringLiteral(
        "The window manager did not put the window there: a text long enough to wrap onto several lines, as the "
        "held shortcuts' message does.")});
    // The refusal is passed on once the window manager was looked at and answered.
    ASSERT_TRUE(runUntil([&] { return extra.note() != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return extra.note()->isVisible() && serverShowsAtItsCentre(extra.note()); }))
        << desktop().describeWindows().toStdString();
    const xcb_window_t noteWindow = xcb_window_t(extra.note()->winId());
    auto geometry = x().reply(xcb_get_geometry(x().xcb(), noteWindow), xcb_get_geometry_reply);
    auto origin =
        x().reply(xcb_translate_coordinates(x().xcb(), noteWindow, x().root(), 0, 0), xcb_translate_coordinates_reply);
    ASSERT_TRUE(geometry && origin);
    const QRect note((*origin)->dst_x, (*origin)->dst_y, (*geometry)->width, (*geometry)->height);
    const QRect icon = extra.trayIcon()->geometry();
    EXPECT_TRUE(workArea().contains(note))
        << note.x() << "," << note.y() << " " << note.width() << "x" << note.height();
    EXPECT_FALSE(note.intersects(icon));
    EXPECT_GE(note.right(), icon.left()) << "by the icon's side of the screen";

    extra.stop();
    ASSERT_TRUE(desktop().stopPanel());
}

// The desktop's settings daemon turning animations off is reduce motion for the whole
// application: the motion rules read it, and the panel's tiles jump instead of gliding.
TEST_F(X11MenuBarPanelTest, TheDesktopsSettingsManagerTurnsReduceMotionOn)
{
    auto managerConnection = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(managerConnection);
    Testing::X11SettingsManager manager(std::move(*managerConnection));
    const auto reduces = [&] { return controller->windowManager().interactionBackend().reduceMotion(); };
    EXPECT_FALSE(reduces()) << "no settings manager";
    manager.start(Testing::xsettingsBlob({{"Gtk/EnableAnimations", 0}}));
    ASSERT_TRUE(runUntil(reduces));

    MenuBarExtra extra(menuBarExtraServices(*controller), platform->keyboardLayout(), false, {},
                       MenuBarExtra::Host::launcherWindow);
    extra.start();
    extra.togglePanel();
    ASSERT_TRUE(runUntil([&] { return extra.panel()->isVisible(); }));
    EXPECT_TRUE(extra.panel()->reducesMotion());
    MenuGlyphButton *left = extra.panel()->layoutGrid()->button(WindowAction::leftHalf);
    const QColor resting = left->plateColor();
    QEnterEvent enter(QPointF(5, 5), left->mapToGlobal(QPointF(5, 5)), left->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(left, &enter);
    ASSERT_TRUE(left->isHighlighted());
    EXPECT_NE(left->plateColor(), resting);
    EXPECT_EQ(left->plateColor().name(), SemanticColors::accent(left->palette()).name()) << "at once, no glide";

    manager.publish(Testing::xsettingsBlob({{"Gtk/EnableAnimations", 1}}));
    EXPECT_TRUE(runUntil([&] { return !reduces(); }));
    extra.stop();
}

// openbox reparents the launcher and places the frame afterwards; Qt asks where its window is
// in between when openbox stalls there, as on a loaded machine. The launcher still learns its
// real place, so clicks and the panel's anchor find it.
TEST_F(X11MenuBarPanelTest, ALauncherMappedWhileTheWindowManagerStallsKnowsWhereItIs)
{
    MenuBarExtra extra(menuBarExtraServices(*controller), platform->keyboardLayout(), false, {},
                       MenuBarExtra::Host::launcherWindow);
    // The desktop's own openbox, through the desktop, which signals only the group it started.
    X11TestDesktop &windowManagerHost = desktop();
    windowManagerHost.pauseWindowManager(true);
    QTimer::singleShot(400, [&windowManagerHost] { windowManagerHost.pauseWindowManager(false); });
    extra.start();
    EXPECT_TRUE(runUntil([&] { return serverShowsAtItsCentre(extra.launcher()); }))
        << "Qt has the launcher at " << extra.launcher()->pos().x() << "," << extra.launcher()->pos().y() << "\n"
        << desktop().describeWindows().toStdString();
    windowManagerHost.pauseWindowManager(false);
    extra.stop();
}

} // namespace
