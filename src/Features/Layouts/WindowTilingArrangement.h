#pragma once

#include "Features/Layouts/WindowAction.h"

#include <QString>
#include <QStringView>

#include <array>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The five shapes a multi-window tiling can take; each is tied to one tiling action. Raw values
// are the case names.
enum class WindowTilingArrangement {
    columns,
    rows,
    grid,
    mainLeft,
    mainRight,
};

inline constexpr std::array<WindowTilingArrangement, 5> allWindowTilingArrangements{
    WindowTilingArrangement::columns, WindowTilingArrangement::rows, WindowTilingArrangement::grid,
    WindowTilingArrangement::mainLeft, WindowTilingArrangement::mainRight};

std::optional<WindowTilingArrangement> windowTilingArrangementFromRawValue(QStringView rawValue);
QString rawValue(WindowTilingArrangement arrangement);
QString toString(WindowTilingArrangement arrangement); // same as rawValue

constexpr WindowAction action(WindowTilingArrangement arrangement)
{
    switch (arrangement) {
    case WindowTilingArrangement::columns:
        return WindowAction::tileColumns;
    case WindowTilingArrangement::rows:
        return WindowAction::tileRows;
    case WindowTilingArrangement::grid:
        return WindowAction::tileGrid;
    case WindowTilingArrangement::mainLeft:
        return WindowAction::tileMainLeft;
    case WindowTilingArrangement::mainRight:
        return WindowAction::tileMainRight;
    }
    return WindowAction::tileColumns;
}

// The inverse of action(): nothing for the 28 actions that are no tiling.
constexpr std::optional<WindowTilingArrangement> windowTilingArrangementFromAction(WindowAction tilingAction)
{
    for (WindowTilingArrangement arrangement : allWindowTilingArrangements) {
        if (action(arrangement) == tilingAction)
            return arrangement;
    }
    return std::nullopt;
}

// How many windows a glyph or preview draws when no real window count is known.
constexpr int representativeWindowCount(WindowTilingArrangement arrangement)
{
    return arrangement == WindowTilingArrangement::grid ? 4 : 3;
}

// Hashes the raw value, like the actions.
size_t qHash(WindowTilingArrangement arrangement, size_t seed = 0) noexcept;

void PrintTo(WindowTilingArrangement arrangement, std::ostream *os);

} // namespace Vorazar
