#include "Features/Layouts/LayoutCalculator.h"

#include "Shared/EnumCases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace Vorazar::LayoutCalculator {

namespace {

// The length of a cell along one axis, from the inset length L, the gap g and h = g / 2.
enum class Extent {
    full, // L
    half, // (L - h) / 2
    third, // (L - g) / 3: three cells, two boundaries
    twoThirds, // 2 thirds + h
    quarter, // (L - 3h) / 4: four cells, three boundaries
    threeQuarters, // 3 quarters + g
    centered, // a share of L, capped: the center layout
};

enum class Anchor {
    start, // min edge, moved by whole cells: min + step * (extent + h)
    end, // flush with the max edge
    middle, // centred on the middle
};

struct Axis {
    Extent extent;
    Anchor anchor;
    int step = 0;
};

struct Cell {
    WindowAction action;
    Axis x;
    Axis y;
};

constexpr Axis fullSpan{Extent::full, Anchor::start};

using enum WindowAction;

// One row per fixed layout, in declaration order: a fixed layout added without its row leaves a
// row that names the first case, which the check below refuses.
constexpr std::array<Cell, fixedWindowFrameCount> cells{{
    {leftHalf, {Extent::half, Anchor::start}, fullSpan},
    {rightHalf, {Extent::half, Anchor::end}, fullSpan},
    {topHalf, fullSpan, {Extent::half, Anchor::start}},
    {bottomHalf, fullSpan, {Extent::half, Anchor::end}},
    {maximize, fullSpan, fullSpan},
    {center, {Extent::centered, Anchor::middle}, {Extent::centered, Anchor::middle}},
    {topLeft, {Extent::half, Anchor::start}, {Extent::half, Anchor::start}},
    {topRight, {Extent::half, Anchor::end}, {Extent::half, Anchor::start}},
    {bottomLeft, {Extent::half, Anchor::start}, {Extent::half, Anchor::end}},
    {bottomRight, {Extent::half, Anchor::end}, {Extent::half, Anchor::end}},
    {leftQuarter, {Extent::quarter, Anchor::start, 0}, fullSpan},
    {centerLeftQuarter, {Extent::quarter, Anchor::start, 1}, fullSpan},
    {centerRightQuarter, {Extent::quarter, Anchor::start, 2}, fullSpan},
    {rightQuarter, {Extent::quarter, Anchor::end}, fullSpan},
    {leftThreeQuarters, {Extent::threeQuarters, Anchor::start}, fullSpan},
    {rightThreeQuarters, {Extent::threeQuarters, Anchor::end}, fullSpan},
    {leftThird, {Extent::third, Anchor::start, 0}, fullSpan},
    {centerThird, {Extent::third, Anchor::start, 1}, fullSpan},
    {rightThird, {Extent::third, Anchor::end}, fullSpan},
    {leftTwoThirds, {Extent::twoThirds, Anchor::start}, fullSpan},
    {centerTwoThirds, {Extent::twoThirds, Anchor::middle}, fullSpan},
    {rightTwoThirds, {Extent::twoThirds, Anchor::end}, fullSpan},
}};

static_assert(rowsFollowCases(cells, std::span(allWindowActions).first<fixedWindowFrameCount>(), &Cell::action),
              "one cell per fixed layout, in declaration order");

// The center layout's share of the inset area and its cap, per axis.
struct CenterRule {
    double share;
    double cap;
};
constexpr CenterRule centerWidth{0.72, 960};
constexpr CenterRule centerHeight{0.78, 720};

double extentLength(Extent extent, double length, double g, double h, CenterRule centerRule)
{
    switch (extent) {
    case Extent::full:
        return length;
    case Extent::half:
        return (length - h) / 2;
    case Extent::third:
        return (length - g) / 3;
    case Extent::twoThirds:
        return 2 * ((length - g) / 3) + h;
    case Extent::quarter:
        return (length - 3 * h) / 4;
    case Extent::threeQuarters:
        return 3 * ((length - 3 * h) / 4) + g;
    case Extent::centered:
        return std::min(centerRule.share * length, centerRule.cap);
    }
    return length;
}

struct Span {
    double position;
    double length;
};

// One axis of the inset area: its min edge, length, max edge and middle.
struct Range {
    double min;
    double length;
    double max;
    double mid;
};

Span place(const Axis &axis, const Range &range, double g, double h, CenterRule centerRule)
{
    const double length = extentLength(axis.extent, range.length, g, h, centerRule);
    switch (axis.anchor) {
    case Anchor::start:
        return {range.min + axis.step * (length + h), length};
    case Anchor::end:
        return {range.max - length, length};
    case Anchor::middle:
        return {range.mid - length / 2, length};
    }
    return {range.min, length};
}

} // namespace

double effectiveGap(double gap) { return gap >= 0 ? gap : 0; }

std::optional<Rect> frame(WindowAction action, const Rect &visibleFrame, double gap)
{
    if (!hasFixedWindowFrame(action) || !visibleFrame.isFinite())
        return std::nullopt;
    const double g = effectiveGap(gap);
    const double h = g / 2;
    const Rect v = visibleFrame.standardized();
    // An inset that leaves no width or height has no frame to offer (the platform inset only turns
    // null once a size goes negative, so the equal case is caught here too).
    if (!(2 * g < v.size.width) || !(2 * g < v.size.height))
        return std::nullopt;

    // The visible frame inset by the gap, worked on field by field: this runs for every layout of
    // every drag preview.
    return cell(action, Rect(v.origin.x + g, v.origin.y + g, v.size.width - 2 * g, v.size.height - 2 * g), h, true);
}

std::optional<Rect> cell(WindowAction action, const Rect &area, double divider, bool capCenter)
{
    if (!hasFixedWindowFrame(action))
        return std::nullopt;
    const double h = divider, g = 2 * divider;
    const double x = area.origin.x, y = area.origin.y, width = area.size.width, height = area.size.height;
    constexpr double uncapped = std::numeric_limits<double>::infinity();
    const CenterRule widthRule = capCenter ? centerWidth : CenterRule{centerWidth.share, uncapped};
    const CenterRule heightRule = capCenter ? centerHeight : CenterRule{centerHeight.share, uncapped};
    const Cell &entry = cells[static_cast<std::size_t>(action)];
    const Span column = place(entry.x, {x, width, x + width, x + width / 2}, g, h, widthRule);
    const Span row = place(entry.y, {y, height, y + height, y + height / 2}, g, h, heightRule);
    const Rect result(column.position, row.position, column.length, row.length);
    if (!result.isFinite())
        return std::nullopt; // edges beyond the range of a double
    return result;
}

} // namespace Vorazar::LayoutCalculator
