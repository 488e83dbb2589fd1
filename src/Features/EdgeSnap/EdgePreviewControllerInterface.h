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

    // Shows the preview at a target frame in the accessibility space (y down from the top of the
    // main display), naming the action.
    virtual void show(const Rect &accessibilityFrame, WindowAction action) = 0;
    virtual void hide() = 0;
    virtual std::optional<WindowAction> currentAction() const = 0;
    virtual bool isVisible() const = 0;
};

} // namespace Vorazar
