#pragma once

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace Vorazar {

// One preview panel's strip position and its live cards: the last offset and width the strip
// reported, and which card widget shows which window, so the window under a screen point can be
// found. The registry holds the widgets weakly. Main thread only.
class DockPreviewViewport {
public:
    explicit DockPreviewViewport(double contentOffset = 0, double width = 0)
        : contentOffset(contentOffset)
        , width(width)
    {
    }

    double contentOffset = 0;
    double width = 0;
    // Called after update() changed the offset or the width.
    std::function<void()> didChange;

    // Takes the id over for this widget, replacing any earlier one.
    void registerCard(QWidget *view, const QString &id);
    // Drops the id only while this very widget holds it.
    void unregisterCard(QWidget *view, const QString &id);
    // The card under a global point, counting only the part of each card that shows.
    std::optional<QString> windowID(const QPointF &globalPoint) const;
    // The strip's visible rectangle in its content: x is the offset.
    void update(const QRectF &bounds);

    qsizetype registeredCount() const { return m_cardViews.size(); }

private:
    QHash<QString, QPointer<QWidget>> m_cardViews;
};

} // namespace Vorazar
