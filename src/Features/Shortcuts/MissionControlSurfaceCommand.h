#pragma once

#include <QString>

#include <iosfwd>

namespace Vorazar::MissionControlSurface {

// The commands on a hovered window, in declaration order.
enum class Command {
    close,
    quit,
    minimize,
};

QString toString(Command command); // the case name

void PrintTo(Command command, std::ostream *os);

} // namespace Vorazar::MissionControlSurface
