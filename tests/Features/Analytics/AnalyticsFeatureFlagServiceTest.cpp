/*
 * Drives the flag service through activation, refresh, timeout, exposure and deactivation without
 * a network or real waiting. The in-memory client holds flag results and answers reloads when
 * told, the virtual scheduler moves time, and reported exposures land in a list. Updates reach the
 * service through events posted to the main thread, so a test has to drain them before looking at
 * the state. A load() answers a reload started by activate() or refresh(). Kept, loaded and
 * bootstrap flags are told apart by their source.
 */
#include "Features/Analytics/AnalyticsFeatureFlagService.h"
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

using namespace Vorazar;

namespace {

using State = AnalyticsFeatureFlagState;

// The service over the real flag client and an in-memory analytics client, on virtual time.
class AnalyticsFeatureFlagServiceTest : public testing::Test {
protected:
    std::unique_ptr<AnalyticsFeatureFlagService> makeService(double refreshTimeout = 15)
    {
        return std::make_unique<AnalyticsFeatureFlagService>(
            std::make_unique<PostHogFeatureFlagClient>(sdk), scheduler, refreshTimeout,
            [this](const AnalyticsFlagExposure &exposure) { captured.append(exposure); });
    }

    static void drainMainThread()
    {
        // sendPostedEvents() delivers what is queued without running an event loop. Several passes
        // also cover events posted while earlier ones are handled.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    static ProductAnalyticsFlagResult boolean(const QString &key, bool enabled)
    {
        return {key, enabled, std::nullopt, std::nullopt};
    }
    static ProductAnalyticsFlagResult variant(const QString &key, const QString &value)
    {
        return {key, true, value, std::nullopt};
    }

    // Answers the pending reload with these flags.
    void load(QList<ProductAnalyticsFlagResult> results, bool errors = false)
    {
        // The results must be in the client before deliverLoad(), which announces a load without
        // carrying the flags; its argument tells whether errors occurred.
        sdk.setFlagResults(std::move(results));
        sdk.completeReload();
        drainMainThread();
        sdk.deliverLoad({errors});
        drainMainThread();
    }

    // Activates, answers the first reload with these flags and starts the next reload.
    void activateWithLoaded(QList<ProductAnalyticsFlagResult> results)
    {
        service->activate(context);
        load(std::move(results));
        // Leaves a reload pending, so that the next load() has something to answer.
        service->refresh();
    }

    bool flag(const char *key, bool fallback = false)
    {
        return service->evaluate(*AnalyticsBooleanFlag::make(QString::fromLatin1(key), fallback)).value;
    }
    AnalyticsFeatureFlagSource source(const char *key)
    {
        return service->evaluate(*AnalyticsBooleanFlag::make(QString::fromLatin1(key), false)).source;
    }

    VirtualScheduler scheduler;
    InMemoryProductAnalyticsSdk sdk;
    QList<AnalyticsFlagExposure> captured;
    const AnalyticsFlagEvaluationContext context{QStringLiteral("1.0"), QStringLiteral("7"), QStringLiteral("release")};
    // Declared last because makeService() uses the members above: they have to exist before the
    // service is built, and they are destroyed after it.
    std::unique_ptr<AnalyticsFeatureFlagService> service = makeService();
};

} // namespace

TEST_F(AnalyticsFeatureFlagServiceTest, StoredFlagsAnswerFromActivationUntilTheFirstLoad)
{
    EXPECT_EQ(service->state.value(), State::disabled());
    // Set before activation, so activate() finds them as the client's kept flags and can answer
    // before a load arrives.
    sdk.setFlagResults(QList{boolean("kept", true), boolean("off", false), variant("split", "b")});
    service->activate(context);

    EXPECT_EQ(service->state.value(), State::loading());
    EXPECT_EQ(service->loadedFlagCount.value(), 3);
    EXPECT_TRUE(flag("kept"));
    EXPECT_EQ(source("kept"), AnalyticsFeatureFlagSource::cached);
    // A variant answers the fallback.
    EXPECT_TRUE(flag("split", true));
    EXPECT_EQ(source("split"), AnalyticsFeatureFlagSource::fallback);
    EXPECT_EQ(service->inspect(QStringLiteral("split")),
              (AnalyticsFeatureFlagInspection{QStringLiteral("split"),
                                              AnalyticsFeatureFlagValue::variant(QStringLiteral("b")),
                                              AnalyticsFeatureFlagSource::cached, false}));
    EXPECT_EQ(service->inspect(QStringLiteral("missing")), std::nullopt);
    // Twice on activation (the inner deactivation, then the activation) and once for the kept flags.
    EXPECT_EQ(service->snapshotRevision.value(), 3u);

    load({boolean("kept", false)});
    EXPECT_EQ(service->state.value(), State::ready());
    EXPECT_EQ(service->loadedFlagCount.value(), 1);
    // The fallback is true, so a false answer must come from the loaded flag. The load replaced
    // the kept set as a whole: three flags before, one now.
    EXPECT_FALSE(flag("kept", true));
    EXPECT_EQ(source("kept"), AnalyticsFeatureFlagSource::postHog);
    EXPECT_EQ(service->snapshotRevision.value(), 4u);

    service->refresh(); // never counted
    EXPECT_EQ(service->snapshotRevision.value(), 4u);
    service->deactivate();
    EXPECT_EQ(service->state.value(), State::disabled());
    EXPECT_EQ(service->loadedFlagCount.value(), 0);
    EXPECT_EQ(service->snapshotRevision.value(), 5u);
    EXPECT_FALSE(flag("kept", false));
}

TEST_F(AnalyticsFeatureFlagServiceTest, RefreshTimesOutAfterTheGivenDurationAndALateLoadStillCounts)
{
    sdk.setFlagResults(QList{boolean("kept", true)});
    service->activate(context);
    service->refresh(); // already in flight: no second request or timeout
    EXPECT_EQ(sdk.reloadCount(), 1);
    // Taken after the kept flags were published. A timeout must not raise it, because the flags
    // stay the same.
    const auto revision = service->snapshotRevision.value();

    // 14.999 + 0.001 reaches the default of 15, which pins the timeout to its boundary.
    scheduler.advance(14.999);
    EXPECT_EQ(service->state.value(), State::loading());
    scheduler.advance(0.001);
    EXPECT_EQ(service->state.value(), State::failed(AnalyticsFeatureFlagFailure::timeout));
    EXPECT_EQ(service->snapshotRevision.value(), revision);
    EXPECT_TRUE(flag("kept")); // the kept flags keep answering

    // The timeout changed the state but did not give up the reload, so its answer still brings the
    // service to ready.
    load({boolean("late", true)});
    EXPECT_EQ(service->state.value(), State::ready());
    EXPECT_TRUE(flag("late"));

    // A load that reports errors still replaces the flags.
    service->refresh();
    sdk.setFlagResults(QList{boolean("partial", true)});
    // Here the load comes before the completion, the reverse of load(), and is applied all the
    // same. The state reports a network failure although the flags are already the new ones: late
    // is gone and answers its fallback.
    sdk.deliverLoad({true});
    sdk.completeReload();
    drainMainThread();
    EXPECT_EQ(service->state.value(), State::failed(AnalyticsFeatureFlagFailure::network));
    EXPECT_TRUE(flag("partial"));
    EXPECT_FALSE(flag("late"));
}

TEST_F(AnalyticsFeatureFlagServiceTest, AutomaticRefreshComesEvery60SecondsAndWaitsForOneInFlight)
{
    // A timeout of 100 outlasts the 60 second interval, so the first refresh is still in flight
    // when the automatic one is due. With 15 it would have failed by then.
    service = makeService(100);
    service->activate(context);
    EXPECT_EQ(sdk.reloadCount(), 1);
    scheduler.advance(60);
    EXPECT_EQ(sdk.reloadCount(), 1); // the first refresh is still in flight

    load({boolean("a", true)});
    EXPECT_EQ(service->state.value(), State::ready());
    scheduler.advance(59.999);
    EXPECT_EQ(sdk.reloadCount(), 1);
    scheduler.advance(0.001);
    EXPECT_EQ(sdk.reloadCount(), 2);
    EXPECT_EQ(service->state.value(), State::loading());

    service->deactivate();
    // A running interval would have fired many times in 1000 seconds. The count stays at 2 and the
    // scheduler holds no work, so deactivation cancelled both the interval and the timeout of the
    // refresh in flight.
    scheduler.advance(1000);
    EXPECT_EQ(sdk.reloadCount(), 2);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(AnalyticsFeatureFlagServiceTest, UpdatesOfAnEarlierActivationAreDropped)
{
    service->activate(context);
    load({boolean("first", true)});
    service->refresh();

    // Delivered on another thread under the first activation, handled after the second began.
    sdk.setFlagResults(QList{boolean("stale", true)});
    // join() makes sure the update is delivered before the first activation ends, and nothing is
    // drained in between. It is handled after the second activation began but belongs to the
    // first, so it has to be dropped; otherwise the state would become ready.
    std::thread([this] {
        sdk.completeReload();
        sdk.deliverLoad({false});
    }).join();
    service->deactivate();
    service->activate(context);
    drainMainThread();

    // The new activation holds the client's kept flags; the loaded ones never arrived.
    EXPECT_EQ(service->state.value(), State::loading());
    EXPECT_EQ(source("stale"), AnalyticsFeatureFlagSource::cached);
    scheduler.advance(15); // the new activation's own timeout
    EXPECT_EQ(service->state.value(), State::failed(AnalyticsFeatureFlagFailure::timeout));
}

TEST_F(AnalyticsFeatureFlagServiceTest, ExposuresAreReportedOncePerValueWithinTheLimits)
{
    const QString k = QStringLiteral("k");
    activateWithLoaded({boolean(k, true)});
    EXPECT_TRUE(service->exposedProperties().isEmpty());

    struct Step {
        const char *name;
        std::optional<bool> loadValue; // loads {k: value} first when given
        bool reported;
        bool exposedValue;
    };
    // A pair of key and value is reported once: k with true and k with false make two reports in
    // four steps. Going back to true reports nothing, yet exposedProperties() moves to the latest
    // value.
    const Step steps[] = {
        {"first exposure", std::nullopt, true, true},
        {"same value again", std::nullopt, false, true},
        {"new value", false, true, false},
        {"back to a reported value", true, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.loadValue) {
            load({boolean(k, *step.loadValue)});
            service->refresh();
        }
        EXPECT_EQ(service->expose(k), step.reported);
        EXPECT_EQ(service->exposedProperties(), QVariantMap({{QStringLiteral("$feature/k"), step.exposedValue}}));
    }
    EXPECT_EQ(captured.size(), 2);
    EXPECT_EQ(captured.last(), (AnalyticsFlagExposure{k, AnalyticsFeatureFlagValue::boolean(false)}));
    EXPECT_FALSE(service->expose(QStringLiteral("missing")));
    EXPECT_FALSE(service->expose(QStringLiteral("bad key")));

    service->deactivate();
    EXPECT_TRUE(service->exposedProperties().isEmpty());
    EXPECT_FALSE(service->expose(k));
}

TEST_F(AnalyticsFeatureFlagServiceTest, ExposureLimitsOf64KeysAnd256Pairs)
{
    const auto key = [](int i) { return QStringLiteral("key-%1").arg(i, 2, 10, QLatin1Char('0')); };
    const auto loadVariants = [&](int round) {
        QList<ProductAnalyticsFlagResult> results;
        // 65 keys, one more than may be recorded. Each round gives them a new variant, v0, v1 and
        // so on, which forms new pairs.
        for (int i = 0; i < 65; ++i)
            results.append(variant(key(i), QStringLiteral("v%1").arg(round)));
        load(results);
        service->refresh();
    };

    activateWithLoaded({});
    loadVariants(0);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(service->expose(key(i))) << i;
    // Just 64 of the 256 pairs are used at this point, so it is the key limit that refuses.
    EXPECT_FALSE(service->expose(key(64))); // the 65th key

    // Recorded keys are still updated for new values until 256 pairs have been reported.
    for (int round = 1; round < 4; ++round) {
        loadVariants(round);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(service->expose(key(i))) << round << " " << i;
    }
    // 64 keys times 4 rounds, v0 to v3, use up the 256 pairs.
    EXPECT_EQ(captured.size(), 256);
    loadVariants(4);
    // The pair with v4 is new and over the limit, so it is neither reported nor recorded, and the
    // property stays at v3.
    EXPECT_FALSE(service->expose(key(0)));
    EXPECT_EQ(service->exposedProperties().value(QStringLiteral("$feature/key-00")), QVariant(QStringLiteral("v3")));
    // A pair already reported still moves the key's latest value.
    loadVariants(1);
    EXPECT_FALSE(service->expose(key(0)));
    EXPECT_EQ(service->exposedProperties().value(QStringLiteral("$feature/key-00")), QVariant(QStringLiteral("v1")));
    EXPECT_EQ(captured.size(), 256);
}

TEST_F(AnalyticsFeatureFlagServiceTest, BootstrapFlagsAnswerButAreNeverReported)
{
    // Three entries go in and two count, since the snapshot drops bad key. The bootstrap source
    // comes from activate(): the snapshot itself was built with postHog.
    const AnalyticsFeatureFlagSnapshot bootstrap(
        {{QStringLiteral("k"), {AnalyticsFeatureFlagValue::boolean(true), std::nullopt}},
         {QStringLiteral("exp"), {AnalyticsFeatureFlagValue::variant(QStringLiteral("test")), std::nullopt}},
         {QStringLiteral("bad key"), {AnalyticsFeatureFlagValue::boolean(true), std::nullopt}}},
        AnalyticsFeatureFlagSource::postHog);
    service->activate(context, bootstrap);
    EXPECT_EQ(service->loadedFlagCount.value(), 2);
    EXPECT_EQ(source("k"), AnalyticsFeatureFlagSource::bootstrap);
    EXPECT_FALSE(service->expose(QStringLiteral("k")));

    const auto experiment = *AnalyticsExperiment::make(
        QStringLiteral("exp"), {QStringLiteral("control"), QStringLiteral("test")}, QStringLiteral("control"));
    // A bootstrap variant can be used but does not count as an assignment, so expose() refuses it
    // and nothing is captured.
    const auto fromBootstrap = service->assignment(experiment);
    EXPECT_EQ(fromBootstrap.variant, QStringLiteral("test"));
    EXPECT_FALSE(fromBootstrap.isAssigned);
    EXPECT_FALSE(service->expose(fromBootstrap));
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(AnalyticsFeatureFlagServiceTest, ExperimentAssignmentsAreReportedOnlyInTheirActivation)
{
    const auto experiment = *AnalyticsExperiment::make(
        QStringLiteral("exp"), {QStringLiteral("control"), QStringLiteral("test")}, QStringLiteral("control"));
    // The value unknown is not among the variants declared for other below, so that experiment
    // gets its fallback, with no assignment and no activation id.
    activateWithLoaded({variant("exp", "test"), variant("other", "unknown")});

    const auto assignment = service->assignment(experiment);
    EXPECT_EQ(assignment.variant, QStringLiteral("test"));
    EXPECT_EQ(assignment.source, AnalyticsFeatureFlagSource::postHog);
    EXPECT_TRUE(assignment.isAssigned);
    EXPECT_TRUE(assignment.activationID.has_value());

    const auto outside = service->assignment(
        *AnalyticsExperiment::make(QStringLiteral("other"), {QStringLiteral("control")}, QStringLiteral("control")));
    EXPECT_EQ(outside,
              (AnalyticsExperimentAssignment{QStringLiteral("other"), QStringLiteral("control"),
                                             AnalyticsFeatureFlagSource::fallback, false, std::nullopt}));

    // Activates again without a call to deactivate(). The earlier assignment keeps its old
    // activation id, so expose() refuses it though key and variant are the same; a fresh
    // assignment is accepted.
    service->activate(context);
    load({variant("exp", "test")});
    EXPECT_FALSE(service->expose(assignment)); // from the earlier activation
    EXPECT_TRUE(service->expose(service->assignment(experiment)));
    EXPECT_EQ(captured,
              QList({AnalyticsFlagExposure{QStringLiteral("exp"),
                                           AnalyticsFeatureFlagValue::variant(QStringLiteral("test"))}}));
}
