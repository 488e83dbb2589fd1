/*
 * Turns a pointer position into a snap target in stages. target() picks the screen, then tries the
 * edge zones with the plain threshold, then the previous zone with a widened one, and for display
 * reach the halves and corner boxes. Each stage builds a candidate list in priority order and
 * resolve() takes the first zone whose assignment gives an action. No state is kept here: the
 * slack depends on the previous target passed in.
 */
#include "Features/EdgeSnap/EdgeSnapResolver.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vorazar::EdgeSnapResolver {

namespace {

double squaredDistance(Point p, const Rect &r)
{
    // Each axis contributes 0 while the point lies within the rectangle's span. The square root is
    // left out because the distances are only compared.
    const double dx = p.x < r.minX() ? r.minX() - p.x : (p.x > r.maxX() ? p.x - r.maxX() : 0);
    const double dy = p.y < r.minY() ? r.minY() - p.y : (p.y > r.maxY() ? p.y - r.maxY() : 0);
    return dx * dx + dy * dy;
}

std::optional<EdgeSnapScreen> screenContainingOrNearestTo(Point p, const QList<EdgeSnapScreen> &screens)
{
    for (const auto &screen : screens) {
        if (screen.frame.contains(p))
            return screen;
    }
    std::optional<EdgeSnapScreen> nearest;
    double best = 0;
    for (const auto &screen : screens) {
        const double distance = squaredDistance(p, screen.frame);
        // The strict comparison keeps the earlier screen on a tie, and an empty list leaves the
        // result empty.
        if (!nearest || distance < best) {
            nearest = screen;
            best = distance;
        }
    }
    return nearest;
}

std::optional<Resolution> resolve(const QList<EdgeSnapZone> &candidates, Point p, const Rect &r,
                                  const EdgeSnapAssignments &assignments)
{
    // A zone without an action does not end the search, so a corner that is off can still give way
    // to the side listed after it.
    for (const auto zone : candidates) {
        if (const auto action = assignments.action(zone, position(p, zone, r)))
            return Resolution{zone, *action};
    }
    return std::nullopt;
}

bool isLeftSide(EdgeSnapZone zone)
{
    return zone == EdgeSnapZone::left || zone == EdgeSnapZone::topLeft || zone == EdgeSnapZone::bottomLeft;
}

bool isRightSide(EdgeSnapZone zone)
{
    return zone == EdgeSnapZone::right || zone == EdgeSnapZone::topRight || zone == EdgeSnapZone::bottomRight;
}

QList<EdgeSnapZone> displayZones(Point p, const Rect &r, double band, double width, double slack,
                                 std::optional<EdgeSnapZone> toward)
{
    // The divider moves away from the favoured side: on a display from 0 to 1440 it goes from 720
    // to 730 for a left zone, so x 725 still counts as left.
    double divider = r.midX();
    if (toward && isLeftSide(*toward))
        divider += slack;
    else if (toward && isRightSide(*toward))
        divider -= slack;
    const bool right = p.x >= divider;
    const EdgeSnapZone side = right ? EdgeSnapZone::right : EdgeSnapZone::left;
    const EdgeSnapZone topCorner = right ? EdgeSnapZone::topRight : EdgeSnapZone::topLeft;
    const EdgeSnapZone bottomCorner = right ? EdgeSnapZone::bottomRight : EdgeSnapZone::bottomLeft;

    // A favoured corner's box grows by the slack and a favoured side shrinks the boxes next to it.
    // With a 316.8 x 192.72 box and slack 10 that is 326.8 x 202.72 or 306.8 x 182.72; for any
    // other favoured zone the box keeps its size.
    const auto box = [&](EdgeSnapZone corner) {
        if (toward == corner)
            return std::pair(width + slack, band + slack);
        if (toward == side)
            return std::pair(width - slack, band - slack);
        return std::pair(width, band);
    };
    const auto insideHorizontally = [&](double boxWidth) {
        return right ? p.x >= r.maxX() - boxWidth : p.x < r.minX() + boxWidth;
    };
    const auto [topWidth, topHeight] = box(topCorner);
    // The side follows the corner in the list as its fallback.
    if (insideHorizontally(topWidth) && p.y >= r.maxY() - topHeight)
        return {topCorner, side};
    const auto [bottomWidth, bottomHeight] = box(bottomCorner);
    if (insideHorizontally(bottomWidth) && p.y <= r.minY() + bottomHeight)
        return {bottomCorner, side};
    return {side};
}

// Expects a corner: whatever does not lie on the left edge is taken as right.
EdgeSnapZone sideZone(EdgeSnapZone corner)
{
    return edge(corner) == EdgeSnapEdge::left ? EdgeSnapZone::left : EdgeSnapZone::right;
}

} // namespace

// Uses the threshold and band exactly as given; sanitising them is up to the caller, and no slack
// is added.
std::optional<Resolution> resolution(Point p, const Rect &r, double threshold, double band,
                                     const EdgeSnapAssignments &assignments)
{
    return resolve(zones(p, r, threshold, band), p, r, assignments);
}

double sanitizedThreshold(double threshold) { return std::isfinite(threshold) && threshold >= 0 ? threshold : 0; }

double cornerBand(const Rect &rect, double fraction)
{
    if (!std::isfinite(fraction))
        return 100;
    // At a height of 876 the fraction 0.22 gives 192.72; at 400 it would give 88, so the minimum
    // of 100 applies.
    return std::max(std::clamp(fraction, 0.0, 1.0) * rect.height(), 100.0);
}

double cornerWidth(const Rect &rect, double fraction)
{
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // The cap at half the width wins over the minimum of 100, so left and right boxes never
    // overlap: a width of 160 gives 80.
    return std::min(std::max(rect.width() * 0.5, 0.0), std::max(100.0, f * rect.width()));
}

double position(Point p, EdgeSnapZone zone, const Rect &r)
{
    double value = 0;
    switch (zone) {
    case EdgeSnapZone::left:
    case EdgeSnapZone::right:
        // With y up, subtracting from maxY measures from the top: y 657 in a rectangle from 0 to
        // 876 gives 219 / 876 = 0.25. An empty rectangle gives 0 instead of a division by zero.
        value = r.height() > 0 ? (r.maxY() - p.y) / r.height() : 0;
        break;
    case EdgeSnapZone::top:
    case EdgeSnapZone::bottom:
        value = r.width() > 0 ? (p.x - r.minX()) / r.width() : 0;
        break;
    default:
        value = 0;
        break;
    }
    // The pointer can lie outside the visible frame, over the menu bar for instance, so the share
    // is clamped.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0;
}

QList<EdgeSnapZone> zones(Point p, const Rect &r, double t, double b)
{
    // The tests have no outer limit, so a point beyond the rectangle still counts as near that
    // edge.
    const bool nearLeft = p.x <= r.minX() + t;
    const bool nearRight = p.x >= r.maxX() - t;
    const bool topBand = p.y >= r.maxY() - b;
    const bool bottomBand = p.y <= r.minY() + b;
    const bool nearTop = p.y >= r.maxY() - t;
    const bool nearBottom = p.y <= r.minY() + t;
    QList<EdgeSnapZone> result;
    // Several conditions can hold at once, so the order of these appends is the priority. On a
    // rectangle lower than two bands, a point in both gets the top corner first.
    if (nearLeft && topBand)
        result << EdgeSnapZone::topLeft;
    if (nearRight && topBand)
        result << EdgeSnapZone::topRight;
    if (nearLeft && bottomBand)
        result << EdgeSnapZone::bottomLeft;
    if (nearRight && bottomBand)
        result << EdgeSnapZone::bottomRight;
    if (nearLeft)
        result << EdgeSnapZone::left;
    if (nearRight)
        result << EdgeSnapZone::right;
    if (nearTop)
        result << EdgeSnapZone::top;
    if (nearBottom)
        result << EdgeSnapZone::bottom;
    return result;
}

QList<EdgeSnapZone> displayZones(Point p, const Rect &r, double band, double width,
                                 std::optional<EdgeSnapZone> favoring)
{
    const QList<EdgeSnapZone> plain = displayZones(p, r, band, width, 0, std::nullopt);
    if (!favoring || (!plain.isEmpty() && plain.front() == *favoring))
        return plain;
    // The slack is tried only when the plain answer differs from the favoured zone, which stays if
    // it then comes first. Top and bottom never come first here, so favouring them changes
    // nothing.
    const QList<EdgeSnapZone> favored = displayZones(p, r, band, width, hysteresis, favoring);
    if (favored.isEmpty() || favored.front() != *favoring)
        return plain;
    if (isCorner(*favoring))
        return {*favoring, sideZone(*favoring)};
    return {*favoring};
}

std::optional<EdgeSnapTarget> target(Point p, const QList<EdgeSnapScreen> &screens,
                                     const EdgeSnapConfiguration &configuration,
                                     const std::optional<EdgeSnapTarget> &previous, EdgeSnapReach reach)
{
    const auto screen = screenContainingOrNearestTo(p, screens);
    if (!screen)
        return std::nullopt;
    const Rect &r = screen->visibleFrame;
    const double t = sanitizedThreshold(configuration.threshold);
    const double b = cornerBand(r, configuration.cornerZoneFraction);
    const auto &assignments = configuration.assignments;

    // A plain edge hit is taken before the previous target is looked at, so entering another edge
    // zone switches at once.
    if (const auto hit = resolve(zones(p, r, t, b), p, r, assignments))
        return EdgeSnapTarget{hit->zone, hit->action, *screen, EdgeSnapReach::edges};

    std::optional<EdgeSnapZone> favoring;
    // Slack applies only on the screen of the previous target; after a move to another display the
    // drag starts afresh.
    if (previous && previous->screen.frame == screen->frame) {
        // Only the threshold is widened, not the corner band. With threshold 12, a pointer 18
        // points from the left edge keeps a previous left zone but would not start one.
        const auto widened = resolve(zones(p, r, t + hysteresis, b), p, r, assignments);
        if (widened && widened->zone == previous->zone)
            return EdgeSnapTarget{widened->zone, widened->action, *screen, EdgeSnapReach::edges};
        favoring = previous->zone;
    }

    if (reach == EdgeSnapReach::display) {
        const double w = cornerWidth(r, configuration.cornerZoneFraction);
        // displayZones() always offers at least a side, so this fails only when the assignments
        // give none of the candidates an action.
        if (const auto hit = resolve(displayZones(p, r, b, w, favoring), p, r, assignments))
            return EdgeSnapTarget{hit->zone, hit->action, *screen, EdgeSnapReach::display};
    }
    return std::nullopt;
}

} // namespace Vorazar::EdgeSnapResolver
