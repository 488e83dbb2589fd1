#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// Where a window goes back to when a redirected proxy gives its new target up: the frame at
// which the proxy stands frozen, moved down to the top of its display's usable area when it
// reaches above it. Frames are in accessibility space. Pure.
namespace WindowProxyRetargetRestoration {

struct Display {
    Rect frame; // the whole display
    Rect visibleFrame; // the part layouts fill

    bool operator==(const Display &) const = default;
};

// The restoration frame of a frozen frame, given the frame at which the window server lists the
// window now. Nothing for an unusable frame, a frame on no display, or a display whose usable
// area is unusable or not inside it. Only the top edge is corrected, and not when the window is
// already listed exactly at the frozen frame.
std::optional<Rect> frame(const Rect &frame, const QList<Display> &displays, const std::optional<Rect> &publishedFrame);

// Whether every frame, grown by the padding, can be shown on the first display it touches
// without reaching any of the other displays.
bool canCover(const QList<Rect> &frames, const QList<Display> &displays, const QList<Rect> &otherDisplayFrames,
              double padding);

// The display holding the frame's centre (half-open edges), else the one it overlaps most
// (the earliest of equal overlaps); displays with an unusable frame are skipped.
std::optional<Display> display(const Rect &frame, const QList<Display> &among);

} // namespace WindowProxyRetargetRestoration

} // namespace Vorazar
