/*
 * Admission control for captures: each lease records its pixel count, and both limits are worked
 * out from the recorded leases, so there is no separate total to keep in step. A request either
 * takes a lease at once or queues a callback, and returning a lease is what drains the queue.
 */
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"

#include <algorithm>

namespace Vorazar {

std::int64_t WindowProxyRenderCaptureBudget::activePixels() const
{
    std::int64_t total = 0;
    for (const std::int64_t pixels : m_leases)
        total += pixels;
    return total;
}

bool WindowProxyRenderCaptureBudget::admits(std::int64_t pixels) const
{
    // The request is taken off the limit, not added to the sum, so a huge count cannot overflow.
    // With 2,500,000 pixels active, 1,500,000 still fit.
    return pixels >= 1 && pixels <= maximumPixels && activeCount() < maximumLeases
        && maximumPixels - pixels >= activePixels();
}

QUuid WindowProxyRenderCaptureBudget::grant(std::int64_t pixels)
{
    const QUuid lease = QUuid::createUuid();
    m_leases.insert(lease, pixels);
    return lease;
}

std::optional<QUuid> WindowProxyRenderCaptureBudget::acquire(std::int64_t pixels)
{
    if (!admits(pixels))
        return std::nullopt;
    return grant(pixels);
}

QUuid WindowProxyRenderCaptureBudget::waitForAvailability(std::int64_t pixels, std::function<void(QUuid)> ready)
{
    const QUuid identifier = QUuid::createUuid();
    m_waiters.push_back(Waiter{identifier, pixels, std::move(ready)});
    return identifier;
}

void WindowProxyRenderCaptureBudget::release(const QUuid &lease)
{
    if (!m_leases.remove(lease))
        return;
    // Strict order: a small later request never overtakes a large earlier one.
    while (!m_waiters.empty() && admits(m_waiters.front().pixels)) {
        // The waiter leaves the queue before its callback runs, so a callback that releases or
        // queues again finds the deque consistent.
        Waiter waiter = std::move(m_waiters.front());
        m_waiters.pop_front();
        const QUuid granted = grant(waiter.pixels);
        if (waiter.ready)
            waiter.ready(granted);
    }
}

void WindowProxyRenderCaptureBudget::cancelWaiter(const QUuid &identifier)
{
    std::erase_if(m_waiters, [&](const Waiter &waiter) { return waiter.identifier == identifier; });
}

} // namespace Vorazar
