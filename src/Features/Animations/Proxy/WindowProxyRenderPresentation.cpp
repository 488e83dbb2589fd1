/*
 * Shows a window image inside a container layer that follows the window's frame, and moves on to
 * newer images by swapping or crossfading. m_source is the image shown first and m_destination the
 * one replacing it; both pointers borrow layers owned by the layer tree. animateBounds() records
 * the running motion so that layers added later can join it, and freezeBounds() ends it. blend()
 * slips a new layer under the source, while updateContent() lays one inside the shadow margins on
 * top. After clear() there is no source left, so blend() refuses.
 */
#include "Features/Animations/Proxy/WindowProxyRenderPresentation.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerTimingCurve.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Vorazar {

namespace {

bool positive(double value) { return std::isfinite(value) && value > 0; }

// In unit coordinates; used when no centre is given, so the whole image stretches evenly.
const Rect wholeImage{0, 0, 1, 1};

LayerAnimation opacityFade(double from, double to, double duration, double beginTime)
{
    LayerAnimation fade = LayerAnimation::basic(QStringLiteral("opacity"), from, to, duration);
    fade.timing.beginTime = beginTime;
    // Both ends are held: the layer keeps `from` until a delayed start and `to` after the end, as
    // the animation is not removed on completion.
    fade.timing.fillMode = LayerFillMode::both;
    fade.isRemovedOnCompletion = false;
    fade.timingFunction = LayerTimingCurve::easeInOut;
    return fade;
}

std::unique_ptr<Layer> makeImageLayer(QImage image, double scale, std::optional<Rect> contentsCenter)
{
    auto layer = std::make_unique<Layer>();
    layer->update([&](LayerProperties &p) {
        // Anchoring at the corner pins the layer to its parent's origin, so larger bounds or a
        // scale extend it from there and not from its middle.
        p.anchorPoint = {0, 0};
        p.position = {0, 0};
        p.contents = std::move(image);
        p.contentsScale = positive(scale) ? scale : 1;
        p.contentsGravity = LayerContentsGravity::resize;
        p.contentsCenter = contentsCenter.value_or(wholeImage);
    });
    return layer;
}

Size contentSize(const Rect &rect, const WindowProxyShadowInsets &insets)
{
    // A frame smaller than its insets gives a size of zero, not a negative one.
    return {std::max(0.0, rect.width() - insets.left - insets.right),
            std::max(0.0, rect.height() - insets.top - insets.bottom)};
}

} // namespace

WindowProxyRenderPresentation::WindowProxyRenderPresentation(Layer &parent, QImage image, Rect frame, double scale,
                                                             std::optional<Rect> contentsCenter,
                                                             std::optional<Size> imagePointSize,
                                                             std::function<double()> mediaTime)
    : m_mediaTime(std::move(mediaTime))
{
    double scaleX = 1;
    double scaleY = 1;
    // Corrects an image whose pixels do not match the points it should cover: 400 pixels at scale
    // 2 meant for 210 points give 2 * 210 / 400 = 1.05. Any unusable value leaves both factors at
    // 1.
    if (imagePointSize && positive(imagePointSize->width) && positive(imagePointSize->height) && positive(scale)
        && image.width() > 0 && image.height() > 0) {
        scaleX = scale * imagePointSize->width / image.width();
        scaleY = scale * imagePointSize->height / image.height();
    }
    auto layer = std::make_unique<Layer>();
    layer->update([&](LayerProperties &p) { p.setFrame(frame); });
    auto source = makeImageLayer(std::move(image), scale, contentsCenter);
    source->update([&](LayerProperties &p) { p.transform = QTransform::fromScale(scaleX, scaleY); });
    // The transform must already be set, as the bounds are divided by it to make the scaled layer
    // fill the container.
    const Rect bounds = imageBounds(layer->model().bounds, *source);
    source->update([&](LayerProperties &p) { p.bounds = bounds; });
    m_source = layer->addSublayer(std::move(source));
    m_layer = parent.addSublayer(std::move(layer));
}

QList<Layer *> WindowProxyRenderPresentation::imageLayers() const
{
    // Either may be missing: the destination until a newer image arrives as a layer of its own,
    // both after clear().
    QList<Layer *> layers;
    if (m_source)
        layers << m_source;
    if (m_destination)
        layers << m_destination;
    return layers;
}

double WindowProxyRenderPresentation::mediaTime() const
{
    // A clock given at construction wins; otherwise the layer's host supplies the time, and a
    // layer without a host reads 0.
    if (m_mediaTime)
        return m_mediaTime();
    return m_layer && m_layer->host() ? m_layer->host()->mediaTime() : 0;
}

// Converts container bounds into the image's own coordinates by undoing its scale. At a scale of
// 1.05 a width of 210 becomes 200, which the transform draws as 210 again. A factor of zero counts
// as 1, so nothing is divided by zero.
Rect WindowProxyRenderPresentation::imageBounds(const Rect &rect, const Layer &layer)
{
    const QTransform &transform = layer.model().transform;
    const double a = transform.m11() != 0 ? transform.m11() : 1;
    const double d = transform.m22() != 0 ? transform.m22() : 1;
    return {rect.minX() / a, rect.minY() / d, rect.width() / a, rect.height() / d};
}

// Places an image without shadow inside the shadow margins. A 300 by 200 frame at the origin with
// insets of 20 on each side leaves 260 by 160 at (20, 20). The bottom inset offsets y, so y grows
// upwards here.
void WindowProxyRenderPresentation::setContentFrame(Layer &layer, const Rect &bounds,
                                                    const WindowProxyShadowInsets &insets)
{
    const Size size = contentSize(bounds, insets);
    layer.update([&](LayerProperties &p) {
        p.position = {bounds.minX() + insets.left, bounds.minY() + insets.bottom};
        p.bounds = {0, 0, size.width, size.height};
    });
}

LayerAnimation WindowProxyRenderPresentation::imageMotion(const LayerAnimation &motion, const Layer &layer)
{
    LayerAnimation copy = motion;
    // The copy runs beside the original motion, whose delegate should not hear from each image
    // layer as well.
    copy.delegate = nullptr;
    if (copy.kind == LayerAnimation::Kind::basic && std::holds_alternative<Rect>(copy.fromValue)
        && std::holds_alternative<Rect>(copy.toValue)) {
        copy.fromValue = imageBounds(std::get<Rect>(copy.fromValue), layer);
        copy.toValue = imageBounds(std::get<Rect>(copy.toValue), layer);
    }
    return copy;
}

// An inset image moves as well as resizes, so the single bounds animation becomes a group: the
// size goes into `bounds` and the inset corner into `position`. Anything but a basic animation
// between two rectangles comes back unchanged, apart from its delegate.
LayerAnimation WindowProxyRenderPresentation::contentMotion(const LayerAnimation &motion,
                                                            const WindowProxyShadowInsets &insets)
{
    LayerAnimation copy = motion;
    copy.delegate = nullptr;
    if (copy.kind != LayerAnimation::Kind::basic || !std::holds_alternative<Rect>(copy.fromValue)
        || !std::holds_alternative<Rect>(copy.toValue))
        return copy;
    const Rect from = std::get<Rect>(copy.fromValue);
    const Rect to = std::get<Rect>(copy.toValue);
    const Size fromSize = contentSize(from, insets);
    const Size toSize = contentSize(to, insets);
    LayerAnimation group = LayerAnimation::group(
        {LayerAnimation::basic(QStringLiteral("bounds"), Rect(0, 0, fromSize.width, fromSize.height),
                               Rect(0, 0, toSize.width, toSize.height)),
         LayerAnimation::basic(QStringLiteral("position"),
                               Point{from.minX() + insets.left, from.minY() + insets.bottom},
                               Point{to.minX() + insets.left, to.minY() + insets.bottom})},
        copy.timing.duration);
    // Timing, removal and curve go on the group, so size and position share one schedule.
    group.timing = copy.timing;
    group.isRemovedOnCompletion = copy.isRemovedOnCompletion;
    group.timingFunction = copy.timingFunction;
    return group;
}

void WindowProxyRenderPresentation::rebuildFrame(const Rect &frame, std::optional<Rect> contentsCenter)
{
    // The container comes first, because freezeBounds() is given the bounds that result from the
    // new frame.
    m_layer->update([&](LayerProperties &p) { p.setFrame(frame); });
    freezeBounds(m_layer->model().bounds);
    refitContentsCenter(contentsCenter);
}

void WindowProxyRenderPresentation::refitContentsCenter(std::optional<Rect> contentsCenter)
{
    for (Layer *image : imageLayers())
        image->update([&](LayerProperties &p) { p.contentsCenter = contentsCenter.value_or(wholeImage); });
}

void WindowProxyRenderPresentation::animateBounds(const Rect &from, const Rect &to, const LayerAnimation &motion)
{
    LayerAnimation bounds = LayerAnimation::basic(QStringLiteral("bounds"), from, to);
    bounds.timing = motion.timing;
    bounds.isRemovedOnCompletion = motion.isRemovedOnCompletion;
    bounds.timingFunction = motion.timingFunction;
    // Kept so that blend(), updateLive() and updateContent() can put the same motion on the layer
    // they add or change.
    m_boundsMotion = bounds;
    for (Layer *image : imageLayers()) {
        // With insets the destination sits inside the shadow margins, so its position has to be
        // animated along with its size.
        if (image == m_destination && m_destinationInsets) {
            setContentFrame(*image, to, *m_destinationInsets);
            image->addAnimation(contentMotion(bounds, *m_destinationInsets), boundsAnimationKey);
            continue;
        }
        const Rect target = imageBounds(to, *image);
        // The model takes the end value before the animation is added, so the layer rests at the
        // target size once the animation is gone.
        image->update([&](LayerProperties &p) { p.bounds = target; });
        image->addAnimation(imageMotion(bounds, *image), boundsAnimationKey);
    }
}

void WindowProxyRenderPresentation::freezeBounds(const Rect &bounds)
{
    // Forgotten first, so that a layer added after the freeze starts at rest.
    m_boundsMotion.reset();
    for (Layer *image : imageLayers()) {
        // A bounds animation left in place would cover the model values set below.
        image->removeAnimation(boundsAnimationKey);
        if (image == m_destination && m_destinationInsets) {
            setContentFrame(*image, bounds, *m_destinationInsets);
            continue;
        }
        const Rect frozen = imageBounds(bounds, *image);
        image->update([&](LayerProperties &p) { p.bounds = frozen; });
    }
}

void WindowProxyRenderPresentation::clear()
{
    // The list is a copy of the pointers, so layers can leave the tree while it is walked.
    for (Layer *image : imageLayers()) {
        image->removeAllAnimations();
        auto removed = image->removeFromSuperlayer();
        removed->update([](LayerProperties &p) { p.contents = QImage(); });
    }
    // The tree no longer owns these layers, so the borrowed pointers must not outlive their
    // removal.
    m_source = nullptr;
    m_destination = nullptr;
    m_destinationInsets.reset();
    m_boundsMotion.reset();
    m_blendEndsAt.reset();
}

double WindowProxyRenderPresentation::blendAvailabilityDelay() const
{
    // With a blend ending at 10.5 and the clock at 10.2, about 0.3 s remain. A missing end counts
    // as 0, so nothing has to be waited for.
    return std::max(0.0, m_blendEndsAt.value_or(0) - mediaTime());
}

// Promotes the destination to source: the old source leaves the tree and the new one keeps its
// bounds and animations. blend() calls this only once blendAvailabilityDelay() has reached 0,
// because the old source vanishes at once.
void WindowProxyRenderPresentation::retireCompletedBlend()
{
    if (!m_destination)
        return;
    if (m_source) {
        m_source->removeAllAnimations();
        auto removed = m_source->removeFromSuperlayer();
        removed->update([](LayerProperties &p) { p.contents = QImage(); });
    }
    m_source = std::exchange(m_destination, nullptr);
    m_blendEndsAt.reset();
}

bool WindowProxyRenderPresentation::blend(QImage image, double scale, std::optional<Rect> contentsCenter,
                                          WindowProxyRenderBlendSchedule schedule, std::optional<double> beginTime)
{
    // Refused while an earlier crossfade still runs, as replacing its layers midway would make the
    // picture jump.
    if (!schedule.isValid() || blendAvailabilityDelay() > 0 || !m_layer)
        return false;
    retireCompletedBlend();
    if (!m_source)
        return false;
    auto layer = makeImageLayer(std::move(image), scale, contentsCenter);
    const Rect bounds = imageBounds(m_layer->model().bounds, *layer);
    layer->update([&](LayerProperties &p) { p.bounds = bounds; });
    // Without this a layer added during a resize would stand at the final size while the source is
    // still moving.
    if (m_boundsMotion)
        layer->addAnimation(imageMotion(*m_boundsMotion, *layer), boundsAnimationKey);
    const auto &sublayers = m_layer->sublayers();
    // Inserting at the source's own index puts the new layer beneath it. The new image stays at
    // full opacity while the old one fades away above; fading both would let the background shine
    // through.
    const auto at = std::find_if(sublayers.begin(), sublayers.end(),
                                 [&](const std::unique_ptr<Layer> &l) { return l.get() == m_source; });
    m_destination = m_layer->insertSublayer(std::move(layer), std::size_t(at - sublayers.begin()));

    const double base = beginTime.value_or(mediaTime());
    // The model is transparent at once, but the animation's fill keeps the source visible through
    // the delay and the fade starts from 1.
    m_source->update([](LayerProperties &p) { p.opacity = 0; });
    m_source->addAnimation(opacityFade(1, 0, schedule.duration, base + schedule.delay), blendAnimationKey);
    // With a base of 100, a delay of 0.02 and a duration of 0.08 the blend ends at 100.1; until
    // then another one is refused.
    m_blendEndsAt = base + schedule.delay + schedule.duration;
    return true;
}

// Swaps the image but leaves bounds, transform and animations alone, so a running fade or resize
// goes on undisturbed.
void WindowProxyRenderPresentation::replaceContents(Layer &layer, QImage image, double scale,
                                                    std::optional<Rect> contentsCenter)
{
    layer.update([&](LayerProperties &p) {
        p.contents = std::move(image);
        p.contentsScale = positive(scale) ? scale : 1;
        p.contentsCenter = contentsCenter.value_or(wholeImage);
    });
}

void WindowProxyRenderPresentation::updateLive(QImage image, double scale, std::optional<Rect> contentsCenter,
                                               double blendDuration, std::optional<double> beginTime)
{
    // Once a destination exists, newer renders only change its image, so a stream of them does not
    // restart the fade.
    if (m_destination) {
        replaceContents(*m_destination, std::move(image), scale, contentsCenter);
        return;
    }
    if (blendDuration > 0) {
        // A refused blend leaves the still in place.
        blend(std::move(image), scale, contentsCenter, {0, blendDuration}, beginTime);
        return;
    }
    if (!m_source)
        return;
    replaceContents(*m_source, std::move(image), scale, contentsCenter);
    const Rect bounds = m_layer->model().bounds;
    // The old transform was fitted to the earlier image's pixels. The new one fills the container
    // directly, so the scale is cleared and the bounds are taken undivided.
    m_source->update([&](LayerProperties &p) {
        p.transform = QTransform();
        p.bounds = bounds;
    });
    // The motion already on the layer was converted with the old transform, so it is added again,
    // converted with the new one.
    if (m_boundsMotion)
        m_source->addAnimation(imageMotion(*m_boundsMotion, *m_source), boundsAnimationKey);
}

void WindowProxyRenderPresentation::updateContent(QImage image, double scale, std::optional<Rect> contentsCenter,
                                                  const WindowProxyShadowInsets &insets, double blendDuration)
{
    if (m_destination) {
        replaceContents(*m_destination, std::move(image), scale, contentsCenter);
        return;
    }
    if (!m_layer)
        return;
    auto layer = makeImageLayer(std::move(image), scale, contentsCenter);
    // Kept for animateBounds() and freezeBounds(), which have to leave the shadow margins free on
    // later resizes.
    m_destinationInsets = insets;
    setContentFrame(*layer, m_layer->model().bounds, insets);
    if (m_boundsMotion)
        layer->addAnimation(contentMotion(*m_boundsMotion, insets), boundsAnimationKey);
    // On top: the source's shadow stays visible around it.
    m_destination = m_layer->addSublayer(std::move(layer));
    // Without a duration the content shows at full opacity at once and no end is recorded, so a
    // later blend() need not wait.
    if (blendDuration > 0) {
        // A begin time of 0 starts the fade as it is added, which is why its end is counted from
        // the current media time.
        m_destination->addAnimation(opacityFade(0, 1, blendDuration, 0), blendAnimationKey);
        m_blendEndsAt = mediaTime() + blendDuration;
    }
}

} // namespace Vorazar
