/*
 * Checks the client list watcher against a real X server on a private desktop, covering its start,
 * its updates and its failures. The signal handlers are connected before the watcher starts,
 * because the first report is made during the start itself. Later changes reach the test only
 * while it spins the Qt event loop, so each change made on the desktop is followed by a bounded
 * wait on the latest report.
 */
#include "Platform/X11/X11ClientListWatcher.h"

#include "support/WaitUntil.h"
#include "x11/X11TestDesktop.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Runs the Qt event loop (where the watcher hears the server) until `condition` holds.
bool spinUntil(const std::function<bool()> &condition) { return waitUntil(condition, std::chrono::seconds(15)); }

bool lists(const QList<X11Client> &clients, quint32 window)
{
    return std::any_of(clients.begin(), clients.end(), [&](const X11Client &c) { return c.window == window; });
}

TEST(X11ClientListWatcherTest, reportsTheListAndEveryChangeToIt)
{
    X11TestDesktop desktop;
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();

    X11ClientListWatcher watcher(desktop.displayName());
    QList<QList<X11Client>> reports;
    QObject::connect(&watcher, &X11ClientListWatcher::clientsChanged,
                     [&](const QList<X11Client> &clients) { reports.append(clients); });
    ASSERT_TRUE(watcher.start());
    // No event loop has run yet, so this report must come from inside start(). The assertion also
    // guards first() and last() below, which need a non-empty list.
    ASSERT_EQ(reports.size(), 1) << "the current list is reported at once";
    EXPECT_TRUE(reports.first().isEmpty());

    auto clock = desktop.startXclock({100, 100, 150, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    EXPECT_TRUE(spinUntil([&] { return lists(reports.last(), clock->window); }));

    ASSERT_TRUE(desktop.killClient(*clock));
    EXPECT_TRUE(spinUntil([&] { return !lists(reports.last(), clock->window); }));
}

TEST(X11ClientListWatcherTest, saysSoWhenNoWindowManagerPublishesTheList)
{
    X11TestDesktop desktop({.windowManager = false});
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();

    X11ClientListWatcher watcher(desktop.displayName());
    int unavailable = 0;
    QObject::connect(&watcher, &X11ClientListWatcher::clientListUnavailable, [&](const X11Error &) { ++unavailable; });
    ASSERT_TRUE(watcher.start());
    // Having no published list is not a start failure: start() succeeds and the signal comes
    // exactly once, before any event loop runs.
    EXPECT_EQ(unavailable, 1);
}

TEST(X11ClientListWatcherTest, failsToStartOnADisplayThatIsNotThere)
{
    X11ClientListWatcher watcher(QStringLiteral(":65000"));
    auto started = watcher.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), X11ConnectionError::connectionRefused);
}

} // namespace
