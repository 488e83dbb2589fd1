#include "Core/Overlays/LayerPainter.h"

#include "Core/Overlays/LayerPaintCache.h"
#include "Core/Overlays/LayerPath.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vorazar {

namespace {

// Maps the layer's own coordinates into its superlayer's.
QTransform geometry(const LayerProperties &p)
{
    const double ax = p.bounds.origin.x + p.anchorPoint.x * p.bounds.size.width;
    const double ay = p.bounds.origin.y + p.anchorPoint.y * p.bounds.size.height;
    return QTransform::fromTranslate(-ax, -ay) * p.transform * QTransform::fromTranslate(p.position.x, p.position.y);
}

// Maps a sublayer's superlayer coordinates (this layer's own) for its sublayers.
QTransform sublayerSpace(const LayerProperties &p)
{
    const QPointF c = p.bounds.toQRectF().center();
    QTransform t =
        QTransform::fromTranslate(-c.x(), -c.y()) * p.sublayerTransform * QTransform::fromTranslate(c.x(), c.y());
    if (p.isGeometryFlipped)
        t = t * QTransform(1, 0, 0, -1, 0, p.bounds.minY() + p.bounds.maxY());
    return t;
}

// Points of the layer that shadows reach beyond its outline.
double shadowReach(const LayerProperties &p)
{
    if (p.shadowOpacity <= 0)
        return 0;
    return 2 * std::max(0.0, p.shadowRadius) + std::max(std::abs(p.shadowOffset.x), std::abs(p.shadowOffset.y));
}

// Draws an image upright into a rectangle of a space that may be y-up.
void drawUpright(QPainter &painter, const QRectF &target, bool yUp, const std::function<void(const QRectF &)> &draw)
{
    if (!yUp) {
        draw(target);
        return;
    }
    painter.save();
    painter.setTransform(QTransform(1, 0, 0, -1, 0, target.top() + target.bottom()), true);
    draw(target);
    painter.restore();
}

void boxBlur(QImage &alpha, int radius)
{
    const int w = alpha.width(), h = alpha.height();
    // Raw rows: scanLine() checks for a shared copy at every call.
    uchar *const bits = alpha.bits();
    const qsizetype stride = alpha.bytesPerLine();
    std::vector<int> line(std::max(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int outer = dir == 0 ? h : w, inner = dir == 0 ? w : h;
            for (int o = 0; o < outer; ++o) {
                auto at = [&](int i) -> uchar & { return dir == 0 ? bits[o * stride + i] : bits[i * stride + o]; };
                for (int i = 0; i < inner; ++i)
                    line[i] = at(i);
                int sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += (i >= 0 && i < inner) ? line[i] : 0;
                for (int i = 0; i < inner; ++i) {
                    at(i) = uchar(sum / (2 * radius + 1));
                    const int out = i - radius, in = i + radius + 1;
                    sum += (in < inner ? line[in] : 0) - (out >= 0 ? line[out] : 0);
                }
            }
        }
    }
}

// The blurred outline in the colour, `pad` pixels of blur around the outline's box.
QImage blurredShadow(const QPainterPath &outline, const QRectF &box, int pad, int blur, const QColor &color, bool yUp)
{
    QImage alpha(int(std::ceil(box.width())) + 2 * pad, int(std::ceil(box.height())) + 2 * pad, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter ap(&alpha);
        ap.setRenderHint(QPainter::Antialiasing);
        // Drawn upright like an image, so asymmetric outlines keep their side.
        if (yUp)
            ap.setTransform(QTransform(1, 0, 0, -1, pad - box.left(), pad + box.bottom()));
        else
            ap.setTransform(QTransform::fromTranslate(pad - box.left(), pad - box.top()));
        ap.fillPath(outline, Qt::black);
    }
    boxBlur(alpha, blur);
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(color);
    {
        QPainter sp(&shadow);
        sp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        sp.drawImage(0, 0, alpha);
    }
    return shadow;
}

// Draws the part of the image into the target. Qt's raster engine hands a draw of more than
// about a hundred rows to its thread pool and waits for it: on a busy machine the wait costs more
// than the draw. Drawn in bands of fewer rows, it stays on this thread.
void drawImagePart(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    constexpr double band = 80;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || !toDevice.isInvertible()) {
        painter.drawImage(target, image, source);
        return;
    }
    // Only the rows the clip lets through: a frame painted in pieces draws each image in each.
    QRectF device = toDevice.mapRect(target);
    if (painter.hasClipping())
        device &= toDevice.mapRect(painter.clipBoundingRect()).adjusted(-1, -1, 1, 1);
    if (device.isEmpty())
        return;
    if (device.height() <= band) {
        painter.drawImage(target, image, source);
        return;
    }
    const QTransform fromDevice = toDevice.inverted();
    for (double top = std::floor(device.top()); top < device.bottom(); top += band) {
        painter.save();
        painter.setClipRect(fromDevice.mapRect(QRectF(device.left() - 1, top, device.width() + 2, band)),
                            Qt::IntersectClip);
        painter.drawImage(target, image, source);
        painter.restore();
    }
}

// What of a slice drawn from `from` into `to` the covered rectangle leaves to draw: nothing when
// it covers the slice, less of it when it takes a whole side off, else all of it. Along an axis
// drawn at its size the cut stays on whole source pixels, so the draw stays a plain copy.
std::optional<std::pair<QRectF, QRectF>> uncoveredSlice(QRectF to, QRectF from, const QRectF &covered)
{
    if (covered.isEmpty() || !covered.intersects(to))
        return std::pair{to, from};
    if (covered.contains(to))
        return std::nullopt;
    // Cuts `amount` target units off one end of an axis: `low` for the start.
    const auto cut = [](double &toLow, double &toHigh, double &fromLow, double &fromHigh, double amount, bool low) {
        const double scale = (fromHigh - fromLow) / (toHigh - toLow);
        double pixels = amount * scale;
        if (scale >= 1)
            pixels = std::floor(pixels);
        if (low) {
            fromLow += pixels;
            toLow += pixels / scale;
        } else {
            fromHigh -= pixels;
            toHigh -= pixels / scale;
        }
    };
    double tl = to.left(), tr = to.right(), tt = to.top(), tb = to.bottom();
    double fl = from.left(), fr = from.right(), ft = from.top(), fb = from.bottom();
    if (covered.top() <= tt && covered.bottom() >= tb) {
        if (covered.left() <= tl)
            cut(tl, tr, fl, fr, covered.right() - tl, true);
        else if (covered.right() >= tr)
            cut(tl, tr, fl, fr, tr - covered.left(), false);
    } else if (covered.left() <= tl && covered.right() >= tr) {
        if (covered.top() <= tt)
            cut(tt, tb, ft, fb, covered.bottom() - tt, true);
        else if (covered.bottom() >= tb)
            cut(tt, tb, ft, fb, tb - covered.top(), false);
    }
    if (tr - tl <= 0 || tb - tt <= 0)
        return std::nullopt;
    return std::pair{QRectF(QPointF(tl, tt), QPointF(tr, tb)), QRectF(QPointF(fl, ft), QPointF(fr, fb))};
}

// Draws the image into the target with its corners and edges kept (source margins in pixels,
// target margins in the painter's units) and the middle stretched; nothing where the covered
// rectangle (the painter's units) is painted over opaquely afterwards.
void drawNineSlice(QPainter &painter, const QRectF &target, const QImage &image, const QMargins &source,
                   const QMarginsF &margins, const QRectF &covered = {})
{
    const double sx[4] = {0, double(source.left()), double(image.width() - source.right()), double(image.width())};
    const double sy[4] = {0, double(source.top()), double(image.height() - source.bottom()), double(image.height())};
    const double tx[4] = {target.left(), target.left() + margins.left(), target.right() - margins.right(),
                          target.right()};
    const double ty[4] = {target.top(), target.top() + margins.top(), target.bottom() - margins.bottom(),
                          target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF from(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]);
            const QRectF to(tx[column], ty[row], tx[column + 1] - tx[column], ty[row + 1] - ty[row]);
            if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0)
                continue;
            if (const auto slice = uncoveredSlice(to, from, covered))
                drawImagePart(painter, slice->first, image, slice->second);
        }
    }
}

// A rectangle's or rounded rectangle's shadow, nine-sliced from the cache's template. False when
// the outline is too small for the template's corners.
bool paintSlicedShadow(QPainter &painter, const LayerProperties &p, LayerPath::RoundedRect shape, int pad, int blur,
                       LayerPaintCache &cache, const QRectF &covered)
{
    const QRectF box = shape.rect.toQRectF();
    // Past corner + blur reach, a row or column of the shadow no longer depends on the corners.
    const int margin = int(std::ceil(shape.radius)) + 3 * blur + 1;
    const int side = 2 * margin + 1;
    if (box.width() < side || box.height() < side)
        return false;
    const LayerPaintCache::ShadowKey key{shape.radius, p.shadowRadius, p.shadowColor.rgba()};
    const LayerPaintCache::ShadowTemplate &sliced = cache.shadow(key, [&] {
        const QRectF square(0, 0, side, side);
        const QPainterPath outline = LayerPath::roundedRect(Rect::fromQRectF(square), shape.radius).toPainterPath();
        return LayerPaintCache::ShadowTemplate{blurredShadow(outline, square, pad, blur, p.shadowColor, false), pad,
                                               margin};
    });
    const QRectF target = box.adjusted(-pad, -pad, pad, pad).translated(p.shadowOffset.x, p.shadowOffset.y);
    const int edge = sliced.pad + sliced.margin;
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(p.shadowOpacity, 0.0, 1.0));
    drawNineSlice(painter, target, sliced.image, QMargins(edge, edge, edge, edge), QMarginsF(edge, edge, edge, edge),
                  covered);
    painter.restore();
    return true;
}

// Whether the layer paints its whole bounds opaquely with its own background or contents.
bool paintsOpaquely(const LayerProperties &p, LayerPaintCache &cache)
{
    return p.backgroundColor.alpha() == 255
        || (!p.contents.isNull() && p.contentsGravity == LayerContentsGravity::resize && cache.isOpaque(p.contents));
}

// A rectangle of the layer's own space that its body paints over opaquely (its own bounds or one
// sublayer's), a unit in from its edges, which may be drawn between pixels; empty when the body
// is translucent or masked.
QRectF opaqueCover(const Layer &layer, const LayerProperties &p, double time, LayerPaintCache &cache)
{
    if (p.opacity < 1 || layer.mask())
        return {};
    QRectF cover = paintsOpaquely(p, cache) ? p.bounds.toQRectF() : QRectF();
    const QTransform inner = sublayerSpace(p);
    for (const auto &sublayer : layer.sublayers()) {
        if (sublayer->mask())
            continue;
        const auto shown = sublayer->presentation(time);
        if (!shown || shown->isHidden || shown->opacity < 1 || !paintsOpaquely(*shown, cache))
            continue;
        const QTransform toLayer = geometry(*shown) * inner;
        if (toLayer.type() > QTransform::TxScale)
            continue;
        const QRectF area = toLayer.mapRect(shown->bounds.toQRectF());
        if (area.width() * area.height() > cover.width() * cover.height())
            cover = area;
    }
    return cover.width() > 2 && cover.height() > 2 ? cover.adjusted(1, 1, -1, -1) : QRectF();
}

void paintShadow(QPainter &painter, const Layer &layer, const LayerProperties &p, double time, bool yUp,
                 LayerPaintCache *cache)
{
    const int pad = int(std::ceil(2 * std::max(0.0, p.shadowRadius))) + 1;
    const int blur = std::max(1, int(std::lround(p.shadowRadius / 2)));
    if (cache) {
        const auto shape =
            p.shadowPath ? p.shadowPath->roundedRectShape() : std::optional(LayerPath::RoundedRect{p.bounds, 0});
        if (shape && paintSlicedShadow(painter, p, *shape, pad, blur, *cache, opaqueCover(layer, p, time, *cache)))
            return;
    }
    const QPainterPath outline = p.shadowPath ? p.shadowPath->toPainterPath() : [&] {
        QPainterPath path;
        path.addRect(p.bounds.toQRectF());
        return path;
    }();
    const QRectF box = outline.boundingRect();
    if (box.isEmpty() || box.width() > 16384 || box.height() > 16384)
        return;
    const QImage shadow = blurredShadow(outline, box, pad, blur, p.shadowColor, yUp);
    const QRectF target = box.adjusted(-pad, -pad, pad, pad).translated(p.shadowOffset.x, p.shadowOffset.y);
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(p.shadowOpacity, 0.0, 1.0));
    drawUpright(painter, target, yUp, [&](const QRectF &r) { painter.drawImage(r, shadow); });
    painter.restore();
}

QRectF gravityRect(const LayerProperties &p, QSizeF natural)
{
    const QRectF b = p.bounds.toQRectF();
    switch (p.contentsGravity) {
    case LayerContentsGravity::resize:
        return b;
    case LayerContentsGravity::resizeAspect:
    case LayerContentsGravity::resizeAspectFill: {
        const QSizeF s =
            natural.scaled(b.size(),
                           p.contentsGravity == LayerContentsGravity::resizeAspect ? Qt::KeepAspectRatio
                                                                                   : Qt::KeepAspectRatioByExpanding);
        return QRectF(b.center().x() - s.width() / 2, b.center().y() - s.height() / 2, s.width(), s.height());
    }
    case LayerContentsGravity::center:
        return QRectF(b.center().x() - natural.width() / 2, b.center().y() - natural.height() / 2, natural.width(),
                      natural.height());
    case LayerContentsGravity::left:
        return QRectF(b.left(), b.center().y() - natural.height() / 2, natural.width(), natural.height());
    case LayerContentsGravity::right:
        return QRectF(b.right() - natural.width(), b.center().y() - natural.height() / 2, natural.width(),
                      natural.height());
    case LayerContentsGravity::top:
    case LayerContentsGravity::bottom:
        // Top is the larger y of the layer space.
        const bool high = p.contentsGravity == LayerContentsGravity::top;
        return QRectF(b.center().x() - natural.width() / 2, high ? b.bottom() - natural.height() : b.top(),
                      natural.width(), natural.height());
    }
    return b;
}

// Draws through the cache the picture `draw` paints into the rectangle, scaled once to the
// device pixels it covers and copied from there while that size holds; a size the cache does not
// keep is drawn straight onto the same device pixels, so a later copy lines up with it. False
// where the painter's space is not an upright scale of the device's, or the picture is drawn at
// its own size.
template <typename Draw>
bool drawScaledOnce(QPainter &painter, const QRectF &target, const QImage &image, const QMargins &source,
                    const QMarginsF &margins, LayerPaintCache &cache, Draw &&draw)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0)
        return false;
    const QRectF d = toDevice.mapRect(target);
    const QRect pixels(QPoint(qRound(d.left()), qRound(d.top())),
                       QPoint(qRound(d.right()) - 1, qRound(d.bottom()) - 1));
    if (pixels.isEmpty())
        return true;
    if ((pixels.size() == image.size() && source.isNull()) || pixels.width() > 16384 || pixels.height() > 16384)
        return false;
    const QMargins drawn(qRound(margins.left() * toDevice.m11()), qRound(margins.top() * toDevice.m22()),
                         qRound(margins.right() * toDevice.m11()), qRound(margins.bottom() * toDevice.m22()));
    const LayerPaintCache::ScaledKey key{image.cacheKey(), pixels.size(), source, drawn};
    const QTransform toPixels = QTransform::fromTranslate(-target.left(), -target.top())
        * QTransform::fromScale(pixels.width() / target.width(), pixels.height() / target.height());
    const auto scaled = cache.scaled(key, [&](QPainter &inner) {
        inner.setRenderHints(painter.renderHints());
        inner.setTransform(toPixels);
        draw(inner, target);
    });
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
    painter.save();
    painter.resetTransform();
    if (ratio != 1)
        painter.scale(1 / ratio, 1 / ratio);
    if (scaled) {
        drawImagePart(painter, QRectF(pixels), scaled->buffer, scaled->area);
    } else {
        painter.setTransform(toPixels * QTransform::fromTranslate(pixels.left(), pixels.top()), true);
        draw(painter, target);
    }
    painter.restore();
    return true;
}

void paintContents(QPainter &painter, const LayerProperties &p, bool yUp, LayerPaintCache *cache)
{
    const QImage &image = p.contents;
    const double scale = p.contentsScale > 0 ? p.contentsScale : 1;
    const QRectF target = gravityRect(p, QSizeF(image.width() / scale, image.height() / scale));
    const Rect centre = p.contentsCenter;
    const bool nineSlice =
        p.contentsGravity == LayerContentsGravity::resize && centre != Rect(0, 0, 1, 1) && centre.isFinite();
    // The unit centre gives the source margins in pixels; the corners keep their point size.
    const int w = image.width(), h = image.height();
    const QMargins source = nineSlice ? QMargins(int(std::lround(std::clamp(centre.minX(), 0.0, 1.0) * w)),
                                                 int(std::lround(std::clamp(centre.minY(), 0.0, 1.0) * h)),
                                                 int(std::lround((1 - std::clamp(centre.maxX(), 0.0, 1.0)) * w)),
                                                 int(std::lround((1 - std::clamp(centre.maxY(), 0.0, 1.0)) * h)))
                                      : QMargins();
    const QMarginsF points(std::lround(source.left() / scale), std::lround(source.top() / scale),
                           std::lround(source.right() / scale), std::lround(source.bottom() / scale));
    const auto draw = [&](QPainter &into, const QRectF &r) {
        if (nineSlice)
            drawNineSlice(into, QRectF(r.toRect()), image, source, points);
        else
            drawImagePart(into, r, image, image.rect());
    };
    drawUpright(painter, target, yUp, [&](const QRectF &r) {
        if (!cache || !drawScaledOnce(painter, r, image, source, points, *cache, draw))
            draw(painter, r);
    });
}

// The device pixels a mask lets through when its outline is rectangles under an axis-aligned
// transform: a pixel is in when its centre is, as an aliased clip path has it. Clipping to a
// region keeps QPainter on its fast paths, and a region's change is exactly what to repaint.
std::optional<QRegion> maskRegion(const LayerProperties &mask, const QTransform &toDevice)
{
    if (toDevice.type() > QTransform::TxScale)
        return std::nullopt;
    QList<Rect> rects;
    if (mask.path) {
        const auto found = mask.path->rectangles();
        if (!found)
            return std::nullopt;
        rects = *found;
    } else if (mask.backgroundColor.alpha() > 0) {
        rects = {mask.bounds};
    }
    QRegion region;
    for (const Rect &r : std::as_const(rects)) {
        const QRectF d = toDevice.mapRect(r.toQRectF());
        const QRect pixels(QPoint(qRound(d.left()), qRound(d.top())),
                           QPoint(qRound(d.right()) - 1, qRound(d.bottom()) - 1));
        if (!pixels.isEmpty())
            region += pixels;
    }
    return region;
}

void paintLayer(QPainter &painter, const Layer &layer, double time, bool yUp, LayerPaintCache *cache,
                bool maskApplied = false);
void collectAreas(const Layer &layer, double time, const QTransform &toStage,
                  const std::function<void(const Layer &, const LayerProperties &, QRect, const QTransform &)> &visit);

// The layer's own background and contents, then its sublayers, in the painter's current space.
void paintBody(QPainter &painter, const Layer &layer, const LayerProperties &p, double time, bool yUp,
               LayerPaintCache *cache)
{
    if (p.backgroundColor.alpha() > 0)
        painter.fillRect(p.bounds.toQRectF(), p.backgroundColor);
    if (!p.contents.isNull())
        paintContents(painter, p, yUp, cache);
    if (!layer.sublayers().empty()) {
        painter.setTransform(sublayerSpace(p), true);
        for (const auto &sublayer : layer.sublayers())
            paintLayer(painter, *sublayer, time, p.isGeometryFlipped ? !yUp : yUp, cache);
    }
}

// The device area a layer and its sublayers can paint, from the painter's space before the
// layer's own geometry is applied.
QRect subtreeDeviceArea(const Layer &layer, double time, const QTransform &toDevice)
{
    QRect area;
    collectAreas(layer, time, toDevice,
                 [&](const Layer &, const LayerProperties &, QRect rect, const QTransform &) { area |= rect; });
    return area;
}

// A translucent layer with sublayers fades as one picture: what it and its sublayers paint is
// composed first and then drawn once at its opacity, so a sublayer never shows through another.
bool paintAsGroup(QPainter &painter, const Layer &layer, const LayerProperties &p, double time, bool yUp,
                  const QTransform &beforeGeometry, double opacity, LayerPaintCache *cache)
{
    QPaintDevice *device = painter.device();
    if (!device)
        return false;
    QRect area = subtreeDeviceArea(layer, time, beforeGeometry) & QRect(0, 0, device->width(), device->height());
    if (painter.hasClipping())
        area &= painter.transform().mapRect(painter.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (area.isEmpty())
        return true;
    const qreal ratio = device->devicePixelRatio();
    const QSize pixels = (QSizeF(area.size()) * ratio).toSize();
    QImage own;
    QImage &group =
        cache ? cache->groupBuffer(layer, pixels) : (own = QImage(pixels, QImage::Format_ARGB32_Premultiplied));
    if (group.devicePixelRatio() != ratio)
        group.setDevicePixelRatio(ratio);
    {
        QPainter inner(&group);
        const QRect used(QPoint(0, 0), area.size());
        inner.setCompositionMode(QPainter::CompositionMode_Source);
        inner.fillRect(used, Qt::transparent);
        inner.setCompositionMode(QPainter::CompositionMode_SourceOver);
        inner.setClipRect(used);
        inner.setRenderHints(painter.renderHints());
        inner.setTransform(painter.transform() * QTransform::fromTranslate(-area.x(), -area.y()));
        paintBody(inner, layer, p, time, yUp, cache);
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * opacity);
    drawImagePart(painter, QRectF(area), group, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.restore();
    return true;
}

void paintLayer(QPainter &painter, const Layer &layer, double time, bool yUp, LayerPaintCache *cache, bool maskApplied)
{
    const auto shown = layer.presentation(time);
    if (!shown || shown->isHidden || shown->opacity <= 0)
        return;
    const LayerProperties &p = *shown;
    painter.save();
    const QTransform beforeGeometry = painter.transform();
    painter.setTransform(geometry(p), true);
    if (p.shadowOpacity > 0)
        paintShadow(painter, layer, p, time, yUp, cache);
    const double opacity = std::min(1.0, p.opacity);
    if (const Layer *mask = layer.mask(); mask && !maskApplied) {
        const auto m = mask->presentation(time);
        if (const auto region = m ? maskRegion(*m, geometry(*m) * painter.transform()) : std::optional(QRegion())) {
            const QTransform layerSpace = painter.transform();
            painter.resetTransform();
            painter.setClipRegion(*region, Qt::IntersectClip);
            painter.setTransform(layerSpace);
        } else {
            QPainterPath clip;
            if (m->path)
                clip = m->path->toPainterPath();
            else if (m->backgroundColor.alpha() > 0)
                clip.addRect(m->bounds.toQRectF());
            painter.setClipPath(geometry(*m).map(clip), Qt::IntersectClip);
        }
    }
    if (opacity >= 1 || layer.sublayers().empty()
        || !paintAsGroup(painter, layer, p, time, yUp, beforeGeometry, opacity, cache)) {
        painter.setOpacity(painter.opacity() * opacity);
        paintBody(painter, layer, p, time, yUp, cache);
    }
    painter.restore();
}

// The painter-space area of each layer, sublayers after their superlayer.
void collectAreas(const Layer &layer, double time, const QTransform &toStage,
                  const std::function<void(const Layer &, const LayerProperties &, QRect, const QTransform &)> &visit)
{
    const auto shown = layer.presentation(time);
    if (!shown)
        return;
    const QTransform local = geometry(*shown) * toStage;
    const double reach = shadowReach(*shown);
    const QRectF own = shown->bounds.toQRectF().adjusted(-reach, -reach, reach, reach);
    visit(layer, *shown, local.mapRect(own).toAlignedRect().adjusted(-1, -1, 1, 1), local);
    // A mask that changes repaints the areas it covered and covers.
    if (const Layer *mask = layer.mask())
        collectAreas(*mask, time, local, visit);
    const QTransform inner = sublayerSpace(*shown) * local;
    for (const auto &sublayer : layer.sublayers())
        collectAreas(*sublayer, time, inner, visit);
}

QTransform stageTransform(double stageHeight) { return QTransform(1, 0, 0, -1, 0, stageHeight); }

void collectOpaque(const Layer &layer, double time, const QTransform &toStage, double opacity, QRegion &area)
{
    const auto shown = layer.presentation(time);
    if (!shown || shown->isHidden)
        return;
    const double own = opacity * shown->opacity;
    if (own < 0.5)
        return;
    const QTransform local = geometry(*shown) * toStage;
    QRegion painted;
    if (!shown->contents.isNull() || shown->backgroundColor.alphaF() >= 0.5)
        painted += local.mapRect(shown->bounds.toQRectF()).toAlignedRect();
    const QTransform inner = sublayerSpace(*shown) * local;
    for (const auto &sublayer : layer.sublayers())
        collectOpaque(*sublayer, time, inner, own, painted);
    // A mask lets through only its own area (as the paint clips it); a mask of another shape
    // leaves the area whole.
    if (const Layer *mask = layer.mask()) {
        const auto m = mask->presentation(time);
        if (!m)
            return;
        if (const auto region = maskRegion(*m, geometry(*m) * local))
            painted &= *region;
    }
    area += painted;
}

} // namespace

void LayerPainter::paint(QPainter &painter, const Layer &root, double mediaTime, double stageHeight,
                         LayerPaintCache *cache, const QRegion &area)
{
    if (cache)
        cache->beginFrame();
    painter.save();
    const QTransform device = painter.transform();
    painter.setTransform(stageTransform(stageHeight), true);
    if (area.isEmpty()) {
        paintLayer(painter, root, mediaTime, true, cache);
        painter.restore();
        return;
    }
    // The root's mask and the area as rectangles, each painted under a plain clip rectangle:
    // QPainter's scaled image drawing is fast only there.
    QRegion pieces = area;
    std::optional<QRegion> rootMask;
    const auto shown = root.presentation(mediaTime);
    // A shadow of the root's own lies outside its mask: then the mask clips as usual.
    if (const Layer *mask = root.mask(); mask && shown && shown->shadowOpacity <= 0) {
        if (const auto m = mask->presentation(mediaTime))
            rootMask = maskRegion(*m, geometry(*m) * geometry(*shown) * painter.transform());
        if (rootMask)
            pieces &= device.inverted().map(*rootMask);
    }
    constexpr int largestPieceCount = 32;
    const auto paintIn = [&](const auto &clip) {
        painter.save();
        painter.setTransform(device);
        if constexpr (std::is_same_v<std::decay_t<decltype(clip)>, QRect>)
            painter.setClipRect(clip, Qt::IntersectClip);
        else
            painter.setClipRegion(clip, Qt::IntersectClip);
        painter.setTransform(stageTransform(stageHeight), true);
        paintLayer(painter, root, mediaTime, true, cache, rootMask.has_value());
        painter.restore();
    };
    if (pieces.rectCount() > largestPieceCount) {
        paintIn(pieces);
    } else {
        for (const QRect &piece : pieces)
            paintIn(piece);
    }
    painter.restore();
}

QRegion LayerPainter::opaqueArea(const Layer &root, double mediaTime, double stageHeight)
{
    QRegion area;
    collectOpaque(root, mediaTime, stageTransform(stageHeight), 1, area);
    return area;
}

QRegion LayerPainter::changedArea(const Layer &root, double mediaTime, double stageHeight)
{
    QRegion changed;
    for (auto &[layer, entry] : m_last)
        entry.seen = false;
    // A changed layer repaints its sublayers' areas too: its opacity or mask reaches them.
    std::vector<const Layer *> changedLayers;
    collectAreas(root, mediaTime, stageTransform(stageHeight),
                 [&](const Layer &layer, const LayerProperties &shown, QRect area, const QTransform &local) {
                     auto [it, added] = m_last.try_emplace(&layer);
                     Entry &e = it->second;
                     bool ancestorChanged = false;
                     for (const Layer *s = layer.superlayer(); s && !ancestorChanged; s = s->superlayer())
                         ancestorChanged =
                             std::find(changedLayers.begin(), changedLayers.end(), s) != changedLayers.end();
                     const bool differs = added || e.area != area || !(e.shown == shown);
                     const bool isMask = layer.superlayer() && layer.superlayer()->mask() == &layer;
                     const std::optional<QRegion> region = isMask ? maskRegion(shown, local) : std::nullopt;
                     if (differs && !ancestorChanged && e.region && region) {
                         // Only the pixels the mask lets through or holds back anew.
                         changed += e.region->xored(*region);
                         changedLayers.push_back(&layer);
                     } else if (differs || ancestorChanged) {
                         changed += e.area;
                         changed += area;
                         if (differs)
                             changedLayers.push_back(&layer);
                     }
                     e.region = region;
                     e.area = area;
                     e.shown = shown;
                     e.seen = true;
                 });
    for (auto it = m_last.begin(); it != m_last.end();) {
        if (!it->second.seen) {
            changed += it->second.area; // removed or hidden: what was there shows again
            it = m_last.erase(it);
        } else {
            ++it;
        }
    }
    if (m_first) {
        m_first = false;
        return QRegion(QRect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21));
    }
    return changed;
}

} // namespace Vorazar
