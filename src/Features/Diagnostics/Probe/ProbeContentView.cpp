/*
 * Paints the probe's test picture and hands it to the platform window. The view draws into an
 * image of its own size, and ProbePanel passes that image on. Changing showsNewFrame alone does
 * not reach the window; setNeedsDisplay() must follow.
 */
#include "Features/Diagnostics/Probe/ProbeContentView.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace Vorazar {

QString ProbeContentView::label() const
{
    return showsNewFrame ? QStringLiteral("New frame after offscreen restore")
                         : QStringLiteral("Frame before minimization");
}

void ProbeContentView::draw(QPainter &painter) const
{
    const QRectF bounds(0, 0, m_frame.width(), m_frame.height());
    painter.fillRect(bounds, showsNewFrame ? afterColor : beforeColor);
    QFont font;
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The label's lower left at (30, middle): the text rises from the middle line.
    const QFontMetricsF metrics(font);
    // drawText takes the baseline, so the descent is subtracted: at height 200 and descent 6 the
    // baseline lies at 94 and the text ends at 100.
    painter.drawText(QPointF(30, bounds.center().y() - metrics.descent()), label());
}

QImage ProbeContentView::picture() const
{
    // Rounded up so that a fractional size loses no edge: 100.5 becomes 101 pixels.
    QImage image(QSize(int(std::ceil(m_frame.width())), int(std::ceil(m_frame.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size holds undefined pixels until filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

ProbePanel::ProbePanel(std::unique_ptr<Platform::VirtualDisplays::Panel> window,
                       std::unique_ptr<ProbeContentView> contentView)
    : m_window(std::move(window))
    , m_contentView(std::move(contentView))
{
    // Gives the window its first picture, before it is ordered front.
    setNeedsDisplay();
}

ProbePanel::~ProbePanel() { close(); }

void ProbePanel::setNeedsDisplay()
{
    if (m_window && m_contentView)
        m_window->setPicture(m_contentView->picture());
}

void ProbePanel::close()
{
    if (m_window)
        m_window->close();
}

} // namespace Vorazar
