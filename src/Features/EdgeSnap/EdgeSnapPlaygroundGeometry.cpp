/*
 * Draws the trigger map and moves the practice window by running the real snapping code on a fixed
 * display. target() turns a map point into display points, flips it to y up and asks
 * EdgeSnapResolver. triggerRegions() cuts the display into cells along the resolver's own limits
 * and probes each centre through target(), so the map follows the resolver's rules. frame() and
 * dragged() stay in display points with y down and need no flip.
 */
#include "Features/EdgeSnap/EdgeSnapPlaygroundGeometry.h"

#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/Layouts/LayoutCalculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <vector>

namespace Vorazar {

namespace {

constexpr double W = EdgeSnapPlaygroundGeometry::displayWidth;
constexpr double H = EdgeSnapPlaygroundGeometry::displayHeight;
constexpr double menuBar = EdgeSnapPlaygroundGeometry::menuBarHeight;

// The shortest text that reads back as the same number, with ".0" on whole numbers.
QString decimalText(double value)
{
    // The shortest text of a double takes at most 24 characters, so the buffer cannot run out.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // 6 becomes "6.0", while text with an exponent such as "1e+30", and infinity or NaN, stay as
    // they are.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

// Clamped to 0...limit, duplicates removed, ascending.
std::vector<double> breaks(std::vector<double> values, double limit)
{
    for (double &value : values)
        value = std::clamp(value, 0.0, limit);
    // std::unique removes only neighbouring duplicates, so the values must be sorted first.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

QString EdgeSnapPlaygroundGeometry::TriggerRegion::id() const
{
    return QStringLiteral("%1-%2-%3").arg(rawValue(zone), decimalText(frame.minX()), decimalText(frame.minY()));
}

void PrintTo(const EdgeSnapPlaygroundGeometry::TriggerRegion &region, std::ostream *os)
{
    *os << region.id().toStdString() << " " << toString(region.frame).toStdString() << " "
        << rawValue(region.reach).toStdString();
}

// With y up the menu bar takes the top of the frame, so the visible part starts at y 0 and is 876
// high.
EdgeSnapScreen EdgeSnapPlaygroundGeometry::practiceScreen() { return {Rect(0, 0, W, H), Rect(0, 0, W, H - menuBar)}; }

Point EdgeSnapPlaygroundGeometry::displayPoint(Point mapPoint) const
{
    // A point outside the map is pulled to the nearest border, so dragging past the map still
    // counts as being at the edge.
    return {std::clamp(mapPoint.x / scale, 0.0, W), std::clamp(mapPoint.y / scale, 0.0, H)};
}

Rect EdgeSnapPlaygroundGeometry::mapRect(const Rect &rect) const
{
    return {rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale};
}

std::optional<EdgeSnapTarget> EdgeSnapPlaygroundGeometry::target(Point mapPoint,
                                                                 const EdgeSnapConfiguration &configuration,
                                                                 const std::optional<EdgeSnapTarget> &previous,
                                                                 EdgeSnapReach reach) const
{
    const Point display = displayPoint(mapPoint);
    // The flip makes map y 24 at scale 1 into 876, the top of the visible frame.
    return EdgeSnapResolver::target({display.x, H - display.y}, {practiceScreen()}, configuration, previous, reach);
}

QList<EdgeSnapPlaygroundGeometry::TriggerRegion>
EdgeSnapPlaygroundGeometry::triggerRegions(const EdgeSnapConfiguration &configuration, EdgeSnapReach reach) const
{
    const Rect visible(0, 0, W, H - menuBar);
    const double t = EdgeSnapResolver::sanitizedThreshold(configuration.threshold);
    const double b = EdgeSnapResolver::cornerBand(visible, configuration.cornerZoneFraction);
    // With threshold 12 and fraction 0.22 the lines are 0, 12, 1428 and 1440; display reach adds
    // 316.8, 720 and 1123.2 for the corner boxes and the divider.
    std::vector<double> columnValues{0, t, W - t, W};
    if (reach == EdgeSnapReach::display) {
        const double w = EdgeSnapResolver::cornerWidth(visible, configuration.cornerZoneFraction);
        columnValues.insert(columnValues.end(), {w, W / 2, W - w});
    }
    const auto columns = breaks(columnValues, W);
    // The upper lines are measured from below the menu bar, where the visible frame ends.
    // Threshold 12 and fraction 0.22 give a band of 192.72, hence rows at 0, 36, 216.72, 707.28,
    // 888 and 900.
    const auto rows = breaks({0, menuBar + t, menuBar + b, H - b, H - t, H}, H);

    QList<TriggerRegion> regions;
    for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            const Rect cell(columns[c], rows[r], columns[c + 1] - columns[c], rows[r + 1] - rows[r]);
            // The centre keeps the probe off the dividing lines, where the resolver's inclusive
            // comparisons would decide. It is in map points because target() divides by the scale
            // again.
            const Point centre{cell.midX() * scale, cell.midY() * scale};
            if (const auto hit = target(centre, configuration, std::nullopt, reach))
                regions << TriggerRegion{hit->zone, mapRect(cell), hit->reach};
        }
    }
    return regions;
}

std::optional<Rect> EdgeSnapPlaygroundGeometry::frame(WindowAction action, double gap, const Rect &currentFrame)
{
    const Rect visible(0, menuBar, W, H - menuBar);
    auto layout = LayoutCalculator::frame(action, visible, gap);
    if (!layout)
        return std::nullopt;
    // Centring keeps the window's own size, limited to the visible area less the gap on both
    // sides. A 1000 x 900 window with gap 10 becomes 1000 x 856 at (220, 34).
    if (action == WindowAction::center) {
        const double g = std::max(gap, 0.0);
        const double width = std::min(W - 2 * g, currentFrame.width());
        const double height = std::min(visible.height() - 2 * g, currentFrame.height());
        layout = Rect(visible.midX() - width / 2, visible.midY() - height / 2, width, height);
    }
    // std::round rounds halves away from zero.
    const double minX = std::round(layout->minX());
    const double minY = std::round(layout->minY());
    const double maxX = std::round(layout->maxX());
    const double maxY = std::round(layout->maxY());
    // The size comes from the rounded edges, so frames that share an edge stay flush: 0.4 to 100.6
    // becomes 0 to 101, although the width alone would round to 100.
    return Rect(minX, minY, std::max(maxX - minX, 0.0), std::max(maxY - minY, 0.0));
}

Rect EdgeSnapPlaygroundGeometry::dragged(const Rect &frame, Size translation, double scale)
{
    // Written as a negation so that NaN is turned away along with zero and negative scales.
    if (!(scale > 0))
        return frame;
    // At least 54 map points stay reachable, and no less than 120 display points, unless the
    // window itself is narrower. Scale 1 gives 120, scale 0.25 gives 216.
    const double keepWidth = std::min(std::max(54 / scale, 120.0), frame.width());
    const double keepHeight = std::min(std::max(54 / scale, 60.0), frame.height());
    const double proposedX = frame.minX() + translation.width / scale;
    const double proposedY = frame.minY() + translation.height / scale;
    // A 600-wide window that must keep 120 points on the display can move from x -480 to 1320.
    const double x = std::min(std::max(proposedX, keepWidth - frame.width()), W - keepWidth);
    const double y = std::min(std::max(proposedY, menuBar), H - keepHeight);
    return {x, y, frame.width(), frame.height()};
}

} // namespace Vorazar
