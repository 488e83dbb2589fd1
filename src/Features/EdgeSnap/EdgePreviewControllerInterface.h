#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// The edge preview (the outline of the zone a dragged window would fill), shared by the mouse
// interactions that show it.
class EdgePreviewControllerInterface {
public:
    virtual ~EdgePreviewControllerInterface() = default;
    virtual bool isShowingPreview() const = 0;

    // Shows the preview at a frame of the accessibility space (y down) for an action.
    virtual void show(const Rect &accessibilityFrame, WindowAction action) = 0;
    // Hides the preview and forgets its action; safe when nothing shows.
    virtual void hide() = 0;
    // The action shown; none while hidden.
    virtual std::optional<WindowAction> currentAction() const = 0;
    // The panel is on screen.
    virtual bool isVisible() const = 0;
};

} // namespace Vorazar
