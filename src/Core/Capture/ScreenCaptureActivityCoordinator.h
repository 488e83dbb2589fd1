#pragma once

#include "Core/Capture/CaptureOperation.h"
#include "Shared/Completion.h"
#include "Shared/Scheduler.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace Vorazar {

// Lets animation captures go before thumbnail captures. An animation capture starts at once and
// counts as active until it ends; a thumbnail capture that arrives while one is active waits
// until none is, at most one time-out (1 s by default), and gives up when the time-out passes or
// its token stops. The application makes one and hands it to every capturing client.
// Main thread only; the operations run as the caller's coroutines.
class ScreenCaptureActivityCoordinator {
public:
    template <typename Operation>
    using OperationResult = CaptureOperationResult<Operation>;

    // One wait's time-out: `completed` means it passed; `cancelled` when the token stopped.
    using ThumbnailWaitTimeout = std::function<QCoro::Task<SleepResult>(std::stop_token token)>;

    static constexpr double defaultThumbnailWaitSeconds = 1.0;

    // The default time-out: 1 s on the scheduler, which must outlive the coordinator.
    explicit ScreenCaptureActivityCoordinator(Scheduler &scheduler);
    explicit ScreenCaptureActivityCoordinator(ThumbnailWaitTimeout thumbnailWaitTimeout);
    ~ScreenCaptureActivityCoordinator();
    ScreenCaptureActivityCoordinator(const ScreenCaptureActivityCoordinator &) = delete;
    ScreenCaptureActivityCoordinator &operator=(const ScreenCaptureActivityCoordinator &) = delete;

    // Runs the operation (a callable returning an awaitable, usually a QCoro::Task) as an
    // animation capture and returns its result. An exception the operation throws reaches the
    // caller after the capture has ended and released the waiters.
    template <typename Operation>
    auto performAnimationCapture(Operation operation) -> QCoro::Task<OperationResult<Operation>>;

    // Runs the operation unless it had to wait and gave up (time-out, or the token stopped): its
    // result, or nothing. A stopped token gives nothing at once.
    template <typename Operation>
    auto performThumbnailCapture(Operation operation, std::stop_token token = {})
        -> QCoro::Task<std::optional<OperationResult<Operation>>>;

    // Never waits: nothing while an animation capture runs or when the token is stopped.
    template <typename Operation>
    auto performThumbnailCaptureIfIdle(Operation operation, std::stop_token token = {})
        -> QCoro::Task<std::optional<OperationResult<Operation>>>;

    int activeAnimationCaptures() const { return m_state->activeAnimationCaptures; }
    std::size_t thumbnailWaiterCount() const { return m_state->thumbnailWaiters.size(); }

private:
    struct ThumbnailWaiter {
        Completion<bool> continuation;
        std::stop_source timeout;
    };

    // Held weakly by the time-out tasks, so a pending time-out never keeps it alive.
    struct State {
        int activeAnimationCaptures = 0;
        std::map<std::uint64_t, ThumbnailWaiter> thumbnailWaiters;
        std::uint64_t lastWaiterID = 0;
        ThumbnailWaitTimeout thumbnailWaitTimeout;

        void finishAnimationCapture();
        // Resumes the waiter once; a waiter already gone (released, timed out) is left alone.
        void finishThumbnailWait(std::uint64_t id, bool permitted);
    };

    // True: go on; false: give up.
    QCoro::Task<bool> waitForIdle(std::stop_token token);
    static QCoro::Task<> runTimeout(std::weak_ptr<State> state, std::uint64_t id, ThumbnailWaitTimeout timeout,
                                    std::stop_token stop);

    std::shared_ptr<State> m_state;
};

template <typename Operation>
auto ScreenCaptureActivityCoordinator::performAnimationCapture(Operation operation)
    -> QCoro::Task<OperationResult<Operation>>
{
    using R = OperationResult<Operation>;
    const auto state = m_state;
    ++state->activeAnimationCaptures;
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        try {
            auto awaitable = operation();
            co_await awaitable;
        } catch (...) {
            error = std::current_exception();
        }
        state->finishAnimationCapture();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        try {
            auto awaitable = operation();
            result.emplace(co_await awaitable);
        } catch (...) {
            error = std::current_exception();
        }
        state->finishAnimationCapture();
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*result);
    }
}

template <typename Operation>
auto ScreenCaptureActivityCoordinator::performThumbnailCapture(Operation operation, std::stop_token token)
    -> QCoro::Task<std::optional<OperationResult<Operation>>>
{
    if (token.stop_requested())
        co_return std::nullopt;
    if (m_state->activeAnimationCaptures > 0) {
        auto wait = waitForIdle(token);
        const bool permitted = co_await wait;
        if (!permitted || token.stop_requested())
            co_return std::nullopt;
    }
    // A released waiter does not look at the count again; callers that must not overlap an
    // animation capture check again with performThumbnailCaptureIfIdle.
    auto awaitable = operation();
    co_return co_await awaitable;
}

template <typename Operation>
auto ScreenCaptureActivityCoordinator::performThumbnailCaptureIfIdle(Operation operation, std::stop_token token)
    -> QCoro::Task<std::optional<OperationResult<Operation>>>
{
    if (m_state->activeAnimationCaptures != 0 || token.stop_requested())
        co_return std::nullopt;
    auto awaitable = operation();
    co_return co_await awaitable;
}

} // namespace Vorazar
