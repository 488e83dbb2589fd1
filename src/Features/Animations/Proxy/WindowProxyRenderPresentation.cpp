#include "Features/Animations/Proxy/WindowProxyRenderPresentation.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerAnimation.h"

#include <cmath>
#include <memory>

namespace Vorazar {

namespace {

bool positive(double value)
{
    return std::isfinite(value) && value > 0;
}

const Rect wholeImage{0, 0, 1, 1};

} // namespace

WindowProxyRenderPresentation::WindowProxyRenderPresentation(Layer &parent, QImage image, Rect frame, double scale,
                                                             std::optional<Rect> contentsCenter,
                                                             std::optional<Size> imagePointSize)
{
    if (imagePointSize && positive(imagePointSize->width) && positive(imagePointSize->height) && positive(scale) &&
        image.width() > 0 && image.height() > 0) {
        m_scaleX = scale * imagePointSize->width / image.width();
        m_scaleY = scale * imagePointSize->height / image.height();
    }
    auto layer = std::make_unique<Layer>();
    layer->update([&](LayerProperties &p) { p.setFrame(frame); });
    auto source = std::make_unique<Layer>();
    const Rect bounds = sourceBounds(layer->model().bounds);
    source->update([&](LayerProperties &p) {
        p.anchorPoint = {0, 0};
        p.position = {0, 0};
        p.contents = std::move(image);
        p.contentsScale = positive(scale) ? scale : 1;
        p.contentsGravity = LayerContentsGravity::resize;
        p.transform = QTransform::fromScale(m_scaleX, m_scaleY);
        p.bounds = bounds;
        p.contentsCenter = contentsCenter.value_or(wholeImage);
    });
    m_source = layer->addSublayer(std::move(source));
    m_layer = parent.addSublayer(std::move(layer));
}

Rect WindowProxyRenderPresentation::sourceBounds(const Rect &layerBounds) const
{
    return {0, 0, layerBounds.width() / m_scaleX, layerBounds.height() / m_scaleY};
}

void WindowProxyRenderPresentation::rebuildFrame(const Rect &frame, std::optional<Rect> contentsCenter)
{
    m_layer->update([&](LayerProperties &p) { p.setFrame(frame); });
    freezeBounds(m_layer->model().bounds);
    refitContentsCenter(contentsCenter);
}

void WindowProxyRenderPresentation::refitContentsCenter(std::optional<Rect> contentsCenter)
{
    if (m_source)
        m_source->update([&](LayerProperties &p) { p.contentsCenter = contentsCenter.value_or(wholeImage); });
}

void WindowProxyRenderPresentation::animateBounds(const Rect &from, const Rect &to, const LayerAnimation &motion)
{
    if (!m_source)
        return;
    const Rect target = sourceBounds(to);
    LayerAnimation bounds = LayerAnimation::basic(QStringLiteral("bounds"), sourceBounds(from), target);
    bounds.timing = motion.timing;
    bounds.isRemovedOnCompletion = motion.isRemovedOnCompletion;
    bounds.timingFunction = motion.timingFunction;
    m_source->update([&](LayerProperties &p) { p.bounds = target; });
    m_source->addAnimation(std::move(bounds), boundsAnimationKey);
}

void WindowProxyRenderPresentation::freezeBounds(const Rect &bounds)
{
    if (!m_source)
        return;
    m_source->removeAllAnimations();
    const Rect frozen = sourceBounds(bounds);
    m_source->update([&](LayerProperties &p) { p.bounds = frozen; });
}

void WindowProxyRenderPresentation::clear()
{
    if (!m_source)
        return;
    auto removed = m_source->removeFromSuperlayer();
    removed->update([](LayerProperties &p) { p.contents = QImage(); });
    m_source = nullptr;
}

} // namespace Vorazar
