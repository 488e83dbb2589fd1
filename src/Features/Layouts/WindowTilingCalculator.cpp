/*
 * Splits a rectangle into window tiles, working in doubles throughout. The tiles function checks
 * the input, takes off the outer inset and hands the rest to one helper per shape; the grid and
 * main-and-stack helpers are themselves built from the column and row splits. A helper that cannot
 * fit its tiles returns an empty list, and its callers pass that on instead of a partial layout.
 * The frames function adds the gap rule and the minimum tile size on top.
 */
#include "Features/Layouts/WindowTilingCalculator.h"

#include "Features/Layouts/LayoutCalculator.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowTilingCalculator {

namespace {

QList<Rect> columns(int count, const Rect &r, double divider)
{
    if (count <= 0)
        return {};
    // There is one divider fewer than there are tiles. Width 1000, three columns and divider 8
    // give (1000 - 16) / 3 = 328, with tiles starting at 0, 336 and 672 from the left edge.
    const double width = (r.width() - (count - 1) * divider) / count;
    // Written as a negation so that a NaN width is rejected too.
    if (!(width > 0))
        return {};
    QList<Rect> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(Rect(r.minX() + i * (width + divider), r.minY(), width, r.height()));
    return result;
}

QList<Rect> rows(int count, const Rect &r, double divider)
{
    if (count <= 0)
        return {};
    const double height = (r.height() - (count - 1) * divider) / count;
    if (!(height > 0))
        return {};
    QList<Rect> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(Rect(r.minX(), r.minY() + i * (height + divider), r.width(), height));
    return result;
}

QList<Rect> gridTiles(int count, const Rect &r, double divider)
{
    // The column count is the square root rounded up, and the rows follow from it: 5 windows give
    // 3 columns and 2 rows. The count must be at least 1, which tiles() has checked, or the next
    // line would divide by zero.
    const int columnCount = int(std::ceil(std::sqrt(double(count))));
    const int rowCount = int(std::ceil(double(count) / columnCount));
    const QList<Rect> rowFrames = rows(rowCount, r, divider);
    if (rowFrames.size() != rowCount)
        return {};

    QList<Rect> result;
    result.reserve(count);
    for (int row = 0; row < rowCount; ++row) {
        // The remainder goes one each to the first rows: 5 windows in 2 rows become 3 and 2, and 7
        // in 3 rows become 3, 2 and 2. Each row is then split over the full width, so a shorter
        // row has wider tiles.
        const int inRow = count / rowCount + (row < count % rowCount ? 1 : 0);
        const QList<Rect> rowTiles = columns(inRow, rowFrames[row], divider);
        if (rowTiles.size() != inRow)
            return {};
        result.append(rowTiles);
    }
    return result;
}

QList<Rect> mainTiles(int count, const Rect &r, double divider, bool mainOnLeft)
{
    // Without this case a single window would get only the main tile's share of the width, since
    // an empty stack passes the size check below.
    if (count == 1)
        return {r};
    // The width is cut as three equal columns, and the main tile takes two of them plus the
    // divider between. Width 920 with divider 10 gives a stack of 300 and a main tile of 610, and
    // 610 + 10 + 300 is 920 again.
    const double stackWidth = (r.width() - 2 * divider) / 3;
    if (!(stackWidth > 0))
        return {};
    const double mainWidth = 2 * stackWidth + divider;
    const Rect main(mainOnLeft ? r.minX() : r.maxX() - mainWidth, r.minY(), mainWidth, r.height());
    const Rect stackColumn(mainOnLeft ? r.maxX() - stackWidth : r.minX(), r.minY(), stackWidth, r.height());
    const QList<Rect> stack = rows(count - 1, stackColumn, divider);
    if (stack.size() != count - 1)
        return {};
    QList<Rect> result;
    result.reserve(count);
    result.append(main);
    result.append(stack);
    return result;
}

} // namespace

QList<Rect> tiles(WindowTilingArrangement arrangement, int windowCount, const Rect &rect, double contentInset,
                  double divider)
{
    // The negated comparisons turn away NaN as well as negative values.
    if (windowCount <= 0 || !rect.isFinite() || !(contentInset >= 0) || !(divider >= 0))
        return {};
    const Rect r = rect.insetBy(contentInset, contentInset);
    if (!(r.width() > 0) || !(r.height() > 0))
        return {};

    switch (arrangement) {
    case WindowTilingArrangement::columns:
        return columns(windowCount, r, divider);
    case WindowTilingArrangement::rows:
        return rows(windowCount, r, divider);
    case WindowTilingArrangement::grid:
        return gridTiles(windowCount, r, divider);
    case WindowTilingArrangement::mainLeft:
        return mainTiles(windowCount, r, divider, true);
    case WindowTilingArrangement::mainRight:
        return mainTiles(windowCount, r, divider, false);
    }
    return {};
}

QList<Rect> frames(WindowTilingArrangement arrangement, int windowCount, const Rect &visibleFrame, double gap)
{
    const double g = LayoutCalculator::effectiveGap(gap);
    QList<Rect> result = tiles(arrangement, windowCount, visibleFrame, g, g * 0.5);
    // An empty result has no tile that is too small, so it passes through as empty.
    const bool tooSmall = std::ranges::any_of(
        result, [](const Rect &tile) { return tile.width() < minimumTileWidth || tile.height() < minimumTileHeight; });
    if (tooSmall)
        return {};
    return result;
}

int windowLimit(double preference)
{
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (std::isnan(preference))
        return minimumWindowLimit;
    // Clamp before converting: an out-of-range double has no int value.
    return int(std::clamp(std::round(preference), double(minimumWindowLimit), double(maximumWindowLimit)));
}

} // namespace Vorazar::WindowTilingCalculator
