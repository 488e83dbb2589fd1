/*
 * Prepares images for window cards and paints their parts. Scaling and corner cutting happen once,
 * in prepareThumbnail and prepareIcon, whose results carry their device pixel ratio, so that
 * painting works in points and only copies them. Badges are measured by badgeSize, placed by
 * stateBadgeRect and drawn by paintBadge; the three must agree on font, icon size and padding, or
 * text is cut short. The painting functions save and restore the painter, so they leave its state
 * as they found it.
 */
#include "Core/Previews/WindowCardParts.h"

#include "Core/Windows/WindowDescriptor.h"

#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowCardParts {

namespace {
// The text styles are ratios to this size, so they follow the body font: caption2 asks for 10/13
// of whatever body it is given.
constexpr double bodySize = 13;

QPixmap symbol(const char *name, double side, const QColor &color, qreal devicePixelRatio)
{
    return SymbolGlyph::draw(QString::fromLatin1(name), int(std::ceil(side)), color, devicePixelRatio);
}

// Centres the largest rectangle of the size's proportions in `bounds`, enlarging small sizes too:
// 1600 by 900 in 200 by 100 becomes about 177.8 by 100, starting 11.1 from the left. An empty size
// has no proportions to keep and gives an empty rectangle.
QRectF fitted(const QSizeF &size, const QRectF &bounds)
{
    if (size.isEmpty())
        return {};
    const QSizeF scaled = size.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center().x() - scaled.width() / 2, bounds.center().y() - scaled.height() / 2, scaled.width(),
                  scaled.height());
}
} // namespace

QString minimizedText() { return QStringLiteral("Minimized"); }
QString loadingText() { return QStringLiteral("Loading preview…"); }
QString unavailableText() { return QStringLiteral("Preview unavailable"); }

QFont callout(const QFont &body, QFont::Weight weight) { return scaledFont(body, 12 / bodySize, weight); }
QFont caption(const QFont &body, QFont::Weight weight) { return scaledFont(body, 10.5 / bodySize, weight); }
QFont caption2(const QFont &body, QFont::Weight weight) { return scaledFont(body, 10 / bodySize, weight); }

MaterialLook badgeMaterial(const QPalette &palette) { return Materials::look(Material::regular, palette, false); }

// For a 1600 by 1000 thumbnail of ratio 1 in a 206 by 126 area, the inset leaves 200 by 120, the
// fit is 192 by 120 points, and at a ratio of 2 the result has 384 by 240 pixels.
QImage prepareThumbnail(const QImage &thumbnail, const QSizeF &areaSize, qreal devicePixelRatio)
{
    if (thumbnail.isNull())
        return {};
    const QRectF inset(thumbnailInset, thumbnailInset, areaSize.width() - 2 * thumbnailInset,
                       areaSize.height() - 2 * thumbnailInset);
    const QSizeF size = fitted(thumbnail.deviceIndependentSize(), inset).size();
    const QSize pixels = (size * devicePixelRatio).toSize();
    // Reached by an area of 6 points or less either way, where the inset leaves nothing, and by a
    // thumbnail so thin that a side rounds to 0 pixels.
    if (pixels.isEmpty())
        return {};
    QImage prepared(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and those outside the rounded clip are not drawn over,
    // so they must be cleared first.
    prepared.fill(Qt::transparent);
    // Set before the painter opens, so that the clip, the radius and `bounds` below are in points.
    prepared.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&prepared);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), size);
    painter.setClipPath(ContinuousCornerPath::roundedRect(bounds, thumbnailRadius));
    painter.drawImage(bounds, thumbnail);
    return prepared;
}

// A 128 by 64 icon of ratio 1 with a side of 32 fits as 32 by 16 points, which is 64 by 32 pixels
// at a ratio of 2. A null icon, or one that rounds to no pixels, gives a null image.
QImage prepareIcon(const QImage &icon, double side, qreal devicePixelRatio)
{
    if (icon.isNull())
        return {};
    const QSize pixels =
        (icon.deviceIndependentSize().scaled(QSizeF(side, side), Qt::KeepAspectRatio) * devicePixelRatio).toSize();
    if (pixels.isEmpty())
        return {};
    QImage prepared = icon.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    prepared.setDevicePixelRatio(devicePixelRatio);
    return prepared;
}

void paintThumbnailWell(QPainter &painter, const QRectF &area, const QImage &preparedThumbnail, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousCornerPath::roundedRect(area, wellRadius),
                     SemanticColors::withOpacity(SemanticColors::primary(palette), 0.06));
    if (!preparedThumbnail.isNull()) {
        // The image is drawn at its own size in points, never stretched to the area, so it has to
        // be prepared for this well's size.
        const QSizeF size = preparedThumbnail.deviceIndependentSize();
        painter.drawImage(QPointF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2),
                          preparedThumbnail);
    }
    painter.restore();
}

void paintPlaceholder(QPainter &painter, const QRectF &area, const QImage &icon, bool isLoading, double iconSide,
                      const QFont &body, const QColor &secondary)
{
    painter.save();
    const QFont font = caption2(body, QFont::Medium);
    const QFontMetricsF metrics(font);
    // Icon, gap and one text line are centred as a block: a 48 point icon over a 12 point line
    // makes 68, so in an area 108 high the icon starts 20 down.
    const double height = iconSide + placeholderSpacing + metrics.height();
    const QRectF iconFrame(area.center().x() - iconSide / 2, area.center().y() - height / 2, iconSide, iconSide);
    // The inner save keeps the loading fade to the icon or symbol; the text below is drawn at the
    // painter's full opacity.
    painter.save();
    painter.setOpacity(painter.opacity() * (isLoading ? 0.45 : 1.0));
    if (!icon.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted(icon.deviceIndependentSize(), iconFrame), icon);
    } else {
        // The symbol keeps its own size whatever `iconSide` is, but sits centred in the icon's
        // frame, so the text line does not move.
        const double side = placeholderSymbolSize;
        const QRectF symbolRect(iconFrame.center().x() - side / 2, iconFrame.center().y() - side / 2, side, side);
        painter.drawPixmap(symbolRect.topLeft(),
                           symbol(placeholderSymbol, side, secondary, painter.device()->devicePixelRatioF()));
    }
    painter.restore();
    painter.setFont(font);
    painter.setPen(secondary);
    const QRectF textRect(area.left(), iconFrame.bottom() + placeholderSpacing, area.width(), metrics.height());
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(isLoading ? loadingText() : unavailableText(), Qt::ElideRight, area.width()));
    painter.restore();
}

QSizeF badgeSize(const QString &text, const QFont &body)
{
    const QFontMetricsF metrics(caption2(body, QFont::DemiBold));
    const double icon = std::ceil(metrics.height());
    return QSizeF(std::ceil(icon + badgeIconSpacing + metrics.horizontalAdvance(text) + 2 * badgeHorizontalPadding),
                  std::ceil(metrics.height() + 2 * badgeVerticalPadding));
}

void paintBadge(QPainter &painter, const QRectF &rect, const QString &symbolName, const QString &text,
                const QFont &body, const QPalette &palette, qreal devicePixelRatio)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = rect.height() / 2;
    const MaterialLook material = badgeMaterial(palette);
    painter.fillPath(ContinuousCornerPath::roundedRect(rect, radius), material.fill);
    const QColor ink = material.primary;
    const QFont font = caption2(body, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double icon = std::ceil(metrics.height());
    const QRectF content =
        rect.adjusted(badgeHorizontalPadding, badgeVerticalPadding, -badgeHorizontalPadding, -badgeVerticalPadding);
    painter.drawPixmap(QPointF(content.left(), content.center().y() - icon / 2),
                       SymbolGlyph::draw(symbolName, int(icon), ink, devicePixelRatio));
    painter.setFont(font);
    painter.setPen(ink);
    // In a rectangle narrower than badgeSize asked for, the text gives way, not the symbol: 60
    // wide leaves 46 inside the padding and 30 for the text beside a 13 point symbol. The lower
    // bound of 0 covers one too narrow even for the symbol.
    painter.drawText(
        content.adjusted(icon + badgeIconSpacing, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
        metrics.elidedText(text, Qt::ElideRight, std::max(0.0, content.width() - icon - badgeIconSpacing)));
    painter.restore();
}

void paintCloseButton(QPainter &painter, const QRectF &circle, const QFont &body, const QPalette &palette,
                      qreal devicePixelRatio)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const MaterialLook material = badgeMaterial(palette);
    painter.setBrush(material.fill);
    // The pen runs along the circle's edge, so half its width falls outside `circle`.
    painter.setPen(QPen(SemanticColors::withOpacity(material.primary, 0.12), 1));
    painter.drawEllipse(circle);
    // The bold caption glyph: about the caption's cap height.
    const double side = std::ceil(QFontMetricsF(caption(body, QFont::Bold)).capHeight() * 1.1);
    painter.drawPixmap(QPointF(circle.center().x() - side / 2, circle.center().y() - side / 2),
                       symbol(closeSymbol, side, material.primary, devicePixelRatio));
    painter.restore();
}

QString stateBadgeText(const WindowDescriptor &window)
{
    if (window.isOnOtherSpace)
        return window.spaceBadgeLabel();
    if (window.isMinimized)
        return minimizedText();
    return {};
}

// A window with neither state still gets the minimized symbol; whether there is a badge at all is
// decided by stateBadgeText being empty.
QString stateBadgeSymbol(const WindowDescriptor &window)
{
    return QString::fromLatin1(window.isOnOtherSpace ? otherSpaceSymbol : minimizedSymbol);
}

QRectF stateBadgeRect(const QRectF &well, const QString &text, const QFont &body, double inset)
{
    if (text.isEmpty())
        return {};
    const QSizeF size = badgeSize(text, body);
    // In a well 200 wide with an inset of 6, a badge that wants 230 gets 188, and paintBadge then
    // elides its text.
    const double width = std::min(size.width(), well.width() - 2 * inset);
    return QRectF(well.left() + inset, well.bottom() - inset - size.height(), width, size.height());
}

// Alpha is mixed apart from the colour, without premultiplying: halfway from transparent black to
// opaque white is a half-opaque mid grey. `t` is not clamped, so callers keep it within 0 to 1.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto between = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(between(from.redF(), to.redF()), between(from.greenF(), to.greenF()),
                            between(from.blueF(), to.blueF()), between(from.alphaF(), to.alphaF()));
}

} // namespace Vorazar::WindowCardParts
