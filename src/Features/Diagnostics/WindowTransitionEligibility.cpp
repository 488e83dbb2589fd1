#include "Features/Diagnostics/WindowTransitionEligibility.h"

namespace Vorazar::WindowTransitionEligibility {

std::optional<WindowAnimationFailureReason> compositorIneligibilityReason(const Input &input)
{
    using Reason = WindowAnimationFailureReason;
    // The order is deliberate: the display tests come before reduce motion and the capture
    // permission, and the window identity is tested last. A display coverage excuses the three
    // display-geometry tests but never a missing source display.
    if (!input.accessibilityGranted)
        return Reason::accessibilityDenied;
    if (!input.animationsEnabled)
        return Reason::animationsDisabled;
    if (input.isExplicitDisplayMove && !input.coversDisplayMove)
        return Reason::explicitDisplayMove;
    if (!input.hasSourceDisplay)
        return Reason::displayUnavailable;
    if (!input.isSameDisplay && !input.coversDisplayMove)
        return Reason::crossDisplay;
    if (input.reduceMotion)
        return Reason::reduceMotion;
    if (!input.screenRecordingGranted)
        return Reason::screenRecordingDenied;
    if (!input.isProxyEligible)
        return Reason::unsupportedWindow;
    if (!input.isFrameSettable)
        return Reason::frameNotSettable;
    if (!input.isSourceOnDisplay && !input.coversDisplayMove)
        return Reason::sourceOffDisplay;
    if (!input.allowsWindowProxy)
        return Reason::interruptedWithoutProxy;
    if (!input.hasWindowID)
        return Reason::missingWindowIdentity;
    return std::nullopt;
}

} // namespace Vorazar::WindowTransitionEligibility
