/*
 * Drives a card's two animations, hover and presence, and keeps the scaled images its paints
 * reuse. No animated value is stored: a change records where it starts from and starts a ticker,
 * and hoverProgress and presence work out the current value from the elapsed time when asked. Both
 * tickers call frame, which repaints and, once a fade out has ended, hides the card and has it
 * deleted.
 */
#include "Core/Previews/WindowCard.h"

#include "Core/Previews/WindowCardParts.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Interface/AnimationTicker.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace Vorazar {

WindowCard::WindowCard(Scheduler *scheduler, std::function<bool()> motionReduced, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_motionReduced(std::move(motionReduced))
{
    if (m_scheduler) {
        m_hoverTicker = std::make_unique<AnimationTicker>(*m_scheduler, [this] { frame(); });
        m_presenceTicker = std::make_unique<AnimationTicker>(*m_scheduler, [this] { frame(); });
    }
}

WindowCard::~WindowCard() = default;

// Entering from 0, OutQuad has reached 0.75 after 0.06 s, half the duration. Leaving at that
// moment starts from 0.75 and stands at 0.1875 another 0.06 s later.
double WindowCard::hoverProgress() const
{
    const double target = m_hovered ? 1 : 0;
    if (!m_hoverTicker || !m_hoverTicker->isRunning())
        return target;
    const double t = std::clamp(m_hoverTicker->elapsed() / hoverDuration, 0.0, 1.0);
    return m_hoverFrom + (target - m_hoverFrom) * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
}

double WindowCard::presence() const
{
    const double target = m_leaving ? 0 : 1;
    if (!m_presenceTicker || !m_presenceTicker->isRunning())
        return target;
    return m_presenceFrom + (target - m_presenceFrom) * presenceCurve(m_presenceTicker->elapsed());
}

void WindowCard::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    // Read before m_hovered flips: afterwards hoverProgress would aim at the new target and the
    // hover would jump.
    m_hoverFrom = hoverProgress();
    m_hovered = hovered;
    if (motionReduced()) {
        if (m_hoverTicker)
            m_hoverTicker->stop();
    } else {
        m_hoverTicker->start(hoverDuration);
    }
    update();
    hoverChanged(hovered);
}

void WindowCard::fadeIn(double duration)
{
    m_presenceFrom = 0;
    if (!motionReduced())
        m_presenceTicker->start(duration);
    update();
}

void WindowCard::fadeOut(double from, double duration)
{
    m_presenceFrom = from;
    m_leaving = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (motionReduced()) {
        if (m_presenceTicker)
            m_presenceTicker->stop();
        hide();
        deleteLater();
        return;
    }
    m_presenceTicker->start(duration);
    update();
}

// The hover ticker's frames arrive here as well, so the end of a fade is told by the presence
// ticker. deleteLater, not delete: this runs inside a callback of a ticker the card owns.
void WindowCard::frame()
{
    update();
    if (m_leaving && m_presenceTicker && !m_presenceTicker->isRunning()) {
        hide();
        deleteLater();
    }
}

// cacheKey changes when the image's content does, so an altered icon is scaled again. A fresh slot
// has ratio 0 and is filled on first use. The reference points into `slot` and shows the next
// image once the slot is refilled.
const QImage &WindowCard::preparedIcon(PreparedImage &slot, const QImage &icon, double side) const
{
    const qreal ratio = paintRatio();
    const qint64 key = icon.isNull() ? 0 : icon.cacheKey();
    const QSizeF size(side, side);
    if (slot.key != key || slot.size != size || slot.ratio != ratio)
        slot = {key, size, ratio, WindowCardParts::prepareIcon(icon, side, ratio)};
    return slot.image;
}

const QImage &WindowCard::preparedThumbnail(PreparedImage &slot, const QImage &thumbnail, const QSizeF &well) const
{
    const qreal ratio = paintRatio();
    const qint64 key = thumbnail.isNull() ? 0 : thumbnail.cacheKey();
    if (slot.key != key || slot.size != well || slot.ratio != ratio)
        slot = {key, well, ratio, WindowCardParts::prepareThumbnail(thumbnail, well, ratio)};
    return slot.image;
}

void WindowCard::paintStateBadge(QPainter &painter, const QRectF &badge, const WindowDescriptor &window) const
{
    // stateBadgeSymbol names a symbol even for a window without a state, so the empty rectangle is
    // what keeps a bare badge away.
    if (badge.isEmpty())
        return;
    WindowCardParts::paintBadge(painter, badge, WindowCardParts::stateBadgeSymbol(window),
                                WindowCardParts::stateBadgeText(window), font(), palette(), paintRatio());
}

void WindowCard::paintCloseButton(QPainter &painter, const QRectF &button, double opacity) const
{
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    WindowCardParts::paintCloseButton(painter, button, font(), palette(), paintRatio());
    painter.restore();
}

bool WindowCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The event's position is in logical pixels, toolTipAt wants points: at a rootScale of 2,
        // 10 becomes 20. The global position stays unscaled for QToolTip.
        const QString text = toolTipAt(QPointF(help->pos()) * rootScale());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace Vorazar
