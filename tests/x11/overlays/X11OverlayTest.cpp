#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Platform/Displays.h"
#include "Platform/X11/X11Backdrop.h"
#include "Platform/X11/X11PresentationAck.h"
#include "Platform/X11/X11RestackLimit.h"
#include "Platform/X11/X11RootReadBack.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/DevicePixels.h"
#include "support/AwaitTask.h"
#include "x11/overlays/X11OverlayFixture.h"
#include "x11/overlays/X11TestColours.h"
#include "x11/X11Screenshots.h"
#include "x11/X11XtermColour.h"

#include <xcb/composite.h>
#include <xcb/xcb_ewmh.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QProcess>

#include <algorithm>

using namespace Vorazar;

namespace {

// A content that paints one colour and declares no shape, so the panel renders it apart to learn
// its shape; counts its paints.
class X11UndeclaredFill final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), QColor(red));
    }
};

// A content that paints one red square over a clear background at a place it is told, and
// declares no shape; counts its paints.
// Its square lies in root pixels whatever Qt's scale.
class X11UndeclaredSquare final : public QWidget {
public:
    int paints = 0;
    void moveTo(int x)
    {
        update(logicalCover(square(), devicePixelRatioF()));
        m_x = x;
        update(logicalCover(square(), devicePixelRatioF()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter painter(this);
        painter.scale(1 / devicePixelRatioF(), 1 / devicePixelRatioF());
        painter.fillRect(square(), QColor(red));
    }

private:
    QRect square() const { return {m_x, 0, 50, 50}; }
    int m_x = 0;
};

class X11OverlayTest : public X11OverlayFixture {
protected:
    // The capture's first display, as its listing has it; empty if the listing failed.
    std::optional<Platform::ShareableDisplay> firstDisplay(X11ScreenCapture &capture)
    {
        std::optional<Platform::CaptureResult<Platform::ShareableContent>> content;
        into(capture.shareableContent({}), &content);
        if (!pumpUntil([&] { return content.has_value(); }) || !content->has_value() || (*content)->displays.isEmpty())
            return std::nullopt;
        return (*content)->displays.front();
    }

    // The barrier over a panel whose content just changed; the seconds it took. Bounded by 10 s
    // unless told: what is shown, not how fast a loaded machine shows it.
    std::pair<std::optional<bool>, double> presented(OverlayPanel &panel, double limit = 10)
    {
        panel.markContentChanged();
        WindowAnimationPresentationBarrier barrier(scheduler, limit);
        std::optional<bool> result;
        QElapsedTimer timer;
        timer.start();
        into(barrier.wait(
                 panel, [] { return true; }, [&panel] { return panel.hasPresentation(); }),
             &result);
        // Waits out the barrier's own bound, so a barrier that fails says so rather than nothing.
        pumpUntil([&] { return result.has_value(); }, std::chrono::milliseconds(std::int64_t(limit * 1000) + 2000));
        return {result, timer.nsecsElapsed() / 1e9};
    }

    // Two xterms, the second one active.
    std::pair<X11TestClient, X11TestClient> twoTerminals()
    {
        const auto left = xterm(QStringLiteral("40x10+50+50"));
        const auto right = xterm(QStringLiteral("40x10+700+50"));
        EXPECT_TRUE(desktop().waitUntil([&] { return activeWindow() == right.window; }));
        return {left, right};
    }

    long index(const std::vector<xcb_window_t> &order, xcb_window_t window)
    {
        const auto it = std::find(order.begin(), order.end(), window);
        return it == order.end() ? -1 : long(it - order.begin());
    }
};

TEST_F(X11OverlayTest, ClicksPassThroughANonInteractivePanelAndShowingItMovesNoFocus)
{
    const auto [left, right] = twoTerminals();
    const xcb_window_t focused = focus();
    auto &panel = colourPanel(false, OverlayWindowLevel::floating, {0, 0, 1440, 900}, red);
    panel.orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(120, 110) == red; })) << "the panel covers the left xterm";
    EXPECT_EQ(activeWindow(), right.window) << "showing a panel activates nothing";
    EXPECT_EQ(focus(), focused) << "nor takes the focus";

    click(120, 110); // only the left xterm lies under the panel here
    EXPECT_TRUE(pumpUntil([&] { return activeWindow() == left.window; })) << desktop().describeWindows().toStdString();
}

TEST_F(X11OverlayTest, AShieldSwallowsTheClick)
{
    const auto [left, right] = twoTerminals();
    auto shield = WindowProxyStagePanels::makeConfiguredPanel(*overlays, WindowProxyStageRole::inputShield,
                                                              cocoa({0, 0, 500, 400}), std::nullopt);
    shield->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return viewable(shield->windowNumber()); }));
    EXPECT_EQ(activeWindow(), right.window);

    QtConnectionButtons onShield(shield->windowNumber());
    click(120, 110);
    // The server hands a press to one window: once the shield has it, nothing else will.
    EXPECT_TRUE(pumpUntil([&] { return onShield.presses == 1 && onShield.releases == 1; }));
    EXPECT_EQ(activeWindow(), right.window);

    shield->orderOut();
    ASSERT_TRUE(pumpUntil([&] { return !viewable(shield->windowNumber()); }));
    click(120, 110);
    EXPECT_TRUE(pumpUntil([&] { return activeWindow() == left.window; })) << "the same click without the shield";
}

TEST_F(X11OverlayTest, AShieldKeepsButtonsFromAClientSelectingThemAndFromAnXtermBelow)
{
    const auto [left, right] = twoTerminals();
    auto own = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(own);
    ButtonWatcher watcher(**own, {600, 300, 200, 150});
    ASSERT_TRUE(pumpUntil([&] { return viewable(watcher.window()); }));
    auto shield = WindowProxyStagePanels::makeConfiguredPanel(*overlays, WindowProxyStageRole::inputShield,
                                                              cocoa({0, 0, 900, 500}), std::nullopt);
    shield->orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return viewable(shield->windowNumber()); }));
    const auto order = stacking();
    EXPECT_GT(index(order, shield->windowNumber()), index(order, watcher.window())) << "above every client";
    EXPECT_GT(index(order, shield->windowNumber()), index(order, frameOf(left.window)));

    QtConnectionButtons onShield(shield->windowNumber());
    click(700, 375);
    click(120, 110);
    EXPECT_TRUE(pumpUntil([&] { return onShield.presses == 2 && onShield.releases == 2; }));
    (void)(*own)->sync(); // whatever the server sent the client is in by now
    EXPECT_EQ(watcher.buttons(), 0);
    EXPECT_EQ(activeWindow(), right.window);

    shield->orderOut();
    ASSERT_TRUE(pumpUntil([&] { return !viewable(shield->windowNumber()); }));
    click(700, 375);
    EXPECT_TRUE(pumpUntil([&] { return watcher.buttons() == 2; })) << "the same click without the shield";
}

TEST_F(X11OverlayTest, PanelsStayAboveARaisedClientByLevel)
{
    const auto [left, right] = twoTerminals();
    auto &top = colourPanel(true, OverlayWindowLevel::screenSaver, {0, 0, 200, 200}, Qt::blue);
    auto &below = colourPanel(false, OverlayWindowLevel::belowScreenSaver, {100, 100, 200, 200}, Qt::green);
    top.orderFrontRegardless();
    below.orderFrontRegardless(); // newer, yet of a lower level
    ASSERT_TRUE(pumpUntil([&] { return viewable(top.windowNumber()) && viewable(below.windowNumber()); }));

    xcb_ewmh_request_change_active_window(x().ewmh(), x().screenNumber(), left.window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, right.window);
    x().flush();
    ASSERT_TRUE(pumpUntil([&] { return activeWindow() == left.window; }));
    const xcb_window_t frame = frameOf(left.window);
    EXPECT_TRUE(pumpUntil([&] {
        const auto order = stacking();
        return index(order, frame) >= 0 && index(order, frame) < index(order, below.windowNumber())
            && index(order, below.windowNumber()) < index(order, top.windowNumber());
    })) << "xterm, then 999, then 1000, bottom to top";
}

// Another client's menus and tooltips go over our panels and stay there: when a panel is ordered
// front, and when a foreign window's restack brings ours back over the clients. An override-redirect
// window of no such type is a client like any other.
TEST_F(X11OverlayTest, AnotherClientsMenusAndTooltipsStayAbovePanels)
{
    const auto [left, right] = twoTerminals();
    auto own = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(own);
    const auto typed = [&](ButtonWatcher &window, const char *type) {
        const xcb_atom_t atom = (*own)->atom(type);
        xcb_change_property((*own)->xcb(), XCB_PROP_MODE_REPLACE, window.window(), (*own)->atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &atom);
        xcb_unmap_window((*own)->xcb(), window.window()); // mapped again as the type it is now
        xcb_map_window((*own)->xcb(), window.window());
        (*own)->flush();
    };
    ButtonWatcher plain(**own, {300, 300, 50, 50});
    ButtonWatcher menu(**own, {100, 100, 120, 200});
    typed(menu, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    ASSERT_TRUE(pumpUntil([&] { return viewable(menu.window()) && viewable(plain.window()); }));
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, {0, 0, 600, 500}, red);
    panel.orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return viewable(panel.windowNumber()); }));
    ButtonWatcher tooltip(**own, {400, 300, 80, 20});
    typed(tooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP");
    ASSERT_TRUE(pumpUntil([&] { return viewable(tooltip.window()); }));

    // Ours over every client, under each popup that lies over the clients.
    const auto describe = [&] {
        const auto order = stacking();
        return QStringLiteral("ours %1, xterms %2 %3, plain %4, menu %5, tooltip %6")
            .arg(index(order, panel.windowNumber()))
            .arg(index(order, frameOf(left.window)))
            .arg(index(order, frameOf(right.window)))
            .arg(index(order, plain.window()))
            .arg(index(order, menu.window()))
            .arg(index(order, tooltip.window()))
            .toStdString();
    };
    const auto inPlace = [&] {
        const auto order = stacking();
        const long ours = index(order, panel.windowNumber());
        long clients = 0;
        for (const xcb_window_t client : {frameOf(left.window), frameOf(right.window), plain.window()})
            clients = std::max(clients, index(order, client));
        bool popupsAbove = true;
        for (const xcb_window_t popup : {menu.window(), tooltip.window()})
            popupsAbove = popupsAbove && (index(order, popup) < clients || index(order, popup) > ours);
        return ours > clients && popupsAbove;
    };
    EXPECT_TRUE(pumpUntil(inPlace)) << describe();
    {
        const auto order = stacking();
        EXPECT_LT(index(order, panel.windowNumber()), index(order, menu.window())) << describe();
        EXPECT_LT(index(order, panel.windowNumber()), index(order, tooltip.window())) << describe();
    }

    xcb_ewmh_request_change_active_window(x().ewmh(), x().screenNumber(), left.window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, right.window);
    x().flush();
    ASSERT_TRUE(pumpUntil([&] { return activeWindow() == left.window; }));
    EXPECT_TRUE(pumpUntil(inPlace)) << "a raised client brings ours back over it: " << describe();

    panel.orderOut();
    panel.orderFrontRegardless();
    EXPECT_TRUE(pumpUntil(inPlace)) << "ordered front again: " << describe();
    const auto order = stacking();
    EXPECT_LT(index(order, panel.windowNumber()), index(order, tooltip.window())) << describe();
}

TEST_F(X11OverlayTest, ADesktopSwitchKeepsPanelsViewable)
{
    auto &panel = colourPanel(false, OverlayWindowLevel::status, {0, 0, 300, 100}, red);
    panel.orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return viewable(panel.windowNumber()); }));
    auto currentDesktop = [&] {
        auto value = x().property32(x().root(), x().ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
        return value && !value->empty() ? int(value->front()) : -1;
    };
    const int start = currentDesktop();
    const int other = start == 0 ? 1 : 0;
    xcb_ewmh_request_change_current_desktop(x().ewmh(), x().screenNumber(), other, XCB_CURRENT_TIME);
    x().flush();
    ASSERT_TRUE(pumpUntil([&] { return currentDesktop() == other; }));
    EXPECT_TRUE(viewable(panel.windowNumber()));
    EXPECT_EQ(presented(panel).first, true);
    xcb_ewmh_request_change_current_desktop(x().ewmh(), x().screenNumber(), start, XCB_CURRENT_TIME);
    x().flush();
    EXPECT_TRUE(pumpUntil([&] { return currentDesktop() == start; }));
}

TEST_F(X11OverlayTest, TheBarrierPassesOnceTheRootHoldsThePanelAndFailsWhileHidden)
{
    ASSERT_FALSE(overlays->isCompositing());
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({300, 300, 200, 150}), red);
    panel.orderFrontRegardless();
    EXPECT_EQ(presented(panel).first, true);
    EXPECT_EQ(rootPixel(400, 375), red) << "without a compositor the root holds it at once";
    EXPECT_EQ(rootPixel(299, 375), rootPixel(10, 890)) << "and nothing beside it";

    panel.orderOut();
    const auto [hidden, waited] = presented(panel, WindowAnimationPresentationBarrier::timeoutSeconds);
    EXPECT_EQ(hidden, false);
    EXPECT_GE(waited, 0.39) << "the barrier waits out its bound";
}

TEST_F(X11OverlayTest, AShownPanelWhoseShapeIsRenderedApartPaintsNoMoreOnceIdle)
{
    ASSERT_FALSE(overlays->isCompositing());
    auto panel = OverlayPanelFactory::make(*overlays, false, OverlayWindowLevel::screenSaver);
    auto *content = new X11UndeclaredFill;
    panel->setContentWidget(content);
    panel->setFrame(cocoa({300, 300, 200, 150}));
    panel->orderFrontRegardless();
    ASSERT_EQ(presented(*panel).first, true);
    EXPECT_EQ(rootPixel(400, 375), red);
    // Each flush renders the content apart for its shape: that render is no paint to flush again.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const int settled = content->paints;
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(content->paints, settled) << "an idle panel keeps painting";
}

// Without a compositing manager a content of no declared shape is shaped by the alpha of what it
// painted: each change is painted for the screen (and once more where the grown shape exposes
// it), never rendered apart again to learn the shape.
TEST_F(X11OverlayTest, AnUndeclaredContentsShapeFollowsItsPaintsWithoutRenderingThemAgain)
{
    ASSERT_FALSE(overlays->isCompositing());
    auto panel = OverlayPanelFactory::make(*overlays, false, OverlayWindowLevel::screenSaver);
    auto *content = new X11UndeclaredSquare;
    panel->setContentWidget(content);
    panel->setFrame(cocoa({300, 300, 300, 50}));
    panel->orderFrontRegardless();
    ASSERT_EQ(presented(*panel).first, true);
    const QRgb desktopColour = rootPixel(500, 325);
    ASSERT_NE(desktopColour, red);
    EXPECT_EQ(rootPixel(325, 325), red);
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        const int before = content->paints;
        content->moveTo(step * 60);
        ASSERT_EQ(presented(*panel).first, true);
        EXPECT_EQ(rootPixel(300 + step * 60 + 25, 325), red);
        EXPECT_EQ(rootPixel(300 + (step - 1) * 60 + 5, 325), desktopColour) << "the old place shows the desktop";
        EXPECT_LE(content->paints - before, 2);
    }
}

TEST_F(X11OverlayTest, ARoundTripSentWhileAnEarlierOneIsOutKeepsTheEarliersAnswer)
{
    auto own = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(own);
    X11PresentationAck ack((*own)->xcb());
    ack.send(1);
    // The first answer is in (a later reply on the same connection came back), not yet polled.
    ASSERT_TRUE((*own)->reply(xcb_get_input_focus((*own)->xcb()), xcb_get_input_focus_reply));
    // The server grabbed by another client answers nothing more on this connection.
    struct Grab {
        X11Connection &x;
        explicit Grab(X11Connection &connection)
            : x(connection)
        {
            xcb_grab_server(x.xcb());
        }
        ~Grab() { release(); }
        void release()
        {
            xcb_ungrab_server(x.xcb());
            x.flush();
        }
    } grab(x());
    ASSERT_TRUE(x().reply(xcb_get_input_focus(x().xcb()), xcb_get_input_focus_reply));
    ack.send(1); // a repaint of the same change
    ack.send(2);
    EXPECT_EQ(ack.acknowledged(), std::optional<std::uint64_t>(1)) << "the first paint stays acknowledged";
    grab.release();
    EXPECT_TRUE(pumpUntil([&] { return ack.acknowledged() == std::optional<std::uint64_t>(2); }));
    ack.reset();
    EXPECT_EQ(ack.acknowledged(), std::nullopt);
}

TEST_F(X11OverlayTest, PanelsFollowTheCompositorAsItStartsAndStops)
{
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({300, 300, 200, 150}), red);
    panel.orderFrontRegardless();
    ASSERT_EQ(presented(panel).first, true);

    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    EXPECT_EQ(presented(panel).first, true);
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(400, 375) == red; }));

    ASSERT_TRUE(desktop().stopCompositor());
    ASSERT_TRUE(pumpUntil([&] { return !overlays->isCompositing(); }));
    EXPECT_EQ(presented(panel).first, true);
    EXPECT_EQ(rootPixel(400, 375), red);
}

TEST_F(X11OverlayTest, UnderACompositorThePanelCountsOnlyOnceTheRootShowsIt)
{
    struct CompositorEnds {
        X11TestDesktop &desktop;
        ~CompositorEnds()
        {
            desktop.pauseCompositor(false);
            (void)desktop.stopCompositor();
        }
    } ends{desktop()};
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({300, 300, 200, 150}), red);
    panel.orderFrontRegardless();
    ASSERT_EQ(presented(panel).first, true);
    EXPECT_EQ(rootPixel(400, 375), red) << "read back from the root, not guessed";
    // Stopped, picom still lets Xvfb's root show a redirected window's new paint; xcompmgr
    // does not, so only it can show a compositor that never repaints.
    if (desktop().options().compositor != X11TestCompositor::xcompmgr)
        return;

    // A compositor that repaints nothing never shows the change: the wait ends at its bound.
    desktop().pauseCompositor(true);
    auto *content = panel.contentWidget();
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(blue));
    content->setPalette(palette);
    content->update();
    const auto [stalled, waited] = presented(panel, WindowAnimationPresentationBarrier::timeoutSeconds);
    EXPECT_EQ(stalled, false);
    EXPECT_GE(waited, 0.39);
    EXPECT_EQ(rootPixel(400, 375), red);

    desktop().pauseCompositor(false);
    panel.markContentChanged();
    EXPECT_EQ(presented(panel).first, true);
    EXPECT_EQ(rootPixel(400, 375), blue);
}

TEST_F(X11OverlayTest, OnXWaylandOrOverARootOfOneColourTheBackdropIsJudgedSo)
{
    EXPECT_TRUE(overlays->reproducesBackdrop()) << "no root pixmap, but one colour wherever no window covers it";

    // A shown panel of ours is not the desktop.
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({300, 300, 200, 150}), red);
    panel.orderFrontRegardless();
    ASSERT_EQ(presented(panel).first, true);
    X11OverlayWindows fresh(scheduler, backend->displays(), &exclusions, desktop().displayName());
    ASSERT_TRUE(fresh.start());
    EXPECT_TRUE(fresh.reproducesBackdrop());

    X11OverlayWindows wayland(scheduler, backend->displays(), &exclusions, desktop().displayName());
    wayland.setEnvironment([](const char *name) {
        return QString::fromLatin1(name) == QLatin1String("WAYLAND_DISPLAY") ? QStringLiteral("wayland-0") : QString();
    });
    ASSERT_TRUE(wayland.start());
    EXPECT_FALSE(wayland.reproducesBackdrop()) << "on XWayland the compositor draws the desktop";
}

// Also run with QT_SCREEN_SCALE_FACTORS=2, as KDE sets it: a panel still maps at the frame asked
// for, in root pixels, and paints its content over all of it.
TEST_F(X11OverlayTest, APanelMapsAtItsAskedFrameWhateverQtsScale)
{
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({100, 100, 200, 200}), red);
    panel.orderFrontRegardless();
    ASSERT_EQ(presented(panel).first, true);
    const auto window = xcb_window_t(panel.windowNumber());
    auto geometry = x().reply(xcb_get_geometry(x().xcb(), window), xcb_get_geometry_reply);
    ASSERT_TRUE(geometry);
    auto translated =
        x().reply(xcb_translate_coordinates(x().xcb(), window, x().root(), 0, 0), xcb_translate_coordinates_reply);
    ASSERT_TRUE(translated);
    EXPECT_EQ(QRect((*translated)->dst_x, (*translated)->dst_y, (*geometry)->width, (*geometry)->height),
              QRect(100, 100, 200, 200));
    for (const QPoint p : {QPoint(101, 101), QPoint(200, 200), QPoint(298, 298)})
        EXPECT_EQ(rootPixel(p.x(), p.y()), red) << p.x() << "," << p.y();
    EXPECT_NE(rootPixel(302, 200), red);
}

// Also run with QT_SCREEN_SCALE_FACTORS=2: Qt stays at device pixels in this process, and a
// program it starts sees the scaling variables as this process was started with them.
TEST_F(X11OverlayTest, AStartedProgramSeesTheUsersScaling)
{
    QFile environ(QStringLiteral("/proc/self/environ"));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    QMap<QByteArray, QByteArray> started;
    for (const QByteArray &entry : environ.readAll().split('\0'))
        if (const auto equals = entry.indexOf('='); equals > 0)
            started.insert(entry.left(equals), entry.mid(equals + 1));
    QWidget widget;
    widget.winId();
    EXPECT_EQ(widget.devicePixelRatioF(), 1.0) << "our own panels are placed in root pixels";
    for (const char *name : {"QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR"}) {
        QProcess child;
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf '%s' \"${%1-unset}\"").arg(QLatin1String(name))});
        ASSERT_TRUE(child.waitForFinished(10'000));
        EXPECT_EQ(child.readAllStandardOutput(), started.value(name, "unset")) << name;
    }
}

// Another client that keeps itself on top raises itself each time ours come back over it: ours
// still come back, each time later than the time before, so the two never raise at full speed.
TEST_F(X11OverlayTest, AKeepOnTopRivalMeetsSlowingRaises)
{
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({300, 300, 200, 150}), red);
    panel.orderFrontRegardless();
    ASSERT_TRUE(pumpUntil([&] { return viewable(panel.windowNumber()); }));
    ButtonWatcher rival(x(), {600, 300, 100, 100});
    const auto ourOnTop = [&] {
        const auto order = stacking();
        return index(order, panel.windowNumber()) > index(order, rival.window());
    };
    ASSERT_TRUE(pumpUntil(ourOnTop)) << "a window mapped above ours is covered at once";

    std::vector<double> answers;
    for (int round = 0; round < 5; ++round) {
        const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x().xcb(), rival.window(), XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        x().flush();
        ASSERT_TRUE(pumpUntil([&] { return !ourOnTop(); }));
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(pumpUntil(ourOnTop)) << "round " << round;
        answers.push_back(timer.nsecsElapsed() / 1e9);
    }
    // Waits of 50, 100, 200, 400 and 800 ms after the raise before, at the least. Timed here from
    // when this test saw the rival on top, which the stack may have seen a moment before.
    EXPECT_GE(answers.back(), 0.39) << answers.front() << " first";
    EXPECT_GE(answers[answers.size() - 1], answers[1]);
}

TEST(X11RestackLimitTest, RaisesThatFollowCloselyWaitLongerEachTime)
{
    constexpr std::int64_t ms = 1'000'000;
    X11RestackLimit limit;
    EXPECT_EQ(limit.delay(0), 0) << "the first raise goes at once";
    limit.raised(0);
    EXPECT_EQ(limit.delay(10 * ms), 40 * ms);
    limit.raised(50 * ms);
    EXPECT_EQ(limit.delay(60 * ms), 90 * ms) << "twice as long after a raise that came soon";
    std::int64_t at = 150 * ms;
    limit.raised(at);
    for (int i = 0; i < 10; ++i) {
        at += limit.delay(at + 1);
        limit.raised(at);
    }
    EXPECT_EQ(limit.delay(at + 1), X11RestackLimit::longestWait - 1) << "up to a bound";
    EXPECT_EQ(limit.delay(at + X11RestackLimit::quiet + X11RestackLimit::longestWait), 0)
        << "after a quiet spell at once again";
    limit.raised(at + X11RestackLimit::quiet + X11RestackLimit::longestWait);
    EXPECT_EQ(limit.delay(at + X11RestackLimit::quiet + X11RestackLimit::longestWait + 10 * ms), 40 * ms);
}

TEST(X11BackdropTest, TheSourceOfTheDesktopBehindTheWindows)
{
    struct Case {
        const char *name;
        X11BackdropFacts facts;
        X11BackdropSource source;
    };
    const Case cases[] = {
        {"XWayland before anything else", {.xwayland = true, .rootPixmap = true}, X11BackdropSource::xwayland},
        {"a wallpaper pixmap", {.rootPixmap = true, .uncoveredRootPixels = {1, 2}}, X11BackdropSource::rootPixmap},
        {"desktop windows",
         {.desktopWindowsCoverMonitors = true, .uncoveredRootPixels = {1, 2}},
         X11BackdropSource::desktopWindow},
        {"one colour", {.uncoveredRootPixels = {0xff205080, 0x00205080}}, X11BackdropSource::flatRoot},
        {"nothing uncovered", {}, X11BackdropSource::flatRoot},
        {"a wallpaper drawn by the compositor",
         {.uncoveredRootPixels = {0x205080, 0x205081}},
         X11BackdropSource::drawnByCompositor},
    };
    for (const Case &c : cases)
        EXPECT_EQ(x11BackdropSource(c.facts), c.source) << c.name;

    const auto none = [](const char *) { return QString(); };
    EXPECT_FALSE(isXWaylandSession(none, {QStringLiteral("left"), QStringLiteral("DP-1")}));
    EXPECT_TRUE(isXWaylandSession(none, {QStringLiteral("XWAYLAND0")}));
    EXPECT_TRUE(isXWaylandSession([](const char *) { return QStringLiteral("wayland-1"); }, {}));
}

TEST(X11RootReadBackTest, OnlyPointsThatTellTheNewPaintDecide)
{
    const std::uint32_t redPixel = 0xffff0000, greyPixel = 0xff808080, clear = 0x00000000;
    struct Case {
        const char *name;
        std::vector<ReadBackSample> samples;
        ReadBackVerdict verdict;
    };
    const Case cases[] = {
        {"nothing sampled", {}, ReadBackVerdict::undecided},
        {"the paint looks as the screen did", {{redPixel, redPixel, std::nullopt}}, ReadBackVerdict::undecided},
        {"a clear pixel tells nothing", {{clear, greyPixel, greyPixel}}, ReadBackVerdict::undecided},
        {"not read again yet", {{redPixel, greyPixel, std::nullopt}}, ReadBackVerdict::notShown},
        {"the root still shows the old colour", {{redPixel, greyPixel, greyPixel}}, ReadBackVerdict::notShown},
        {"the root shows it, a rounding step off", {{redPixel, greyPixel, 0xfffe0101}}, ReadBackVerdict::shown},
        {"one of two telling points still old",
         {{redPixel, greyPixel, redPixel}, {redPixel, greyPixel, greyPixel}},
         ReadBackVerdict::notShown},
        {"an untelling point beside a shown one",
         {{redPixel, redPixel, greyPixel}, {redPixel, greyPixel, redPixel}},
         ReadBackVerdict::shown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readBackVerdict(c.samples), c.verdict) << c.name;

    const std::uint32_t tell = openProbeColour(greyPixel);
    const struct {
        const char *name;
        std::uint32_t before;
        std::optional<std::uint32_t> after;
        ReadBackVerdict verdict;
    } tells[] = {
        {"not read again yet", greyPixel, std::nullopt, ReadBackVerdict::notShown},
        {"the root still shows the old colour", greyPixel, greyPixel, ReadBackVerdict::notShown},
        {"the root shows the tell", greyPixel, tell | 0xff000000u, ReadBackVerdict::shown},
        {"only the drawn colour itself tells", greyPixel, tell + 1, ReadBackVerdict::notShown},
        {"the root showed that colour before the draw", tell, tell, ReadBackVerdict::undecided},
    };
    for (const auto &c : tells)
        EXPECT_EQ(tellVerdict(tell, c.before, c.after), c.verdict) << c.name;

    // The tell goes where a paint's requests end: the lowest band's rightmost rectangle.
    EXPECT_EQ(tellPixel({{0, 0, 300, 20}, {0, 20, 40, 100}, {200, 20, 100, 100}, {0, 0, 0, 500}}),
              (std::optional<Point>{{298, 118}}));
    EXPECT_EQ(tellPixel({{7, 3, 1, 1}}), (std::optional<Point>{{7, 3}}));
    EXPECT_EQ(tellPixel({{0, 0, 0, 5}}), std::nullopt);

    const auto points = readBackPoints({{0, 0, 10, 10}, {100, 100, 50, 40}, {0, 0, 0, 5}}, 4);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (Point{125, 120})) << "the largest first";
    EXPECT_EQ(points[1], (Point{5, 5})) << "every centre before other points";
    EXPECT_EQ(points[2], (Point{112, 110})) << "then spread over the largest";
    EXPECT_EQ(points[3], (Point{125, 110}));
    EXPECT_EQ(readBackPoints({{0, 0, 0, 5}}).size(), 0u) << "an empty rectangle gives no point";
    // A strip one pixel wide: its points along it, each once.
    EXPECT_EQ(readBackPoints({{7, 0, 1, 8}}), (std::vector<Point>{{7, 4}, {7, 2}, {7, 6}}));
}

// A window's paint that looks as the screen did is proved on screen by its tell pixel: drawn only
// when a verdict may draw it, then shown at once without a compositor; under one, not while the
// compositor repaints nothing (xcompmgr paused), and as soon as it repaints again. Once shown, the
// window's own pixel is back on the root too.
TEST_F(X11OverlayTest, ATellPixelProvesAPaintThatLooksAsTheScreenDid)
{
    ASSERT_FALSE(overlays->isCompositing());
    xcb_connection_t *c = x().xcb();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0xc03020, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x().root(), 300, 300, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    x().flush();
    struct Ends {
        X11TestDesktop &desktop;
        X11Connection &x;
        xcb_window_t window;
        ~Ends()
        {
            desktop.pauseCompositor(false);
            (void)desktop.stopCompositor();
            xcb_destroy_window(x.xcb(), window);
            x.flush();
        }
    } ends{desktop(), x(), window};
    const QRgb colour = qRgb(0xc0, 0x30, 0x20);
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(400, 375) == colour && rootPixel(301, 301) == colour; }));
    const auto windowPixel = [&] {
        auto reply =
            x().reply(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 1, 1, 1, 1, ~0u), xcb_get_image_reply);
        if (!reply || xcb_get_image_data_length(reply->get()) < 4)
            return QRgb(0);
        const std::uint8_t *d = xcb_get_image_data(reply->get());
        return qRgb(d[2], d[1], d[0]);
    };
    X11RootReadBack readBack(c);
    // Every answer to what went out so far is in before the verdict reads them.
    const auto verdict = [&](std::uint64_t covers, bool mayTell) {
        (void)x().sync();
        return readBack.verdict(covers, mayTell);
    };

    readBack.sample(window, x().root(), {300, 300}, {{100, 75}}, 1, Point{1, 1});
    EXPECT_EQ(verdict(1, false), ReadBackVerdict::undecided);
    EXPECT_EQ(windowPixel(), colour) << "nothing drawn unasked";
    EXPECT_TRUE(pumpUntil([&] { return verdict(1, true) == ReadBackVerdict::shown; }));
    EXPECT_EQ(windowPixel(), colour) << "the tell leaves nothing behind";
    EXPECT_EQ(rootPixel(301, 301), colour);

    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(400, 375) == colour && rootPixel(301, 301) == colour; }))
        << std::hex << rootPixel(400, 375) << " " << rootPixel(301, 301);
    const bool pausable = desktop().options().compositor == X11TestCompositor::xcompmgr;
    if (pausable)
        desktop().pauseCompositor(true);
    readBack.sample(window, x().root(), {300, 300}, {{100, 75}}, 2, Point{1, 1});
    if (pausable) {
        // Each verdict reads the root once more: the paused compositor shows none of it.
        for (int read = 0; read < 5; ++read)
            EXPECT_EQ(verdict(2, true), ReadBackVerdict::undecided);
        EXPECT_EQ(windowPixel(), openProbeColour(colour) | 0xff000000u);
        EXPECT_EQ(rootPixel(301, 301), colour);
        desktop().pauseCompositor(false);
    }
    EXPECT_TRUE(pumpUntil([&] { return verdict(2, true) == ReadBackVerdict::shown; }));
    EXPECT_EQ(rootPixel(301, 301), colour);
    EXPECT_EQ(rootPixel(400, 375), colour);
}

// A compositing manager that starts while a panel opens: the X server drew the probe, the manager
// then redirects the windows and covers the screen, whose pixel still shows that probe until the
// manager paints (picom then fades the window in from nothing). Only the manager's painting counts.
TEST_F(X11OverlayTest, AnOpenProbeTheServerDrewCountsOnlyOnceACompositorPaintsIt)
{
    ASSERT_FALSE(overlays->isCompositing());
    xcb_connection_t *c = x().xcb();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0x203040, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x().root(), 300, 300, 40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    x().flush();
    const QRgb colour = qRgb(0x20, 0x30, 0x40);
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(320, 315) == colour; }));
    auto manager = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(manager);
    xcb_connection_t *m = (*manager)->xcb();
    struct Ends {
        X11Connection &x;
        xcb_window_t window;
        ~Ends()
        {
            xcb_destroy_window(x.xcb(), window);
            x.flush();
        }
    } ends{x(), window};

    X11OpenProbe probe(c);
    ASSERT_TRUE(probe.start(window, 24, x().root(), {300, 300}, {1, 1}));
    const QRgb drawn = openProbeColour(colour) | 0xff000000u;
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(301, 301) == drawn; })) << "the server draws the probe";
    for (int read = 0; read < 6; ++read) {
        EXPECT_FALSE(probe.shown()) << "the server's own drawing is no compositor's";
        (void)x().sync();
    }

    // The manager's start: its overlay maps without clearing what the screen shows, then it
    // redirects every top-level and has painted nothing yet.
    auto overlay = (*manager)->reply(xcb_composite_get_overlay_window(m, (*manager)->root()),
                                     xcb_composite_get_overlay_window_reply);
    ASSERT_TRUE(overlay);
    ASSERT_TRUE((*manager)->check(
        xcb_composite_redirect_subwindows_checked(m, (*manager)->root(), XCB_COMPOSITE_REDIRECT_MANUAL)));
    ASSERT_EQ(rootPixel(301, 301), drawn) << "the screen still holds the server's probe";
    for (int read = 0; read < 6; ++read) {
        EXPECT_FALSE(probe.shown()) << "a pixel left from before the compositor's first paint";
        (void)x().sync();
    }

    // The manager paints the window as it holds it now.
    const xcb_pixmap_t pixmap = xcb_generate_id(m);
    ASSERT_TRUE((*manager)->check(xcb_composite_name_window_pixmap_checked(m, window, pixmap)));
    const xcb_gcontext_t gc = xcb_generate_id(m);
    xcb_create_gc(m, gc, (*overlay)->overlay_win, 0, nullptr);
    const auto paint = [&] {
        xcb_copy_area(m, pixmap, (*overlay)->overlay_win, gc, 0, 0, 300, 300, 40, 30);
        (void)(*manager)->sync();
    };
    EXPECT_TRUE(pumpUntil([&] {
        paint();
        return probe.shown();
    })) << std::hex
        << rootPixel(301, 301);
    probe.stop();
    xcb_free_gc(m, gc);
    xcb_free_pixmap(m, pixmap);
    xcb_composite_unredirect_subwindows(m, (*manager)->root(), XCB_COMPOSITE_REDIRECT_MANUAL);
    xcb_composite_release_overlay_window(m, (*manager)->root());
    (void)(*manager)->sync();
}

TEST_F(X11OverlayTest, ASharingNonePanelIsAbsentFromADisplayStill)
{
    X11ScreenCapture capture({.displayName = desktop().displayName()}, &exclusions);
    ASSERT_TRUE(capture.start());
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({300, 300, 200, 150}), red);
    panel.orderFrontRegardless();
    ASSERT_EQ(presented(panel).first, true);

    const auto listed = firstDisplay(capture);
    ASSERT_TRUE(listed);
    const Platform::ShareableDisplay display = *listed;
    Platform::StreamConfiguration configuration;
    configuration.width = int(display.frame.width());
    configuration.height = int(display.frame.height());
    configuration.scalesToFit = true;
    configuration.preservesAspectRatio = false;
    auto still = [&] {
        std::optional<Platform::CaptureResult<QImage>> image;
        into(capture.captureImage(Platform::ContentFilter::displayExcludingWindows(display, {}), configuration,
                                  Platform::CapturePriority::userInitiated, {}),
             &image);
        pumpUntil([&] { return image.has_value(); });
        return image.value_or(std::unexpected(Platform::CaptureError::failed));
    };

    panel.setSharingType(OverlaySharingType::none);
    const auto without = still();
    ASSERT_TRUE(without);
    EXPECT_NE(without->pixel(400, 375), red);

    panel.setSharingType(OverlaySharingType::readOnly);
    const auto with = still();
    ASSERT_TRUE(with);
    EXPECT_EQ(with->pixel(400, 375), red) << "the same panel shared";
    capture.stop();
}

// A hidden full-screen panel stays mapped: a display still's backdrop still comes from the root
// beneath it, not from black.
TEST_F(X11OverlayTest, AHiddenPanelLeavesTheBackdropOfADisplayStillToTheRoot)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    X11ScreenCapture capture({.displayName = desktop().displayName()}, &exclusions);
    ASSERT_TRUE(capture.start());
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({0, 0, 1440, 900}), red);
    panel.setSharingType(OverlaySharingType::none);
    panel.orderFrontRegardless();
    ASSERT_EQ(presented(panel).first, true);
    panel.orderOut();
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(700, 450) != red; }));
    const QRgb root = rootPixel(700, 450);

    const auto listed = firstDisplay(capture);
    ASSERT_TRUE(listed);
    const Platform::ShareableDisplay display = *listed;
    Platform::StreamConfiguration configuration;
    configuration.width = int(display.frame.width());
    configuration.height = int(display.frame.height());
    std::optional<Platform::CaptureResult<QImage>> image;
    into(capture.captureImage(Platform::ContentFilter::displayExcludingWindows(display, {}), configuration,
                              Platform::CapturePriority::userInitiated, {}),
         &image);
    ASSERT_TRUE(pumpUntil([&] { return image.has_value(); }));
    ASSERT_TRUE(*image);
    EXPECT_EQ((*image)->pixel(700, 450), root);
    capture.stop();
    ASSERT_TRUE(desktop().stopCompositor());
}

// A window over the whole display that draws nothing there (an InputOnly shield, or a panel of
// another program hidden by an empty shape) leaves the backdrop of a display still under a
// compositing manager the colour the root shows, not black. Two stills each, as the second takes
// its colour from the point the first found.
TEST_F(X11OverlayTest, AWindowThatDrawsNothingOverTheDisplayLeavesTheBackdropTheRootsColour)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    X11ScreenCapture capture({.displayName = desktop().displayName()}, &exclusions);
    ASSERT_TRUE(capture.start());
    const auto listed = firstDisplay(capture);
    ASSERT_TRUE(listed);
    const Platform::ShareableDisplay display = *listed;
    Platform::StreamConfiguration configuration;
    configuration.width = int(display.frame.width());
    configuration.height = int(display.frame.height());

    xcb_connection_t *c = x().xcb();
    for (const bool inputOnly : {true, false}) {
        SCOPED_TRACE(inputOnly ? "an InputOnly window" : "a window shaped empty");
        const xcb_window_t cover = xcb_generate_id(c);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, x().root(), 0, 0, 1440, 900, 0,
                          inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        if (!inputOnly)
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, cover, 0, 0, 0,
                                 nullptr);
        xcb_map_window(c, cover);
        x().flush();
        ASSERT_TRUE(pumpUntil([&] { return viewable(cover); }));
        // Without wallpaper xcompmgr paints the root grey (the test desktop gives picom a black one).
        const QRgb root = rootPixel(700, 450);
        for (const char *which : {"first", "second"}) {
            std::optional<Platform::CaptureResult<QImage>> image;
            into(capture.captureImage(Platform::ContentFilter::displayExcludingWindows(display, {}), configuration,
                                      Platform::CapturePriority::userInitiated, {}),
                 &image);
            ASSERT_TRUE(pumpUntil([&] { return image.has_value(); }));
            ASSERT_TRUE(*image);
            EXPECT_EQ(QColor((*image)->pixel(700, 450)), QColor(root)) << which << " still";
        }
        xcb_destroy_window(c, cover);
        x().flush();
    }
    capture.stop();
    ASSERT_TRUE(desktop().stopCompositor());
}

// Mapped once invisibly, a panel stays mapped with an empty shape; shown and hidden again by its
// shape, never unmapped, so a compositing manager runs no open or close effect on it.
TEST_F(X11OverlayTest, AStagePanelMappedOnceInvisiblyShowsNothing)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    auto panel = WindowProxyStagePanels::makeConfiguredPanel(*overlays, WindowProxyStageRole::visual,
                                                             cocoa({300, 300, 200, 150}), std::nullopt);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::red);
    content->setPalette(palette);
    panel->setContentWidget(content);
    panel->orderOnceInvisibly();
    const xcb_window_t window = panel->windowNumber();
    // Until the compositor shows it whole, its open probe (one faint pixel by its top left) is
    // all it shows.
    bool redShown = false;
    EXPECT_TRUE(pumpUntil([&] {
        redShown = redShown || rootPixel(400, 375) == red;
        return viewable(window) && !showing(window);
    }));
    EXPECT_FALSE(redShown);

    panel->orderFrontRegardless();
    EXPECT_EQ(presented(*panel).first, true);
    EXPECT_EQ(rootPixel(400, 375), red) << "shown afterwards with its full shape";

    panel->orderOut();
    // The clear and the empty shape go out together; the root may show the first a moment early.
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(400, 375) != red && !showing(window); })) << "hidden again";
    EXPECT_TRUE(viewable(window)) << "by its shape, still mapped";
    ASSERT_TRUE(desktop().stopCompositor());
}

// A user's screenshot tools see the desktop wherever our hidden panels wait: xwd and ImageMagick's
// import read a window of another visual (our 32-bit panels) themselves, whatever its shape, and
// Qt's grab reads the root. Checked with a full-screen stage panel mapped once invisibly (as the
// pool keeps them) and after it showed and went (as after a glide); without a compositing manager
// and under the suite's (xcompmgr, or picom in its run).
TEST_F(X11OverlayTest, ScreenshotToolsSeeTheDesktopThroughHiddenPanels)
{
    auto term = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("60x20+100+100"),
                                      QStringLiteral("-bg"), QStringLiteral("#336699")});
    ASSERT_TRUE(term) << term.error().toStdString();
    clients.push_back(*term);
    const QPoint inside(200, 300);
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(inside.x(), inside.y()) == xtermColor; }));

    const auto allSeeTheXterm = [&](const char *when) {
        const QImage xwd = X11Screenshots::xwd(desktop().displayName());
        const QImage import = X11Screenshots::import(desktop().displayName());
        const QImage grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ASSERT_FALSE(xwd.isNull());
        ASSERT_FALSE(import.isNull());
        EXPECT_EQ(xwd.pixel(inside), xtermColor) << "xwd -root " << when;
        EXPECT_EQ(import.pixel(inside), xtermColor) << "import -window root " << when;
        EXPECT_EQ(grab.pixel(inside), xtermColor) << "Qt's grab " << when;
    };
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "composited" : "not composited");
        if (composited) {
            if (const auto compositor = desktop().startCompositor(); !compositor)
                FAIL() << compositor.error().toStdString();
            ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
        }
        auto panel = WindowProxyStagePanels::makeConfiguredPanel(*overlays, WindowProxyStageRole::visual,
                                                                 cocoa({0, 0, 1440, 900}), std::nullopt);
        auto *content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, Qt::red);
        content->setPalette(palette);
        panel->setContentWidget(content);
        panel->setAlphaValue(0);
        panel->orderOnceInvisibly();
        panel->setAlphaValue(1);
        const auto window = xcb_window_t(panel->windowNumber());
        ASSERT_TRUE(pumpUntil([&] { return viewable(window) && !showing(window); }));
        // Under a compositor, once open: it shows nothing and has left the screen.
        ASSERT_TRUE(pumpUntil([&] {
            auto geometry = x().reply(xcb_get_geometry(x().xcb(), window), xcb_get_geometry_reply);
            return geometry && (*geometry)->x + (*geometry)->width <= 0;
        }));
        allSeeTheXterm("while idle");

        panel->orderFrontRegardless();
        ASSERT_EQ(presented(*panel).first, true);
        EXPECT_EQ(rootPixel(inside.x(), inside.y()), red);
        panel->orderOut();
        ASSERT_TRUE(pumpUntil([&] { return rootPixel(inside.x(), inside.y()) == xtermColor && !showing(window); }));
        EXPECT_TRUE(viewable(window)) << "still mapped";
        allSeeTheXterm("after it showed");
    }
    ASSERT_TRUE(desktop().stopCompositor());
}

// A content whose least size is larger than its panel's frame makes the window larger than the
// frame: hidden, it still waits wholly outside the root, where no screenshot tool meets it.
TEST_F(X11OverlayTest, AHiddenPanelLargerThanItsFrameWaitsWhollyOutsideTheRoot)
{
    auto &panel = colourPanel(false, OverlayWindowLevel::screenSaver, cocoa({400, 300, 10, 10}), red);
    panel.contentWidget()->setMinimumSize(300, 200);
    panel.orderFrontRegardless();
    ASSERT_EQ(presented(panel).first, true);
    panel.orderOut();
    const auto window = xcb_window_t(panel.windowNumber());
    QRect last;
    EXPECT_TRUE(pumpUntil([&] {
        auto geometry = x().reply(xcb_get_geometry(x().xcb(), window), xcb_get_geometry_reply);
        if (geometry)
            last = QRect((*geometry)->x, (*geometry)->y, (*geometry)->width, (*geometry)->height);
        return geometry && last.right() < 0 && last.bottom() < 0;
    })) << "waits at "
        << last.x() << "," << last.y() << " " << last.width() << "x" << last.height();
}

// A stage on two monitors: one full-monitor stage panel on each, showing one grey. Under a
// compositor that draws shadows (picom's run of this suite) neither casts one on the other: the
// seam shows the panels' grey and nothing darker.
TEST_F(X11OverlayTest, TwoStagePanelsMeetAtTheMonitorSeamWithoutAShadowBand)
{
    ASSERT_TRUE(desktop().splitIntoTwoMonitors());
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    ASSERT_TRUE(pumpUntil([&] { return backend->displays().screens().size() == 2; }));
    constexpr QRgb grey = 0xff808080;
    std::vector<std::shared_ptr<WindowProxyStagePanel>> stage;
    for (const Rect monitor : {Rect(0, 0, 720, 900), Rect(720, 0, 720, 900)}) {
        auto panel = WindowProxyStagePanels::makeConfiguredPanel(*overlays, WindowProxyStageRole::visual,
                                                                 cocoa(monitor), std::nullopt);
        auto *content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, QColor(grey));
        content->setPalette(palette);
        panel->setContentWidget(content);
        panel->orderFrontRegardless();
        stage.push_back(std::move(panel));
    }
    for (const auto &panel : stage)
        ASSERT_EQ(presented(*panel).first, true);
    // Every pixel of three rows across the seam, 30 px either side (a shadow's reach).
    std::vector<QString> darker;
    for (const int row : {20, 450, 880}) {
        for (int column = 690; column < 750; ++column) {
            if (const QRgb seen = rootPixel(column, row); seen != grey)
                darker.push_back(QStringLiteral("%1,%2: %3").arg(column).arg(row).arg(seen, 0, 16));
        }
    }
    EXPECT_TRUE(darker.empty()) << darker.size() << " pixels, first " << darker.front().toStdString();
    stage.clear();
    ASSERT_TRUE(desktop().stopCompositor());
    ASSERT_TRUE(desktop().joinMonitors());
}

} // namespace
