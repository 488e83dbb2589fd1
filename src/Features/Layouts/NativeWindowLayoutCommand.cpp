/*
 * Translates between native layout commands, window actions and printable names, all from one
 * table. Lookups by command index the table directly, while the lookup by action searches it.
 */
#include "Features/Layouts/NativeWindowLayoutCommand.h"

#include <QHashFunctions>

#include <ostream>

namespace Vorazar {

namespace {

struct CommandInfo {
    NativeWindowLayoutCommand command;
    WindowAction action;
    const char *name;
};

// Rows must stand in the enum's declaration order, since info() uses the enum value as the index:
// topLeft has value 6 and so needs the seventh row.
constexpr std::array<CommandInfo, nativeWindowLayoutCommandCount> commandTable{{
    {NativeWindowLayoutCommand::fill, WindowAction::maximize, "fill"},
    {NativeWindowLayoutCommand::center, WindowAction::center, "center"},
    {NativeWindowLayoutCommand::leftHalf, WindowAction::leftHalf, "leftHalf"},
    {NativeWindowLayoutCommand::rightHalf, WindowAction::rightHalf, "rightHalf"},
    {NativeWindowLayoutCommand::topHalf, WindowAction::topHalf, "topHalf"},
    {NativeWindowLayoutCommand::bottomHalf, WindowAction::bottomHalf, "bottomHalf"},
    {NativeWindowLayoutCommand::topLeft, WindowAction::topLeft, "topLeft"},
    {NativeWindowLayoutCommand::topRight, WindowAction::topRight, "topRight"},
    {NativeWindowLayoutCommand::bottomLeft, WindowAction::bottomLeft, "bottomLeft"},
    {NativeWindowLayoutCommand::bottomRight, WindowAction::bottomRight, "bottomRight"},
}};

// The index is not range-checked, so the command must be one of the declared cases.
const CommandInfo &info(NativeWindowLayoutCommand command) { return commandTable[static_cast<std::size_t>(command)]; }

} // namespace

WindowAction windowAction(NativeWindowLayoutCommand command) { return info(command).action; }

std::optional<NativeWindowLayoutCommand> nativeWindowLayoutCommand(WindowAction action)
{
    // Each action appears in one row only, so the first match is the only one and the mapping
    // reverses exactly.
    for (const CommandInfo &entry : commandTable)
        if (entry.action == action)
            return entry.command;
    return std::nullopt;
}

QString toString(NativeWindowLayoutCommand command) { return QString::fromLatin1(info(command).name); }

size_t qHash(NativeWindowLayoutCommand command, size_t seed) noexcept
{
    // The leading :: reaches Qt's integer overload, which this function's own name hides inside
    // the namespace.
    return ::qHash(static_cast<int>(command), seed);
}

void PrintTo(NativeWindowLayoutCommand command, std::ostream *os) { *os << info(command).name; }

} // namespace Vorazar
