#pragma once

#include "Shared/Subscription.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace Vorazar {

// One flag result as the product-analytics client holds it.
struct ProductAnalyticsFlagResult {
    QString key;
    bool enabled = false;
    std::optional<QString> variant;
    std::optional<QVariant> payload; // an already decoded JSON value

    bool operator==(const ProductAnalyticsFlagResult &) const = default;
};

// One finished flag load of the product-analytics client.
struct ProductAnalyticsFlagLoadEvent {
    bool hasErrors = false;

    bool operator==(const ProductAnalyticsFlagLoadEvent &) const = default;
};

// The client's six log levels, from lowest.
enum class ProductAnalyticsLogLevel {
    trace,
    debug,
    info,
    warn,
    error,
    fatal,
};
QString toString(ProductAnalyticsLogLevel level);

// One outgoing event as the before-send filters see it.
struct ProductAnalyticsEvent {
    QString name;
    QVariantMap properties;

    bool operator==(const ProductAnalyticsEvent &) const = default;
};

// One outgoing log record as the log filters see it.
struct ProductAnalyticsLogRecord {
    QString message;
    ProductAnalyticsLogLevel level = ProductAnalyticsLogLevel::info;
    QVariantMap attributes;
    std::optional<QString> distinctId;
    std::optional<QString> sessionId;
    QStringList flagKeys;
    std::optional<QString> screenName;
    std::optional<QString> traceId;
    std::optional<QString> spanId;
    std::optional<int> traceFlags;

    bool operator==(const ProductAnalyticsLogRecord &) const = default;
};

// A handled error handed to the client; it adds its own exception list, frames and images.
struct ProductAnalyticsError {
    QString type;
    QString description;

    bool operator==(const ProductAnalyticsError &) const = default;
};

// Answers the event to send, or none to drop it. Runs on the client's own queue.
using ProductAnalyticsEventFilter = std::function<std::optional<ProductAnalyticsEvent>(ProductAnalyticsEvent)>;
using ProductAnalyticsLogFilter = std::function<std::optional<ProductAnalyticsLogRecord>(ProductAnalyticsLogRecord)>;

struct ProductAnalyticsLogSettings {
    QString serviceName;
    QString serviceVersion;
    QString environment;
    QVariantMap resourceAttributes;
    double flushInterval = 0;
    int flushAt = 0;
    int maximumBatchSize = 0;
    int maximumBufferSize = 0;
    int rateCapRecords = 0;
    double rateCapWindow = 0;
    QList<ProductAnalyticsLogFilter> beforeSend;
};

struct ProductAnalyticsErrorTrackingSettings {
    bool autoCapture = true;
    bool captureExceptionSteps = true;
    QStringList inAppIncludes;
    QStringList inAppExcludes;
    bool inAppByDefault = true;
};

enum class ProductAnalyticsPersonProfiles {
    always,
    identifiedOnly,
    never,
};

// The client's settings, taken at set-up. Defaults are the client's own.
struct ProductAnalyticsSettings {
    QString projectToken;
    QString host;
    bool captureApplicationLifecycleEvents = true;
    bool captureScreenViews = true;
    bool replacesSystemMethods = true;
    bool preloadFeatureFlags = true;
    bool sendFeatureFlagEvents = true;
    ProductAnalyticsPersonProfiles personProfiles = ProductAnalyticsPersonProfiles::identifiedOnly;
    bool setDefaultPersonProperties = true;
    bool disableGeoIP = false;
    ProductAnalyticsErrorTrackingSettings errorTracking;
    ProductAnalyticsLogSettings logs;
    QList<ProductAnalyticsEventFilter> beforeSend;
};

// The product-analytics client, by the roles the program relies on: flags and capture.
// Thread-safe: results may be read, and callbacks run, on any thread.
class ProductAnalyticsSdk {
public:
    using ReloadCompletion = std::function<void()>;
    using FlagLoadHandler = std::function<void(const ProductAnalyticsFlagLoadEvent &)>;

    virtual ~ProductAnalyticsSdk() = default;

    // Sets the client up; nothing is captured before, or after close().
    virtual void setup(const ProductAnalyticsSettings &settings) = 0;
    virtual void optIn() = 0;
    // Nothing is captured while opted out.
    virtual void optOut() = 0;
    virtual void close() = 0;
    // Each event and record passes the settings' filters before it is queued.
    virtual void capture(const QString &event, const QVariantMap &properties) = 0;
    virtual void captureLog(const QString &message, ProductAnalyticsLogLevel level, const QVariantMap &attributes) = 0;
    virtual void captureException(const ProductAnalyticsError &error, const QVariantMap &properties) = 0;
    // Sends what is queued now.
    virtual void flush() = 0;

    // Removes the person properties flags were evaluated against; reloads only when asked.
    virtual void resetPersonPropertiesForFlags(bool reloadFlags) = 0;
    // Later loads are evaluated against these properties; reloads only when asked.
    virtual void setPersonPropertiesForFlags(const QVariantMap &properties, bool reloadFlags) = 0;
    // All current flag results, or none when the client has no flags. Right after start these are
    // the ones kept from the last load, also from an earlier launch.
    virtual std::optional<QList<ProductAnalyticsFlagResult>> allFlagResults() const = 0;
    // Reloads the flags; the completion runs when the reload has finished, on any thread.
    virtual void reloadFeatureFlags(ReloadCompletion completion) = 0;
    // Every later flag load, on any thread; a new subscriber first receives the most recent one,
    // if any. Dropping or cancelling the subscription unsubscribes.
    [[nodiscard]] virtual Subscription subscribeToFlagLoads(FlagLoadHandler handler) = 0;
};

} // namespace Vorazar
