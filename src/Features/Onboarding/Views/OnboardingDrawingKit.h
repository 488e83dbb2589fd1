#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;
class QPainterPath;
class QLabel;
class QPalette;
class QRectF;
class QLabel;
class QWidget;

// What the practice desktop's views draw with: the platform's named colours in their light and
// dark variants, text styles, symbols, and soft shadows.
namespace Vorazar::OnboardingDrawingKit {

enum class NamedColor {
    red,
    yellow,
    green,
    blue,
    purple,
    orange,
    teal,
    indigo,
    mint,
    pink,
    cyan,
};

// A palette counts as dark when its window colour is.
bool isDark(const QPalette &palette);
QColor namedColor(NamedColor color, bool dark);
QColor namedColor(NamedColor color, const QPalette &palette);
// A dark palette whatever the desktop's scheme: what dark renderings are drawn under.
QPalette darkPalette();

// The translucent material of title bars, and the hairline between regions.
QColor barMaterial(const QPalette &palette);
QColor divider(const QPalette &palette);
// The dark cards' fill over the sample windows: opaque, so no window text shows through it.
QColor cardMaterial();

enum class TextStyle {
    title,
    headline,
    body,
    callout,
    caption,
    caption2,
};

enum class FontDesign {
    standard,
    rounded,
};

double pointSize(TextStyle style);
// A style's size with its own weight (the headline is semibold) unless one is given.
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// Sizes are in points, drawn as logical pixels. The rounded design takes the first rounded family
// installed, else the default family.
QFont font(double pointSize, QFont::Weight weight, FontDesign design = FontDesign::standard);
QFont monospacedDigits(QFont font);
// Empty when no rounded family is installed.
QString roundedFamily();

// A wrapping label in one font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &color, Qt::Alignment alignment, QWidget *parent);

// Draws a symbol, by name, in a square of side `size` at `topLeft`.
void drawSymbol(QPainter &painter, const QString &name, const QPointF &topLeft, double size, const QColor &color);

// A soft shadow: its colour (with its opacity), blur radius and offset, in points.
struct Shadow {
    QColor color;
    double radius = 0;
    QPointF offset;

    bool operator==(const Shadow &) const = default;
};

// Paints the blurred shadow of a shape, to be followed by the shape itself.
void paintShadow(QPainter &painter, const QPainterPath &shape, const Shadow &shadow);
// The shadow of an image's alpha, blurred and tinted, not yet offset: paint it once and keep it
// where the shape does not change. The image must leave room for the blur at its edges.
QImage shadowImage(QImage alpha, const Shadow &shadow);
// Gives a widget a shadow beyond its edges (replacing one it had).
void applyShadow(QWidget &widget, const Shadow &shadow);

// A label of the text in the font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent);

} // namespace Vorazar::OnboardingDrawingKit
