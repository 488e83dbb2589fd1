#include "Core/Overlays/LayerView.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Shared/DevicePixels.h"

#include <QPaintEvent>
#include <QPainter>

namespace Vorazar {

LayerView::LayerView(LayerHost &host, QWidget *parent, std::shared_ptr<LayerPaintSpares> paintSpares)
    : QWidget(parent)
    , m_host(host)
    , m_cache(std::move(paintSpares))
{
    // Embedded, what lies under the view shows wherever no layer paints.
    setAttribute(host.isEmbedded() ? Qt::WA_TranslucentBackground : Qt::WA_OpaquePaintEvent);
    m_host.setFrameHandler([this](double t) { present(t); });
}

LayerView::~LayerView() { m_host.setFrameHandler({}); }

double LayerView::rootScale() const { return m_host.isEmbedded() ? 1 : devicePixelRatioF(); }

QRect LayerView::rootRect() const
{
    if (m_host.isEmbedded() || rootScale() == 1)
        return rect();
    const Rect frame = m_host.panel().frame();
    return QRect(0, 0, int(frame.width()), int(frame.height()));
}

QRect LayerView::logicalRect(const QRect &root) const
{
    const double scale = rootScale();
    return scale == 1 ? root : logicalCover(root, scale);
}

void LayerView::present(double targetTime)
{
    m_time = targetTime;
    const QRect bounds = rootRect();
    const QRegion changed = m_painter.changedArea(m_host.rootLayer(), targetTime, bounds.height()) & bounds;
    // Only the areas that changed (each moved layer's old and new place), not the rectangle
    // around them: layers spread over the display would repaint all of it every frame.
    if (changed.isEmpty())
        return;
    if (rootScale() == 1) {
        repaint(changed);
        return;
    }
    QRegion logical;
    for (const QRect &area : changed)
        logical += logicalRect(area);
    repaint(logical);
}

QRegion LayerView::opaqueRegion() const
{
    const QRect bounds = rootRect();
    if (!m_host.isEmbedded() && m_host.panel().backgroundColor().alphaF() >= 0.5)
        return bounds;
    return LayerPainter::opaqueArea(m_host.rootLayer(), m_host.mediaTime(), bounds.height()) & bounds;
}

void LayerView::hideEvent(QHideEvent *event)
{
    m_cache.clear();
    QWidget::hideEvent(event);
}

void LayerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // On a panel, one root point is one device pixel whatever Qt's scale.
    const double scale = rootScale();
    QRegion region = event->region();
    if (scale != 1) {
        painter.scale(1 / scale, 1 / scale);
        QRegion root;
        for (const QRect &area : region)
            root += QRect(area.topLeft() * scale, area.size() * scale);
        region = root;
    }
    const int rootHeight = rootRect().height();
    // The panel's own background lies under the layers: clear on every overlay panel, so the
    // desktop shows wherever no layer paints. Embedded, the parent has painted what lies under.
    if (!m_host.isEmbedded()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &area : region)
            painter.fillRect(area, m_host.panel().backgroundColor());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    LayerPainter::paint(painter, m_host.rootLayer(), m_time, rootHeight, &m_cache, region);
}

} // namespace Vorazar
