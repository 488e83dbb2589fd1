#pragma once

#include "Shared/Cancellation.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace Vorazar {

// Awaiting a capture that is already running.
namespace WindowProxyCaptureTask {

// The task's outcome. A stop of the waiter's token cancels the task, and the waiter still gets
// the outcome the task ends with (typically its cancellation error).
template <typename T>
QCoro::Task<T> result(SharedTask<T> task, std::stop_token token)
{
    const auto registration = onCancellation(std::move(token), [task]() mutable { task.cancel(); });
    T outcome = co_await task;
    co_return outcome;
}

} // namespace WindowProxyCaptureTask

} // namespace Vorazar
