// A prepared capture becomes the stage of its run: destination, coverage and geometry checks,
// the window's identity and position, one session per display, first coverage, order in.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/Layer.h"
#include "Features/Animations/Proxy/WindowProxyCapturePlan.h"
#include "Features/Animations/Proxy/WindowProxySourceCheck.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"
#include "Features/Animations/WindowProxyDisplayCoverage.h"
#include "Features/Animations/WindowProxyPreparationRecovery.h"
#include "Platform/Displays.h"
#include "Shared/Scheduler.h"

#include <algorithm>
#include <utility>
#include <limits>

namespace Vorazar {

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

} // namespace

// Searches the current screen list on each call, so a display that has since been unplugged gives
// nullopt, which stagePreparedProxy turns into a rejection.
std::optional<Platform::Screen> WindowProxyAnimationController::screen(std::uint32_t displayID) const
{
    for (const auto &screen : m_displays.screens()) {
        if (screen.displayID == displayID)
            return screen;
    }
    return std::nullopt;
}

// Returns nullopt when the stage is up and its panels are ordered in; an outcome means the
// preparation ended here. The run's request is rewritten in place on the way, so its start and
// target may differ afterwards from the ones it came in with.
std::optional<WindowProxyAnimationOutcome>
WindowProxyAnimationController::stagePreparedProxy(Run &run, const WindowProxyCapturePlan &plan,
                                                   const WindowProxyCaptureCatalog::Content &catalog,
                                                   const WindowProxyPreparedCapture &prepared)
{
    // A reference, so each retarget or restart below is also what presentStagedProxy later reads
    // from the run.
    auto &request = run.request;
    // Destination.
    if (prepared.target) {
        const auto &target = *prepared.target;
        // The callback is optional, and without one the target counts as not retargeted, so the
        // release velocity and assisting direction are not passed on.
        const bool retargeted = run.callbacks.preparationWasRetargeted && run.callbacks.preparationWasRetargeted();
        request = retargeted
            ? request.retargeted(target.frame, target.displayID, target.releaseVelocity, target.assistingDirection)
            : request.retargeted(target.frame, target.displayID);
    }
    // Looked up after the retarget, because the retarget may have named another display.
    const auto mainScreen = screen(request.displayID);
    if (!mainScreen)
        return rejectPreparation(run, Reason::displayUnavailable, QStringLiteral("prepared_destination"));

    // Coverage and geometry.
    QList<Rect> catalogFrames;
    for (const auto &display : catalog.displays)
        catalogFrames << display.frame;
    // Only displays whose backdrop is in the plan count as captured; the catalog list above holds
    // the catalog's displays whether captured or not.
    QList<Rect> capturedFrames;
    for (const auto &display : plan.backdropDisplays)
        capturedFrames << display.frame;
    // Both lambdas take the request by reference and the source as an argument, so the same test
    // serves the requested start, the observed frame and a kept pose, against the target as it
    // stands at the call.
    const auto covers = [&](const Rect &source) {
        return WindowProxyDisplayCoverage::covers(source, request.targetFrameAccessibility, catalogFrames,
                                                  capturedFrames, request.backdropPadding);
    };
    const auto makeGeometry = [&](const Rect &source) {
        return WindowProxyAnimationGeometry::make(source, request.targetFrameAccessibility, plan.backdropBounds,
                                                  request.primaryDisplayHeight, request.backdropPadding);
    };
    // Coverage is tested before geometry so that a source off the captured displays is reported as
    // such and not as a geometry failure.
    if (!covers(request.startFrameAccessibility))
        return rejectPreparation(run, Reason::sourceOffDisplay,
                                 QStringLiteral("replacement_outside_captured_displays"));
    auto geometry = makeGeometry(request.startFrameAccessibility);
    if (!geometry)
        return rejectPreparation(run, Reason::geometryUnavailable, QStringLiteral("final"));

    // A capture with an empty image cannot stand for the window.
    const bool emptyBackdrop = std::any_of(prepared.backdrops.begin(), prepared.backdrops.end(),
                                           [](const auto &b) { return b.image.width() == 0 || b.image.height() == 0; });
    // One empty backdrop is enough to fail, while a capture with no backdrops at all passes this
    // check.
    if (prepared.image.width() < 1 || prepared.image.height() < 1 || emptyBackdrop)
        return failPreparation(run, Reason::emptyCapture, std::nullopt, std::nullopt);

    // Ready: the preparation ends here, whatever the checks below find.
    const double requestedAt = request.requestedAt.value_or(run.startedAt);
    // Read once before the reports, so the time they take is not counted as preparation. The stage
    // clock starts after them for the same reason.
    const double readyAt = m_scheduler.now();
    recordTimings(request, [&](WindowProxyAnimationTimings &t) { t.preparation = readyAt - requestedAt; });
    reportPreparation(run, QStringLiteral("proxy_preparation_ready"), std::nullopt, QStringLiteral("captured"),
                      std::nullopt);
    recordPreparation(run);
    const double stageStartedAt = m_scheduler.now();

    // Identity.
    const auto entry = currentWindowEntry(request.windowID);
    if (!entry)
        return failPreparation(run, Reason::windowIdentityLost, QStringLiteral("before_stage"), std::nullopt);
    // The owner is compared only when the request names one. A window ID that now belongs to
    // another process would otherwise pass as the captured window.
    if (request.ownerProcessIdentifier
        && entry->ownerProcessIdentifier != std::int64_t(*request.ownerProcessIdentifier))
        return failPreparation(run, Reason::windowIdentityLost, QStringLiteral("before_stage owner_changed"),
                               std::nullopt);
    // An entry without bounds becomes a null frame, which then goes through the same size and
    // position checks as a real one.
    const Rect observedSource = entry->bounds.value_or(Rect::null());
    // A kept stage of the window must still be this run's and match the world.
    if (m_preparationBridge && !ownsPreparationBridge(run.owner, request))
        return failPreparation(run, Reason::sourceMoved, QStringLiteral("retained_source_before_stage"), std::nullopt);
    // Taken from the first geometry; the two branches below replace or extend it when the stage
    // starts from somewhere else.
    QList<Rect> retained = geometry->sourceRebuildBackdropFrames(request.startFrameAccessibility);
    // Kept before the request can be restarted from the observed frame. presentStagedProxy uses it
    // as the previous source of its commit proof.
    run.preparedSource = request.startFrameAccessibility;

    // Sizes and scale.
    const auto imagePointSize = WindowProxyCornerSlice::imagePointSize(
        {double(prepared.image.width()), double(prepared.image.height())}, prepared.scale, prepared.scalesToFit,
        Size{observedSource.width(), observedSource.height()});
    if (!imagePointSize)
        return failPreparation(run, Reason::emptyCapture, QStringLiteral("window_point_size"), std::nullopt);
    // With a shadow, the content size comes from the shadow's record; without one, the whole image
    // counts as the window.
    const Size capturedWindowPointSize = prepared.shadow ? prepared.shadow->contentPointSize : *imagePointSize;
    // For a fitted capture the scale is pixels per point on the tighter axis: 1600 by 900 pixels
    // for 800 by 500 points gives min(2.0, 1.8) = 1.8. Otherwise the capture's own scale holds.
    const double windowScale = prepared.scalesToFit
        ? std::min(prepared.image.width() / imagePointSize->width, prepared.image.height() / imagePointSize->height)
        : prepared.scale;

    // Source position: a window that moved a little is staged from where it is.
    if (!WindowProxyAnimationGeometry::framesApproximatelyMatch(observedSource, request.startFrameAccessibility,
                                                                proxySourceTolerance)) {
        using namespace WindowProxyPreparationRecovery;
        const auto decided =
            decision(Failure::sourceMoved(observedSource, request.startFrameAccessibility),
                     std::numeric_limits<double>::infinity(), capturedWindowPointSize, prepared.scalesToFit);
        // A rebuild needs all three: a decision to proceed, an observed frame inside the captured
        // displays, and a valid geometry. If one is missing the run fails as moved.
        const auto rebuilt =
            decided == Decision::proceed && covers(observedSource) ? makeGeometry(observedSource) : std::nullopt;
        if (!rebuilt)
            return failPreparation(run, Reason::sourceMoved,
                                   observedSourceDetail(QStringLiteral("before_stage "), observedSource), std::nullopt);
        reportPreparation(run, QStringLiteral("proxy_preparation_retry"), Reason::sourceMoved,
                          observedSourceDetail(QStringLiteral("rebuilt_from_observed_frame "), observedSource),
                          std::nullopt);
        // Must come before the request is restarted: it needs the former start, so that the
        // backdrop also covers the place the window was captured at.
        retained = rebuilt->sourceRebuildBackdropFrames(request.startFrameAccessibility);
        request = request.restarted(observedSource);
        geometry = rebuilt;
    }

    // A kept stage: the new one starts where the kept proxy shows the window; the request keeps
    // its start.
    if (m_preparationBridge) {
        // The pose the kept proxy is showing, which may lie between its own start and target, so
        // coverage has to be tested again for it.
        const Rect keptPose = m_preparationBridge->contract.presentationFrame();
        if (!covers(keptPose))
            return rejectPreparation(run, Reason::sourceOffDisplay,
                                     QStringLiteral("retained_pose_outside_captured_displays"));
        const auto continued = makeGeometry(keptPose);
        if (!continued)
            return rejectPreparation(run, Reason::geometryUnavailable, QStringLiteral("retained_pose"));
        // Adds the frames needed between the kept pose and the observed window to those already
        // retained, instead of replacing them.
        retained =
            WindowProxyBackdropCoverage::retaining(retained, continued->sourceRebuildBackdropFrames(observedSource));
        geometry = continued;
    }

    // One session per stage display, the request's first.
    SessionContent content{
        .generation = run.owner,
        .windowID = request.windowID,
        .displayID = request.displayID,
        .windowFilter = plan.windowFilter,
        .geometry = *geometry,
        .screen = *mainScreen,
        .windowImage = prepared.matchedImages.value(request.displayID, prepared.image),
        .windowScale = windowScale,
        .backdrops = prepared.backdrops,
        .shadowInsets = prepared.shadow ? std::optional(prepared.shadow->insets) : std::nullopt,
        .capturedImagePointSize = *imagePointSize,
        .capturedWindowPointSize = capturedWindowPointSize,
        .captureScalesToFit = prepared.scalesToFit,
    };
    // The same content is reused for the replicas below, with only the display, its screen and its
    // window image swapped. An image matched to a display is preferred, and the common capture is
    // the fallback.
    const auto session = makeSession(content);
    for (const auto &display : plan.backdropDisplays) {
        if (display.displayID == request.displayID)
            continue;
        const auto replicaScreen = screen(display.displayID);
        if (!replicaScreen) {
            // The new session is not yet the active one, so it has to be closed here before
            // leaving; the former active session stays in place.
            closeSession(*session);
            return rejectPreparation(run, Reason::stageUnavailable, QStringLiteral("replica"));
        }
        content.displayID = display.displayID;
        content.screen = *replicaScreen;
        content.windowImage = prepared.matchedImages.value(display.displayID, prepared.image);
        const auto replica = makeSession(content);
        // Marks a replica whose backdrop is still to be captured, so it can be told apart from one
        // that already has it.
        replica->awaitsDeferredBackdrop = plan.deferredDisplayIDs.contains(display.displayID);
        session->replicas << replica;
    }
    // A kept stage stays on screen until the new one has taken its place.
    const auto kept = m_preparationBridge ? m_preparationBridge->session : nullptr;
    // The new session becomes active before the former one is closed. The comparisons keep the new
    // session and the kept stage from being closed by this step.
    if (const auto former = std::exchange(m_activeSession, session); former && former != session && former != kept)
        closeSession(*former);
    if (!plan.deferredBackdrops.isEmpty())
        startDeferredBackdropCapture(plan.deferredBackdrops, session);
    session->retainedInterpolationCoverage = retained;
    if (kept) {
        // Where the new stage shows the window, and the kept stage's backdrop carried over.
        const Layer *proxy = session->proxyLayer();
        // The proxy's layer frame is turned into the window's content frame and then into
        // accessibility space. Without a proxy layer there is no handoff pose.
        session->preparationHandoffPose =
            proxy ? geometry->accessibilityFrame(session->contentFrame(proxy->model().frame())) : std::nullopt;
        QList<Rect> handoffCoverage;
        // Backdrop coverage is relative to its own stage, so each kept surface's frames are
        // rebased from the old stage frame to the new one. A surface without geometry has no stage
        // frame to rebase from and is skipped.
        for (const AnimationSession *surface : kept->surfaces()) {
            if (surface->geometry)
                handoffCoverage += WindowProxyPreparationHandoff::rebaseVisualCoverage(
                    surface->backdropCoverage, surface->geometry->stageFrameCocoa(), geometry->stageFrameCocoa());
        }
        session->retainedInterpolationCoverage =
            WindowProxyBackdropCoverage::retaining(session->retainedInterpolationCoverage, handoffCoverage);
    }

    // First coverage, then order in.
    if (!session->retainedInterpolationCoverage.isEmpty())
        showBackdrop(*session, geometry->handoffBackdropMaskFramesInStage());
    // Mask and shields are set while the panels are not yet ordered in, so the first visible state
    // already has them.
    updateInputShields(*session, geometry->inputShieldFrameCocoa());
    for (AnimationSession *surface : session->surfaces()) {
        surface->panel->orderFrontRegardless();
        surface->host->flush();
    }
    // Ends the stage timing and starts the presentation timing, which presentStagedProxy measures
    // from the value stored in the run.
    const double presentationStartedAt = m_scheduler.now();
    run.presentationStartedAt = presentationStartedAt;
    recordTimings(request, [&](WindowProxyAnimationTimings &t) { t.stage = presentationStartedAt - stageStartedAt; });
    return std::nullopt;
}

} // namespace Vorazar
