#pragma once

#include "Core/Accessibility/WindowAccessibilityTarget.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowFinishedTransition.h"
#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/WindowServiceSettings.h"
#include "Core/Windows/Tiling/WindowTilingSelection.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingPreparationRetry.h"
#include "Features/TilingAnimation/WindowTilingRemovalProofSequence.h"
#include "Platform/Accessibility.h"
#include "Platform/Displays.h"
#include "Shared/Completion.h"
#include "Shared/GuardedHandle.h"
#include "Shared/Lifetime.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace Vorazar {

class FrameAnimationSlot;
class Scheduler;
class WindowAccessibilityExecutor;
class WindowTilingHost;
class WindowTilingStage;
class WindowTilingStaging;

namespace Platform {
class Accessibility;
class WindowServer;
class Workspace;
} // namespace Platform

namespace Testing {
class WindowManagerServiceProbe;
class WindowTilingCoordinatorProbe;
} // namespace Testing

// Tilings of the window service: the request, its run, the live group and its survivors, and the
// successor queued behind a live tiling. It owns the tiling state, shares the service's
// frame-animation slot (whose run's end it hears) and reaches the service through its host
// (transitions and reports, the inventory). Main thread only.
//
// Its operations live in files by concern:
//   WindowTilingRequest.cpp    a tiling: the display, its tileable windows, their tiles
//   WindowTilingRun.cpp        the tiling run: stage or direct writes, placement, completion
//   WindowTilingParticipants.cpp  whether the participants of a run can still be placed
//   WindowTilingSurvivors.cpp  the live group of a tiling, its survivors and their stage
//   WindowTilingRemovalSurvivors.cpp  proofs that participants were closed or minimized
//   WindowTilingSuccessor.cpp  a request queued behind the live tiling, run once it drained
//   WindowTilingSurvivorVerification.cpp  whether survivors may keep the stage they had
//   WindowTilingStageCarry.cpp  whether a successor carries the stage on
class WindowTilingCoordinator {
    // Tests reach the state a live tiling leaves behind through these.
    friend class Testing::WindowManagerServiceProbe;
    friend class Testing::WindowTilingCoordinatorProbe;

public:
    // What the coordinator reads and writes windows with; each must outlive it.
    struct System {
        Platform::Accessibility &accessibility;
        Platform::Workspace &workspace;
        Platform::WindowServer &windowServer;
        Scheduler &scheduler;
        const ScreenGeometry &screenGeometry;
        const WindowServiceSettings &preferences;
        const WindowInteractionBackend &interactionBackend;
        // Reads the participants' frames.
        std::shared_ptr<WindowAccessibilityExecutor> compositorAccessibility;
        // Opens the frame-write sessions of runs.
        std::shared_ptr<WindowAccessibilityExecutor> frameTransactions;
        // Where the pointer is (Cocoa space); may be empty.
        std::function<std::optional<Point>()> pointerLocation;
    };

    // `lifetime` expires when the host's destruction begins; the runs' tasks stop touching the
    // coordinator from then on. The slot must outlive the coordinator.
    WindowTilingCoordinator(WindowTilingHost &host, FrameAnimationSlot &frameAnimation, System system,
                            Lifetime::Token lifetime, std::shared_ptr<WindowTilingStaging> staging);
    ~WindowTilingCoordinator();
    WindowTilingCoordinator(const WindowTilingCoordinator &) = delete;
    WindowTilingCoordinator &operator=(const WindowTilingCoordinator &) = delete;

    using TilingDisplayBinding = WindowTilingPreparationRetry::DisplayBinding;
    using TilingOwners = WindowTilingSelection::Owners;

    // Arranges the frontmost tileable windows of a display into the action's tiles. True when a
    // run started (or a live tiling took the request over); false when refused, with a text and
    // a failed report, or declined by the live tiling without either. Not a tiling action: false
    // at once. A retry passes the first request's time, the group it must keep and its display.
    bool tileWindows(WindowAction action, std::optional<double> requestedAt,
                     std::optional<QList<WindowDescriptor>> retainingParticipants = std::nullopt,
                     TilingDisplayBinding displayBinding = TilingDisplayBinding::focused());
    // A window a tiling leaves where it stands for the window manager's tile: held there, or
    // unanswered (the window manager did not say whether it holds it).
    struct WindowLeftInTile {
        WindowDescriptor window;
        Platform::TileHold hold = Platform::TileHold::held;
    };
    // The windows of the screen a tiling takes, front to back, at most the configured number,
    // less full-screen windows, windows that cannot be moved and resized and windows the window
    // manager holds in its tile or did not answer about (added to `leftInTile` when given); only
    // those of the given window numbers when a restriction is given.
    QList<WindowDescriptor> tileableWindows(const Platform::Screen &screen,
                                            const std::optional<QSet<std::uint32_t>> &restrictingTo = std::nullopt,
                                            QList<WindowLeftInTile> *leftInTile = nullptr);
    // The screen of the focused window; without one (or its frame), the screen under the pointer.
    std::optional<Platform::Screen> tilingScreen();
    std::optional<Platform::Screen> tilingScreen(const std::optional<Platform::AXElement> &focusedWindow);

    // Makes the request the successor of the live tiling (WindowTilingSuccessor.cpp): false, with
    // nothing touched, while no tiling is live; the caller then performs it itself. True when
    // taken: later exactly one of these happens once, on the main thread: the tiling of
    // `retryingTilingAction` (or `operation`) is started, or `onDiscard` runs. The successor stops
    // the live tiling, waits for it to drain, reads where its windows are and carries the live
    // stage on, or reveals and retires it, before it starts the request.
    bool deferTilingSuccessor(double requestedAt, std::optional<WindowTransitionIdentifier> requestedTransition,
                              std::optional<WindowAction> retryingTilingAction,
                              std::optional<QList<std::uint32_t>> provedSurvivorWindowIDs,
                              std::optional<QList<WindowDescriptor>> retainingParticipants, const QString &reason,
                              std::function<void()> onDiscard, std::function<void()> operation);

    WindowTilingAnimationController &tilingAnimation() { return *m_tilingAnimation; }
    // Whether the current frame animation is a tiling run (or its successor).
    bool isTilingAnimation() const { return m_isTilingAnimation; }
    // What becomes of the live tiling when the screens changed under it.
    enum class ScreenChangeAnswer {
        // No display it moves windows on went away or changed its frame, and its display's work
        // area is as it was: a display added, or another one changed or removed, leaves it be.
        unaffected,
        // Every display it moves on is as the tiling found it and only its display's work area
        // moved (a panel made anew, as tint2 does when the compositing manager ends): a
        // successor tiles the same action anew on the display as it is now.
        retiled,
        // A display it moves on went away or changed its frame: its stage closes and the run
        // ends at its next step, leaving every window whole on a live display.
        leftToTheRun,
        // No tiling is live (or no successor took it): the caller ends the frame animation.
        end,
    };
    ScreenChangeAnswer answerScreenChange();
    const std::optional<std::pair<std::uint32_t, QList<WindowDescriptor>>> &activeTilingParticipants() const
    {
        return m_activeTilingParticipants;
    }
    const std::optional<WindowTilingSelection::Order> &tilingWindowOrder() const { return m_tilingWindowOrder; }

    // Another run interrupted the slot: no tiling is live from now on (the participants stay for
    // the stage's hand-off). Answers whether one was.
    bool interruptLiveTiling();

private:
    // The slot's run ended or was cancelled: no tiling is live; the stage closes unless kept.
    void endLiveTiling(bool closingStage);
    // A successor's reserved stage: let go by its owner and closed.
    void releaseInterruptionReservation();
    // What a task keeps of the coordinator: the coordinator while its host lives, then null.
    using WeakHandle = GuardedHandle<WindowTilingCoordinator>;
    WeakHandle weakHandle() { return {m_lifetime, this}; }
    // The operation a hand-off carries: the same action again on the focused display.
    static std::function<void()> retileOperation(WeakHandle handle, WindowAction action, double requestedAt);
    // A wait of a tiling that reached its deadline: a fault, said at error.
    void logWaitDeadline(WindowAnimationFailureReason reason, double deadline,
                         const WindowTransitionIdentifier &transition) const;
    // What an ending of `move` names of each of its windows, each read where it stands now: its
    // start (the window's frame as it was taken on, unless `starts` gives one), and its tile (the
    // one `tiles` gives, else the last frame the move asked of it, else where it is read, else its
    // start). A window without an element is left out. The reads are the main thread's, at once.
    QList<WindowReportedFrame> readWindows(const QUuid &move, const QList<WindowDescriptor> &windows,
                                           const QList<std::optional<Rect>> &starts = {},
                                           const QList<Rect> &tiles = {});
    // The current frame animation of a host with the master switch on.
    bool isLiveAnimation(const QUuid &id) const;
    // The check a task tied to a frame animation gives after(): not stopped, and still live.
    static auto stillLive(QUuid identifier, std::stop_token token)
    {
        return [identifier, token](const WindowTilingCoordinator &coordinator) {
            return !token.stop_requested() && coordinator.isLiveAnimation(identifier);
        };
    }

    WindowTilingHost &m_host;
    FrameAnimationSlot &m_frameAnimation;
    Lifetime::Token m_lifetime;
    Platform::Accessibility &m_accessibility;
    Platform::Workspace &m_workspace;
    Platform::WindowServer &m_windowServer;
    Scheduler &m_scheduler;
    const ScreenGeometry &m_screenGeometry;
    const WindowServiceSettings &m_preferences;
    const WindowInteractionBackend &m_interactionBackend;
    std::shared_ptr<WindowAccessibilityExecutor> m_compositorAccessibility;
    std::shared_ptr<WindowAccessibilityExecutor> m_frameTransactions;
    std::function<std::optional<Point>()> m_pointerLocation;

    // The live stage taken over for the survivors of the live tiling.
    struct TilingSurvivorReservation {
        std::shared_ptr<WindowTilingStage> stage;
        QList<WindowDescriptor> previousWindows;
        QList<WindowDescriptor> windows;
        QHash<std::uint32_t, Rect> visualFrames;
    };
    // The request in phases (WindowTilingRequest.cpp). Each phase that may end the request
    // answers what tileWindows answers then; nothing while the request goes on.
    struct TilingRequest;
    // The sizes of drag-away restores in flight, kept for the request's run.
    void keepTakenDragRestores(double requestTime);
    // The running transition is marked superseded and the request's transition follows it.
    void supersedeRunningTiling(TilingRequest &request);
    // A refusal ends a running tiling first, then says why and reports the request failed.
    bool refuseTiling(TilingRequest &request, const QString &text, WindowAnimationFailureReason reason);
    bool deferToLiveTiling(const TilingRequest &request);
    // The display and its windows in a stable order, or the proved survivors of the live tiling.
    std::optional<bool> selectTilingWindows(TilingRequest &request);
    // Tells, by name, each window left out because the window manager holds it in its tile, or
    // did not answer whether it does.
    void tellHeldInTile(const TilingRequest &request);
    // A selection that needs the live tiling goes behind it as a successor; false when declined.
    bool retrySelectionBehindLiveTiling(const TilingRequest &request, const QList<WindowDescriptor> &windows,
                                        std::optional<std::uint32_t> activeDisplayID);
    // The live tiling's stage carried on, its preparation reused, or the request queued behind it.
    std::optional<bool> meetLiveTiling(TilingRequest &request);
    // The request becomes the current frame animation and its run starts.
    void startTilingRun(TilingRequest &request, QList<Rect> tiles);

    struct TilingRun;
    using RemovalProof = WindowTilingPreparationRetry::RemovalProof;

    std::shared_ptr<TilingRun> makeTilingRun(QList<WindowDescriptor> windows, QList<Rect> tiles,
                                             Platform::Screen screen, WindowAction action,
                                             WindowTransitionIdentifier transition, double requestedAt,
                                             QUuid identifier, std::shared_ptr<WindowTilingStage> retargetStage,
                                             std::optional<TilingSurvivorReservation> survivorReservation,
                                             std::optional<std::uint32_t> activeWindowID, std::stop_token token) const;
    // The request's own run task: after its predecessor, the run.
    static QCoro::Task<> runTilingTask(WeakHandle handle, std::shared_ptr<TilingRun> run,
                                       std::optional<Completion<>> predecessor, Completion<> ended);
    // Opens the frame-write sessions and runs inside them; false when the run never started.
    static QCoro::Task<bool> animateTiling(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // The run inside its sessions, phase by phase; each phase answers false (or nothing) once the
    // run ended, having reported it.
    static QCoro::Task<> animateTilingWithFrameWriteSessions(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // The targets, owners and display the run works with; false when a window has no target.
    bool beginTilingRun(TilingRun &run);
    // Every participant placeable, its frame read and none lost: whether all can be proxies.
    static QCoro::Task<std::optional<bool>> validateTilingParticipants(WeakHandle handle,
                                                                       std::shared_ptr<TilingRun> run);
    // The items a stage would show and the first reason the run does without one.
    void planTilingStage(TilingRun &run, bool proxyCompatible) const;
    // The stage carried, prepared or none, on a display still as the request found it.
    static QCoro::Task<bool> prepareTilingStage(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // After the preparation: still placeable; a moved window or a refused proxy gives up the stage.
    static QCoro::Task<bool> revalidateTilingParticipants(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // The stage starts moving: carried to the survivors, retargeted or shown.
    static QCoro::Task<bool> startTilingStage(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // A request's survivor reservation: the stage retained for them, or the request handed on.
    static QCoro::Task<bool> carryTilingSurvivors(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // From the presentation of the stage (or the decision to write directly) to the report.
    static QCoro::Task<> placeTiling(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // The stage shown (or, never shown, given up and the windows read again); false once ended.
    static QCoro::Task<bool> presentTilingStage(WeakHandle handle, std::shared_ptr<TilingRun> run);
    // The sizes the windows had before the tiling, for their later restore.
    void recordTilingRestoreSizes(TilingRun &run);
    // The stage follows windows that landed elsewhere than planned; false once the run ended.
    static bool correctTilingStage(const WeakHandle &handle, const std::shared_ptr<TilingRun> &run);
    // Raised, published and revealed: the run's description and report.
    static QCoro::Task<> finishTiling(WeakHandle handle, std::shared_ptr<TilingRun> run);
    static QCoro::Task<> finishNoOpTiling(WeakHandle handle, std::shared_ptr<TilingRun> run);

    // Whether every participant can be placed, and whether all can be animated as proxies.
    static QCoro::Task<std::pair<bool, bool>> tilingParticipantEligibility(WeakHandle handle,
                                                                           QList<WindowDescriptor> windows,
                                                                           QList<WindowAccessibilityTarget> targets,
                                                                           QUuid identifier, std::stop_token token);

    // Proofs that participants are gone (WindowTilingRemovalSurvivors.cpp): whether a loss is
    // suspected and, if so, a closure or else a minimization proved with the survivors.
    QCoro::Task<std::optional<RemovalProof>> tilingPreparationRemovalProof(QList<WindowDescriptor> windows,
                                                                           Platform::Screen screen,
                                                                           QList<Rect> otherDisplayFrames,
                                                                           QUuid identifier, int observedCount,
                                                                           std::stop_token token = {});
    // The survivors when the missing participants left the tileable windows of an unchanged display.
    QCoro::Task<std::optional<QList<std::uint32_t>>>
    tilingPreparationClosureSurvivorWindowIDs(QList<WindowDescriptor> windows, Platform::Screen screen,
                                              QList<Rect> otherDisplayFrames, QUuid identifier,
                                              std::stop_token token = {});
    // The survivors when at least one missing participant was confirmed minimized.
    QCoro::Task<std::optional<QList<std::uint32_t>>>
    tilingPreparationMinimizedSurvivorWindowIDs(QList<WindowDescriptor> windows, Platform::Screen screen,
                                                QList<Rect> otherDisplayFrames, QUuid identifier,
                                                std::stop_token token = {});

    struct RemovalSurvivors {
        QList<WindowDescriptor> windows; // in proved order
        QSet<std::uint32_t> minimizedIDs;
    };
    // The live participants that survive a proved removal, read on the live tiling's display
    // (or preparingOn) whose geometry must not change; with a stage, only when it can carry them.
    static QCoro::Task<std::optional<RemovalSurvivors>>
    tilingRemovalSurvivors(WeakHandle handle, QList<WindowDescriptor> participants,
                           std::shared_ptr<WindowTilingStage> stage, std::optional<Platform::Screen> preparingOn,
                           std::optional<QList<Rect>> otherDisplayFrames, QUuid identifier, std::stop_token token);
    static QCoro::Task<bool> confirmTilingMinimized(WeakHandle handle, WindowDescriptor previous, QUuid identifier,
                                                    std::stop_token token);
    static QCoro::Task<std::optional<WindowTilingRemovalProofSequence::Proof<QList<WindowDescriptor>>>>
    minimizedRemovalProof(WeakHandle handle, QList<WindowDescriptor> windows, Platform::Screen screen,
                          QList<Rect> otherDisplayFrames, QUuid identifier, std::stop_token token);
    static QCoro::Task<std::pair<bool, bool>> survivorEligibility(WeakHandle handle, QList<WindowDescriptor> survivors,
                                                                  QUuid identifier, std::stop_token token);
    static QCoro::Task<bool> survivorsPlaceable(WeakHandle handle, QList<WindowDescriptor> survivors, QUuid identifier,
                                                std::stop_token token);
    static QCoro::Task<std::optional<QList<std::uint32_t>>> absentSurvivors();

    // A display as a proof expects to find it again.
    struct TilingDisplayGeometry {
        std::uint32_t displayID = 0;
        Rect frame;
        Rect placementFrame;
        QList<Rect> otherDisplayFrames;
    };
    std::optional<TilingDisplayGeometry>
    tilingDisplayGeometry(const Platform::Screen &screen, const std::optional<QList<Rect>> &otherDisplayFrames) const;
    // The display's screen now, when its ID, frames and neighbours are exactly as expected.
    std::optional<Platform::Screen> unchangedTilingScreen(const TilingDisplayGeometry &expected) const;

    // One read of the window-server list: owners of every window (first entry wins) and the
    // windows on screen.
    struct TilingWindowList {
        QHash<std::uint32_t, std::int32_t> liveOwners;
        QSet<std::uint32_t> onScreenWindowIDs;
    };
    TilingWindowList tilingWindowList();
    // Windows whose element equals the recorded one of the same number (and, withOwner, whose
    // element's process is the recorded owner).
    QSet<std::uint32_t> matchingAccessibilityIDs(const QList<WindowDescriptor> &current,
                                                 const QList<WindowDescriptor> &recorded, bool withOwner);

    // The live group and its survivors (WindowTilingSurvivors.cpp).
    // Whether the stage may be carried to the reservation's survivors: the same display, stage,
    // group, order and frames (within the commit tolerance) before and after their frames are
    // confirmed published; each phase is recorded as "tiling_survivor_validation".
    static QCoro::Task<bool> verifyTilingSurvivors(WeakHandle handle, TilingSurvivorReservation reservation,
                                                   QList<std::optional<Rect>> sources, Platform::Screen screen,
                                                   QUuid identifier, WindowTransitionIdentifier transition,
                                                   std::stop_token token);
    // One comparison of the reservation with what is read now; sets the reason, adds details.
    bool tilingSurvivorsMatch(const TilingSurvivorReservation &reservation, const QList<std::optional<Rect>> &sources,
                              const Platform::Screen &screen, QMap<QString, QString> &details, QString &reason);
    std::optional<QList<WindowDescriptor>> retainedTilingParticipants(std::optional<std::uint32_t> displayID,
                                                                      const QList<WindowDescriptor> &currentCandidates);
    std::optional<QList<WindowDescriptor>> verifiedRetainedTilingWindows(const QList<WindowDescriptor> &candidates,
                                                                         const QList<WindowDescriptor> &expected);
    std::optional<QList<std::uint32_t>>
    tilingSurvivorOrder(const QList<WindowDescriptor> &previousWindows, const QList<WindowDescriptor> &currentWindows,
                        const std::function<void(QMap<QString, QString>)> &diagnoseVerdict);
    std::optional<TilingSurvivorReservation> reserveTilingSurvivors(const QList<WindowDescriptor> &windows,
                                                                    const Platform::Screen &screen,
                                                                    const WindowTransitionIdentifier &transition);

    std::shared_ptr<WindowTilingAnimationController> m_tilingAnimation;
    bool m_isTilingAnimation = false;
    // The live tiling: what was asked, and the displays it started on.
    struct LiveTilingRequest {
        WindowAction action = WindowAction::tileColumns;
        double requestedAt = 0;
        std::optional<std::uint32_t> displayID;
        std::optional<Rect> workArea; // of its display, accessibility space, as it started
        QUuid identifier; // of its run
    };
    std::optional<LiveTilingRequest> m_liveTilingRequest;
    // The placement frame of a display now, accessibility space; none without it.
    std::optional<Rect> tilingWorkArea(std::optional<std::uint32_t> displayID) const;
    // The display and the windows of the live tiling.
    std::optional<std::pair<std::uint32_t, QList<WindowDescriptor>>> m_activeTilingParticipants;
    std::optional<WindowTilingSelection::Order> m_tilingWindowOrder;
    // The sizes a tiling request took from drag-away restores, with that request's time.
    std::optional<std::pair<double, QHash<std::uint32_t, Size>>> m_tilingTakenDragRestores;
    // The move and the windows of a successor while it runs its request: a refusal of that
    // request names them.
    std::optional<std::pair<QUuid, QList<WindowDescriptor>>> m_successorWindows;
    // Resolved when the live tiling run's task ends; the next run waits for it.
    std::optional<Completion<>> m_tilingRunEnded;

    // The live stage a tiling successor took away from the controller; only the successor whose
    // identifier is `owner` may close it, and a fresh owner lets it go without closing it.
    struct TilingInterruptionReservation {
        std::shared_ptr<WindowTilingStage> stage;
        QUuid owner;
    };
    std::shared_ptr<TilingInterruptionReservation> m_tilingInterruptionReservation;
    struct TilingSuccessor;
    static QCoro::Task<> runTilingSuccessor(WeakHandle handle, std::shared_ptr<TilingSuccessor> successor,
                                            Completion<> ended);
    // Whether a reserved stage may go on to the successor's tiling as it is shown now.
    bool canCarryTilingStage(const std::shared_ptr<WindowTilingStage> &stage,
                             const QList<WindowDescriptor> &participants,
                             const QList<WindowTilingAnimationController::Item> &settledItems, WindowAction action,
                             bool retainingSurvivors, const QSet<std::uint32_t> &minimizedWindowIDs,
                             TilingDisplayBinding displayBinding);
    // The survivors' IDs in their previous order when the removed members are confirmed
    // minimized: still listed by their owners, off screen.
    std::optional<QList<std::uint32_t>>
    tilingMinimizedSurvivorOrder(const QList<WindowDescriptor> &previousWindows,
                                 const QList<WindowDescriptor> &currentWindows,
                                 const QSet<std::uint32_t> &confirmedMinimizedWindowIDs);
};

} // namespace Vorazar
