/*
 * Spells pointer event types by their enumerator names, and PrintTo, the hook GoogleTest looks for
 * in a type's own namespace, writes the same text to a stream.
 */
#include "Platform/PointerEvents.h"

#include <ostream>

namespace Vorazar::Platform {

QString toString(PointerEventType type)
{
    switch (type) {
    case PointerEventType::tapDisabledByTimeout:
        return QStringLiteral("tapDisabledByTimeout");
    case PointerEventType::tapDisabledByUserInput:
        return QStringLiteral("tapDisabledByUserInput");
    case PointerEventType::leftMouseDown:
        return QStringLiteral("leftMouseDown");
    case PointerEventType::leftMouseUp:
        return QStringLiteral("leftMouseUp");
    case PointerEventType::rightMouseDown:
        return QStringLiteral("rightMouseDown");
    case PointerEventType::mouseMoved:
        return QStringLiteral("mouseMoved");
    case PointerEventType::leftMouseDragged:
        return QStringLiteral("leftMouseDragged");
    }
    // Reached only by a number outside the enumerators, such as one cast from raw input: 4 comes
    // out as "4".
    return QString::number(std::int32_t(type));
}

void PrintTo(PointerEventType type, std::ostream *os) { *os << toString(type).toStdString(); }

} // namespace Vorazar::Platform
