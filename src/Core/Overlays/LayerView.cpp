#include "Core/Overlays/LayerView.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"

#include <QPaintEvent>
#include <QPainter>

namespace Vorazar {

LayerView::LayerView(LayerHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    // Embedded, what lies under the view shows wherever no layer paints.
    setAttribute(host.isEmbedded() ? Qt::WA_TranslucentBackground : Qt::WA_OpaquePaintEvent);
    m_host.setFrameHandler([this](double t) { present(t); });
}

LayerView::~LayerView()
{
    m_host.setFrameHandler({});
}

void LayerView::present(double targetTime)
{
    m_time = targetTime;
    const QRegion changed = m_painter.changedArea(m_host.rootLayer(), targetTime, height()) & rect();
    // One rectangle, so the frame reaches the window server in one piece: a region goes out a
    // rectangle at a time, and a compositing manager that repaints between two of them shows
    // half a frame (a layer drawn at its new place while its old place is already cleared).
    if (!changed.isEmpty())
        repaint(changed.boundingRect());
}

QRegion LayerView::opaqueRegion() const
{
    if (!m_host.isEmbedded() && m_host.panel().backgroundColor().alphaF() >= 0.5)
        return rect();
    return LayerPainter::opaqueArea(m_host.rootLayer(), m_host.mediaTime(), height()) & rect();
}

void LayerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The panel's own background lies under the layers: clear on every overlay panel, so the
    // desktop shows wherever no layer paints. Embedded, the parent has painted what lies under.
    if (!m_host.isEmbedded()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &area : event->region())
            painter.fillRect(area, m_host.panel().backgroundColor());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    LayerPainter::paint(painter, m_host.rootLayer(), m_time, height(), &m_cache, event->region());
}

} // namespace Vorazar
