// When a frozen proxy cannot be carried on: the window and the stage are brought to the frame at
// which the proxy stands (moved below the menu bar when it reaches above the usable area), and
// the stage is kept for the window's next transition.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Features/Animations/Proxy/WindowAnimationRetargetFrame.h"
#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"
#include "Features/Animations/WindowProxyRetargetRestoration.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

using Session = WindowProxyAnimationController::AnimationSession;
using Outcome = WindowProxyAnimationOutcome;
using Display = WindowProxyRetargetRestoration::Display;

constexpr double longestRestorationMotion = 0.14;

QString surfaceDisplayList(Session &session)
{
    QStringList ids;
    for (const Session *surface : session.surfaces())
        ids << QString::number(surface->displayID);
    return ids.join(QLatin1Char(','));
}

// What the steps of one recovery share.
struct RecoveryState {
    // Set by the freeze step once the proxy stands still; the preparation refuses to go on while
    // it is empty.
    std::optional<Rect> frozen;
    // Set once the preparation has passed its first coverage test. From then on each currency test
    // repeats that test against the screens as they are at that moment.
    std::function<bool()> coverageRecheck;
    // Set only when the restoration frame differs from the frozen one. Left empty, the settle step
    // has no motion to run.
    std::function<QCoro::Task<bool>()> pendingMotion;
};

// A coroutine rather than a plain value, so that both branches of the settle step yield the same
// task type.
QCoro::Task<bool> settledAtOnce() { co_return true; }

} // namespace

// Builds the steps that preserveRetargetFrame drives and keeps their common data in one shared
// state. The steps depend on each other: freezing supplies the frozen frame, the preparation needs
// it and may leave a motion behind, and settling runs that motion. Only an outcome with a
// committed frame keeps the stage; other outcomes are handed back as they are.
QCoro::Task<WindowProxyAnimationOutcome> WindowProxyAnimationController::recoverRetargetFallback(
    WindowProxyAnimationRequest request, std::uint64_t ownerGeneration, WindowAnimationFailureReason reason,
    WindowProxyAnimationCallbacks callbacks, std::stop_token cancellation)
{
    // A superseded generation or a stop request ends as cancelled; a current request without a
    // matching session ends below as unavailable, with the caller's reason.
    if (!isCurrent(ownerGeneration, cancellation))
        co_return Outcome::cancelled();
    // The shared pointer keeps the session alive across the suspensions below, even if the
    // controller moves to another one; the currency test compares the two.
    const std::shared_ptr<AnimationSession> session = m_activeSession;
    if (!session || session->generation != ownerGeneration || session->windowID != request.windowID
        || !session->geometry)
        co_return Outcome::unavailable(reason);

    // The controller can be gone after a suspension, so this token is tested before a member is
    // used again.
    const Lifetime::Token alive = m_alive;
    const auto state = std::make_shared<RecoveryState>();
    const WindowProxyAnimationGeometry geometry = *session->geometry;

    // The screens the stage still stands on, with their usable areas, accessibility space.
    const auto stageDisplays = [this, session] {
        // Read anew on each call, so the rectangles follow the present screen arrangement instead
        // of the one at the start.
        const double height = primaryDisplayHeight();
        const auto surfaces = session->surfaces();
        QList<Display> displays;
        for (const auto &screen : m_displays.screens()) {
            if (!screen.displayID)
                continue;
            const auto surface = std::find_if(surfaces.cbegin(), surfaces.cend(), [&](const Session *candidate) {
                return candidate->displayID == *screen.displayID;
            });
            // A screen counts only while the panel on it has exactly the screen's frame. One that
            // was moved or resized drops out of the list, and the count in the currency test no
            // longer matches.
            if (surface == surfaces.cend() || !(*surface)->panel || (*surface)->panel->frame() != screen.frame)
                continue;
            const Rect usable = m_placementFrame ? m_placementFrame(screen) : screen.visibleFrame;
            displays << Display{WindowProxyAnimationGeometry::accessibilityRect(screen.frame, height),
                                WindowProxyAnimationGeometry::accessibilityRect(usable, height)};
        }
        return displays;
    };
    // The window's entry, when it is listed for the request's owner process.
    const auto ownedEntry = [this, request]() -> std::optional<Platform::WindowServerWindow> {
        if (!request.ownerProcessIdentifier)
            return std::nullopt;
        const auto entry = currentWindowEntry(request.windowID);
        // The same window number listed for another process is not accepted as the request's
        // window.
        if (!entry || ownerProcess(*entry) != request.ownerProcessIdentifier)
            return std::nullopt;
        return entry;
    };
    // Weak: the pending motion the state holds tests currency itself.
    const auto isRecoveryCurrent = [this, alive, session, ownerGeneration, cancellation, request, ownedEntry,
                                    stageDisplays, weakState = std::weak_ptr<RecoveryState>(state)] {
        const auto state = weakState.lock();
        // The order matters: the token comes before the controller's members, and the geometry is
        // tested before its height is read. A changed primary height ends the recovery, since
        // accessibility rectangles are converted with that height.
        if (alive.expired() || !isCurrent(ownerGeneration, cancellation) || m_activeSession != session
            || session->generation != ownerGeneration || !session->geometry
            || primaryDisplayHeight() != session->geometry->primaryDisplayHeight())
            return false;
        if (!request.ownerProcessIdentifier || *request.ownerProcessIdentifier <= 0 || !ownedEntry())
            return false;
        // With a stage on two displays of which one was resized, the list holds one entry against
        // two surfaces and the recovery stops.
        if (stageDisplays().size() != session->surfaces().size())
            return false;
        // Before the preparation has set the recheck, or when the state is gone, coverage does not
        // count against currency.
        return !state || !state->coverageRecheck || state->coverageRecheck();
    };
    // Works out the restoration frame from the present displays and window bounds. It is called
    // again after waits, and a result unlike the earlier one means that the surroundings changed
    // meanwhile.
    const auto normalize = [isRecoveryCurrent, ownedEntry, stageDisplays](Rect frozen) -> std::optional<Rect> {
        if (!isRecoveryCurrent())
            return std::nullopt;
        const auto entry = ownedEntry();
        if (!entry)
            return std::nullopt;
        return WindowProxyRetargetRestoration::frame(frozen, stageDisplays(), entry->bounds);
    };
    const auto canCover = [this, session, request, stageDisplays](Rect source, Rect frozen, Rect restoration) {
        // The union takes in the ground between the two places, not just both ends.
        QList<Rect> frames{frozen, restoration, frozen.united(restoration)};
        // Position and size may change separately, so the mixed frames count too. With a source of
        // 500x400 at (100,200) and a restoration of 800x600 at (0,30), this adds the source,
        // 500x400 at (0,30) and 800x600 at (100,200). Each pending commit frame adds three more.
        for (const Rect &p : QList<Rect>{source} + request.pendingCommitFramesAccessibility)
            frames << p << Rect(restoration.origin, p.size) << Rect(p.origin, restoration.size);
        const double height = primaryDisplayHeight();
        QList<Rect> others;
        const auto surfaces = session->surfaces();
        for (const auto &screen : m_displays.screens()) {
            // A screen without an identifier cannot be matched to a surface and therefore counts
            // among the others.
            const bool staged = screen.displayID && std::any_of(surfaces.cbegin(), surfaces.cend(), [&](auto *s) {
                                    return s->displayID == *screen.displayID;
                                });
            if (!staged)
                others << WindowProxyAnimationGeometry::accessibilityRect(screen.frame, height);
        }
        // The larger of backdrop padding and shadow margin is used, so that neither is left out of
        // the test.
        const double padding = std::max(session->geometry->backdropPadding(),
                                        session->shadowInsets ? session->shadowInsets->maximum() : 0.0);
        return WindowProxyRetargetRestoration::canCover(frames, stageDisplays(), others, padding);
    };

    WindowAnimationPresentation::RetargetFrameSteps steps;
    steps.isCurrent = isRecoveryCurrent;
    steps.freezePresentation = [this, session, state]() -> std::optional<Rect> {
        const Rect layerFrame = freezeProxyLayerFrame(*session);
        // Converted before the proxy is stopped: when no accessibility frame results, the step
        // fails with the proxy left untouched.
        const auto frozen = session->geometry->accessibilityFrame(session->contentFrame(layerFrame));
        if (!frozen)
            return std::nullopt;
        freezeProxy(*session, layerFrame, false, std::nullopt);
        if (session->renderCapture)
            session->renderCapture->invalidate();
        state->frozen = frozen;
        return frozen;
    };
    // Unlike ownedEntry, this accepts a request without a process identifier; only a differing
    // process is refused.
    steps.readUnderlyingFrame = [this, request]() -> std::optional<Rect> {
        const auto entry = currentWindowEntry(request.windowID);
        if (!entry || (request.ownerProcessIdentifier && ownerProcess(*entry) != request.ownerProcessIdentifier))
            return std::nullopt;
        return entry->bounds;
    };
    // Without a commit callback the step reports failure, so no frame is taken as committed.
    steps.commit = callbacks.commitTarget ? callbacks.commitTarget
                                          : [](Rect, Rect) -> QCoro::Task<WindowProxyAnimationCommitResult> {
        co_return WindowProxyAnimationCommitResult::failed;
    };
    steps.normalizePresentation = normalize;
    steps.prepareRestoration = [this, alive, session, request, ownerGeneration, cancellation, state, isRecoveryCurrent,
                                canCover, normalize, geometry](Rect source, Rect restoration) -> QCoro::Task<bool> {
        if (!isRecoveryCurrent() || !state->frozen || !canCover(source, *state->frozen, restoration))
            co_return false;
        const Rect frozen = *state->frozen;
        const bool unchanged = frozen == restoration;
        // A usable duration is required only when there is a distance to move; an unchanged frame
        // passes with any duration.
        if (!unchanged && !(std::isfinite(request.baseDuration) && request.baseDuration > 0))
            co_return false;
        const auto motion = geometry.retargetRestorationGeometry(frozen, source, restoration);
        if (!motion)
            co_return false;
        // Set before the first suspension, so the currency tests during and after the wait include
        // coverage.
        state->coverageRecheck = [canCover, source, frozen, restoration] {
            return canCover(source, frozen, restoration);
        };
        // Collected in a local list and stored only after the whole loop has passed; a refusal
        // inside it leaves the session's coverage as it was.
        QList<Rect> coverage = session->pendingCommitCoverage;
        for (const Rect &q : QList<Rect>{source} + request.pendingCommitFramesAccessibility) {
            const double padding = geometry.backdropPadding();
            // A negative inset enlarges: with a padding of 10, a 100x100 frame at (50,50) becomes
            // 120x120 at (40,40), then is clipped to the display frame.
            const Rect padded = q.insetBy(-padding, -padding).intersection(geometry.displayFrameAccessibility());
            if (!WindowProxyAnimationGeometry::isUsable(padded))
                co_return false;
            const auto covered = geometry.coveredStageLocalFrame(padded);
            const auto passing = geometry.retargetRestorationGeometry(frozen, q, restoration);
            if (!covered || !passing)
                co_return false;
            // Adds the place itself and the backdrop of the passage from the frozen frame by way
            // of this place to the restoration.
            coverage = WindowProxyBackdropCoverage::retaining(
                coverage, QList<Rect>{*covered} + passing->handoffBackdropFramesInStage);
        }
        session->pendingCommitCoverage = coverage;
        // Input shield and backdrop take the new coverage and are flushed before the wait, so
        // success is reported only after the stage has been presented.
        shieldInput(*session, coverage);
        showBackdrop(*session, coverage);
        WindowProxySessionTransaction::flush(session->surfaces());
        auto presenting = waitForStagePresentation(session, ownerGeneration, cancellation);
        const bool presented = co_await presenting;
        // The wait gives screens and window time to change, so coverage and restoration frame are
        // worked out again before the preparation counts as done.
        if (alive.expired() || !presented || !isRecoveryCurrent() || !canCover(source, frozen, restoration)
            || normalize(frozen) != restoration)
            co_return false;
        const QString normalized = unchanged ? QStringLiteral("false") : QStringLiteral("true");
        reportEvent(QStringLiteral("proxy_retarget_restoration_prepared"), request, ownerGeneration, std::nullopt,
                    std::nullopt,
                    {{QStringLiteral("frozen_frame"), IssueDemoEvent::describe(frozen)},
                     {QStringLiteral("restoration_frame"), IssueDemoEvent::describe(restoration)},
                     {QStringLiteral("normalized"), normalized},
                     {QStringLiteral("stage_display_ids"), surfaceDisplayList(*session)}},
                    std::nullopt, cancellation);
        if (unchanged)
            co_return true;
        const double duration = std::min(request.baseDuration, longestRestorationMotion);
        // Captures by value because it runs after the preparation has returned. The coroutine
        // reads its captures from the closure held in the state, so pendingMotion must not be
        // replaced while the motion runs.
        state->pendingMotion = [this, alive, session, ownerGeneration, isRecoveryCurrent, canCover, normalize, source,
                                frozen, restoration, motion = *motion, coverage, duration]() -> QCoro::Task<bool> {
            // Time passes between preparation and settling, so the conditions are tested once more
            // before the proxy moves.
            if (!isRecoveryCurrent() || !canCover(source, frozen, restoration) || normalize(frozen) != restoration)
                co_return false;
            const auto completion =
                beginAnimation(*session, ownerGeneration, motion.startFrameInStage, motion.targetFrameInStage, duration,
                               std::nullopt, std::nullopt, coverage);
            auto waiting = waitForAnimation(completion, session, ownerGeneration);
            const bool finished = co_await waiting;
            // Finishing the motion is not enough: the recovery must still be current when it ends.
            co_return finished && !alive.expired() && isRecoveryCurrent();
        };
        co_return true;
    };
    steps.settlePresentation = [state] { return state->pendingMotion ? state->pendingMotion() : settledAtOnce(); };
    steps.commitDidPublish = callbacks.commitDidPublish ? callbacks.commitDidPublish : [](Rect) {};

    auto preserving = WindowAnimationPresentation::preserveRetargetFrame(m_scheduler, reason, steps, cancellation);
    const Outcome outcome = co_await preserving;
    // The token is tested first, as the calls below use the controller.
    if (alive.expired() || outcome.kind != Outcome::Kind::committedFrame)
        co_return outcome;
    const Rect restoration = outcome.frame;
    // Falls back to the restoration frame, which the event then reports as not normalized.
    const Rect frozen = state->frozen.value_or(restoration);
    retainPreparationBridge(session, request, ownerGeneration, restoration);
    reportEvent(
        QStringLiteral("proxy_retarget_restoration_settled"), request, ownerGeneration, std::nullopt, std::nullopt,
        {{QStringLiteral("frozen_frame"), IssueDemoEvent::describe(frozen)},
         {QStringLiteral("restoration_frame"), IssueDemoEvent::describe(restoration)},
         {QStringLiteral("normalized"), frozen == restoration ? QStringLiteral("false") : QStringLiteral("true")}},
        std::nullopt, cancellation);
    co_return outcome;
}

} // namespace Vorazar
