#pragma once

#include "Shared/Interface/Material.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Renders a view over a backdrop as the desktop would show it, and measures how its text stands
// out there (WCAG contrast ratios of relative luminance).
namespace Vorazar::TextContrastProbe {

inline constexpr qreal renderRatio = 2;

// Black and white cells with text in the other colour: the busiest thing a panel lies over.
inline QImage busyBackdrop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(11);
    painter.setFont(font);
    constexpr int cell = 24;
    for (int y = 0; y < size.height(); y += cell) {
        for (int x = 0; x < size.width(); x += cell) {
            const bool dark = ((x + y) / cell) % 2 == 0;
            painter.fillRect(QRect(x, y, cell, cell), dark ? Qt::black : Qt::white);
            painter.setPen(dark ? Qt::white : Qt::black);
            painter.drawText(QRect(x, y, cell * 4, cell), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Gap 8 px"));
        }
    }
    return image;
}

inline QImage uniformBackdrop(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The widget and its children painted over the backdrop (stretched to the widget's size), at
// renderRatio device pixels a logical pixel.
inline QImage renderOver(QWidget &widget, const QImage &backdrop)
{
    QImage image(widget.size() * renderRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(renderRatio);
    {
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(), widget.size()), backdrop);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// `rect` in the widget's logical pixels to the rendered image's pixels.
inline QRect devicePixels(const QRectF &rect)
{
    return QRectF(rect.topLeft() * renderRatio, rect.size() * renderRatio).toAlignedRect();
}

// Whether two renders differ at a pixel by more than rounding.
inline bool differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 6;
}

struct Measure {
    double least = 21; // 21: no text pixel in the region
    int textPixels = 0;
};

// Over every pixel where `withText` and `withoutText` differ in `region` (the text and what
// comes with it), the contrast `ink` would have over what lies there without the text: the least
// a glyph in that ink can have anywhere in the region, whatever the backdrop does beneath.
inline Measure inkContrast(const QImage &withText, const QImage &withoutText, const QRect &region, const QColor &ink)
{
    Measure measure;
    const QRect bounded = region & withText.rect();
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QRgb with = withText.pixel(x, y);
            const QRgb without = withoutText.pixel(x, y);
            if (!differs(with, without))
                continue;
            ++measure.textPixels;
            const QColor background = QColor::fromRgb(without);
            measure.least =
                std::min(measure.least, Materials::contrastRatio(Materials::composited(ink, background), background));
        }
    }
    return measure;
}

// The contrast the drawn text reaches in `region`: its strongest pixel (a glyph's core) against
// what lies there without the text. Meant for a backdrop that is the same colour all over.
inline double strongestDrawnContrast(const QImage &withText, const QImage &withoutText, const QRect &region)
{
    double strongest = 1;
    const QRect bounded = region & withText.rect();
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            strongest = std::max(strongest,
                                 Materials::contrastRatio(QColor::fromRgb(withText.pixel(x, y)),
                                                          QColor::fromRgb(withoutText.pixel(x, y))));
        }
    }
    return strongest;
}

// A label on a backing of one colour (a badge over a plain thumbnail): the backing is the most
// common colour in `region`, the label's core the pixel that stands out most from it.
inline double labelOnBacking(const QImage &image, const QRect &region)
{
    QHash<QRgb, int> counts;
    const QRect bounded = region & image.rect();
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb backing = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            backing = it.key();
        }
    }
    double strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        strongest = std::max(strongest, Materials::contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(backing)));
    return strongest;
}

} // namespace Vorazar::TextContrastProbe
