#pragma once

#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// The bounded wait until another application's window reports the frame last written to it.
namespace WindowFrameSettlement {

// Paces the reads; false when the pause failed (a cancelled sleep), which ends the wait.
using Pause = std::function<QCoro::Task<bool>()>;
// The window's current frame, or nothing when it cannot be read (which ends the wait).
using Read = std::function<QCoro::Task<std::optional<Rect>>()>;

// True once a read matches the target within 4 points. Every read is preceded by a pause, the
// first included; at most maximumAttempts reads. Cancellation of the token and isCurrent()
// turning false are seen before each pause, each read and each comparison, and end the wait
// with false. The callbacks are kept only for the call.
QCoro::Task<bool> wait(Rect target, int maximumAttempts, std::function<bool()> isCurrent, Pause pause, Read read,
                       std::stop_token token = {});

// A pause that sleeps on the scheduler and fails when the token stops. The scheduler must
// outlive every use of the pause.
Pause sleepPause(Scheduler &scheduler, std::uint64_t nanoseconds, std::stop_token token = {});

// The pace of the transitions' read-back loops: one sixtieth of a second.
inline constexpr std::uint64_t readBackPauseNanoseconds = 16'666'667;

} // namespace WindowFrameSettlement

} // namespace Vorazar
