#pragma once

#include "Platform/AXError.h"

#include <functional>
#include <optional>

namespace Vorazar {

// Switching an application's enhanced user interface off while its windows are moved (the
// application animates and second-guesses frame writes while it is on), and back on after.
namespace EnhancedUIFrameTransaction {

struct ReadResult {
    Platform::AXError error = Platform::AXError::success;
    std::optional<bool> value; // present when the attribute held a boolean
};

using Read = std::function<ReadResult()>;
using Write = std::function<Platform::AXError(bool)>;
using RestoreAction = std::function<void()>;

// Every step is tried up to three times in a row while the application answers
// cannotComplete (busy); any other answer ends the step.
inline constexpr int maximumAttempts = 3;

// Reads the attribute; only when that succeeds with true, writes false and returns the action
// that writes true again. Otherwise nothing is written and the action does nothing. Failed
// writes are not reported: the restore still writes true later.
RestoreAction suspend(const Read &read, const Write &write);

} // namespace EnhancedUIFrameTransaction

} // namespace Vorazar
