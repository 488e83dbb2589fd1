#pragma once

#include "Shared/EnumCases.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// Every window command the system knows. The declaration order is part of the stored format:
// hot keys are registered in this order and the layout matcher breaks ties by it. The raw value
// (the string actions are stored and exchanged by) is the case name.
enum class WindowAction {
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    maximize,
    center,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    leftQuarter,
    centerLeftQuarter,
    centerRightQuarter,
    rightQuarter,
    leftThreeQuarters,
    rightThreeQuarters,
    leftThird,
    centerThird,
    rightThird,
    leftTwoThirds,
    centerTwoThirds,
    rightTwoThirds,
    cycleLeftSplit,
    cycleRightSplit,
    tileColumns,
    tileRows,
    tileGrid,
    tileMainLeft,
    tileMainRight,
    nextDisplay,
    previousDisplay,
    hideAll,
    hideOthers,
};

inline constexpr std::size_t windowActionCount = 33;

// The 33 cases in declaration order (the allCases of the action vocabulary).
inline constexpr std::array<WindowAction, windowActionCount> allWindowActions =
    enumCases<WindowAction, windowActionCount>();

// The layouts with a fixed frame lead the list, up to the split cycles: tables of frames are
// indexed by these first cases.
inline constexpr std::size_t fixedWindowFrameCount = static_cast<std::size_t>(WindowAction::cycleLeftSplit);

enum class WindowActionKind {
    layout, // single-window placement, split cycles included
    tiling, // several windows at once
    workspace, // display moves and hiding
};

// The case whose raw value equals the string exactly (case-sensitive, whole string).
std::optional<WindowAction> windowActionFromRawValue(QStringView rawValue);

QString rawValue(WindowAction action);
QString toString(WindowAction action); // same as rawValue
QString title(WindowAction action);
QString shortTitle(WindowAction action);
QString systemImage(WindowAction action);

WindowActionKind kind(WindowAction action);
QString toString(WindowActionKind kind);

constexpr bool isSplitCycle(WindowAction action)
{
    return action == WindowAction::cycleLeftSplit || action == WindowAction::cycleRightSplit;
}
bool isWindowLayout(WindowAction action);
bool isWindowTiling(WindowAction action);
// Only these have a geometry, may be assigned to Edge Snap zones and are matched against frames.
bool hasFixedWindowFrame(WindowAction action);

// Hashes the raw value, so a QHash keyed by action agrees with one keyed by raw value.
size_t qHash(WindowAction action, size_t seed = 0) noexcept;

// For GoogleTest failure messages.
void PrintTo(WindowAction action, std::ostream *os);

} // namespace Vorazar
