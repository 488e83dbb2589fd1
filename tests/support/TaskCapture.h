#pragma once

#include <QCoro/QCoroTask>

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

} // namespace Vorazar
