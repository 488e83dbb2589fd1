/*
 * Compares a reservation's generation with the pending, operation and active ones, which tells a
 * reservation still waiting from one already consumed.
 */
#include "Features/Animations/WindowProxyRetargetReservationPolicy.h"

namespace Vorazar::WindowProxyRetargetReservationPolicy {

bool canConsume(std::uint64_t generation, std::optional<std::uint64_t> pending, std::optional<std::uint64_t> operation,
                std::optional<std::uint64_t> active)
{
    // An empty optional never equals a number, so one missing generation is enough to refuse: 7
    // against 7, 7 and none gives false.
    return pending == generation && operation == generation && active == generation;
}

bool canReleaseConsumed(std::uint64_t generation, std::optional<std::uint64_t> pending,
                        std::optional<std::uint64_t> operation, std::optional<std::uint64_t> active)
{
    return !pending && operation == generation && active == generation;
}

bool canCancelPending(std::uint64_t generation, std::optional<std::uint64_t> pending) { return pending == generation; }

} // namespace Vorazar::WindowProxyRetargetReservationPolicy
