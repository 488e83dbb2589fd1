/*
 * Checks how animation failure records are read back from a log sink and how a launch keeps its
 * own copy of them. Most tests fill an in-memory sink with timestamps relative to a fixed instant,
 * call the synchronous read and compare the snapshot or error. A refusing sink stands in for a
 * system log that cannot be read, which forces the reader onto the second sink. The last test uses
 * the coroutine interface instead, where a result needs the event loop but a cancellation does
 * not.
 */
#include "AnimationLogTestSupport.h"
#include "Features/Diagnostics/AnimationLogLaunchSink.h"
#include "Features/Diagnostics/AnimationLogReader.h"
#include "Shared/InMemoryLogSink.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
const QString subsystem = AppIdentity::bundleIdentifierString();

class RefusingLogSink final : public LogSink {
public:
    // The error is a parameter so that a test with two refusing sinks can tell whose error came
    // back.
    explicit RefusingLogSink(LogReadError error = LogReadError::unreadable)
        : m_error(error)
    {
    }
    bool write(const LogRecord &) override { return false; }
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &) const override
    {
        return std::unexpected(m_error);
    }

private:
    LogReadError m_error;
};

// Records a second apart, the newest `newestSecondsAgo` before now, written oldest first.
void writeRecords(LogSink &sink, int count, const std::function<QString(int)> &message, int newestSecondsAgo = 1)
{
    // Counting down writes the largest index first, so message(0) belongs to the newest record.
    // With count 150 and the default offset, index 149 lands at now - 150 s and index 0 at now - 1
    // s.
    for (int i = count - 1; i >= 0; --i)
        sink.write(animationRecord(now.addSecs(-newestSecondsAgo - i), message(i)));
}

// The default launch sink is a temporary that lives until the caller's full expression ends, which
// is enough because the read is synchronous and its result is held by value.
AnimationLogLoadResult read(const LogSink &system, std::optional<QDateTime> after = std::nullopt,
                            const LogSink &launch = InMemoryLogSink())
{
    return AnimationLogReader::read(system, launch, subsystem, now, after, {});
}

} // namespace

TEST(AnimationLogReader, NoRecordsGiveAnEmptySnapshot)
{
    const auto result = read(InMemoryLogSink());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, AnimationLogSnapshot{});
}

TEST(AnimationLogReader, KeepsTheHundredNewestNewestFirst)
{
    InMemoryLogSink sink;
    // The index doubles as the age rank, so the hundred newest are reason_0 to reason_99 and
    // reason_100 to reason_149 must be cut.
    writeRecords(sink, 150, [](int i) { return failureMessage(QStringLiteral("reason_%1").arg(i)); });
    // Foreign records never reach the parse.
    sink.write(animationRecord(now.addSecs(-1), failureMessage(), QStringLiteral("org.example.Other")));
    // Stamped at now, this record is newer than all the others, so it would come first in the
    // result if the category were not filtered.
    sink.write(LogRecord{subsystem, QStringLiteral("Windowing"), LogLevel::error, failureMessage(), now});
    const auto result = read(sink);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->events.size(), 100);
    EXPECT_EQ(result->events.first().details.value("reason"), "reason_0");
    EXPECT_EQ(result->events.last().details.value("reason"), "reason_99");
    EXPECT_TRUE(result->reachedLimit);
    EXPECT_FALSE(result->currentLaunchOnly);
}

TEST(AnimationLogReader, StopsAfterAThousandEntriesExamined)
{
    InMemoryLogSink sink;
    // The newest 1,000 hold 10 readable records; the 50 older readable ones are never reached.
    writeRecords(sink, 1050, [](int i) { return i >= 1000 || i % 100 == 0 ? failureMessage() : QStringLiteral("{"); });
    const auto result = read(sink);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->events.size(), 10);
    // Ten events are far below the limit of a hundred, so here the flag can only come from the
    // limit on entries examined.
    EXPECT_TRUE(result->reachedLimit);
}

TEST(AnimationLogReader, WindowStartsAtTheLaterOfADayAgoAndTheMark)
{
    InMemoryLogSink sink;
    const QDateTime mark = now.addSecs(-3600);
    // Each pair straddles one edge by the smallest step used: a second either side of a day ago,
    // the mark and the millisecond after it, now and the millisecond after it.
    for (const QDateTime &at : {now.addSecs(-86401), now.addSecs(-86399), mark, mark.addMSecs(1), now, now.addMSecs(1)})
        sink.write(animationRecord(at, failureMessage(QString::number(at.toMSecsSinceEpoch()))));
    struct Case {
        const char *name;
        std::optional<QDateTime> mark;
        QList<QDateTime> expected;
    };
    // The lower bound without a mark is a day ago, and an older mark does not widen it, so the
    // first two cases expect the same list. A mark within the day is exclusive: the record at the
    // mark itself is dropped and the one a millisecond later stays. A record later than now is
    // dropped in every case.
    const Case cases[] = {
        {"no mark", std::nullopt, {now, mark.addMSecs(1), mark, now.addSecs(-86399)}},
        {"mark older than a day", now.addSecs(-2 * 86400), {now, mark.addMSecs(1), mark, now.addSecs(-86399)}},
        {"mark within the day", mark, {now, mark.addMSecs(1)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = read(sink, c.mark);
        ASSERT_TRUE(result);
        QList<QDateTime> times;
        for (const auto &event : result->events)
            times.append(event.timestamp);
        EXPECT_EQ(times, c.expected);
        EXPECT_FALSE(result->reachedLimit);
    }
}

TEST(AnimationLogReader, FallsBackToThisLaunchsCopy)
{
    InMemoryLogSink launch;
    launch.write(animationRecord(now.addSecs(-5), failureMessage()));
    const auto fallback = read(RefusingLogSink(), std::nullopt, launch);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->events.size(), 1);
    EXPECT_TRUE(fallback->currentLaunchOnly);

    // The sinks fail with different errors, and the one reported is that of the launch copy, which
    // was tried last.
    const auto neither = read(RefusingLogSink(), std::nullopt, RefusingLogSink(LogReadError::unsupported));
    EXPECT_EQ(neither, std::unexpected(AnimationLogReadError::unsupported));
}

TEST(AnimationLogReader, StoppedTokenCancels)
{
    InMemoryLogSink sink;
    writeRecords(sink, 3, [](int) { return failureMessage(); });
    std::stop_source stop;
    stop.request_stop();
    // Both sinks hold readable records, so a reader that ignored the token would return events
    // instead of the error.
    EXPECT_EQ(AnimationLogReader::read(sink, sink, subsystem, now, std::nullopt, stop.get_token()),
              std::unexpected(AnimationLogReadError::cancelled));
}

TEST(AnimationLogLaunchSink, PassesRecordsOnAndKeepsABoundedCopyOfItsCategory)
{
    InMemoryLogSink system;
    // The copy holds three records, so of the five written below it drops 0 and 1 and keeps 2, 3
    // and 4. The Windowing record reaches the system sink, making six there, but does not push
    // anything out of the copy.
    AnimationLogLaunchSink sink(system, 3);
    for (int i = 0; i < 5; ++i)
        sink.write(animationRecord(now.addSecs(i), failureMessage(QString::number(i))));
    sink.write(LogRecord{subsystem, QStringLiteral("Windowing"), LogLevel::defaultLevel, QStringLiteral("x"), now});
    EXPECT_EQ(system.records().size(), 6);
    EXPECT_EQ(sink.launchCopy().count(), 3);
    const auto copy = sink.launchCopy().readBack(QString::fromLatin1(LogCategory::animationFailures), {});
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->size(), 3);
    // The copy reads back oldest first, so its first record is the oldest survivor.
    EXPECT_EQ(copy->first().message, failureMessage(QStringLiteral("2")));
}

// The query runs on the reader thread; the main thread's event loop delivers the result.
TEST(AnimationLogLaunchSink, LoadRunsOffTheMainThreadAndCanBeAbandoned)
{
    RefusingLogSink system;
    AnimationLogLaunchSink sink(system);
    // The system sink returns false for this write, yet the record must still enter the launch
    // copy, because that is the only place the load below can find it.
    sink.write(animationRecord(now.addSecs(-5), failureMessage()));
    const auto fixedNow = [] { return now; };

    const auto loaded = await(AnimationLogReader(sink, {}, fixedNow).load(std::nullopt, {}));
    ASSERT_TRUE(loaded);
    // The outer value says that the wait produced a result, the inner one that the load itself
    // succeeded.
    ASSERT_TRUE(*loaded);
    EXPECT_TRUE((*loaded)->currentLaunchOnly);
    EXPECT_EQ((*loaded)->events.size(), 1);

    std::stop_source stop;
    std::optional<AnimationLogLoadResult> abandoned;
    // The task and the output are parameters rather than captures because the closure is a
    // temporary: it is gone after this statement, while parameters live in the coroutine frame
    // until the coroutine ends.
    [](QCoro::Task<AnimationLogLoadResult> task, std::optional<AnimationLogLoadResult> &out) -> QCoro::Task<> {
        out = co_await task;
    }(AnimationLogReader::loader(sink, {}, fixedNow)(std::nullopt, stop.get_token()), abandoned);
    stop.request_stop();
    // No event loop runs between the stop request and this check, so the cancelled result must be
    // delivered from within request_stop, without waiting for the reader thread.
    ASSERT_TRUE(abandoned);
    EXPECT_EQ(*abandoned, std::unexpected(AnimationLogReadError::cancelled));
}
