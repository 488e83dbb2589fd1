#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <functional>
#include <optional>

namespace Vorazar {

// Where a window moved to another display lands, and where such a move starts while an earlier
// move of the same window is still running.
namespace WindowAnimationDestinationPolicy {

// The explicit frame when given; for the window that is being moved to another display, the
// placement frame of that display (resolve may find none); otherwise absent.
std::optional<Rect> visibleFrame(const std::optional<Rect> &explicitFrame, bool isSameWindow,
                                 std::optional<quint32> destinationDisplayID,
                                 const std::function<std::optional<Rect>(quint32)> &resolve);

// A move issued while the previous one still animates continues from where the window is going.
Rect displayMoveSource(const Rect &observedFrame, const std::optional<Rect> &pendingDestination, bool isSameWindow);

// The committed frame carried to the target display at the same relative position within the
// displays' frames inset by the gap, shrunk to fit, rounded to whole points and kept inside.
Rect displayMoveTarget(const Rect &committedFrame, const Rect &sourceFrame, const Rect &targetFrame, double gap);

// Display indices left to right; with equal left edges the upper one (greater Cocoa y) first.
QList<qsizetype> displayCycleOrder(const QList<Rect> &frames);

} // namespace WindowAnimationDestinationPolicy

} // namespace Vorazar
