/*
 * Turns reach values and snap targets into text, parses a reach back from its name, and decides
 * from the held modifiers how far a drag reaches. forDrag has three answers: edges, display, and
 * none, which tells the caller to leave the drag alone.
 */
#include "Features/EdgeSnap/EdgeSnapTarget.h"

#include "Platform/ModifierFlags.h"
#include "Shared/EnumLookup.h"

#include <array>
#include <ostream>

namespace Vorazar {

QString rawValue(EdgeSnapReach reach)
{
    switch (reach) {
    case EdgeSnapReach::edges:
        return QStringLiteral("edges");
    case EdgeSnapReach::display:
        return QStringLiteral("display");
    }
    return {};
}

QString toString(EdgeSnapReach reach) { return rawValue(reach); }

std::optional<EdgeSnapReach> edgeSnapReachFromRawValue(QStringView value)
{
    return caseWithRawValue(std::array{EdgeSnapReach::edges, EdgeSnapReach::display}, value,
                            [](EdgeSnapReach reach) { return rawValue(reach); });
}

void PrintTo(EdgeSnapReach reach, std::ostream *os) { *os << rawValue(reach).toStdString(); }

namespace EdgeSnapReachRule {

std::optional<EdgeSnapReach> forDrag(std::uint64_t modifierFlags, bool holdOptionEnabled, bool systemTilesOptionDrags)
{
    namespace Flag = ModifierFlag;
    if (!holdOptionEnabled || !(modifierFlags & Flag::option))
        return EdgeSnapReach::edges;
    // Tested before the exact match below, so Option together with Shift also yields none here,
    // not edges.
    if (systemTilesOptionDrags)
        return std::nullopt;
    // Other flag bits are masked off so that they cannot defeat the equality test. Option alone
    // gives display, while Option with Command gives edges.
    const std::uint64_t held = modifierFlags & (Flag::shift | Flag::control | Flag::option | Flag::command);
    return held == Flag::option ? EdgeSnapReach::display : EdgeSnapReach::edges;
}

} // namespace EdgeSnapReachRule

QString toString(const EdgeSnapTarget &target)
{
    return QStringLiteral("%1 -> %2 on %3 (%4)")
        .arg(rawValue(target.zone), rawValue(target.action), toString(target.screen.frame), rawValue(target.reach));
}

void PrintTo(const EdgeSnapTarget &target, std::ostream *os) { *os << toString(target).toStdString(); }

} // namespace Vorazar
