/*
 * Holds the fixed facts about the window actions in one constant table and answers lookups from
 * it. An action's numeric value is its row index, so the name, title, image and kind functions
 * read their row through info(), and the kind tests build on kind(). The reverse lookup goes from
 * raw value to case through the same table. Static assertions compare the table with the enum at
 * compile time, so rows in the wrong order stop the build. Hashing and test printing use the raw
 * value as well.
 */
#include "Features/Layouts/WindowAction.h"

#include "Shared/EnumLookup.h"

#include <QHashFunctions>
#include <QLatin1StringView>

#include <algorithm>
#include <ostream>
#include <string_view>

namespace Vorazar {

namespace {

struct ActionInfo {
    WindowAction action;
    std::string_view rawValue;
    std::string_view title;
    std::string_view shortTitle; // empty: the title
    std::string_view systemImage;
    WindowActionKind kind;
};

using enum WindowAction;
using enum WindowActionKind;

// Adding a case means changing the enum, windowActionCount and this table together. A row missing
// at the end would be zero-valued, with leftHalf as its action, which the order check below
// rejects.
constexpr std::array<ActionInfo, windowActionCount> actionTable{{
    {leftHalf, "leftHalf", "Left Half", {}, "rectangle.lefthalf.filled", layout},
    {rightHalf, "rightHalf", "Right Half", {}, "rectangle.righthalf.filled", layout},
    {topHalf, "topHalf", "Top Half", {}, "rectangle.tophalf.filled", layout},
    {bottomHalf, "bottomHalf", "Bottom Half", {}, "rectangle.bottomhalf.filled", layout},
    {maximize, "maximize", "Maximize", {}, "rectangle.inset.filled", layout},
    {center, "center", "Center", {}, "rectangle.center.inset.filled", layout},
    {topLeft, "topLeft", "Top Left", {}, "square.fill", layout},
    {topRight, "topRight", "Top Right", {}, "square.fill", layout},
    {bottomLeft, "bottomLeft", "Bottom Left", {}, "square.fill", layout},
    {bottomRight, "bottomRight", "Bottom Right", {}, "square.fill", layout},
    {leftQuarter, "leftQuarter", "Left Quarter", {}, "rectangle.split.3x1.fill", layout},
    {centerLeftQuarter, "centerLeftQuarter", "Center Left Quarter", {}, "rectangle.split.3x1.fill", layout},
    {centerRightQuarter, "centerRightQuarter", "Center Right Quarter", {}, "rectangle.split.3x1.fill", layout},
    {rightQuarter, "rightQuarter", "Right Quarter", {}, "rectangle.split.3x1.fill", layout},
    {leftThreeQuarters, "leftThreeQuarters", "Left Three Quarters", {}, "rectangle.split.2x1.fill", layout},
    {rightThreeQuarters, "rightThreeQuarters", "Right Three Quarters", {}, "rectangle.split.2x1.fill", layout},
    {leftThird, "leftThird", "Left Third", {}, "rectangle.split.3x1.fill", layout},
    {centerThird, "centerThird", "Center Third", {}, "rectangle.split.3x1.fill", layout},
    {rightThird, "rightThird", "Right Third", {}, "rectangle.split.3x1.fill", layout},
    {leftTwoThirds, "leftTwoThirds", "Left Two Thirds", {}, "rectangle.split.2x1.fill", layout},
    {centerTwoThirds, "centerTwoThirds", "Center Two Thirds", {}, "rectangle.split.2x1.fill", layout},
    {rightTwoThirds, "rightTwoThirds", "Right Two Thirds", {}, "rectangle.split.2x1.fill", layout},
    {cycleLeftSplit, "cycleLeftSplit", "Cycle Left Split", {}, "arrow.left.to.line.compact", layout},
    {cycleRightSplit, "cycleRightSplit", "Cycle Right Split", {}, "arrow.right.to.line.compact", layout},
    {tileColumns, "tileColumns", "Tile in Columns", "Columns", "rectangle.split.3x1", tiling},
    {tileRows, "tileRows", "Tile in Rows", "Rows", "rectangle.split.1x2", tiling},
    {tileGrid, "tileGrid", "Tile in a Grid", "Grid", "rectangle.split.2x2", tiling},
    {tileMainLeft, "tileMainLeft", "Tile with Main Left", "Main Left", "sidebar.right", tiling},
    {tileMainRight, "tileMainRight", "Tile with Main Right", "Main Right", "sidebar.left", tiling},
    {nextDisplay, "nextDisplay", "Next Display", "Next Display", "arrow.right.to.line.compact", workspace},
    {previousDisplay, "previousDisplay", "Previous Display", "Prev Display", "arrow.left.to.line.compact", workspace},
    {hideAll, "hideAll", "Hide All Windows", "Hide All", "rectangle.stack.badge.minus", workspace},
    {hideOthers, "hideOthers", "Hide Other Windows", "Hide Others", "macwindow.on.rectangle", workspace},
}};

static_assert(rowsFollowCases(actionTable, allWindowActions, &ActionInfo::action),
              "one row per case, in declaration order");
// Checked both ways: rightTwoThirds is 21 and fixed, while cycleLeftSplit is 22, of kind layout,
// yet not fixed. A fixed layout placed after the cycles would fall outside tables indexed by the
// first 22 cases.
static_assert(std::ranges::all_of(allWindowActions,
                                  [](WindowAction action) {
                                      const ActionInfo &row = actionTable[static_cast<std::size_t>(action)];
                                      const bool fixed = row.kind == layout && !isSplitCycle(action);
                                      return fixed == (static_cast<std::size_t>(action) < fixedWindowFrameCount);
                                  }),
              "the fixed layouts are the cases before the split cycles");
// qHash copies a raw value into 32 UTF-16 units without testing its length there, so a longer name
// has to fail here. The longest now has 18 characters.
static_assert(std::ranges::all_of(actionTable, [](const ActionInfo &row) { return row.rawValue.size() <= 32; }),
              "raw values fit the hash buffer");

// The value is used directly as an index, so the action must be one of the declared cases.
const ActionInfo &info(WindowAction action) { return actionTable[static_cast<std::size_t>(action)]; }

QString fromLatin1(std::string_view text) { return QLatin1StringView(text.data(), qsizetype(text.size())).toString(); }

} // namespace

std::optional<WindowAction> windowActionFromRawValue(QStringView rawValue)
{
    return caseWithRawValue(
        actionTable, rawValue,
        [](const ActionInfo &row) { return QLatin1StringView(row.rawValue.data(), qsizetype(row.rawValue.size())); },
        &ActionInfo::action);
}

QString rawValue(WindowAction action) { return fromLatin1(info(action).rawValue); }
QString toString(WindowAction action) { return rawValue(action); }
QString title(WindowAction action) { return fromLatin1(info(action).title); }

QString shortTitle(WindowAction action)
{
    // leftHalf has no short title and gives "Left Half"; tileColumns gives "Columns".
    const ActionInfo &row = info(action);
    return fromLatin1(row.shortTitle.empty() ? row.title : row.shortTitle);
}

QString systemImage(WindowAction action) { return fromLatin1(info(action).systemImage); }
WindowActionKind kind(WindowAction action) { return info(action).kind; }

QString toString(WindowActionKind kind)
{
    // There is no default label, so compilers that warn about unhandled enum values can point at a
    // kind added later. A value outside the three cases gives a null string.
    switch (kind) {
    case layout:
        return QStringLiteral("layout");
    case tiling:
        return QStringLiteral("tiling");
    case workspace:
        return QStringLiteral("workspace");
    }
    return {};
}

bool isWindowLayout(WindowAction action) { return kind(action) == layout; }
bool isWindowTiling(WindowAction action) { return kind(action) == tiling; }
// cycleLeftSplit passes isWindowLayout, as its kind is layout, and is excluded here by the second
// test.
bool hasFixedWindowFrame(WindowAction action) { return isWindowLayout(action) && !isSplitCycle(action); }

size_t qHash(WindowAction action, size_t seed) noexcept
{
    // Widened on the stack: this Qt's Latin-1 hash differs from its QString hash.
    const std::string_view raw = info(action).rawValue;
    // A stack buffer keeps the widening free of allocation, which suits a noexcept function.
    std::array<char16_t, 32> wide{};
    std::copy(raw.begin(), raw.end(), wide.begin());
    // Only the raw.size() units that were copied are hashed. Including the zero padding would give
    // a different result from the QString of the same text.
    return qHash(QStringView(wide.data(), qsizetype(raw.size())), seed);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the enum's namespace.
void PrintTo(WindowAction action, std::ostream *os) { *os << info(action).rawValue; }

} // namespace Vorazar
