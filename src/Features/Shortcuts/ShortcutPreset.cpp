/*
 * Holds the window-action bindings of each shortcut preset, together with the preset's identifying
 * text and its title. presetShortcuts maps a preset to one of several constant tables that are
 * built on first use and handed out by reference, so callers share them. One of the tables starts
 * as a copy of another, and a change to the source shows up in both. Within each table a
 * combination of key and modifiers belongs to one action only, which an added binding has to
 * respect.
 */
#include "Features/Shortcuts/ShortcutPreset.h"

#include "Shared/EnumLookup.h"

#include <ostream>

namespace Vorazar {

namespace {

using enum WindowAction;

// Each mask is a sum of single bits: control 0x40000, option 0x80000, shift 0x20000 and command
// 0x100000. Control with option is thus 0xC0000, and adding command makes it 0x1C0000.
constexpr std::uint64_t controlOption = 0xC0000;
constexpr std::uint64_t controlOptionShift = 0xE0000;
constexpr std::uint64_t controlOptionCommand = 0x1C0000;
constexpr std::uint64_t optionCommand = 0x180000;
constexpr std::uint64_t controlCommand = 0x140000;
constexpr std::uint64_t controlShiftCommand = 0x160000;

// Key codes by position, named as on the US layout.
namespace Key {
constexpr std::uint16_t a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, c = 8, b = 11, e = 14, r = 15, y = 16, t = 17;
// The codes do not follow the digits: six is 22 and five is 23.
constexpr std::uint16_t one = 18, two = 19, three = 20, four = 21, six = 22, five = 23;
constexpr std::uint16_t o = 31, u = 32, i = 34, l = 37, j = 38, k = 40, m = 46, period = 47;
constexpr std::uint16_t returnKey = 36, left = 123, right = 124, down = 125, up = 126;
} // namespace Key

// A function of its own because presetShortcuts both returns this table and copies it for magnet.
// A binding added here also reaches magnet, so its combination must be free there too: T and G
// with control and option are taken.
const WindowActionShortcuts &rectangleRecommendedTable()
{
    static const WindowActionShortcuts table{
        {leftHalf, {Key::left, controlOption}},
        {rightHalf, {Key::right, controlOption}},
        {topHalf, {Key::up, controlOption}},
        {bottomHalf, {Key::down, controlOption}},
        {maximize, {Key::returnKey, controlOption}},
        {center, {Key::c, controlOption}},
        {topLeft, {Key::u, controlOption}},
        {topRight, {Key::i, controlOption}},
        {bottomLeft, {Key::j, controlOption}},
        {bottomRight, {Key::k, controlOption}},
        {leftThird, {Key::d, controlOption}},
        {centerThird, {Key::e, controlOption}},
        {rightThird, {Key::f, controlOption}},
        {nextDisplay, {Key::right, controlOptionCommand}},
        {previousDisplay, {Key::left, controlOptionCommand}},
    };
    return table;
}

} // namespace

// Searches by the texts rawValue gives, so the names are spelled in one place and reading cannot
// drift from writing.
std::optional<ShortcutPreset> shortcutPresetFromRawValue(QStringView value)
{
    return caseWithRawValue(allShortcutPresets, value, [](ShortcutPreset preset) { return rawValue(preset); });
}

// The identifying text, which shortcutPresetFromRawValue reads back. After a change of spelling,
// text kept from before would no longer match. A value outside the enum gives an empty string.
QString rawValue(ShortcutPreset preset)
{
    switch (preset) {
    case ShortcutPreset::vorazar:
        return QStringLiteral("vorazar");
    case ShortcutPreset::rectangleClassic:
        return QStringLiteral("rectangleClassic");
    case ShortcutPreset::rectangleRecommended:
        return QStringLiteral("rectangleRecommended");
    case ShortcutPreset::magnet:
        return QStringLiteral("magnet");
    case ShortcutPreset::vimHJKL:
        return QStringLiteral("vimHJKL");
    }
    return {};
}

// Gives the identifying text, not the title.
QString toString(ShortcutPreset preset) { return rawValue(preset); }

// Wording for people. Nothing here reads it back, so it can change without affecting rawValue.
QString title(ShortcutPreset preset)
{
    switch (preset) {
    case ShortcutPreset::vorazar:
        return QStringLiteral("Vorazar Defaults");
    case ShortcutPreset::rectangleClassic:
        return QStringLiteral("Rectangle (Spectacle Classic)");
    case ShortcutPreset::rectangleRecommended:
        return QStringLiteral("Rectangle (Recommended)");
    case ShortcutPreset::magnet:
        return QStringLiteral("Magnet");
    case ShortcutPreset::vimHJKL:
        return QStringLiteral("Vim Navigation (HJKL)");
    }
    return {};
}

// Return makes the top half and Up maximizes, the reverse of rectangleRecommendedTable. Several
// keys serve more than one action and differ only in modifiers: C centers with control and option
// and tiles columns once shift is added, and Left has three uses. The thirds sit on A, S and D
// here, not on D, E and F.
const WindowActionShortcuts &defaultWindowActionShortcuts()
{
    static const WindowActionShortcuts table{
        {leftHalf, {Key::left, controlOption}},
        {rightHalf, {Key::right, controlOption}},
        {topHalf, {Key::returnKey, controlOption}},
        {bottomHalf, {Key::down, controlOption}},
        {maximize, {Key::up, controlOption}},
        {center, {Key::c, controlOption}},
        {topLeft, {Key::u, controlOption}},
        {topRight, {Key::i, controlOption}},
        {bottomLeft, {Key::j, controlOption}},
        {bottomRight, {Key::k, controlOption}},
        {leftQuarter, {Key::one, controlOption}},
        {centerLeftQuarter, {Key::two, controlOption}},
        {centerRightQuarter, {Key::three, controlOption}},
        {rightQuarter, {Key::four, controlOption}},
        {leftThreeQuarters, {Key::five, controlOption}},
        {rightThreeQuarters, {Key::six, controlOption}},
        {leftThird, {Key::a, controlOption}},
        {centerThird, {Key::s, controlOption}},
        {rightThird, {Key::d, controlOption}},
        {leftTwoThirds, {Key::f, controlOption}},
        {centerTwoThirds, {Key::e, controlOption}},
        {rightTwoThirds, {Key::g, controlOption}},
        {tileColumns, {Key::c, controlOptionShift}},
        {tileRows, {Key::r, controlOptionShift}},
        {tileGrid, {Key::g, controlOptionShift}},
        {tileMainLeft, {Key::left, controlOptionShift}},
        {tileMainRight, {Key::right, controlOptionShift}},
        {nextDisplay, {Key::right, controlOptionCommand}},
        {previousDisplay, {Key::left, controlOptionCommand}},
        {hideAll, {Key::m, controlOptionCommand}},
        {hideOthers, {Key::h, controlOptionCommand}},
    };
    return table;
}

// The local tables are all built on the first call, whichever preset is asked for, and live until
// the program ends, so the returned reference stays valid. An action that a table does not list
// has no binding in that preset; vimHJKL, for one, lists no thirds.
const WindowActionShortcuts &presetShortcuts(ShortcutPreset preset)
{
    static const WindowActionShortcuts rectangleClassic{
        {leftHalf, {Key::left, optionCommand}},
        {rightHalf, {Key::right, optionCommand}},
        {topHalf, {Key::up, optionCommand}},
        {bottomHalf, {Key::down, optionCommand}},
        {maximize, {Key::returnKey, optionCommand}},
        {center, {Key::c, optionCommand}},
        {topLeft, {Key::left, controlCommand}},
        {topRight, {Key::right, controlCommand}},
        {bottomLeft, {Key::left, controlShiftCommand}},
        {bottomRight, {Key::right, controlShiftCommand}},
        {nextDisplay, {Key::right, controlOptionCommand}},
        {previousDisplay, {Key::left, controlOptionCommand}},
        {hideAll, {Key::h, controlOptionCommand}},
        {hideOthers, {Key::o, controlOptionCommand}},
    };
    // The lambda runs once and works on its own copy, so the recommended table is left unchanged.
    static const WindowActionShortcuts magnet = [] {
        WindowActionShortcuts table = rectangleRecommendedTable();
        // The type is written out because emplace cannot deduce its argument from a bare braced
        // list.
        table.emplace(leftTwoThirds, ShortcutDefinition{Key::t, controlOption});
        table.emplace(rightTwoThirds, ShortcutDefinition{Key::g, controlOption});
        return table;
    }();
    // H, J, K and L pick the left, bottom, top and right half, as Vim moves the cursor. H and L
    // with command added move between displays. M maximizes because K and J are already taken by
    // the halves.
    static const WindowActionShortcuts vimHJKL{
        {leftHalf, {Key::h, controlOption}},
        {rightHalf, {Key::l, controlOption}},
        {topHalf, {Key::k, controlOption}},
        {bottomHalf, {Key::j, controlOption}},
        {maximize, {Key::m, controlOption}},
        {center, {Key::c, controlOption}},
        {topLeft, {Key::y, controlOption}},
        {topRight, {Key::o, controlOption}},
        {bottomLeft, {Key::b, controlOption}},
        {bottomRight, {Key::period, controlOption}},
        {nextDisplay, {Key::l, controlOptionCommand}},
        {previousDisplay, {Key::h, controlOptionCommand}},
    };
    switch (preset) {
    case ShortcutPreset::vorazar:
        return defaultWindowActionShortcuts();
    case ShortcutPreset::rectangleClassic:
        return rectangleClassic;
    case ShortcutPreset::rectangleRecommended:
        return rectangleRecommendedTable();
    case ShortcutPreset::magnet:
        return magnet;
    case ShortcutPreset::vimHJKL:
        return vimHJKL;
    }
    // Reached only by a value outside the enum. A reference has to refer to some table, so the
    // defaults stand in where rawValue can return an empty string.
    return defaultWindowActionShortcuts();
}

// GoogleTest finds this function through the argument's namespace and prints the preset's name in
// failure messages instead of its bytes, so it has to stay in the namespace of the enum.
void PrintTo(ShortcutPreset preset, std::ostream *os) { *os << rawValue(preset).toStdString(); }

} // namespace Vorazar
