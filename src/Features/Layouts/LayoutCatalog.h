#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"

#include <QString>

#include <algorithm>
#include <array>
#include <span>

// The fixed, ordered lists in which actions are offered by menus, settings and the Edge Snap editor.
// The split cycles belong to none of them.
namespace Vorazar::LayoutCatalog {

namespace Detail {
template <std::size_t... N>
constexpr auto concatenate(const std::array<WindowAction, N> &...lists)
{
    std::array<WindowAction, (N + ...)> result{};
    std::size_t next = 0;
    ((std::copy(lists.begin(), lists.end(), result.begin() + next), next += lists.size()), ...);
    return result;
}
} // namespace Detail

inline constexpr std::array quickActions{WindowAction::leftHalf, WindowAction::rightHalf, WindowAction::maximize,
                                         WindowAction::center};
inline constexpr std::array cornerActions{WindowAction::topLeft, WindowAction::topRight, WindowAction::bottomLeft,
                                          WindowAction::bottomRight};
inline constexpr std::array thirdActions{WindowAction::leftThird, WindowAction::centerThird, WindowAction::rightThird};
inline constexpr std::array twoThirdActions{WindowAction::leftTwoThirds, WindowAction::centerTwoThirds,
                                            WindowAction::rightTwoThirds};
inline constexpr std::array quarterActions{WindowAction::leftQuarter, WindowAction::centerLeftQuarter,
                                           WindowAction::centerRightQuarter, WindowAction::rightQuarter};
inline constexpr std::array threeQuarterActions{WindowAction::leftThreeQuarters, WindowAction::rightThreeQuarters};
inline constexpr std::array workspaceActions{WindowAction::nextDisplay, WindowAction::previousDisplay,
                                             WindowAction::hideAll, WindowAction::hideOthers};

inline constexpr std::array halvesAndMaximizeRow{WindowAction::leftHalf, WindowAction::rightHalf, WindowAction::topHalf,
                                                 WindowAction::bottomHalf, WindowAction::maximize};
inline constexpr auto cornersAndCenterRow = Detail::concatenate(cornerActions, std::array{WindowAction::center});

// The six layout families, one row each, in menu order.
inline constexpr std::array<std::span<const WindowAction>, 6> gridRows{
    halvesAndMaximizeRow, cornersAndCenterRow, thirdActions, twoThirdActions, quarterActions, threeQuarterActions};

// The fixed layouts, row after row.
inline constexpr auto grid = Detail::concatenate(halvesAndMaximizeRow, cornersAndCenterRow, thirdActions,
                                                 twoThirdActions, quarterActions, threeQuarterActions);

inline constexpr auto tilingActions = [] {
    std::array<WindowAction, allWindowTilingArrangements.size()> result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = action(allWindowTilingArrangements[i]);
    return result;
}();

inline constexpr auto shortcutAssignableActions = Detail::concatenate(grid, tilingActions, workspaceActions);

namespace Detail {
constexpr bool holdsEach(std::span<const WindowAction> list, std::span<const WindowAction> cases)
{
    return list.size() == cases.size()
        && std::ranges::all_of(cases, [list](WindowAction action) { return std::ranges::count(list, action) == 1; });
}
} // namespace Detail

// Every fixed layout once in the grid, and every action but the split cycles once in the shortcut list.
static_assert(Detail::holdsEach(grid, std::span(allWindowActions).first<fixedWindowFrameCount>()));
static_assert(Detail::holdsEach(shortcutAssignableActions, [] {
    std::array<WindowAction, windowActionCount - 2> result{};
    std::ranges::copy_if(allWindowActions, result.begin(), [](WindowAction action) { return !isSplitCycle(action); });
    return result;
}()));

// The family title of the row holding the list's first action; "Layouts" when the list is empty
// or that action is in no row.
QString familyTitle(std::span<const WindowAction> actions);

} // namespace Vorazar::LayoutCatalog
