#pragma once

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Features/Animations/Proxy/WindowProxyAnimationDriving.h"
#include "Features/Animations/Proxy/WindowProxyCaptureSlot.h"
#include "Features/Animations/Proxy/WindowProxyCapturedImages.h"
#include "Features/Animations/Proxy/WindowProxyCommitReconciliation.h"
#include "Features/Animations/Proxy/WindowProxyPreparedCapture.h"
#include "Features/Animations/Proxy/WindowProxyRenderCapture.h"
#include "Features/Animations/Proxy/WindowProxyRenderFreshness.h"
#include "Features/Animations/Proxy/WindowProxyRenderHandoff.h"
#include "Features/Animations/Proxy/WindowProxyRenderPresentation.h"
#include "Features/Animations/Proxy/WindowProxyRunHistory.h"
#include "Features/Animations/WindowDragRestoreStill.h"
#include "Features/Animations/WindowAnimationCompletion.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyAnimationRequest.h"
#include "Features/Animations/WindowProxyMotionPose.h"
#include "Features/Animations/WindowProxyAnimationTimings.h"
#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Features/Animations/WindowProxyCaptureWarmup.h"
#include "Features/Animations/WindowProxyColorMatching.h"
#include "Features/Animations/WindowProxyCornerSlice.h"
#include "Features/Animations/WindowProxyPreparationCommitSourceProof.h"
#include "Features/Animations/WindowProxyPreparationHandoff.h"
#include "Features/Animations/WindowProxyRetargetLaunch.h"
#include "Features/Animations/WindowProxyRetargetReservation.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/RenderCaptureDiagnosticsInterface.h"
#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Platform/Displays.h"
#include "Platform/WindowServer.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace Vorazar {

class AnimationDiagnostics;
class ScreenCaptureActivityCoordinator;
class ScreenRecordingAccess;
class Scheduler;
struct WindowProxyCapturePlan;

namespace Platform {
class Displays;
class OverlayWindows;
class ScreenCapture;
class WindowServer;
class Workspace;
} // namespace Platform

namespace Testing {
class WindowProxyAnimationControllerProbe;
}

// The one controller of single-window proxy animations. Between runs it owns what makes the
// next run fast: the capture catalog and warm-up, the stage-panel pool, the learned preparation
// time and the timings of the 8 newest transitions. During a run it owns the stage and decides,
// through generations, which run is current.
//
// Ownership: every run, cancellation and interruption takes the next `generation`;
// `operationGeneration` names the operation that owns the stage. A run that is no longer current
// stops at its next check, returns cancelled without an event and never closes the stage of the
// operation that replaced it. One capture may be in flight, guarded by `captureGeneration`.
//
// A run prepares, stages, presents and moves the proxy, has the caller commit the real frame,
// verifies (or reconciles) it and hands the stage off to the real window. Main thread only; the
// collaborators must outlive it.
class WindowProxyAnimationController final
    : public WindowProxyAnimationDriving
    , private WindowProxyWarmupHost {
    friend class Testing::WindowProxyAnimationControllerProbe;

public:
    struct System {
        Platform::ScreenCapture &capture;
        ScreenRecordingAccess &access;
        ScreenCaptureActivityCoordinator &coordinator;
        Platform::WindowServer &windowServer;
        Platform::Workspace &workspace;
        const Platform::Displays &displays;
        Platform::OverlayWindows &overlays;
        Scheduler &scheduler;
        // The system's reduce-motion setting; empty: off.
        std::function<bool()> reduceMotion;
        // Writes the animation event log; null: events reach only the handler.
        AnimationDiagnostics *animationDiagnostics = nullptr;
        // Records a size an application kept instead of the one written; empty: not recorded.
        WindowProxyAdoptedSizeRecorder recordAdoptedApplicationSize;
        // The frame layouts fill on a screen (Cocoa space); empty: its visible frame.
        std::function<Rect(const Platform::Screen &)> placementFrame;
        // Live renders of the window at its destination: the process's one pixel budget (null:
        // no renders are captured) and the monitor the captures report to (null: counted only).
        WindowProxyRenderCaptureBudget *renderCaptureBudget = nullptr;
        RenderCaptureDiagnosticsInterface *renderCaptureDiagnostics = nullptr;
        // The seconds a preparation gets; none: the budget learned from recent preparations
        // (0.4 s for a window never captured). And the seconds each panel's presentation gets.
        std::optional<double> preparationDeadline;
        double presentationDeadline = WindowAnimationPresentationBarrier::timeoutSeconds;
    };

    // The stage of one operation on one display: a visual panel showing the backdrop (masked to
    // the covered frames) under the proxy image, and an input-shield panel. A run over several
    // displays has a main session whose replicas stage the other displays.
    class AnimationSession {
    public:
        QList<std::shared_ptr<AnimationSession>> replicas;
        std::uint64_t generation = 0;
        std::uint32_t windowID = 0;
        std::uint32_t displayID = 0;
        Platform::ContentFilter windowFilter;
        Platform::Screen screen;
        std::shared_ptr<WindowProxyStagePanel> panel;
        std::shared_ptr<WindowProxyStagePanel> shieldPanel;
        std::unique_ptr<LayerHost> host;
        // Covers the stage frame on this screen, so its coordinates are stage space.
        Layer *rootLayer = nullptr;
        Layer *backdropLayer = nullptr;
        Layer *backdropMaskLayer = nullptr;
        // The backdrop layer's frame (stage space), kept after the layers are gone.
        Rect backdropFrame;
        std::optional<WindowProxyRenderPresentation> renderPresentation;
        std::optional<WindowProxyAnimationGeometry> geometry;
        std::optional<WindowProxyShadowInsets> shadowInsets;
        Size imagePointSize;
        Size capturedWindowPointSize;
        bool captureScalesToFit = false;
        // The end of the running proxy motion and the generation of that motion.
        std::shared_ptr<WindowAnimationCompletion> animationCompletion;
        std::optional<std::uint64_t> animationCompletionGeneration;
        // The proxy layer frame (stage space) the current motion started at; none once frozen.
        std::optional<Rect> animationStartLayerFrame;
        WindowProxyMotionPoseState motionPose;
        // The previous motion's target, global Cocoa content frame; none before the first motion.
        std::optional<Rect> previousDestinationFrame;
        // The run hands off to the real window only after its motion has settled.
        bool usesDeferredHandoff = false;
        WindowProxyRenderHandoff renderHandoff;
        WindowProxyRenderFreshness renderFreshness;
        // Null when the controller has no render budget.
        std::unique_ptr<WindowProxyRenderCapture> renderCapture;
        bool renderCaptureIsConfigured = false;
        // The hand-off stages at which a live render was rejected.
        QSet<QString> liveRejectionStages;
        // Where the live motion heads, the request driving it, and its media end time.
        std::optional<Rect> liveTargetFrame;
        std::optional<WindowProxyAnimationRequest> liveRequest;
        double liveAnimationEndsAt = 0;
        QList<Rect> pendingCommitCoverage;
        QList<Rect> retainedCommitCoverage;
        QList<Rect> retainedInterpolationCoverage;
        QList<Rect> backdropCoverage;
        QList<Rect> publishedBackdropCoverage;
        // Where a stage that replaces a kept one shows the window (accessibility space).
        std::optional<Rect> preparationHandoffPose;
        // What the presentation of a prepared proxy saw of its window; used up by the completion.
        std::optional<WindowProxyPreparationCommitSourceProof> preparationCommitSourceProof;
        bool isClosed = false;
        bool awaitsDeferredBackdrop = false;
        std::optional<SharedTask<Platform::CaptureResult<QList<CapturedBackdrop>>>> deferredBackdrops;
        QList<BackdropCapture> deferredBackdropRequests;
        // While the stage's presentation is awaited, deferred backdrops that arrive are held: no
        // surface shows them yet, and installed they would change a surface whose presentation is
        // awaited, which then waits for that change to show too.
        bool awaitsPresentation = false;
        std::optional<QList<CapturedBackdrop>> heldDeferredBackdrops;

        // The session itself, then its replicas.
        QList<AnimationSession *> surfaces();
        Layer *proxyLayer() const { return renderPresentation ? renderPresentation->layer() : nullptr; }
        // The proxy layer frame around a window content frame: grown by the shadow insets.
        Rect layerFrame(const Rect &contentFrame) const;
        // The window content inside a proxy layer frame: the frame less the shadow.
        Rect contentFrame(const Rect &layerFrame) const;
    };

    // What a new session is built from.
    struct SessionContent {
        std::uint64_t generation = 0;
        std::uint32_t windowID = 0;
        std::uint32_t displayID = 0;
        Platform::ContentFilter windowFilter;
        WindowProxyAnimationGeometry geometry;
        Platform::Screen screen;
        QImage windowImage;
        double windowScale = 1;
        QList<CapturedBackdrop> backdrops;
        std::optional<WindowProxyShadowInsets> shadowInsets;
        Size capturedImagePointSize;
        Size capturedWindowPointSize;
        bool captureScalesToFit = false;
    };

    // A settled stage left on screen for the next transition of the same window, what it shows
    // and in which world, and the request of the transition it serves now.
    struct PreparationBridge {
        std::shared_ptr<AnimationSession> session;
        WindowProxyPreparationHandoff contract;
        WindowProxyAnimationRequest request;
    };

    static constexpr int maximumTimingRecords = WindowProxyRunHistory::maximumTimingRecords;
    // The fade of the stage over the real window, on every surface's root layer.
    static inline const QString handoffAnimationKey = QStringLiteral("VorazarWindowProxyHandoff");
    // How long a live render request waits before its capture may start.
    static constexpr double renderReadinessDelay = 1.0 / 30;

    WindowProxyAnimationController(System system, bool automaticallyPrewarm);
    // Cancels the background work and closes both sessions.
    ~WindowProxyAnimationController() override;
    WindowProxyAnimationController(const WindowProxyAnimationController &) = delete;
    WindowProxyAnimationController &operator=(const WindowProxyAnimationController &) = delete;

    // Follows display and Space changes, and loads the catalog ahead of time when warm-up is on
    // and capture is allowed.
    void start();
    // Stops following, cancels the operation and the background work; safe to call twice.
    void stop();

    QCoro::Task<WindowProxyAnimationOutcome> animate(WindowProxyAnimationRequest request,
                                                     WindowProxyAnimationCallbacks callbacks,
                                                     std::stop_token cancellation = {}) override;

    // The newest timings of the transition; nothing when it is not among the 8 newest.
    std::optional<WindowProxyAnimationTimings> timings(const WindowTransitionIdentifier &transition) const;

    // An operation owns the stage.
    bool isActive() const { return m_operationGeneration.has_value(); }
    // Ends the operation: the capture is cancelled, the warm-up too unless it is the promoted
    // capture of the given window. Answers where the proxy showed the window content
    // (accessibility space), nothing without a usable session.
    std::optional<Rect> cancel(std::optional<std::uint32_t> preservingPromotedWarmupFor);
    // Ends the operation leaving the warm-up alone. With a session showing a usable frame, the
    // proxy is frozen there and the closure asked to commit that frame (accessibility space);
    // answers the frame when it did.
    std::optional<Rect> interrupt(const std::function<bool(Rect)> &commitPresentationFrame);
    // Retargeting. Freezes the running proxy where it is shown and keeps it, under a new
    // generation, for the window's next transition; nothing (and nothing changed) when the proxy
    // cannot be reused.
    std::optional<WindowProxyRetargetReservation> reserveForRetarget();
    // Claims a reservation for the transition about to start; true once.
    bool consumeRetargetReservation(const WindowProxyRetargetReservation &reservation);
    // Ends the frozen operation of a consumed reservation whose placement was written at once.
    void finishImmediateRetargetReservation(const WindowProxyRetargetReservation &reservation);
    // Drops a reservation nobody consumed; a consumed one stays with its transition.
    void cancelRetargetReservation(const WindowProxyRetargetReservation &reservation);
    // The window's listed frame once the running operation has faded its stage out over the real
    // window with no commit pending; nothing otherwise.
    std::optional<Rect> completedHandoffFrame() const;
    // Starts the frozen proxy's motion toward the request's target in the caller's turn and
    // parks the result for the next `retarget`. Call right after a successful consume.
    void launchRetarget(const WindowProxyAnimationRequest &request, const WindowProxyRetargetReservation &reservation);
    // The rest of a retarget: the parked launch (or a fresh one), the stage presentation, the
    // commit underneath, its verification and the hand-off; the fallback recovery when the
    // proxy cannot go on. No capture is taken.
    QCoro::Task<WindowProxyAnimationOutcome> retarget(WindowProxyAnimationRequest request,
                                                      WindowProxyRetargetReservation reservation,
                                                      WindowProxyAnimationCallbacks callbacks,
                                                      std::stop_token cancellation = {});

    // Prepared proxies. A settled stage that shows the window where it stands (accessibility
    // space) stays on screen for the window's next transition; nothing is kept when any check
    // fails. Reports "proxy_preparation_handoff_retained".
    void retainPreparationBridge(const std::shared_ptr<AnimationSession> &session,
                                 const WindowProxyAnimationRequest &request, std::uint64_t ownerGeneration,
                                 const Rect &restoration);
    // Ends the operation and its stages when the kept stage still serves this transition and is
    // the active one; nothing otherwise.
    void abandonPreparationHandoff(const QUuid &transition);
    // Whether an observed frame (accessibility space) may serve as the commit source of the
    // active prepared session: both the observed and the window server's frame must pass its proof.
    bool acceptsPreparationCommitSource(const std::optional<Rect> &observed, const Rect &expected,
                                        const Rect &destination, const QUuid &transitionID, std::uint32_t windowID,
                                        std::optional<std::int32_t> processIdentifier) const;
    // Checks a chosen commit source against the active session's proof and replaces its pending
    // commit coverage and shields with what the prepared commit needs. True without a session or
    // proof, changing nothing.
    bool refreshPreparationCommitInput(const std::optional<Rect> &from, const Rect &expected, const Rect &destination,
                                       const QList<Rect> &pending, const QUuid &transitionID, std::uint32_t windowID,
                                       std::optional<std::int32_t> processIdentifier);
    // The completion's end of the proof: used up and removed when it belongs to the owner's run.
    void consumeCommitSourceProof(std::uint64_t ownerGeneration);

    // The run's in-flight capture goes on as a warm-up of the window; nothing without one.
    void promoteCaptureToWarmup(std::uint32_t windowID, std::optional<std::int32_t> owner = std::nullopt);

    // Forwarded to the catalog and the warm-up.
    QCoro::Task<Platform::CaptureResult<WindowDragRestoreStill>> captureStill(std::uint32_t windowID, Size pointSize);
    QCoro::Task<WindowProxyCaptureCatalog::ContentResult> captureCatalog(QSet<std::uint32_t> windowIDs,
                                                                         std::uint32_t displayID);
    void refreshCaptureCatalog(std::uint64_t afterDelayNanoseconds);
    void loadCatalogUnlessListed(std::uint32_t windowID, std::optional<std::int32_t> owner = std::nullopt);
    void prepareForInteractiveTransition(std::uint32_t windowID);
    void startWindowCaptureWarmupIfNeeded(std::optional<std::uint32_t> windowID, bool interrupting);
    void prewarmCapture(std::uint32_t windowID);
    void setAutomaticWarmupEnabled(bool enabled);
    bool canStartWarmCompositor(std::optional<std::uint32_t> windowID) const;

    void setDiagnosticEventHandler(IssueDemoEventHandler handler) { m_diagnosticEventHandler = std::move(handler); }
    // Whether a change of the screens leaves the running operation alone (no display it moves
    // on went away or changed its frame); without one, every change ends it.
    void setScreenChangeSparesOperation(std::function<bool()> spares) { m_screenChangeSpares = std::move(spares); }

    // Admission: the first failing check's reason, in this order: screen recording, reduce
    // motion, window identity, duration (finite and at least 0.06 s), padding (finite and not
    // negative), display. Nothing admits the request.
    static std::optional<WindowAnimationFailureReason> requestRejection(const WindowProxyAnimationRequest &request,
                                                                        bool screenRecordingGranted,
                                                                        bool reduceMotionEnabled, bool hasDisplay);

    // The commit gate, asked before each write of the real window under the stage.
    // The accessibility frames of the displays no surface of the active session covers (every
    // display without one), in screen order.
    QList<Rect> uncoveredDisplayFrames() const;
    // The active session's backdrop padding; 0 without one.
    double commitBackdropPadding() const;
    // The write may happen now: the operation is current, the primary display height unchanged,
    // and the confirmed backdrop of every surface already hides every frame the write passes
    // through.
    bool canCommitFrame(const Rect &from, const Rect &to, WindowFrameWriteOrder order,
                        const std::stop_token &cancellation = {}) const;
    // Extends the pending commit coverage, the shields and the backdrop over the write's frames
    // and waits until the stage shows them; true only while the same session is still current.
    QCoro::Task<bool> publishCommitCoverage(Rect from, Rect to, WindowFrameWriteOrder order,
                                            std::stop_token cancellation = {});
    // After the written frame was verified: the shields narrow to what the verified frame and
    // the proxy still need, the pending coverage empties, and the frame is reported. The
    // published backdrop stays. Nothing happens when a surface's shown frame or the verified
    // frame cannot be laid out.
    void retirePublishedCommitCoverage(AnimationSession &session, const Rect &verifiedFrameAccessibility,
                                       const std::function<void(Rect)> &commitDidPublish);
    // The window-server bounds of a window (accessibility orientation); none once it is gone.
    std::optional<Rect> currentWindowFrame(std::uint32_t windowID) const;

    // The motion's length for a requested duration: 0.06 ... 0.45 s.
    static double submittedMotionDuration(double requested);
    // The extra details of the submission event: the duration in milliseconds ("%.1f") and the
    // stage's display numbers in surface order, joined by ",".
    static QMap<QString, QString> submissionDetails(double duration, const QList<std::uint32_t> &stageDisplayIDs);

    std::uint64_t generation() const { return m_generation; }
    std::optional<std::uint64_t> operationGeneration() const { return m_operationGeneration; }
    std::uint64_t captureGeneration() const { return m_captureSlot.generation(); }
    bool hasInFlightCapture() const override { return m_captureSlot.hasInFlightCapture(); }
    std::optional<double> recentPreparationDuration() const { return m_runHistory.recentPreparationDuration(); }
    const std::shared_ptr<AnimationSession> &activeSession() const { return m_activeSession; }
    WindowProxyCaptureCatalog &catalog() { return m_catalog; }
    WindowProxyCaptureWarmup &warmup() { return m_warmup; }
    WindowProxyStagePanels &stagePanels() { return m_stagePanels; }

private:
    using CaptureResult = WindowProxyCaptureSlot::CaptureResult;
    using CaptureTask = WindowProxyCaptureSlot::CaptureTask;
    using RetryTask = WindowProxyCaptureSlot::RetryTask;

    // What one run holds for its whole duration.
    struct Run {
        WindowProxyAnimationRequest request;
        WindowProxyAnimationCallbacks callbacks;
        std::uint64_t owner = 0;
        std::stop_token cancellation;
        double startedAt = 0;
        double initialDeadline = 0;
        double preparationBudget = 0;
        bool preparationRecorded = false;
        // When staging started the first presentation wait.
        double presentationStartedAt = 0;
        // The request's start frame as staging found it, before any rebuild.
        Rect preparedSource;
        // A retarget: it prepared nothing, and its end may keep a settled stage.
        bool continuesReservation = false;
    };

    // A retarget motion that runs: what the rest of the run needs of it.
    struct LaunchedRetarget {
        std::uint64_t generation = 0;
        QUuid transitionID;
        Rect latestWindowFrame; // the window's listed frame at the launch, accessibility space
        QList<Rect> coverage; // stage-local
        double duration = 0;
        double animationStartedAt = 0;
        std::shared_ptr<WindowAnimationCompletion> animationCompletion;

        bool operator==(const LaunchedRetarget &) const = default;
    };
    using RetargetLaunch = WindowProxyRetargetLaunch<LaunchedRetarget>;
    struct PendingRetargetLaunch {
        std::uint64_t generation = 0;
        QUuid transitionID;
        RetargetLaunch launch;
    };

    // The layer frame (stage space) at which the session's proxy stands now: the running
    // motion's frame at the layer's media time when every surface carries the same motion,
    // else the visible frame. Changes nothing.
    Rect freezeProxyLayerFrame(const AnimationSession &session) const;
    // Synchronous; changes nothing unless it launches. Failures are reported.
    RetargetLaunch launchRetargetMotion(const WindowProxyAnimationRequest &request,
                                        const WindowProxyRetargetReservation &reservation);
    // The accessibility frames of every screen, and of the panels of the session's surfaces.
    QList<Rect> accessibilityDisplayFrames() const;
    QList<Rect> stagePanelAccessibilityFrames(const AnimationSession &session) const;
    // Brings window and frozen proxy to one frame when a retarget cannot go on.
    QCoro::Task<WindowProxyAnimationOutcome> recoverRetargetFallback(WindowProxyAnimationRequest request,
                                                                     std::uint64_t ownerGeneration,
                                                                     WindowAnimationFailureReason reason,
                                                                     WindowProxyAnimationCallbacks callbacks,
                                                                     std::stop_token cancellation);
    QCoro::Task<WindowProxyAnimationOutcome> runRetarget(WindowProxyAnimationRequest request,
                                                         WindowProxyRetargetReservation reservation,
                                                         WindowProxyAnimationCallbacks callbacks,
                                                         std::stop_token cancellation);

    // WindowProxyWarmupHost
    bool hasOperation() const override;
    bool hasOpenStage() const override { return m_stagePanels.hasOpenStage(); }
    void setStagePanelsEnabled(bool enabled) override { m_stagePanels.setEnabled(enabled); }
    void prefillStagePanels(std::function<bool()> isIdle) override { m_stagePanels.prefill(std::move(isIdle)); }

    // Waits a number of display frames (at least one) of a screen; 60 Hz when it reports none.
    QCoro::Task<SleepResult> sleepForDisplayFrames(int count, const Platform::Screen &screen,
                                                   std::stop_token cancellation);
    // The primary display's height, else the main screen's, else 0.
    double primaryDisplayHeight() const;
    // The decision of the retirement, its two effects passed in.
    static bool retirePublishedCommitCoverage(const WindowProxyAnimationGeometry &geometry,
                                              const QList<std::optional<Rect>> &presentationFramesAccessibility,
                                              const Rect &verifiedFrameAccessibility,
                                              const std::function<void(const QList<Rect> &)> &updateShields,
                                              const std::function<void()> &retirePendingCommit);
    // Where a surface's proxy shows the window content now, in accessibility space.
    static std::optional<Rect> accessibilityPresentationFrame(const AnimationSession &session);
    // An active session of the current operation, on an unchanged primary display.
    bool hasCurrentCommitSession(const std::stop_token &cancellation) const;

    // The generation is still the controller's and the caller's task is not cancelled.
    bool isCurrent(std::uint64_t generation, const std::stop_token &cancellation = {}) const;
    bool isCurrent(const Run &run) const { return isCurrent(run.owner, run.cancellation); }
    void finishOperation(std::uint64_t generation, bool retainingSettledSource);

    // The stage. A new session is not shown yet; closing one (and its replicas) orders its
    // panels out, clears its layers and returns the panels to the pool; closing twice does
    // nothing.
    std::shared_ptr<AnimationSession> makeSession(SessionContent content);
    void closeSession(AnimationSession &session);
    // The nine-slice centre of a proxy image shown between the start and target layer sizes.
    static std::optional<Rect> fittedContentsCenter(Size imageLayerSize, Size startLayerSize, Size targetLayerSize,
                                                    std::optional<WindowProxyShadowInsets> shadowInsets);
    // The Cocoa frames of the screens that have a display number.
    QMap<std::uint32_t, Rect> currentDisplayFrames() const;
    // The window's window-list entry; none once it is gone.
    std::optional<Platform::WindowServerWindow> currentWindowEntry(std::uint32_t windowID) const;
    // One surface's coverage and mask path.
    static void setBackdropMask(AnimationSession &surface, const QList<Rect> &covering);
    // Every surface shows the backdrop over the frames and the session's retained coverage.
    static void showBackdrop(AnimationSession &session, const QList<Rect> &covering);
    // Adds late backdrop images to the open surfaces still waiting for them.
    static void installDeferredBackdrops(const QList<CapturedBackdrop> &backdrops, AnimationSession &session);

    // Deferred backdrops: captured in the background once the stage is built and installed when
    // they arrive; the presentation waits for them only where a surface shows backdrop without
    // its image, 0.4 s per attempt, with one fresh capture after a failed or late one.
    using DeferredBackdropTask = SharedTask<Platform::CaptureResult<QList<CapturedBackdrop>>>;
    void startDeferredBackdropCapture(const QList<BackdropCapture> &requests,
                                      const std::shared_ptr<AnimationSession> &session);
    DeferredBackdropTask captureDeferredBackdrops(const QList<BackdropCapture> &requests);
    static QCoro::Task<> installWhenCaptured(Lifetime::Token alive, std::weak_ptr<AnimationSession> session,
                                             DeferredBackdropTask task);
    // Ends the hold of deferred backdrops that came while the presentation was awaited, and
    // installs them.
    static void releaseHeldDeferredBackdrops(AnimationSession &session);
    QCoro::Task<bool> awaitDeferredBackdrops(std::shared_ptr<AnimationSession> session, std::function<bool()> isCurrent,
                                             std::stop_token cancellation = {});
    static bool exposesMissingBackdrop(AnimationSession &session);
    // Shields over the union of stage frames, or over one global Cocoa frame, on every open
    // surface; a surface whose part is empty or unusable orders its shield out.
    static void shieldInput(AnimationSession &session, const QList<Rect> &covering);
    static void updateInputShields(AnimationSession &session, const Rect &coveringGlobalFrame);
    void teardownActiveSession();
    // Answers once every panel of the stage shows its current content, the run still owns the
    // stage and its backdrop did not change meanwhile; then the coverage that was on screen is
    // published. Deferred backdrops are awaited first; each panel waits at most 0.4 s.
    QCoro::Task<bool> waitForStagePresentation(std::weak_ptr<AnimationSession> session, std::uint64_t ownerGeneration,
                                               std::stop_token cancellation = {});
    // Prepared proxies: the run's take-over of a kept stage at admission, its ownership checks,
    // the catalog confirmed against the kept stage's own windows, and the coverage of a prepared
    // write in both orders.
    bool transferPreparationBridge(std::uint64_t ownerGeneration, const WindowProxyAnimationRequest &request);
    bool ownsPreparationBridge(std::uint64_t ownerGeneration, const WindowProxyAnimationRequest &request) const;
    QCoro::Task<std::optional<WindowProxyCaptureCatalog::Content>>
    confirmBridgeCatalog(std::shared_ptr<Run> run, WindowProxyCaptureCatalog::Content cached);
    bool preparationWriteCoverageIsPublished(const Rect &from, const Rect &to) const;
    // A window-list entry's owner process, when it names one that fits.
    static std::optional<std::int32_t> ownerProcess(const Platform::WindowServerWindow &entry);
    // Where the session shows the window content, in accessibility space.
    static std::optional<Rect> shownContentFrame(const AnimationSession &session);
    void screenParametersChanged();
    void activeSpaceChanged();
    void applicationTerminated(std::int32_t processIdentifier);

    // The motion. Submitting moves every surface's proxy layer from one content frame to
    // another (stage space) with one group under "VorazarWindowProxy", the model set to the
    // target first; only the main surface's copy resolves the completion.
    void startAnimation(AnimationSession &session, const Rect &from, const Rect &to, double duration,
                        std::optional<MotionVector> velocity, std::optional<MotionVector> assistingDirection,
                        const std::optional<QList<Rect>> &backdropFrames,
                        const std::shared_ptr<WindowAnimationCompletion> &completion);
    // A new completion stored in the session for the run, then the motion.
    std::shared_ptr<WindowAnimationCompletion> beginAnimation(AnimationSession &session, std::uint64_t ownerGeneration,
                                                              const Rect &from, const Rect &to, double duration,
                                                              std::optional<MotionVector> velocity,
                                                              std::optional<MotionVector> assistingDirection,
                                                              const std::optional<QList<Rect>> &backdropFrames);
    // Stops the motion and pins the proxy at a layer frame, at the stage's present opacity (or 1);
    // the change is on its way to the screen when this returns.
    void freezeProxy(AnimationSession &session, const Rect &layerFrame, bool restoringOpacity,
                     const std::optional<QList<Rect>> &backdropFrames);
    // The layer frame the proxy shows now: the frozen frame, else the presentation, else the
    // running motion's start, else the model.
    static Rect visibleProxyLayerFrame(const AnimationSession &session);
    // The opacity the stage shows now; none when it cannot be told.
    static std::optional<float> stageOpacity(const AnimationSession &session);
    // The frozen layer frame of a retained stage when it shows the window exactly where its
    // hand-off contract (owner and presentation frame, accessibility space) says.
    static std::optional<Rect> certifiedFrozenPreparationPose(const AnimationSession &session,
                                                              WindowProxyMotionPose::Owner contractOwner,
                                                              const Rect &contractPresentationFrame);
    // Whether the motion finished on its own; clears the session's completion when it is still
    // this one of this generation.
    static QCoro::Task<bool> waitForAnimation(std::shared_ptr<WindowAnimationCompletion> completion,
                                              std::weak_ptr<AnimationSession> session, std::uint64_t ownerGeneration);

    // Timings and events.
    void recordTimings(const WindowProxyAnimationRequest &request,
                       const std::function<void(WindowProxyAnimationTimings &)> &change);
    void reportEvent(const QString &name, const WindowProxyAnimationRequest &request, std::uint64_t ownerGeneration,
                     std::optional<WindowAnimationFailureReason> reason, std::optional<QString> detail,
                     QMap<QString, QString> extraDetails, std::optional<Platform::CaptureError> error,
                     const std::stop_token &cancellation = {});

    // The run's preparation, from the warm-up settlement to the end of the capture wait.
    QCoro::Task<WindowProxyAnimationOutcome> prepare(std::shared_ptr<Run> run);
    QCoro::Task<WindowProxyAnimationOutcome> prepareCapture(std::shared_ptr<Run> run,
                                                            WindowProxyCaptureCatalog::Content content);
    // What the run does with its capture wait's answer: extension, time-out, error, the missing
    // shadow's recapture, then the presentation hook, colour matching and the target.
    QCoro::Task<std::expected<WindowProxyPreparedCapture, WindowProxyAnimationOutcome>>
    finishCapture(std::shared_ptr<Run> run, std::shared_ptr<const WindowProxyCapturePlan> plan,
                  std::uint64_t captureGeneration, CaptureTask task, double captureStartedAt);
    QCoro::Task<std::expected<WindowProxyPreparedCapture, WindowProxyAnimationOutcome>>
    completePreparation(std::shared_ptr<Run> run, std::shared_ptr<const WindowProxyCapturePlan> plan,
                        WindowProxyPreparedCapture prepared);
    // Turns a prepared capture into sessions on every stage display, shown over the window. The
    // run stays in this step until the stage is ordered in; nothing suspends. Nothing once the
    // stage is shown, else the run's outcome.
    std::optional<WindowProxyAnimationOutcome> stagePreparedProxy(Run &run, const WindowProxyCapturePlan &plan,
                                                                  const WindowProxyCaptureCatalog::Content &catalog,
                                                                  const WindowProxyPreparedCapture &prepared);
    std::optional<Platform::Screen> screen(std::uint32_t displayID) const;
    // From the stage's first presentation to the commit of the real frame: the window checked
    // after the stage (the stage rebuilt once when it moved) and after the presentation, then
    // the motion, the submission event and the caller's commit.
    QCoro::Task<WindowProxyAnimationOutcome> presentStagedProxy(std::shared_ptr<Run> run,
                                                                std::shared_ptr<AnimationSession> session,
                                                                QList<Rect> catalogDisplayFrames,
                                                                QList<Rect> capturedDisplayFrames);
    // Lays the stage out again from a moved source; `formerSource` is where it was staged from.
    void rebuildStage(AnimationSession &session, const WindowProxyAnimationGeometry &rebuilt, const Rect &formerSource);
    // Writing from the source to the target is covered by confirmed backdrop now, and the
    // padded source lies on no uncovered display.
    bool commitCoverageIsPublished(const Rect &source, const Rect &target, const std::stop_token &cancellation) const;
    // Live renders of the window at its destination and the hand-off to the real window.
    // The given monitor, not owned, or one that only counts.
    static std::shared_ptr<RenderCaptureDiagnosticsInterface>
    renderCaptureMonitor(RenderCaptureDiagnosticsInterface *given);
    // A capture on the shared budget; none without one.
    std::unique_ptr<WindowProxyRenderCapture> makeRenderCapture();
    // Installs the capture's callbacks once; `request` stands in for the session's live request.
    void configureRenderCapture(const std::shared_ptr<AnimationSession> &session,
                                const WindowProxyAnimationRequest &request);
    // Asks for a render at the target when the window changes size and has an owner.
    void requestDestinationRender(const std::shared_ptr<AnimationSession> &session,
                                  const WindowProxyAnimationRequest &request);
    // The fade timed against the motion's end; false when none was started.
    bool startOverlappingHandoffFade(AnimationSession &session, const WindowProxyAnimationRequest &request,
                                     std::uint64_t ownerGeneration, double animationDuration, double elapsed);
    // Waits for the overlapping fade, or reveals a deferred session with its own fade; true
    // when the session is still the owner's afterwards.
    QCoro::Task<bool> finishSettledRenderHandoff(std::shared_ptr<AnimationSession> session,
                                                 WindowProxyAnimationRequest request, std::uint64_t ownerGeneration,
                                                 double animationDuration, std::stop_token cancellation);
    void applyLiveRender(const std::shared_ptr<AnimationSession> &session, const WindowProxyRenderCapture::Frame &frame,
                         const WindowProxyAnimationRequest &configured);
    QCoro::Task<> installMatchedRenders(std::weak_ptr<AnimationSession> session, QImage image,
                                        WindowProxyColorMatching::ColorSpaces colorSpaces, std::uint64_t sequence,
                                        std::uint64_t generation, double scale, std::optional<Rect> contentsCenter);
    // The session is the active one of the current generation.
    bool isLiveSession(const std::shared_ptr<AnimationSession> &session) const;
    // The end of a run from the answer of its commit: verification, reconciliation, the
    // hand-off and the end of the operation.
    class RunCompletionHost;
    QCoro::Task<WindowProxyAnimationOutcome> completeRun(std::shared_ptr<Run> run,
                                                         std::shared_ptr<AnimationSession> session,
                                                         WindowProxyAnimationCommitResult commitResult,
                                                         Rect presentSource, WindowProxyRunMotion motion);
    // What reconciliation of the run's commit works with.
    WindowProxyCommitReconciliationEnvironment reconciliationEnvironment(std::shared_ptr<Run> run,
                                                                         std::shared_ptr<AnimationSession> session);
    // Flushes the active stage and waits until it shows a redirect; none without an active stage.
    QCoro::Task<std::optional<bool>> presentRedirect(std::uint64_t ownerGeneration, std::stop_token cancellation);
    // Starts the proxy motion toward a frame the application insists on (accessibility space);
    // the new motion's completion, or none when no redirect is possible.
    std::shared_ptr<WindowAnimationCompletion> redirectConstrainedAnimation(AnimationSession &session,
                                                                            const Rect &target, const Rect &observed,
                                                                            std::uint64_t ownerGeneration,
                                                                            double duration);
    void reportPreparation(const Run &run, const QString &name, std::optional<WindowAnimationFailureReason> reason,
                           std::optional<QString> detail, std::optional<Platform::CaptureError> error);
    WindowProxyAnimationOutcome rejectPreparation(const Run &run, WindowAnimationFailureReason reason,
                                                  std::optional<QString> detail);
    WindowProxyAnimationOutcome failPreparation(const Run &run, WindowAnimationFailureReason reason,
                                                std::optional<QString> detail,
                                                std::optional<Platform::CaptureError> error);
    // Feeds the run's preparation time, capped by its budget, into the learned time; once.
    void recordPreparation(Run &run);

    Platform::ScreenCapture &m_capture;
    ScreenRecordingAccess &m_access;
    ScreenCaptureActivityCoordinator &m_coordinator;
    Platform::Workspace &m_workspace;
    Platform::WindowServer &m_windowServer;
    const Platform::Displays &m_displays;
    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    AnimationDiagnostics *m_animationDiagnostics;
    WindowProxyAdoptedSizeRecorder m_recordAdoptedApplicationSize;
    std::function<Rect(const Platform::Screen &)> m_placementFrame;
    WindowProxyRenderCaptureBudget *m_renderCaptureBudget;
    // The given monitor (not owned), or a counting one of our own.
    std::shared_ptr<RenderCaptureDiagnosticsInterface> m_renderCaptureDiagnostics;
    std::optional<double> m_preparationDeadline;
    double m_presentationDeadline;

    IssueDemoEventHandler m_diagnosticEventHandler;
    std::function<bool()> m_screenChangeSpares;
    std::uint64_t m_generation = 0;
    std::optional<std::uint64_t> m_operationGeneration;
    std::optional<std::uint64_t> m_retargetReservationGeneration;
    std::optional<PendingRetargetLaunch> m_pendingRetargetLaunch;
    std::shared_ptr<AnimationSession> m_activeSession;
    std::optional<PreparationBridge> m_preparationBridge;
    WindowProxyStagePanels m_stagePanels;
    WindowProxyCaptureCatalog m_catalog;
    WindowProxyCaptureWarmup m_warmup;
    WindowProxyCaptureSlot m_captureSlot;
    WindowProxyRunHistory m_runHistory;
    QList<QMetaObject::Connection> m_notificationObservers;
    // Runs and tasks that end after the controller is gone find it expired.
    Lifetime m_alive;
};

} // namespace Vorazar
