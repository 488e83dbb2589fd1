#pragma once

#include "Shared/EnumCases.h"

#include "Features/Shortcuts/MissionControlSurfaceCommand.h"
#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <map>
#include <optional>

namespace Vorazar {

// The key-bindable commands that are not window actions. The raw value (the key of a command's
// binding in the stored table) is the case name; the declaration order is the order in which
// the store loads and tests bindings.
enum class ShortcutCommand {
    switchWindows,
    switchWindowsReverse,
    switchApplication,
    switchApplicationReverse,
    switcherPrevious,
    switcherNext,
    switcherUp,
    switcherDown,
    switcherBacktick,
    switcherClose,
    switcherQuit,
    switcherConfirm,
    switcherCancel,
    switcher1,
    switcher2,
    switcher3,
    switcher4,
    switcher5,
    switcher6,
    switcher7,
    switcher8,
    switcher9,
    missionControlClose,
    missionControlMinimize,
    missionControlQuit,
    openSettings,
    searchSettings,
    quitApp,
};

inline constexpr std::size_t shortcutCommandCount = 28;

inline constexpr std::array<ShortcutCommand, shortcutCommandCount> allShortcutCommands =
    enumCases<ShortcutCommand, shortcutCommandCount>();

// The commands that open the switcher; their modifiers hold it open.
inline constexpr std::array launchCommands{ShortcutCommand::switchWindows, ShortcutCommand::switchWindowsReverse,
                                           ShortcutCommand::switchApplication,
                                           ShortcutCommand::switchApplicationReverse};
inline constexpr std::array numberCommands{
    ShortcutCommand::switcher1, ShortcutCommand::switcher2, ShortcutCommand::switcher3,
    ShortcutCommand::switcher4, ShortcutCommand::switcher5, ShortcutCommand::switcher6,
    ShortcutCommand::switcher7, ShortcutCommand::switcher8, ShortcutCommand::switcher9};
inline constexpr std::array missionControlCommands{
    ShortcutCommand::missionControlClose, ShortcutCommand::missionControlMinimize, ShortcutCommand::missionControlQuit};

// Where a command works.
enum class ShortcutCommandScope {
    global, // opens the switcher, system-wide
    switcher, // while the switcher shows
    missionControl, // on the hovered window while Mission Control shows
    application, // items of the application's own menu
};

// Command bindings; a command without an entry is unbound.
using CommandShortcuts = std::map<ShortcutCommand, ShortcutDefinition>;

std::optional<ShortcutCommand> shortcutCommandFromRawValue(QStringView rawValue);
QString rawValue(ShortcutCommand command);
QString toString(ShortcutCommand command); // same as rawValue
QString toString(ShortcutCommandScope scope);

ShortcutCommandScope scope(ShortcutCommand command);
QString title(ShortcutCommand command);
// 1 to 9 for switcher1 to switcher9.
std::optional<int> number(ShortcutCommand command);
// Whether the recorder accepts a key without modifiers: the switcher's keys only.
bool allowsUnmodified(ShortcutCommand command);
std::optional<MissionControlSurface::Command> missionControlAction(ShortcutCommand command);
// The title of the command's item in the application's own menu; `applicationName` completes
// the quit item ("Quit Vorazar").
std::optional<QString> applicationMenuTitle(ShortcutCommand command, const QString &applicationName);

// Two commands may not share a combination when they have the same scope or either is global.
bool conflicts(ShortcutCommand a, ShortcutCommand b);
// Global and switcher commands are pressed while the switcher's holding modifier is down.
bool runsDuringSwitcherSession(ShortcutCommand command);

// Every command's default binding (all 28 have one).
ShortcutDefinition defaultShortcut(ShortcutCommand command);
const CommandShortcuts &defaultCommandShortcuts();

// The modifier a launch binding holds the switcher open with: Command if present, else Option,
// else Control, else Shift, else 0.
std::uint64_t holdingModifier(const ShortcutDefinition &launchBinding);

// Whether a pressed combination triggers the command bound to `binding`. Switcher commands leave
// the bits of `holding` (the modifiers keeping the switcher open) out on both sides.
bool matches(ShortcutCommand command, const ShortcutDefinition &pressed,
             const std::optional<ShortcutDefinition> &binding, std::uint64_t holding);

size_t qHash(ShortcutCommand command, size_t seed = 0) noexcept;
void PrintTo(ShortcutCommand command, std::ostream *os);

} // namespace Vorazar
