#pragma once

#include "Features/Analytics/AnalyticsFailure.h"
#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace Vorazar {

class AnalyticsConfiguration;
enum class WindowAction;

// An operational log record; its raw value is the message sent.
enum class AnalyticsLog {
    serviceStarted,
    serviceStopped,
    permissionsRequired,
    permissionsReady,
    featureFlagsRefreshed,
    featureFlagRefreshFailed,
    operationTrace,
    errorReported,
    fatalErrorReported,
    testMessage,
};

QString rawValue(AnalyticsLog log);
// Exactly the ten messages, case-sensitive.
std::optional<AnalyticsLog> analyticsLogFromRawValue(QStringView message);
QString code(AnalyticsLog log);
ProductAnalyticsLogLevel severity(AnalyticsLog log);
QString category(AnalyticsLog log);
void PrintTo(AnalyticsLog log, std::ostream *os);

enum class AnalyticsLogOperation {
    startup,
    shutdown,
    settings,
    permissions,
    featureFlags,
    experiment,
    windowAction,
    workspace,
    update,
    validation,
};
QString rawValue(AnalyticsLogOperation operation);
std::optional<AnalyticsLogOperation> analyticsLogOperationFromRawValue(QStringView text);

enum class AnalyticsLogOutcome {
    succeeded,
    failed,
    cancelled,
    recovered,
    unavailable,
};
QString rawValue(AnalyticsLogOutcome outcome);
std::optional<AnalyticsLogOutcome> analyticsLogOutcomeFromRawValue(QStringView text);

// What a sender may attach to a log record.
struct AnalyticsLogContext {
    std::optional<AnalyticsLogOperation> operation;
    std::optional<AnalyticsLogOutcome> outcome;
    std::optional<WindowAction> action;
    std::optional<AnalyticsFailure> failure;

    // "operation", "outcome", "action" and "failure" for the fields present, as raw values.
    QVariantMap attributes() const;

    bool operator==(const AnalyticsLogContext &) const = default;
};

// The base properties, "log_code", "category" and the known values of "operation", "outcome",
// "failure" and "action" (with its "action_kind"); nothing else. Idempotent.
QVariantMap sanitizedAttributes(AnalyticsLog log, const QVariantMap &attributes,
                                const AnalyticsConfiguration &configuration);

namespace AnalyticsLogs {

inline constexpr double flushInterval = 30.0;
inline constexpr int flushAt = 20;
inline constexpr int maximumBatchSize = 50;
inline constexpr int maximumBufferSize = 200;
inline constexpr int rateCapRecords = 60;
inline constexpr double rateCapWindow = 60.0;

// The client's log settings for this copy, with the log filter as the only filter.
void configure(ProductAnalyticsLogSettings &logs, const AnalyticsConfiguration &configuration, bool isEnabled);

// The record to send, rebuilt from known values, or none. Reads only its arguments.
std::optional<ProductAnalyticsLogRecord> filter(ProductAnalyticsLogRecord record, bool isEnabled,
                                                const AnalyticsConfiguration &configuration);

} // namespace AnalyticsLogs

} // namespace Vorazar
