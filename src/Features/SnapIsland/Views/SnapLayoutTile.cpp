/*
 * Draws one layout cell and turns clicks on it into calls of the select handler. A single number,
 * selection(), drives the scale, the shadow, the fills, the border and the glyph's style, so they
 * all move together. setSelected starts the ticker, whose steps ask for a repaint, and the paint
 * handler reads the number afresh.
 */
#include "Features/SnapIsland/Views/SnapLayoutTile.h"

#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

SnapLayoutTile::SnapLayoutTile(WindowAction action, Size cellSize, SnapIslandMotion motion, QWidget *parent)
    : QWidget(parent)
    , m_action(action)
    , m_cellSize(cellSize)
    , m_motion(std::move(motion))
{
    if (m_motion.scheduler)
        m_ticker = std::make_unique<AnimationTicker>(*m_motion.scheduler, [this] {
            update();
            if (m_motion.frame)
                m_motion.frame();
        });
    resize(int(std::ceil(cellSize.width)), int(std::ceil(cellSize.height)));
    setAccessibleName(title(action));
    setAttribute(Qt::WA_TranslucentBackground);
}

// Defined here because the header only forward-declares AnimationTicker, and destroying the
// unique_ptr needs the full type.
SnapLayoutTile::~SnapLayoutTile() = default;

double SnapLayoutTile::selection() const
{
    const double target = m_selected ? 1 : 0;
    if (!m_ticker || !m_ticker->isRunning())
        return target;
    // Runs from the value at the last change towards the target: reversed at 0.6, with the spring
    // at 0.5, it gives 0.6 + (0 - 0.6) * 0.5 = 0.3.
    return m_from + (target - m_from) * selectionSpring.value(m_ticker->elapsed());
}

void SnapLayoutTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    // Must be read before m_selected flips, since selection() takes its target from that flag. A
    // reversal thus goes on from where the tile stands, without a jump.
    m_from = selection();
    m_selected = selected;
    if (m_ticker) {
        if (m_motion.reduceMotion && m_motion.reduceMotion())
            m_ticker->stop();
        else
            m_ticker->start(selectionSpring.settlingTime());
    }
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

QRectF SnapLayoutTile::glyphRect() const
{
    // A cell of 60 by 40 leaves a glyph of 50 by 30 at (5, 5); one narrower than 10 gives a width
    // of 0.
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
    // The spring may overshoot; the scale above may follow it, but opacities have to stay between
    // 0 and 1.
    const double s = std::clamp(selection(), 0.0, 1.0);
    if (s > 0) {
        painter.save();
        painter.translate(0, 2);
        painter.fillPath(shape, SemanticColors::withOpacity(accent, 0.32 * 0.5 * s));
        painter.restore();
    }
    // The neutral fill, with the accent fill faded in over it.
    painter.fillPath(shape, QColor(255, 255, 255, int(std::lround(255 * 0.065 * (1 - s)))));
    painter.fillPath(shape, SemanticColors::withOpacity(accent, 0.92 * s));
    // The border's alpha runs from 20 when unselected to 82 when selected.
    painter.setPen(QPen(QColor(255, 255, 255, int(std::lround(255 * (0.08 + (0.32 - 0.08) * s)))), 1));
    painter.drawPath(shape);
    LayoutGlyphDrawing::paintLayout(painter, glyphRect(), m_action,
                                    s >= 0.5 ? LayoutGlyphStyle::onAccent : LayoutGlyphStyle::neutral, palette());
}

void SnapLayoutTile::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_onSelect && event->button() == Qt::LeftButton;
}

void SnapLayoutTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both be the left button, and the release must fall inside the tile,
    // so dragging off it cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && m_onSelect)
        m_onSelect(m_action);
}

} // namespace Vorazar
