/*
 * Decides whether the running copy gets analytics and, if so, with which project, host and version
 * labels. current() turns the build's stamps into a dictionary, load() reads it back with
 * fallbacks, and make() validates the values and is the one place here that fills a configuration.
 * A refusal at any step is an empty optional without a reason, so callers cannot tell a test run
 * from a bad token.
 */
#include "Features/Analytics/AnalyticsConfiguration.h"

#include "Shared/AppIdentity.h"
#include "Shared/AppVersion.h"

#include <QtGlobal>

namespace Vorazar {

namespace {

const QString developmentSuffix = QStringLiteral(".Dev");

// Compares ASCII ranges rather than asking QChar for letters, so "é" and non-Latin digits are
// refused.
bool isTokenCharacter(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// The host as a URL, when it is one the client may send to.
std::optional<QUrl> ingestionHost(const QString &text)
{
    // StrictMode keeps QUrl from repairing malformed text, which the default tolerant mode would
    // do.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    // QUrl lower-cases the scheme it parses, so the exact spelling is checked on the text.
    if (url.scheme() != QLatin1String("https") || !text.startsWith(QLatin1String("https:")))
        return std::nullopt;
    // A URL can be valid without a host: "https:path" parses as a scheme and a path.
    if (url.host().isEmpty())
        return std::nullopt;
    // An "@" in the authority is user information, also when user and password are empty.
    if (url.authority().contains(QLatin1Char('@')) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // A port or a path in the text is not checked and stays part of the result.
    return url;
}

// The fallback replaces a missing key or a value of another type. A stored empty string is
// returned as it is, so an empty version does not become "unknown".
QString stringValue(const QVariantMap &info, const char *key, const QString &fallback)
{
    const auto found = info.constFind(QLatin1String(key));
    if (found == info.cend() || found->typeId() != QMetaType::QString)
        return fallback;
    return found->toString();
}

} // namespace

std::optional<AnalyticsConfiguration> AnalyticsConfiguration::make(const QString &bundleIdentifier,
                                                                   const QString &projectToken, const QString &host,
                                                                   const QString &appVersion, const QString &appBuild,
                                                                   const QString &releaseChannel)
{
    const QString releaseIdentifier = AppIdentity::bundleIdentifierString();
    const bool isDevelopment = bundleIdentifier == developmentBundleIdentifier();
    if (bundleIdentifier != releaseIdentifier && !isDevelopment)
        return std::nullopt;
    // Needed on its own, since the loop below would pass an empty token.
    if (projectToken.isEmpty())
        return std::nullopt;
    for (const QChar character : projectToken) {
        if (!isTokenCharacter(character))
            return std::nullopt;
    }
    const auto url = ingestionHost(host);
    if (!url)
        return std::nullopt;

    // Filled only after all checks have passed, so a partly valid configuration is never returned.
    AnalyticsConfiguration configuration;
    configuration.m_bundleIdentifier = bundleIdentifier;
    configuration.m_projectToken = projectToken;
    configuration.m_host = *url;
    configuration.m_appVersion = appVersion;
    configuration.m_appBuild = appBuild;
    // The development copy ignores the channel it is given, so a build stamped "release" still
    // reports "development" when it runs under the .Dev identifier.
    configuration.m_releaseChannel = isDevelopment ? QStringLiteral("development") : releaseChannel;
    return configuration;
}

QString AnalyticsConfiguration::developmentBundleIdentifier()
{
    return AppIdentity::bundleIdentifierString() + developmentSuffix;
}

std::optional<AnalyticsConfiguration> AnalyticsConfiguration::load(const std::optional<QString> &bundleIdentifier,
                                                                   const QVariantMap &info, bool isTesting)
{
    if (!bundleIdentifier || isTesting)
        return std::nullopt;
    const QString unknown = QStringLiteral("unknown");
    // A missing token or host falls back to empty text, which make() refuses, so those two are
    // mandatory. Missing versions and channel only get a label.
    return make(*bundleIdentifier, stringValue(info, projectTokenKey, QString()), stringValue(info, hostKey, QString()),
                stringValue(info, shortVersionKey, unknown), stringValue(info, bundleVersionKey, unknown),
                stringValue(info, releaseChannelKey, QStringLiteral("release")));
}

QVariantMap AnalyticsConfiguration::informationDictionary(const AppBundleInfo &bundle)
{
    QVariantMap info;
    // Absent values are left out rather than stored empty, because stringValue() applies its
    // fallback only when the key is missing or not a string.
    const auto put = [&info](const char *key, const std::optional<QString> &value) {
        if (value)
            info.insert(QLatin1String(key), *value);
    };
    put(projectTokenKey, bundle.postHogProjectToken);
    put(hostKey, bundle.postHogHost);
    put(shortVersionKey, bundle.shortVersion);
    put(bundleVersionKey, bundle.bundleVersion);
    put(releaseChannelKey, bundle.releaseChannel);
    return info;
}

std::optional<AnalyticsConfiguration> AnalyticsConfiguration::current(const QString &runningBundleIdentifier)
{
    // Checks presence alone, so a variable set to an empty value also counts as a test run.
    const bool isTesting = qEnvironmentVariableIsSet(testRunnerVariable);
    return load(runningBundleIdentifier, informationDictionary(AppBundleInfo::current()), isTesting);
}

QVariantMap AnalyticsConfiguration::properties() const
{
    // The token, host and bundle identifier are left out of what goes with events.
    return {
        {QStringLiteral("app_version"), m_appVersion},
        {QStringLiteral("app_build"), m_appBuild},
        {QStringLiteral("release_channel"), m_releaseChannel},
    };
}

} // namespace Vorazar
