#include "x11/app/X11AppWindowFixture.h"

#include "App/SettingsRootView.h"
#include "App/SettingsWindow.h"
#include "Core/Accessibility/QtLocalWindowFrames.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <cmath>
#include <memory>

using namespace Vorazar;

namespace {

// Our own windows at the scale the desktop asks of Qt (QT_SCREEN_SCALE_FACTORS, one factor for
// every screen; none: 1), seen from the server.
class X11ScaledWindowsTest : public X11AppWindowFixture {
protected:
    static double desktopScale()
    {
        bool ok = false;
        const double scale = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS").toDouble(&ok);
        return ok ? scale : 1;
    }

    // The client window's own size on the server.
    QSize serverSize(const QWidget &window)
    {
        auto geometry = x().reply(xcb_get_geometry(x().xcb(), xcb_window_t(window.winId())), xcb_get_geometry_reply);
        return geometry ? QSize((*geometry)->width, (*geometry)->height) : QSize();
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
    Rect flippedFrame(const Rect &outer) { return {outer.minX(), primaryMonitor().height() - outer.maxY(), outer.width(), outer.height()}; }

    static bool nearlyEqual(const Rect &a, const Rect &b)
    {
        return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1 &&
               std::abs(a.maxX() - b.maxX()) <= 1 && std::abs(a.maxY() - b.maxY()) <= 1;
    }
};

} // namespace

TEST_F(X11ScaledWindowsTest, TheSettingsWindowMapsAtTheDesktopsScale)
{
    SettingsWindow window(QStringLiteral("Vorazar"));
    window.setContent(new SettingsRootView(*controller, false));
    window.show();
    ASSERT_TRUE(runUntil([&] { return isViewable(window) && serverSize(window) == window.size() * desktopScale(); }))
        << "Qt " << window.width() << "x" << window.height() << ", the server "
        << serverSize(window).width() << "x" << serverSize(window).height();
    EXPECT_EQ(window.devicePixelRatio(), desktopScale());
    EXPECT_GE(window.width(), SettingsWindow::minimumContentSize.width());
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
    })) << toString(frames.frame(number).value_or(Rect::null())).toStdString() << " for "
        << toString(flippedFrame(outerFrame(number))).toStdString();

    // Written in root pixels too: Qt gets the logical size of the screen it goes to, the right one.
    const Rect right = desktop().monitors().size() > 1 && desktop().monitors()[0] == primaryMonitor()
        ? desktop().monitors()[1] : desktop().monitors()[0];
    const Rect asked(right.minX() + 100, right.minY() + 60, 500, 400);
    frames.setFrame(number, flippedFrame(asked));
    EXPECT_TRUE(runUntil([&] {
        const Rect outer = outerFrame(number);
        return right.contains(outer) && std::abs(outer.width() - asked.width()) <= 1 &&
               std::abs(outer.height() - asked.height()) <= 1;
    })) << toString(outerFrame(number)).toStdString() << " for " << toString(asked).toStdString();
    EXPECT_TRUE(runUntil([&] {
        const auto frame = frames.frame(number);
        return frame && nearlyEqual(*frame, flippedFrame(outerFrame(number)));
    }));
}
