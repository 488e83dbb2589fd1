/*
 * Drives the animation log store on virtual time, so each refresh has a visible middle. A test
 * sets the scripted log's answer, calls refresh, and advances the scheduler past the one second
 * latency before it looks at the published values. The answer is taken when the query starts, so
 * it has to be set before refresh. Clearing stores a time mark in the user defaults, and the later
 * tests build a second store on the same defaults or settings file to show that the mark carries
 * over.
 */
#include "AnimationLogTestSupport.h"
#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Diagnostics/WindowTransitionSummary.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/SettingsUserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

const QDateTime launch = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);

class AnimationLogStoreTest : public ::testing::Test {
protected:
    // The scheduler's uptime counts from 1000 s, so an uptime of 1001.5 gives launch + 1500 ms.
    // The cast drops any fraction of a millisecond.
    QDateTime wallNow() const { return launch.addMSecs(qint64((scheduler.uptime() - 1000.0) * 1000.0)); }

    std::unique_ptr<AnimationLogStore> makeStore()
    {
        return std::make_unique<AnimationLogStore>(
            defaults, [this] { return wallNow(); }, log.load());
    }

    AnimationLogSnapshot snapshot(QList<QDateTime> times, bool currentLaunchOnly = false, bool reachedLimit = false)
    {
        AnimationLogSnapshot result{{}, currentLaunchOnly, reachedLimit};
        for (const QDateTime &at : times)
            result.events.append(logEvent(at, failureMessage()));
        return result;
    }

    // The order of these members matters: makeStore uses the defaults and the log, and the log
    // refers to the scheduler, so the store must be built last. It is then also destroyed first.
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    ScriptedAnimationLog log{scheduler};
    std::unique_ptr<AnimationLogStore> store = makeStore();
};

} // namespace

TEST_F(AnimationLogStoreTest, RefreshPublishesTheSnapshotWhenItEnds)
{
    log.answer = snapshot({launch.addSecs(-1), launch.addSecs(-2)}, true, true);
    store->refresh();
    // Loading is announced within the refresh call, while the list waits for the query to end.
    EXPECT_TRUE(store->isLoading.value());
    EXPECT_TRUE(store->events.value().isEmpty());
    scheduler.advance(1);
    EXPECT_FALSE(store->isLoading.value());
    EXPECT_EQ(store->events.value(), log.answer->events);
    EXPECT_TRUE(store->currentLaunchOnly.value());
    EXPECT_TRUE(store->reachedLimit.value());
    EXPECT_EQ(store->errorMessage.value(), std::nullopt);
    // The update time is when the query ended, one second after the refresh began.
    EXPECT_EQ(store->lastUpdated.value(), launch.addSecs(1));
}

TEST_F(AnimationLogStoreTest, FailureKeepsTheLastListAndSuccessClearsTheMessage)
{
    log.answer = snapshot({launch});
    store->refresh();
    scheduler.advance(1);
    // Kept to show that a failed refresh leaves the time of the last good one alone.
    const auto updated = store->lastUpdated.value();

    log.answer = std::unexpected(AnimationLogReadError::unreadable);
    store->refresh();
    scheduler.advance(1);
    EXPECT_EQ(store->errorMessage.value(), "Could not read the stored events. Try refreshing.");
    EXPECT_EQ(store->events.value().size(), 1);
    EXPECT_EQ(store->lastUpdated.value(), updated);
    EXPECT_FALSE(store->isLoading.value());

    // An empty answer is still a success, so it replaces the list, unlike the failure before it.
    log.answer = snapshot({});
    store->refresh();
    scheduler.advance(1);
    EXPECT_EQ(store->errorMessage.value(), std::nullopt);
    EXPECT_TRUE(store->events.value().isEmpty());
}

TEST_F(AnimationLogStoreTest, OneQueryAtATime)
{
    store->refresh();
    // The first query is still running, so this call is dropped and not queued: after the advance
    // the log has seen one query.
    store->refresh();
    scheduler.advance(1);
    EXPECT_EQ(log.queries.size(), 1);
    store->refresh();
    // The log notes a query as soon as it starts, so no time has to pass before the count rises.
    EXPECT_EQ(log.queries.size(), 2);
}

TEST_F(AnimationLogStoreTest, ClearDuringARefreshDiscardsItsResult)
{
    log.answer = snapshot({launch});
    store->refresh();
    scheduler.advance(0.5);
    // The query would end at 1.0 s, so clearing at 0.5 s falls in the middle of it, and the
    // advance below runs to 1.5 s, past its end.
    store->clear();
    const QDateTime mark = wallNow();
    scheduler.advance(1);
    EXPECT_TRUE(store->events.value().isEmpty());
    EXPECT_EQ(store->errorMessage.value(), std::nullopt);
    // The event at launch lies before the mark and would be filtered anyway, so it is the missing
    // update time that shows the whole result was discarded.
    EXPECT_EQ(store->lastUpdated.value(), std::nullopt);
    EXPECT_FALSE(store->isLoading.value());
    EXPECT_EQ(store->clearedThrough.value(), mark);
    EXPECT_EQ(defaults.dateForKey("animationDiagnostics.clearedThrough"), mark);

    // A failure that ends after a clear is no error either.
    log.answer = std::unexpected(AnimationLogReadError::unreadable);
    store->refresh();
    store->clear();
    scheduler.advance(1);
    EXPECT_EQ(store->errorMessage.value(), std::nullopt);
}

TEST_F(AnimationLogStoreTest, CancelledRefreshPublishesNothing)
{
    log.answer = snapshot({launch});
    std::stop_source stop;
    store->refresh(stop.get_token());
    // The scripted log ends the query as cancelled, and the store treats that as neither a result
    // nor an error, but it must still leave the loading state.
    stop.request_stop();
    scheduler.advance(1);
    EXPECT_TRUE(store->events.value().isEmpty());
    EXPECT_EQ(store->lastUpdated.value(), std::nullopt);
    EXPECT_FALSE(store->isLoading.value());
}

TEST_F(AnimationLogStoreTest, MarkOutlivesTheStoreAndFiltersAtTheMillisecond)
{
    scheduler.advance(10);
    store->clear();
    const QDateTime mark = wallNow();

    auto next = makeStore();
    EXPECT_EQ(next->clearedThrough.value(), mark);
    // The scripted log hands back all three events whatever mark it is given, so the store has to
    // filter them itself. The mark is exclusive: only the event one millisecond after it remains.
    log.answer = snapshot({mark.addMSecs(1), mark, mark.addMSecs(-1)});
    next->refresh();
    scheduler.advance(1);
    EXPECT_EQ(log.queries.last(), mark);
    ASSERT_EQ(next->events.value().size(), 1);
    EXPECT_EQ(next->events.value().first().timestamp, mark.addMSecs(1));
}

TEST_F(AnimationLogStoreTest, CopyTextAndSummaryCoverEveryEvent)
{
    EXPECT_EQ(store->copyText(), "");
    EXPECT_EQ(store->summary().transitions, 0);

    // Each event is built once and reused in the comparison, because finishedMessage puts a new
    // random transition id in every message.
    const auto first = logEvent(launch, finishedMessage());
    const auto second = logEvent(launch.addSecs(-1), failureMessage());
    const auto third = logEvent(launch.addSecs(-2), finishedMessage(QStringLiteral("failed")));
    log.answer = AnimationLogSnapshot{{first, second, third}};
    store->refresh();
    scheduler.advance(1);
    EXPECT_EQ(store->copyText(), first.copyText() + "\n" + second.copyText() + "\n" + third.copyText());
    const WindowTransitionSummary summary = store->summary();
    // The first and third events are finished transitions and the third has a failed placement;
    // the proxy failure between them counts as neither.
    EXPECT_EQ(summary.transitions, 2);
    EXPECT_EQ(summary.placementFailures, 1);

    log.answer = AnimationLogSnapshot{{second}};
    store->refresh();
    scheduler.advance(1);
    // The summary follows the current list and does not add up over refreshes, so with only the
    // proxy failure left it returns to zero.
    EXPECT_EQ(store->summary().transitions, 0);
}

// The mark a launch stores is the one the next launch reads, to the millisecond.
TEST_F(AnimationLogStoreTest, MarkSurvivesTheSettingsFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    // A time with a millisecond part would expose a settings format that keeps whole seconds only.
    scheduler.advance(0.123);
    {
        // The block destroys the first settings object before the second one opens the same path,
        // as one launch follows another.
        SettingsUserDefaults file(path);
        AnimationLogStore(
            file, [this] { return wallNow(); }, log.load())
            .clear();
    }
    SettingsUserDefaults file(path);
    // Virtual time has not moved since the clear, so wallNow still equals the mark. This store
    // gets an empty clock because it is only asked for the mark it loaded.
    EXPECT_EQ(AnimationLogStore(file, {}, log.load()).clearedThrough.value(), wallNow());
}
