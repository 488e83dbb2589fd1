#pragma once

#include "Shared/Deadline.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>

namespace Vorazar {

template <typename F>
using PreparationStepResult = std::optional<std::expected<Deadline::ValueType<F>, Deadline::ErrorType<F>>>;

// Runs one preparation step of a run within what is left of its budget: the deadline counts from
// startedAt (uptime seconds on the scheduler). Answers the operation's value or error, or nothing
// when the deadline passes first, had already passed (the operation is then not started) or the
// token stops. Only the wait ends: an operation that does not watch its token goes on, and its
// late result is dropped. The scheduler must outlive the step.
template <Deadline::Operation F>
QCoro::Task<PreparationStepResult<F>> runBeforePreparationDeadline(Scheduler &scheduler, double startedAt,
                                                                   double deadline, F operation,
                                                                   std::stop_token cancellation = {})
{
    const double remaining = deadline - (scheduler.now() - startedAt);
    if (!std::isfinite(remaining) || !(remaining > 0))
        co_return std::nullopt;
    const auto timeout = std::max<std::uint64_t>(std::uint64_t(std::floor(remaining * 1'000'000'000.0)), 1);
    auto race = Deadline::runNanoseconds(scheduler, timeout, std::move(cancellation), std::move(operation));
    auto outcome = co_await race;
    co_return std::move(outcome).result();
}

} // namespace Vorazar
