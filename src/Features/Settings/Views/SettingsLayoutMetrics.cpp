/*
 * Computes sizes and positions for the settings layouts as plain arithmetic, without touching a
 * widget. In each layout sizeThatFits turns an offered width into a size, and place turns final
 * bounds into one rectangle per placed child, in child order. Both measure children through the
 * same callbacks and repeat the same row-or-stack decision, so for an equal width the heights
 * agree. Nothing is kept between calls; a child may be measured several times in one pass.
 */
#include "Features/Settings/Views/SettingsLayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// A given, finite width raised to 0; otherwise the fallback.
double workingWidth(std::optional<double> width, double fallback)
{
    if (!width || !std::isfinite(*width))
        return fallback;
    return std::max(*width, 0.0);
}

} // namespace

// --- Columns -------------------------------------------------------------------------------------

bool SettingsColumnsLayout::usesColumns(double width) const
{
    // With the defaults the threshold is 2 * 340 + 24 = 704: at 704 there are two columns of 340,
    // at 703 the children stack at full width.
    return width >= 2 * minimumColumnWidth + horizontalSpacing;
}

QSizeF SettingsColumnsLayout::sizeThatFits(std::optional<double> width, const SettingsChildren &children) const
{
    // Without an offered width, the answer is the narrowest width that still holds two columns.
    const double w = width ? *width : 2 * minimumColumnWidth + horizontalSpacing;
    const bool columns = usesColumns(w);
    const double columnWidth = columns ? (w - horizontalSpacing) * 0.5 : w;
    double height = 0;
    for (const auto &child : children) {
        const double h = child(columnWidth).height();
        // Side by side the taller child decides the height; stacked, the heights add up and the
        // gaps follow below.
        height = columns ? std::max(height, h) : height + h;
    }
    if (!columns && !children.isEmpty())
        height += verticalSpacing * double(children.size() - 1);
    return {w, height};
}

SettingsPlacements SettingsColumnsLayout::place(const QRectF &bounds, const SettingsChildren &children) const
{
    const bool columns = usesColumns(bounds.width());
    const double columnWidth = columns ? (bounds.width() - horizontalSpacing) * 0.5 : bounds.width();
    SettingsPlacements placements;
    QPointF cursor = bounds.topLeft();
    for (const auto &child : children) {
        const double height = child(columnWidth).height();
        // Children keep their own heights, so columns are aligned at the top and not stretched to
        // match.
        placements.append(QRectF(cursor, QSizeF(columnWidth, height)));
        if (columns)
            cursor.rx() += columnWidth + horizontalSpacing;
        else
            cursor.ry() += height + verticalSpacing;
    }
    return placements;
}

// --- Control row ---------------------------------------------------------------------------------

SettingsControlRowLayout::Sizes SettingsControlRowLayout::sizes(double width, const SettingsChildren &children) const
{
    // Reads children 0 and 1 unchecked, so callers test for exactly two children first. The
    // control is measured at its ideal width, capped at the row's width, and the label takes the
    // rest.
    const double ideal = children[1](std::nullopt).width();
    const double controlWidth = std::min(ideal, width);
    Sizes sizes;
    // With the defaults and a control 120 wide, the row needs 180 + 16 + 120 = 316. At 400 the
    // label gets 400 - 120 - 16 = 264; at 300 the two stack, the label 300 wide and the control
    // still 120.
    sizes.horizontal = width >= minimumLabelWidth + spacing + controlWidth;
    const double labelWidth = sizes.horizontal ? std::max(width - controlWidth - spacing, 0.0) : width;
    sizes.label = QSizeF(labelWidth, children[0](labelWidth).height());
    sizes.control = QSizeF(controlWidth, children[1](controlWidth).height());
    return sizes;
}

QSizeF SettingsControlRowLayout::sizeThatFits(std::optional<double> width, const SettingsChildren &children) const
{
    const double w = workingWidth(width, 400);
    if (children.size() == 1)
        return {w, children[0](w).height()};
    // Any count other than one or two takes no space here and gets no placements in place.
    if (children.size() != 2)
        return {0, 0};
    const Sizes s = sizes(w, children);
    if (s.horizontal)
        return {w, std::max(s.label.height(), s.control.height())};
    // The stacked gap is fixed; `spacing` is the horizontal one.
    return {w, s.label.height() + 8 + s.control.height()};
}

SettingsPlacements SettingsControlRowLayout::place(const QRectF &bounds, const SettingsChildren &children) const
{
    if (children.size() == 1)
        return {QRectF(bounds.topLeft(), QSizeF(bounds.width(), children[0](bounds.width()).height()))};
    if (children.size() != 2)
        return {};
    const Sizes s = sizes(bounds.width(), children);
    const QRectF label(bounds.topLeft(), s.label);
    // Beside the label, the control ends at the trailing edge and is centred vertically in the
    // bounds; stacked, it starts at the leading edge, 8 under the label.
    const QPointF controlOrigin = s.horizontal
        ? QPointF(bounds.right() - s.control.width(), bounds.top() + (bounds.height() - s.control.height()) * 0.5)
        : QPointF(bounds.left(), bounds.top() + s.label.height() + 8);
    return {label, QRectF(controlOrigin, s.control)};
}

// --- Action row ----------------------------------------------------------------------------------

SettingsPlacements SettingsActionLayout::items(double width, const SettingsChildren &children) const
{
    // Positions are relative to (0, 0), so sizeThatFits can read the height from them directly and
    // place shifts them to the bounds.
    SettingsPlacements items;
    double x = 0, y = 0, lineHeight = 0;
    for (const auto &child : children) {
        const double ideal = child(std::nullopt).width();
        const QSizeF size = child(std::min(ideal, width));
        const double w = std::min(ideal, width);
        // x already includes the gap after the previous item. With width 200, spacing 8 and items
        // of 90, 90 and 60, the second ends at 98 + 90 = 188 and fits; the third would end at 196
        // + 60 = 256 and starts a new line.
        if (x > 0 && x + w > width) {
            y += lineHeight + spacing;
            lineHeight = 0;
            x = 0;
        }
        items.append(QRectF(x, y, w, size.height()));
        x += w + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return items;
}

QSizeF SettingsActionLayout::sizeThatFits(std::optional<double> width, const SettingsChildren &children) const
{
    // The ideal width puts all children on one line: their ideal widths plus the gaps between
    // them.
    double ideal = 0;
    for (const auto &child : children)
        ideal += child(std::nullopt).width();
    if (!children.isEmpty())
        ideal += spacing * double(children.size() - 1);
    const double w = workingWidth(width, ideal);
    double height = 0;
    // Takes the lowest bottom edge of all items, since the last item on a line need not be the
    // tallest.
    for (const QRectF &item : items(w, children))
        height = std::max(height, item.bottom());
    return {w, height};
}

SettingsPlacements SettingsActionLayout::place(const QRectF &bounds, const SettingsChildren &children) const
{
    SettingsPlacements placements = items(bounds.width(), children);
    for (QRectF &item : placements)
        item.translate(bounds.topLeft());
    return placements;
}

// --- Tile grid -----------------------------------------------------------------------------------

double SettingsTileGridMetrics::idealWidth() const { return maximumColumns * (minimumTileWidth + spacing) - spacing; }

SettingsTileGridMetrics::Metrics SettingsTileGridMetrics::metrics(std::optional<double> width,
                                                                  const SettingsChildren &children) const
{
    const double w = workingWidth(width, idealWidth());
    Metrics m;
    // Adding one spacing to the width makes up for the last tile having no gap after it. At 400,
    // 408 / 112 = 3.64 gives 3 columns, each (400 - 16) / 3 = 128 wide. The inner max keeps the
    // upper bound from falling below 1, which std::clamp requires and the division below relies
    // on.
    m.columns = std::clamp(int((w + spacing) / (minimumTileWidth + spacing)), 1, std::max(maximumColumns, 1));
    m.tileWidth = std::max((w - spacing * (m.columns - 1)) / m.columns, 0.0);
    for (int i = 0; i < children.size(); ++i) {
        const double height = children[i](m.tileWidth).height();
        // The first tile of a row opens its height entry, and later tiles in that row can raise
        // it.
        if (i % m.columns == 0)
            m.heights.append(height);
        else
            m.heights.last() = std::max(m.heights.last(), height);
    }
    return m;
}

QSizeF SettingsTileGridMetrics::sizeThatFits(std::optional<double> width, const SettingsChildren &children) const
{
    const double w = workingWidth(width, idealWidth());
    const Metrics m = metrics(w, children);
    double height = 0;
    for (const double rowHeight : m.heights)
        height += rowHeight;
    if (!m.heights.isEmpty())
        height += spacing * double(m.heights.size() - 1);
    return {w, height};
}

SettingsPlacements SettingsTileGridMetrics::place(const QRectF &bounds, const SettingsChildren &children) const
{
    const Metrics m = metrics(bounds.width(), children);
    SettingsPlacements placements;
    double y = bounds.top();
    for (int row = 0; row < m.heights.size(); ++row) {
        for (int column = 0; column < m.columns; ++column) {
            // The last row may be partly filled; its tiles keep the common width and are not
            // spread out.
            if (row * m.columns + column >= children.size())
                break;
            // Tiles take the height of their row, so neighbours match even when their contents
            // differ.
            placements.append(QRectF(bounds.left() + column * (m.tileWidth + spacing), y, m.tileWidth, m.heights[row]));
        }
        y += m.heights[row] + spacing;
    }
    return placements;
}

// --- Choice tiles --------------------------------------------------------------------------------

bool SettingsChoicesLayout::usesRow(double width, int count) const
{
    // Four tiles with the defaults need 4 * 96 + 3 * 8 = 408. The max keeps the gap count at 0
    // when there are no tiles.
    return width >= minimumChoiceWidth * count + spacing * std::max(count - 1, 0);
}

QList<QSizeF> SettingsChoicesLayout::sizes(double width, const SettingsChildren &children) const
{
    const int n = int(children.size());
    const double tileWidth =
        usesRow(width, n) ? std::max(width - spacing * std::max(n - 1, 0), 0.0) / std::max(n, 1) : width;
    QList<QSizeF> sizes;
    for (const auto &child : children)
        sizes.append(QSizeF(tileWidth, child(tileWidth).height()));
    return sizes;
}

QSizeF SettingsChoicesLayout::sizeThatFits(std::optional<double> width, const SettingsChildren &children) const
{
    const double w = workingWidth(width, 400);
    const QList<QSizeF> tiles = sizes(w, children);
    double height = 0;
    const bool row = usesRow(w, int(children.size()));
    for (const QSizeF &tile : tiles)
        height = row ? std::max(height, tile.height()) : height + tile.height();
    if (!row && !tiles.isEmpty())
        height += spacing * double(tiles.size() - 1);
    return {w, height};
}

SettingsPlacements SettingsChoicesLayout::place(const QRectF &bounds, const SettingsChildren &children) const
{
    const QList<QSizeF> tiles = sizes(bounds.width(), children);
    const bool row = usesRow(bounds.width(), int(children.size()));
    double tallest = 0;
    for (const QSizeF &tile : tiles)
        tallest = std::max(tallest, tile.height());
    SettingsPlacements placements;
    QPointF point = bounds.topLeft();
    for (const QSizeF &tile : tiles) {
        // Tiles in a row are stretched to the tallest one, while stacked tiles keep their own
        // heights.
        placements.append(QRectF(point, QSizeF(tile.width(), row ? tallest : tile.height())));
        if (row)
            point.rx() += tile.width() + spacing;
        else
            point.ry() += tile.height() + spacing;
    }
    return placements;
}

// --- Page column ---------------------------------------------------------------------------------

QSizeF SettingsPageColumnLayout::sizeThatFits(std::optional<double> width, const SettingsChildren &children) const
{
    const double w = workingWidth(width, maximumWidth + 2 * horizontalPadding);
    // The column stops growing at maximumWidth and bottoms out at 0 when the padding alone exceeds
    // the width.
    const double column = std::clamp(w - 2 * horizontalPadding, 0.0, maximumWidth);
    double height = 0;
    for (const auto &child : children)
        height += child(column).height();
    return {w, height + 2 * verticalPadding};
}

SettingsPlacements SettingsPageColumnLayout::place(const QRectF &bounds, const SettingsChildren &children) const
{
    const double column = std::clamp(bounds.width() - 2 * horizontalPadding, 0.0, maximumWidth);
    // Centring splits the leftover evenly. With the defaults, bounds of 1500 give a column of 1100
    // inset by 200, and bounds of 600 give 552 inset by 24, which is just the padding.
    const double x = bounds.left() + (bounds.width() - column) / 2;
    SettingsPlacements placements;
    double y = bounds.top() + verticalPadding;
    for (const auto &child : children) {
        const double height = child(column).height();
        placements.append(QRectF(x, y, column, height));
        // No gap is added between children; any distance has to come from the children themselves.
        y += height;
    }
    return placements;
}

} // namespace Vorazar
