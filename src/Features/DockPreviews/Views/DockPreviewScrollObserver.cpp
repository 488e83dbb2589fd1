/*
 * Every trigger, whether a signal of the horizontal scroll bar or an event of the viewport or
 * content, ends in schedulePublish, which queues publishOffset on the event loop. That method
 * first puts a pending offset back if there is room for it, then compares the visible rectangle
 * with the last one reported and calls the callbacks on a difference. Several triggers in one turn
 * queue several calls, but the later ones find equal bounds and stop.
 */
#include "Features/DockPreviews/Views/DockPreviewScrollObserver.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace Vorazar {

DockPreviewScrollObserver::DockPreviewScrollObserver(double restorationOffset, OffsetChanged offsetChanged,
                                                     ViewportChanged viewportChanged, QObject *parent)
    : QObject(parent)
    , m_offsetChanged(std::move(offsetChanged))
    , m_viewportChanged(std::move(viewportChanged))
{
    if (restorationOffset > 0)
        m_pendingRestorationOffset = restorationOffset;
}

DockPreviewScrollObserver::~DockPreviewScrollObserver() { stopObserving(); }

void DockPreviewScrollObserver::setCallbacks(OffsetChanged offsetChanged, ViewportChanged viewportChanged)
{
    m_offsetChanged = std::move(offsetChanged);
    m_viewportChanged = std::move(viewportChanged);
    // Observing the same area again just queues a publication, so new callbacks hear nothing until
    // the bounds differ from those last reported.
    observe(m_observed);
}

void DockPreviewScrollObserver::observe(QScrollArea *area)
{
    if (!area) {
        stopObserving();
        return;
    }
    if (area != m_observed) {
        stopObserving();
        m_observed = area;
        QScrollBar *bar = area->horizontalScrollBar();
        m_valueConnection = connect(bar, &QScrollBar::valueChanged, this, [this] { schedulePublish(); });
        m_rangeConnection = connect(bar, &QScrollBar::rangeChanged, this, [this] { schedulePublish(); });
        area->viewport()->installEventFilter(this);
        if (area->widget())
            area->widget()->installEventFilter(this);
    }
    schedulePublish();
}

void DockPreviewScrollObserver::stopObserving()
{
    // A QPointer turns null when its area is destroyed, so in that case the filters are skipped
    // and the rest is still cleared.
    if (m_observed) {
        m_observed->viewport()->removeEventFilter(this);
        if (m_observed->widget())
            m_observed->widget()->removeEventFilter(this);
    }
    disconnect(m_valueConnection);
    disconnect(m_rangeConnection);
    m_observed = nullptr;
    // Forgetting the old bounds makes the next area report itself even if its rectangle is equal.
    m_lastReportedBounds.reset();
}

bool DockPreviewScrollObserver::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
        schedulePublish();
    // False lets the event go on to the watched widget.
    return false;
}

void DockPreviewScrollObserver::schedulePublish()
{
    // Each change asks for one publication on a later turn, after the layout or scroll step.
    QMetaObject::invokeMethod(
        this, [this] { publishOffset(); }, Qt::QueuedConnection);
}

void DockPreviewScrollObserver::publishOffset()
{
    // A queued call can arrive after stopObserving or after the area is gone.
    QScrollArea *area = m_observed;
    if (!area)
        return;
    QScrollBar *bar = area->horizontalScrollBar();
    const QWidget *content = area->widget();
    const int clipWidth = area->viewport()->width();
    if (m_pendingRestorationOffset && content && content->width() > 0 && clipWidth > 0) {
        // Content 900 wide in a viewport of 600 gives a maximum of 300, so a pending offset of 450
        // lands on 300.
        const int maximum = std::max(0, content->width() - clipWidth);
        const int x = std::min(maximum, std::max(0, int(*m_pendingRestorationOffset)));
        // Cleared before the bar moves: the restoration happens once, and later scrolling is left
        // alone.
        m_pendingRestorationOffset.reset();
        if (bar->maximum() < maximum)
            bar->setRange(0, maximum); // the area updates its range on its own turn
        bar->setValue(x);
    }
    const QRectF bounds(bar->value(), area->verticalScrollBar()->value(), clipWidth, area->viewport()->height());
    if (m_lastReportedBounds == bounds)
        return;
    const std::optional<QRectF> previous = std::exchange(m_lastReportedBounds, bounds);
    if ((!previous || previous->x() != bounds.x()) && m_offsetChanged)
        m_offsetChanged(bounds.x());
    if (m_viewportChanged)
        m_viewportChanged(bounds);
}

} // namespace Vorazar
