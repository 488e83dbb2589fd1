/*
 * Drives a shortcut monitor on virtual time, with a counting loader as its source, to pin down
 * when it loads and when it publishes. Starting it, refreshing it or posting a watched
 * notification asks for a load, which runs 0.06 s later and also serves the requests made in
 * between. The result is published through the shortcuts value if it differs from the one already
 * held.
 */
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

const QString activated = QStringLiteral("Activated");

class SystemShortcutMonitorTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    int loads = 0;
    QList<SystemShortcut> catalogue;
    // Declared last because it is built from the members above and its loader reads loads and
    // catalogue; it is also destroyed first, so they outlive it.
    SystemShortcutMonitor monitor{scheduler, notifications, {activated}, 0.06, [this] {
                                      ++loads;
                                      return catalogue;
                                  }};
};

TEST_F(SystemShortcutMonitorTest, LoadsOnceAfterTheDelayAndCoalescesTriggers)
{
    EXPECT_FALSE(monitor.shortcuts.value().has_value());
    monitor.start();
    monitor.start();
    notifications.post(activated);
    monitor.refresh();
    scheduler.advance(0.05);
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(monitor.shortcuts.value().has_value()) << "none until the first load";
    scheduler.advance(0.01);
    EXPECT_EQ(loads, 1);
    // A load that finds nothing gives an empty list, which is distinct from the empty optional
    // held before any load.
    ASSERT_TRUE(monitor.shortcuts.value().has_value());
    EXPECT_TRUE(monitor.shortcuts.value()->isEmpty());
}

TEST_F(SystemShortcutMonitorTest, PublishesOnlyARealChange)
{
    int published = 0;
    const Subscription counting = monitor.shortcuts.subscribe([&](const auto &) { ++published; });
    // Drops a call made by subscribing itself, so the count covers later publications alone.
    published = 0;
    monitor.start();
    scheduler.advance(1);
    EXPECT_EQ(published, 1);

    notifications.post(activated);
    scheduler.advance(1);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(published, 1) << "the same list again publishes nothing";

    catalogue << SystemShortcut{1, ShortcutDefinition{49, 0x100000}, QStringLiteral("Spotlight"), std::nullopt, true};
    notifications.post(activated);
    scheduler.advance(1);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(monitor.shortcuts.value()->size(), 1);
}

} // namespace

namespace {

TEST(SystemShortcutMonitorTriggers, AnActivationAndMenuChangesWithinTheDelayCostOneLoad)
{
    const QString menuChanged = QStringLiteral("MenuChanged");
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    int loads = 0;
    SystemShortcutMonitor monitor{scheduler, notifications, {activated, menuChanged}, 0.06, [&] {
                                      ++loads;
                                      return QList<SystemShortcut>{};
                                  }};
    monitor.start();
    scheduler.advance(1);
    ASSERT_EQ(loads, 1);

    notifications.post(activated);
    scheduler.advance(0.02);
    notifications.post(menuChanged);
    scheduler.advance(0.02);
    notifications.post(menuChanged);
    // The triggers came at 0, 20 and 40 ms, and this step reaches 59 ms. If a later trigger
    // restarted the delay, the load would wait until 100 ms.
    scheduler.advance(0.019);
    EXPECT_EQ(loads, 1);
    scheduler.advance(0.002);
    EXPECT_EQ(loads, 2) << "one load, 60 ms after the first trigger";
    scheduler.advance(1);
    EXPECT_EQ(loads, 2);
}

} // namespace
