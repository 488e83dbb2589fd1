#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Animations/WindowAnimationDestinationPolicy.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <QFile>
#include <QScopeGuard>

using namespace Vorazar;

namespace {

// Two unequal RandR monitors: 1200 points on the left (primary), 800 on the right.
constexpr int leftMonitorWidth = 1200;

// Display moves, hiding, closing and quitting through the window service on a real server.
class X11DisplayMoveAndVisibilityTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    X11DisplayMoveAndVisibilityTest()
        : X11WindowServiceFixture(X11TestDesktopOptions{.screenSize = {2000, 900}})
    {
    }

    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto split = desktop.splitIntoTwoMonitors(leftMonitorWidth);
        ASSERT_TRUE(split) << split.error().toStdString();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return backend->displays().screens().size() == 2; }, 10000));
    }

    // Commands act on this window (xclock takes no focus).
    void target(xcb_window_t window)
    {
        WindowManagerService::Collaborators collaborators;
        collaborators.interactionBackend = WindowInteractionBackend::live(
            backend->accessibility(), [] { return false; }, [] { return false; });
        collaborators.interactionBackend->focusedWindow = [window] {
            return std::optional(X11Elements::window(window));
        };
        makeService(std::move(collaborators));
    }

    // The frame displayMoveTarget gives for a move from one monitor's usable area to the other's.
    Rect expectedTarget(const Rect &frame, int offset)
    {
        const ScreenGeometry geometry(backend->displays());
        QList<Rect> areas;
        for (const Platform::Screen &screen : geometry.screens())
            areas << geometry.accessibilityRect(geometry.placementFrame(screen));
        const qsizetype source = areas[0].contains(frame.center()) ? 0 : 1;
        const qsizetype destination = (source + offset + 2) % 2;
        return WindowAnimationDestinationPolicy::displayMoveTarget(frame, areas[source], areas[destination],
                                                                   preferences.snapGap.value());
    }

    std::optional<bool> perform(WindowAction action)
    {
        reports.clear();
        std::optional<bool> finished;
        service->perform(action, WindowTransitionFallbackMode::sampledAX,
                         [&finished](bool succeeded) { finished = succeeded; });
        if (!TestSupport::spinUntil([&] { return finished.has_value(); }, 10000))
            return std::nullopt;
        return finished;
    }

    bool isViewable(xcb_window_t window)
    {
        auto attributes =
            connection().reply(xcb_get_window_attributes(connection().xcb(), window), xcb_get_window_attributes_reply);
        return attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    static bool processEnded(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close < 0 || line.mid(close + 2, 1) == "Z";
    }

    // Whether a child of the process has started the named program. xterm hangs its child up when
    // asked to close; a hang-up sent before the child has started its program can be lost, and xterm
    // then waits for a child that never ends.
    static bool runsChild(pid_t pid, const QByteArray &program)
    {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        if (!children.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (child.trimmed().isEmpty())
                continue;
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
            if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == program)
                return true;
        }
        return false;
    }

    // The process's status line and its children's, for a failure's message.
    static QString processTree(pid_t pid)
    {
        QString text;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(stat.readAll());
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray &child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    text += processTree(pid_t(child.trimmed().toInt()));
        }
        return text;
    }

    WindowDescriptor descriptorOf(xcb_window_t window)
    {
        for (const WindowDescriptor &descriptor : service->allWindows(true, false))
            if (descriptor.windowID == window)
                return descriptor;
        return {};
    }
};

TEST_F(X11DisplayMoveAndVisibilityTest, NextAndPreviousDisplayMoveTheXclock)
{
    auto clock = desktop.startXclock({200, 200, 300, 200});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    target(clock->window);
    const Rect start = serverOuterFrame(clock->window);

    const Rect right = expectedTarget(start, 1);
    EXPECT_GE(right.minX(), leftMonitorWidth);
    ASSERT_EQ(perform(WindowAction::nextDisplay), true);
    // The sampled run goes on in the event loop after the command answered.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return reports.size() == 1; }, 10000));
    EXPECT_EQ(serverOuterFrame(clock->window), right) << desktop.describeWindows().toStdString();
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
    // Two monitors give the move a display coverage: it is sampled while animations are on.
    EXPECT_EQ(reports[0].animation.kind(), WindowTransitionAnimationOutcome::Kind::sampled);
    EXPECT_EQ(service->lastActionDescription().value(), "Moved to next display");

    const Rect back = expectedTarget(right, -1);
    preferences.windowAnimationsEnabled = false;
    ASSERT_EQ(perform(WindowAction::previousDisplay), true);
    EXPECT_EQ(serverOuterFrame(clock->window), back) << desktop.describeWindows().toStdString();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation.kind(), WindowTransitionAnimationOutcome::Kind::immediate);
    EXPECT_LT(back.maxX(), leftMonitorWidth);
}

// Openbox stopped around a display move of the xclock, animations off: the move's writes wait at
// openbox and the move is reported failed. The right monitor is removed, and openbox resumed
// answers the writes it held wherever it keeps the window, on no monitor. The xclock ends wholly
// on the live monitor.
TEST_F(X11DisplayMoveAndVisibilityTest, AWindowTheMoveLeftOnNoMonitorEndsWhollyOnTheLiveOne)
{
    preferences.windowAnimationsEnabled = false;
    auto clock = desktop.startXclock({100, 80, 302, 320});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    target(clock->window);
    QStringList events;
    service->setDiagnosticEventHandler([&](const IssueDemoEvent &event) { events << event.name; });

    desktop.pauseWindowManager(true);
    auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    service->perform(WindowAction::nextDisplay, WindowTransitionFallbackMode::immediateAX);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return reports.size() == 1; }, 10000)) << "no transition was reported";
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::failed) << reports[0].logDescription().toStdString();
    auto removed = desktop.removeRightMonitor();
    ASSERT_TRUE(removed) << removed.error().toStdString();
    desktop.pauseWindowManager(false);
    resume.dismiss();

    const Rect live{0, 0, leftMonitorWidth, 900};
    const auto whollyOnTheLiveMonitor = [&] {
        return live.contains(serverOuterFrame(clock->window))
            && events.contains(QStringLiteral("transition_moved_back"));
    };
    EXPECT_TRUE(TestSupport::spinUntil(whollyOnTheLiveMonitor, 20000)) << desktop.describeWindows().toStdString();
}

// An xterm wider than the smaller monitor shrinks to its inset width, within one character cell,
// and is reported placed.
TEST_F(X11DisplayMoveAndVisibilityTest, AWideXtermShrinksByWholeCells)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("150x20+20+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    const Rect start = serverOuterFrame(term->window);
    const Rect requested = expectedTarget(start, 1);
    ASSERT_GT(start.width(), requested.width()) << "the xterm should be wider than the right monitor";
    xcb_size_hints_t hints{};
    ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
        connection().xcb(), xcb_icccm_get_wm_normal_hints(connection().xcb(), term->window), &hints, nullptr));
    preferences.windowAnimationsEnabled = false;

    ASSERT_EQ(perform(WindowAction::nextDisplay), true);

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
    const Rect landed = serverOuterFrame(term->window);
    EXPECT_EQ(landed.origin, requested.origin) << desktop.describeWindows().toStdString();
    EXPECT_LE(landed.width(), requested.width());
    EXPECT_GT(landed.width(), requested.width() - hints.width_inc);
}

// Hiding minimizes windows (openbox unmaps them); the same toggle restores them with the first
// listed on top and focused. Hide others keeps the owner's windows; a full-screen window stays.
TEST_F(X11DisplayMoveAndVisibilityTest, HideAllAndHideOthers)
{
    auto clock = desktop.startXclock({200, 200, 300, 200});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));
    const QList<WindowDescriptor> listed = service->allWindows(false, false);
    ASSERT_EQ(listed.size(), 2);
    const xcb_window_t first = *listed.first().windowID;

    ASSERT_EQ(perform(WindowAction::hideAll), true);
    ASSERT_TRUE(desktop.waitUntil([&] { return !isViewable(clock->window) && !isViewable(term->window); }))
        << desktop.describeWindows().toStdString();
    EXPECT_TRUE(hasState(term->window, connection().ewmh()->_NET_WM_STATE_HIDDEN));

    ASSERT_EQ(perform(WindowAction::hideAll), true);
    ASSERT_TRUE(desktop.waitUntil([&] {
        return isViewable(clock->window) && isViewable(term->window) && topWindow() == first && activeWindow() == first;
    })) << desktop.describeWindows().toStdString();
    EXPECT_EQ(service->lastActionDescription().value(), "Restored all windows");

    EXPECT_TRUE(service->toggleHideOthers(term->pid));
    ASSERT_TRUE(desktop.waitUntil([&] { return !isViewable(clock->window); }));
    EXPECT_TRUE(isViewable(term->window));
    EXPECT_TRUE(service->toggleHideOthers(term->pid));
    ASSERT_TRUE(desktop.waitUntil([&] { return isViewable(clock->window); }));
}

TEST_F(X11DisplayMoveAndVisibilityTest, AFullScreenXtermStays)
{
    auto clock = desktop.startXclock({200, 200, 300, 200});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-fullscreen")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] {
        return hasState(term->window, connection().ewmh()->_NET_WM_STATE_FULLSCREEN);
    })) << desktop.describeWindows().toStdString();

    EXPECT_TRUE(service->toggleHideAll());
    ASSERT_TRUE(desktop.waitUntil([&] { return !isViewable(clock->window); }));
    EXPECT_TRUE(isViewable(term->window));
    EXPECT_FALSE(service->minimize(descriptorOf(term->window)));
}

TEST_F(X11DisplayMoveAndVisibilityTest, CloseEndsTheXclockAndQuitTheXterm)
{
    auto clock = desktop.startXclock({200, 200, 300, 200});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    // xterm ends once the program it runs has ended on the hang-up it sends it: a plain one, as
    // the user's shell may still be running its start-up files and end only later.
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300"), QStringLiteral("-e"),
                                    QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return runsChild(term->pid, "sleep"); }))
        << processTree(term->pid).toStdString();

    const WindowDescriptor clockWindow = descriptorOf(clock->window);
    ASSERT_TRUE(clockWindow.element);
    EXPECT_TRUE(service->close(clockWindow));
    EXPECT_TRUE(service->lastActionDescription().value().startsWith("Closed "));
    ASSERT_TRUE(desktop.waitUntil([&] { return !isManaged(clock->window) && processEnded(clock->pid); }))
        << desktop.describeWindows().toStdString();

    const WindowDescriptor termWindow = descriptorOf(term->window);
    ASSERT_EQ(termWindow.processIdentifier, term->pid);
    EXPECT_TRUE(service->quitApplication(termWindow));
    EXPECT_EQ(service->lastActionDescription().value(), "Quit " + termWindow.appName);
    ASSERT_TRUE(desktop.waitUntil([&] { return processEnded(term->pid); }))
        << desktop.describeWindows().toStdString() << processTree(term->pid).toStdString()
        << desktop.logs().toStdString();
}

} // namespace
