#pragma once

#include "Core/Capture/VirtualDisplayProbeFailure.h"
#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>

namespace Vorazar {

// Runs the experiment's prepare, capture and cleanup steps so that cleanup always runs to its end,
// even when the run is cancelled, and a cleanup that cannot prove itself overrides every other
// outcome.
namespace VirtualDisplayProbeTransaction {

template <typename T>
using Outcome = std::expected<T, VirtualDisplayProbeError>;
using Prepare = std::function<QCoro::Task<Outcome<void>>()>;
template <typename T>
using Capture = std::function<QCoro::Task<Outcome<T>>()>;
// True when everything was removed and verified. Never sees the run's stop token.
using Cleanup = std::function<QCoro::Task<bool>()>;

namespace Detail {
// Its own coroutine, not awaited by the run: it ends even when the run's frame goes first.
inline QCoro::Task<> runCleanup(Cleanup cleanup, Completion<bool> done) { done.resolve(co_await cleanup()); }
} // namespace Detail

// Cancellation is checked before prepare, between the steps and once more after a good cleanup
// (a cancellation at any time wins over the outcome). A false cleanup gives `cleanupFailed`,
// replacing the captured value, any earlier failure and the cancellation.
template <typename T>
QCoro::Task<Outcome<T>> run(Prepare prepare, Capture<T> capture, Cleanup cleanup, std::stop_token token)
{
    Outcome<T> outcome = std::unexpected(VirtualDisplayProbeError::cancellation());
    if (!token.stop_requested()) {
        const Outcome<void> prepared = co_await prepare();
        if (!prepared)
            outcome = std::unexpected(prepared.error());
        else if (!token.stop_requested()) {
            outcome = co_await capture();
            if (outcome && token.stop_requested())
                outcome = std::unexpected(VirtualDisplayProbeError::cancellation());
        }
    }
    Completion<bool> cleaned;
    Detail::runCleanup(std::move(cleanup), cleaned);
    const bool removed = co_await cleaned;
    if (!removed)
        co_return std::unexpected(probeError(VirtualDisplayProbeFailure::cleanupFailed));
    if (token.stop_requested())
        co_return std::unexpected(VirtualDisplayProbeError::cancellation());
    co_return outcome;
}

} // namespace VirtualDisplayProbeTransaction

} // namespace Vorazar
