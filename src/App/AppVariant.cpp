/*
 * Tells the installed copy from the development copy by one exact comparison with a derived
 * identifier, the installed one plus ".Dev". The resulting flag then picks the identifier and the
 * display name. A separate filter decides which of the installed settings a development copy may
 * take over.
 */
#include "App/AppVariant.h"

#include "Shared/AppIdentity.h"
#include "Shared/AppVersion.h"

#include <QStringList>

namespace Vorazar {

AppVariant AppVariant::fromBundleIdentifier(QStringView bundleIdentifier)
{
    // The match is exact, so an unknown or empty identifier counts as the installed copy.
    return AppVariant{bundleIdentifier == developmentBundleIdentifier()};
}

bool AppVariant::isDevelopmentIdentifier(const std::optional<QString> &bundleIdentifier)
{
    // The presence test comes first, so a copy without an identifier is development only when
    // running() forces it.
    return bundleIdentifier && *bundleIdentifier == developmentBundleIdentifier();
}

AppVariant AppVariant::running(const AppBundleInfo &info, bool forceDevelopment)
{
    return AppVariant{forceDevelopment || isDevelopmentIdentifier(info.bundleIdentifier)};
}

QString AppVariant::installedBundleIdentifier() { return AppIdentity::bundleIdentifierString(); }

QString AppVariant::developmentBundleIdentifier()
{
    return AppIdentity::bundleIdentifierString() + QStringLiteral(".Dev");
}

QString AppVariant::installedURL() { return QStringLiteral("/usr/lib/vorazar"); }

QVariantMap AppVariant::developmentSettings(const QVariantMap &installedSettings)
{
    static const QStringList copyOwnKeys = {
        QStringLiteral("launchAtLogin"),
        QStringLiteral("updateChannel"),
        QStringLiteral("analyticsEnabled"),
        QStringLiteral("analyticsDiagnosticsEnabled"),
        QStringLiteral("analyticsDiscardRequired"),
        QStringLiteral("analyticsOnboardingCompletionPending"),
        QStringLiteral("onboardingResumeChapter"),
        QStringLiteral("onboardingReturnsToSettings"),
    };
    QVariantMap kept;
    for (auto it = installedSettings.cbegin(); it != installedSettings.cend(); ++it) {
        const QString &key = it.key();
        // Both prefixes match by case at the start of a key, the listed names only in full: "UFx"
        // and "launchAtLogin" are dropped, "launchAtLoginDelay" would be kept.
        if (key.startsWith(QLatin1String(updaterKeyPrefix)) || key.startsWith(QLatin1String("NS"))
            || copyOwnKeys.contains(key))
            continue;
        kept.insert(key, it.value());
    }
    return kept;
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
