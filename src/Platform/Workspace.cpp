/*
 * Gives each activation policy a fixed text name.
 */
#include "Platform/Workspace.h"

namespace Vorazar::Platform {

QString toString(ActivationPolicy policy)
{
    switch (policy) {
    case ActivationPolicy::regular:
        return QStringLiteral("regular");
    case ActivationPolicy::accessory:
        return QStringLiteral("accessory");
    case ActivationPolicy::prohibited:
        return QStringLiteral("prohibited");
    }
    // Only a value outside the enumeration gets here; it yields a null string.
    return QString();
}

} // namespace Vorazar::Platform
