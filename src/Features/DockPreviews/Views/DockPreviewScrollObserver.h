#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QScrollArea;

namespace Vorazar {

// Watches a card strip's scroll area: reports its horizontal offset and its visible rectangle
// (x the offset, the viewport's size) from a queued call after each scroll or resize, only when
// they changed, and puts a remembered offset back once both the content and the viewport have a
// width. Main thread only.
class DockPreviewScrollObserver final : public QObject {
    Q_OBJECT
public:
    using OffsetChanged = std::function<void(double offset)>;
    using ViewportChanged = std::function<void(const QRectF &bounds)>;

    DockPreviewScrollObserver(double restorationOffset, OffsetChanged offsetChanged, ViewportChanged viewportChanged,
                              QObject *parent = nullptr);
    ~DockPreviewScrollObserver() override;

    // Starts watching this area (or none), dropping the one watched before.
    void observe(QScrollArea *area);
    void stopObserving();
    void setCallbacks(OffsetChanged offsetChanged, ViewportChanged viewportChanged);

    std::optional<double> pendingRestorationOffset() const { return m_pendingRestorationOffset; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedulePublish();
    void publishOffset();

    OffsetChanged m_offsetChanged;
    ViewportChanged m_viewportChanged;
    QPointer<QScrollArea> m_observed;
    std::optional<QRectF> m_lastReportedBounds;
    std::optional<double> m_pendingRestorationOffset;
    QMetaObject::Connection m_valueConnection;
    QMetaObject::Connection m_rangeConnection;
};

} // namespace Vorazar
