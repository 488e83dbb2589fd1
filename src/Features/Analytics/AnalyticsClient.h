#pragma once

#include "Features/Analytics/AnalyticsEvent.h"
#include "Features/Analytics/AnalyticsFailure.h"
#include "Features/Analytics/AnalyticsLog.h"

#include <QString>
#include <QVariantMap>

#include <expected>

namespace Vorazar {

class AnalyticsConfiguration;

// Why local analytics data could not be erased.
struct AnalyticsStorageError {
    QString description;

    bool operator==(const AnalyticsStorageError &) const = default;
};

// The analytics service's seam to the product-analytics client. Main thread only.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // Sets the client up for this copy and opts in.
    virtual void start(const AnalyticsConfiguration &configuration, bool diagnosticsEnabled) = 0;
    virtual void stop() = 0;
    virtual void flush() = 0;
    // Opts out, closes the client and erases its local storage.
    virtual std::expected<void, AnalyticsStorageError> discard(const AnalyticsConfiguration &configuration) = 0;
    virtual void capture(AnalyticsEvent event, const QVariantMap &properties) = 0;
    virtual void captureLog(AnalyticsLog log, const QVariantMap &attributes) = 0;
    virtual void captureException(AnalyticsFailure failure, const QVariantMap &properties) = 0;
};

} // namespace Vorazar
