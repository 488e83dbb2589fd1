/*
 * Builds a backdrop's mask path by shifting each stage frame by the layer's origin, without
 * clipping it to the layer.
 */
#include "Features/Animations/Proxy/WindowProxyBackdropMask.h"

namespace Vorazar {

LayerPath WindowProxyBackdropMask::path(const QList<Rect> &stageFrames, const Rect &frameInStage)
{
    QList<Rect> local;
    local.reserve(stageFrames.size());
    for (const Rect &frame : stageFrames)
        local << frame.offsetBy(-frameInStage.minX(), -frameInStage.minY());
    return LayerPath::rects(local);
}

} // namespace Vorazar
