#pragma once

#include "Core/Windows/NativeWindowTilingPlacement.h"
#include "Core/Windows/PointerWindowResolution.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Features/Layouts/WindowAction.h"
#include "Platform/AXError.h"
#include "Platform/AXValue.h"
#include "Platform/Displays.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

namespace Platform {
class Accessibility;
}

// The functions through which the window service asks the live system for its permissions and
// the reduce-motion setting, and through which single steps of the service can be replaced.
// The first three are always set. Each hook, when set, is called in place of the service's own
// step; an empty hook means the service does that step itself. Main thread only.
struct WindowInteractionBackend {
    std::function<bool()> accessibilityGranted;
    std::function<bool()> screenRecordingGranted;
    std::function<bool()> reduceMotion;

    std::function<std::optional<Platform::AXElement>()> focusedWindow;
    std::function<std::optional<Rect>(Platform::AXElement)> frame;
    std::function<std::optional<std::uint32_t>(Platform::AXElement, Rect)> windowIdentifier;
    std::function<bool(const QString &attribute, Platform::AXElement)> attributeSettable;
    std::function<bool(Platform::AXElement)> proxyEligible;
    std::function<NativeWindowTilingPlacement(WindowAction, Platform::AXElement)> nativeTiling;
    std::function<Platform::AXError(Platform::AXElement)> raise;
    std::function<QList<WindowDescriptor>(const Platform::Screen &)> tilingCandidates;
    std::function<PointerWindowResolution(Point)> draggableWindow;
    std::function<bool(Platform::AXElement)> isDraggable;
    std::function<std::optional<std::uint32_t>(Platform::AXElement, Rect)> prepareInteractiveTransition;

    // The live system and no hooks: accessibility trust asked of the client each time, and the
    // screen-recording and reduce-motion readers given (both asked each time as well).
    static WindowInteractionBackend live(Platform::Accessibility &accessibility,
                                         std::function<bool()> screenRecordingGranted,
                                         std::function<bool()> reduceMotion);

    // Whether any hook is set.
    bool hasHooks() const;
};

} // namespace Vorazar
