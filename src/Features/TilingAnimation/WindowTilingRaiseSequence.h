#pragma once

#include "Platform/AXError.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

namespace WindowTilingRaiseSequence {

// Raises windows count - 1 down to 0, so index 0 ends in front. A raise answered with -25204 is
// tried once more after one display frame; any other error only makes the answer false. False
// at once when stopped or no longer current.
QCoro::Task<bool> raiseBackToFront(Scheduler &scheduler, qsizetype count, std::function<bool()> isCurrent,
                                   std::function<void()> didAttemptOne,
                                   std::function<QCoro::Task<Platform::AXError>(qsizetype)> raiseOne,
                                   std::stop_token token = {});

} // namespace WindowTilingRaiseSequence

} // namespace Vorazar
