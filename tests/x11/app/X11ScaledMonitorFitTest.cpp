#include "x11/app/X11AppWindowFixture.h"

#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/Settings/Views/SettingsPage.h"

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace Vorazar;

namespace {

// Our windows on the monitors the desktop has, at the scale it asks of Qt (registered with two
// 1280 by 900 monitors at scale 2, where the settings window's usual size is larger than either):
// each opens inside the available area of the pointer's monitor, seen from the server.
class X11ScaledMonitorFitTest : public X11AppWindowFixture {
protected:
    bool isViewable(const QWidget &window)
    {
        auto attributes = x().reply(xcb_get_window_attributes(x().xcb(), xcb_window_t(window.winId())),
                                    xcb_get_window_attributes_reply);
        return attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The monitor's part of the work area, in root pixels.
    Rect availableArea(const Rect &monitor)
    {
        const auto area = x().property32(x().root(), x().ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
        if (!area || area->size() < 4)
            return monitor;
        const Rect work((*area)[0], (*area)[1], (*area)[2], (*area)[3]);
        return work.intersection(monitor);
    }

    // Moves the pointer to the middle of `monitor` and waits until Qt reads it there.
    bool pointTo(const Rect &monitor)
    {
        const QPoint centre(int(monitor.midX()), int(monitor.midY()));
        xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), centre.x(), centre.y(), 0);
        x().flush();
        return runUntil([&] {
            const QPoint pointer = rootPoint(QCursor::pos());
            return monitor.contains(Point(pointer.x(), pointer.y()));
        });
    }

    Rect frameOf(const QWidget &window) { return outerFrame(xcb_window_t(window.winId())); }
};

} // namespace

TEST_F(X11ScaledMonitorFitTest, TheSettingsWindowOpensInsideThePointersMonitorAndScrollsToItsEnd)
{
    for (const Rect &monitor : desktop().monitors()) {
        SCOPED_TRACE(toString(monitor).toStdString());
        ASSERT_TRUE(pointTo(monitor));
        const Rect area = availableArea(monitor);
        SettingsWindow window(QStringLiteral("Vorazar"));
        auto *root = new SettingsRootView(settingsRootServices(*controller, false), false);
        window.setContent(root);
        window.show();
        EXPECT_TRUE(runUntil([&] { return isViewable(window) && area.contains(frameOf(window)); }))
            << toString(frameOf(window)).toStdString() << " outside " << toString(area).toStdString();
        const QSize minimum = window.minimumSize() * window.devicePixelRatio();
        EXPECT_LE(minimum.width(), area.width());
        EXPECT_LE(minimum.height(), area.height());

        // The page's end can be reached: its scroll area lies within the window (the window's
        // own scroller brought to its end where the content is larger still).
        auto *page = qobject_cast<SettingsPage *>(root->content());
        ASSERT_NE(page, nullptr);
        QScrollBar *outer = window.contentScroller().verticalScrollBar();
        outer->setValue(outer->maximum());
        QCoreApplication::processEvents();
        const QPoint pageBottom = page->scrollArea()->mapTo(&window, QPoint(0, page->scrollArea()->height()));
        EXPECT_LE(pageBottom.y(), window.height() + 1);
        EXPECT_GT(page->scrollArea()->viewport()->height(), 0);
    }
}

// The panel opens by its launcher within the launcher's monitor, and never covers the launcher.
TEST_F(X11ScaledMonitorFitTest, TheMenuBarPanelFitsBesideItsLauncher)
{
    MenuBarExtra extra(menuBarExtraServices(*controller), platform->keyboardLayout(), false, {},
                       MenuBarExtra::Host::launcherWindow);
    extra.start();
    QWidget &launcher = *extra.launcher();
    ASSERT_TRUE(runUntil([&] { return isViewable(launcher); }));
    const Rect at = frameOf(launcher);
    Rect monitor = Rect::null();
    for (const Rect &each : desktop().monitors())
        if (each.contains(Point(at.midX(), at.midY())))
            monitor = each;
    ASSERT_FALSE(monitor.isNull());
    ASSERT_TRUE(pointTo(monitor));
    const Rect area = availableArea(monitor);
    extra.togglePanel();
    QWidget &panel = *extra.panel()->window();
    EXPECT_TRUE(runUntil([&] {
        const Rect opened = frameOf(panel);
        return isViewable(panel) && area.contains(opened) && !opened.intersects(at);
    })) << toString(frameOf(panel)).toStdString()
        << " in " << toString(area).toStdString() << " beside " << toString(at).toStdString();
    extra.stop();
}
