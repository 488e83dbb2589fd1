/*
 * Drives the feature flag client against an in-memory SDK and checks which flag snapshots reach
 * the update handler, with what source and failure mark. A test starts the client with a recorder,
 * sets the SDK's results, then delivers loads and completes reloads, sometimes from a second
 * thread. Those results are expected to arrive through events posted to the main thread, so the
 * tests drain these before they look at the deliveries. The steps of one test share the SDK, the
 * client and the delivery list, so later counts build on earlier steps unless the list is cleared.
 */
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

using namespace Vorazar;

namespace {

void drainMainThread()
{
    // No event loop runs here, so posted events have to be sent by hand. Several rounds leave room
    // for handlers that post further events.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

template <typename Work>
void onOtherThread(Work work)
{
    // The join makes the call synchronous: whatever the work posts is already queued when the
    // caller goes on, and what it captured stays alive meanwhile.
    std::thread thread(work);
    thread.join();
}

class PostHogFeatureFlagClientTest : public testing::Test {
protected:
    struct Delivery {
        QStringList keys;
        AnalyticsFeatureFlagSource source;
        bool failed;
    };

    AnalyticsFeatureFlagClient::UpdateHandler recorder()
    {
        // Copies what the tests compare out of the snapshot, so no reference to it is kept past
        // the call. Handlers from repeated calls all append to the same list.
        return [this](const AnalyticsFeatureFlagSnapshot &snapshot, bool failed) {
            deliveries.append({snapshot.flags().keys(), snapshot.source(), failed});
        };
    }

    static QList<ProductAnalyticsFlagResult> results(std::initializer_list<const char *> keys)
    {
        QList<ProductAnalyticsFlagResult> list;
        // Each key gets the same values, so the tests tell snapshots apart by their keys alone.
        for (const char *key : keys)
            list.append({QString::fromLatin1(key), true, std::nullopt, std::nullopt});
        return list;
    }

    const AnalyticsFlagEvaluationContext context{QStringLiteral("1.0"), QStringLiteral("7"), QStringLiteral("beta")};
    InMemoryProductAnalyticsSdk sdk;
    // Declared after the SDK it is built on, so it is destroyed before it.
    PostHogFeatureFlagClient client{sdk};
    QList<Delivery> deliveries;
};

} // namespace

TEST_F(PostHogFeatureFlagClientTest, StartSetsThePersonPropertiesAndDeliversKeptFlagsAtOnce)
{
    client.start(context, recorder());
    EXPECT_TRUE(deliveries.isEmpty()); // the client has no flags
    // The order matters: a reset after the set would wipe the properties compared on the next
    // line.
    EXPECT_EQ(sdk.personPropertyCalls(), QStringList({"reset", "set"}));
    EXPECT_EQ(sdk.personProperties(), context.properties());

    sdk.setFlagResults(results({"kept"}));
    client.start(context, recorder());
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0].keys, QStringList({"kept"}));
    EXPECT_EQ(deliveries[0].source, AnalyticsFeatureFlagSource::cached);
    // Starting alone neither asks for a reload nor subscribes; the next test shows both coming
    // from refresh() and its completion.
    EXPECT_EQ(sdk.reloadCount(), 0);
    EXPECT_EQ(sdk.subscriberCount(), 0);

    // A list that was set but is empty differs from the SDK's initial state, in which start()
    // delivered nothing.
    sdk.setFlagResults(QList<ProductAnalyticsFlagResult>());
    client.start(context, recorder());
    ASSERT_EQ(deliveries.size(), 2); // an empty list is delivered too
    EXPECT_TRUE(deliveries[1].keys.isEmpty());
}

TEST_F(PostHogFeatureFlagClientTest, TheFirstCompletedReloadSubscribesAndTheReplayBringsTheFlags)
{
    sdk.setFlagResults(results({"loaded"}));
    sdk.deliverLoad({true}); // a load from before this activation, with errors
    client.start(context, recorder());
    // start() has already delivered the kept flag from the cache; clearing the list leaves just
    // what the reload brings.
    deliveries.clear();
    client.refresh();
    EXPECT_EQ(sdk.reloadCount(), 1);

    onOtherThread([this] { sdk.completeReload(); });
    EXPECT_TRUE(deliveries.isEmpty()); // nothing before the main thread runs
    drainMainThread();
    EXPECT_EQ(sdk.subscriberCount(), 1);
    ASSERT_EQ(deliveries.size(), 1);
    // This delivery comes from subscribing, which replays the load made before start(). That is
    // why it carries the failure mark of that load.
    EXPECT_EQ(deliveries[0].keys, QStringList({"loaded"}));
    EXPECT_EQ(deliveries[0].source, AnalyticsFeatureFlagSource::postHog);
    EXPECT_TRUE(deliveries[0].failed);

    // A later event while no reload is pending is delivered at once; later reloads keep the one
    // subscription.
    sdk.setFlagResults(results({"later"}));
    onOtherThread([this] { sdk.deliverLoad({false}); });
    drainMainThread();
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[1].keys, QStringList({"later"}));
    client.refresh();
    sdk.completeReload();
    drainMainThread();
    EXPECT_EQ(sdk.subscriberCount(), 1);
}

TEST_F(PostHogFeatureFlagClientTest, PairsEventsWithReloadsInBothOrders)
{
    client.start(context, recorder());
    client.refresh();
    // This round gets the client subscribed. No load was delivered before, so there is nothing to
    // replay and the list is still empty for the steps below.
    sdk.completeReload();
    drainMainThread(); // subscribed; no load yet

    // Event first: held until the completion.
    client.refresh();
    sdk.setFlagResults(results({"event-first"}));
    sdk.deliverLoad({false});
    drainMainThread();
    EXPECT_TRUE(deliveries.isEmpty());
    sdk.completeReload();
    drainMainThread();
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0].keys, QStringList({"event-first"}));

    // Completion first: nothing then, the next event goes through.
    client.refresh();
    sdk.completeReload();
    drainMainThread();
    EXPECT_EQ(deliveries.size(), 1);
    sdk.setFlagResults(results({"completion-first"}));
    sdk.deliverLoad({false});
    drainMainThread();
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[1].keys, QStringList({"completion-first"}));

    // A superseded reload's completion releases nothing.
    client.refresh();
    client.refresh();
    // Two reloads are pending now. The event is held, the first completion belongs to the replaced
    // reload and leaves the count at 2, and the second lets the held event through, which makes it
    // 3.
    sdk.deliverLoad({false});
    sdk.completeReload(); // the older reload
    drainMainThread();
    EXPECT_EQ(deliveries.size(), 2);
    sdk.completeReload();
    drainMainThread();
    EXPECT_EQ(deliveries.size(), 3);
}

TEST_F(PostHogFeatureFlagClientTest, ResultsOfAStoppedActivationReachNothing)
{
    sdk.setFlagResults(results({"flag"}));
    client.start(context, recorder());
    // A full round first, so that the client is subscribed and the later stop has a subscription
    // to end.
    client.refresh();
    sdk.completeReload();
    drainMainThread();
    deliveries.clear();

    // Posted from another thread while active, run after the stop.
    client.refresh();
    onOtherThread([this] {
        sdk.completeReload();
        sdk.deliverLoad({false});
    });
    // The thread has been joined, so both results are already queued. The stop can't take them
    // back; they have to be dropped when they run.
    client.stop();
    EXPECT_FALSE(client.isSubscribed());
    drainMainThread();
    EXPECT_TRUE(deliveries.isEmpty());

    // A completion of the stopped activation that arrives during a newer one.
    client.start(context, recorder());
    deliveries.clear();
    client.refresh();
    client.stop();
    client.start(context, recorder());
    // Each start() delivers the kept flag from the cache again, so the list is cleared to show
    // just what the old completion might add.
    deliveries.clear();
    onOtherThread([this] { sdk.completeReload(); });
    drainMainThread();
    EXPECT_TRUE(deliveries.isEmpty());
    // Had the old completion counted for the newer activation, it would have subscribed the
    // client.
    EXPECT_FALSE(client.isSubscribed());

    // Nothing while stopped, and nothing once the client is gone.
    client.stop();
    client.refresh();
    EXPECT_EQ(sdk.pendingReloadCount(), 0);
    auto other = std::make_unique<PostHogFeatureFlagClient>(sdk);
    other->start(context, recorder());
    other->refresh();
    // Destroyed while its reload is still pending, so the completion below runs when its client no
    // longer exists and must not reach the recorder.
    other.reset();
    deliveries.clear();
    onOtherThread([this] { sdk.completeReload(); });
    drainMainThread();
    EXPECT_TRUE(deliveries.isEmpty());
}
