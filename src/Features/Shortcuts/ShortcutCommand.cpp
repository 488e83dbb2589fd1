/*
 * Keeps the fixed facts about each command in one table and answers questions from it. info()
 * finds a command's row by its enum value, and rawValue(), scope(), title() and defaultShortcut()
 * read that row. The rules rest on scope: conflicts() uses it to decide which commands may share a
 * combination, and matches() uses it to choose which modifier bits count. A new command therefore
 * needs an enum case, a row at the same position and a higher shortcutCommandCount.
 */
#include "Features/Shortcuts/ShortcutCommand.h"

#include "Shared/EnumLookup.h"
#include "Shared/TableText.h"

#include <QHashFunctions>

#include <ostream>
#include <string_view>

namespace Vorazar {

namespace {

using enum ShortcutCommand;
using Scope = ShortcutCommandScope;
namespace Flag = ModifierFlag;

struct CommandInfo {
    ShortcutCommand command;
    // Also the key under which the command's binding is stored, so changing a string would orphan
    // bindings saved under the old one.
    std::string_view rawValue;
    Scope scope;
    std::string_view title; // empty for the numbered switcher keys, whose title is built
    ShortcutDefinition defaultShortcut;
};

// Key codes number key positions, so they do not rise with the digits: switcher5 has 23 but
// switcher6 has 22.
constexpr std::array<CommandInfo, shortcutCommandCount> commandTable{{
    {switchWindows, "switchWindows", Scope::global, "Switch windows", {48, Flag::command}},
    {switchWindowsReverse,
     "switchWindowsReverse",
     Scope::global,
     "Switch windows backward",
     {48, Flag::shift | Flag::command}},
    {switchApplication, "switchApplication", Scope::global, "Switch current app windows", {48, Flag::option}},
    {switchApplicationReverse,
     "switchApplicationReverse",
     Scope::global,
     "Switch current app windows backward",
     {48, Flag::shift | Flag::option}},
    {switcherPrevious, "switcherPrevious", Scope::switcher, "Previous window", {123, 0}},
    {switcherNext, "switcherNext", Scope::switcher, "Next window", {124, 0}},
    {switcherUp, "switcherUp", Scope::switcher, "Previous window (alternate)", {126, 0}},
    {switcherDown, "switcherDown", Scope::switcher, "Next window (alternate)", {125, 0}},
    {switcherBacktick, "switcherBacktick", Scope::switcher, "Previous window (backtick)", {50, Flag::command}},
    {switcherClose, "switcherClose", Scope::switcher, "Close selected window", {13, Flag::command}},
    {switcherQuit, "switcherQuit", Scope::switcher, "Quit selected app", {12, Flag::command}},
    {switcherConfirm, "switcherConfirm", Scope::switcher, "Activate selected window", {36, 0}},
    {switcherCancel, "switcherCancel", Scope::switcher, "Cancel switching", {53, 0}},
    {switcher1, "switcher1", Scope::switcher, {}, {18, 0}},
    {switcher2, "switcher2", Scope::switcher, {}, {19, 0}},
    {switcher3, "switcher3", Scope::switcher, {}, {20, 0}},
    {switcher4, "switcher4", Scope::switcher, {}, {21, 0}},
    {switcher5, "switcher5", Scope::switcher, {}, {23, 0}},
    {switcher6, "switcher6", Scope::switcher, {}, {22, 0}},
    {switcher7, "switcher7", Scope::switcher, {}, {26, 0}},
    {switcher8, "switcher8", Scope::switcher, {}, {28, 0}},
    {switcher9, "switcher9", Scope::switcher, {}, {25, 0}},
    {missionControlClose, "missionControlClose", Scope::missionControl, "Close hovered window", {13, Flag::command}},
    {missionControlMinimize,
     "missionControlMinimize",
     Scope::missionControl,
     "Minimize hovered window",
     {46, Flag::command}},
    {missionControlQuit, "missionControlQuit", Scope::missionControl, "Quit hovered app", {12, Flag::command}},
    {openSettings, "openSettings", Scope::application, "Open Settings", {43, Flag::command}},
    {searchSettings, "searchSettings", Scope::application, "Search Settings", {3, Flag::command}},
    {quitApp, "quitApp", Scope::application, "Quit Vorazar", {12, Flag::command}},
}};

constexpr bool tableIsInDeclarationOrder()
{
    for (std::size_t i = 0; i < commandTable.size(); ++i) {
        if (commandTable[i].command != allShortcutCommands[i])
            return false;
    }
    return true;
}
// info() indexes the table with the enum value, so a misplaced row would give one command
// another's title, scope and default. This check stops the build instead.
static_assert(tableIsInDeclarationOrder());

// There is no range check: the argument must be a declared command, not an arbitrary integer cast
// to the enum.
const CommandInfo &info(ShortcutCommand command) { return commandTable[static_cast<std::size_t>(command)]; }

} // namespace

std::optional<ShortcutCommand> shortcutCommandFromRawValue(QStringView rawValue)
{
    return caseWithRawValue(
        commandTable, rawValue,
        [](const CommandInfo &row) { return QLatin1StringView(row.rawValue.data(), qsizetype(row.rawValue.size())); },
        &CommandInfo::command);
}

QString rawValue(ShortcutCommand command) { return fromView(info(command).rawValue); }

QString toString(ShortcutCommand command) { return rawValue(command); }

QString toString(ShortcutCommandScope scope)
{
    switch (scope) {
    case Scope::global:
        return QStringLiteral("global");
    case Scope::switcher:
        return QStringLiteral("switcher");
    case Scope::missionControl:
        return QStringLiteral("missionControl");
    case Scope::application:
        return QStringLiteral("application");
    }
    return {};
}

ShortcutCommandScope scope(ShortcutCommand command) { return info(command).scope; }

QString title(ShortcutCommand command)
{
    // Tested first because the numbered rows have an empty title. switcher5 sits at index 4 of
    // numberCommands, so number() gives 5 and the title becomes "Select window 5".
    if (const auto n = number(command))
        return QStringLiteral("Select window %1").arg(*n);
    return fromView(info(command).title);
}

std::optional<int> number(ShortcutCommand command)
{
    for (std::size_t i = 0; i < numberCommands.size(); ++i) {
        if (numberCommands[i] == command)
            return int(i) + 1;
    }
    return std::nullopt;
}

bool allowsUnmodified(ShortcutCommand command) { return scope(command) == Scope::switcher; }

std::optional<MissionControlSurface::Command> missionControlAction(ShortcutCommand command)
{
    switch (command) {
    case missionControlClose:
        return MissionControlSurface::Command::close;
    case missionControlMinimize:
        return MissionControlSurface::Command::minimize;
    case missionControlQuit:
        return MissionControlSurface::Command::quit;
    default:
        return std::nullopt;
    }
}

// Menu items have their own wording, separate from title(): openSettings is "Settings…" here but
// "Open Settings" there. Commands outside the application scope have no menu item and give none.
std::optional<QString> applicationMenuTitle(ShortcutCommand command, const QString &applicationName)
{
    switch (command) {
    case openSettings:
        return QStringLiteral("Settings…");
    case searchSettings:
        return QStringLiteral("Search Settings");
    case quitApp:
        return QStringLiteral("Quit ") + applicationName;
    default:
        return std::nullopt;
    }
}

bool conflicts(ShortcutCommand a, ShortcutCommand b)
{
    // Key 12 with Command can be the default of switcherQuit, missionControlQuit and quitApp at
    // once, because their scopes differ and none of them is global.
    return scope(a) == scope(b) || scope(a) == Scope::global || scope(b) == Scope::global;
}

bool runsDuringSwitcherSession(ShortcutCommand command)
{
    return scope(command) == Scope::global || scope(command) == Scope::switcher;
}

ShortcutDefinition defaultShortcut(ShortcutCommand command) { return info(command).defaultShortcut; }

const CommandShortcuts &defaultCommandShortcuts()
{
    // Built on the first call and shared by reference afterwards, so a caller that wants to edit
    // the defaults must work on a copy.
    static const CommandShortcuts table = [] {
        CommandShortcuts result;
        for (const CommandInfo &entry : commandTable)
            result.emplace(entry.command, entry.defaultShortcut);
        return result;
    }();
    return table;
}

std::uint64_t holdingModifier(const ShortcutDefinition &launchBinding)
{
    // The order decides when several modifiers are set. Shift comes last so that a reverse binding
    // such as Shift+Command+Tab gives Command, the same holding modifier as its forward partner.
    for (const std::uint64_t flag : {Flag::command, Flag::option, Flag::control, Flag::shift}) {
        if (launchBinding.modifiers & flag)
            return flag;
    }
    return 0;
}

bool matches(ShortcutCommand command, const ShortcutDefinition &pressed,
             const std::optional<ShortcutDefinition> &binding, std::uint64_t holding)
{
    if (!binding || binding->keyCode != pressed.keyCode)
        return false;
    std::uint64_t mask = Flag::shortcutMask;
    // The user is still holding the launch modifier when pressing a switcher key. Example:
    // switcherNext is bound to 124 without modifiers; with Command held, 124 arrives with Command
    // set, and dropping that bit from the mask leaves 0 on both sides. An extra Shift would still
    // prevent the match unless Shift is itself in `holding`.
    if (scope(command) == Scope::switcher)
        mask &= ~holding;
    return (binding->modifiers & mask) == (pressed.modifiers & mask);
}

size_t qHash(ShortcutCommand command, size_t seed) noexcept { return qHash(rawValue(command), seed); }

void PrintTo(ShortcutCommand command, std::ostream *os) { *os << rawValue(command).toStdString(); }

} // namespace Vorazar
