/*
 * Computes where the island's tiles lie, which tile a point hits, the visible frame while the
 * island opens, and edits to the stored list of layouts. preferredSize() and cellFrame() add up
 * the same constants, so a panel of the preferred size has room for the rows, and action() tests
 * the very frames that cellFrame() yields. The functions keep no state beyond two constant tables.
 */
#include "Features/SnapIsland/SnapIslandLayout.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace Vorazar {

QString toString(const SnapIslandPresentation &presentation)
{
    return QStringLiteral("connector=%1x%2 attachesToNotch=%3")
        .arg(presentation.connectorWidth)
        .arg(presentation.connectorHeight)
        .arg(presentation.attachesToNotch ? QStringLiteral("true") : QStringLiteral("false"));
}

void PrintTo(const SnapIslandPresentation &presentation, std::ostream *os)
{
    *os << toString(presentation).toStdString();
}

namespace SnapIslandLayout {

const QList<QList<WindowAction>> &actionRows()
{
    using enum WindowAction;
    static const QList<QList<WindowAction>> rows{
        {leftHalf, rightHalf, maximize, topLeft, topRight, bottomLeft, bottomRight},
        {leftThird, centerThird, rightThird, leftTwoThirds, centerTwoThirds, rightTwoThirds},
        {leftQuarter, centerLeftQuarter, centerRightQuarter, rightQuarter, leftThreeQuarters, rightThreeQuarters},
    };
    return rows;
}

const QList<WindowAction> &actions()
{
    // Built from actionRows() on the first call, so the flat list cannot drift from the rows.
    static const QList<WindowAction> flattened = [] {
        QList<WindowAction> all;
        for (const auto &row : actionRows())
            all.append(row);
        return all;
    }();
    return flattened;
}

double rowWidth(qsizetype count, double cellWidth)
{
    // Seven tiles of 40 take 280 + 6 * 6 = 316. The max keeps an empty row at 0 instead of -6.
    return double(count) * cellWidth + tileSpacing * double(std::max<qsizetype>(count - 1, 0));
}

Size preferredSize(const SnapIslandPresentation &presentation, const SnapIslandConfiguration &configuration)
{
    const auto rows = configuration.actionRows();
    const Size cell = configuration.cellSize();
    // At least 300, or 38 beyond the connector on each side: a connector of 200 gives 276 and so
    // 300, one of 240 gives 316.
    double width = std::max(300.0, presentation.connectorWidth + 76);
    for (const auto &row : rows)
        width = std::max(width, rowWidth(row.size(), cell.width) + 2 * horizontalMargin);
    const auto rowCount = double(rows.size());
    const double height = presentation.connectorHeight + headerHeight + headerGap + rowCount * cell.height
        + tileSpacing * std::max(rowCount - 1, 0.0) + bottomMargin;
    return {width, height};
}

namespace {

Rect cellFrame(const QList<QList<WindowAction>> &rows, Size cell, qsizetype row, qsizetype column, const Rect &panel,
               const SnapIslandPresentation &presentation)
{
    // The row is checked first because the column check indexes rows with it.
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return Rect::null();
    const double x =
        panel.midX() - rowWidth(rows[row].size(), cell.width) / 2 + double(column) * (cell.width + tileSpacing);
    // y grows upwards and is the tile's lower edge, hence row + 1 cell heights but only row gaps.
    // With the panel top at 500, no connector and cells 30 high, row 0 lies at 430 and row 1 at
    // 394.
    const double y = panel.maxY() - presentation.connectorHeight - headerHeight - headerGap
        - double(row + 1) * cell.height - tileSpacing * double(row);
    return {x, y, cell.width, cell.height};
}

} // namespace

Rect cellFrame(qsizetype row, qsizetype column, const Rect &panel, const SnapIslandPresentation &presentation,
               const SnapIslandConfiguration &configuration)
{
    return cellFrame(configuration.actionRows(), configuration.cellSize(), row, column, panel, presentation);
}

std::optional<WindowAction> action(Point point, const Rect &panel, const SnapIslandPresentation &presentation,
                                   const SnapIslandConfiguration &configuration)
{
    if (!panel.contains(point))
        return std::nullopt;
    const auto rows = configuration.actionRows();
    const Size cell = configuration.cellSize();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            // A negative inset grows the frame, so neighbours 6 apart meet in the middle of their
            // gap.
            const Rect grown = cellFrame(rows, cell, r, c, panel, presentation).insetBy(-hitSlop, -hitSlop);
            if (grown.contains(point))
                return rows[r][c];
        }
    }
    return std::nullopt;
}

} // namespace SnapIslandLayout

namespace SnapIslandRevealGeometry {

Rect frame(const Rect &rect, const SnapIslandPresentation &presentation, double progress)
{
    // clamp would hand a NaN back, so finiteness is tested first; infinity therefore gives 0 as
    // well, not 1.
    const double t = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    Size start;
    if (presentation.attachesToNotch)
        start = {std::min(rect.width(), presentation.connectorWidth),
                 std::min(rect.height(), presentation.connectorHeight)};
    else
        start = {0.92 * rect.width(), 8};
    // A floating rect of 400 by 200 starts at 368 by 8 and is 384 by 104 at progress 0.5.
    const double width = start.width + (rect.width() - start.width) * t;
    const double height = start.height + (rect.height() - start.height) * t;
    return {rect.midX() - width / 2, rect.minY(), width, height};
}

} // namespace SnapIslandRevealGeometry

namespace SnapIslandLayoutOrder {

QList<WindowAction> moving(WindowAction action, qsizetype targetIndex, const QList<WindowAction> &list)
{
    const qsizetype current = list.indexOf(action);
    if (current < 0 || targetIndex == current || targetIndex < 0 || targetIndex >= list.size())
        return list;
    QList<WindowAction> result = list;
    result.removeAt(current);
    // The index counts in the shortened list, so a move to the right needs no correction: a moved
    // to 2 in a, b, c, d gives b, c, d and then b, c, a, d.
    result.insert(targetIndex, action);
    return result;
}

} // namespace SnapIslandLayoutOrder

std::optional<SnapIslandLayoutRemoval> SnapIslandLayoutRemoval::removing(WindowAction action,
                                                                         const SnapIslandConfiguration &configuration)
{
    const QList<WindowAction> shown = configuration.actions();
    if (shown.size() <= 1 || !shown.contains(action))
        return std::nullopt;
    SnapIslandConfiguration after = configuration;
    // Rebuilt from the layouts shown, so a stored name that actions() does not yield drops out
    // too. Undo therefore needs the whole original list, not just the removed name.
    after.layoutNames.clear();
    for (const WindowAction kept : shown) {
        if (kept != action)
            after.layoutNames << rawValue(kept);
    }
    return SnapIslandLayoutRemoval{action, after, configuration.layoutNames};
}

bool SnapIslandLayoutRemoval::canUndo(const SnapIslandConfiguration &current) const
{
    return current == configurationAfterRemoval;
}

std::optional<SnapIslandConfiguration> SnapIslandLayoutRemoval::restoring(const SnapIslandConfiguration &current) const
{
    if (!canUndo(current))
        return std::nullopt;
    SnapIslandConfiguration restored = current;
    restored.layoutNames = originalLayoutNames;
    return restored;
}

} // namespace Vorazar
