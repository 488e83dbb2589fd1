/*
 * Holds yes-or-no rules that combine only the flags or the error passed in, so the callers do all
 * reading and nothing is changed here.
 */
#include "Core/Windows/NativeWindowTilingPolicy.h"

namespace Vorazar {

bool NativeWindowTilingFocusPolicy::canUseWindowFocusedAttribute(Platform::AXError error)
{
    // Success yields false too: the application's own answer then stands.
    return error == Platform::AXError::attributeUnsupported || error == Platform::AXError::noValue;
}

bool NativeWindowTilingRecoveryPolicy::isEligible(bool animationsEnabled, bool preferenceEnabled, bool actionSupported,
                                                  bool isSplitCycle, bool targetsCurrentDisplay, bool isInterruption,
                                                  bool completedHandoff)
{
    // An interruption passes only with its handoff completed: true with false is refused, true
    // with true passes, and without an interruption completedHandoff is ignored.
    return animationsEnabled && preferenceEnabled && actionSupported && !isSplitCycle && targetsCurrentDisplay
        && (!isInterruption || completedHandoff);
}

bool WindowActivationPreparationPolicy::shouldPrepareNativeTiling(bool masterEnabled, bool animationsEnabled,
                                                                  bool preferNativeTiling)
{
    return masterEnabled && animationsEnabled && preferNativeTiling;
}

bool WindowActivationPreparationPolicy::shouldPrewarmCapture(bool masterEnabled, bool animationsEnabled)
{
    return masterEnabled && animationsEnabled;
}

} // namespace Vorazar
