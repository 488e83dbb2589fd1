/*
 * Checks the order, fields and focus that the window service reports against the stacking and
 * active window of a real server. SetUp starts an xclock and then an xterm, so the terminal is
 * expected in front. The service caches its listings on a virtual clock, so time has to be
 * advanced by hand before a change on the server can show. Tests therefore wait for the server
 * first, and then take a fresh listing or handle events until the service has caught up.
 */
#include "Core/Windows/WindowManagerService.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Elements.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Vorazar;

namespace {

// The window service's inventory and focused window over the X11 backend, on a real server.
class X11InventoryTest : public X11WindowServiceFixture<VirtualScheduler> {
protected:
    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        // A fatal failure in the base leaves only its own SetUp, so it is tested before clients
        // are started.
        if (HasFatalFailure())
            return;
        auto startedClock = desktop.startXclock({300, 200, 200, 150});
        ASSERT_TRUE(startedClock) << startedClock.error().toStdString();
        clock = *startedClock;
        auto startedTerm = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+600+100")});
        ASSERT_TRUE(startedTerm) << startedTerm.error().toStdString();
        term = *startedTerm;
    }

    // A listing with fresh caches: the virtual clock moves past both cache lifetimes.
    QList<WindowDescriptor> listing()
    {
        scheduler.advance(1.5);
        return service->allWindows(false, false);
    }

    // Missing numbers are kept as nullopt, so a window without one makes the comparison fail and
    // does not drop out of sight.
    QList<std::optional<std::uint32_t>> windowIDs(const QList<WindowDescriptor> &windows)
    {
        QList<std::optional<std::uint32_t>> ids;
        for (const auto &window : windows)
            ids << window.windowID;
        return ids;
    }

    // Waits, handling the workspace's notifications, until the condition holds.
    bool eventually(const std::function<bool()> &condition)
    {
        return desktop.waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    X11TestClient clock;
    X11TestClient term;
};

TEST_F(X11InventoryTest, ListsAnXtermAndAnXclockFrontToBack)
{
    // The window manager maps and stacks windows in its own time. A listing taken earlier could
    // hold one window or the wrong order.
    ASSERT_TRUE(desktop.waitUntil([&] { return topWindow() == term.window; }))
        << desktop.describeWindows().toStdString();
    auto windows = listing();
    ASSERT_EQ(windowIDs(windows), (QList<std::optional<std::uint32_t>>{term.window, clock.window}))
        << desktop.describeWindows().toStdString();

    // A reference into the list: it must not be used after windows is assigned again below.
    const WindowDescriptor &xclock = windows[1];
    EXPECT_EQ(xclock.processIdentifier, clock.pid);
    EXPECT_EQ(xclock.bundleIdentifier, QStringLiteral("xclock"));
    // The identifier joins process and window number: process 4210 with window 6291470 gives
    // "4210-6291470".
    EXPECT_EQ(xclock.id, QStringLiteral("%1-%2").arg(clock.pid).arg(clock.window));
    EXPECT_EQ(xclock.element, X11Elements::window(clock.window));
    EXPECT_EQ(xclock.frame, serverOuterFrame(clock.window));
    EXPECT_FALSE(xclock.isMinimized);
    EXPECT_EQ(windows[0].processIdentifier, term.pid);

    // Raised, the clock comes first.
    EXPECT_EQ(backend->accessibility().performAction(X11Elements::window(clock.window), Platform::AXName::raiseAction),
              Platform::AXError::success);
    // A successful raise says only that the action was accepted, so the new order is awaited on
    // the server before listing.
    ASSERT_TRUE(desktop.waitUntil([&] { return topWindow() == clock.window; }));
    windows = listing();
    EXPECT_EQ(windowIDs(windows), (QList<std::optional<std::uint32_t>>{clock.window, term.window}));

    // One application alone.
    EXPECT_EQ(windowIDs(service->windows(term.pid, false, false)), (QList<std::optional<std::uint32_t>>{term.window}));
}

TEST_F(X11InventoryTest, FocusedWindowFollowsTheActiveWindow)
{
    // xclock takes no input focus; a second terminal gives the focus somewhere to go.
    auto second = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+100+400")});
    ASSERT_TRUE(second) << second.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == second->window; }))
        << desktop.describeWindows().toStdString();
    // The server already shows the new active window, but the service learns of it through
    // notifications, so this wait has to process events too.
    EXPECT_TRUE(eventually([&] { return service->focusedWindow() == X11Elements::window(second->window); }));

    // Activation names the process, not the window; the terminal has one window, so the expected
    // result is unambiguous.
    ASSERT_TRUE(backend->workspace().activate(term.pid));
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term.window; }))
        << desktop.describeWindows().toStdString();
    EXPECT_TRUE(eventually([&] { return service->focusedWindow() == X11Elements::window(term.window); }));

    // The switcher starts at it and remembers it.
    scheduler.advance(1.5);
    const auto switcher = service->switcherWindows(std::nullopt);
    // The clock, the first terminal and the second one.
    ASSERT_EQ(switcher.size(), 3);
    EXPECT_EQ(switcher.first().windowID, term.window);
    // With an empty history value(0) gives a default value, so the comparison fails without
    // reading out of range.
    EXPECT_EQ(service->switcherHistory().windowOrder.value(0), term.window);

    // While excluded, this process's own windows never count; the terminal is not ours.
    service->setExcludesOwnProcess(true);
    EXPECT_EQ(service->focusedWindow(), X11Elements::window(term.window));
}

} // namespace
