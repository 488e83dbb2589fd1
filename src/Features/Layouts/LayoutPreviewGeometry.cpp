/*
 * Places a layout's cell in a miniature by checking and insetting the rectangle, then handing it
 * to LayoutCalculator.
 */
#include "Features/Layouts/LayoutPreviewGeometry.h"

#include "Features/Layouts/LayoutCalculator.h"

#include <cmath>

namespace Vorazar::LayoutPreviewGeometry {

std::optional<Rect> frame(WindowAction action, const Rect &rect, double contentInset, double divider)
{
    if (!hasFixedWindowFrame(action))
        return std::nullopt;
    const double width = rect.size.width, height = rect.size.height;
    // The negated comparisons also reject NaN, which fails every ordered comparison.
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(width)
        || !std::isfinite(height) || !(width > 0) || !(height > 0) || !(contentInset >= 0) || !(divider >= 0))
        return std::nullopt;
    const Rect area(rect.origin.x + contentInset, rect.origin.y + contentInset, width - 2 * contentInset,
                    height - 2 * contentInset);
    if (!(area.size.width > 2 * divider) || !(area.size.height > 2 * divider))
        return std::nullopt;
    // A 100 x 60 rect with inset 4 and divider 2 leaves 92 x 52, so a left half is (92 - 2) / 2 =
    // 45 wide.
    return LayoutCalculator::cell(action, area, divider, false);
}

} // namespace Vorazar::LayoutPreviewGeometry
