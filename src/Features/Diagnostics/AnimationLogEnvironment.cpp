/*
 * Collects what identifies the running build and system, and hands it on as the entries a log
 * record carries. current() supplies the process's own inputs, and from() turns any given pair of
 * inputs into the five strings, replacing missing ones, so the mapping also works for values that
 * do not describe this process.
 */
#include "Features/Diagnostics/AnimationLogEnvironment.h"

#include "Shared/AppVersion.h"

#include <QSysInfo>

namespace Vorazar {

AnimationLogEnvironment AnimationLogEnvironment::from(const AppBundleInfo &info, const QString &osVersion)
{
    const QString unknown = QStringLiteral("unknown");
    const AppVersion version = AppVersion::fromBundle(info);
    AnimationLogEnvironment environment;
    // The raw stamps, not AppVersion's "Unknown" and empty-build defaults.
    environment.appVersion = info.shortVersion.value_or(unknown);
    environment.appBuild = info.bundleVersion.value_or(unknown);
    environment.appCommit = version.commit.value_or(unknown);
    environment.appDisplayVersion = version.display();
    environment.osVersion = osVersion.isEmpty() ? unknown : osVersion;
    return environment;
}

AnimationLogEnvironment AnimationLogEnvironment::current()
{
    return from(AppBundleInfo::current(), QSysInfo::prettyProductName());
}

QMap<QString, QString> AnimationLogEnvironment::entries() const
{
    // QMap orders by key, so app_build comes first however this list is arranged.
    return {
        {QStringLiteral("app_version"), appVersion}, {QStringLiteral("app_build"), appBuild},
        {QStringLiteral("app_commit"), appCommit},   {QStringLiteral("app_display_version"), appDisplayVersion},
        {QStringLiteral("os_version"), osVersion},
    };
}

} // namespace Vorazar
