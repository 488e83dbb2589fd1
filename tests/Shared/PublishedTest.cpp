/*
 * Pins down the contract of an observable value: the order of steps in an assignment, the
 * immediate delivery of the current value to a new subscriber, the operators that filter or end a
 * stream, and what happens when tokens or the property itself go away. A subscription lives as
 * long as its token, so the tests keep tokens in named variables even when they don't use them
 * again. Most of the unusual cases change subscriptions from inside a callback, while an
 * assignment is still delivering.
 */
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

using namespace Vorazar;

namespace {

// A store-like owner: one will-change signal for the whole object, as settings views observe it.
struct Owner {
    // Must stay above gap, which is given its address: members are built in this order and
    // destroyed in reverse, so the signal exists for the whole life of gap.
    Signal<> objectWillChange;
    Published<int> gap{8, &objectWillChange};
};

} // namespace

TEST(Published, AssignmentRunsWillChangeThenSubscribersThenStoreThenHandler)
{
    Owner owner;
    QStringList events;
    auto objectToken = owner.objectWillChange.connect(
        [&] { events << QStringLiteral("objectWillChange value=%1").arg(owner.gap.value()); });
    auto willToken = owner.gap.onWillChange([&] { events << QStringLiteral("willChange"); });
    // Logs both the delivered value and the field, because the two differ during delivery: the
    // subscriber gets 12 while the field still reads 8.
    auto token = owner.gap.subscribe([&](const int &delivered) {
        events << QStringLiteral("subscriber got=%1 field=%2").arg(delivered).arg(owner.gap.value());
    });
    owner.gap.setChangeHandler([&](const int &stored) {
        events << QStringLiteral("handler got=%1 field=%2").arg(stored).arg(owner.gap.value());
    });
    events.clear(); // the current value delivered on subscribing

    owner.gap = 12;
    owner.gap = 12; // an equal value still publishes and runs the handler

    const QStringList once = {
        "objectWillChange value=8",
        "willChange",
        "subscriber got=12 field=8",
        "handler got=12 field=12",
    };
    // The second assignment goes through the same four steps; only the old value differs, as the
    // field already holds 12.
    const QStringList again = {
        "objectWillChange value=12",
        "willChange",
        "subscriber got=12 field=12",
        "handler got=12 field=12",
    };
    EXPECT_EQ(events, once + again);
}

TEST(Published, NewSubscriberGetsCurrentValueAtOnceThenChanges)
{
    Published<QString> chapter(QStringLiteral("intro"));
    QStringList received;
    auto token = chapter.subscribe([&](const QString &value) { received << value; });
    EXPECT_EQ(received, QStringList{"intro"});
    chapter = QStringLiteral("layouts");
    EXPECT_EQ(received, (QStringList{"intro", "layouts"}));
}

TEST(Published, Operators)
{
    Published<int> value(1);
    std::vector<int> dropped, unique, first, firstTwo, mapped;
    // Subscribing delivers the current 1 at once, and dropFirst() swallows exactly that, leaving
    // only the later assignments.
    auto t1 = value.publisher().dropFirst().subscribe([&](const int &v) { dropped.push_back(v); });
    auto t2 = value.publisher().removeDuplicates().subscribe([&](const int &v) { unique.push_back(v); });
    auto t3 = value.publisher().prefix(1).subscribe([&](const int &v) { first.push_back(v); });
    auto t4 = value.publisher().dropFirst().prefix(2).subscribe([&](const int &v) { firstTwo.push_back(v); });
    auto t5 =
        value.publisher().dropFirst().removeDuplicates().map([](int v) { return v * 10; }).subscribe([&](const int &v) {
            mapped.push_back(v);
        });

    for (int v : {1, 2, 2, 3, 3, 1})
        value = v;

    EXPECT_EQ(dropped, (std::vector<int>{1, 2, 2, 3, 3, 1}));
    // Only neighbouring repeats are removed: the assigned 1 repeats the initial 1 and is dropped,
    // but the final 1 follows a 3 and is kept.
    EXPECT_EQ(unique, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(first, (std::vector<int>{1}));
    EXPECT_EQ(firstTwo, (std::vector<int>{1, 2}));
    EXPECT_EQ(mapped, (std::vector<int>{10, 20, 30, 10}));
}

TEST(Published, PrefixReleasesItsUpstreamSubscription)
{
    Signal<int> source;
    // Wraps a bare signal, which has no current value, so the count of two starts with the first
    // send.
    Publisher<int> publisher([&](Publisher<int>::Receiver receiver) { return source.connect(std::move(receiver)); });
    int calls = 0;
    auto token = publisher.prefix(2).subscribe([&](const int &) { ++calls; });
    EXPECT_EQ(source.subscriberCount(), 1u);
    source.send(1);
    source.send(2);
    // The upstream connection is gone as soon as the second value has passed, although the token
    // is still alive.
    EXPECT_EQ(source.subscriberCount(), 0u);
    source.send(3);
    EXPECT_EQ(calls, 2);

    // prefix(1) on a published value ends after the value delivered while subscribing.
    Published<int> value(5);
    std::vector<int> got;
    // The hard case for ending a stream: the last wanted value, 5, arrives while subscribe() is
    // still running, before there is a token to hold.
    auto firstToken = value.publisher().first().subscribe([&](const int &v) { got.push_back(v); });
    value = 6;
    EXPECT_EQ(got, std::vector<int>{5});
}

TEST(Published, TokenUnsubscribesOnDestructionCancelAndMove)
{
    Published<int> value(0);
    int a = 0, b = 0;
    {
        auto token = value.subscribe([&](const int &) { ++a; });
        value = 1;
    }
    value = 2;
    EXPECT_EQ(a, 2); // the current value, then 1

    auto token = value.subscribe([&](const int &) { ++b; });
    Subscription moved = std::move(token);
    // The moved-from token is empty, so the subscription has one owner and ends once.
    EXPECT_FALSE(token.isActive());
    value = 3;
    moved.cancel();
    moved.cancel(); // idempotent
    value = 4;
    // The current value 2 on subscribing, then 3; the 4 came after the cancel.
    EXPECT_EQ(b, 2);

    // Assigning a token over another cancels the one it held.
    int c = 0;
    Subscription reassigned = value.subscribe([&](const int &) { ++c; });
    reassigned = Subscription();
    value = 5;
    // Only the 4 delivered on subscribing, as the old token was replaced before the 5.
    EXPECT_EQ(c, 1);
}

TEST(Published, UnsubscribingDuringDeliveryStopsALaterSubscriber)
{
    Published<int> value(0);
    std::optional<Subscription> second;
    int secondCalls = 0;
    // dropFirst() keeps the callback from running during setup, when second is still empty. On
    // value = 1 this subscriber runs first and destroys the other's token before its turn.
    auto first = value.publisher().dropFirst().subscribe([&](const int &) { second.reset(); });
    second.emplace(value.publisher().dropFirst().subscribe([&](const int &) { ++secondCalls; }));
    value = 1;
    EXPECT_EQ(secondCalls, 0);

    // A subscriber may also cancel itself while it runs.
    Subscription self;
    int selfCalls = 0;
    // Without dropFirst() the callback would run inside subscribe(), before self holds the token
    // it is meant to cancel.
    self = value.publisher().dropFirst().subscribe([&](const int &) {
        ++selfCalls;
        self.cancel();
    });
    value = 2;
    value = 3;
    EXPECT_EQ(selfCalls, 1);
}

TEST(Published, TokensAndPublishersOutlivingThePropertyAreInert)
{
    auto value = std::make_unique<Published<int>>(1);
    auto token = value->subscribe([](const int &) {});
    auto publisher = value->publisher();
    value.reset();
    token.cancel(); // no crash
    int calls = 0;
    // The publisher outlives its property, but subscribing then delivers nothing, not even the
    // last value, and returns an inactive token.
    auto late = publisher.subscribe([&](const int &) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(late.isActive());
}

TEST(Published, OwnerDestroyedByASubscriberDuringDelivery)
{
    auto owner = std::make_unique<Owner>();
    int handlerCalls = 0;
    int laterCalls = 0;
    owner->gap.setChangeHandler([&](const int &) { ++handlerCalls; });
    // Destroys the property in the middle of its own assignment, which must notice this and stop
    // before storing or calling the handler.
    auto killer = owner->gap.publisher().dropFirst().subscribe([&](const int &) { owner.reset(); });
    auto later = owner->gap.publisher().dropFirst().subscribe([&](const int &) { ++laterCalls; });
    owner->gap = 3;
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(handlerCalls, 0); // the property was gone before it could store the value
    // Unlike a cancelled token, which stops a later subscriber in the same delivery, the loss of
    // the property lets that delivery run out.
    EXPECT_EQ(laterCalls, 1); // the delivery in progress finished on its snapshot
}
