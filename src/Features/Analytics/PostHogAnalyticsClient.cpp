/*
 * Connects the program's analytics calls to the product-analytics client: it builds the client's
 * settings, passes on events, logs and exceptions, and deletes the queue folder on disk. The event
 * filter installed at set-up holds its own copies of the configuration and the diagnostics mark,
 * so a change to either needs another start. An event's properties are sanitized and split here
 * first, then that filter sees the event before it is queued. Discarding closes the client before
 * it touches the folder.
 */
#include "Features/Analytics/PostHogAnalyticsClient.h"

#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/AnalyticsErrorTracking.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Vorazar {

namespace {

std::optional<QString> xdgDataFolder()
{
    // Qt answers an empty string when it cannot determine the location. Passing that on would make
    // the queue path relative to the working directory.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace

// An empty function is replaced here, so discard() can call m_dataFolder without testing it.
PostHogAnalyticsClient::PostHogAnalyticsClient(ProductAnalyticsSdk &sdk, DataFolder dataFolder)
    : m_sdk(sdk)
    , m_dataFolder(dataFolder ? std::move(dataFolder) : DataFolder(xdgDataFolder))
{
}

ProductAnalyticsSettings PostHogAnalyticsClient::sdkConfiguration(const AnalyticsConfiguration &configuration,
                                                                  bool diagnosticsEnabled)
{
    ProductAnalyticsSettings settings;
    settings.projectToken = configuration.projectToken();
    settings.host = configuration.host().toString(QUrl::FullyEncoded);
    // The switches from here to disableGeoIP all differ from their defaults in
    // ProductAnalyticsSettings; dropping a line brings the default behaviour back.
    settings.captureApplicationLifecycleEvents = false;
    settings.captureScreenViews = false;
    settings.replacesSystemMethods = false;
    settings.preloadFeatureFlags = false;
    settings.sendFeatureFlagEvents = false;
    settings.personProfiles = ProductAnalyticsPersonProfiles::never;
    settings.setDefaultPersonProperties = false;
    settings.disableGeoIP = true;
    AnalyticsErrorTracking::configure(settings.errorTracking);
    AnalyticsLogs::configure(settings.logs, configuration, diagnosticsEnabled);
    // Captured by value, because the filter runs later on the client's own queue, when the
    // caller's configuration may be gone.
    settings.beforeSend = {[diagnosticsEnabled, configuration](ProductAnalyticsEvent event) {
        return AnalyticsEventFilter::filter(std::move(event), diagnosticsEnabled, configuration);
    }};
    return settings;
}

std::expected<void, AnalyticsStorageError>
PostHogAnalyticsClient::discardStorage(const AnalyticsConfiguration &configuration, const QString &dataFolder)
{
    const QString path =
        QDir(dataFolder).filePath(configuration.bundleIdentifier() + QLatin1Char('/') + configuration.projectToken());
    const QFileInfo info(path);
    // exists() follows links and answers false for a dangling one; the second test makes sure such
    // a link is still removed.
    if (!info.exists() && !info.isSymLink())
        return {};
    // A link is removed itself; what it points to is left alone.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        return std::unexpected(AnalyticsStorageError{QStringLiteral("Could not remove ") + path});
    return {};
}

void PostHogAnalyticsClient::start(const AnalyticsConfiguration &configuration, bool diagnosticsEnabled)
{
    m_sdk.setup(sdkConfiguration(configuration, diagnosticsEnabled));
    // discard() leaves the client opted out, and nothing is captured in that state, so starting
    // opts in again.
    m_sdk.optIn();
}

void PostHogAnalyticsClient::stop() { m_sdk.close(); }

void PostHogAnalyticsClient::flush() { m_sdk.flush(); }

std::expected<void, AnalyticsStorageError> PostHogAnalyticsClient::discard(const AnalyticsConfiguration &configuration)
{
    // Capture is shut off before the folder goes, so that no new event is queued into it during
    // removal.
    m_sdk.optOut();
    m_sdk.close();
    const auto folder = m_dataFolder();
    if (!folder)
        return {};
    return discardStorage(configuration, *folder);
}

void PostHogAnalyticsClient::capture(AnalyticsEvent event, const QVariantMap &properties)
{
    QVariantMap rest;
    QVariantMap flags;
    const QVariantMap kept = sanitizedProperties(event, properties);
    // Splits by key prefix: {"$feature/a": true, "count": 2} leaves "count" in rest and puts
    // "$feature/a", under its full key, in flags.
    for (auto entry = kept.cbegin(); entry != kept.cend(); ++entry)
        (entry.key().startsWith(QLatin1String("$feature/")) ? flags : rest).insert(entry.key(), entry.value());
    // Added even when flags is empty, and replaces a property of the same name.
    rest.insert(QString::fromLatin1(AnalyticsEventFilter::exposedFlagsKey), flags);
    m_sdk.capture(rawValue(event), rest);
}

void PostHogAnalyticsClient::captureLog(AnalyticsLog log, const QVariantMap &attributes)
{
    m_sdk.captureLog(rawValue(log), severity(log), attributes);
}

void PostHogAnalyticsClient::captureException(AnalyticsFailure failure, const QVariantMap &properties)
{
    m_sdk.captureException(ProductAnalyticsError{QStringLiteral("AnalyticsFailure"), errorDescription(failure)},
                           properties);
}

} // namespace Vorazar
