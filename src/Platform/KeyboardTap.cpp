/*
 * Gives key event types a readable name, which PrintTo also writes to a stream, where GoogleTest
 * picks it up.
 */
#include "Platform/KeyboardTap.h"

#include <ostream>

namespace Vorazar::Platform {

QString toString(KeyEventType type)
{
    switch (type) {
    case KeyEventType::tapDisabledByTimeout:
        return QStringLiteral("tapDisabledByTimeout");
    case KeyEventType::tapDisabledByUserInput:
        return QStringLiteral("tapDisabledByUserInput");
    case KeyEventType::keyDown:
        return QStringLiteral("keyDown");
    case KeyEventType::keyUp:
        return QStringLiteral("keyUp");
    case KeyEventType::flagsChanged:
        return QStringLiteral("flagsChanged");
    }
    // Reached by a value outside the enum, such as one cast from a raw number: 13 gives
    // "type(13)".
    return QStringLiteral("type(%1)").arg(std::int32_t(type));
}

void PrintTo(KeyEventType type, std::ostream *os) { *os << toString(type).toStdString(); }

} // namespace Vorazar::Platform
