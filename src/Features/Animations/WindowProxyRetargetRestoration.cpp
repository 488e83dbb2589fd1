/*
 * Works out where a frozen proxy's window is put back and whether a set of frames can be shown on
 * single displays. frame() asks display() for the display of the frozen frame and then corrects
 * the top edge against that display's visible area. canCover() is independent of that choice: it
 * takes the first display touched and leaves the final test to the source coverage policy.
 */
#include "Features/Animations/WindowProxyRetargetRestoration.h"

#include "Features/Animations/WindowProxySourceCoveragePolicy.h"
#include "Features/Animations/WindowProxyUsableFrame.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowProxyRetargetRestoration {

std::optional<Display> display(const Rect &frame, const QList<Display> &among)
{
    QList<Display> kept;
    std::copy_if(among.cbegin(), among.cend(), std::back_inserter(kept),
                 [](const Display &d) { return isUsableWithFiniteEdges(d.frame); });

    const Point center = frame.center();
    for (const Display &d : std::as_const(kept)) {
        if (d.frame.contains(center))
            return d;
    }

    std::optional<Display> largest;
    double largestArea = 0;
    for (const Display &d : std::as_const(kept)) {
        const Rect overlap = d.frame.intersection(frame);
        if (!isUsableWithFiniteEdges(overlap))
            continue;
        // Two finite sides can still multiply to infinity or underflow to zero, and such an area
        // could not be ranked.
        const double area = overlap.width() * overlap.height();
        if (!std::isfinite(area) || !(area > 0))
            continue;
        // With overlaps of 120000 and then 180000 the second display wins; an equal area does not
        // replace the earlier one.
        if (!largest || area > largestArea) {
            largest = d;
            largestArea = area;
        }
    }
    return largest;
}

std::optional<Rect> frame(const Rect &frozen, const QList<Display> &displays, const std::optional<Rect> &publishedFrame)
{
    if (!isUsableWithFiniteEdges(frozen))
        return std::nullopt;
    const auto d = display(frozen, displays);
    if (!d)
        return std::nullopt;
    if (!isUsableWithFiniteEdges(d->visibleFrame) || !d->frame.contains(d->visibleFrame))
        return std::nullopt;

    Rect result = frozen;
    // Exact equality, without tolerance: a listing half a point away still lets the frame be
    // pushed down.
    const bool listedThere = publishedFrame && *publishedFrame == frozen;
    // Only a band at the top (the menu bar) pushes the frame down.
    if (!listedThere && d->visibleFrame.minY() > d->frame.minY() && frozen.minY() < d->visibleFrame.minY())
        result = Rect{frozen.minX(), d->visibleFrame.minY(), frozen.width(), frozen.height()};
    // Moving the origin down can make the bottom edge overflow, so the result is tested again.
    if (!isUsableWithFiniteEdges(result))
        return std::nullopt;
    return result;
}

bool canCover(const QList<Rect> &frames, const QList<Display> &displays, const QList<Rect> &otherDisplayFrames,
              double padding)
{
    if (frames.isEmpty() || displays.isEmpty() || !std::isfinite(padding) || padding < 0)
        return false;
    const auto usableDisplay = [](const Display &d) { return isUsableWithFiniteEdges(d.frame); };
    if (!std::all_of(displays.cbegin(), displays.cend(), usableDisplay)
        || !std::all_of(otherDisplayFrames.cbegin(), otherDisplayFrames.cend(), isUsableWithFiniteEdges))
        return false;

    // The display a frame stands on must be left out of otherDisplayFrames, because canStage
    // refuses a frame that meets one of them.
    return std::all_of(frames.cbegin(), frames.cend(), [&](const Rect &f) {
        if (!isUsableWithFiniteEdges(f))
            return false;
        // The first display the frame touches, not the one display() picks.
        const auto on =
            std::find_if(displays.cbegin(), displays.cend(), [&](const Display &d) { return d.frame.intersects(f); });
        if (on == displays.cend())
            return false;
        // The display was chosen with the frame before growing, so padding alone can make a frame
        // near an edge reach a neighbour and fail.
        const Rect grown = f.insetBy(-padding, -padding);
        if (!isUsableWithFiniteEdges(grown))
            return false;
        return WindowProxySourceCoveragePolicy::canStage(grown, on->frame, otherDisplayFrames);
    });
}

} // namespace Vorazar::WindowProxyRetargetRestoration
