#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace Vorazar {

// Runs the application's event loop without sleeping, so that a measured wait ends as soon as
// its event is handled, until `condition` holds; false when `milliseconds` pass first. A real
// loop, as in the application: what the backends keep for one turn of it is kept here too.
inline bool pumpUntil(const std::function<bool()> &condition, int milliseconds = 10000)
{
    if (condition())
        return true;
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    bool met = false;
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        } else if (timer.elapsed() > milliseconds) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    return met;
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
