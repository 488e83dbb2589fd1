/*
 * Turns login item states and errors into text: toString gives the enumerator's own name,
 * description a full sentence. The switches have no default, so a compiler that warns about
 * unhandled enumerators can point out a new one without text. A value outside the enum falls
 * through to the return after the switch.
 */
#include "Platform/LoginItems.h"

namespace Vorazar::Platform {

QString toString(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::notRegistered:
        return QStringLiteral("notRegistered");
    case LoginItemStatus::enabled:
        return QStringLiteral("enabled");
    case LoginItemStatus::requiresApproval:
        return QStringLiteral("requiresApproval");
    case LoginItemStatus::notFound:
        return QStringLiteral("notFound");
    }
    // The enumerators count from 0 to 3, so a stray 4 gives "unknown(4)".
    return QStringLiteral("unknown(%1)").arg(static_cast<int>(status));
}

QString toString(LoginItemErrorCode code)
{
    switch (code) {
    case LoginItemErrorCode::invalidExecutablePath:
        return QStringLiteral("invalidExecutablePath");
    case LoginItemErrorCode::folderUnavailable:
        return QStringLiteral("folderUnavailable");
    case LoginItemErrorCode::writeFailed:
        return QStringLiteral("writeFailed");
    case LoginItemErrorCode::removeFailed:
        return QStringLiteral("removeFailed");
    case LoginItemErrorCode::operationNotPermitted:
        return QStringLiteral("operationNotPermitted");
    }
    return QStringLiteral("unknown(%1)").arg(static_cast<int>(code));
}

QString LoginItemError::description() const
{
    // Only the code picks the sentence. The detail is left out, so a caller that wants the path or
    // the platform's message must read that field itself.
    switch (code) {
    case LoginItemErrorCode::invalidExecutablePath:
        return QStringLiteral("Vorazar's location cannot be used to start it at login.");
    case LoginItemErrorCode::folderUnavailable:
        return QStringLiteral("The folder of applications started at login cannot be created.");
    case LoginItemErrorCode::writeFailed:
        return QStringLiteral("Vorazar could not be added to the applications started at login.");
    case LoginItemErrorCode::removeFailed:
        return QStringLiteral("Vorazar could not be removed from the applications started at login.");
    case LoginItemErrorCode::operationNotPermitted:
        return QStringLiteral("The system did not allow changing the applications started at login.");
    }
    // Unlike toString, this fallback carries no number.
    return QStringLiteral("The login item could not be changed.");
}

} // namespace Vorazar::Platform
