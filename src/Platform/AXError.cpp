/*
 * Turns accessibility result codes into text: the bare case name, an English sentence, or the name
 * together with its number. The two switches are separate lists of the same cases, so a new code
 * has to be entered in both. A value that matches no case falls out of the switch and is shown by
 * its number, so an unexpected code stays identifiable in a log.
 */
#include "Platform/AXError.h"

#include <ostream>

namespace Vorazar::Platform {

QString toString(AXError error)
{
    // Without a default case, a compiler that checks enum switches can report an enumerator
    // missing here.
    switch (error) {
    case AXError::success:
        return QStringLiteral("success");
    case AXError::failure:
        return QStringLiteral("failure");
    case AXError::illegalArgument:
        return QStringLiteral("illegalArgument");
    case AXError::invalidUIElement:
        return QStringLiteral("invalidUIElement");
    case AXError::invalidUIElementObserver:
        return QStringLiteral("invalidUIElementObserver");
    case AXError::cannotComplete:
        return QStringLiteral("cannotComplete");
    case AXError::attributeUnsupported:
        return QStringLiteral("attributeUnsupported");
    case AXError::actionUnsupported:
        return QStringLiteral("actionUnsupported");
    case AXError::notificationUnsupported:
        return QStringLiteral("notificationUnsupported");
    case AXError::notImplemented:
        return QStringLiteral("notImplemented");
    case AXError::notificationAlreadyRegistered:
        return QStringLiteral("notificationAlreadyRegistered");
    case AXError::notificationNotRegistered:
        return QStringLiteral("notificationNotRegistered");
    case AXError::apiDisabled:
        return QStringLiteral("apiDisabled");
    case AXError::noValue:
        return QStringLiteral("noValue");
    case AXError::parameterizedAttributeUnsupported:
        return QStringLiteral("parameterizedAttributeUnsupported");
    case AXError::notEnoughPrecision:
        return QStringLiteral("notEnoughPrecision");
    }
    // The enum's underlying type is a fixed 32-bit integer, so a cast can produce a value without
    // a name: -25300 comes back as "-25300".
    return QString::number(code(error));
}

QString description(AXError error)
{
    switch (error) {
    case AXError::success:
        return QStringLiteral("The call succeeded.");
    case AXError::failure:
        return QStringLiteral("The accessibility call failed.");
    case AXError::illegalArgument:
        return QStringLiteral("An argument of the accessibility call was not valid.");
    // A handle outlives its element, so this is an ordinary outcome for a window that has just
    // closed.
    case AXError::invalidUIElement:
        return QStringLiteral("The element no longer exists.");
    case AXError::invalidUIElementObserver:
        return QStringLiteral("The observer is not valid.");
    case AXError::cannotComplete:
        return QStringLiteral("The application did not answer.");
    case AXError::attributeUnsupported:
        return QStringLiteral("The element does not support the attribute.");
    case AXError::actionUnsupported:
        return QStringLiteral("The element does not support the action.");
    case AXError::notificationUnsupported:
        return QStringLiteral("The element does not support the notification.");
    case AXError::notImplemented:
        return QStringLiteral("The application does not implement accessibility.");
    case AXError::notificationAlreadyRegistered:
        return QStringLiteral("The notification is already registered.");
    case AXError::notificationNotRegistered:
        return QStringLiteral("The notification is not registered.");
    // Calls answer this while the process may not use accessibility, whichever element they
    // address.
    case AXError::apiDisabled:
        return QStringLiteral("Accessibility access is not granted.");
    // Distinct from a successful read without a value, which AXReadResult also allows.
    case AXError::noValue:
        return QStringLiteral("The attribute has no value.");
    case AXError::parameterizedAttributeUnsupported:
        return QStringLiteral("The element does not support the parameterized attribute.");
    case AXError::notEnoughPrecision:
        return QStringLiteral("The value cannot be represented precisely.");
    }
    return QStringLiteral("Accessibility error %1.").arg(code(error));
}

// Prints failure as "failure (-25200)"; a code without a name shows its number twice, as in
// "-25300 (-25300)".
void PrintTo(AXError error, std::ostream *os) { *os << toString(error).toStdString() << " (" << code(error) << ")"; }

} // namespace Vorazar::Platform
