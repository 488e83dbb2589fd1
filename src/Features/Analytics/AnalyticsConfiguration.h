#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace Vorazar {

struct AppBundleInfo;

// The validated analytics project of the build and the running copy. Built only by make() or
// load(); a copy without a valid project has no configuration and so no analytics.
class AnalyticsConfiguration {
public:
    // The keys of the information dictionary that load() reads.
    static constexpr char projectTokenKey[] = "VorazarPostHogProjectToken";
    static constexpr char hostKey[] = "VorazarPostHogHost";
    static constexpr char shortVersionKey[] = "CFBundleShortVersionString";
    static constexpr char bundleVersionKey[] = "CFBundleVersion";
    static constexpr char releaseChannelKey[] = "VorazarReleaseChannel";
    // Set (to any value) by a test runner; a test run has no analytics.
    static constexpr char testRunnerVariable[] = "XCTestConfigurationFilePath";

    // Nothing unless the identifier is this application's (release or development copy), the
    // token is made of letters, digits, "_" and "-", and the host is an https URL with a host and
    // no user, password, query or fragment. The development copy's channel is "development".
    static std::optional<AnalyticsConfiguration> make(const QString &bundleIdentifier, const QString &projectToken,
                                                      const QString &host, const QString &appVersion,
                                                      const QString &appBuild, const QString &releaseChannel);

    // Reads the information dictionary (only string values count) and validates it; nothing for
    // a missing identifier or a test run.
    static std::optional<AnalyticsConfiguration> load(const std::optional<QString> &bundleIdentifier,
                                                      const QVariantMap &info, bool isTesting);

    // The information dictionary of a build's stamps; absent stamps have no key.
    static QVariantMap informationDictionary(const AppBundleInfo &bundle);

    // The running copy's configuration: its bundle identifier, this build's stamps and whether a
    // test runner hosts the process. Read afresh on every call.
    static std::optional<AnalyticsConfiguration> current(const QString &runningBundleIdentifier);

    const QString &bundleIdentifier() const { return m_bundleIdentifier; }
    const QString &projectToken() const { return m_projectToken; }
    const QUrl &host() const { return m_host; }
    const QString &appVersion() const { return m_appVersion; }
    const QString &appBuild() const { return m_appBuild; }
    const QString &releaseChannel() const { return m_releaseChannel; }
    // The development copy's identifier: the release one followed by ".Dev".
    static QString developmentBundleIdentifier();
    bool isDevelopmentCopy() const { return m_bundleIdentifier == developmentBundleIdentifier(); }

    // "app_version", "app_build" and "release_channel": the base properties of every event.
    QVariantMap properties() const;

    bool operator==(const AnalyticsConfiguration &) const = default;

private:
    AnalyticsConfiguration() = default;

    QString m_bundleIdentifier;
    QString m_projectToken;
    QUrl m_host;
    QString m_appVersion;
    QString m_appBuild;
    QString m_releaseChannel;
};

} // namespace Vorazar
