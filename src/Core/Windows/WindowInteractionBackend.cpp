/*
 * Builds the hook-free backend for the live system and tells whether a backend replaces any step
 * of the service.
 */
#include "Core/Windows/WindowInteractionBackend.h"

#include "Platform/Accessibility.h"

namespace Vorazar {

WindowInteractionBackend WindowInteractionBackend::live(Platform::Accessibility &accessibility,
                                                        std::function<bool()> screenRecordingGranted,
                                                        std::function<bool()> reduceMotion)
{
    WindowInteractionBackend backend;
    // Keeps a reference to the client, which must outlive the backend and its copies.
    backend.accessibilityGranted = [&accessibility] { return accessibility.isProcessTrusted(); };
    backend.screenRecordingGranted = std::move(screenRecordingGranted);
    backend.reduceMotion = std::move(reduceMotion);
    return backend;
}

bool WindowInteractionBackend::hasHooks() const
{
    // The three permission and setting readers are left out because they are set on the live
    // backend too; a newly added hook must be listed here to be noticed.
    return focusedWindow || frame || windowIdentifier || attributeSettable || proxyEligible || nativeTiling || raise
        || tilingCandidates || draggableWindow || isDraggable || prepareInteractiveTransition;
}

} // namespace Vorazar
