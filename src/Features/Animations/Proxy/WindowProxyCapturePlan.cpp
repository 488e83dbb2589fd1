/*
 * Turns one listing of windows and displays into the settings for a proxy run's captures, or into
 * the reason there can be none. captureTargets picks the window and its display first, and plan
 * takes that result along with a listing and the platform's screens. Inside plan the display sets
 * come first, then the window configuration, then one backdrop per chosen display, and later steps
 * read what earlier ones put in the plan. Nothing is captured or remembered here, so a failure
 * part-way just drops the half-filled plan.
 */
#include "Features/Animations/Proxy/WindowProxyCapturePlan.h"

#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Features/Animations/WindowProxyCatalogTargetPolicy.h"
#include "Features/Animations/WindowProxyPreparationRecovery.h"
#include "Features/Animations/WindowProxySourceCoveragePolicy.h"
#include "Features/Animations/WindowProxyTimingPolicies.h"

namespace Vorazar {

namespace {

using Reason = WindowAnimationFailureReason;

// A screen without an ID never matches. An empty result makes plan fail with displayUnavailable.
std::optional<Platform::Screen> screen(const QList<Platform::Screen> &screens, std::uint32_t displayID)
{
    for (const auto &screen : screens) {
        if (screen.displayID == displayID)
            return screen;
    }
    return std::nullopt;
}

std::unexpected<WindowProxyPlanningFailure> failure(Reason reason, std::optional<QString> detail = std::nullopt)
{
    return std::unexpected(WindowProxyPlanningFailure{reason, std::move(detail)});
}

} // namespace

std::optional<WindowProxyCaptureTargets>
WindowProxyCapturePlanning::captureTargets(const Platform::ShareableContent &content,
                                           const WindowProxyAnimationRequest &request)
{
    std::optional<Platform::ShareableWindow> window;
    for (const auto &candidate : content.windows) {
        // The owner is part of the same condition, so a window with the right number but the wrong
        // process is passed over and the search goes on.
        if (WindowProxyCatalogTargetPolicy::canUseWindow(request.windowID, candidate.windowID, candidate.isOnScreen,
                                                         candidate.frame, request.startFrameAccessibility)
            && WindowProxyCatalogTargetPolicy::isSameOwner(candidate.ownerProcessIdentifier,
                                                           request.ownerProcessIdentifier)) {
            window = candidate;
            break;
        }
    }
    if (!window)
        return std::nullopt;
    for (const auto &display : content.displays) {
        if (display.displayID == request.displayID)
            return WindowProxyCaptureTargets{*window, display};
    }
    return std::nullopt;
}

std::expected<WindowProxyCapturePlan, WindowProxyPlanningFailure>
WindowProxyCapturePlanning::plan(const WindowProxyAnimationRequest &request, const Platform::ShareableContent &content,
                                 const std::optional<WindowProxyCaptureTargets> &targets,
                                 const QList<Platform::Screen> &screens, const QList<std::uint32_t> &overlayWindowIDs,
                                 const QSet<std::uint32_t> &keptDisplayIDs, bool stillsCarryShadows)
{
    // The targets are empty for a missing display as well as for a missing window, so both cases
    // end with this reason.
    if (!targets)
        return failure(Reason::windowNotInCatalog);
    WindowProxyCapturePlan plan;
    plan.targets = *targets;
    const Rect displayFrame = targets->display.frame;

    // The moving window has to be left out, or its picture would stay in the backdrop while the
    // proxy moves away from it. Overlay numbers that the listing does not have are dropped.
    QList<std::uint32_t> excluded{targets->window.windowID};
    for (const auto &window : content.windows) {
        if (overlayWindowIDs.contains(window.windowID))
            excluded.append(window.windowID);
    }

    QList<Rect> otherDisplayFrames;
    QList<WindowProxyDisplayCoverage::Display> displays;
    for (const auto &display : content.displays) {
        if (display.displayID != targets->display.displayID)
            otherDisplayFrames.append(display.frame);
        displays.append({display.displayID, display.frame, coverageBackingScale});
    }
    // The start is judged against the other displays too, while the target only has to lie inside
    // this display's frame. The result decides nothing but the shadow margin further down.
    const bool staysOnOneDisplay =
        WindowProxySourceCoveragePolicy::canStage(request.startFrameAccessibility, displayFrame, otherDisplayFrames)
        && displayFrame.contains(request.targetFrameAccessibility);

    plan.coverage = WindowProxyDisplayCoverage::make(request.startFrameAccessibility, request.targetFrameAccessibility,
                                                     displays, request.primaryDisplayHeight, request.backdropPadding);
    if (!plan.coverage)
        return failure(Reason::sourceOffDisplay);

    // If the coverage needs display 1, a kept stage holds 3 and the possible redirects reach 1 and
    // 2, required is {1, 3} and captureDisplayIDs becomes {1, 2, 3}. Display 2 is then the one
    // outside the required set.
    QSet<std::uint32_t> required = keptDisplayIDs;
    for (const auto id : plan.coverage->displayIDs())
        required.insert(id);
    required.insert(request.displayID);
    plan.captureDisplayIDs =
        WindowProxyDisplayCoverage::retargetDisplayIDs(request.displayID, displays, request.backdropPadding);
    plan.captureDisplayIDs.unite(required);
    plan.deferredDisplayIDs = WindowProxyDeferredBackdropPolicy::deferred(plan.captureDisplayIDs, required);
    // Walking the listing instead of the set gives a stable order and skips IDs the listing lacks,
    // such as a kept display that is no longer there.
    for (const auto &display : content.displays) {
        if (plan.captureDisplayIDs.contains(display.displayID)) {
            plan.backdropDisplays.append(display);
            plan.backdropBounds = plan.backdropBounds.united(display.frame);
        }
    }

    plan.windowFilter = WindowProxyCaptureCatalog::windowFilter(content, targets->window);
    const auto requestScreen = screen(screens, request.displayID);
    if (!requestScreen)
        return failure(Reason::displayUnavailable);
    plan.screen = *requestScreen;

    // Without a shadow in the still the margin would only be padding, drawn and measured away.
    plan.shadowPadding = staysOnOneDisplay && stillsCarryShadows
        ? WindowProxyPreparationRecovery::sourceShadowPadding(request.startFrameAccessibility, displayFrame)
        : 0;
    // Judged with the full margin whatever margin was chosen.
    plan.clipsShadow = WindowProxyPreparationRecovery::shadowCanvasIsOnDisplay(
        request.startFrameAccessibility, displayFrame, WindowProxyPreparationRecovery::shadowPadding);
    // The window uses the real backing scale of its screen, unlike the coverage above, which was
    // made with one fixed scale for the displays.
    const auto windowConfiguration = WindowProxyCapture::windowCaptureConfiguration(
        plan.windowFilter, request.startFrameAccessibility.size, requestScreen->backingScaleFactor, plan.shadowPadding,
        plan.clipsShadow);
    if (!windowConfiguration)
        return failure(Reason::captureConfigurationUnavailable, QStringLiteral("window"));
    plan.windowConfiguration = *windowConfiguration;

    // The budget depends on the number of backdrops, deferred ones included, so it has to be
    // computed after the list is complete.
    const auto pixelBudget = WindowProxyCaptureBudget::backdropPixelCount(int(plan.backdropDisplays.size()));
    for (const auto &display : plan.backdropDisplays) {
        const auto backdropScreen = screen(screens, display.displayID);
        // This also holds for a deferred display: one that has no screen fails the whole plan,
        // even though the move itself does not need it.
        if (!backdropScreen)
            return failure(Reason::displayUnavailable, QStringLiteral("backdrop"));
        const auto filter = Platform::ContentFilter::displayExcludingWindows(display, excluded);
        // The captured area is given from the display's own origin, while the item below keeps the
        // display's frame in the listing's space for placing the image. The scale stored is the
        // one the configuration answers, which need not be the screen's.
        const auto configuration = WindowProxyCapture::backdropCaptureConfiguration(
            filter, Rect(0, 0, display.frame.width(), display.frame.height()), backdropScreen->backingScaleFactor,
            pixelBudget);
        if (!configuration)
            return failure(Reason::captureConfigurationUnavailable, QStringLiteral("backdrop"));
        BackdropCapture item{filter, configuration->configuration, display.frame, configuration->scale};
        if (plan.deferredDisplayIDs.contains(display.displayID))
            plan.deferredBackdrops.append(std::move(item));
        else
            plan.backdrops.append(std::move(item));
    }
    return plan;
}

} // namespace Vorazar
