#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>
#include <optional>
#include <utility>

namespace Vorazar {

// Runs the application's events without sleeping, so that a measured wait ends as soon as its
// event is handled, until `condition` holds; false when `milliseconds` pass first.
inline bool pumpUntil(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Starts the task; `*out` is set when it ends.
template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    out->emplace(co_await std::move(task));
}

// The task's result, pumping events until it ends; none when ten seconds pass first.
template <typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    std::optional<T> result;
    into(std::move(task), &result);
    pumpUntil([&] { return result.has_value(); });
    return result;
}

} // namespace Vorazar
