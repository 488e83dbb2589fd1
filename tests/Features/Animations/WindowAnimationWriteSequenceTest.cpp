/*
 * Runs a list of window writes as a coroutine on a virtual clock and checks pacing, retries,
 * supersession and cancellation. The fixture supplies the two callbacks the sequence needs: one
 * says whether the run is still current, the other performs a write and answers from a script.
 * Tests start a run, move the scheduler forward, then inspect the recorded writes and the final
 * bool.
 */
#include "Features/Animations/WindowAnimationWriteSequence.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <map>

namespace Vorazar {
namespace {

using WindowAnimationWriteSequence::WriteResult;

// Writes answer from a per-operation script (the last answer repeats); each write records the
// virtual time at which it happened.
class WriteSequenceFixture : public testing::Test {
protected:
    QCoro::Task<WriteResult> write(QString operation)
    {
        writes.append(operation);
        writeTimes.append(scheduler.now());
        // The hook runs after the write is recorded and before its answer is chosen, so a test can
        // supersede the run in the middle of a write.
        if (afterWrite)
            afterWrite(operation);
        // Indexing inserts an empty list for an operation without a script, and an empty list
        // means success.
        auto &answers = script[operation];
        if (answers.isEmpty())
            co_return WriteResult::succeeded;
        const WriteResult answer = answers.first();
        if (answers.size() > 1)
            answers.removeFirst();
        co_return answer;
    }

    // Stores the outcome of a task through a pointer, so the optional stays empty while the run is
    // suspended. The target must outlive the task.
    static QCoro::Task<> into(QCoro::Task<bool> task, std::optional<bool> *out) { *out = co_await std::move(task); }

    QCoro::Task<bool> start(QList<QString> operations)
    {
        return WindowAnimationWriteSequence::run<QString>(
            scheduler, std::move(operations),
            [this] {
                ++currentChecks;
                return current;
            },
            [this](QString operation) { return write(operation); }, stop.get_token());
    }

    // One virtual second far outlasts a few 1 ms pauses. An empty result would mean that the run
    // never finished.
    std::optional<bool> run(QList<QString> operations)
    {
        std::optional<bool> result;
        auto task = into(start(std::move(operations)), &result);
        scheduler.advance(1);
        return result;
    }

    VirtualScheduler scheduler;
    std::stop_source stop;
    std::map<QString, QList<WriteResult>> script;
    std::function<void(const QString &)> afterWrite;
    QList<QString> writes;
    QList<double> writeTimes;
    bool current = true;
    int currentChecks = 0;
};

TEST_F(WriteSequenceFixture, WritesInOrderEachAfterAOneMillisecondPause)
{
    const double start = scheduler.now();
    EXPECT_EQ(run({"position", "size", "position again"}), true);
    EXPECT_EQ(writes, (QList<QString>{"position", "size", "position again"}));
    ASSERT_EQ(writeTimes.size(), 3);
    // Although the clock is advanced in a single step, each pause ends at its own due time, so the
    // writes land 1 ms apart.
    EXPECT_NEAR(writeTimes[0] - start, 0.001, 1e-9);
    EXPECT_NEAR(writeTimes[1] - start, 0.002, 1e-9);
    EXPECT_NEAR(writeTimes[2] - start, 0.003, 1e-9);
}

TEST_F(WriteSequenceFixture, RetriesEachOperationOnce)
{
    struct Case {
        const char *name;
        std::map<QString, QList<WriteResult>> script;
        bool expected;
        QList<QString> writes;
    };
    const Case cases[] = {
        {"one retryable then success",
         {{"b", {WriteResult::retryable, WriteResult::succeeded}}},
         true,
         {"a", "b", "b", "c"}},
        {"retryable twice", {{"b", {WriteResult::retryable}}}, false, {"a", "b", "b"}},
        {"failed is not retried", {{"b", {WriteResult::failed}}}, false, {"a", "b"}},
        {"each operation has its own retry",
         {{"a", {WriteResult::retryable, WriteResult::succeeded}},
          {"b", {WriteResult::retryable, WriteResult::succeeded}}},
         true,
         {"a", "a", "b", "b", "c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Writes consume scripted answers, so the script and the log are set afresh for each case.
        // A lone retryable repeats: b is tried twice, the run fails and c is never written.
        script = c.script;
        writes.clear();
        EXPECT_EQ(run({"a", "b", "c"}), c.expected);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(WriteSequenceFixture, EmptyListChecksCurrencyOnly)
{
    EXPECT_EQ(run({}), true);
    EXPECT_TRUE(writes.isEmpty());
    current = false;
    EXPECT_EQ(run({}), false);
}

TEST_F(WriteSequenceFixture, SupersessionAfterTheLastWriteIsAFailure)
{
    // Both writes succeed, yet the result is false, so currency has to be checked once more after
    // the last write.
    afterWrite = [this](const QString &operation) {
        if (operation == "last")
            current = false;
    };
    EXPECT_EQ(run({"first", "last"}), false);
    EXPECT_EQ(writes.size(), 2);
}

TEST_F(WriteSequenceFixture, SupersessionBeforeAWriteStopsIt)
{
    afterWrite = [this](const QString &) { current = false; };
    EXPECT_EQ(run({"first", "second"}), false);
    EXPECT_EQ(writes, QList<QString>{"first"});
}

TEST_F(WriteSequenceFixture, CancellationDuringAPauseSkipsThePendingWrite)
{
    std::optional<bool> result;
    auto task = into(start({"first", "second"}), &result);
    scheduler.advance(0.0015); // first written, second's pause running
    EXPECT_EQ(writes, QList<QString>{"first"});
    const int checks = currentChecks;
    stop.request_stop();
    // The result is there without advancing the clock: the stop request itself wakes the paused
    // run.
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(writes, QList<QString>{"first"});
    EXPECT_EQ(currentChecks, checks); // a cancelled run does not ask isCurrent
}

} // namespace
} // namespace Vorazar
