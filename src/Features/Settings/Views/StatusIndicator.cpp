/*
 * Shows a status as a small coloured dot with an optional title beside it. The indicator holds the
 * status and the dot asks for it at each paint, so setStatus() only has to store the value, renew
 * the texts and request a repaint.
 */
#include "Features/Settings/Views/StatusIndicator.h"

#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Interface/InterfaceTypography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Vorazar {

namespace {

class StatusDot : public QWidget {
public:
    // Only keeps the reference, since the indicator is still being constructed when it creates its
    // dot.
    StatusDot(StatusIndicator &indicator)
        : QWidget(&indicator)
        , m_indicator(indicator)
    {
        setFixedSize(7, 7);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(StatusIndicator::color(m_indicator.status()));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.12)), 0.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by 0.25, half the pen width, so the faint ring stays within the 7 by 7 widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    }

private:
    StatusIndicator &m_indicator;
};

} // namespace

StatusIndicator::StatusIndicator(SettingsOperationalStatus status, bool showsTitle, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
    , m_dot(new StatusDot(*this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    if (showsTitle) {
        m_title = new QLabel;
        m_title->setFont(scaledFont(font(), 0.92, QFont::Normal));
        SettingsColors::makeSecondary(*m_title);
        m_title->setAccessibleName(QString());
        layout->addWidget(m_title, 0, Qt::AlignVCenter);
    }
    // Comes last because it writes to the title label and the dot, which must exist by then.
    setStatus(status);
}

void StatusIndicator::setStatus(SettingsOperationalStatus status)
{
    m_status = status;
    setAccessibleName(QStringLiteral("Status: ") + title(status));
    if (m_title)
        m_title->setText(title(status));
    m_dot->update();
}

QColor StatusIndicator::color(SettingsOperationalStatus status)
{
    // The colour follows the style of the status, so statuses that share a style share a colour.
    switch (foregroundStyle(status)) {
    case SettingsStatusStyle::secondary:
        return QColor(142, 142, 147);
    case SettingsStatusStyle::orange:
        return QColor(255, 149, 0);
    case SettingsStatusStyle::green:
        return QColor(52, 199, 89);
    }
    // Reached only by a value outside the listed styles; the result is an invalid QColor.
    return {};
}

} // namespace Vorazar
