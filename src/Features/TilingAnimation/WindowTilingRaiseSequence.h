#pragma once

#include "Platform/AXError.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

namespace WindowTilingRaiseSequence {

// Raises windows count - 1 down to 0, so index 0 ends in front; `raisedLast`, when it names a
// window, is left out of that walk and raised after it, so it ends in front (window managers
// focus the window they raise: the active window is raised last to stay active). A raise
// answered with -25204 is tried once more after one display frame; any other error only makes
// the answer false. False at once when stopped or no longer current.
QCoro::Task<bool> raiseBackToFront(Scheduler &scheduler, qsizetype count, std::function<bool()> isCurrent,
                                   std::function<void()> didAttemptOne,
                                   std::function<QCoro::Task<Platform::AXError>(qsizetype)> raiseOne,
                                   std::stop_token token = {}, std::optional<qsizetype> raisedLast = std::nullopt);

} // namespace WindowTilingRaiseSequence

} // namespace Vorazar
