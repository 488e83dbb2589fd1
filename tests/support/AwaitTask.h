#pragma once

// Helpers for tests that drive coroutines from plain test code.

#include "support/WaitUntil.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Vorazar {

// Runs a task and keeps its result where the test reads it once the task has finished; the
// test owns *out for as long as the task can still run.
template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    out->emplace(co_await std::move(task));
}

// The same, holding the result's slot for as long as the task can run, so a test that lets go of
// the slot first (a run superseded and never finished) never writes into freed memory.
template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}

// Runs the event loop until the task has ended, for at most `timeout`: its result, or nothing
// when it has not ended by then.
template <typename T>
std::optional<T> await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    std::optional<T> result;
    into(std::move(task), &result);
    waitUntil([&] { return result.has_value(); }, timeout,
              [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    return result;
}

namespace TestSupport {

inline QCoro::Task<> markDone(QCoro::Task<> task, bool *done)
{
    co_await task;
    *done = true;
}

// Starts the task; `out` is set when it ends.
template <typename T>
void start(QCoro::Task<T> task, std::optional<T> *out)
{
    into(std::move(task), out);
}

inline void start(QCoro::Task<> task, bool *done) { markDone(std::move(task), done); }

// waitUntil() on the event loop with its bound in milliseconds, as the task tests write it.
inline bool spinUntil(const std::function<bool()> &condition, int milliseconds = 5000)
{
    return waitUntil(condition, std::chrono::milliseconds(milliseconds));
}

} // namespace TestSupport

} // namespace Vorazar
