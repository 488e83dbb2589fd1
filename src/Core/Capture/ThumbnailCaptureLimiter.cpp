#include "Core/Capture/ThumbnailCaptureLimiter.h"

#include <algorithm>

namespace Vorazar {

namespace {

// The front of the list is dropped once this many slots are used and they are no fewer than
// the waiting ones.
constexpr std::size_t compactionThreshold = 64;

} // namespace

ThumbnailCaptureLimiter::ThumbnailCaptureLimiter(int limit)
    : m_limit(std::max(1, limit))
{
}

QCoro::Task<> ThumbnailCaptureLimiter::acquirePermit()
{
    if (m_activeCount < m_limit) {
        ++m_activeCount;
        co_return;
    }
    const Completion<> turn;
    m_waiters.emplace_back(turn);
    // The releaser hands its permit over: the count stays as it is.
    co_await turn;
}

void ThumbnailCaptureLimiter::releasePermit()
{
    if (m_nextWaiterIndex >= m_waiters.size()) {
        m_activeCount = std::max(0, m_activeCount - 1);
        return;
    }
    Completion<> next = std::move(*m_waiters[m_nextWaiterIndex]);
    m_waiters[m_nextWaiterIndex].reset();
    ++m_nextWaiterIndex;

    const std::size_t used = m_nextWaiterIndex;
    const std::size_t waiting = m_waiters.size() - used;
    if (waiting == 0) {
        m_waiters.clear(); // keeps its storage
        m_nextWaiterIndex = 0;
    } else if (used >= compactionThreshold && used >= waiting) {
        m_waiters.erase(m_waiters.begin(), m_waiters.begin() + std::ptrdiff_t(used));
        m_nextWaiterIndex = 0;
    }
    next.resolve();
}

} // namespace Vorazar
