#pragma once

#include "Core/Accessibility/WindowAccessibilityTarget.h"
#include "Core/Windows/NativeWindowTilingPlacement.h"
#include "Core/Windows/WindowFinishedTransition.h"
#include "Core/Windows/WindowFrameTransitionRequest.h"
#include "Core/Windows/WindowServiceSettings.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyAnimationOutcome.h"
#include "Features/Animations/WindowProxyRetargetReservation.h"
#include "Features/Animations/WindowTransitionPolicy.h"
#include "Features/Diagnostics/WindowTransitionOutcome.h"
#include "Platform/AXValue.h"
#include "Shared/GuardedHandle.h"
#include "Shared/Lifetime.h"
#include "Shared/Logging.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class FrameAnimationSlot;
class Scheduler;
class ScreenGeometry;
class WindowAccessibilityExecutor;
class WindowProxyAnimationController;
class WindowProxyAnimationDriving;
struct WindowProxyAnimationCallbacks;
class WindowProxyCommitGating;
class WindowProxyPreparationTarget;
class WindowProxyTransitionHost;

namespace Platform {
class Accessibility;
class WindowServer;
} // namespace Platform

namespace Testing {
class WindowManagerServiceProbe;
class WindowProxyTransitionCoordinatorProbe;
} // namespace Testing

// The proxy transitions of the window service: a compositor candidate's run from its start to
// its report, the frames it commits under the proxy, its fallbacks, and the bookkeeping around
// it (the target a preparing proxy still accepts, the frames a commit wrote and nobody verified
// yet, the reservations of frozen proxies). A run is the current run of the service's
// frame-animation slot, and its bookkeeping is cleared with the slot. It reaches the service
// through its host (transitions and reports, the service's own frame writes). The proxy
// animation controller is the service's; the coordinator is handed it. Main thread only.
//
// Its operations live in files by concern:
//   WindowProxyTransition.cpp  the run: the controller's motion, its outcome, its report
//   WindowProxyFrameCommit.cpp  writing the real frame under the proxy's stage
//   WindowProxyFallback.cpp    placing the window another way when the proxy failed
class WindowProxyTransitionCoordinator {
    // Tests reach the state a run leaves behind through these.
    friend class Testing::WindowManagerServiceProbe;
    friend class Testing::WindowProxyTransitionCoordinatorProbe;

public:
    // What the coordinator reads and writes windows with; each must outlive it.
    struct System {
        Platform::Accessibility &accessibility;
        Platform::WindowServer &windowServer;
        Scheduler &scheduler;
        const ScreenGeometry &screenGeometry;
        const WindowServiceSettings &preferences;
        // Reads and writes the frames of runs.
        std::shared_ptr<WindowAccessibilityExecutor> compositorAccessibility;
        // Opens the frame-write sessions of runs.
        std::shared_ptr<WindowAccessibilityExecutor> frameTransactions;
    };
    // The proxy animation controller (none: no retargets, no warm-up) and what runs and gates
    // the proxy animations in its place (none: no proxy runs, no commits).
    struct Proxy {
        std::shared_ptr<WindowProxyAnimationController> controller;
        std::shared_ptr<WindowProxyAnimationDriving> driver;
        std::shared_ptr<WindowProxyCommitGating> commitGate;
    };

    // `lifetime` expires when the host's destruction begins; the runs' tasks stop touching the
    // coordinator from then on, closing what they opened. The slot must outlive the coordinator.
    WindowProxyTransitionCoordinator(WindowProxyTransitionHost &host, FrameAnimationSlot &frameAnimation, System system,
                                     Lifetime::Token lifetime, Proxy proxy);
    ~WindowProxyTransitionCoordinator();
    WindowProxyTransitionCoordinator(const WindowProxyTransitionCoordinator &) = delete;
    WindowProxyTransitionCoordinator &operator=(const WindowProxyTransitionCoordinator &) = delete;

    // Starts the proxy path of a compositor candidate: the preparation target, the current run,
    // the request and the run's task.
    struct ProxyTransitionStart {
        WindowFrameTransitionRequest request;
        Rect start;
        Rect target;
        std::uint32_t windowID = 0;
        std::uint32_t displayID = 0;
        double duration = 0;
        QList<WindowTransitionCandidate> candidates;
    };
    void startWindowProxyTransition(ProxyTransitionStart start);

    // Whether something runs proxy animations.
    bool hasDriver() const { return m_proxyDriver != nullptr; }

    // --- Bookkeeping the service's slot and placements read ---------------------------------------

    // The target of the proxy still preparing, which a second command may replace; none once
    // the run took a frozen proxy over or the slot was cleared.
    const std::shared_ptr<WindowProxyPreparationTarget> &preparingProxyTarget() const { return m_preparingProxyTarget; }
    // The frames a commit of one window wrote and nobody verified yet.
    struct PendingCommit {
        std::optional<Platform::AXElement> element;
        WindowAnimationCommitFrames::Pending frames;
    };
    PendingCommit pendingCommit() const { return {m_pendingCompositorElement, m_pendingCompositorFrames}; }
    // An interrupted run's frames kept for the next transition of the same window.
    void restorePendingCommit(PendingCommit pending);
    void forgetPendingCommit();

    // The proxy controller's reservations of frozen proxies.
    bool consumeRetargetReservation(const WindowProxyRetargetReservation &reservation);
    void finishImmediateRetargetReservation(const WindowProxyRetargetReservation &reservation);

    // --- Commit and fallbacks (WindowProxyFrameCommit.cpp, WindowProxyFallback.cpp) ----------------

    // Writes the frame of a running proxy transition under its stage; the controller reaches it
    // through the run's commit callback. `expectedCurrentFrame` is where the controller believes
    // the window is. Committed when every write landed while the run stayed current;
    // sourceChanged when the window is not where the system put it, the stage cannot cover the
    // move or the run is over; failed when no write order exists or a write failed.
    QCoro::Task<WindowProxyAnimationCommitResult>
    commitWindowProxyFrame(Rect frame, Platform::AXElement element, Rect expectedCurrentFrame,
                           QUuid animationIdentifier, std::uint32_t displayID, std::stop_token token = {});
    // The window's frame one display frame later, while the run is still current.
    QCoro::Task<std::optional<Rect>> settledFrame(Platform::AXElement element, QUuid animationIdentifier,
                                                  std::stop_token token = {});

    // What a fallback of a failed proxy did: whether it placed the window, the candidate that ran
    // last, and whether a native placement left its effect unconfirmed.
    struct WindowProxyFallbackResult {
        bool succeeded = false;
        WindowTransitionCandidate candidate;
        bool unverified = false;
    };
    // The window could not be captured: the candidate, a native recovery first when the candidate
    // is native, then the after-native candidate. Runs inside the proxy run, which stays current.
    QCoro::Task<WindowProxyFallbackResult>
    runWindowProxyCaptureFallback(Platform::AXElement element, Rect target, QUuid animationIdentifier,
                                  std::uint32_t displayID, WindowTransitionCandidate candidate,
                                  std::function<NativeWindowTilingPlacement()> nativeRecovery,
                                  WindowTransitionCandidate afterNativeCandidate, std::stop_token token = {});
    // The frame could not be committed under the proxy: the candidate, never a native recovery.
    QCoro::Task<WindowProxyFallbackResult> runWindowProxyCommitFallback(Platform::AXElement element, Rect target,
                                                                        QUuid animationIdentifier,
                                                                        std::uint32_t displayID,
                                                                        WindowTransitionCandidate candidate,
                                                                        std::stop_token token = {});
    // Writes the target and reads it back, at most twice; refuses a window that left the
    // expected frame by more than 4 points.
    QCoro::Task<bool> commitWindowProxyFallback(Rect target, Platform::AXElement element, QUuid animationIdentifier,
                                                std::optional<Rect> expectedCurrentFrame, std::stop_token token = {});
    // The end of a move that stopped short, its run still current: the run goes on from the
    // displays as they are now, and a window (read at `observed`, else read now) whose centre is
    // on no display (written onto one that went away) goes back to its start, else to its
    // target, whichever lies on a display, else into the nearest display. Every move ends
    // through here, and answers where the window is then (read back after a write); none when the
    // run is no longer current or the window cannot be read.
    QCoro::Task<std::optional<WindowObservedFrame>> returnToALiveDisplay(Platform::AXElement element, Rect start,
                                                                         Rect target, std::optional<Rect> observed,
                                                                         QUuid animationIdentifier,
                                                                         std::stop_token token = {});
    // The report's animation after a fallback candidate ran.
    static WindowTransitionAnimationOutcome recoveryOutcome(const WindowTransitionCandidate &candidate,
                                                            WindowAnimationFailureReason reason);

private:
    // What a task keeps of the coordinator: the coordinator while its host lives, then null.
    using WeakHandle = GuardedHandle<WindowProxyTransitionCoordinator>;
    WeakHandle weakHandle() { return {m_lifetime, this}; }
    // The slot's run ended: nothing prepares and nothing is pending.
    void clearRun();
    bool masterEnabled() const;
    bool isCurrentAnimation(const QUuid &id) const;
    // The current run of a host with the master switch on.
    bool isLiveAnimation(const QUuid &id) const { return isCurrentAnimation(id) && masterEnabled(); }
    WindowAccessibilityTarget animationTarget(Platform::AXElement element) const;
    void diagnose(const QString &name, QMap<QString, QString> details);
    void logWindowing(LogLevel level, const QString &message) const;

    QCoro::Task<WindowProxyFallbackResult>
    runWindowProxyFallback(Platform::AXElement element, Rect target, QUuid animationIdentifier, std::uint32_t displayID,
                           WindowTransitionCandidate candidate,
                           std::function<NativeWindowTilingPlacement()> nativeRecovery,
                           WindowTransitionCandidate afterNativeCandidate, bool settleBeforeSampling,
                           bool expectedImmediateFrameFromCurrent, std::stop_token token);

    struct ProxyRun;
    static QCoro::Task<> runWindowProxyTransition(WeakHandle handle, std::shared_ptr<ProxyRun> run);
    // After a retarget that gave its target up: a fresh proxy from where the window settled.
    static QCoro::Task<> restageProxyRun(WeakHandle handle, std::shared_ptr<ProxyRun> run);
    static QString restagedDescription(const ProxyRun &run);
    // The callbacks the controller calls back into during the run.
    static WindowProxyAnimationCallbacks proxyRunCallbacks(WeakHandle handle, std::shared_ptr<ProxyRun> run);
    // The run's commit callback: once the frame-write session is ready, the commit while current.
    static QCoro::Task<WindowProxyAnimationCommitResult>
    commitProxyRunFrame(WeakHandle handle, std::shared_ptr<ProxyRun> run, Rect expectedCurrentFrame, Rect frame);
    // The current run of a host with the master switch on, its task not stopped.
    bool isLiveProxyRun(const ProxyRun &run) const;
    // Whether the run's stage went with the compositing manager while the desktop stayed as the
    // run found it: no Space switch, every display it watches still there with its frame.
    bool lostOnlyItsStage(const ProxyRun &run) const;
    // The check after() takes for a run: live, else it ends there, reported towards `target`.
    static auto endsUnlessLive(std::shared_ptr<ProxyRun> run, Rect target)
    {
        return [run = std::move(run), target](WindowProxyTransitionCoordinator &self) {
            if (self.isLiveProxyRun(*run))
                return true;
            self.endProxyRun(*run, target);
            return false;
        };
    }
    // Ends a proxy run that stopped early: reported ended where the window was read (if it was),
    // its session finished, its hand-off given up and the run let go.
    void endProxyRun(ProxyRun &run, const Rect &target,
                     std::optional<WindowTransitionAnimationOutcome> animation = std::nullopt,
                     std::optional<WindowObservedFrame> observed = std::nullopt);
    // Ends a run that stopped short of its final target, the window on a live display first
    // (returnToALiveDisplay), reported with the recovery's animation where one ran.
    static QCoro::Task<> endProxyRunOnADisplay(WeakHandle handle, std::shared_ptr<ProxyRun> run,
                                               std::optional<Rect> observed,
                                               std::optional<WindowTransitionAnimationOutcome> animation = {});
    // Reports a proxy run that went to its end: "transition_completed", the report, the end.
    void finishProxyRun(ProxyRun &run, const WindowTransitionAnimationOutcome &animation, bool succeeded,
                        std::optional<Rect> observedFrame, bool frameRead, std::optional<double> recoveryDuration,
                        std::optional<WindowPlacementOutcome> placementOverride);
    // Reads where the window ended and reports the run with that frame.
    static QCoro::Task<> readFrameAndFinish(WeakHandle handle, std::shared_ptr<ProxyRun> run,
                                            WindowTransitionAnimationOutcome animation, bool succeeded,
                                            std::optional<double> recoveryDuration,
                                            std::optional<WindowPlacementOutcome> placementOverride);
    // The service's window caches and the window's thumbnails are stale after a move.
    void dropCachesAfterProxyMove(std::uint32_t windowID);

    WindowProxyTransitionHost &m_host;
    FrameAnimationSlot &m_frameAnimation;
    Lifetime::Token m_lifetime;
    Platform::Accessibility &m_accessibility;
    Platform::WindowServer &m_windowServer;
    Scheduler &m_scheduler;
    const ScreenGeometry &m_screenGeometry;
    const WindowServiceSettings &m_preferences;
    std::shared_ptr<WindowAccessibilityExecutor> m_compositorAccessibility;
    std::shared_ptr<WindowAccessibilityExecutor> m_frameTransactions;

    std::shared_ptr<WindowProxyAnimationController> m_windowProxyAnimation;
    std::shared_ptr<WindowProxyAnimationDriving> m_proxyDriver;
    std::shared_ptr<WindowProxyCommitGating> m_proxyCommitGate;
    std::shared_ptr<WindowProxyPreparationTarget> m_preparingProxyTarget;
    std::optional<Platform::AXElement> m_pendingCompositorElement;
    WindowAnimationCommitFrames::Pending m_pendingCompositorFrames;
};

} // namespace Vorazar
