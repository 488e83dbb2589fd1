#pragma once

#include "Platform/AXError.h"

namespace Vorazar {

// When the native Window-menu tiling path is tried. Pure.

namespace NativeWindowTilingFocusPolicy {
// Whether the window's own "AXFocused" may decide after the application's "AXFocusedWindow"
// failed: only when the application has no such attribute or no value for it.
bool canUseWindowFocusedAttribute(Platform::AXError error);
} // namespace NativeWindowTilingFocusPolicy

namespace NativeWindowTilingRecoveryPolicy {
// Whether a placement may offer the native path: animations and the preference on, an action
// with a native command that is no split cycle, a target on the window's current display, and
// no interrupted animation still handing over.
bool isEligible(bool animationsEnabled, bool preferenceEnabled, bool actionSupported, bool isSplitCycle,
                bool targetsCurrentDisplay, bool isInterruption, bool completedHandoff);
} // namespace NativeWindowTilingRecoveryPolicy

namespace WindowActivationPreparationPolicy {
bool shouldPrepareNativeTiling(bool masterEnabled, bool animationsEnabled, bool preferNativeTiling);
bool shouldPrewarmCapture(bool masterEnabled, bool animationsEnabled);
} // namespace WindowActivationPreparationPolicy

} // namespace Vorazar
