/*
 * Places captured backdrop images and their mask in a backdrop layer's own coordinates, by
 * subtracting the layer's origin.
 */
#include "Features/Animations/Proxy/WindowProxyBackdropLayout.h"

namespace Vorazar {

std::optional<Rect> WindowProxyBackdropLayout::imageFrame(const Rect &backdropFrame, double primaryDisplayHeight,
                                                          const Rect &screenFrame, const Rect &stageFrameCocoa,
                                                          const Rect &backdropLayerFrame)
{
    // Flips y about the primary display's height: with height 900, a frame from y 100 to 300
    // becomes 600 to 800.
    const Rect cocoa{backdropFrame.minX(), primaryDisplayHeight - backdropFrame.maxY(), backdropFrame.width(),
                     backdropFrame.height()};
    if (!cocoa.intersects(screenFrame))
        return std::nullopt;
    // The layer's origin on screen is the stage's origin plus the layer's offset within it.
    return cocoa.offsetBy(-(stageFrameCocoa.minX() + backdropLayerFrame.minX()),
                          -(stageFrameCocoa.minY() + backdropLayerFrame.minY()));
}

LayerPath WindowProxyBackdropLayout::path(const QList<Rect> &stageFrames, const Rect &frameInStage)
{
    QList<Rect> local;
    local.reserve(stageFrames.size());
    for (const Rect &frame : stageFrames)
        local << frame.offsetBy(-frameInStage.minX(), -frameInStage.minY());
    return LayerPath::rects(local);
}

} // namespace Vorazar
