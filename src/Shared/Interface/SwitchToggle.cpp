/*
 * Paints a fixed-size switch from the button's checked, enabled and focus state. QAbstractButton
 * holds that state and handles clicks and keys; paintEvent() only reads it, so the knob jumps
 * between its two ends without animation.
 */
#include "Shared/Interface/SwitchToggle.h"

#include <QPainter>
#include <QPainterPath>

namespace Vorazar {

SwitchToggle::SwitchToggle(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const { return QSize(38, 22); }

QSize SwitchToggle::minimumSizeHint() const { return sizeHint(); }

bool SwitchToggle::hitButton(const QPoint &position) const { return rect().contains(position); }

void SwitchToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    // One pixel stays free all round for the focus ring: 38 x 22 gives a 36 x 20 track with radius
    // 10.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : off);
    painter.drawRoundedRect(track, radius, radius);

    const double inset = 2;
    const double knob = track.height() - 2 * inset;
    // At the hinted size the knob is 16 wide and starts at x = 3 when off, 19 when on.
    const double x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    // A faint shadow half a pixel lower; the white knob must follow to cover the rest of it.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

} // namespace Vorazar
