/*
 * Plans a proxy's redirect from its presentation frame to the adopted frame, giving no plan as
 * soon as one condition fails. The displays without a stage are checked first, and only then is
 * the geometry asked for a new path.
 */
#include "Features/Animations/WindowProxyConstrainedRedirectPolicy.h"

#include "Features/Animations/WindowFrameWriteOrderPolicy.h"

namespace Vorazar::WindowProxyConstrainedRedirectPolicy {

std::optional<Plan> plan(const WindowProxyAnimationGeometry &geometry, const QList<Rect> &stagePanelFrames,
                         const QList<Rect> &displayFrames, const Rect &observed, const Rect &adopted,
                         const std::optional<Rect> &presentationFrame, const QList<Rect> &pendingCommitCoverage)
{
    QList<Rect> withoutStage;
    for (const Rect &display : displayFrames) {
        // A display counts as staged only if a panel frame equals its whole frame; overlapping is
        // not enough.
        if (!stagePanelFrames.contains(display))
            withoutStage << display;
    }
    if (!WindowFrameWriteOrderPolicy::coveredCorrectionOrder(observed, adopted, withoutStage) || !presentationFrame)
        return std::nullopt;
    auto redirected = geometry.retargetGeometry(*presentationFrame, observed, adopted);
    if (!redirected)
        return std::nullopt;
    Plan result{*redirected, redirected->handoffBackdropFramesInStage};
    // Appends after the redirect's own frames; duplicates stay.
    result.pendingCommitCoverage << pendingCommitCoverage;
    return result;
}

} // namespace Vorazar::WindowProxyConstrainedRedirectPolicy
