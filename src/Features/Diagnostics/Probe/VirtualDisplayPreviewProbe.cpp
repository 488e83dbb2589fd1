/*
 * Runs an experiment: can a window that was minimized on a temporary virtual display be captured
 * with new content once restored there? start() checks the conditions and launches run(), which
 * hands the prepare, capture and cleanup steps of one Resources object to
 * VirtualDisplayProbeTransaction and turns the outcome into result and message. The steps share
 * the arrangement recorded by prepare and compare the displays with it again and again. The run
 * owns its resources and holds the probe only weakly, so it can go on after the probe is deleted.
 */
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"

#include "Core/Capture/VirtualCaptureDisplay.h"
#include "Core/Capture/VirtualDisplayProbeCaptureWaiter.h"
#include "Core/Capture/VirtualDisplayProbeTransaction.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/Diagnostics/Probe/ProbeContentView.h"
#include "Platform/Displays.h"
#include "Platform/Permissions.h"
#include "Platform/Workspace.h"
#include "Shared/Logging.h"
#include "Shared/Scheduler.h"

#include <QHash>

namespace Vorazar {

namespace {

using Failure = VirtualDisplayProbeFailure;
template <typename T>
using ProbeStep = VirtualDisplayProbeTransaction::Outcome<T>;

std::unexpected<VirtualDisplayProbeError> probeFailure(Failure failure) { return std::unexpected(probeError(failure)); }
std::unexpected<VirtualDisplayProbeError> probeCancelled()
{
    return std::unexpected(VirtualDisplayProbeError::cancellation());
}

} // namespace

// Everything one run creates; held by the run's task, released when it ends.
class VirtualDisplayPreviewProbe::Resources {
public:
    // The cache initializer reads the parameter because cache is declared, and so set up, before
    // m_environment.
    Resources(const Environment &environment)
        : cache(environment.makeCache ? environment.makeCache() : nullptr)
        , m_environment(environment)
        , m_geometry(environment.displays)
    {
        if (environment.log)
            m_logger.emplace(*environment.log, QString::fromLatin1(logSubsystem), QString::fromLatin1(logCategory),
                             environment.now);
    }

    std::unique_ptr<VirtualCaptureDisplay> display;
    // Stays set after cleanup releases display, so that displayIsStillOnline() can go on looking
    // for it.
    std::optional<std::uint32_t> displayID;
    std::unique_ptr<ProbePanel> window;
    std::shared_ptr<WindowThumbnailCaptureCache> cache;
    // The displays present before the virtual one was made, with their bounds in accessibility
    // space; verifyTopology() compares against these.
    QHash<std::uint32_t, Rect> originalDisplays;
    // 0 until prepare has run, or when there is no main display; cleanup then skips the
    // comparison.
    std::uint32_t originalMainDisplay = 0;
    std::optional<std::int32_t> originalForegroundPID;

    bool displayIsStillOnline() const
    {
        // Without an ID no display was made, so none can be left over.
        if (!displayID)
            return false;
        const auto online = m_geometry.onlineDisplayIDs();
        // An unreadable list counts as still online: the display is reported gone only when a list
        // without it was actually read.
        return !online || online->contains(*displayID);
    }

    // Compares optionals, so no frontmost application before and none now also counts as
    // preserved.
    bool focusWasPreserved() const { return m_environment.workspace.frontmostApplication() == originalForegroundPID; }

    void logError(const QString &text) const
    {
        if (m_logger)
            m_logger->error(text);
    }
    void logNotice(const QString &text) const
    {
        if (m_logger)
            m_logger->notice(text);
    }

    QCoro::Task<ProbeStep<void>> prepare(std::stop_token token)
    {
        // The arrangement and the foreground application are recorded before the display is
        // created. Afterwards the virtual display would be among the originals, and cleanup would
        // find it missing.
        originalMainDisplay = m_environment.displays.mainDisplayID().value_or(0);
        for (const ScreenGeometry::Snapshot &snapshot : m_geometry.snapshots())
            if (snapshot.displayID)
                originalDisplays.insert(*snapshot.displayID, bounds(*snapshot.displayID).value_or(Rect()));
        originalForegroundPID = m_environment.workspace.frontmostApplication();

        const auto created = createDisplay();
        if (!created)
            co_return std::unexpected(created.error());

        // Success takes at least two looks: the first one that finds the display ready places it,
        // and a later one must find it ready again at its new place. If look 0 places it, look 1
        // can leave the loop at the earliest.
        bool placed = false;
        bool ready = false;
        for (int attempt = 0; attempt < readinessAttempts; ++attempt) {
            if (token.stop_requested())
                co_return probeCancelled();
            const auto online = m_geometry.onlineDisplayIDs();
            // Online is not enough; the display must also be found as a screen that can be
            // captured.
            ready = online && online->contains(*created) && m_geometry.captureScreen(*created);
            if (ready && placed)
                break;
            if (ready) {
                if (!display->placeBeyond(originalDisplays.values()))
                    co_return probeFailure(Failure::configurationFailed);
                placed = true;
            }
            // Reset so that a loop that runs out right after placing the display ends as
            // displayNotReady and not as a success.
            ready = false;
            if (co_await m_environment.scheduler.sleep(readinessPollInterval, token) == SleepResult::cancelled)
                co_return probeCancelled();
        }
        if (!ready)
            co_return probeFailure(Failure::displayNotReady);
        // Adding and placing the display may have moved the real ones; the run ends here before a
        // window is shown.
        if (const auto verified = verifyTopology(); !verified)
            co_return std::unexpected(verified.error());

        // The test window, 100 points inside the virtual display's lower left corner.
        const Rect displayBounds = bounds(*created).value_or(Rect());
        // Cocoa coordinates grow upwards, so adding the inset to minY moves the window up from the
        // lower edge.
        const Rect cocoa = ScreenGeometry::cocoaRect(displayBounds, m_geometry.primaryHeight());
        const Rect content{cocoa.minX() + windowInset, cocoa.minY() + windowInset, windowWidth, windowHeight};
        if (!m_environment.virtualDisplays)
            co_return probeFailure(Failure::captureFailed);
        window = std::make_unique<ProbePanel>(
            m_environment.virtualDisplays->makePanel(content, QStringLiteral("Vorazar virtual-display experiment")),
            std::make_unique<ProbeContentView>(Rect{0, 0, windowWidth, windowHeight}));
        window->window().orderFrontRegardless();

        if (co_await m_environment.scheduler.sleep(windowSettleTime, token) == SleepResult::cancelled)
            co_return probeCancelled();
        // Looked at again because the arrangement can change during the sleep.
        if (const auto verified = verifyTopology(); !verified)
            co_return std::unexpected(verified.error());
        co_return ProbeStep<void>{};
    }

    QCoro::Task<ProbeStep<Result>> capture(std::stop_token token)
    {
        if (!window || !window->contentView())
            co_return probeFailure(Failure::captureFailed);
        // Minimized while still orange, so that a blue picture can only come from drawing done
        // after this point.
        window->window().miniaturize();
        if (co_await m_environment.scheduler.sleep(minimizeSettleTime, token) == SleepResult::cancelled)
            co_return probeCancelled();
        if (const auto verified = verifyTopology(); !verified)
            co_return std::unexpected(verified.error());
        if (!window->window().isMiniaturized()) {
            logError(QStringLiteral("Disposable panel did not minimize"));
            co_return probeFailure(Failure::captureFailed);
        }
        // The blue frame nobody has seen yet.
        window->contentView()->showsNewFrame = true;
        // The flag alone changes nothing on the window; this hands over the blue picture while it
        // is minimized.
        window->setNeedsDisplay();
        // May be empty: a failed capture of the minimized window does not end the run, and the
        // result carries it as it is.
        const std::optional<QImage> minimizedImage = co_await snapshot(true, token);
        // snapshot() returns nothing for several reasons, so the token is asked first; otherwise a
        // cancelled capture could be taken for a missing picture.
        if (token.stop_requested())
            co_return probeCancelled();
        if (const auto verified = verifyTopology(); !verified)
            co_return std::unexpected(verified.error());
        if (!window)
            co_return probeFailure(Failure::captureFailed);
        // Back on the virtual display, outside every real display.
        window->window().deminiaturize();
        window->window().orderFrontRegardless();

        // Each round waits, checks the arrangement and takes a picture. A missing picture ends the
        // run at once, while one that is still orange leads to the next round, until the attempts
        // run out as staleFrame.
        for (int attempt = 0; attempt < restoreAttempts; ++attempt) {
            if (co_await m_environment.scheduler.sleep(restorePause, token) == SleepResult::cancelled)
                co_return probeCancelled();
            if (const auto verified = verifyTopology(); !verified)
                co_return std::unexpected(verified.error());
            const std::optional<QImage> image = co_await snapshot(false, token);
            if (token.stop_requested())
                co_return probeCancelled();
            if (!image)
                co_return probeFailure(Failure::captureFailed);
            if (hasNewFrame(*image)) {
                logNotice(QStringLiteral("Captured fresh blue test frame"));
                // The capture was awaited, so the arrangement is checked once more before the
                // picture counts as a success.
                if (const auto verified = verifyTopology(); !verified)
                    co_return std::unexpected(verified.error());
                // The focus value is provisional; run() replaces it with a reading taken after
                // cleanup.
                co_return Result{minimizedImage, *image, focusWasPreserved()};
            }
        }
        co_return probeFailure(Failure::staleFrame);
    }

    // Never fails; false when the display did not go or the arrangement is not back.
    QCoro::Task<bool> cleanup()
    {
        // This step takes no stop token, and its sleeps get none, so a cancelled run still removes
        // what it made.
        if (cache)
            cache->invalidateAll();
        // Moving the pointer out empties the member first. The window is closed before the display
        // it stands on is disconnected.
        if (auto closing = std::move(window))
            closing->close();
        if (display) {
            display->disconnect();
            display.reset();
        }
        bool gone = false;
        // Disconnecting may take effect later, so the list of online displays is polled. With no
        // display made, the first look already succeeds.
        for (int look = 0; look < cleanupPolls; ++look) {
            if (!displayIsStillOnline()) {
                gone = true;
                break;
            }
            co_await m_environment.scheduler.sleep(cleanupPollInterval);
        }
        if (!gone) {
            logError(QStringLiteral("Temporary display still online at cleanup deadline"));
            co_return false;
        }
        if (originalMainDisplay == 0)
            co_return true; // cancelled before anything was recorded
        // With the virtual display gone, the main display and the original bounds must be exactly
        // as recorded.
        if (!verifyTopology()) {
            logError(QStringLiteral("Cleanup topology mismatch main=%1")
                         .arg(m_environment.displays.mainDisplayID().value_or(0)));
            co_return false;
        }
        co_return true;
    }

private:
    std::expected<std::uint32_t, VirtualDisplayProbeError> createDisplay()
    {
        auto made = VirtualCaptureDisplay::make(m_environment.virtualDisplays, m_environment.isDevelopment);
        if (!made)
            return probeFailure(made.error());
        // Display and ID are stored before activation, so a display that fails to activate can
        // still be disconnected and looked for by cleanup.
        display = std::move(*made);
        displayID = display->displayID();
        if (const auto activated = display->activate(); !activated)
            return probeFailure(activated.error()); // the display stays, for cleanup to remove
        return *displayID;
    }

    // A display's bounds in global display coordinates (accessibility space).
    std::optional<Rect> bounds(std::uint32_t id) const
    {
        // The primary screen's height is needed to flip a Cocoa frame into accessibility space. An
        // ID that no screen has gives nothing.
        const double height = m_geometry.primaryHeight();
        for (const Platform::Screen &screen : m_environment.displays.screens())
            if (screen.displayID == id)
                return ScreenGeometry::accessibilityRect(screen.frame, height);
        return std::nullopt;
    }

    // Passes when the main display is the same and each original display is online with equal
    // bounds. Additional displays are ignored, so the virtual one does not count as a change.
    std::expected<void, VirtualDisplayProbeError> verifyTopology() const
    {
        if (m_environment.displays.mainDisplayID().value_or(0) != originalMainDisplay)
            return probeFailure(Failure::topologyChanged);
        const auto online = m_geometry.onlineDisplayIDs();
        // An unreadable list counts as a change, since the arrangement cannot be confirmed without
        // it.
        if (!online)
            return probeFailure(Failure::topologyChanged);
        // bounds() gives nothing for a display without a screen, which never equals a recorded
        // rectangle, so that is a change too.
        for (auto it = originalDisplays.begin(); it != originalDisplays.end(); ++it)
            if (!online->contains(it.key()) || bounds(it.key()) != it.value())
                return probeFailure(Failure::topologyChanged);
        return {};
    }

    QCoro::Task<std::optional<QImage>> snapshot(bool minimized, std::stop_token token)
    {
        // Nothing can be captured without a window or when the environment supplied no cache; the
        // caller decides whether that is a failure.
        if (!window || !cache)
            co_return std::nullopt;
        cache->invalidateAll(); // every snapshot is a new capture
        WindowDescriptor descriptor;
        descriptor.id = QStringLiteral("virtual-display-probe");
        descriptor.processIdentifier = m_environment.workspace.currentProcessIdentifier();
        descriptor.appName = QStringLiteral("Vorazar Dev");
        descriptor.bundleIdentifier = QString::fromLatin1(logSubsystem);
        descriptor.title = QStringLiteral("Capture experiment");
        // Read from the window at each snapshot and converted, because the window reports a Cocoa
        // frame.
        descriptor.frame = ScreenGeometry::accessibilityRect(window->window().frame(), m_geometry.primaryHeight());
        descriptor.isMinimized = minimized;
        descriptor.windowID = window->window().windowNumber();
        // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
        VirtualDisplayProbeCaptureWaiter<QImage> waiter;
        // The closure owns a cache pointer and a copy of the descriptor and does not touch this
        // object, so it does not depend on Resources staying alive.
        VirtualDisplayProbeCaptureWaiter<QImage>::Capture capture = [cache = cache, descriptor](std::stop_token) {
            return captureImage(cache, descriptor);
        };
        VirtualDisplayProbeCaptureWaiter<QImage>::Timeout timeout =
            VirtualDisplayProbeCaptureWaiter<QImage>::defaultTimeout(m_environment.scheduler);
        std::optional<QImage> image = co_await waiter.wait(std::move(capture), std::move(timeout), token);
        co_return image;
    }

    // Static and with parameters by value: they are kept in the coroutine's own frame, where
    // references into the calling closure could dangle after a suspension.
    static QCoro::Task<std::optional<QImage>> captureImage(std::shared_ptr<WindowThumbnailCaptureCache> cache,
                                                           WindowDescriptor descriptor)
    {
        const WindowThumbnailCaptureResult result = co_await cache->snapshotResult(descriptor, Size{320, 200}, 2);
        co_return result.image();
    }

    // A copy: the probe may go while its run goes on.
    Environment m_environment;
    ScreenGeometry m_geometry;
    // Empty when the environment has no log; logError and logNotice then do nothing.
    std::optional<Logger> m_logger;
};

VirtualDisplayPreviewProbe::VirtualDisplayPreviewProbe(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // A latch passed in can be shared by several probes, so that a run of one blocks the others;
    // without one the probe gets its own.
    if (!m_environment.latch)
        m_environment.latch = std::make_shared<ActiveLatch>();
}

VirtualDisplayPreviewProbe::~VirtualDisplayPreviewProbe() = default;

void VirtualDisplayPreviewProbe::start()
{
    // Refused silently, leaving message as it was. The latch can still be set after isRunning is
    // false, when the last run could not confirm that its display had gone.
    if (isRunning.value() || m_environment.latch->active)
        return;
    if (!m_environment.isDevelopment) {
        message = Vorazar::message(Failure::developmentOnly);
        return;
    }
    if (!m_environment.permissions.isScreenCaptureAllowed()) {
        message = Vorazar::message(Failure::permissionRequired);
        return;
    }
    // State is set before run() is called, because a QCoro task starts at once and runs in this
    // call up to its first suspension.
    m_environment.latch->active = true;
    isRunning = true;
    result = std::nullopt;
    message = QStringLiteral("Creating a temporary display and disposable window…");
    auto resources = std::make_shared<Resources>(m_environment);
    // A new stop source for each run; a stop requested on an old one cannot be taken back.
    m_task.emplace();
    // The returned task is not kept. The coroutine goes on without it and owns what it needs
    // through its parameters.
    run(QPointer(this), std::move(resources), m_environment.latch, m_task->get_token());
}

void VirtualDisplayPreviewProbe::cancel()
{
    // Only a request: the run notices it at its next check or sleep and still goes through
    // cleanup. Between runs there is no stop source and nothing happens.
    if (m_task)
        m_task->request_stop();
}

QCoro::Task<> VirtualDisplayPreviewProbe::run(QPointer<VirtualDisplayPreviewProbe> probe,
                                              std::shared_ptr<Resources> resources, std::shared_ptr<ActiveLatch> latch,
                                              std::stop_token token)
{
    // The steps can use a plain pointer because the resources parameter lives in this coroutine's
    // frame until the run ends.
    Resources *r = resources.get();
    VirtualDisplayProbeTransaction::Prepare prepare = [r, token] { return r->prepare(token); };
    VirtualDisplayProbeTransaction::Capture<Result> capture = [r, token] { return r->capture(token); };
    VirtualDisplayProbeTransaction::Cleanup cleanup = [r] { return r->cleanup(); };
    const auto outcome = co_await VirtualDisplayProbeTransaction::run<Result>(std::move(prepare), std::move(capture),
                                                                              std::move(cleanup), token);
    if (outcome) {
        // Focus as it is after cleanup, not as the capture saw it.
        const bool focus = resources->focusWasPreserved();
        // The probe may have been deleted during the wait, so the weak pointer is tested before
        // each use.
        if (probe) {
            probe->result = Result{outcome->minimizedImage, outcome->refreshedImage, focus};
            probe->message = focus ? QStringLiteral("Fresh offscreen content captured. Focus and display arrangement "
                                                    "were preserved.")
                                   : QStringLiteral("Fresh offscreen content captured. The foreground application "
                                                    "changed during the experiment.");
        }
    } else if (outcome.error().isCancellation()) {
        if (probe)
            probe->message = QStringLiteral("Experiment cancelled and temporary resources removed.");
    } else {
        // Relies on an error that is no cancellation carrying a failure.
        const Failure failure = *outcome.error().failure;
        resources->logError(QStringLiteral("Experiment failed: %1").arg(toString(failure)));
        if (probe)
            probe->message = Vorazar::message(failure);
    }
    // Done even when the probe is gone, since others may share the latch. It opens only when the
    // display is known to be offline; otherwise further starts stay blocked.
    latch->active = resources->displayIsStillOnline();
    if (probe) {
        probe->isRunning = false;
        probe->m_task.reset();
    }
}

bool VirtualDisplayPreviewProbe::hasNewFrame(const QImage &image)
{
    if (image.isNull())
        return false;
    // One pixel at half the width and three quarters of the height, below the label, which ends at
    // the middle line: (160, 150) in a 320 by 200 picture.
    const int x = image.width() / 2;
    const int y = (image.height() * 3) / 4;
    if (!image.valid(x, y))
        return false;
    const QColor color = image.pixelColor(x, y).toRgb();
    // The blue frame gives 0.9 against 0.05 and passes; the orange one gives 0.05 against 0.95 and
    // fails. White, black and grey fail as well, their two channels being equal. The margin leaves
    // room for colour shifts in the capture.
    return color.blueF() > color.redF() + 0.3f;
}

} // namespace Vorazar
