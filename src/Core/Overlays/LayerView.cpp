#include "Core/Overlays/LayerView.h"

#include "Core/Overlays/LayerHost.h"

#include <QPaintEvent>
#include <QPainter>

namespace Vorazar {

LayerView::LayerView(LayerHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    if (!changed.isEmpty())
        update(changed);
}

void LayerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    LayerPainter::paint(painter, m_host.rootLayer(), m_time, height());
}

} // namespace Vorazar
