#pragma once

#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyRetargetGeometry.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// Where a proxy goes when the application insisted on another frame than the one written, and
// what its stage must keep covered meanwhile. Frames in accessibility space unless named "in
// stage". Pure.
namespace WindowProxyConstrainedRedirectPolicy {

struct Plan {
    WindowProxyRetargetGeometry geometry;
    // The hand-off backdrop frames of the redirect, then the coverage already pending.
    QList<Rect> pendingCommitCoverage;

    bool operator==(const Plan &) const = default;
};

// None when the window cannot be corrected without crossing a display that has no stage, when
// the proxy's presentation frame is not known, or when the geometry cannot redirect the proxy
// from there (clipped targets not allowed).
std::optional<Plan> plan(const WindowProxyAnimationGeometry &geometry, const QList<Rect> &stagePanelFrames,
                         const QList<Rect> &displayFrames, const Rect &observed, const Rect &adopted,
                         const std::optional<Rect> &presentationFrame, const QList<Rect> &pendingCommitCoverage);

} // namespace WindowProxyConstrainedRedirectPolicy

} // namespace Vorazar
