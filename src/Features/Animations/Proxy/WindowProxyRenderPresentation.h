#pragma once

#include "Shared/Geometry.h"

#include <QImage>
#include <QString>

#include <optional>

namespace Vorazar {

class Layer;
struct LayerAnimation;

// The image layers of one stage surface's proxy: the proxy layer and its source image layer,
// which covers the proxy layer exactly whatever the image's pixel size. The layers belong to
// the tree they were added to; main thread only.
class WindowProxyRenderPresentation {
public:
    // The key of the image layers' bounds motion.
    static inline const QString boundsAnimationKey = QStringLiteral("VorazarWindowProxyBounds");

    // Adds the proxy layer at the frame to the parent. With a finite positive image point size
    // and scale the source is scaled so its pixels cover that size; the contents centre, when
    // given, is the nine-slice centre (unit rectangle).
    WindowProxyRenderPresentation(Layer &parent, QImage image, Rect frame, double scale,
                                  std::optional<Rect> contentsCenter, std::optional<Size> imagePointSize);

    Layer *layer() const { return m_layer; }
    // Null once cleared.
    Layer *source() const { return m_source; }

    // Moves the presentation to a new layer frame at once, the source following.
    void rebuildFrame(const Rect &frame, std::optional<Rect> contentsCenter);
    // The nine-slice centre of the image layers; the whole image when none is given.
    void refitContentsCenter(std::optional<Rect> contentsCenter);
    // The image layers follow the motion group's timing from one proxy bounds to another; their
    // model stands at the target bounds.
    void animateBounds(const Rect &from, const Rect &to, const LayerAnimation &motion);
    // Stops the image layers at the bounds (the proxy layer's own coordinates).
    void freezeBounds(const Rect &bounds);
    // Removes the image layers with their animations and contents.
    void clear();

private:
    Rect sourceBounds(const Rect &layerBounds) const;

    Layer *m_layer = nullptr;
    Layer *m_source = nullptr;
    double m_scaleX = 1;
    double m_scaleY = 1;
};

} // namespace Vorazar
