/*
 * Splits a width between the panes, asks each pane for its height at that width, and turns the
 * results into a total size or into frames. `sizeThatFits` and `place` both go through `sizes`, so
 * measuring and placing agree for the same width and panes. Nothing is stored, so the calls can
 * come in any order.
 */
#include "Features/EdgeSnap/Settings/SnapZoneEditorLayout.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

// With a map of 320 the limit is 320 + 24 + 440 = 784; at 784 the map gets 320 and the editor 784
// - 320 - 24 = 440. A pane without a height function counts as 0 high.
QList<SnapZoneEditorLayout::Entry> SnapZoneEditorLayout::sizes(double width, const QList<Pane> &panes) const
{
    const bool columns = usesColumns(width);
    QList<Entry> result;
    for (const auto &pane : panes) {
        double w = width;
        if (columns)
            w = pane.isPracticePane ? mapWidth : width - mapWidth - horizontalSpacing;
        result << Entry{w, pane.heightForWidth ? pane.heightForWidth(w) : 0};
    }
    return result;
}

Size SnapZoneEditorLayout::sizeThatFits(std::optional<double> proposedWidth, const QList<Pane> &panes) const
{
    double width = proposedWidth && std::isfinite(*proposedWidth) ? *proposedWidth : columnWidth(mapWidth);
    width = std::max(width, 0.0);
    const auto entries = sizes(width, panes);
    double height = 0;
    // Columns take the taller pane's height. Stacked panes add up with a gap between neighbours:
    // 100 and 50 give 100 + 50 + 16 = 166, and an empty list stays at 0.
    if (usesColumns(width)) {
        for (const auto &entry : entries)
            height = std::max(height, entry.height);
    } else if (!entries.isEmpty()) {
        for (const auto &entry : entries)
            height += entry.height;
        height += verticalSpacing * double(entries.size() - 1);
    }
    return {width, height};
}

QList<Rect> SnapZoneEditorLayout::place(const Rect &bounds, const QList<Pane> &panes) const
{
    const auto entries = sizes(bounds.width(), panes);
    const bool columns = usesColumns(bounds.width());
    QList<Rect> frames;
    double y = bounds.minY();
    for (int i = 0; i < entries.size(); ++i) {
        const auto &entry = entries[i];
        if (columns) {
            const double x = panes[i].isPracticePane ? bounds.minX() : bounds.minX() + mapWidth + horizontalSpacing;
            frames << Rect(x, bounds.minY(), entry.width, entry.height);
        } else {
            frames << Rect(bounds.minX(), y, entry.width, entry.height);
            y += entry.height + verticalSpacing;
        }
    }
    return frames;
}

} // namespace Vorazar
