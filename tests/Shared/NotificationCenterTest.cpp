/*
 * Checks which observers a post reaches, and in what order, when they filter by name, by name and
 * sender, or not at all. A subscription's lifetime is the observer's lifetime: cancelling it or
 * assigning over it ends delivery, even from inside a callback of the post being delivered.
 */
#include "Shared/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Vorazar;

TEST(NotificationCenter, NameAndSenderFilters)
{
    NotificationCenter center;
    int senderA = 0, senderB = 0; // their addresses are the identities
    QStringList log;
    auto any = center.observe(QStringLiteral("VorazarShortcutsDidChange"), [&](const Notification &n) {
        log << QStringLiteral("any:%1").arg(n.sender == &senderA ? "A" : n.sender == &senderB ? "B" : "-");
    });
    auto onlyA = center.observe(QStringLiteral("VorazarShortcutsDidChange"), &senderA,
                                [&](const Notification &n) { log << "onlyA:" + n.userInfo.value("key").toString(); });
    // An empty name here means no filter, whereas an empty name in a post matches nothing, not
    // even this observer.
    auto everything = center.observe(QString(), [&](const Notification &n) { log << "all:" + n.name; });

    center.post(QStringLiteral("VorazarShortcutsDidChange"), &senderA, {{"key", "leftHalf"}});
    center.post(QStringLiteral("VorazarShortcutsDidChange"), &senderB);
    center.post(QStringLiteral("Other"), &senderA);
    center.post(QString(), &senderA); // nameless posts reach nobody

    // Within one post the observers run in the order they were registered. The second post skips
    // onlyA because its sender is senderB, and "Other" reaches only the unfiltered observer.
    EXPECT_EQ(log,
              (QStringList{"any:A", "onlyA:leftHalf", "all:VorazarShortcutsDidChange", "any:B",
                           "all:VorazarShortcutsDidChange", "all:Other"}));

    log.clear();
    onlyA.cancel();
    any = Subscription();
    center.post(QStringLiteral("VorazarShortcutsDidChange"), &senderA);
    EXPECT_EQ(log, QStringList{"all:VorazarShortcutsDidChange"});
}

TEST(NotificationCenter, ObserverRemovedWhileAPostIsDelivered)
{
    NotificationCenter center;
    Subscription second;
    int secondCalls = 0;
    // Registered first, so it runs first and cancels second before that one's turn in the same
    // post.
    auto first = center.observe(QStringLiteral("n"), [&](const Notification &) { second.cancel(); });
    second = center.observe(QStringLiteral("n"), [&](const Notification &) { ++secondCalls; });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(secondCalls, 0);
}
