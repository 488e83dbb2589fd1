#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace Vorazar {

// Runs a task and keeps its result where the test reads it once the task has finished; the
// test owns *out for as long as the task can still run.
template<typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    out->emplace(co_await std::move(task));
}

// The same, holding the result's slot for as long as the task can run, so a test that lets go of
// the slot first (a run superseded and never finished) never writes into freed memory.
template<typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}

} // namespace Vorazar
