#pragma once

#include "Shared/Geometry.h"

#include <QList>

namespace Vorazar {

// Stage-local frames of a running proxy redirected to a new target on the same stage.
struct WindowProxyRetargetGeometry {
    Rect startFrameInStage; // the proxy's current frame, not clipped
    Rect targetFrameInStage; // the new target
    Rect targetShadowCoverFrameInStage; // the padded target, clipped to the display
    QList<Rect> handoffBackdropFramesInStage; // padded current frame, target and both intermediates

    bool operator==(const WindowProxyRetargetGeometry &) const = default;
};

} // namespace Vorazar
