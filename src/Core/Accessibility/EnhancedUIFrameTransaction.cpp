/*
 * Switches a boolean setting off if it reads true and hands back an action that switches it on
 * again, repeating a busy read or write at once, without a pause.
 */
#include "Core/Accessibility/EnhancedUIFrameTransaction.h"

namespace Vorazar::EnhancedUIFrameTransaction {

using Platform::AXError;

namespace {

void writeWithRetry(bool value, const Write &write)
{
    for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
        if (write(value) != AXError::cannotComplete)
            return;
    }
}

} // namespace

RestoreAction suspend(const Read &read, const Write &write)
{
    ReadResult result = read();
    for (int attempt = 2; attempt <= maximumAttempts && result.error == AXError::cannotComplete; ++attempt)
        result = read();
    if (result.error != AXError::success || result.value != true)
        return [] {};
    writeWithRetry(false, write);
    // The action keeps its own copy of `write`, because it runs after this call has returned.
    return [write] { writeWithRetry(true, write); };
}

} // namespace Vorazar::EnhancedUIFrameTransaction
