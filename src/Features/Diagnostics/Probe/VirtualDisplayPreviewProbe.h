#pragma once

#include "Shared/Published.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

namespace Platform {
class Displays;
class Permissions;
class VirtualDisplays;
class Workspace;
} // namespace Platform

class LogSink;
class Scheduler;
class WindowThumbnailCaptureCache;

// The development copy's experiment: does a minimised window, restored onto a temporary virtual
// monitor beyond every real display, give the window capture fresh content, without moving the
// user's windows, taking the focus or disturbing the display arrangement? It shows an orange
// test window there, minimises it, switches it to blue, captures it, restores it and captures
// until the blue frame shows; then it closes the window, removes the monitor and proves the
// arrangement is back. Main thread only.
class VirtualDisplayPreviewProbe : public QObject {
    Q_OBJECT
public:
    struct Result {
        // None: the capture while minimised gave nothing.
        std::optional<QImage> minimizedImage;
        QImage refreshedImage;
        bool focusWasPreserved = true;
    };

    // Whether a temporary display of this process may still be online; while it is, no run
    // starts. One per process, owned by the application controller and shared by its probes.
    struct ActiveLatch {
        bool active = false;
    };

    struct Environment {
        // None: the platform has no virtual displays (X11); a run ends `unavailable`.
        Platform::VirtualDisplays *virtualDisplays = nullptr;
        const Platform::Displays &displays;
        Platform::Workspace &workspace;
        Platform::Permissions &permissions;
        Scheduler &scheduler;
        // A new thumbnail cache per run, shared with nobody.
        std::function<std::shared_ptr<WindowThumbnailCaptureCache>()> makeCache;
        bool isDevelopment = false;
        std::shared_ptr<ActiveLatch> latch;
        // Where the experiment logs; none: nowhere.
        LogSink *log = nullptr;
        std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
    };

    static constexpr double readinessPollInterval = 0.05;
    static constexpr int readinessAttempts = 40;
    static constexpr double windowSettleTime = 0.25;
    static constexpr double minimizeSettleTime = 0.25;
    static constexpr int restoreAttempts = 8;
    static constexpr double restorePause = 0.1;
    static constexpr int cleanupPolls = 100;
    static constexpr double cleanupPollInterval = 0.05;
    static constexpr double windowWidth = 640;
    static constexpr double windowHeight = 400;
    static constexpr double windowInset = 100;
    // The fixed subsystem the experiment logs under, not read from the running copy.
    static constexpr char logSubsystem[] = "app.vorazar.Vorazar.Dev";
    static constexpr char logCategory[] = "VirtualDisplayPreviewProbe";

    explicit VirtualDisplayPreviewProbe(Environment environment, QObject *parent = nullptr);
    ~VirtualDisplayPreviewProbe() override;

    Published<bool> isRunning{false};
    Published<QString> message{QStringLiteral("No experiment has run.")};
    Published<std::optional<Result>> result;

    // Begins a run unless one is running or a display may still be online; returns at once.
    void start();
    // Cancels the running run, which then cleans up; nothing otherwise.
    void cancel();

    // Whether the image shows the blue frame at (width / 2, height * 3 / 4).
    static bool hasNewFrame(const QImage &image);

    class Resources;

private:
    static QCoro::Task<> run(QPointer<VirtualDisplayPreviewProbe> probe, std::shared_ptr<Resources> resources,
                             std::shared_ptr<ActiveLatch> latch, std::stop_token token);

    Environment m_environment;
    std::optional<std::stop_source> m_task;
};

// Makes an experiment under `parent`; every probe of one factory shares its active latch.
using VirtualDisplayProbeFactory = std::function<std::unique_ptr<VirtualDisplayPreviewProbe>(QObject *parent)>;

} // namespace Vorazar
