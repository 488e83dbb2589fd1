/*
 * Paints small pictures of window actions, with three widgets on top that hold only their
 * parameters and repaint when one changes. Each picture of a layout or tiling takes two steps:
 * drawingArea() fits the screen into the bounds, and a path is built for that size with its origin
 * at 0, 0. paint() then strokes the screen's outline, moves the path into place and fills it.
 * paintAction() chooses between the tiling, the fixed layout and a symbol. Colours are looked up
 * at paint time from the palette passed in.
 */
#include "Features/Layouts/Views/LayoutGlyph.h"

#include "Features/Layouts/LayoutPreviewGeometry.h"
#include "Features/Layouts/WindowTilingCalculator.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace LayoutGlyphDrawing {

// For bounds of 32 by 20 the padding leaves 26 by 14. The height is the limit there, since 14 *
// 1.6 = 22.4 is less than 26, so the result is 22.4 by 14 at (4.8, 3).
QRectF drawingArea(const QRectF &bounds)
{
    const QRectF space = bounds.adjusted(padding, padding, -padding, -padding);
    // Written as negated comparisons so that a NaN size also ends here.
    if (!(space.width() > 0) || !(space.height() > 0))
        return {};
    const double width = std::min(space.width(), space.height() * aspectRatio);
    const double height = width / aspectRatio;
    return QRectF(space.center().x() - width / 2, space.center().y() - height / 2, width, height);
}

// Called with a size of 0 by 0 when the bounds leave no drawing area, because paintLayout() builds
// the path before paint() checks the area. The same holds for tiles().
QPainterPath highlight(WindowAction action, const QSizeF &size)
{
    const auto frame =
        LayoutPreviewGeometry::frame(action, Rect(0, 0, size.width(), size.height()), contentInset, divider);
    if (!frame)
        return {};
    return ContinuousCornerPath::roundedRect(frame->toQRectF(), contentRadius);
}

QPainterPath tiles(WindowTilingArrangement arrangement, int windowCount, const QSizeF &size)
{
    QPainterPath path;
    for (const Rect &tile : WindowTilingCalculator::tiles(
             arrangement, windowCount, Rect(0, 0, size.width(), size.height()), contentInset, divider))
        path.addPath(ContinuousCornerPath::roundedRect(tile.toQRectF(), contentRadius));
    return path;
}

void paint(QPainter &painter, const QRectF &bounds, const QPainterPath &content, LayoutGlyphStyle style,
           const QPalette &palette)
{
    const QRectF area = drawingArea(bounds);
    if (area.isEmpty())
        return;
    // The caller's pen, brush and render hints come back with restore(), so a view can go on
    // painting after the glyph.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(chromeColor(style, palette), outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCornerPath::roundedRect(area, outlineRadius));
    // The content was built around 0, 0, so it must have been made for the size of this same area
    // to fit the outline.
    QPainterPath filled = content.translated(area.topLeft());
    // With the default odd-even rule, a spot covered by two tiles would be left as a hole.
    filled.setFillRule(Qt::WindingFill);
    painter.fillPath(filled, fillColor(style, palette));
    painter.restore();
}

void paintLayout(QPainter &painter, const QRectF &bounds, WindowAction action, LayoutGlyphStyle style,
                 const QPalette &palette)
{
    paint(painter, bounds, highlight(action, drawingArea(bounds).size()), style, palette);
}

void paintTiling(QPainter &painter, const QRectF &bounds, WindowTilingArrangement arrangement, int windowCount,
                 LayoutGlyphStyle style, const QPalette &palette)
{
    paint(painter, bounds, tiles(arrangement, windowCount, drawingArea(bounds).size()), style, palette);
}

void paintAction(QPainter &painter, const QRectF &bounds, WindowAction action, std::optional<int> windowCount,
                 LayoutGlyphStyle style, const QPalette &palette, const QColor &tint)
{
    // Tilings are tested first; a count given by the caller wins over the representative one.
    if (const auto arrangement = windowTilingArrangementFromAction(action)) {
        paintTiling(painter, bounds, *arrangement, windowCount.value_or(representativeWindowCount(*arrangement)), style,
                    palette);
    } else if (hasFixedWindowFrame(action)) {
        paintLayout(painter, bounds, action, style, palette);
    } else {
        // The symbol is a square as large as the shorter side allows: bounds of 32 by 20 give a
        // side of 20, drawn at (6, 0). Bounds less than one unit wide or high draw nothing.
        const int side = int(std::floor(std::min(bounds.width(), bounds.height())));
        if (side <= 0)
            return;
        // The painter must be active here, because the symbol is made for the pixel ratio of its
        // device.
        const QPixmap symbol =
            SymbolGlyph::draw(systemImage(action), side, tint, painter.device()->devicePixelRatioF());
        // Dividing by 2.0 keeps the half for an odd side: 15 is shifted by 7.5.
        painter.drawPixmap(QPointF(bounds.center().x() - side / 2.0, bounds.center().y() - side / 2.0), symbol);
    }
}

} // namespace LayoutGlyphDrawing

namespace {
// Shared by the three widgets as a preferred size only; the drawing follows rect() and scales with
// the widget.
const QSize glyphSizeHint(32, 20);
}

LayoutGlyph::LayoutGlyph(WindowAction action, LayoutGlyphStyle style, QWidget *parent)
    : QWidget(parent)
    , m_action(action)
    , m_style(style)
{
}

void LayoutGlyph::setStyle(LayoutGlyphStyle style)
{
    m_style = style;
    update();
}

QSize LayoutGlyph::sizeHint() const { return glyphSizeHint; }

void LayoutGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    LayoutGlyphDrawing::paintLayout(painter, rect(), m_action, m_style, palette());
}

TilingGlyph::TilingGlyph(WindowTilingArrangement arrangement, int windowCount, LayoutGlyphStyle style, QWidget *parent)
    : QWidget(parent)
    , m_arrangement(arrangement)
    , m_windowCount(windowCount)
    , m_style(style)
{
}

void TilingGlyph::setWindowCount(int windowCount)
{
    m_windowCount = windowCount;
    update();
}

void TilingGlyph::setStyle(LayoutGlyphStyle style)
{
    m_style = style;
    update();
}

QSize TilingGlyph::sizeHint() const { return glyphSizeHint; }

void TilingGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    LayoutGlyphDrawing::paintTiling(painter, rect(), m_arrangement, m_windowCount, m_style, palette());
}

WindowActionGlyph::WindowActionGlyph(WindowAction action, std::optional<int> windowCount, LayoutGlyphStyle style,
                                     QWidget *parent)
    : QWidget(parent)
    , m_action(action)
    , m_windowCount(windowCount)
    , m_style(style)
{
}

void WindowActionGlyph::setStyle(LayoutGlyphStyle style)
{
    m_style = style;
    update();
}

// Passing nullopt returns to the accent colour, which paintEvent() reads from the palette each
// time, so the default tint follows a palette change.
void WindowActionGlyph::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

QSize WindowActionGlyph::sizeHint() const { return glyphSizeHint; }

void WindowActionGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    LayoutGlyphDrawing::paintAction(painter, rect(), m_action, m_windowCount, m_style, palette(),
                                    m_tint.value_or(SemanticColors::accent(palette())));
}

} // namespace Vorazar
