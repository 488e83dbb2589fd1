#pragma once

#include "Core/Capture/CaptureOperation.h"
#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vorazar {

// A counting gate: at most `limit` operations run at once, the others wait first come, first
// served. A waiter keeps its place even when its caller no longer wants the result; it then holds
// the permit only as long as its operation takes to notice. Main thread only.
class ThumbnailCaptureLimiter {
public:
    template <typename Operation>
    using OperationResult = CaptureOperationResult<Operation>;

    // At least one permit.
    explicit ThumbnailCaptureLimiter(int limit);
    ThumbnailCaptureLimiter(const ThumbnailCaptureLimiter &) = delete;
    ThumbnailCaptureLimiter &operator=(const ThumbnailCaptureLimiter &) = delete;

    // Waits for a permit, runs the operation and gives the permit back, whatever the outcome.
    template <typename Operation>
    auto withPermit(Operation operation) -> QCoro::Task<OperationResult<Operation>>;

    int limit() const { return m_limit; }
    int activeCount() const { return m_activeCount; }
    std::size_t waitingCount() const { return m_waiters.size() - m_nextWaiterIndex; }
    // Slots kept, used ones included: bounded by compaction.
    std::size_t waiterSlotCount() const { return m_waiters.size(); }

private:
    // Returns once the caller holds a permit.
    QCoro::Task<> acquirePermit();
    // Passes the permit to the oldest waiter, or gives it back.
    void releasePermit();

    int m_limit;
    int m_activeCount = 0;
    // Waiting captures in arrival order; slots before m_nextWaiterIndex are used and empty.
    std::vector<std::optional<Completion<>>> m_waiters;
    std::size_t m_nextWaiterIndex = 0;
};

template <typename Operation>
auto ThumbnailCaptureLimiter::withPermit(Operation operation) -> QCoro::Task<OperationResult<Operation>>
{
    using R = OperationResult<Operation>;
    auto permit = acquirePermit();
    co_await permit;
    // The permit is given back before a result or an exception leaves.
    struct Release {
        ThumbnailCaptureLimiter *limiter;
        ~Release() { limiter->releasePermit(); }
    };
    if constexpr (std::is_void_v<R>) {
        {
            const Release release{this};
            auto awaitable = operation();
            co_await awaitable;
        }
    } else {
        std::optional<R> result;
        {
            const Release release{this};
            auto awaitable = operation();
            result.emplace(co_await awaitable);
        }
        co_return std::move(*result);
    }
}

} // namespace Vorazar
