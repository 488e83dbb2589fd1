/*
 * Supplies the drawing helpers the onboarding views share: colours chosen for light or dark, fonts
 * by style, labels, symbols and shadows. The functions keep no state between calls, so results
 * that are costly to make are for the caller to store. A painted shadow goes through three stages:
 * the shape is filled into a mask with room around it, the mask's alpha is blurred, and the
 * shadow's colour is then cut to that alpha. Widgets can instead get their shadow from a Qt
 * graphics effect.
 */
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"

#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <vector>

namespace Vorazar::OnboardingDrawingKit {

namespace {

struct NamedColorRow {
    QRgb light;
    QRgb dark;
};

// Indexed by NamedColor.
constexpr NamedColorRow namedColorRows[] = {
    {qRgb(255, 59, 48), qRgb(255, 69, 58)}, // red
    {qRgb(255, 204, 0), qRgb(255, 214, 10)}, // yellow
    {qRgb(40, 205, 65), qRgb(50, 215, 75)}, // green
    {qRgb(0, 122, 255), qRgb(10, 132, 255)}, // blue
    {qRgb(175, 82, 222), qRgb(191, 90, 242)}, // purple
    {qRgb(255, 149, 0), qRgb(255, 159, 10)}, // orange
    {qRgb(48, 176, 199), qRgb(64, 200, 224)}, // teal
    {qRgb(88, 86, 214), qRgb(94, 92, 230)}, // indigo
    {qRgb(0, 199, 190), qRgb(102, 212, 207)}, // mint
    {qRgb(255, 45, 85), qRgb(255, 55, 95)}, // pink
    {qRgb(50, 173, 230), qRgb(100, 210, 255)}, // cyan
};

// Three box blurs approximate a Gaussian whose spread is about half the radius.
void boxBlurAlpha(QImage &image, int radius)
{
    // Below 1 the image is left as it is, colours included; otherwise it ends up black with the
    // blurred alpha.
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    // Holds a copy of one row or column, so that pixels already written do not feed back into the
    // sum. The longer side fits both directions.
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            // Reads pixels as 32-bit values, so the image must be in a 32-bit format; shadowImage
            // converts it before calling.
            auto at = [&](int i) -> QRgb & {
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(o))[i]
                                  : reinterpret_cast<QRgb *>(image.scanLine(i))[o];
            };
            for (int i = 0; i < inner; ++i)
                line[i] = qAlpha(at(i));
            int sum = 0;
            // The first window is centred on pixel 0 and repeats the edge value outside the image.
            // With a radius of 2 it sums line[0] three times, then line[1] and line[2].
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::clamp(i, 0, inner - 1)];
            for (int i = 0; i < inner; ++i) {
                const int a = sum / (2 * radius + 1);
                at(i) = qRgba(0, 0, 0, a);
                // Slides the window by one pixel, so the cost per pixel does not grow with the
                // radius. With a radius of 2 at i = 0 it adds line[3] and removes the repeated
                // line[0].
                sum += line[std::min(i + radius + 1, inner - 1)] - line[std::max(i - radius, 0)];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

} // namespace

// The window colour of darkPalette() has a lightness of about 0.12, so that palette counts as dark
// here.
bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor namedColor(NamedColor color, bool dark)
{
    // The enumerators count up from 0 and serve as row numbers, so a new colour needs its row at
    // the same position in the table.
    const NamedColorRow &row = namedColorRows[static_cast<int>(color)];
    return QColor::fromRgb(dark ? row.dark : row.light);
}

QColor namedColor(NamedColor color, const QPalette &palette) { return namedColor(color, isDark(palette)); }

QPalette darkPalette()
{
    // Setting a role without naming a group sets it for active, inactive and disabled alike, so
    // disabled text is not dimmed by this palette.
    QPalette palette;
    const QColor window(30, 30, 32);
    const QColor text(235, 235, 240);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(22, 22, 24));
    palette.setColor(QPalette::AlternateBase, QColor(40, 40, 44));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(52, 52, 56));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Mid, QColor(70, 70, 74));
    palette.setColor(QPalette::Highlight, namedColor(NamedColor::blue, true));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QColor barMaterial(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    // Moves the bar away from the window colour in either scheme: 125 raises the brightness by a
    // quarter, so a value of 32 becomes 40, while 104 divides it by 1.04.
    QColor bar = isDark(palette) ? window.lighter(125) : window.darker(104);
    bar.setAlphaF(0.92f);
    return bar;
}

QColor cardMaterial() { return QColor(30, 30, 32); }

QColor divider(const QPalette &palette) { return SemanticColors::withOpacity(SemanticColors::primary(palette), 0.15); }

double pointSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title:
        return 22;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
        return 10;
    case TextStyle::caption2:
        return 10;
    }
    // Reached only by a value that is none of the enumerators.
    return 13;
}

QFont font(TextStyle style, std::optional<QFont::Weight> weight)
{
    const QFont::Weight own = style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
    return font(pointSize(style), weight.value_or(own));
}

QFont font(double size, QFont::Weight weight, FontDesign design)
{
    QFont result;
    if (design == FontDesign::rounded) {
        const QString family = roundedFamily();
        if (!family.isEmpty())
            result.setFamily(family);
    }
    // Qt needs a pixel size above zero. 12.5 rounds to 13, and 0.3 rounds to 0 and is raised to 1.
    result.setPixelSize(std::max(1, int(std::lround(size))));
    result.setWeight(weight);
    return result;
}

QFont monospacedDigits(QFont font)
{
    // Qt 6.4 cannot ask for tabular figures; the desktops' sans families draw digits of one width.
    return font;
}

QString roundedFamily()
{
    static const char *const candidates[] = {
        "SF Pro Rounded",       "Nunito", "Quicksand", "Varela Round", "M PLUS Rounded 1c", "Comfortaa",
        "Arial Rounded MT Bold"};
    const QStringList installed = QFontDatabase::families();
    // The order of the candidates is the order of preference, as the first one installed wins.
    for (const char *candidate : candidates) {
        if (installed.contains(QLatin1String(candidate)))
            return QString::fromLatin1(candidate);
    }
    return {};
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, Qt::Alignment alignment, QWidget *parent)
{
    // The overload without an alignment sets font and colour; only this one turns on word wrap.
    QLabel *made = label(text, font, color, parent);
    made->setAlignment(alignment);
    made->setWordWrap(true);
    return made;
}

void drawSymbol(QPainter &painter, const QString &name, const QPointF &topLeft, double size, const QColor &color)
{
    // Renders at the device's pixel ratio so the symbol stays sharp on dense screens. A painter
    // without a device counts as ratio 1.
    const qreal ratio = std::max<qreal>(painter.device() ? painter.device()->devicePixelRatioF() : 1.0, 1.0);
    const int side = std::max(1, int(std::ceil(size)));
    const QPixmap pixmap = SymbolGlyph::draw(name, side, color, ratio);
    // The symbol is rendered at a whole size and scaled to the exact one: 15.4 is rendered at 16
    // and drawn into 15.4. The source rectangle is in the pixmap's own pixels.
    painter.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pixmap, QRectF(QPointF(0, 0), pixmap.size()));
}

void paintShadow(QPainter &painter, const QPainterPath &shape, const Shadow &shadow)
{
    if (shape.isEmpty() || shadow.color.alpha() == 0)
        return;
    // The blur must fade out inside the mask. A radius of 30 gives three passes of 10, which
    // spread at most 30 pixels, within a margin of 32.
    const int margin = int(std::ceil(shadow.radius)) + 2;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    // toSize() rounds to nearest, so a width of 100.4 would lose its fraction; the extra pixel
    // keeps it.
    QImage mask(bounds.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the mask is handed on.
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.translate(-bounds.topLeft());
        maskPainter.fillPath(shape, Qt::black);
    }
    painter.drawImage(bounds.topLeft() + shadow.offset, shadowImage(std::move(mask), shadow));
}

QImage shadowImage(QImage alpha, const Shadow &shadow)
{
    if (alpha.format() != QImage::Format_ARGB32_Premultiplied)
        alpha = alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxBlurAlpha(alpha, int(std::lround(shadow.radius / 3)));
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(shadow.color);
    {
        QPainter tintPainter(&tinted);
        // Keeps the tint but multiplies it by the mask's alpha: a shadow alpha of 90 stays 90
        // under a full mask and becomes about 45 under 128.
        tintPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tintPainter.drawImage(0, 0, alpha);
    }
    return tinted;
}

void applyShadow(QWidget &widget, const Shadow &shadow)
{
    // The cast gives null when there is no effect or one of another type. Setting a new effect
    // makes the widget its owner and deletes the old one; an existing shadow is just updated.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget.graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setColor(shadow.color);
    effect->setBlurRadius(shadow.radius);
    effect->setOffset(shadow.offset);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // QLabel draws its plain text in the WindowText role, so the colour goes there and the rest of
    // the palette is kept.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace Vorazar::OnboardingDrawingKit
