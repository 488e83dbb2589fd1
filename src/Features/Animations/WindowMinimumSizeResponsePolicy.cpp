#include "Features/Animations/WindowMinimumSizeResponsePolicy.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowMinimumSizeResponsePolicy {

namespace {

constexpr double slack = 1; // points of rounding an application may add
constexpr double mixedResizeLimit = 32; // larger on one axis and smaller on the other
constexpr qsizetype movedObservations = 5;

struct Axis {
    double observedExtent;
    double requestedMin;
    double requestedMax;
    double placementExtent;
    double placementMax;
    double platformExtent;
    double platformMax;
};

bool within(double value, double expected) { return std::abs(value - expected) <= slack; }

bool axisMatchesDock(const Axis &a)
{
    if (!(a.platformExtent < a.placementExtent - slack))
        return false;
    return within(a.observedExtent, a.platformExtent) || within(a.observedExtent, a.platformMax - a.requestedMin)
        || within(a.observedExtent, a.platformMax - a.requestedMin - (a.placementMax - a.requestedMax));
}

bool isPlainFrame(const Rect &r) { return !r.isNull() && !r.isInfinite() && r.width() > 0 && r.height() > 0; }

// The observed size at the requested origin, pushed back inside the visible frame from the right
// and the bottom: the request's far edge is kept, but never left of or above the visible frame.
Rect adopted(const Rect &requested, const Rect &observed, const Rect &visibleFrame)
{
    const double w = observed.width(), h = observed.height();
    double x = requested.origin.x, y = requested.origin.y;
    if (x + w > visibleFrame.maxX())
        x = std::max(visibleFrame.minX(), requested.maxX() - w);
    if (y + h > visibleFrame.maxY())
        y = std::max(visibleFrame.minY(), requested.maxY() - h);
    return {x, y, w, h};
}

} // namespace

bool matchesDockReservation(const Rect &requested, const Rect &observed, const Rect &visibleFrame,
                            const std::optional<Rect> &appKitVisibleFrame)
{
    if (!appKitVisibleFrame)
        return false;
    const Rect &a = *appKitVisibleFrame;
    bool horizontal = false, vertical = false;
    if (observed.width() < requested.width() - slack) {
        horizontal = axisMatchesDock({observed.width(), requested.minX(), requested.maxX(), visibleFrame.width(),
                                      visibleFrame.maxX(), a.width(), a.maxX()});
    }
    if (observed.height() < requested.height() - slack) {
        vertical = axisMatchesDock({observed.height(), requested.minY(), requested.maxY(), visibleFrame.height(),
                                    visibleFrame.maxY(), a.height(), a.maxY()});
    }
    return horizontal || vertical;
}

std::optional<Rect> target(const Rect &requested, const QList<Rect> &observations, const Rect &visibleFrame,
                           const std::optional<Rect> &source, const std::optional<Rect> &appKitVisibleFrame,
                           const std::optional<Size> &roundedRequestedSize)
{
    constexpr auto framesApproximatelyMatch = &WindowProxyAnimationGeometry::framesApproximatelyMatch;

    const qsizetype n = observations.size();
    if (n < settledObservations)
        return std::nullopt;
    const Rect &observed = observations.last();
    if (!isPlainFrame(requested) || !isPlainFrame(observed) || !isPlainFrame(visibleFrame))
        return std::nullopt;

    // The window has settled: the last three reads agree within a point.
    for (qsizetype i = n - settledObservations; i < n; ++i) {
        if (!framesApproximatelyMatch(observations[i], observed, slack))
            return std::nullopt;
    }
    if (!within(observed.minX(), requested.minX()) || !within(observed.minY(), requested.minY()))
        return std::nullopt;
    if (!visibleFrame.contains(requested))
        return std::nullopt;
    if (matchesDockReservation(requested, observed, visibleFrame, appKitVisibleFrame))
        return std::nullopt;

    const bool larger = observed.width() > requested.width() + slack || observed.height() > requested.height() + slack;
    const bool smaller = observed.width() < requested.width() - slack || observed.height() < requested.height() - slack;
    if ((larger || smaller) && roundedRequestedSize && within(observed.width(), roundedRequestedSize->width)
        && within(observed.height(), roundedRequestedSize->height)) {
        // The rounding may include a minimum larger than the request: kept on screen like one.
        return adopted(requested, observed, visibleFrame);
    }
    const bool keepsSourceSize =
        source && within(observed.width(), source->width()) && within(observed.height(), source->height());
    // An unchanged size alone could be a window that ignored the write; only a window that was
    // seen long enough and did leave its source frame proves a size of its own.
    const bool movedAwayFromSource =
        source && n >= movedObservations && !framesApproximatelyMatch(observed, *source, slack);
    const bool fitsVisibleFrame =
        visibleFrame.width() >= observed.width() && visibleFrame.height() >= observed.height();

    if (larger && smaller) {
        if (!source)
            return std::nullopt;
        if (std::abs(observed.width() - requested.width()) > mixedResizeLimit
            || std::abs(observed.height() - requested.height()) > mixedResizeLimit)
            return std::nullopt;
        if (!fitsVisibleFrame)
            return std::nullopt;
        if (keepsSourceSize && !movedAwayFromSource)
            return std::nullopt;
        return adopted(requested, observed, visibleFrame);
    }
    if (larger) {
        if (!fitsVisibleFrame)
            return std::nullopt;
        if (keepsSourceSize && !movedAwayFromSource)
            return std::nullopt;
        return adopted(requested, observed, visibleFrame);
    }
    if (smaller) {
        if (!source || keepsSourceSize)
            return std::nullopt;
        return Rect{requested.origin.x, requested.origin.y, observed.width(), observed.height()};
    }
    return std::nullopt;
}

} // namespace Vorazar::WindowMinimumSizeResponsePolicy
