#pragma once

#include <cstdint>
#include <optional>

namespace Vorazar {

// Who may use a retarget reservation of generation g. `pending` is the reservation generation
// not yet consumed, `operation` the generation of the operation that owns the stage, `active`
// the active stage's generation; each is absent when there is none. Pure.
namespace WindowProxyRetargetReservationPolicy {

// Reserved for g, and g owns both the operation and the stage.
bool canConsume(std::uint64_t generation, std::optional<std::uint64_t> pending, std::optional<std::uint64_t> operation,
                std::optional<std::uint64_t> active);

// Already consumed, and g still owns both the operation and the stage.
bool canReleaseConsumed(std::uint64_t generation, std::optional<std::uint64_t> pending,
                        std::optional<std::uint64_t> operation, std::optional<std::uint64_t> active);

// Reserved for g and not consumed.
bool canCancelPending(std::uint64_t generation, std::optional<std::uint64_t> pending);

} // namespace WindowProxyRetargetReservationPolicy

} // namespace Vorazar
