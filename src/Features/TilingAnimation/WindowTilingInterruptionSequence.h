#pragma once

#include "Shared/Completion.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// The waits that order a tiling after the one it interrupts and that confirm what the window
// server publishes before a stage is revealed or carried on.
namespace WindowTilingInterruptionSequence {

inline constexpr std::uint64_t displayFrameNanoseconds = 16'666'667;
inline constexpr int publicationReads = 5;

// At most five reads, one pause apart: true once the read has as many frames as expected and
// each is present and within 4 points of its expected frame. False when stopped, not current or
// after the fifth miss. The pause answers false to stop; absent, it sleeps one display frame.
QCoro::Task<bool> verifyPublication(Scheduler &scheduler, QList<Rect> expectedFrames, std::function<bool()> isCurrent,
                                    std::function<QList<std::optional<Rect>>()> readFrames,
                                    std::function<QCoro::Task<bool>()> pause = {}, std::stop_token token = {});

// Awaits the predecessor's end, then one display frame that stopping the caller does not cut
// short; answers whether the caller is still running and current.
QCoro::Task<bool> waitForPredecessor(Scheduler &scheduler, std::optional<Completion<>> predecessor,
                                     std::function<bool()> isCurrent, std::stop_token token = {});

} // namespace WindowTilingInterruptionSequence

} // namespace Vorazar
