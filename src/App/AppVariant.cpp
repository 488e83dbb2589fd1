#include "App/AppVariant.h"

#include "Shared/AppIdentity.h"

namespace Vorazar {

namespace {
const QString developmentSuffix = QStringLiteral(".Dev");
}

AppVariant AppVariant::fromBundleIdentifier(QStringView bundleIdentifier)
{
    return AppVariant{bundleIdentifier == AppIdentity::bundleIdentifierString() + developmentSuffix};
}

QString AppVariant::bundleIdentifier() const
{
    return isDevelopment ? AppIdentity::bundleIdentifierString() + developmentSuffix
                         : AppIdentity::bundleIdentifierString();
}

QString AppVariant::applicationSupportName() const
{
    return isDevelopment ? QStringLiteral("Vorazar Dev") : QStringLiteral("Vorazar");
}

} // namespace Vorazar
