/*
 * These tests check Completion, a value that is set once and resumes the coroutines waiting for
 * it. The helper coroutines start at the call, run until they wait, and append to a log when
 * resumed, either by resolve or by a stop request on their own token. Resumption happens inside
 * those calls, so the log can be checked right after them and its order is the order of
 * resumption.
 */
#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

using namespace Vorazar;

namespace {

// One line of the log; no value means that the wait was stopped before the completion resolved.
struct Resumed {
    std::string name;
    std::optional<int> value;
    bool operator==(const Resumed &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints entries as "a=5" or "b=none" when
// a comparison fails.
void PrintTo(const Resumed &r, std::ostream *os)
{
    *os << r.name << "=" << (r.value ? std::to_string(*r.value) : std::string("none"));
}

// The completion is taken by value, so the suspended coroutine holds its own copy even after the
// caller's is gone. The log is only a pointer and must outlive the wait.
QCoro::Task<> awaitInto(Completion<int> completion, std::string name, std::vector<Resumed> *log)
{
    const int value = co_await completion;
    log->push_back({name, value});
}

QCoro::Task<> waitInto(Completion<int> completion, std::string name, std::stop_token token, std::vector<Resumed> *log)
{
    const std::optional<int> value = co_await completion.wait(token);
    log->push_back({name, value});
}

// Stops another waiter's token as soon as it is resumed.
QCoro::Task<> waitThenStop(Completion<int> completion, std::stop_source other, std::vector<Resumed> *log)
{
    const int value = co_await completion;
    log->push_back({"stopper", value});
    // This runs inside the outer resolve, while the other waiter has yet to be resumed; the value
    // is already fixed, so the nested resolve below is refused.
    other.request_stop();
    EXPECT_FALSE(completion.resolve(99));
}

QCoro::Task<> awaitVoid(Completion<> completion, std::stop_token token, std::vector<bool> *log)
{
    // Without a value to return, wait answers true when resolved and false when stopped.
    log->push_back(co_await completion.wait(token));
}

} // namespace

TEST(Completion, EveryAwaiterResumesWithTheOneValue)
{
    Completion<int> completion;
    std::vector<Resumed> log;
    awaitInto(completion, "first", &log);
    awaitInto(completion, "second", &log);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(completion.waiterCount(), 2u);

    EXPECT_TRUE(completion.resolve(7));
    EXPECT_EQ(log, (std::vector<Resumed>{{"first", 7}, {"second", 7}})) << "resumed in arrival order";
    EXPECT_EQ(completion.waiterCount(), 0u);

    EXPECT_FALSE(completion.resolve(8)) << "later resolves are ignored";
    awaitInto(completion, "late", &log);
    EXPECT_EQ(log.back(), (Resumed{"late", 7})) << "a resolved completion answers at once";
    EXPECT_EQ(completion.result(), 7);
}

TEST(Completion, StoppingOneWaiterLeavesTheOthersWaiting)
{
    Completion<int> completion;
    std::vector<Resumed> log;
    std::stop_source a, b, already;
    // A token stopped beforehand makes its wait end at once, so it is logged first and never
    // counts as a waiter.
    already.request_stop();
    waitInto(completion, "a", a.get_token(), &log);
    waitInto(completion, "b", b.get_token(), &log);
    waitInto(completion, "already stopped", already.get_token(), &log);
    waitInto(completion, "no token", {}, &log);
    EXPECT_EQ(log, (std::vector<Resumed>{{"already stopped", std::nullopt}}));

    b.request_stop();
    EXPECT_EQ(log.back(), (Resumed{"b", std::nullopt}));
    EXPECT_FALSE(completion.isResolved()) << "a stopped waiter does not resolve the completion";
    // The waiters left are "a" and the one whose empty token can't be stopped.
    EXPECT_EQ(completion.waiterCount(), 2u);

    EXPECT_TRUE(completion.resolve(5));
    a.request_stop(); // too late: changes nothing
    EXPECT_EQ(
        log, (std::vector<Resumed>{{"already stopped", std::nullopt}, {"b", std::nullopt}, {"a", 5}, {"no token", 5}}));

    waitInto(completion, "stopped but resolved", already.get_token(), &log);
    EXPECT_EQ(log.back(), (Resumed{"stopped but resolved", 5})) << "a value already there wins";
}

TEST(Completion, AWaiterStoppingAnotherDuringResolveResumesItOnce)
{
    Completion<int> completion;
    std::vector<Resumed> log;
    std::stop_source second;
    // The stopper waits first and so resumes first, stopping "second" before its turn. That one
    // must still get 3, and only once.
    waitThenStop(completion, second, &log);
    waitInto(completion, "second", second.get_token(), &log);

    EXPECT_TRUE(completion.resolve(3));
    EXPECT_EQ(log, (std::vector<Resumed>{{"stopper", 3}, {"second", 3}}));
}

TEST(Completion, CopiesShareOneStateThatOutlivesTheProducer)
{
    std::vector<Resumed> log;
    auto producer = std::make_unique<Completion<int>>();
    Completion<int> copy = *producer;
    awaitInto(*producer, "waiter", &log);
    // The copy and the suspended waiter keep the shared state alive without the producer.
    producer.reset();
    EXPECT_TRUE(copy.resolve(11));
    EXPECT_EQ(log, (std::vector<Resumed>{{"waiter", 11}}));

    Completion<> done;
    std::vector<bool> voidLog;
    std::stop_source stop;
    awaitVoid(done, stop.get_token(), &voidLog);
    awaitVoid(done, {}, &voidLog);
    stop.request_stop();
    EXPECT_TRUE(done.resolve());
    EXPECT_FALSE(done.resolve());
    // The stopped waiter logged false before the other one was resolved with true.
    EXPECT_EQ(voidLog, (std::vector<bool>{false, true}));
}
