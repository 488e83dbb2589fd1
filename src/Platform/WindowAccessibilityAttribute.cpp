/*
 * Renders accessibility frame writes as short text; PrintTo, the hook GoogleTest finds by
 * argument-dependent lookup, prints that same text.
 */
#include "Platform/WindowAccessibilityAttribute.h"

#include <ostream>

namespace Vorazar {

QString toString(WindowAccessibilityAttribute::Kind kind)
{
    switch (kind) {
    case WindowAccessibilityAttribute::Kind::position:
        return QStringLiteral("position");
    case WindowAccessibilityAttribute::Kind::size:
        return QStringLiteral("size");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString toString(const WindowAccessibilityAttribute &attribute)
{
    // Prints just the payload that belongs to the kind.
    if (attribute.kind == WindowAccessibilityAttribute::Kind::position)
        return QStringLiteral("position%1").arg(toString(attribute.position));
    return QStringLiteral("size%1").arg(toString(attribute.size));
}

void PrintTo(const WindowAccessibilityAttribute &attribute, std::ostream *os)
{
    *os << toString(attribute).toStdString();
}

} // namespace Vorazar
