/*
 * Gives each hovered-window command its case name as text, which PrintTo then streams.
 */
#include "Features/Shortcuts/MissionControlSurfaceCommand.h"

#include <ostream>

namespace Vorazar::MissionControlSurface {

QString toString(Command command)
{
    switch (command) {
    case Command::close:
        return QStringLiteral("close");
    case Command::quit:
        return QStringLiteral("quit");
    case Command::minimize:
        return QStringLiteral("minimize");
    }
    // Reached only by a value outside the enumeration, which yields a null string.
    return {};
}

void PrintTo(Command command, std::ostream *os) { *os << toString(command).toStdString(); }

} // namespace Vorazar::MissionControlSurface
