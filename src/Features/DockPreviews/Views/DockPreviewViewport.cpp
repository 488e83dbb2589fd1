/*
 * Maps card widgets to window ids so that a global point can be resolved to the window whose card
 * shows there, and passes changes of the strip's offset or width on to a single listener.
 */
#include "Features/DockPreviews/Views/DockPreviewViewport.h"

#include <QRegion>

namespace Vorazar {

void DockPreviewViewport::registerCard(QWidget *view, const QString &id)
{
    m_cardViews.insert(id, QPointer<QWidget>(view));
}

void DockPreviewViewport::unregisterCard(QWidget *view, const QString &id)
{
    const auto entry = m_cardViews.constFind(id);
    // A gone widget's entry stays: only its own widget removes it, or a new one replaces it.
    if (entry != m_cardViews.cend() && entry->data() == view && view)
        m_cardViews.erase(entry);
}

std::optional<QString> DockPreviewViewport::windowID(const QPointF &globalPoint) const
{
    for (auto entry = m_cardViews.cbegin(); entry != m_cardViews.cend(); ++entry) {
        const QWidget *view = entry->data();
        if (!view || !view->isVisible())
            continue;
        // The visible region leaves out what the strip clips, so a card scrolled past the edge
        // does not match there.
        const QPoint local = view->mapFromGlobal(globalPoint).toPoint();
        if (view->rect().contains(local) && view->visibleRegion().contains(local))
            return entry.key();
    }
    return std::nullopt;
}

void DockPreviewViewport::update(const QRectF &bounds)
{
    // Only x and width count: bounds that differ in y or height alone call nothing.
    if (contentOffset == bounds.x() && width == bounds.width())
        return;
    contentOffset = bounds.x();
    width = bounds.width();
    if (didChange)
        didChange();
}

} // namespace Vorazar
