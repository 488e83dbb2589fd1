/*
 * Turns a resolution or its kind into short text, with PrintTo() writing the same text to a
 * stream.
 */
#include "Core/Windows/PointerWindowResolution.h"

#include <ostream>

namespace Vorazar {

QString toString(PointerWindowResolution::Kind kind)
{
    switch (kind) {
    case PointerWindowResolution::Kind::window:
        return QStringLiteral("window");
    case PointerWindowResolution::Kind::nonWindow:
        return QStringLiteral("nonWindow");
    case PointerWindowResolution::Kind::unresolved:
        return QStringLiteral("unresolved");
    }
    // Reached only by a value outside the enum, because each enumerator returns above.
    return QString();
}

QString toString(const PointerWindowResolution &resolution)
{
    // Only a window carries a meaningful element, so the other kinds print their name alone.
    if (resolution.kind == PointerWindowResolution::Kind::window)
        return QStringLiteral("window(%1)").arg(toString(resolution.element));
    return toString(resolution.kind);
}

void PrintTo(const PointerWindowResolution &resolution, std::ostream *os) { *os << toString(resolution).toStdString(); }

} // namespace Vorazar
