#include "Features/SnapIsland/Views/SnapLayoutTile.h"

#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Vorazar {

SnapLayoutTile::SnapLayoutTile(WindowAction action, Size cellSize, QWidget *parent)
    : QWidget(parent), m_action(action), m_cellSize(cellSize)
{
    resize(int(std::ceil(cellSize.width)), int(std::ceil(cellSize.height)));
    setAccessibleName(title(action));
    setAttribute(Qt::WA_TranslucentBackground);
}

void SnapLayoutTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

QRectF SnapLayoutTile::glyphRect() const
{
    return QRectF(glyphInset, glyphInset, std::max(0.0, m_cellSize.width - 2 * glyphInset),
                  std::max(0.0, m_cellSize.height - 2 * glyphInset));
}

void SnapLayoutTile::setOnSelect(std::function<void(WindowAction)> onSelect)
{
    m_onSelect = std::move(onSelect);
    setCursor(m_onSelect ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(m_onSelect ? QStringLiteral("Preview ") + title(m_action) : QString());
}

void SnapLayoutTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SemanticColors::accent(palette());
    const QRectF cell(0, 0, m_cellSize.width, m_cellSize.height);
    // Scaled about the centre; the shadow and the scale may reach past the cell a little.
    painter.translate(cell.center());
    painter.scale(scale(), scale());
    painter.translate(-cell.center());
    const QPainterPath shape = ContinuousCornerPath::roundedRect(cell.adjusted(1, 1, -1, -1), cornerRadius);
    if (m_selected) {
        painter.save();
        painter.translate(0, 2);
        painter.fillPath(shape, SemanticColors::withOpacity(accent, 0.32 * 0.5));
        painter.restore();
    }
    painter.fillPath(shape, m_selected ? SemanticColors::withOpacity(accent, 0.92) : QColor(255, 255, 255, 17));
    painter.setPen(QPen(m_selected ? QColor(255, 255, 255, 82) : QColor(255, 255, 255, 20), 1));
    painter.drawPath(shape);
    LayoutGlyphDrawing::paintLayout(painter, glyphRect(), m_action,
                                    m_selected ? LayoutGlyphStyle::onAccent : LayoutGlyphStyle::neutral, palette());
}

void SnapLayoutTile::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_onSelect && event->button() == Qt::LeftButton;
}

void SnapLayoutTile::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && m_onSelect)
        m_onSelect(m_action);
}

} // namespace Vorazar
