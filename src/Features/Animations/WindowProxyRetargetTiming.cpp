/*
 * Maps frames to display indexes and compares them to tell whether a redirected motion changes
 * display. The destination comparison uses only the strict half-open lookup, while the hand-off
 * decision goes through handoffDisplayIndex(), which also accepts far edges and a single
 * overlapped display. They treat an unknown display in opposite ways: the first reports no change,
 * the second asks for a settled hand-off.
 */
#include "Features/Animations/WindowProxyRetargetTiming.h"

#include <cmath>

namespace Vorazar::WindowProxyRetargetTiming {

namespace {

std::optional<qsizetype> firstContaining(Point point, const QList<Rect> &frames)
{
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (frames[i].contains(point))
            return i;
    }
    return std::nullopt;
}

// The screen-index rule of the screen geometry: the first frame containing the point with the
// maximum edges excluded, else the first non-empty frame whose closed bounds contain it.
std::optional<qsizetype> screenIndex(Point point, const QList<Rect> &frames)
{
    // With displays spanning x 0 to 1000 and 1000 to 2000, x = 1000 is settled here as the second
    // one. Only x = 2000 needs the closed pass below, which would otherwise give a shared edge to
    // the first display.
    if (const auto index = firstContaining(point, frames))
        return index;
    // A point on the far edge of the last display still belongs to it.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const Rect &f = frames[i];
        if (f.isEmpty())
            continue;
        if (point.x >= f.minX() && point.x <= f.maxX() && point.y >= f.minY() && point.y <= f.maxY())
            return i;
    }
    return std::nullopt;
}

} // namespace

bool changesDestinationDisplay(const std::optional<Rect> &previousDestination, const Rect &destination,
                               const QList<Rect> &displayFrames)
{
    if (!previousDestination)
        return false;
    const auto previous = firstContaining(previousDestination->center(), displayFrames);
    const auto next = firstContaining(destination.center(), displayFrames);
    return previous && next && *previous != *next;
}

std::optional<qsizetype> handoffDisplayIndex(const Rect &frame, const QList<Rect> &among)
{
    if (!std::isfinite(frame.minX()) || !std::isfinite(frame.minY()) || !std::isfinite(frame.width())
        || !std::isfinite(frame.height()) || !(frame.width() > 0) || !(frame.height() > 0))
        return std::nullopt;
    if (const auto index = screenIndex(frame.center(), among))
        return index;
    // The centre lies on no display, for example in a gap between two. One display met is a clear
    // answer; a second one makes it ambiguous.
    std::optional<qsizetype> only;
    for (qsizetype i = 0; i < among.size(); ++i) {
        if (!among[i].intersects(frame))
            continue;
        if (only)
            return std::nullopt;
        only = i;
    }
    return only;
}

bool requiresSettledHandoff(const Rect &source, const Rect &destination, const QList<Rect> &displayFrames,
                            bool reversesDisplay)
{
    if (reversesDisplay)
        return true;
    const auto from = handoffDisplayIndex(source, displayFrames);
    const auto to = handoffDisplayIndex(destination, displayFrames);
    // An unknown index must be caught before the comparison, which dereferences both.
    if (!from || !to)
        return true;
    return *from != *to;
}

} // namespace Vorazar::WindowProxyRetargetTiming
