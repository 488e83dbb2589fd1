#pragma once

#include "Features/Layouts/Views/LayoutGlyphStyle.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

namespace Vorazar {

// The miniature drawings of window actions: an outlined screen with the layout's rectangle or
// the tiling's tiles inside it. Pure painting, shared by the glyph widgets below and by every
// view that draws a glyph inside itself (the menu's buttons).
namespace LayoutGlyphDrawing {

inline constexpr double padding = 3;
inline constexpr double aspectRatio = 1.6;
inline constexpr double outlineRadius = 3.5;
inline constexpr double outlineWidth = 1.2;
inline constexpr double contentInset = 2;
inline constexpr double divider = 2;
inline constexpr double contentRadius = 2;

// The largest 1.6 box inside `bounds` less the padding, centred; empty when nothing is left.
QRectF drawingArea(const QRectF &bounds);
// The layout's rectangle inside a drawing area of `size` (origin 0, 0); empty without a frame.
QPainterPath highlight(WindowAction action, const QSizeF &size);
// The tiles of the arrangement inside a drawing area of `size`; empty without tiles.
QPainterPath tiles(WindowTilingArrangement arrangement, int windowCount, const QSizeF &size);

// The outline over the drawing area of `bounds`, then `content` (in area space) filled.
void paint(QPainter &painter, const QRectF &bounds, const QPainterPath &content, LayoutGlyphStyle style,
           const QPalette &palette);
void paintLayout(QPainter &painter, const QRectF &bounds, WindowAction action, LayoutGlyphStyle style,
                 const QPalette &palette);
void paintTiling(QPainter &painter, const QRectF &bounds, WindowTilingArrangement arrangement, int windowCount,
                 LayoutGlyphStyle style, const QPalette &palette);
// A tiling for the five tilings (the representative count without `windowCount`), the layout
// for the fixed layouts, else the action's symbol in `tint` whatever the style.
void paintAction(QPainter &painter, const QRectF &bounds, WindowAction action, std::optional<int> windowCount,
                 LayoutGlyphStyle style, const QPalette &palette, const QColor &tint);

} // namespace LayoutGlyphDrawing

// One fixed layout; only the outline for an action without a fixed frame.
class LayoutGlyph : public QWidget {
public:
    LayoutGlyph(WindowAction action, LayoutGlyphStyle style, QWidget *parent = nullptr);

    WindowAction action() const { return m_action; }
    LayoutGlyphStyle style() const { return m_style; }
    void setStyle(LayoutGlyphStyle style);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const WindowAction m_action;
    LayoutGlyphStyle m_style;
};

// The tiles of one arrangement for `windowCount` windows, as the real tiling cuts them.
class TilingGlyph : public QWidget {
public:
    TilingGlyph(WindowTilingArrangement arrangement, int windowCount, LayoutGlyphStyle style,
                QWidget *parent = nullptr);

    WindowTilingArrangement arrangement() const { return m_arrangement; }
    int windowCount() const { return m_windowCount; }
    void setWindowCount(int windowCount);
    void setStyle(LayoutGlyphStyle style);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const WindowTilingArrangement m_arrangement;
    int m_windowCount;
    LayoutGlyphStyle m_style;
};

// The right drawing for any action. The symbol of the six actions without a drawing takes the
// tint, by default the palette's accent.
class WindowActionGlyph : public QWidget {
public:
    WindowActionGlyph(WindowAction action, std::optional<int> windowCount, LayoutGlyphStyle style,
                      QWidget *parent = nullptr);

    WindowAction action() const { return m_action; }
    void setStyle(LayoutGlyphStyle style);
    void setTint(std::optional<QColor> tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const WindowAction m_action;
    std::optional<int> m_windowCount;
    LayoutGlyphStyle m_style;
    std::optional<QColor> m_tint;
};

} // namespace Vorazar
