// The tiling run: part of WindowTilingCoordinator. One asynchronous run moves a group of windows
// into their tiles: inside a frame-write session per application it checks the participants,
// reads their frames, shows a stage of proxies when it can (or writes the frames directly when
// it cannot), writes and verifies the real frames, raises the windows back to front, confirms
// what the window server shows, reveals the stage and reports the transition once.
//
// The run holds no lock: it resumes through handle.after() with the run's check, which tests that
// the task was not stopped, that its identity is still the current frame animation and (where a
// step says so) that the master switch is on; a run that lost that ends there.
//
// The phases, in order: beginTilingRun, validateTilingParticipants, planTilingStage,
// prepareTilingStage, revalidateTilingParticipants, startTilingStage, then placeTiling
// (presentTilingStage, the placement, correctTilingStage, finishTiling).

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowIDLists.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Core/Windows/WindowRestoreSizeMemory.h"
#include "Core/Windows/Tiling/WindowTilingFrameWriteSessions.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Core/Windows/Tiling/WindowTilingPublication.h"
#include "Core/Windows/Tiling/WindowTilingReport.h"
#include "Core/Windows/Tiling/WindowTilingStagePlan.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowTransitionPolicy.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingCompletionSequence.h"
#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"
#include "Features/TilingAnimation/WindowTilingPlacement.h"
#include "Features/TilingAnimation/WindowTilingRaiseSequence.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Shared/Format.h"
#include "Shared/ReadyTask.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Reason = WindowAnimationFailureReason;
using Outcome = WindowTransitionAnimationOutcome;
using Item = WindowTilingAnimationController::Item;
using Removal = WindowTilingPreparationRetry::Removal;

namespace {

// A correction of the stage after the windows landed elsewhere takes at most this long.
constexpr double correctionDuration = 0.12;

// The word goes into hand-off reasons such as "participant_minimized_during_placement". A removal
// of another kind than minimization reads as "closed".
QString removalWord(Removal removal)
{
    return removal == Removal::minimization ? QStringLiteral("minimized") : QStringLiteral("closed");
}

using MotionWait = WindowTilingInterruptionSequence::MotionWait;

// The motion's end (or its deadline, or the run's stop), taken up on a later turn: whoever ended
// the motion (a request freezing the stage to carry it) finishes what it does before the run
// looks at its state again.
QCoro::Task<MotionWait> awaitMotion(Completion<bool> motion, Scheduler *scheduler, double deadline,
                                    std::stop_token token)
{
    // The outcome is taken first and kept in `end`; the turn given up afterwards delays the caller
    // without changing what it is told.
    auto waiting = WindowTilingInterruptionSequence::waitForMotion(*scheduler, motion, deadline, std::move(token));
    const MotionWait end = co_await waiting;
    auto turn = scheduler->sleep(0);
    co_await turn;
    co_return end;
}

// The placement closures are plain functions that must return a task, so this is their answer when
// the coordinator is gone: a read that found no frame.
QCoro::Task<std::optional<Rect>> noFrame() { co_return std::nullopt; }

// The answer of a write that was not attempted. The placement sees it as an ordinary accessibility
// error, so its own error path deals with it.
QCoro::Task<Platform::AXError> notWritten() { co_return Platform::AXError::cannotComplete; }

// The rounding counterpart of noFrame(): no rounded size is known.
QCoro::Task<std::optional<Size>> noSize() { co_return std::nullopt; }

// Where a window of a tiling that ended on a display change is left: where it is when it is
// whole (at its start or on its tile, as the placement accepts it: `tileRounded` is the window's
// rounding of the tile's size; a start is a size the window had, so it rounds to itself), else
// at its start; a frame on no display goes back to a live one as a glide's does; one on a
// display that changed its frame (or one added) lies inside that display's placement frame.
Rect leftWhole(const ScreenGeometry &geometry, const QList<ScreenGeometry::DisplayFrame> &recorded,
               const Rect &observed, const Rect &start, const std::optional<Rect> &tile,
               const std::optional<Size> &tileRounded)
{
    // A start of 800 x 600 and a tile of 640 x 1080 show what "whole" excludes: a window read at
    // 640 x 600 took the width but not the height, matches neither, and goes back to its start.
    // With no tile chosen yet, the start alone counts.
    const bool whole = WindowAnimationCommitFrames::standsAt(observed, start, std::nullopt)
        || (tile && WindowAnimationCommitFrames::standsAt(observed, *tile, tileRounded));
    Rect frame = whole ? observed : start;
    // The start and the tile go along so that the geometry can choose from them; an empty answer
    // means there is nothing to bring back, and the frame stays as it is.
    frame = geometry.broughtBackOnto(frame, start, tile).value_or(frame);
    // The display frames are converted with the primary height of now, because `observed` was read
    // on the desktop as it has become.
    const double h = geometry.primaryHeight();
    for (const ScreenGeometry::Snapshot &display : geometry.snapshots()) {
        const Rect displayFrame = ScreenGeometry::accessibilityRect(display.frame, h);
        // The first display holding the frame's centre decides and ends the loop. When none does,
        // the frame is returned as broughtBackOnto() left it.
        if (!displayFrame.contains(frame.center()))
            continue;
        // The comparison covers the identifier and the frame, so both a new display and a resized
        // one count as changed. With a display that went from 1920 x 1080 to 1280 x 720, a frame
        // at x 640 of 640 x 1080 has its centre (960, 540) inside but is too tall, so it is
        // fitted. On an unchanged display an overhanging frame is left alone, as the user may have
        // put it there.
        const bool changed = !recorded.contains(ScreenGeometry::DisplayFrame{display.displayID, displayFrame});
        if (changed && !displayFrame.contains(frame))
            frame = ScreenGeometry::fittedInto(frame, ScreenGeometry::accessibilityRect(display.visibleFrame, h));
        break;
    }
    return frame;
}

// Holds the executor while it asks.
QCoro::Task<std::optional<Size>> roundedTilingSize(std::shared_ptr<WindowAccessibilityExecutor> executor,
                                                   Platform::AXElement element, Size requested, std::stop_token token)
{
    // platformRoundedSize() takes a bare pointer. The shared pointer is a by-value parameter of a
    // coroutine, so it is kept in the coroutine's frame until the answer is in. Returning the
    // inner task directly would let the executor go while it is still in use.
    auto asking = WindowImmediatePlacement::platformRoundedSize(executor.get(), element, requested, token);
    co_return co_await asking;
}

} // namespace

// Everything one run keeps across its suspensions, shared with the closures it hands out; they
// read it when they run, so a stage given up by one is absent for all from then on.
struct WindowTilingCoordinator::TilingRun : std::enable_shared_from_this<WindowTilingCoordinator::TilingRun> {
    // What the request decided.
    QList<WindowDescriptor> windows;
    // The tiles as the request laid them out, not yet paired with the windows: frames[i] need not
    // belong to windows[i]. computeDestinations() does the pairing, and later steps use
    // `destinations`.
    QList<Rect> frames;
    Platform::Screen screen;
    WindowAction action = WindowAction::tileColumns;
    WindowTransitionIdentifier transition;
    // The zero point of the preparation and submission figures. It is also the key that matches
    // this run with the drag sizes taken for its request, and it goes along to a successor.
    double requestedAt = 0;
    // Names this run in the frame animation slot. A newer run puts its own identifier there, and
    // that is how this one finds out that it was superseded.
    QUuid identifier;
    // A stage already on screen that this run may take over. Null means that the run prepares one
    // of its own, unless a fallback reason rules a stage out.
    std::shared_ptr<WindowTilingStage> retargetStage;
    std::optional<TilingSurvivorReservation> survivorReservation;
    std::optional<std::uint32_t> activeWindowID; // raised last, so it stays active
    std::stop_token token;
    // Frames taken at the start are converted with this height and current ones with the current
    // height, so both end up comparable in the accessibility space.
    double primaryHeight = 0; // as the screen was read

    // Working values.
    std::optional<WindowTilingArrangement> arrangement;
    Rect screenFrame; // accessibility space
    std::optional<std::uint32_t> displayID;
    // Stays empty when the screen has no display identifier.
    QList<Rect> otherDisplayFrames;
    // Runs parallel to `windows`: beginTilingRun fails the run if the lengths differ, so later
    // steps can index both with the same i.
    QList<WindowAccessibilityTarget> targets;
    // The first reading, copied once before the run moves anything. `sources` is overwritten by
    // later reads, so the starts in reports and in endOnLiveDisplays come from here.
    QList<std::optional<Rect>> firstSources;
    // The latest reading, one slot for each window. An empty slot is a window that could not be
    // read, which may be the first sign that it was closed or minimized.
    QList<std::optional<Rect>> sources;
    // Empty until computeDestinations() has run, so code that can be reached earlier checks its
    // size before indexing.
    QList<Rect> destinations;
    QList<Item> items;
    TilingOwners owners;
    std::optional<Reason> fallbackReason; // chosen once, before any stage
    std::optional<Reason> runtimeFallbackReason; // a stage given up later
    // The uptime at which the run lost its cover, either by a preparation that gave no stage or by
    // giveUpStage(). The recovery duration counts from here. A reason chosen before any stage
    // leaves it empty.
    std::optional<double> fallbackStart;
    std::shared_ptr<WindowTilingStage> stage;
    // True once this run asked the controller for a stage, whether it got one or not. The time
    // that took makes the first reading stale, so revalidateTilingParticipants reads the frames
    // again because of it.
    bool preparationAttempted = false;
    std::optional<double> preparationFigure;
    std::optional<double> submissionFigure;
    double duration = 0;
    double animationStart = 0;
    // Written by proveRemoval() as a side result, because the retry logic that calls it deals in
    // plain yes or no. The hand-off that follows reads the list from here.
    std::optional<QList<std::uint32_t>> provedSurvivors;

    // From the placement on.
    struct RestoreRecord {
        std::uint32_t windowID = 0;
        Size originalSize;
        std::uint64_t sequence = 0;
    };
    // Where each window stands as far as the placement knows. It starts as the sources, follows
    // each observation, and is what the stage correction, the publication check and the report go
    // by.
    QList<Rect> resolved;
    // Keyed by the window's index in `windows`. A window without an identifier has no entry.
    QHash<qsizetype, RestoreRecord> restoreRecords;
    bool writeFailure = false;
    int placed = 0;
    // Empty until placeTiling starts it, and replaced by a fresh one when the stage is corrected.
    // Whoever waits has to copy the completion that is current at that time.
    std::optional<Completion<bool>> motion;
    // Mutable because end() is const, and the const checks handed to after() call it.
    mutable bool ended = false;

    // Not stopped, still the current frame animation on the displays it moves windows on, and
    // (with the master switch) on.
    bool current(const WindowTilingCoordinator *coordinator, bool withMasterSwitch = true) const
    {
        // A null coordinator counts as not current, so callers may pass handle.get() untested and
        // use the pointer after a true answer.
        return coordinator && !token.stop_requested()
            && coordinator->m_frameAnimation.isCurrentOn(identifier, coordinator->m_screenGeometry)
            && (!withMasterSwitch || coordinator->m_host.masterEnabled());
    }
    // For code that may call it after this function's caller has gone: it shares ownership of the
    // run and looks the coordinator up on each call. Unlike current(), it leaves the stop token
    // out; raiseBackToFront, for example, is given the token beside it.
    static std::function<bool()> currency(WeakHandle handle, std::shared_ptr<TilingRun> run)
    {
        return [handle, run] {
            const WindowTilingCoordinator *coordinator = handle.get();
            return coordinator
                && coordinator->m_frameAnimation.isCurrentOn(run->identifier, coordinator->m_screenGeometry)
                && coordinator->m_host.masterEnabled();
        };
    }

    WindowProxyAnimationTimings timings() const
    {
        WindowProxyAnimationTimings result;
        result.preparation = preparationFigure;
        result.animationSubmission = submissionFigure;
        return result;
    }
    // A run that fell back before any stage has no animation to time. One that gave its stage up
    // later still reports its figures, since runtimeFallbackReason is not looked at here.
    std::optional<WindowProxyAnimationTimings> timingsUnlessFallback() const
    {
        return fallbackReason ? std::nullopt : std::optional(timings());
    }

    // The checks after() takes. staysCurrent: the run is current. endsUnlessCurrent: the same, and
    // a run no longer current ends there, reported with the timings `reported` names.
    enum class Reported { nothing, timings, timingsUnlessFallback };
    // The lambda holds a bare `this`. It has to be used while the awaiting coroutine owns the run,
    // as each caller here does through its shared pointer; it is not for storing, which is what
    // currency() is for.
    auto staysCurrent(bool withMasterSwitch = true) const
    {
        return [this, withMasterSwitch](const WindowTilingCoordinator &coordinator) {
            return current(&coordinator, withMasterSwitch);
        };
    }
    auto endsUnlessCurrent(Reported reported = Reported::timings, bool withMasterSwitch = true) const
    {
        // More than a test: on failure it reports the end itself. A caller that gets no owner back
        // from after() therefore just returns, and must not report a second time. It too holds a
        // bare `this`.
        return [this, reported, withMasterSwitch](WindowTilingCoordinator &coordinator) {
            if (current(&coordinator, withMasterSwitch))
                return true;
            end(&coordinator,
                reported == Reported::nothing       ? std::nullopt
                    : reported == Reported::timings ? std::optional(timings())
                                                    : timingsUnlessFallback());
            return false;
        };
    }

    // Reported ended (superseded or cancelled) and the frame animation let go. A run still
    // current whose display went away or changed its frame first leaves every window whole
    // (endOnLiveDisplays), and reports what it placed; it ends once.
    void end(WindowTilingCoordinator *coordinator, std::optional<WindowProxyAnimationTimings> withTimings) const
    {
        // Several paths can reach this for one run, for instance a failed check and then
        // runTilingTask once the sessions report that they did not run. The flag makes the first
        // call the one that counts, so one transition does not get two reports.
        if (std::exchange(ended, true))
            return;
        // isCurrent asks about the identity alone, while current() uses isCurrentOn, which also
        // looks at the displays. The pair of tests picks out a run that still owns the animation
        // but lost the ground under it.
        if (!token.stop_requested() && coordinator->m_frameAnimation.isCurrent(identifier)
            && coordinator->m_frameAnimation.lostADisplay(coordinator->m_screenGeometry)) {
            // The task is not awaited. It goes on by itself, kept alive by the shared run, and
            // lets the frame animation go at its own end; hence the return before the ordinary
            // report and finish() below.
            endOnLiveDisplays(coordinator->weakHandle(), shared_from_this(), withTimings);
            return;
        }
        coordinator->m_host.reportTransitionEnded(transition, requestedAt, std::nullopt, std::nullopt, withTimings,
                                                  std::nullopt, readWindows(coordinator));
        coordinator->m_frameAnimation.finish(identifier);
    }
    static QCoro::Task<> endOnLiveDisplays(WeakHandle handle, std::shared_ptr<const TilingRun> run,
                                           std::optional<WindowProxyAnimationTimings> withTimings);
    // Reported failed with what it waited for; no window was touched.
    void failAtDeadline(WindowTilingCoordinator *coordinator, Reason reason, double deadline) const
    {
        coordinator->logWaitDeadline(reason, deadline, transition);
        fail(coordinator, Outcome::immediate(reason), std::nullopt, true);
    }
    // Reports first, then lets go of the stage where asked, and the frame animation last, because
    // finishing the animation ends the run's claim on the windows. It does not set `ended`, so a
    // caller returns right after it.
    void fail(WindowTilingCoordinator *coordinator, const Outcome &outcome,
              std::optional<WindowProxyAnimationTimings> withTimings, bool finishingStage) const
    {
        WindowFinishedTransition finished;
        finished.timingsOverride = withTimings;
        finished.windows = readWindows(coordinator);
        coordinator->m_host.reportTransitionFinished(transition, requestedAt, outcome, finished);
        // The checks that come before prepareTilingStage pass false, as the run has not taken a
        // stage yet.
        if (finishingStage)
            coordinator->m_tilingAnimation->finish(stage);
        coordinator->m_frameAnimation.finish(identifier);
    }
    // Offers the request to a successor that tiles the group anew; true when it was taken.
    bool handOff(WindowTilingCoordinator *coordinator, const QString &reason,
                 const std::optional<QList<std::uint32_t>> &survivors) const
    {
        // On false the request still belongs to this run, which must then fail, end or go on by
        // itself. On true the successor answers for it and this run reports nothing more. Empty
        // survivors mean that no window was lost, as when just the work area moved.
        return coordinator->deferTilingSuccessor(
            requestedAt, transition, action, survivors, std::nullopt, reason, [] {}, retile(coordinator->weakHandle()));
    }
    // The operation every hand-off carries: the same action again on the focused display.
    std::function<void()> retile(WeakHandle handle) const
    {
        // Passing on the original requestedAt lets the successor be measured from the moment the
        // user asked, not from the retry.
        return WindowTilingCoordinator::retileOperation(std::move(handle), action, requestedAt);
    }
    // A proved loss goes to a successor; true when it took the request.
    bool handOffProof(WindowTilingCoordinator *coordinator, const std::optional<RemovalProof> &proof,
                      const QString &phase) const
    {
        // No proof means that no window is known to be lost: the answer is false and the run goes
        // on. With a closed window and the phase "placement" the reason reads
        // "participant_closed_during_placement".
        if (!proof)
            return false;
        return handOff(coordinator, QStringLiteral("participant_%1_during_%2").arg(removalWord(proof->removal), phase),
                       proof->survivorWindowIDs);
    }

    // The stage cannot hide what the placement does: the rest is written uncovered.
    void giveUpStage(WindowTilingCoordinator *coordinator, Reason reason)
    {
        // With no stage left this does nothing, so the first reason and the first fallback time
        // stand, however many closures find a cause to give up.
        if (!stage)
            return;
        // Frees whoever waits for the motion before the stage behind it goes; the wait would
        // otherwise last until its deadline.
        cancelMotion();
        fallbackStart = coordinator->m_scheduler.uptime();
        coordinator->m_tilingAnimation->finish(stage);
        // Must follow finish(), which needs the pointer. From here the closures that test
        // run->stage find it empty and work uncovered.
        stage.reset();
        runtimeFallbackReason = reason;
    }
    // Makes a new completion each time, since a resolved one cannot be waited for again. Without a
    // stage there is no motion, so it counts as finished at once and the completion sequence need
    // not treat the uncovered case apart.
    void startMotion()
    {
        motion = Completion<bool>();
        if (!stage)
            motion->resolve(true);
        else
            WindowTilingInterruptionSequence::forwardMotion(stage, *motion);
    }
    // Also called after a motion that ended normally, through the guard in placeTiling, so it
    // relies on a second resolve leaving the first result in place.
    void cancelMotion()
    {
        if (motion)
            motion->resolve(false);
    }

    // Picks the best known position in order: what the reserved stage shows, what was read, what
    // the request saw. In a tiling interrupted halfway, a window drawn at x 300 may really stand
    // at x 0, and the user sees the 300.
    Rect sourceFrame(qsizetype i, bool consultingReservation) const
    {
        const WindowDescriptor &window = windows[i];
        if (consultingReservation && survivorReservation && window.windowID) {
            const auto visual = survivorReservation->visualFrames.constFind(*window.windowID);
            if (visual != survivorReservation->visualFrames.cend())
                return *visual;
        }
        return sources.value(i).value_or(window.frame);
    }
    // Called with true at first, so that tiles are chosen by what is on screen. Once no stage is
    // left it is called again with false, because the real frames are then what the user sees. A
    // call can change which window gets which tile.
    void computeDestinations(bool consultingReservation)
    {
        QList<Rect> sourceFrames;
        for (qsizetype i = 0; i < windows.size(); ++i)
            sourceFrames << sourceFrame(i, consultingReservation);
        destinations = WindowTilingSelection::nearestDestinations(sourceFrames, frames, arrangement);
    }
    // Each window read where it stands now, for the report of a run that ended before its own
    // last read: its start as the run first read it, and its tile once the run chose it.
    QList<WindowReportedFrame> readWindows(WindowTilingCoordinator *coordinator) const
    {
        // The destinations go along when there is one for each window; a run that ended earlier
        // passes an empty list, so no tile is claimed for it. Before the first reading is
        // complete, the partly filled sources serve as the starts.
        return coordinator->readWindows(transition.id, windows, firstSources.isEmpty() ? sources : firstSources,
                                        destinations.size() == windows.size() ? destinations : QList<Rect>{});
    }
    // Where each window stands as the run last read it, for its report.
    QList<WindowReportedFrame> reportedFrames() const
    {
        // Uses what the run already read and reads nothing anew, unlike readWindows(). It needs
        // `resolved`, so it suits a run that went through the placement.
        return WindowTilingReport::reportedFrames(elements(), sources, destinations,
                                                  QList<std::optional<Rect>>(resolved.cbegin(), resolved.cend()));
    }
    QList<Platform::AXElement> elements() const
    {
        QList<Platform::AXElement> found;
        for (const WindowAccessibilityTarget &target : targets)
            found << target.element;
        return found;
    }
    // Given to the removal proof as the observed count: of three participants with one unreadable
    // it is 2, and the shortfall is what makes a loss worth proving.
    int presentSources() const
    {
        return int(std::count_if(sources.cbegin(), sources.cend(), [](const auto &s) { return s.has_value(); }));
    }

    // The participants' frames, one read each; false once the run stopped being current.
    static QCoro::Task<bool> readSources(WeakHandle handle, std::shared_ptr<TilingRun> run, bool withMasterSwitch);
    static QCoro::Task<std::optional<RemovalProof>> removalProof(WeakHandle handle, std::shared_ptr<TilingRun> run,
                                                                 int observedCount);
    static QCoro::Task<bool> proveRemoval(WeakHandle handle, std::shared_ptr<TilingRun> run, Removal removal);
    static QCoro::Task<std::optional<Removal>>
    validateEligibilityFailure(WeakHandle handle, std::shared_ptr<TilingRun> run, bool hasPresentedStage);
    // The stage's motion, for at most the run's duration and the wait margin; a stage whose motion
    // never ends is given up, the windows at their targets already.
    static QCoro::Task<bool> waitForMotion(WeakHandle handle, std::shared_ptr<TilingRun> run);
    static QCoro::Task<bool> raiseWindows(WeakHandle handle, std::shared_ptr<TilingRun> run);
    static QCoro::Task<bool> verifyPublication(WeakHandle handle, std::shared_ptr<TilingRun> run);
    static QCoro::Task<> revealStage(std::shared_ptr<WindowTilingStage> stage);
    static WindowTilingCompletionSequence::Steps completionSteps(WeakHandle handle, std::shared_ptr<TilingRun> run,
                                                                 bool noOp);
    static WindowTilingPlacement::RunClosures placementClosures(WeakHandle handle, std::shared_ptr<TilingRun> run);
};

// Puts the request into one shared object so that the coroutines can pass a pointer around.
// Nothing is read from the windows here.
std::shared_ptr<WindowTilingCoordinator::TilingRun>
WindowTilingCoordinator::makeTilingRun(QList<WindowDescriptor> windows, QList<Rect> tiles, Platform::Screen screen,
                                       WindowAction action, WindowTransitionIdentifier transition, double requestedAt,
                                       QUuid identifier, std::shared_ptr<WindowTilingStage> retargetStage,
                                       std::optional<TilingSurvivorReservation> survivorReservation,
                                       std::optional<std::uint32_t> activeWindowID, std::stop_token token) const
{
    auto run = std::make_shared<TilingRun>();
    run->windows = std::move(windows);
    run->frames = std::move(tiles);
    run->screen = std::move(screen);
    run->action = action;
    run->transition = std::move(transition);
    run->requestedAt = requestedAt;
    run->identifier = identifier;
    run->retargetStage = std::move(retargetStage);
    run->survivorReservation = std::move(survivorReservation);
    run->activeWindowID = activeWindowID;
    run->token = std::move(token);
    // Taken in the same call that receives the screen, so the two describe the same desktop. Read
    // after a suspension, the height could belong to another arrangement of displays.
    run->primaryHeight = m_screenGeometry.primaryHeight();
    return run;
}

// The run is a by-value parameter, so the coroutine's frame owns it through each suspension; the
// coordinator is held weakly and looked up again. The task waits for its turn or its predecessor,
// then works through animateTiling, and ends the run itself if that did no work.
QCoro::Task<> WindowTilingCoordinator::runTilingTask(WeakHandle handle, std::shared_ptr<TilingRun> run,
                                                     std::optional<Completion<>> predecessor, Completion<> ended)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator) {
        // The guard that normally resolves this is not built yet, so it is done by hand; a
        // successor would otherwise wait for its full deadline.
        ended.resolve();
        co_return;
    }
    Scheduler &scheduler = coordinator->m_scheduler;
    const double deadline = WindowTilingInterruptionSequence::waitDeadline(
        WindowTransitionPolicy::clampedDuration(coordinator->m_preferences.windowAnimationDuration.value()));
    // The next run waits for this task's end, whichever way it ends, and for its predecessor's.
    const WindowTilingInterruptionSequence::EndingAfterPredecessor ending{scheduler, predecessor,
                                                                          scheduler.uptime() + deadline, ended};

    // Like any task, the run begins on a later turn, never inside the request. After a
    // predecessor, the frame's pause is that turn: it counts from the predecessor's end, not from
    // whenever the event loop next comes round.
    const auto current = run->endsUnlessCurrent(TilingRun::Reported::nothing);
    // The wait takes the stop token, so a run cancelled in the turn it was made can end here
    // before it has read any window.
    if (!predecessor) {
        auto turn = scheduler.sleepNanoseconds(0, run->token);
        coordinator = co_await handle.after(turn, current);
    } else {
        using Wait = WindowTilingInterruptionSequence::PredecessorWait;
        auto waiting = WindowTilingInterruptionSequence::waitForPredecessor(
            scheduler, predecessor, deadline, TilingRun::currency(handle, run), run->token);
        // No check is given to after(): a check would end the run as superseded before the timeout
        // could be told apart and reported as a failure.
        const auto [owner, waited] = co_await handle.after(waiting);
        coordinator = owner;
        if (coordinator && waited == Wait::timedOut && run->current(coordinator)) {
            run->failAtDeadline(coordinator, Reason::predecessorTimeout, deadline);
            co_return;
        }
        // Calling `current` is what ends the run here, not just what tests it. It is skipped when
        // the wait already said that the run is current. A wait that ended otherwise goes on if
        // the check still passes.
        if (coordinator && waited != Wait::current && !current(*coordinator))
            co_return;
    }
    if (!coordinator)
        co_return;
    auto animating = animateTiling(handle, run);
    const auto [owner, tookPlace] = co_await handle.after(animating);
    // False means that the sessions did not run the work, so nothing inside has reported. If a
    // check did end the run on the way, end() ignores this second call.
    if (owner && !tookPlace)
        run->end(owner, std::nullopt);
}

// Wraps the whole work in the frame-write sessions, so the reads, the writes and the raises fall
// between their opening and closing. The result tells whether the work ran, not whether the
// windows were placed. A missing coordinator answers true, since there is no one left to report
// to.
QCoro::Task<bool> WindowTilingCoordinator::animateTiling(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return true;
    // One entry a window, so an application with two windows in the group is listed twice.
    QList<std::int32_t> owners;
    for (const WindowDescriptor &window : std::as_const(run->windows))
        owners << window.processIdentifier;
    // Held by the task, so that the sessions can be closed even when the coordinator is gone.
    const std::shared_ptr<WindowAccessibilityExecutor> executor = coordinator->m_frameTransactions;
    // The executor is passed by reference, so the shared pointer above must outlive the co_await.
    // It is m_frameTransactions, not the m_compositorAccessibility that reads, writes and raises
    // the windows.
    auto sessions = WindowTilingFrameWriteSessions::withTilingFrameWriteSessions(
        owners, *executor, TilingRun::currency(handle, run),
        [handle, run] { return animateTilingWithFrameWriteSessions(handle, run); }, run->token);
    const bool ran = co_await sessions;
    co_return ran;
}

// Reads one window after another and overwrites `sources` in place, so a false answer can leave
// new and old frames mixed. It reports nothing on false; the caller ends the run if the
// coordinator is still there.
QCoro::Task<bool> WindowTilingCoordinator::TilingRun::readSources(WeakHandle handle, std::shared_ptr<TilingRun> run,
                                                                  bool withMasterSwitch)
{
    WindowTilingCoordinator *coordinator = handle.get();
    for (qsizetype i = 0; i < run->targets.size(); ++i) {
        if (!coordinator)
            co_return false;
        // Held locally because the coordinator may go away during the read, and its own reference
        // with it.
        const std::shared_ptr<WindowAccessibilityExecutor> reader = coordinator->m_compositorAccessibility;
        auto reading = reader->frame(run->targets[i], run->token);
        const auto [owner, frame] = co_await handle.after(reading, run->staysCurrent(withMasterSwitch));
        if (!owner)
            co_return false;
        coordinator = owner;
        // A failed read is stored as an empty slot and the loop goes on. Whether the window is
        // gone is for the removal proof to decide, not for this read.
        run->sources[i] = frame;
    }
    co_return true;
}

// For each window in turn: read it, let leftWhole() choose a frame, write that if it differs, read
// again and count the window if it stands on its tile. The outcome is a report of windows placed,
// or an ended transition when none was. It starts from end() while the coordinator is alive, and
// that is why the first lines use it untested.
QCoro::Task<>
WindowTilingCoordinator::TilingRun::endOnLiveDisplays(WeakHandle handle, std::shared_ptr<const TilingRun> run,
                                                      std::optional<WindowProxyAnimationTimings> withTimings)
{
    WindowTilingCoordinator *coordinator = handle.get();
    // The stage shows the desktop as it was: it goes before the windows are put right.
    if (run->stage)
        run->stage->close();
    coordinator->m_tilingAnimation->cancel();
    // Copied before watchEveryDisplay() changes what the slot watches. leftWhole() compares the
    // live displays with this list to tell which ones changed.
    const QList<ScreenGeometry::DisplayFrame> recorded = coordinator->m_frameAnimation.displays();
    // From here on the run writes onto the desktop as it has become.
    coordinator->m_frameAnimation.watchEveryDisplay(coordinator->m_screenGeometry);
    // Weaker than current() on purpose: the displays have changed already, so asking about them
    // would stop this at once. The master switch is left out too, so turning it off does not leave
    // a window half resized.
    const auto live = [run](const WindowTilingCoordinator &coordinator) {
        return !run->token.stop_requested() && coordinator.m_frameAnimation.isCurrent(run->identifier);
    };
    const std::shared_ptr<WindowAccessibilityExecutor> executor = coordinator->m_compositorAccessibility;
    int placed = 0;
    bool stopped = false;
    QList<std::optional<Rect>> starts;
    QList<Rect> tiles;
    QList<std::optional<Rect>> left;
    QList<Platform::AXElement> reported;
    for (qsizetype i = 0; i < run->targets.size() && !stopped; ++i) {
        auto reading = executor->frame(run->targets[i], run->token);
        const auto [reader, observed] = co_await handle.after(reading, live);
        // after() gives no owner both when the coordinator is gone and when `live` failed. Either
        // way the remaining windows are left alone and `stopped` turns the result into an ended
        // transition.
        if (!(coordinator = reader)) {
            stopped = true;
            break;
        }
        // An unreadable window is neither written nor listed but still belongs to the total, so a
        // group of four with one such window is reported as three of four at best.
        if (!observed)
            continue;
        const Rect start = run->firstSources.value(i).value_or(run->windows[i].frame);
        // A run can lose its display before it has paired windows with tiles. The start is then
        // the one frame the window can be whole at.
        const std::optional<Rect> tile =
            i < run->destinations.size() ? std::optional(run->destinations[i]) : std::nullopt;
        std::optional<Size> tileRounded;
        // The rounding is asked for when the exact comparison fails, which saves a request for a
        // window that stands on its tile to the point. A window that sizes in steps may take 640
        // for a tile of 643 wide; the rounded size lets that count as on its tile.
        if (tile && !WindowAnimationCommitFrames::standsAt(*observed, *tile, std::nullopt)) {
            auto asking = roundedTilingSize(executor, run->targets[i].element, tile->size, run->token);
            const auto [asker, rounded] = co_await handle.after(asking, live);
            if (!(coordinator = asker)) {
                stopped = true;
                break;
            }
            tileRounded = rounded;
        }
        const Rect whole = leftWhole(coordinator->m_screenGeometry, recorded, *observed, start, tile, tileRounded);
        std::optional<Rect> stands = observed;
        // A window that is already whole and well inside its display is not written at all.
        if (whole != *observed) {
            // The closures own the executor and the target and look the coordinator up again,
            // because they run while this coroutine is suspended.
            WindowFrameWrite::Closures closures;
            closures.write = [executor, target = run->targets[i],
                              token = run->token](WindowAccessibilityAttribute attribute) {
                return executor->write(attribute, target, token);
            };
            closures.isCurrent = [handle, live] {
                const WindowTilingCoordinator *coordinator = handle.get();
                return coordinator && live(*coordinator);
            };
            auto writing = WindowFrameWrite::write(coordinator->m_scheduler, coordinator->m_frameAnimation.ledger(),
                                                   {run->transition.id,
                                                    run->targets[i].element,
                                                    whole,
                                                    {WindowAccessibilityAttribute::makePosition(whole.origin),
                                                     WindowAccessibilityAttribute::makeSize(whole.size)}},
                                                   std::move(closures), run->token);
            const auto written = co_await handle.after(writing, live);
            // The write's own result is not looked at: the read that follows decides, so a write
            // that reported an error but took effect still counts.
            if (!(coordinator = written.owner)) {
                stopped = true;
                break;
            }
            // Counted where the window is read, not where it was asked to go.
            auto rereading = executor->frame(run->targets[i], run->token);
            const auto [rereader, reread] = co_await handle.after(rereading, live);
            if (!(coordinator = rereader)) {
                stopped = true;
                break;
            }
            // May become empty if the second read fails. The window then goes into the report
            // without a final frame and is not counted as placed.
            stands = reread;
        }
        // Adds 1 for a window on its tile, whether it was just written or already there. One put
        // back at its start does not count, unless its start matches the tile.
        placed += tile && stands && WindowAnimationCommitFrames::standsAt(*stands, *tile, tileRounded);
        // The four lists grow together, so that index i means the same window in each; a window
        // skipped above would shift them if they were filled by position.
        if (tile) {
            reported << run->targets[i].element;
            starts << start;
            tiles << *tile;
            left << stands;
        }
    }
    // Asked again from the handle because `coordinator` is also null after a mere stop, and a
    // stopped run still has to be reported.
    if (!(coordinator = handle.get()))
        co_return;
    const int count = int(run->windows.size());
    coordinator->m_host.logWindowing(LogLevel::defaultLevel,
                                     QStringLiteral("Tiling ended on a display change placed=%1 window_count=%2 "
                                                    "stopped=%3 transition=%4")
                                         .arg(placed)
                                         .arg(count)
                                         .arg(Format::flag(stopped), uuidText(run->transition.id)));
    const QList<WindowReportedFrame> windows = WindowTilingReport::reportedFrames(reported, starts, tiles, left);
    // With two of three windows placed, the text is "Tiled 2 of 3 windows" and the transition
    // finishes as not succeeded. With none placed it is reported as ended, since there is no
    // tiling to speak of.
    if (stopped || placed == 0) {
        coordinator->m_host.reportTransitionEnded(run->transition, run->requestedAt, std::nullopt, std::nullopt,
                                                  withTimings, std::nullopt, windows);
    } else {
        coordinator->m_host.describeAction(placed == count
                                               ? QStringLiteral("%1 · %2 windows").arg(title(run->action)).arg(count)
                                               : QStringLiteral("Tiled %1 of %2 windows").arg(placed).arg(count));
        WindowFinishedTransition finished;
        finished.succeeded = placed == count;
        finished.timingsOverride = withTimings;
        finished.windows = windows;
        coordinator->m_host.reportTransitionFinished(run->transition, run->requestedAt,
                                                     Outcome::immediateRecovery(Reason::displayUnavailable), finished);
    }
    // The report calls into the host, which may take the coordinator down, so the handle is asked
    // once more.
    if ((coordinator = handle.get()))
        coordinator->m_frameAnimation.finish(run->identifier);
}

// Asks whether a participant was closed or minimized, given how many were observed. It makes no
// check of its own: an empty answer can also mean that the coordinator is gone, so callers wrap it
// in after().
QCoro::Task<std::optional<WindowTilingCoordinator::RemovalProof>>
WindowTilingCoordinator::TilingRun::removalProof(WeakHandle handle, std::shared_ptr<TilingRun> run, int observedCount)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return std::nullopt;
    auto proving = coordinator->tilingPreparationRemovalProof(run->windows, run->screen, run->otherDisplayFrames,
                                                              run->identifier, observedCount, run->token);
    const std::optional<RemovalProof> proof = co_await proving;
    co_return proof;
}

// Runs the one proof that matches the kind of removal and keeps the list of survivors in the run.
QCoro::Task<bool> WindowTilingCoordinator::TilingRun::proveRemoval(WeakHandle handle, std::shared_ptr<TilingRun> run,
                                                                   Removal removal)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    auto proving = removal == Removal::closure
        ? coordinator->tilingPreparationClosureSurvivorWindowIDs(run->windows, run->screen, run->otherDisplayFrames,
                                                                 run->identifier, run->token)
        : coordinator->tilingPreparationMinimizedSurvivorWindowIDs(run->windows, run->screen, run->otherDisplayFrames,
                                                                   run->identifier, run->token);
    // Overwritten by each attempt, also by a failed one, which empties it. After a failed closure
    // proof and a successful minimization proof, the list is the latter's.
    run->provedSurvivors = co_await proving;
    co_return run->provedSurvivors.has_value();
}

// Finds out whether an ineligible window is simply gone, in which case the rest can be tiled anew,
// or is there but unusable. The two proofs are passed as closures, so one runs when the retry
// logic asks for it; the list of survivors then waits in provedSurvivors.
QCoro::Task<std::optional<Removal>>
WindowTilingCoordinator::TilingRun::validateEligibilityFailure(WeakHandle handle, std::shared_ptr<TilingRun> run,
                                                               bool hasPresentedStage)
{
    auto validating = WindowTilingPreparationRetry::validateRemovalAfterEligibilityFailure(
        run->retargetStage != nullptr, hasPresentedStage, currency(handle, run),
        [handle, run] { return proveRemoval(handle, run, Removal::closure); },
        [handle, run] { return proveRemoval(handle, run, Removal::minimization); }, run->token);
    const std::optional<Removal> removal = co_await validating;
    co_return removal;
}

// Runs the phases in order. A phase that answers no has already reported, handed the request on or
// lost its coordinator, so this function returns without a report of its own.
QCoro::Task<> WindowTilingCoordinator::animateTilingWithFrameWriteSessions(WeakHandle handle,
                                                                           std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator || !coordinator->beginTilingRun(*run))
        co_return;
    auto validating = validateTilingParticipants(handle, run);
    const auto validated = co_await handle.after(validating);
    // The value is an optional bool, and this tests whether it is present. Empty means that the
    // run is over; a present false means that the windows can be placed but not shown as proxies,
    // and the run goes on.
    if (!validated.owner || !validated.value)
        co_return;
    coordinator = validated.owner;

    run->computeDestinations(true);
    // Asked before a stage is planned, so a group that already stands on its tiles is just raised,
    // without captures or writes. Whether a stage was taken over matters too, because that one is
    // still on screen.
    if (WindowTilingAnimationController::isNoOp(run->sources, run->destinations, run->retargetStage != nullptr)) {
        auto finishing = finishNoOpTiling(handle, run);
        co_await finishing;
        co_return;
    }
    coordinator->planTilingStage(*run, *validated.value);

    auto preparing = prepareTilingStage(handle, run);
    if (!co_await preparing)
        co_return;
    // Preparing a stage suspends, and a participant can close, move or become ineligible in that
    // time. What was validated before it must not be relied on afterwards.
    auto revalidating = revalidateTilingParticipants(handle, run);
    if (!co_await revalidating)
        co_return;
    auto starting = startTilingStage(handle, run);
    if (!co_await starting)
        co_return;
    auto placing = placeTiling(handle, run);
    co_await placing;
}

// The part of the set-up that needs no suspension. On false the failure is already reported.
bool WindowTilingCoordinator::beginTilingRun(TilingRun &run)
{
    run.arrangement = windowTilingArrangementFromAction(run.action);
    run.screenFrame = ScreenGeometry::accessibilityRect(run.screen.frame, run.primaryHeight);
    run.displayID = run.screen.displayID;
    // Without a display identifier the others cannot be told from this one, so the list stays
    // empty.
    if (run.displayID)
        run.otherDisplayFrames = m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(*run.displayID);
    for (const WindowDescriptor &window : std::as_const(run.windows)) {
        if (window.element)
            run.targets << m_compositorAccessibility->target(*window.element, window.windowID);
        if (window.windowID)
            run.owners.insert(*window.windowID, window.processIdentifier);
    }
    // The loop skips a window without an element, which makes the list shorter and would shift
    // each later index. Three windows with one such element missing give 2 < 3, and the whole run
    // fails before anything is touched.
    if (run.targets.size() < run.windows.size()) {
        run.fail(this, Outcome::immediate(Reason::geometryUnavailable), std::nullopt, false);
        return false;
    }
    // One empty slot a window, since readSources() assigns by index and does not append.
    run.sources = QList<std::optional<Rect>>(run.windows.size());
    return true;
}

// Empty when the run is over, otherwise whether the windows can be shown as proxies. It checks
// eligibility, takes the first reading and asks for a proof of loss, in that order, so a window
// closed right after the request goes to a successor and does not fail the tiling.
QCoro::Task<std::optional<bool>> WindowTilingCoordinator::validateTilingParticipants(WeakHandle handle,
                                                                                     std::shared_ptr<TilingRun> run)
{
    using Reported = TilingRun::Reported;
    auto checking = tilingParticipantEligibility(handle, run->windows, run->targets, run->identifier, run->token);
    // The master switch is left out of this check and of the reads below; the check after the
    // removal proof asks for it again.
    const auto checked = co_await handle.after(checking, run->endsUnlessCurrent(Reported::nothing, false));
    WindowTilingCoordinator *coordinator = checked.owner;
    if (!coordinator)
        co_return std::nullopt;
    const auto [placementEligible, proxyCompatible] = checked.value;
    // The two answers weigh differently: without placementEligible the tiling cannot go on at all,
    // while a false proxyCompatible just rules out the stage.
    if (!placementEligible) {
        auto validating =
            TilingRun::validateEligibilityFailure(handle, run, run->retargetStage && run->retargetStage->isPresented());
        const auto validated = co_await handle.after(validating, run->endsUnlessCurrent(Reported::nothing));
        if (!(coordinator = validated.owner))
            co_return std::nullopt;
        const std::optional<Removal> &removal = validated.value;
        if (removal
            && run->handOff(coordinator,
                            QStringLiteral("participant_%1_during_initial_validation").arg(removalWord(*removal)),
                            run->provedSurvivors))
            co_return std::nullopt;
        // Reached when no removal could be proved, or when no successor took the request: the
        // window is there but cannot be placed.
        run->fail(coordinator, Outcome::immediate(Reason::unsupportedWindow), std::nullopt, false);
        co_return std::nullopt;
    }

    auto reading = TilingRun::readSources(handle, run, false);
    const auto read = co_await handle.after(reading);
    coordinator = read.owner;
    // readSources() does not say why it stopped. If the coordinator is still there, the run lost
    // its currency and is ended here; otherwise there is no one to report to.
    if (!read.value || !coordinator) {
        if (coordinator)
            run->end(coordinator, std::nullopt);
        co_return std::nullopt;
    }
    // Must come before any later read or write, as reports measure the move from these frames.
    run->firstSources = run->sources;
    auto proving = TilingRun::removalProof(handle, run, run->presentSources());
    const auto proved = co_await handle.after(proving, run->endsUnlessCurrent(Reported::nothing));
    if (!(coordinator = proved.owner)
        || run->handOffProof(coordinator, proved.value, QStringLiteral("initial_source_reads")))
        co_return std::nullopt;
    co_return proxyCompatible;
}

// Decides whether a stage is possible and with which items, and leaves the verdict in
// fallbackReason. It needs the sources and the destinations, so it follows computeDestinations().
void WindowTilingCoordinator::planTilingStage(TilingRun &run, bool proxyCompatible) const
{
    WindowTilingStagePlan::Conditions conditions;
    // The desktop is asked only while no earlier reason holds.
    conditions.animationsEnabled = m_preferences.windowAnimationsEnabled.value();
    conditions.reduceMotion = conditions.animationsEnabled && m_interactionBackend.reduceMotion();
    // With the animations off or motion reduced this is set to true without asking, so that the
    // earlier reason is the one that counts and not a missing permission that does not matter
    // then.
    conditions.screenRecordingGranted =
        !conditions.animationsEnabled || conditions.reduceMotion || m_interactionBackend.screenRecordingGranted();
    conditions.proxyCompatible = proxyCompatible;
    conditions.displayID = run.displayID;
    conditions.screenFrame = run.screenFrame;
    conditions.otherDisplayFrames = run.otherDisplayFrames;
    WindowTilingStagePlan::Plan plan =
        WindowTilingStagePlan::plan(run.windows, run.sources, run.destinations, conditions);
    run.items = std::move(plan.items);
    run.fallbackReason = plan.fallbackReason;
}

// Ends with a stage in run->stage, taken over or new, or with none when a reason rules it out or
// the preparation fails. A missing stage is not an error: the answer is still true and the windows
// are written directly.
QCoro::Task<bool> WindowTilingCoordinator::prepareTilingStage(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    // A stage that was to be taken over but cannot be used is finished here; it would otherwise
    // stay on screen above windows that now move uncovered.
    if (run->fallbackReason) {
        if (run->retargetStage)
            coordinator->m_tilingAnimation->finish(run->retargetStage);
    } else if (run->retargetStage) {
        run->stage = run->retargetStage;
    } else {
        const std::shared_ptr<WindowTilingAnimationController> controller = coordinator->m_tilingAnimation;
        auto preparing = controller->prepare(run->items, run->screen, run->otherDisplayFrames, run->token);
        // No check is passed to after(), so a new stage is first stored in the run and the
        // currency is tested further down, at one place for all three branches.
        const auto prepared = co_await handle.after(preparing);
        run->stage = prepared.value;
        run->preparationAttempted = true;
        if (!(coordinator = prepared.owner))
            co_return false;
        // The preparation gave nothing, so the recovery time starts here and not with
        // giveUpStage(), which needs a stage.
        if (!run->stage)
            run->fallbackStart = coordinator->m_scheduler.uptime();
    }
    if (!run->current(coordinator)) {
        run->end(coordinator, std::nullopt);
        co_return false;
    }

    // The display must still be there, unchanged (in the accessibility space, where a change of
    // the primary display's height alone moves no other display). Its neighbours may change.
    if (run->displayID) {
        // A reference into the coordinator, valid here because nothing suspends before its last
        // use.
        const ScreenGeometry &geometry = coordinator->m_screenGeometry;
        const std::optional<Platform::Screen> found = geometry.screen(*run->displayID);
        std::optional<Rect> currentFrame;
        std::optional<Rect> currentVisibleFrame;
        if (found) {
            currentFrame = geometry.accessibilityRect(found->frame);
            currentVisibleFrame = geometry.accessibilityRect(geometry.placementFrame(*found));
        }
        const Rect frameAtStart = run->screenFrame;
        // Each side is converted with the primary height of its own time. Using one height for
        // both would make a display seem to have moved when only the primary one changed its
        // height.
        const bool matches = WindowTilingAnimationController::displayGeometryMatches(
            *run->displayID, frameAtStart,
            ScreenGeometry::accessibilityRect(geometry.placementFrame(run->screen), run->primaryHeight),
            found ? found->displayID : std::nullopt, currentFrame, currentVisibleFrame);
        if (!matches) {
            // The display stands and only its work area moved (a panel made anew, as tint2 does
            // when the compositing manager goes): the same tiling starts again from it as it is.
            const bool workAreaOnly = found && currentFrame == frameAtStart;
            // The frame is the same, so what differs is the usable area and the tiles computed
            // from it are stale. The hand-off names no survivors, because no window was lost. If
            // no successor takes it, this becomes a failure like that of a lost display.
            if (workAreaOnly
                && run->handOff(coordinator, QStringLiteral("work_area_changed_during_preparation"), std::nullopt))
                co_return false;
            run->fail(coordinator, Outcome::immediate(Reason::displayUnavailable), std::nullopt, true);
            co_return false;
        }
    }

    run->preparationFigure = WindowProxyAnimationTimings::tilingPreparation(
        !run->fallbackReason, run->retargetStage != nullptr, coordinator->m_scheduler.uptime() - run->requestedAt);
    co_return true;
}

// Repeats the first validation after the preparation. Problems are weighed by what they spoil: a
// lost window goes to a successor, an ineligible one fails the run, and a moved or unproxyable one
// costs just the stage.
QCoro::Task<bool> WindowTilingCoordinator::revalidateTilingParticipants(WeakHandle handle,
                                                                        std::shared_ptr<TilingRun> run)
{
    using Reported = TilingRun::Reported;
    auto rechecking = tilingParticipantEligibility(handle, run->windows, run->targets, run->identifier, run->token);
    const auto rechecked =
        co_await handle.after(rechecking, run->endsUnlessCurrent(Reported::timingsUnlessFallback, false));
    WindowTilingCoordinator *coordinator = rechecked.owner;
    if (!coordinator)
        co_return false;
    const auto [placementEligible, proxyCompatible] = rechecked.value;
    if (!placementEligible) {
        auto validating = TilingRun::validateEligibilityFailure(handle, run, run->stage && run->stage->isPresented());
        const auto validated = co_await handle.after(validating, run->endsUnlessCurrent());
        if (!(coordinator = validated.owner))
            co_return false;
        const std::optional<Removal> &removal = validated.value;
        // Separates a loss during a real preparation from one in a run that took a stage over or
        // had none to prepare.
        const QString phase = run->preparationAttempted ? QStringLiteral("preparation") : QStringLiteral("validation");
        if (removal
            && run->handOff(coordinator, QStringLiteral("participant_%1_during_%2").arg(removalWord(*removal), phase),
                            run->provedSurvivors))
            co_return false;
        // A run that had already fallen back keeps that first reason and reports no timings.
        // Otherwise the stage was the plan and is what has to be recovered from, so the figures go
        // along.
        if (run->fallbackReason)
            run->fail(coordinator, Outcome::immediate(*run->fallbackReason), std::nullopt, true);
        else
            run->fail(coordinator, Outcome::immediateRecovery(Reason::unsupportedWindow), run->timings(), true);
        co_return false;
    }

    if (!proxyCompatible && run->stage)
        run->giveUpStage(coordinator, Reason::unsupportedWindow);
    // A run with neither a stage nor an attempt at one keeps its earlier reading.
    if (run->stage || run->preparationAttempted) {
        // The frames again: a window that moved while the stage was prepared is not staged.
        const QList<std::optional<Rect>> before = run->sources;
        // `before` had to be copied first, because this overwrites the sources in place.
        auto rereading = TilingRun::readSources(handle, run, false);
        const auto reread = co_await handle.after(rereading);
        coordinator = reread.owner;
        if (!reread.value || !coordinator) {
            if (coordinator)
                run->end(coordinator, std::nullopt);
            co_return false;
        }
        // Compared right after the read but acted on after the proof, so a lost window leads to a
        // successor rather than being taken for one that moved.
        const bool moved = WindowTilingStagePlan::sourcesMoved(before, run->sources);
        auto reproving = TilingRun::removalProof(handle, run, run->presentSources());
        const auto reproved = co_await handle.after(reproving, run->endsUnlessCurrent());
        if (!(coordinator = reproved.owner)
            || run->handOffProof(coordinator, reproved.value, QStringLiteral("source_validation")))
            co_return false;
        if (moved && run->stage)
            run->giveUpStage(coordinator, Reason::sourceMoved);
    }
    // The tiles may have been paired by what a reserved stage showed. Without a stage they are
    // paired again by the real frames. With one they must stay, as its items were built from them.
    if (!run->stage)
        run->computeDestinations(false);
    co_return true;
}

// Three ways to set a stage moving: carry the survivors of an interrupted tiling, retarget a stage
// taken over, or show a new one. Without a stage and a reservation it just fixes the duration,
// which later deadlines are derived from.
QCoro::Task<bool> WindowTilingCoordinator::startTilingStage(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    run->duration = WindowTransitionPolicy::clampedDuration(coordinator->m_preferences.windowAnimationDuration.value());

    // Asked first and regardless of the stage: a run with a reservation but no stage left also
    // goes there, and its request is handed on from that function.
    if (run->survivorReservation) {
        auto carrying = carryTilingSurvivors(handle, run);
        const auto carried = co_await handle.after(carrying);
        if (!carried.value || !(coordinator = carried.owner))
            co_return false;
    } else if (run->retargetStage && run->stage == run->retargetStage) {
        // A stage that refuses its new targets still shows the old ones, so it is cancelled and
        // the run ends before any window is written.
        if (!run->stage->retarget(run->items, run->duration, run->otherDisplayFrames, false, std::nullopt, {})) {
            coordinator->m_tilingAnimation->cancel();
            run->end(coordinator, run->timings());
            co_return false;
        }
    } else if (run->stage) {
        run->stage->show();
        run->stage->startAnimation(run->duration);
    }
    // Taken just after the start. presentTilingStage subtracts the time of the request from it to
    // get the submission figure.
    if (run->stage)
        run->animationStart = coordinator->m_scheduler.uptime();
    co_return true;
}

// Keeps the stage of an interrupted tiling going with the windows that remain. The survivors are
// verified first and the stage is retargeted second. If either fails, the request is handed to a
// successor that knows the survivors.
QCoro::Task<bool> WindowTilingCoordinator::carryTilingSurvivors(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    // Both tests are needed: the stage may have been given up during revalidation, or it may not
    // be the one that was reserved.
    const bool carriedOver = run->stage && run->stage == run->retargetStage;
    // The later reason wins, as it is the one that took away a stage the run already had.
    const std::optional<Reason> reason = run->runtimeFallbackReason ? run->runtimeFallbackReason : run->fallbackReason;
    coordinator->m_host.diagnose(
        QStringLiteral("tiling_successor_handoff"),
        {{QStringLiteral("transition_id"), uuidText(run->transition.id)},
         {QStringLiteral("phase"), QStringLiteral("source_verdict")},
         {QStringLiteral("stage_id"),
          run->survivorReservation->stage ? uuidText(run->survivorReservation->stage->diagnosticIdentifier())
                                          : QStringLiteral("none")},
         {QStringLiteral("mode"),
          carriedOver ? QStringLiteral("survivor_retarget") : QStringLiteral("drained_rebuild")},
         {QStringLiteral("reason"), reason ? rawValue(*reason) : QStringLiteral("sources_valid")},
         {QStringLiteral("expected_sources"), describeFrames(run->firstSources)},
         {QStringLiteral("observed_sources"), describeFrames(run->sources)},
         {QStringLiteral("current_owner"), Format::flag(coordinator->m_frameAnimation.isCurrent(run->identifier))},
         {QStringLiteral("cancelled"), Format::flag(run->token.stop_requested())}});
    bool carried = false;
    QString handOffReason = reason ? rawValue(*reason) : QStringLiteral("survivor_stage_invalidated");
    if (carriedOver) {
        // Verification suspends, so the currency closure and the token go along, and the second
        // closure is the step that commits.
        auto retaining = WindowTilingSurvivorHandoff::validateAndRetain(
            TilingRun::currency(handle, run),
            [handle, run]() -> QCoro::Task<bool> {
                return verifyTilingSurvivors(handle, *run->survivorReservation, run->sources, run->screen,
                                             run->identifier, run->transition, run->token);
            },
            [handle, run] {
                WindowTilingCoordinator *coordinator = handle.get();
                if (!coordinator || !run->stage)
                    return false;
                // The stage goes first. Its refusal leaves the coordinator's window order and
                // participants below as they were, still describing the earlier group.
                const bool retargeted = run->stage->retarget(
                    run->items, run->duration, run->otherDisplayFrames, false, run->owners,
                    [handle, run](QMap<QString, QString> details) {
                        // The details can arrive after this function has returned, so the callback
                        // asks the handle again and holds the run itself.
                        WindowTilingCoordinator *coordinator = handle.get();
                        if (!coordinator)
                            return;
                        details.insert(QStringLiteral("transition_id"), uuidText(run->transition.id));
                        details.insert(QStringLiteral("phase"), QStringLiteral("retarget"));
                        details.insert(QStringLiteral("mode"), QStringLiteral("survivor_retarget"));
                        details.insert(QStringLiteral("current_owner"),
                                       Format::flag(coordinator->m_frameAnimation.isCurrent(run->identifier)));
                        coordinator->m_host.diagnose(QStringLiteral("tiling_successor_handoff"), details);
                    });
                if (!retargeted)
                    return false;
                WindowTilingSelection::Order order;
                // Recorded as 0 when the screen has no display identifier; the active participants
                // below are then not updated.
                order.displayID = run->displayID.value_or(0);
                for (const WindowDescriptor &window : std::as_const(run->windows))
                    if (window.windowID)
                        order.windowIDs << *window.windowID;
                order.owners = run->owners;
                coordinator->m_tilingWindowOrder = order;
                if (run->displayID)
                    coordinator->m_activeTilingParticipants = std::pair(*run->displayID, run->windows);
                return true;
            },
            run->token);
        const auto retained = co_await handle.after(retaining, run->endsUnlessCurrent());
        if (!(coordinator = retained.owner))
            co_return false;
        carried = retained.value;
        // Set whatever the result, but read only in the branch that was not carried.
        handOffReason = QStringLiteral("survivor_validation_or_retarget_rejected");
    }
    if (!carried) {
        // The survivors were proved when the request reserved them; without them the retry
        // would keep the whole previous group, the closed window included. A declined
        // hand-off still ends the transition: nothing else would report it.
        if (!run->handOff(coordinator, handOffReason, windowIDsOf(run->survivorReservation->windows)))
            run->end(coordinator, run->timings());
        co_return false;
    }
    co_return true;
}

// Moves the real windows while the stage covers them. The order matters: the stage must be visible
// before the first write, the motion must be under way before the placement, and the correction
// needs the frames the placement observed.
QCoro::Task<> WindowTilingCoordinator::placeTiling(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    auto presenting = presentTilingStage(handle, run);
    const auto presented = co_await handle.after(presenting);
    WindowTilingCoordinator *coordinator = presented.owner;
    if (!presented.value || !coordinator)
        co_return;

    // Placement set-up.
    run->startMotion();
    // Every way out from here on stops waiting for the motion.
    struct MotionGuard {
        std::shared_ptr<TilingRun> run;
        // Runs on each co_return below. A waiter left on the motion would otherwise hold on until
        // its deadline.
        ~MotionGuard() { run->cancelMotion(); }
    } motionGuard{run};
    // Seeded with the last reading, or the tile where there was none, so that each index holds a
    // frame even if the placement stops before it has observed that window.
    run->resolved.clear();
    for (qsizetype i = 0; i < run->windows.size(); ++i)
        run->resolved << run->sources[i].value_or(run->destinations[i]);
    run->writeFailure = false;
    // A run that was superseded while the stage appeared must not change the remembered sizes:
    // they would describe a move that does not take place.
    if (run->current(coordinator))
        coordinator->recordTilingRestoreSizes(*run);
    WindowTilingPlacement::RunGeometry geometry;
    geometry.destinations = run->destinations;
    geometry.displayFrame = run->screenFrame;
    geometry.visibleFrame =
        coordinator->m_screenGeometry.accessibilityRect(coordinator->m_screenGeometry.placementFrame(run->screen));
    // The screen's own visible frame, beside the one from placementFrame() above; the placement is
    // given both.
    geometry.appKitVisibleFrame = coordinator->m_screenGeometry.accessibilityRect(run->screen.visibleFrame);
    geometry.preflightSources = run->sources;
    geometry.otherDisplayFrames = run->otherDisplayFrames;

    auto placing = WindowTilingPlacement::run(coordinator->m_scheduler, std::move(geometry),
                                              TilingRun::placementClosures(handle, run), run->token);
    const auto placed = co_await handle.after(placing, run->endsUnlessCurrent(TilingRun::Reported::timings, false));
    // Stored ahead of the owner test. This is the number that the removal proof, the completion
    // steps and the report go by.
    run->placed = placed.value;
    if (!(coordinator = placed.owner))
        co_return;
    // A count below the number of windows may mean that one was closed while it was being written.
    // That is proved before the stage is corrected, so the correction is not made for a window
    // that is gone.
    auto proving = TilingRun::removalProof(handle, run, run->placed);
    const auto proved = co_await handle.after(proving, run->endsUnlessCurrent());
    if (!(coordinator = proved.owner) || run->handOffProof(coordinator, proved.value, QStringLiteral("placement")))
        co_return;
    if (!correctTilingStage(handle, run))
        co_return;

    auto finishing = finishTiling(handle, run);
    co_await finishing;
}

// Waits until the stage is really on screen. Writing earlier would let the user see the windows
// jump beneath it. Without a stage it answers true at once and the writes go ahead uncovered.
QCoro::Task<bool> WindowTilingCoordinator::presentTilingStage(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    if (run->stage) {
        // Known from the animation's start on; reported with whatever ends the run from here.
        run->submissionFigure = run->animationStart - run->requestedAt;
        auto presenting = run->stage->waitForPresentation(TilingRun::currency(handle, run), run->token);
        const auto [owner, presented] = co_await handle.after(presenting, run->endsUnlessCurrent());
        if (!(coordinator = owner))
            co_return false;
        // The wait may have been long enough for a window to close. This comes before `presented`
        // is looked at, so a proved loss goes to a successor whichever way the presentation went.
        auto proving = TilingRun::removalProof(handle, run, run->presentSources());
        const auto proved = co_await handle.after(proving, run->endsUnlessCurrent());
        if (!(coordinator = proved.owner)
            || run->handOffProof(coordinator, proved.value, QStringLiteral("presentation")))
            co_return false;
        if (!presented) {
            // The stage never showed: the windows are read again and written directly.
            run->giveUpStage(coordinator, Reason::stageUnavailable);
            // The sources may be stale after the wait, and without a cover the pairing with the
            // tiles and the writes have to start from where the windows are. A second proof
            // follows because this reading can itself reveal a loss.
            auto reading = TilingRun::readSources(handle, run, true);
            const auto read = co_await handle.after(reading);
            coordinator = read.owner;
            if (!read.value || !coordinator) {
                if (coordinator)
                    run->end(coordinator, run->timings());
                co_return false;
            }
            auto reproving = TilingRun::removalProof(handle, run, run->presentSources());
            const auto reproved = co_await handle.after(reproving, run->endsUnlessCurrent());
            if (!(coordinator = reproved.owner)
                || run->handOffProof(coordinator, reproved.value, QStringLiteral("recovery_source_reads")))
                co_return false;
            run->computeDestinations(false);
        }
    }

    co_return true;
}

// Remembers the size each window should return to when it is untiled. It runs before the first
// write, while the source still shows the window as the user left it.
void WindowTilingCoordinator::recordTilingRestoreSizes(TilingRun &run)
{
    for (qsizetype i = 0; i < run.windows.size(); ++i) {
        const std::optional<std::uint32_t> windowID = run.windows[i].windowID;
        if (!windowID)
            continue;
        const Rect source = run.sources[i].value_or(run.windows[i].frame);
        Size originalSize = m_host.restoreSizes().originalSize(*windowID, source);
        // Sizes taken from a drag belong to one request, told by its time. For that request they
        // win over the remembered size, and an entry left by another request is not used.
        if (m_tilingTakenDragRestores && m_tilingTakenDragRestores->first == run.requestedAt) {
            const auto taken = m_tilingTakenDragRestores->second.constFind(*windowID);
            if (taken != m_tilingTakenDragRestores->second.cend())
                originalSize = *taken;
        }
        // The number is kept with the record because didFinish writes the same memory again once
        // the landing frame is known. Using the same sequence marks both as one move.
        const std::uint64_t sequence = m_host.restoreSizes().nextSequence();
        run.restoreRecords.insert(i, TilingRun::RestoreRecord{*windowID, originalSize, sequence});
        // Recorded against the planned tile for now; a window that settles elsewhere has its
        // record renewed with the observed frame.
        m_host.restoreSizes().record(*windowID, originalSize, run.destinations[i], source, sequence);
    }
}

// Applications may refuse a size or round it, so the proxies can be heading for frames the windows
// did not take. Revealing then would show a jump. False means that the run was ended or the
// coordinator is gone.
bool WindowTilingCoordinator::correctTilingStage(const WeakHandle &handle, const std::shared_ptr<TilingRun> &run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        return false;
    // The windows landed elsewhere than planned: the stage follows them before it is revealed.
    if (run->stage && WindowTilingAnimationController::needsVisualCorrection(run->resolved, run->destinations)) {
        // The old motion leads to the wrong targets. Its completion is closed here, and
        // startMotion() below makes a new one for the corrected motion.
        run->cancelMotion();
        QList<Item> corrections;
        for (qsizetype i = 0; i < run->windows.size(); ++i) {
            const WindowDescriptor &window = run->windows[i];
            // Source and destination are both the observed frame. A window without an identifier
            // has no proxy to correct and is left out.
            if (window.windowID)
                corrections << Item{*window.windowID, window.processIdentifier, run->resolved[i], run->resolved[i]};
        }
        // With a run of 0.3 seconds the correction takes 0.12; with one of 0.08 it takes 0.08, so
        // it does not outlast the animation it corrects.
        if (!run->stage->retarget(corrections, std::min(run->duration, correctionDuration), run->otherDisplayFrames,
                                  false, std::nullopt, {})) {
            run->end(coordinator, run->timings());
            return false;
        }
        run->startMotion();
        // The rendering was tracked for the earlier targets, so it is tracked again for the frames
        // the stage now leads to.
        for (const Item &item : std::as_const(corrections)) {
            run->stage->trackTargetRender(item.windowID, item.destination, TilingRun::currency(handle, run),
                                          [handle](QMap<QString, QString> details) {
                                              if (WindowTilingCoordinator *coordinator = handle.get())
                                                  coordinator->m_host.diagnose(QStringLiteral("tiling_render"),
                                                                               details);
                                          });
        }
    }

    return true;
}

// Lets the completion sequence raise, verify and reveal, then reports once and lets the stage and
// the animation go. The result has to be sorted first, because a run whose request went to a
// successor must not report.
QCoro::Task<> WindowTilingCoordinator::finishTiling(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    auto completing = WindowTilingCompletionSequence::run(TilingRun::completionSteps(handle, run, false), run->token);
    const auto completed = co_await handle.after(completing);
    WindowTilingCoordinator *coordinator = completed.owner;
    if (!coordinator)
        co_return;
    const WindowTilingCompletionSequence::Result &result = completed.value;
    using Kind = WindowTilingCompletionSequence::Result::Kind;
    // The successor now owns the transition; a report from here would be a second one.
    if (result.kind == Kind::retryingRemoval)
        co_return;
    // The sequence may have completed just as a newer run took over, so the currency is asked
    // again before the success is reported.
    if (result.kind == Kind::cancelled || !run->current(coordinator)) {
        run->end(coordinator, run->timings());
        co_return;
    }

    // These caches were filled while the windows were still moving. They are emptied before the
    // report, so that whoever reacts to it sees the new frames.
    coordinator->m_host.invalidateCachedCGWindowMetadata();
    coordinator->m_host.invalidateCachedRunningApplications();
    for (const WindowDescriptor &window : std::as_const(run->windows))
        if (window.windowID)
            coordinator->m_host.invalidateSnapshotCache(*window.windowID);

    // Gathered after the sequence, not before: `stage` may have been given up during the wait for
    // the motion, and the report has to describe how the run really ended.
    WindowTilingReport::Facts facts;
    facts.staged = run->stage != nullptr;
    facts.published = result.published;
    facts.windowsRaised = result.windowsRaised;
    facts.motionFinished = result.motionFinished;
    facts.placed = run->placed;
    facts.windowCount = int(run->windows.size());
    facts.writeFailure = run->writeFailure;
    facts.fallbackReason = run->fallbackReason;
    facts.runtimeFallbackReason = run->runtimeFallbackReason;
    facts.preparationFailure = coordinator->m_tilingAnimation->preparationFailure();
    const WindowTilingReport::Report report = WindowTilingReport::report(facts, title(run->action));
    coordinator->m_host.describeAction(report.text);
    coordinator->m_host.diagnose(QStringLiteral("tiling_finished"),
                                 {{QStringLiteral("action"), rawValue(run->action)},
                                  {QStringLiteral("transition_id"), uuidText(run->transition.id)},
                                  {QStringLiteral("placed"), QString::number(run->placed)},
                                  {QStringLiteral("window_count"), QString::number(facts.windowCount)}});

    WindowFinishedTransition finishedTransition;
    finishedTransition.succeeded = report.succeeded;
    finishedTransition.windows = run->reportedFrames();
    // Set when a stage was lost or could not be prepared. With a loss at uptime 100.0 and the end
    // at 100.4, the recovery took 0.4 seconds.
    if (run->fallbackStart)
        finishedTransition.recoveryDuration = coordinator->m_scheduler.uptime() - *run->fallbackStart;
    finishedTransition.timingsOverride = run->timingsUnlessFallback();
    coordinator->m_host.reportTransitionFinished(run->transition, run->requestedAt, report.outcome, finishedTransition);
    // The report may have ended the coordinator's host.
    if (!(coordinator = handle.get()))
        co_return;
    // The stage goes after the report, the animation slot last; while the slot is held, this run
    // still counts as the owner of the windows.
    if (run->stage)
        coordinator->m_tilingAnimation->finish(run->stage);
    coordinator->m_frameAnimation.finish(run->identifier);
}

// For a group that already stands on its tiles: no stage, no writes, just the raise and the check
// for lost windows. Success therefore depends on the raise alone.
QCoro::Task<> WindowTilingCoordinator::finishNoOpTiling(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    auto completing = WindowTilingCompletionSequence::run(TilingRun::completionSteps(handle, run, true), run->token);
    const auto completed = co_await handle.after(completing);
    WindowTilingCoordinator *coordinator = completed.owner;
    if (!coordinator)
        co_return;
    const WindowTilingCompletionSequence::Result &result = completed.value;
    using Kind = WindowTilingCompletionSequence::Result::Kind;
    if (result.kind == Kind::retryingRemoval)
        co_return;
    if (result.kind == Kind::cancelled) {
        run->end(coordinator, std::nullopt);
        co_return;
    }
    WindowFinishedTransition finished;
    finished.succeeded = result.windowsRaised;
    // There was no placement to observe the windows, so they are read now for the report.
    finished.windows = run->readWindows(coordinator);
    coordinator->m_host.reportTransitionFinished(run->transition, run->requestedAt, Outcome::noOp(), finished);
    if (!(coordinator = handle.get()))
        co_return;
    coordinator->m_host.describeAction(
        result.windowsRaised ? QStringLiteral("%1 · %2 windows").arg(title(run->action)).arg(run->windows.size())
                             : QStringLiteral("Could not restore window order"));
    coordinator->m_frameAnimation.finish(run->identifier);
}

// Builds the steps the completion sequence calls. For a no-op the motion, publication, reveal and
// retire steps stay empty, as there is no stage to wait for or take away. The closures hold the
// run and a weak handle, so they outlast this call.
WindowTilingCompletionSequence::Steps
WindowTilingCoordinator::TilingRun::completionSteps(WeakHandle handle, std::shared_ptr<TilingRun> run, bool noOp)
{
    WindowTilingCompletionSequence::Steps steps;
    steps.isCurrent = currency(handle, run);
    steps.raiseWindows = [handle, run] { return raiseWindows(handle, run); };
    if (!noOp) {
        // The motion is looked at when the step runs, not when it is built, because a correction
        // replaces it. With none it counts as finished.
        steps.waitForMotion = [handle, run] { return run->motion ? waitForMotion(handle, run) : readyTask(true); };
        steps.verifyPublication = [handle, run] { return verifyPublication(handle, run); };
        // This step takes the stage as it is now, where the others read run->stage when they run.
        // If the stage is given up in between, the closure still holds that stage.
        if (run->stage)
            steps.revealStage = [stage = run->stage] { return revealStage(stage); };
        steps.retireRevealedStage = [handle, run] {
            if (WindowTilingCoordinator *coordinator = handle.get())
                coordinator->m_tilingAnimation->finish(run->stage);
        };
    }
    steps.validateRemoval = [handle, run, noOp] {
        // A no-op placed nothing, so its whole group counts as observed; passing run->placed,
        // which is 0 there, would look as if each window had been lost.
        return removalProof(handle, run, noOp ? int(run->windows.size()) : run->placed);
    };
    // The reason names the boundary at which the loss was noticed, with "no_op_" in front for a
    // group that was merely raised. The answer tells the sequence whether a successor took the
    // request or the run has to carry on.
    steps.retryRemoval = [handle, run, noOp](RemovalProof proof, WindowTilingCompletionSequence::Boundary boundary) {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return false;
        const QString reason = QStringLiteral("participant_%1_during_%2%3")
                                   .arg(removalWord(proof.removal), noOp ? QStringLiteral("no_op_") : QString(),
                                        WindowTilingCompletionSequence::reasonSuffix(boundary));
        return run->handOff(coordinator, reason, proof.survivorWindowIDs);
    };
    return steps;
}

// True just when the motion itself finished. A stop and a timeout both give false, and a timeout
// also removes the stage, so that the windows beneath become visible.
QCoro::Task<bool> WindowTilingCoordinator::TilingRun::waitForMotion(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    const double deadline = WindowTilingInterruptionSequence::waitDeadline(run->duration);
    auto waiting = awaitMotion(*run->motion, &coordinator->m_scheduler, deadline, run->token);
    // Resumed without a check, because the timeout has to be told apart from a stop before the
    // currency is looked at.
    const auto [owner, end] = co_await handle.after(waiting);
    if (owner && end == MotionWait::timedOut && run->current(owner)) {
        owner->logWaitDeadline(Reason::motionTimeout, deadline, run->transition);
        // giveUpStage() empties run->stage, so the pointer is kept for the close() that follows.
        const std::shared_ptr<WindowTilingStage> stuck = run->stage;
        run->giveUpStage(owner, Reason::motionTimeout);
        // Closed even where the controller no longer holds it: nothing else will.
        if (stuck)
            stuck->close();
    }
    co_return end == MotionWait::finished;
}

// The by-value parameter keeps the stage alive until the reveal has ended, even if the run lets go
// of it meanwhile.
QCoro::Task<> WindowTilingCoordinator::TilingRun::revealStage(std::shared_ptr<WindowTilingStage> stage)
{
    auto revealing = stage->reveal();
    co_await revealing;
}

// Raises each window in turn, passing on the index of the one that has to end up active. Without
// an active window the order of the group decides.
QCoro::Task<bool> WindowTilingCoordinator::TilingRun::raiseWindows(WeakHandle handle, std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    const std::shared_ptr<WindowAccessibilityExecutor> executor = coordinator->m_compositorAccessibility;
    std::optional<qsizetype> active;
    for (qsizetype i = 0; i < std::min(run->windows.size(), run->targets.size()); ++i) {
        // activeWindowID is tested first because two empty optionals compare equal: a window
        // without an identifier would otherwise match a run that has no active window.
        if (run->activeWindowID && run->windows[i].windowID == run->activeWindowID)
            active = i;
    }
    auto raising = WindowTilingRaiseSequence::raiseBackToFront(
        coordinator->m_scheduler, run->targets.size(), currency(handle, run),
        [handle] {
            if (WindowTilingCoordinator *coordinator = handle.get()) {
                coordinator->m_host.invalidateCachedCGWindowMetadata();
                coordinator->m_host.invalidateCachedRunningApplications();
            }
        },
        [executor, run](qsizetype i) { return executor->raise(run->targets[i], run->token); }, run->token, active);
    const bool raised = co_await raising;
    co_return raised;
}

// Confirms with the window server that the windows stand where they were observed, before the
// stage is taken away. Without a stage nothing hides them, so there is nothing to hold back and
// the answer is true.
QCoro::Task<bool> WindowTilingCoordinator::TilingRun::verifyPublication(WeakHandle handle,
                                                                        std::shared_ptr<TilingRun> run)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    if (!run->stage)
        co_return true;
    QList<Item> items;
    for (qsizetype i = 0; i < std::min(run->windows.size(), run->resolved.size()); ++i) {
        const WindowDescriptor &window = run->windows[i];
        // The expected frame is the resolved one, not the tile, since a window may rightly have
        // settled elsewhere. Windows without an identifier are left out while the full count is
        // passed as well: three windows with one such give two items and a count of 3.
        if (window.windowID)
            items << Item{*window.windowID, window.processIdentifier, run->resolved[i], run->resolved[i]};
    }
    auto verifying =
        WindowTilingPublication::verifyTilingPublication(coordinator->m_scheduler, coordinator->m_windowServer, items,
                                                         run->windows.size(), currency(handle, run), {}, run->token);
    const bool verified = co_await verifying;
    co_return verified;
}

// Connects the generic placement to this run. Each closure works with the window's index, shares
// the run and looks the coordinator up when called. If that is gone, reads and writes answer as
// failed and the notifications do nothing.
WindowTilingPlacement::RunClosures WindowTilingCoordinator::TilingRun::placementClosures(WeakHandle handle,
                                                                                         std::shared_ptr<TilingRun> run)
{
    const auto renderDiagnosis = [handle, run](QMap<QString, QString> details) {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return;
        // An identifier already in the details is kept; this just fills the gap.
        if (!details.contains(QStringLiteral("transition_id")))
            details.insert(QStringLiteral("transition_id"), uuidText(run->transition.id));
        coordinator->m_host.diagnose(QStringLiteral("tiling_render"), details);
    };
    const auto windowIDText = [run](qsizetype i) {
        const std::optional<std::uint32_t> id = run->windows[i].windowID;
        return id ? QString::number(*id) : QStringLiteral("unknown");
    };

    WindowTilingPlacement::RunClosures closures;
    closures.isCurrent = currency(handle, run);
    if (WindowTilingCoordinator *coordinator = handle.get())
        closures.ledger = coordinator->m_frameAnimation.ledger();
    closures.move = run->transition.id;
    closures.window = [run](qsizetype i) { return run->targets[i].element; };
    // Asked anew at each call, so the answer turns false as soon as the stage is given up, even in
    // the middle of the placement.
    closures.verifyResizeBeforePosition = [run] { return run->stage != nullptr; };
    closures.read = [handle, run](qsizetype i) -> QCoro::Task<std::optional<Rect>> {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return noFrame();
        return coordinator->m_compositorAccessibility->frame(run->targets[i], run->token);
    };
    closures.write = [handle, run](qsizetype i,
                                   WindowAccessibilityAttribute attribute) -> QCoro::Task<Platform::AXError> {
        WindowTilingCoordinator *coordinator = handle.get();
        // Nothing is written onto a display that went away; the tiling ends once that is heard.
        if (!coordinator || coordinator->m_frameAnimation.lostADisplay(coordinator->m_screenGeometry))
            return notWritten();
        return coordinator->m_compositorAccessibility->write(attribute, run->targets[i], run->token);
    };
    closures.roundedSize = [handle, run](qsizetype i, Size requested) -> QCoro::Task<std::optional<Size>> {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return noSize();
        return roundedTilingSize(coordinator->m_compositorAccessibility, run->targets[i].element, requested,
                                 run->token);
    };
    // From the submission on, the stage follows when the real window is drawn at its target.
    // Window and stage are both needed, so an uncovered run tracks nothing.
    closures.didSubmit = [handle, run, renderDiagnosis](qsizetype i, Rect frame) {
        const std::optional<std::uint32_t> id = run->windows[i].windowID;
        if (id && run->stage)
            run->stage->trackTargetRender(*id, frame, currency(handle, run), renderDiagnosis);
    };
    closures.didSettleWrites = [handle] {
        if (WindowTilingCoordinator *coordinator = handle.get()) {
            coordinator->m_host.invalidateCachedCGWindowMetadata();
            coordinator->m_host.invalidateCachedRunningApplications();
        }
    };
    closures.didObserve = [handle, run](qsizetype i, Rect frame) {
        // Stored before the tests below, so that a window without an identifier also has its real
        // frame for the later correction and the report.
        run->resolved[i] = frame;
        const std::optional<std::uint32_t> id = run->windows[i].windowID;
        WindowTilingCoordinator *coordinator = handle.get();
        if (!id || !coordinator)
            return;
        // A frame reaching onto another display would be seen beside the stage, so the cover no
        // longer hides what happens there. Otherwise the stage widens its cover to include the
        // observed frame.
        if (WindowTilingAnimationController::canCoverCommitFrame(frame, run->otherDisplayFrames)) {
            if (run->stage)
                run->stage->includeObservedFrame(frame, *id);
        } else {
            run->giveUpStage(coordinator, Reason::sourceOffDisplay);
        }
    };
    closures.willCorrect = [handle, run](qsizetype i, Rect from, Rect to) {
        const std::optional<std::uint32_t> id = run->windows[i].windowID;
        WindowTilingCoordinator *coordinator = handle.get();
        if (!id || !coordinator)
            return;
        // The window is about to be written again, so a drawing already awaited at the old target
        // would prove nothing.
        if (run->stage)
            run->stage->invalidateTargetRender(*id);
        // Both ends of the correction have to be coverable, since the window can be seen at either
        // while the write takes effect. If they are not, the rest goes on without the stage.
        if (WindowTilingAnimationController::canCoverCorrection(from, to, run->screenFrame, run->otherDisplayFrames)) {
            if (run->stage)
                run->stage->includeCommitCoverage(from, to, *id);
        } else {
            run->giveUpStage(coordinator, Reason::sourceOffDisplay);
        }
    };
    closures.recoverUnverifiedResize = [handle, run, windowIDText](qsizetype i, Rect target,
                                                                   std::optional<Rect> observed) {
        WindowTilingCoordinator *coordinator = handle.get();
        // Also covers a missing coordinator, which current() counts as not current, so the pointer
        // is valid from here on. False tells the placement that there is no recovery for this
        // window.
        if (!run->current(coordinator))
            return false;
        coordinator->m_host.diagnose(QStringLiteral("tiling_resize_unverified"),
                                     {{QStringLiteral("transition_id"), uuidText(run->transition.id)},
                                      {QStringLiteral("window_id"), windowIDText(i)},
                                      {QStringLiteral("target_frame"), IssueDemoEvent::describe(target)},
                                      {QStringLiteral("observed_frame"),
                                       observed ? IssueDemoEvent::describe(*observed) : QStringLiteral("unavailable")},
                                      {QStringLiteral("reason"), rawValue(Reason::commitNotVerified)},
                                      {QStringLiteral("reason_phase"), rawValue(phase(Reason::commitNotVerified))}});
        // A resize that cannot be confirmed might show through at any moment, so the run drops the
        // cover and answers true to have the window placed uncovered.
        run->giveUpStage(coordinator, Reason::commitNotVerified);
        return true;
    };
    closures.didFinish = [handle, run, windowIDText,
                          renderDiagnosis](qsizetype i, std::optional<Rect> observed, bool succeeded,
                                           std::optional<WindowAccessibilityWriteErrors> errors) {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return;
        // The failure is noted for the host and for the final report. The frame below is taken all
        // the same, as a write with errors may still have moved the window.
        if (errors) {
            coordinator->m_host.noteFrameWriteFailure(*errors);
            run->writeFailure = true;
        }
        // Without a last reading, the frame from the most recent observation stays.
        if (observed)
            run->resolved[i] = *observed;
        const auto record = run->restoreRecords.constFind(i);
        // Renews the record made before the placement with the frame the window really has: tiled
        // to 643 wide but settled at 640, it is remembered at 640. If it succeeded unread, the
        // tile is assumed. With neither, the first record stands.
        if (record != run->restoreRecords.cend() && (observed || succeeded)) {
            coordinator->m_host.restoreSizes().record(record->windowID, record->originalSize,
                                                      observed ? *observed : run->destinations[i], std::nullopt,
                                                      record->sequence);
        }
        // Built after `resolved` was updated, so the diagnosis shows the final frame beside the
        // target.
        QMap<QString, QString> details{{QStringLiteral("transition_id"), uuidText(run->transition.id)},
                                       {QStringLiteral("window_id"), windowIDText(i)},
                                       {QStringLiteral("target_frame"), IssueDemoEvent::describe(run->destinations[i])},
                                       {QStringLiteral("resolved_frame"), IssueDemoEvent::describe(run->resolved[i])},
                                       {QStringLiteral("observed_frame"),
                                        observed ? IssueDemoEvent::describe(*observed) : QStringLiteral("unavailable")},
                                       {QStringLiteral("succeeded"), Format::flag(succeeded)}};
        if (errors) {
            details.insert(QStringLiteral("ax_position_error"), QString::number(errors->position));
            details.insert(QStringLiteral("ax_size_error"), QString::number(errors->size));
        }
        coordinator->m_host.diagnose(QStringLiteral("tiling_window_finished"), details);
        const std::optional<std::uint32_t> id = run->windows[i].windowID;
        // The last observation may differ from the frame that was submitted, so the rendering is
        // tracked once more for what the window finally took.
        if (succeeded && observed && id && run->stage)
            run->stage->trackTargetRender(*id, *observed, currency(handle, run), renderDiagnosis);
    };
    return closures;
}

} // namespace Vorazar
