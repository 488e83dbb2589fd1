#pragma once

#include "App/AppController.h"
#include "App/AppDelegate.h"
#include "App/ApplicationPlatform.h"
#include "Preferences/PermissionService.h"
#include "App/QtApplicationShell.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/DevicePixels.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "support/WaitUntil.h"
#include "x11/X11TestDesktop.h"
#include "support/SlowMotionScheduler.h"
#include "support/TestPatience.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

// The controller over the X11 platform of the shared desktop, with Qt on the same server, for
// tests of the application's own windows.
class X11AppWindowFixture : public ::testing::Test {
public:
    static inline X11TestDesktop *sharedDesktop = nullptr;

protected:
    void SetUp() override
    {
        ASSERT_NE(sharedDesktop, nullptr);
        ASSERT_TRUE(configFolder.isValid());
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configFolder.path().toUtf8());
        if (slowMotionFactor > 1)
            slowMotion = std::make_unique<SlowMotionScheduler>(scheduler, slowMotionFactor);
        // With the scheduler the platform has overlay windows, as the application has them.
        auto connected =
            ApplicationPlatform::connectX11(desktop().displayName(), QStringLiteral("/usr/bin/vorazar"),
                                            withOverlayWindows ? &appScheduler() : nullptr, keyVerdictBound);
        ASSERT_TRUE(connected) << connected.error().toStdString();
        platform = std::move(*connected);
        ASSERT_TRUE(platform->start());
        {
            PreferencesStore earlier{defaults, notifications};
            earlier.masterEnabled = true;
            earlier.hasCompletedOnboarding = true;
        }
        delegate = std::make_unique<AppDelegate>(appScheduler(), AppDelegate::TerminationSteps{},
                                                 AppDelegate::TerminationBounds{});
        shell = std::make_unique<QtApplicationShell>(notifications, delegate.get());
        shell->start();
        AppControllerEnvironment environment{platform->controllerPlatform(),
                                             appScheduler(),
                                             notifications,
                                             defaults,
                                             *shell,
                                             false,
                                             {},
                                             [](const QString &) { return std::optional<QString>(); }};
        environment.proxyAnimationDeadline = proxyAnimationDeadline;
        environment.systemLog = systemLog;
        environment.issueDemoDirectory = issueDemoDirectory;
        controller = std::make_unique<AppController>(std::move(environment));
        controller->permissions().refresh();
        controller->windowManager().start();
    }

    void TearDown() override
    {
        if (controller)
            controller->windowManager().stop();
        controller.reset();
        shell.reset();
        delegate.reset();
        platform.reset();
        slowMotion.reset();
        if (savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }

    X11TestDesktop &desktop() { return *sharedDesktop; }
    X11Connection &x() { return desktop().connection(); }

    // Runs the application's event loop for `duration`: a pause that paces the test's own input
    // as a hand would, so unlike a wait's bound it is never stretched in slow builds.
    static void runFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    // Runs the application's event loop until `condition` holds; bounded.
    static bool runUntil(const std::function<bool()> &condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return waitUntil(condition, patient(timeout), [](std::chrono::milliseconds) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        });
    }

    // Clicks `where()` on `target` once that point lies on the target, uncovered, the server has
    // the window where Qt has it with its focus, and the point has stayed put for a while (late
    // relayouts of wrapped texts and recorders move it); `area` keeps scrolling it into view.
    [[nodiscard]] bool clickSettled(QWidget &target, const std::function<QPoint()> &where, QScrollArea *area = nullptr)
    {
        if (!pointSettled(target, where, area))
            return false;
        click(rootPoint(where()));
        return true;
    }

    // Waits as clickSettled does, without clicking: for a press and drag of its own.
    [[nodiscard]] bool pointSettled(QWidget &target, const std::function<QPoint()> &where, QScrollArea *area = nullptr)
    {
        std::optional<QPoint> before;
        auto since = std::chrono::steady_clock::now();
        const bool there = runUntil([&] {
            QCoreApplication::sendPostedEvents();
            if (area)
                area->ensureWidgetVisible(&target, 0, 60);
            const QPoint point = where();
            const auto now = std::chrono::steady_clock::now();
            if (before != point) {
                before = point;
                since = now;
            }
            return now - since >= std::chrono::milliseconds(150) && target.isVisible()
                && QApplication::widgetAt(point) == &target && serverAgrees(*target.window());
        });
        return there;
    }

    // The middle of `widget`, as clickSettled.
    [[nodiscard]] bool clickWidget(QWidget &widget, QScrollArea *area = nullptr)
    {
        return clickSettled(
            widget, [&widget] { return widget.mapToGlobal(widget.rect().center()); }, area);
    }

    // The server has the top level where Qt believes it is (the window manager may have moved
    // it since, and Qt hears of that a little later), and its keyboard focus: a focus that comes
    // back later makes the page scroll to the control that had it.
    bool serverAgrees(QWidget &topLevel)
    {
        const auto window = xcb_window_t(topLevel.winId());
        auto origin =
            x().reply(xcb_translate_coordinates(x().xcb(), window, x().root(), 0, 0), xcb_translate_coordinates_reply);
        auto focus = x().reply(xcb_get_input_focus(x().xcb()), xcb_get_input_focus_reply);
        return origin && focus && (*focus)->focus == window && topLevel.isActiveWindow()
            && QPoint((*origin)->dst_x, (*origin)->dst_y) == rootPoint(topLevel.mapToGlobal(QPoint(0, 0)));
    }

    // A point in Qt's global (logical) coordinates in root pixels, whatever Qt's scale.
    static QPoint rootPoint(QPoint logical)
    {
        const QScreen *screen = QGuiApplication::screenAt(logical);
        if (!screen)
            return logical;
        return deviceOnScreen(QRect(logical, QSize(1, 1)), screen->geometry(), screen->devicePixelRatio()).topLeft();
    }

    void click(QPoint point)
    {
        xcb_connection_t *c = x().xcb();
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), point.x(), point.y(), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    xcb_window_t activeWindow()
    {
        const auto active = x().property32(x().root(), x().ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW)
                                .value_or(std::vector<uint32_t>{});
        // Its first value: xfwm4 writes two.
        return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
    }

    // The outer frame of a client: its top-level ancestor's geometry.
    Rect outerFrame(xcb_window_t window)
    {
        xcb_connection_t *c = x().xcb();
        for (;;) {
            auto tree = x().reply(xcb_query_tree(c, window), xcb_query_tree_reply);
            if (!tree)
                return Rect::null();
            if ((*tree)->parent == x().root())
                break;
            window = (*tree)->parent;
        }
        auto geometry = x().reply(xcb_get_geometry(c, window), xcb_get_geometry_reply);
        if (!geometry)
            return Rect::null();
        return {double((*geometry)->x), double((*geometry)->y), double((*geometry)->width),
                double((*geometry)->height)};
    }

    // Where the service places a window for a layout action on the monitor whose left edge is
    // `monitorLeft`; null when no screen starts there.
    Rect layoutFrame(WindowAction action, double monitorLeft)
    {
        const auto &geometry = controller->windowManager().screenGeometry();
        for (const auto &snapshot : geometry.snapshots())
            if (snapshot.frame.minX() == monitorLeft)
                return *WindowLayoutDestination::quantizedFrame(action,
                                                                geometry.accessibilityRect(snapshot.visibleFrame),
                                                                controller->preferences().snapGap.value());
        return Rect::null();
    }

    // Presses the keys in order and releases them in reverse, as a person would.
    void typeChord(std::initializer_list<xcb_keysym_t> keysyms)
    {
        xcb_connection_t *c = x().xcb();
        std::vector<std::uint8_t> codes;
        for (const xcb_keysym_t keysym : keysyms)
            codes.push_back(keycodeOf(keysym));
        for (const std::uint8_t code : codes)
            xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    // The first keycode that types `keysym`; 0: none.
    std::uint8_t keycodeOf(xcb_keysym_t keysym)
    {
        auto mapping = x().reply(xcb_get_keyboard_mapping(x().xcb(), 8, 248), xcb_get_keyboard_mapping_reply);
        if (!mapping)
            return 0;
        const int perCode = (*mapping)->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping->get());
        for (int code = 8; code < 256; ++code)
            for (int i = 0; i < perCode; ++i)
                if (syms[(code - 8) * perCode + i] == keysym)
                    return std::uint8_t(code);
        return 0;
    }

    // Set before SetUp: the controller builds the real overlay controllers (the Edge Snap
    // preview, the Snap Island) in place of their stand-ins.
    bool withOverlayWindows = false;
    // These tests are about what the proxy stage shows, not how fast a loaded machine captures
    // and paints: preparations and presentations get longer than the product's budget, which
    // the simulated desktop's tests check and the benchmarks measure.
    std::optional<double> proxyAnimationDeadline = 10;
    // The same for keys: the key tap waits this long for the application's answer before it lets
    // a key go and ends the switcher's session (the tap's own tests check its 250 ms).
    std::optional<std::chrono::milliseconds> keyVerdictBound = std::chrono::seconds(5);
    // Set before SetUp, both: the controller builds the real issue-demo recorder, keeping its
    // sessions in that folder and its log lines in that sink (which outlives the controller).
    LogSink *systemLog = nullptr;
    std::optional<QString> issueDemoDirectory;

    QTemporaryDir configFolder;
    QByteArray savedConfigHome;
    QtScheduler scheduler;
    // Set before SetUp: above 1, the application runs on the scheduler's time slowed down that
    // many times (its animations, refreshes, sleeps and deadlines alike).
    double slowMotionFactor = 1;
    std::unique_ptr<SlowMotionScheduler> slowMotion;
    // The application's clock: the scheduler's, or its slowed-down time.
    Scheduler &appScheduler() { return slowMotion ? static_cast<Scheduler &>(*slowMotion) : scheduler; }
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    std::unique_ptr<ApplicationPlatform> platform;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QtApplicationShell> shell;
    std::unique_ptr<AppController> controller;
};

} // namespace Vorazar
