#pragma once

#include "Core/Overlays/LayerAnimation.h"
#include "Features/Animations/Proxy/WindowProxyRenderBlendSchedule.h"
#include "Features/Animations/WindowProxyCornerSlice.h"
#include "Shared/Geometry.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace Vorazar {

class Layer;

// The image layers of one proxy: the proxy layer, its source image layer (the still, or after a
// completed cross-fade the render blended in) and, once a live render arrived, its destination
// image layer. The image layers keep in step with the proxy's bounds motion. The layers belong to
// the tree they were added to; main thread only.
class WindowProxyRenderPresentation {
public:
    // The key of the image layers' bounds (and position) motion.
    static inline const QString boundsAnimationKey = QStringLiteral("VorazarRenderBounds");
    // The key of the opacity cross-fade between source and destination.
    static inline const QString blendAnimationKey = QStringLiteral("VorazarRenderBlend");

    // Adds the proxy layer at the frame to the parent. With a finite positive image point size
    // and scale the source is scaled so its pixels cover that size; the contents centre, when
    // given, is the nine-slice centre (unit rectangle). Without a media-time source the time is
    // that of the host the layer is shown in (0 before it is shown).
    WindowProxyRenderPresentation(Layer &parent, QImage image, Rect frame, double scale,
                                  std::optional<Rect> contentsCenter, std::optional<Size> imagePointSize,
                                  std::function<double()> mediaTime = {});

    Layer *layer() const { return m_layer; }
    // Null once cleared.
    Layer *source() const { return m_source; }
    // The live render shown or being blended in; null before the first.
    Layer *destination() const { return m_destination; }
    const std::optional<WindowProxyShadowInsets> &destinationInsets() const { return m_destinationInsets; }
    // Media time at which the running cross-fade ends.
    std::optional<double> blendEndsAt() const { return m_blendEndsAt; }

    // Moves the presentation to a new layer frame at once, the image layers following.
    void rebuildFrame(const Rect &frame, std::optional<Rect> contentsCenter);
    // The nine-slice centre of the image layers; the whole image when none is given.
    void refitContentsCenter(std::optional<Rect> contentsCenter);
    // The image layers follow the motion's timing from one proxy bounds to another; their model
    // stands at the target bounds. Image layers added later follow it as well.
    void animateBounds(const Rect &from, const Rect &to, const LayerAnimation &motion);
    // Stops the image layers at the bounds (the proxy layer's own coordinates).
    void freezeBounds(const Rect &bounds);
    // Removes the image layers with their animations and contents.
    void clear();

    // Seconds until the running cross-fade ends; 0 when none runs.
    double blendAvailabilityDelay() const;
    // Cross-fades from the source to a new render under it, after retiring a completed fade.
    // False, changing nothing, for an invalid schedule or while a cross-fade still runs. The
    // base time is `beginTime`, or now.
    bool blend(QImage image, double scale, std::optional<Rect> contentsCenter, WindowProxyRenderBlendSchedule schedule,
               std::optional<double> beginTime);
    // A render with the same margins as the still: swaps the destination's contents when there is
    // one, else blends it in over `blendDuration`, else (no time left) replaces the source's.
    void updateLive(QImage image, double scale, std::optional<Rect> contentsCenter, double blendDuration,
                    std::optional<double> beginTime);
    // A render of the content alone, laid over a still that keeps the shadow, inside the insets;
    // it fades in over `blendDuration` when that is positive while the source stays opaque.
    void updateContent(QImage image, double scale, std::optional<Rect> contentsCenter,
                       const WindowProxyShadowInsets &insets, double blendDuration);

private:
    QList<Layer *> imageLayers() const;
    double mediaTime() const;
    // A rectangle of the proxy layer in the image layer's own (unscaled) units.
    static Rect imageBounds(const Rect &rect, const Layer &layer);
    static void setContentFrame(Layer &layer, const Rect &bounds, const WindowProxyShadowInsets &insets);
    static LayerAnimation imageMotion(const LayerAnimation &motion, const Layer &layer);
    static LayerAnimation contentMotion(const LayerAnimation &motion, const WindowProxyShadowInsets &insets);
    static void replaceContents(Layer &layer, QImage image, double scale, std::optional<Rect> contentsCenter);
    void retireCompletedBlend();

    Layer *m_layer = nullptr;
    Layer *m_source = nullptr;
    Layer *m_destination = nullptr;
    std::optional<WindowProxyShadowInsets> m_destinationInsets;
    // A bounds animation of the proxy layer's bounds with the motion's timing.
    std::optional<LayerAnimation> m_boundsMotion;
    std::optional<double> m_blendEndsAt;
    std::function<double()> m_mediaTime;
};

} // namespace Vorazar
