#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace Vorazar {

// Runs the application's event loop until `condition` holds; false when `milliseconds` pass
// first. It waits for events as the application does: the condition is looked at each time the
// loop has handled what came and is about to wait, and every few milliseconds for what other
// threads change, which wakes nothing here. A real loop, as in the application: what the backends
// keep for one turn of it is kept here too.
inline bool pumpUntil(const std::function<bool()> &condition, int milliseconds = 10000)
{
    if (condition())
        return true;
    QEventLoop loop;
    bool met = false;
    const auto check = [&] {
        if (!met && condition()) {
            met = true;
            loop.quit();
        }
    };
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    QTimer poll;
    poll.setInterval(4);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
    deadline.start(milliseconds);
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
