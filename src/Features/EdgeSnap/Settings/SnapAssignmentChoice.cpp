/*
 * Draws one choice tile and turns mouse, keyboard and focus events into calls to the functions it
 * was given. An event does not change the selection or the preview here: it calls out, and the
 * owner answers with setValues(), which refreshes the description, the size and the picture. The
 * hovered segment and the pressed flag are the tile's own state. Painting and height both rest on
 * titleRect(), so the text drawn and the room reserved for it agree.
 */
#include "Features/EdgeSnap/Settings/SnapAssignmentChoice.h"

#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditorState.h"
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

SnapAssignmentChoice::SnapAssignmentChoice(Values values, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_actions(std::move(actions))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events just while a button is held, and plain hovering would
    // preview nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    refreshDescription();
}

void SnapAssignmentChoice::setValues(Values values)
{
    m_values = std::move(values);
    refreshDescription();
    // A new title may wrap to a different number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

double SnapAssignmentChoice::glyphOpacity(WindowAction action) const
{
    return !m_values.previewAction || *m_values.previewAction == action ? 1.0 : outsidePreviewOpacity;
}

QString SnapAssignmentChoice::helpText() const
{
    return SnapZoneAssignmentEditorState::helpText(m_values.title, m_values.isSelected);
}

void SnapAssignmentChoice::refreshDescription()
{
    setObjectName(m_values.scrollIdentifier);
    setToolTip(helpText());
    setAccessibleName(m_values.title);
    setAccessibleDescription(QStringLiteral("Applies this snap behavior to the selected zone"));
    AccessibleValue::set(*this, m_values.isSelected ? QStringLiteral("Saved") : QString(), m_values.isSelected);
}

QFont SnapAssignmentChoice::titleFont() const { return InterfaceTypography(font()).metadata(); }

QRectF SnapAssignmentChoice::titleRect(double width) const
{
    // A tile narrower than its two paddings, 24 in all, gets a text width of zero instead of a
    // negative one.
    const double inner = std::max(0.0, width - 2 * padding);
    const QFontMetricsF metrics(titleFont());
    // The height of 10000 merely leaves room to wrap; the measured height of the text is what
    // counts.
    const QRectF text =
        metrics.boundingRect(QRectF(0, 0, inner, 10000), Qt::AlignHCenter | Qt::TextWordWrap, m_values.title);
    return QRectF(padding, padding + glyphRowHeight + spacing, inner, std::max(titleMinimumHeight, text.height()));
}

QSize SnapAssignmentChoice::sizeHint() const { return {108, heightForWidth(108)}; }

int SnapAssignmentChoice::heightForWidth(int width) const
{
    // At width 108 the title starts at 12 + 24 + 4 = 40. A text up to 32 high ends at 72, and the
    // bottom padding makes the tile 84 high; a longer title makes it grow.
    return int(std::ceil(titleRect(width).bottom() + padding));
}

void SnapAssignmentChoice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath shape = ContinuousCornerPath::roundedRect(bounds, cornerRadius);
    const QColor accent = SemanticColors::accent(palette());
    const QColor primary = SemanticColors::primary(palette());
    if (m_values.isSelected)
        painter.fillPath(shape, SemanticColors::withOpacity(accent, 0.12));
    else
        painter.fillPath(shape, SemanticColors::withOpacity(primary, m_hoveredSegment || hasFocus() ? 0.06 : 0.02));

    // The glyph row, centred, with less padding for a single glyph.
    const int count = int(m_values.actions.size());
    // Guards the division by the count below.
    if (count > 0) {
        const double sidePadding = count < 2 ? 4 : 8;
        const double available = std::max(0.0, bounds.width() - 2 * padding - 2 * sidePadding);
        // At width 108, two glyphs have 108 - 24 - 16 = 68 to share and come out (68 - 4) / 2 = 32
        // wide. A single glyph would have 76 and is held to 40.
        const double glyphWidth = std::clamp((available - spacing * (count - 1)) / count, 0.0, glyphMaximumWidth);
        const double rowWidth = glyphWidth * count + spacing * (count - 1);
        double x = bounds.center().x() - rowWidth / 2;
        const auto style = m_values.isSelected ? LayoutGlyphStyle::accented : LayoutGlyphStyle::neutral;
        for (const WindowAction action : m_values.actions) {
            painter.setOpacity(glyphOpacity(action));
            LayoutGlyphDrawing::paintLayout(painter, QRectF(x, padding, glyphWidth, glyphRowHeight), action, style,
                                            palette());
            x += glyphWidth + spacing;
        }
        // The opacity stays on the painter, so without this the title and border would be as faint
        // as the last glyph.
        painter.setOpacity(1);
    }

    painter.setFont(titleFont());
    painter.setPen(primary);
    painter.drawText(titleRect(bounds.width()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_values.title);

    const QColor border =
        m_values.isSelected ? accent : SemanticColors::withOpacity(primary, m_values.contrast.borderOpacity(0.12, 0.6));
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCornerPath::roundedBorder(bounds, cornerRadius, 1));

    if (m_values.isSelected) {
        const double size = checkmarkSize;
        painter.drawPixmap(
            QRectF(bounds.right() - spacing - size, bounds.top() + spacing, size, size),
            SymbolGlyph::draw(QStringLiteral("checkmark.circle.fill"), int(size), accent, devicePixelRatioF()),
            QRectF());
    }
}

void SnapAssignmentChoice::mouseMoveEvent(QMouseEvent *event)
{
    const int index =
        SnapZoneAssignmentEditorState::hoveredSegment(event->position().x(), width(), int(m_values.actions.size()));
    // Movement within one segment reports nothing, so the preview is called once per segment
    // entered.
    if (m_hoveredSegment == index)
        return;
    m_hoveredSegment = index;
    update();
    // A tile without actions still lights up under the pointer, but has no action to look up or
    // report.
    if (!m_values.actions.isEmpty() && m_actions.hoverPreview)
        m_actions.hoverPreview(m_values.actions[index]);
}

void SnapAssignmentChoice::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_pressed = false;
    // Arrow keys clear the hovered segment, so a pointer leaving afterwards does not end the
    // preview they set.
    if (!m_hoveredSegment)
        return;
    m_hoveredSegment.reset();
    update();
    if (m_actions.hoverPreview)
        m_actions.hoverPreview(std::nullopt);
}

void SnapAssignmentChoice::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void SnapAssignmentChoice::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this tile and a left release inside it; letting go outside
    // cancels it.
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (clicked && m_actions.select)
        m_actions.select();
}

void SnapAssignmentChoice::keyPressEvent(QKeyEvent *event)
{
    const bool plain = KeyPress::isPlain(event->modifiers());
    if (!isEnabled() || !plain) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Holding the key down saves once, since the repeats are ignored.
        if (event->isAutoRepeat() || !m_actions.select) {
            event->ignore();
            return;
        }
        m_actions.select();
        event->accept();
        return;
    }
    const auto step = SnapZoneAssignmentEditorState::arrowStep(m_values.segmentAxis, event->key());
    // Stepping needs at least two segments. An ignored key goes on to the parent widget, which may
    // have its own use for it.
    if (!step || !hasFocus() || m_values.actions.size() < 2) {
        event->ignore();
        return;
    }
    // The keyboard takes over from the pointer here; the next mouse move then counts as entering a
    // segment and reports again, even over the same one.
    m_hoveredSegment.reset();
    if (m_actions.movePreview)
        m_actions.movePreview(*step);
    event->accept();
}

void SnapAssignmentChoice::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_actions.focusChanged)
        m_actions.focusChanged(true);
    // With a segment hovered the pointer is already on the tile, so it is not revealed; focus that
    // comes by Tab from elsewhere does reveal it.
    if (!m_hoveredSegment)
        revealSettingsFocus(*this);
    update();
}

void SnapAssignmentChoice::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (m_actions.focusChanged)
        m_actions.focusChanged(false);
    update();
}

void SnapAssignmentChoice::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hoveredSegment.reset();
    // Unlike leaveEvent(), this reports even when no segment was hovered, so a preview set by
    // other means also hears of the hiding.
    if (m_actions.hoverPreview)
        m_actions.hoverPreview(std::nullopt);
}

} // namespace Vorazar
