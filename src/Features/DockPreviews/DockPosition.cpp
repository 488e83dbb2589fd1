/*
 * Turns a Dock side into its lowercase name and back, with the same three names serving both
 * directions.
 */
#include "Features/DockPreviews/DockPosition.h"

namespace Vorazar {

QString toString(DockPosition position)
{
    switch (position) {
    case DockPosition::bottom:
        return QStringLiteral("bottom");
    case DockPosition::left:
        return QStringLiteral("left");
    case DockPosition::right:
        return QStringLiteral("right");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("bottom");
}

DockPosition dockPositionFromDefaultsValue(const std::optional<QString> &value)
{
    if (!value)
        return DockPosition::bottom;
    const QString lowered = value->toLower();
    // Comparing against toString keeps both directions in step: "LEFT" is lowered and gives left.
    for (const auto position : {DockPosition::bottom, DockPosition::left, DockPosition::right})
        if (lowered == toString(position))
            return position;
    return DockPosition::bottom;
}

} // namespace Vorazar
