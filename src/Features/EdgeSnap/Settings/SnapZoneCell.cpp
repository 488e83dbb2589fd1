/*
 * Draws one zone as a button and reports selection and pointer positions through two callbacks.
 * The values passed to setValues run through static functions that yield the style, the actions
 * and the segment rectangles, and painting reads only those results along with the palette, font,
 * focus and opacity. Hover makes a round trip: a mouse move is sent out as a point in map space,
 * and the highlight changes only when new values come back with a hover position. Selection
 * follows the same path, so a click does not alter the look by itself.
 */
#include "Features/EdgeSnap/Settings/SnapZoneCell.h"

#include "Features/EdgeSnap/EdgeSnapSplit.h"
#include "Features/EdgeSnap/SnapZoneMapGeometry.h"
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <utility>

namespace Vorazar {

namespace {

// Corners count as not horizontal. The answer decides which way separators run and whether a
// layout cell has room for its title.
bool isHorizontalBand(EdgeSnapZone zone) { return zone == EdgeSnapZone::top || zone == EdgeSnapZone::bottom; }

// A cell of 100 by 40 gives a shape of 97 by 37 placed at (1.5, 1.5).
QRectF zoneCellShapeRect(const QRectF &bounds)
{
    return bounds.adjusted(SnapZoneCell::shapeInset, SnapZoneCell::shapeInset, -SnapZoneCell::shapeInset,
                           -SnapZoneCell::shapeInset);
}

} // namespace

SnapZoneCell::SnapZoneCell(Values values, std::function<void()> onSelect,
                           std::function<void(std::optional<Point>)> onHover, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_onSelect(std::move(onSelect))
    , m_onHover(std::move(onHover))
{
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // go unreported.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleDescription(QStringLiteral("Select to edit this zone's snap behavior"));
    // Reads m_values, so it has to follow the initialisers.
    refreshDescription();
}

void SnapZoneCell::setValues(Values values)
{
    m_values = std::move(values);
    refreshDescription();
    // The values are not compared with the old ones, so each call schedules a repaint.
    update();
}

QString SnapZoneCell::helpText() const
{
    return title(m_values.zone) + QStringLiteral(": ") + m_values.assignment.title();
}

void SnapZoneCell::refreshDescription()
{
    setToolTip(helpText());
    // The name holds only the zone; the assignment and the selection go into the accessible value,
    // so a change of assignment leaves the name stable.
    setAccessibleName(title(m_values.zone));
    AccessibleValue::set(*this, m_values.assignment.title(), m_values.isSelected);
}

QList<WindowAction> SnapZoneCell::segments(const Values &values)
{
    const auto &assignment = values.assignment;
    // The kind decides which optional is dereferenced: a layout must carry its action and a split
    // its split value.
    switch (assignment.kind()) {
    case EdgeSnapZoneAssignment::Kind::layout:
        return {*assignment.layoutAction()};
    case EdgeSnapZoneAssignment::Kind::split:
        // The namespace is spelled out because the member functions of the same name hide the free
        // one.
        return Vorazar::segments(*assignment.splitValue(), values.zone).value_or(QList<WindowAction>{});
    case EdgeSnapZoneAssignment::Kind::off:
        break;
    }
    return {};
}

std::optional<int> SnapZoneCell::hoveredSegment(const Values &values)
{
    // A cell with fewer than two actions has nothing to tell apart, so it never highlights a
    // segment.
    const auto count = segments(values).size();
    if (!values.hoverPosition || count < 2)
        return std::nullopt;
    return segmentIndex(*values.hoverPosition, int(count));
}

SnapZoneCellStyle SnapZoneCell::style(bool off, bool selected, bool hovered, const QColor &accent)
{
    const QColor white(Qt::white);
    const double lineWidth = selected || hovered ? 2 : 1;
    // An off cell shows selection in its border only: selected but not hovered, it keeps the 0.1
    // fill and gets a 0.95 stroke 2 wide.
    if (off) {
        const double fill = hovered ? 0.22 : 0.1;
        const double stroke = selected || hovered ? 0.95 : 0.55;
        return {SemanticColors::withOpacity(Qt::black, fill), SemanticColors::withOpacity(white, stroke), lineWidth,
                true};
    }
    // Selection wins over hover, so a selected cell stays at 0.8 while the pointer is on it.
    const double fill = selected ? 0.8 : (hovered ? 0.6 : 0.3);
    const QColor stroke =
        selected || hovered ? SemanticColors::withOpacity(white, 0.95) : SemanticColors::withOpacity(accent, 0.95);
    return {SemanticColors::withOpacity(accent, fill), stroke, lineWidth, false};
}

SnapZoneCellStyle SnapZoneCell::style(const Values &values, const QColor &accent)
{
    return style(values.assignment.kind() == EdgeSnapZoneAssignment::Kind::off, values.isSelected,
                 values.hoverPosition.has_value(), accent);
}

QList<SnapZoneCellSegment> SnapZoneCell::segmentLayer(const Values &values)
{
    // Layout cells are drawn by paintContent directly and need no segments.
    if (values.assignment.kind() != EdgeSnapZoneAssignment::Kind::split)
        return {};
    const auto actions = segments(values);
    const auto frames = SnapZoneMapGeometry::segmentFrames(values.zone, int(actions.size()), values.frameInDisplay,
                                                           values.displayBounds);
    const auto hovered = hoveredSegment(values);
    const bool horizontal = isHorizontalBand(values.zone);
    QList<SnapZoneCellSegment> result;
    // Actions and frames come from separate functions, so the shorter list sets the limit.
    for (int i = 0; i < std::min(actions.size(), frames.size()); ++i) {
        const Rect &r = frames[i];
        // Written as a negated comparison so that a NaN size is skipped as well.
        if (r.isNull() || !(r.width() > 0) || !(r.height() > 0))
            continue;
        SnapZoneCellSegment segment;
        segment.index = i;
        segment.action = actions[i];
        segment.rect = r.toQRectF();
        // An absent hover equals no index, so nothing is highlighted then.
        segment.highlighted = hovered == i;
        // Leaves 2 units free on either side and caps at glyphWidth: a width of 60 gives 26, 20
        // gives 16, and 3 gives 0.
        segment.glyphWidth = std::min(std::max(r.width() - 4, 0.0), glyphWidth);
        if (horizontal && r.minX() > 0)
            segment.separator = QLineF(r.minX() + 0.5, r.minY(), r.minX() + 0.5, r.maxY());
        else if (!horizontal && r.minY() > 0)
            segment.separator = QLineF(r.minX(), r.minY() + 0.5, r.maxX(), r.minY() + 0.5);
        result << segment;
    }
    return result;
}

QColor SnapZoneCell::accentColor() const { return SemanticColors::accent(palette()); }

void SnapZoneCell::setOpacity(double opacity)
{
    // Clamped before the comparison, so 1.2 on an opaque cell counts as no change and causes no
    // repaint.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void SnapZoneCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF bounds = rect();
    // Segment highlights are plain rectangles; the clip keeps their corners inside the rounded
    // outline.
    painter.setClipPath(ContinuousCornerPath::roundedRect(bounds, cornerRadius));
    const QRectF inner = zoneCellShapeRect(bounds);
    const auto look = style();
    painter.fillPath(ContinuousCornerPath::roundedRect(inner, cornerRadius), look.fill);

    // Drawn between fill and border, so a segment highlight covers the fill but not the outline.
    paintContent(painter);

    QPen pen(look.stroke, look.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in pen widths, so dividing keeps them 4 on and 3 off at any width: a pen
    // 2 wide gets the pattern 2 and 1.5. The flat cap above keeps dashes from growing at their
    // ends.
    if (look.dashed)
        pen.setDashPattern({4 / look.lineWidth, 3 / look.lineWidth});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCornerPath::roundedBorder(inner, cornerRadius, look.lineWidth));

    if (hasFocus()) {
        // Two tones, so the ring shows on the accent fill and on the pale one alike.
        const QRectF ring = inner.adjusted(2, 2, -2, -2);
        painter.setPen(QPen(accentColor(), 3));
        painter.drawPath(ContinuousCornerPath::roundedBorder(ring, cornerRadius - 2, 3));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawPath(ContinuousCornerPath::roundedBorder(ring.adjusted(1, 1, -1, -1), cornerRadius - 3, 1));
    }

    if (m_values.isSelected) {
        // For a cell 100 wide the mark starts at x = 100 - 3 - 12 = 85 and y = 3.
        const QRectF mark(bounds.right() - checkmarkPadding - checkmarkSize, bounds.top() + checkmarkPadding,
                          checkmarkSize, checkmarkSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentColor());
        painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
        painter.drawPixmap(mark.topLeft(),
                           SymbolGlyph::draw(QStringLiteral("checkmark.circle.fill"), int(checkmarkSize), Qt::white,
                                             devicePixelRatioF()));
    }
}

void SnapZoneCell::paintContent(QPainter &painter)
{
    const QRectF bounds = rect();
    const auto &assignment = m_values.assignment;
    if (assignment.kind() == EdgeSnapZoneAssignment::Kind::layout) {
        const WindowAction action = *assignment.layoutAction();
        const QSizeF glyph(glyphWidth, glyphWidth / LayoutGlyphDrawing::aspectRatio);
        // Side and corner cells show the glyph alone, centred; the title is drawn only on the top
        // and bottom bands.
        if (!isHorizontalBand(m_values.zone)) {
            const QRectF area(bounds.center() - QPointF(glyph.width(), glyph.height()) / 2, glyph);
            LayoutGlyphDrawing::paintLayout(painter, area, action, LayoutGlyphStyle::onAccent, palette());
            return;
        }
        const QFont font = scaledFont(this->font(), 0.83, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        // What is left for the title beside the glyph: a cell 100 wide leaves 100 - 26 - 6 = 68,
        // and one too narrow leaves 0.
        const double room = std::max(bounds.width() - glyph.width() - rowSpacing, 0.0);
        const QString text = metrics.elidedText(title(action), Qt::ElideRight, room);
        // Measured from the shortened text, so glyph and title are centred as one group. In a cell
        // 100 wide, a title of 40 makes a row of 72 starting at x = 14.
        const double rowWidth = glyph.width() + rowSpacing + metrics.horizontalAdvance(text);
        // The cap keeps the start at the left edge when the row is wider than the cell.
        const double left = bounds.center().x() - std::min(rowWidth, bounds.width()) / 2;
        LayoutGlyphDrawing::paintLayout(painter, QRectF(QPointF(left, bounds.center().y() - glyph.height() / 2), glyph),
                                        action, LayoutGlyphStyle::onAccent, palette());
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(left + glyph.width() + rowSpacing, bounds.top(), room, bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    // An off cell has no segments, so the loop draws nothing for it.
    for (const auto &segment : segmentLayer()) {
        if (segment.highlighted)
            painter.fillRect(segment.rect, SemanticColors::withOpacity(Qt::white, 0.28));
        const QSizeF glyph(segment.glyphWidth, segment.glyphWidth / LayoutGlyphDrawing::aspectRatio);
        LayoutGlyphDrawing::paintLayout(
            painter, QRectF(segment.rect.center() - QPointF(glyph.width(), glyph.height()) / 2, glyph), segment.action,
            LayoutGlyphStyle::onAccent, palette());
        if (segment.separator) {
            painter.setPen(QPen(SemanticColors::withOpacity(Qt::white, 0.55), 1));
            painter.drawLine(*segment.separator);
        }
    }
}

void SnapZoneCell::mouseMoveEvent(QMouseEvent *event)
{
    // Adding the frame's origin turns this into a map point: in a cell starting at x = 40, a local
    // x of 10 is reported as 50.
    const QPointF local = event->position();
    // A press keeps sending moves once the pointer has left the cell: the hover ends there.
    if (m_onHover && !rect().contains(local.toPoint()))
        m_onHover(std::nullopt);
    else if (m_onHover)
        m_onHover(Point{m_values.frameInDisplay.minX() + local.x(), m_values.frameInDisplay.minY() + local.y()});
    QWidget::mouseMoveEvent(event);
}

void SnapZoneCell::leaveEvent(QEvent *event)
{
    // The cell cannot clear its own highlight; it reports that the pointer is gone and waits for
    // new values.
    if (m_onHover)
        m_onHover(std::nullopt);
    QWidget::leaveEvent(event);
}

void SnapZoneCell::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held sets this to false, which cancels the
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SnapZoneCell::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must also fall inside the cell, so dragging off before letting go selects
    // nothing.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the callback runs, so the handler does not find a press still pending.
    m_pressed = false;
    if (click && m_onSelect)
        m_onSelect();
    event->accept();
}

void SnapZoneCell::keyPressEvent(QKeyEvent *event)
{
    const bool activates =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A combination with a modifier belongs to whoever binds it, not to the cell.
    if (activates && m_onSelect && KeyPress::isPlain(event->modifiers())) {
        m_onSelect();
        return;
    }
    // The base class ignores keys it does not handle, which lets them travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

} // namespace Vorazar
