#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <type_traits>

namespace Vorazar {

// Looks at `condition` until it holds or `timeout` has passed, and says whether it held. Between
// looks, `wait(left)` waits for whatever can change it, at most `left`; a wait that returns false
// (nothing more can change, say the connection is gone) ends the wait at once. A test that must
// hand out pending events before each look does that inside `condition`.
template <typename Condition, typename Wait>
bool waitUntil(Condition &&condition, std::chrono::milliseconds timeout, Wait &&wait)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if constexpr (std::is_void_v<std::invoke_result_t<Wait &, std::chrono::milliseconds>>) {
            wait(left);
        } else if (!wait(left)) {
            return false;
        }
    }
    return true;
}

// The same on the main thread's event loop: it sleeps while no event comes, waking at least every
// 10 ms to look at the condition again.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    QTimer wake;
    wake.start(10);
    return waitUntil(condition, timeout,
                     [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
}

} // namespace Vorazar
