#pragma once

#include "Core/Windows/WindowServiceHost.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowFinishedTransition.h"
#include "Features/Diagnostics/PlacementRefusal.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Platform/AXValue.h"
#include "Platform/Workspace.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <utility>

namespace Vorazar {

class WindowRestoreSizeMemory;

// What the tiling coordinator asks of the window service it runs in. A tiling run reports its
// transition through the service and reads windows through the service's inventory; the
// frame-animation slot it shares with single-window runs is handed to it. What every
// frame-animation part asks is WindowFrameAnimationHost's. Main thread only.
class WindowTilingHost : public WindowFrameAnimationHost {
public:
    // Cancels every animation of the service: the slot's run (whose end the tiling hears from the
    // slot), a pending split cycle and the proxy animation; `preservingTilingStage` keeps the stage.
    virtual void cancelFrameAnimation(bool preservingTilingStage) = 0;

    // --- Transitions and their reports --------------------------------------------------------
    virtual WindowTransitionIdentifier beginTransition(const std::optional<WindowTransitionIdentifier> &previous) = 0;
    // The transition's report will say superseded.
    virtual void markSuperseded(const QUuid &transitionID) = 0;
    // The identity the next beginTransition() hands out (a successor's), or none.
    virtual void queueSuccessorTransition(std::optional<WindowTransitionIdentifier> transition) = 0;
    virtual void noteFrameWriteFailure(WindowAccessibilityWriteErrors errors) = 0;
    // The status text of the menu-bar extra.
    virtual void describeAction(const QString &text) = 0;
    // A window the tiling left where it is because the window manager would not let it go,
    // told where the user looks (the service's placementRefused).
    virtual void tellRefusal(const PlacementRefusal &refusal) = 0;

    // --- Windows and the inventory ------------------------------------------------------------
    virtual std::optional<Platform::AXElement> focusedWindow() = 0;
    virtual std::optional<Rect> windowFrame(Platform::AXElement window) = 0;
    virtual std::optional<std::uint32_t> windowIdentifier(Platform::AXElement element, const Rect &frame) = 0;
    virtual QList<CGWindowListEntry> cachedCGWindowMetadata() = 0;
    virtual QList<Platform::RunningApplication> regularRunningApplications() = 0;
    // The applications' windows, minimized ones and those of other Spaces left out, joined with
    // the cached window-server list, front to back.
    virtual QList<WindowDescriptor>
    visibleWindowDescriptors(const QList<Platform::RunningApplication> &applications) = 0;

    // --- Frames the service remembers ---------------------------------------------------------
    virtual WindowRestoreSizeMemory &restoreSizes() = 0;
    // The window numbers and sizes of the drag-away restores in flight.
    virtual QList<std::pair<std::uint32_t, Size>> dragRestoreSizesInFlight() const = 0;
    // Takes the window away from the drag-away restores still owning it.
    virtual void takeDragRestore(std::optional<Platform::AXElement> element, std::optional<std::uint32_t> windowID) = 0;
};

} // namespace Vorazar
