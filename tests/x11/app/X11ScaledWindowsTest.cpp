#include "x11/app/X11AppWindowFixture.h"

#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "App/SettingsSectionContent.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsWindow.h"
#include "Core/Accessibility/QtLocalWindowFrames.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <cmath>
#include <memory>

using namespace Vorazar;

namespace {

// Our own windows at the scale the desktop asks of Qt (QT_SCALE_FACTOR, for every screen; none: 1),
// seen from the server.
class X11ScaledWindowsTest : public X11AppWindowFixture {
protected:
    static double desktopScale()
    {
        bool ok = false;
        const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
        return ok ? scale : 1;
    }

    // The client window's own size on the server.
    QSize serverSize(const QWidget &window) { return serverRect(window).size(); }

    // The window on the server, in root pixels.
    QRect serverRect(const QWidget &window)
    {
        auto geometry = x().reply(xcb_get_geometry(x().xcb(), xcb_window_t(window.winId())), xcb_get_geometry_reply);
        auto origin = x().reply(xcb_translate_coordinates(x().xcb(), xcb_window_t(window.winId()), x().root(), 0, 0),
                                xcb_translate_coordinates_reply);
        if (!geometry || !origin)
            return {};
        return QRect((*origin)->dst_x, (*origin)->dst_y, (*geometry)->width, (*geometry)->height);
    }

    bool isViewable(const QWidget &window)
    {
        auto attributes = x().reply(xcb_get_window_attributes(x().xcb(), xcb_window_t(window.winId())),
                                    xcb_get_window_attributes_reply);
        return attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The primary (left) monitor in root pixels.
    Rect primaryMonitor()
    {
        for (const Rect &monitor : desktop().monitors())
            if (monitor.minX() == 0 && monitor.minY() == 0)
                return monitor;
        return Rect::null();
    }

    // An outer frame in root pixels as the accessibility space flips it about the primary monitor.
    Rect flippedFrame(const Rect &outer)
    {
        return {outer.minX(), primaryMonitor().height() - outer.maxY(), outer.width(), outer.height()};
    }

    // Within a logical pixel: Qt has the window manager's frame in logical pixels.
    static bool nearlyEqual(const Rect &a, const Rect &b)
    {
        const double d = desktopScale();
        return std::abs(a.minX() - b.minX()) <= d && std::abs(a.minY() - b.minY()) <= d
            && std::abs(a.maxX() - b.maxX()) <= d && std::abs(a.maxY() - b.maxY()) <= d;
    }
};

} // namespace

TEST_F(X11ScaledWindowsTest, TheSettingsWindowMapsAtTheDesktopsScale)
{
    SettingsWindow window(QStringLiteral("Vorazar"));
    window.setContent(new SettingsRootView(settingsRootServices(*controller, false), false));
    window.show();
    ASSERT_TRUE(runUntil([&] { return isViewable(window) && serverSize(window) == window.size() * desktopScale(); }))
        << "Qt " << window.width() << "x" << window.height() << ", the server " << serverSize(window).width() << "x"
        << serverSize(window).height();
    EXPECT_EQ(window.devicePixelRatio(), desktopScale());
    EXPECT_GE(window.content()->width(), window.content()->minimumWidth()) << "what is narrower scrolls";
}

// The panel opens by the launcher at the top right of the primary monitor, right edges lined up
// and within the monitor (above the launcher's bottom where it is too tall to fit under it), both
// at the desktop's scale.
TEST_F(X11ScaledWindowsTest, TheMenuBarPanelOpensByItsLauncher)
{
    MenuBarExtra extra(menuBarExtraServices(*controller), platform->keyboardLayout(), false, {},
                       MenuBarExtra::Host::launcherWindow);
    extra.start();
    QWidget &launcher = *extra.launcher();
    ASSERT_TRUE(
        runUntil([&] { return isViewable(launcher) && serverSize(launcher) == launcher.size() * desktopScale(); }));
    extra.togglePanel();
    QWidget &panel = *extra.panel()->window();
    ASSERT_TRUE(runUntil([&] { return isViewable(panel) && serverSize(panel) == panel.size() * desktopScale(); }))
        << "Qt " << panel.width() << "x" << panel.height() << ", the server " << serverSize(panel).width() << "x"
        << serverSize(panel).height();
    // The window manager may place the mapped panel a moment later on a loaded machine.
    const auto rightEdge = [&](const QWidget &widget) {
        const QRect frame = serverRect(widget);
        return frame.x() + frame.width();
    };
    runUntil([&] { return std::abs(rightEdge(launcher) - rightEdge(panel)) <= desktopScale(); });
    const QRect at = serverRect(launcher);
    const QRect opened = serverRect(panel);
    const Rect monitor = primaryMonitor();
    EXPECT_LE(std::abs((at.x() + at.width()) - (opened.x() + opened.width())), desktopScale())
        << "launcher " << at.x() << "+" << at.width() << ", panel " << opened.x() << "+" << opened.width();
    EXPECT_TRUE(monitor.contains(Rect(opened.x(), opened.y(), opened.width(), opened.height())))
        << opened.x() << "," << opened.y() << " " << opened.width() << "x" << opened.height();
    extra.stop();
}

// The window service moves our own windows through Qt; it reads and writes their frames in root
// pixels as every other window's.
TEST_F(X11ScaledWindowsTest, OurWindowsFramesAreReadAndWrittenInRootPixels)
{
    QWidget window;
    window.resize(200, 150);
    window.show();
    QtLocalWindowFrames frames;
    const auto number = std::uint32_t(window.winId());
    EXPECT_EQ(frames.primaryDisplayHeight(), primaryMonitor().height());
    ASSERT_TRUE(runUntil([&] {
        const auto frame = frames.frame(number);
        return isViewable(window) && frame && nearlyEqual(*frame, flippedFrame(outerFrame(number)));
    })) << toString(frames.frame(number).value_or(Rect::null())).toStdString()
        << " for " << toString(flippedFrame(outerFrame(number))).toStdString();

    // Written in root pixels too: Qt gets the logical size of the screen it goes to, the right one.
    const Rect right = desktop().monitors().size() > 1 && desktop().monitors()[0] == primaryMonitor()
        ? desktop().monitors()[1]
        : desktop().monitors()[0];
    const Rect asked(right.minX() + 100, right.minY() + 60, 500, 400);
    frames.setFrame(number, flippedFrame(asked));
    EXPECT_TRUE(runUntil([&] {
        const Rect outer = outerFrame(number);
        return right.contains(outer) && std::abs(outer.width() - asked.width()) <= desktopScale()
            && std::abs(outer.height() - asked.height()) <= desktopScale();
    })) << toString(outerFrame(number)).toStdString()
        << " for " << toString(asked).toStdString();
    EXPECT_TRUE(runUntil([&] {
        const auto frame = frames.frame(number);
        return frame && nearlyEqual(*frame, flippedFrame(outerFrame(number)));
    }));
}
