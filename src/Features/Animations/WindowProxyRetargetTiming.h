#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// Whether a redirected proxy motion crosses displays and so needs a settled hand-off.
namespace WindowProxyRetargetTiming {

// True when the centres of the previous and the new destination lie on two different displays;
// false when there is no previous destination or either centre lies on none.
bool changesDestinationDisplay(const std::optional<Rect> &previousDestination, const Rect &destination,
                               const QList<Rect> &displayFrames);

// True when the motion reverses display, when the display of the source or the destination
// cannot be told, or when the two differ.
bool requiresSettledHandoff(const Rect &source, const Rect &destination, const QList<Rect> &displayFrames,
                            bool reversesDisplay);

// The display a frame belongs to for a hand-off: the display holding its centre, else the only
// display it meets; absent for an unusable frame or an ambiguous one.
std::optional<qsizetype> handoffDisplayIndex(const Rect &frame, const QList<Rect> &among);

} // namespace WindowProxyRetargetTiming

} // namespace Vorazar
