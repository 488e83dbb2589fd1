#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// Decides, from the frames read back after a write, whether the application kept a size of its
// own (a minimum, a maximum or a size step) and which frame to adopt instead of fighting it.
// All frames are in accessibility coordinates.
namespace WindowMinimumSizeResponsePolicy {

// The fewest observations a decision is made on.
inline constexpr qsizetype settledObservations = 3;

// The frame to adopt, or absent: the write landed, the evidence is insufficient or
// contradictory, or the Dock's reservation explains the difference. Observations are oldest
// first; at least three that agree within one point are needed.
//
// roundedRequestedSize is the requested size as the application rounds it (its size steps,
// minimum and maximum), where the platform tells. A window that settles at exactly that size at
// the requested origin did follow the write, even when the rounding leaves it at its source size
// (a terminal moved between halves): the observed frame is adopted.
std::optional<Rect> target(const Rect &requested, const QList<Rect> &observations, const Rect &visibleFrame,
                           const std::optional<Rect> &source, const std::optional<Rect> &appKitVisibleFrame,
                           const std::optional<Size> &roundedRequestedSize = std::nullopt);

// Whether a smaller observed frame is explained by the space the Dock reserves at an edge: the
// platform's visible frame is narrower than the placement frame on an axis, and the observed
// extent is what that narrower frame leaves.
bool matchesDockReservation(const Rect &requested, const Rect &observed, const Rect &visibleFrame,
                            const std::optional<Rect> &appKitVisibleFrame);

} // namespace WindowMinimumSizeResponsePolicy

} // namespace Vorazar
