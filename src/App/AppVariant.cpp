#include "App/AppVariant.h"

#include "Shared/AppIdentity.h"
#include "Shared/AppVersion.h"

namespace Vorazar {

AppVariant AppVariant::fromBundleIdentifier(QStringView bundleIdentifier)
{
    return AppVariant{bundleIdentifier == developmentBundleIdentifier()};
}

bool AppVariant::isDevelopmentIdentifier(const std::optional<QString> &bundleIdentifier)
{
    return bundleIdentifier && *bundleIdentifier == developmentBundleIdentifier();
}

AppVariant AppVariant::running(const AppBundleInfo &info, bool forceDevelopment)
{
    return AppVariant{forceDevelopment || isDevelopmentIdentifier(info.bundleIdentifier)};
}

QString AppVariant::installedBundleIdentifier()
{
    return AppIdentity::bundleIdentifierString();
}

QString AppVariant::developmentBundleIdentifier()
{
    return AppIdentity::bundleIdentifierString() + QStringLiteral(".Dev");
}

QString AppVariant::installedURL()
{
    return QStringLiteral("/usr/lib/vorazar");
}

QString AppVariant::bundleIdentifier() const
{
    return isDevelopment ? developmentBundleIdentifier() : installedBundleIdentifier();
}

QString AppVariant::applicationSupportName() const
{
    return isDevelopment ? QStringLiteral("Vorazar Dev") : QStringLiteral("Vorazar");
}

} // namespace Vorazar
