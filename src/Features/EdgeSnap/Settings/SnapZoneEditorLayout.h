#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <functional>
#include <optional>

namespace Vorazar {

// The zone section's two panes: side by side (the practice map in a column of `mapWidth`, the
// editor beside it) when the width holds both, else stacked in the given order at full width.
// Keeps nothing between passes.
struct SnapZoneEditorLayout {
    // The narrowest the editor column may be.
    static constexpr double editorMinimumWidth = 440;
    static constexpr double columnGap = 24;

    struct Pane {
        bool isPracticePane = false;
        // The pane's height for a proposed width.
        std::function<double(double width)> heightForWidth;
    };
    struct Entry {
        double width = 0;
        double height = 0;
        bool operator==(const Entry &) const = default;
    };

    double mapWidth = 0;
    double horizontalSpacing = 24;
    double verticalSpacing = 16;

    // map + 24 + 440: the least width for two columns.
    static double columnWidth(double map) { return map + columnGap + editorMinimumWidth; }
    bool usesColumns(double width) const { return width >= columnWidth(mapWidth); }
    QList<Entry> sizes(double width, const QList<Pane> &panes) const;
    // A missing or non-finite width counts as the column width, a negative one as 0.
    Size sizeThatFits(std::optional<double> proposedWidth, const QList<Pane> &panes) const;
    // Each pane's frame inside `bounds`, in order.
    QList<Rect> place(const Rect &bounds, const QList<Pane> &panes) const;
};

} // namespace Vorazar
