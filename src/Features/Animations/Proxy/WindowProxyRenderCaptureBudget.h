#pragma once

#include "Shared/Lifetime.h"

#include <QHash>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

// Bounds the live render captures of the whole process: at most two at once and 4,000,000
// pixels together. The window service makes one and hands it to every capturing owner.
// Main thread only.
class WindowProxyRenderCaptureBudget {
public:
    static constexpr std::int64_t maximumPixels = 4'000'000;
    static constexpr int maximumLeases = 2;

    // A lease at once, or nothing; never looks at the queue, so a request that fits is granted
    // even while earlier ones wait.
    std::optional<QUuid> acquire(std::int64_t pixels);
    // Queues the request and answers the waiter's identifier; never grants at once. `ready`
    // runs inside release(), after the waiter left the queue and its lease was recorded.
    QUuid waitForAvailability(std::int64_t pixels, std::function<void(QUuid lease)> ready);
    // Returns a lease and grants the queued waiters that now fit, strictly oldest first. An
    // unknown lease changes nothing and grants nobody.
    void release(const QUuid &lease);
    // Withdraws a waiter; the queue is not examined again until the next release.
    void cancelWaiter(const QUuid &identifier);

    int activeCount() const { return int(m_leases.size()); }
    std::int64_t activePixels() const;
    int waiterCount() const { return int(m_waiters.size()); }

    // Expires with the budget: a run that outlives its owner releases its lease only while this
    // still holds, and then touches nothing of the application it came from.
    Lifetime::Token lifetime() const { return m_lifetime; }

private:
    struct Waiter {
        QUuid identifier;
        std::int64_t pixels = 0;
        std::function<void(QUuid)> ready;
    };

    bool admits(std::int64_t pixels) const;
    QUuid grant(std::int64_t pixels);

    QHash<QUuid, std::int64_t> m_leases;
    std::deque<Waiter> m_waiters;
    Lifetime m_lifetime;
};

} // namespace Vorazar
