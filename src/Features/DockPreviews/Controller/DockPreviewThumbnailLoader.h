#pragma once

#include "Core/Capture/WindowThumbnailCaptureResult.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/TaskSlot.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class DockPreviewScrollState;
class WindowListOverlayModel;

// Fills the thumbnails of one preview panel's cards: the cards in view first, at most a fixed
// number of captures at a time, and a fresh pass over the wanted cards every refresh delay so
// the images stay live while the panel shows. How a window is captured is the owner's business.
// Main thread only.
class DockPreviewThumbnailLoader {
public:
    using Capture = std::function<QCoro::Task<WindowThumbnailCaptureResult>(WindowDescriptor window)>;
    // Ends as cancelled when the token stops.
    using RefreshDelay = std::function<QCoro::Task<SleepResult>(std::stop_token token)>;

    static constexpr double defaultRefreshInterval = 2;

    // A bound below 1 allows one capture.
    DockPreviewThumbnailLoader(int maximumConcurrentCaptures, RefreshDelay refreshDelay, Capture capture);
    ~DockPreviewThumbnailLoader();
    DockPreviewThumbnailLoader(const DockPreviewThumbnailLoader &) = delete;
    DockPreviewThumbnailLoader &operator=(const DockPreviewThumbnailLoader &) = delete;

    // The default pause between passes: 2 s on the scheduler, which must outlive the loader.
    static RefreshDelay sleeping(Scheduler &scheduler, double seconds = defaultRefreshInterval);

    // Ends any earlier session and starts one for these cards; the model is held weakly.
    void start(QList<WindowDescriptor> windows, std::weak_ptr<WindowListOverlayModel> model,
               const DockPreviewScrollState &scrollState);
    // The cards wanted now changed (a scroll or resize): forget the deferred ones and schedule.
    void prioritize(const DockPreviewScrollState &scrollState);
    // Ends the session: in-flight results are dropped and all state is forgotten.
    void stop();

    int maximumConcurrentCaptures() const { return m_maximumConcurrentCaptures; }
    qsizetype inFlightCount() const { return m_tasks.size(); }
    bool isCapturing(const QString &id) const { return m_tasks.contains(id); }
    const QSet<QString> &completedIDs() const { return m_completedIDs; }
    const QSet<QString> &deferredIDs() const { return m_deferredIDs; }
    bool isRefreshing() const { return m_refreshTask.hasTask(); }
    const QUuid &generation() const { return m_generation; }

private:
    void schedule();
    QCoro::Task<> runRefreshLoop(Lifetime::Token alive, RefreshDelay refreshDelay, std::stop_token stop);
    QCoro::Task<> runCapture(Lifetime::Token alive, Capture capture, WindowDescriptor window, QUuid generation,
                             std::stop_token stop);

    Capture m_capture;
    int m_maximumConcurrentCaptures = 1;
    RefreshDelay m_refreshDelay;
    TaskSlot m_refreshTask;
    QUuid m_generation = QUuid::createUuid();
    std::weak_ptr<WindowListOverlayModel> m_model;
    QList<WindowDescriptor> m_windows;
    QList<int> m_requestedIndices;
    QSet<QString> m_completedIDs;
    QSet<QString> m_deferredIDs;
    QHash<QString, std::int64_t> m_lastRequestSequence;
    std::int64_t m_requestSequence = 0;
    QHash<QString, std::stop_source> m_tasks;
    // Coroutines that resume after the loader is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
