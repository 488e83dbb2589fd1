/*
 * Maps log cases to their fixed texts and back, and rebuilds outgoing log records from those
 * texts. configure() installs filter() as the hook run before sending; filter() recognises a
 * record by its message, then takes level, code and category from the table and passes the
 * attributes through sanitizedAttributes(). Free text therefore does not get through: a value is
 * kept only if it matches a known name or, for the identifiers, parses as a UUID.
 */
#include "Features/Analytics/AnalyticsLog.h"

#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/AnalyticsEvent.h"
#include "Features/Analytics/AnalyticsUuidText.h"
#include "Features/Layouts/WindowAction.h"
#include "Shared/EnumCases.h"
#include "Shared/EnumLookup.h"

namespace Vorazar {

namespace {

struct LogTexts {
    const char *caseName;
    const char *code;
    ProductAnalyticsLogLevel severity;
    const char *category;
    const char *message;
};

using Level = ProductAnalyticsLogLevel;

// Indexed by the enum's integer value, so the rows must stay in the order of AnalyticsLog:
// permissionsReady is 3 and reads the fourth row. Messages must also stay distinct, because the
// reverse lookup identifies a case by its message alone.
constexpr LogTexts logTable[] = {
    {"serviceStarted", "service_started", Level::info, "lifecycle", "Vorazar telemetry started"},
    {"serviceStopped", "service_stopped", Level::info, "lifecycle", "Vorazar telemetry stopped"},
    {"permissionsRequired", "permissions_required", Level::warn, "permissions", "Vorazar requires a permission"},
    {"permissionsReady", "permissions_ready", Level::info, "permissions", "Vorazar permissions are ready"},
    {"featureFlagsRefreshed", "feature_flags_refreshed", Level::debug, "feature_flags",
     "Vorazar feature flags refreshed"},
    {"featureFlagRefreshFailed", "feature_flag_refresh_failed", Level::warn, "feature_flags",
     "Vorazar feature flag refresh failed"},
    {"operationTrace", "operation_trace", Level::trace, "operations", "Vorazar operation trace"},
    {"errorReported", "error_reported", Level::error, "errors", "Vorazar reported an operational error"},
    {"fatalErrorReported", "fatal_error_reported", Level::fatal, "errors",
     "Vorazar reported a fatal operational error"},
    {"testMessage", "test_message", Level::debug, "validation", "Vorazar telemetry test log"},
};

// Same order as AnalyticsLogOperation; windowAction is 6 and gives "window_action". A name
// inserted out of step would shift the ones after it without a compile error.
constexpr const char *operationNames[] = {"startup",    "shutdown",      "settings",  "permissions", "feature_flags",
                                          "experiment", "window_action", "workspace", "update",      "validation"};
constexpr const char *outcomeNames[] = {"succeeded", "failed", "cancelled", "recovered", "unavailable"};

// N is deduced from the array, so the number of names also sets how many cases are searched; array
// and enum must have the same length. The views returned by the lambda point at string literals
// and so stay valid.
template <typename Enum, std::size_t N>
std::optional<Enum> fromNames(const char *const (&names)[N], QStringView text)
{
    return caseWithRawValue(enumCases<Enum, N>(), text,
                            [&](Enum value) { return QLatin1String(names[static_cast<int>(value)]); });
}

std::optional<QString> stringValue(const QVariantMap &map, const QString &key)
{
    // A missing key gives an invalid QVariant, which fails the type test too. Checking the exact
    // type also stops conversions: a number 3 is rejected, although toString() would turn it into
    // "3".
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The identifier when it is a UUID in text form, unchanged.
std::optional<QString> anonymousIdentifier(const std::optional<QString> &value)
{
    // An absent identifier and one that does not parse end the same way, so the record goes on
    // without it rather than being dropped.
    if (!value || !uuidFromText(*value))
        return std::nullopt;
    return value;
}

} // namespace

QString rawValue(AnalyticsLog log) { return QString::fromLatin1(logTable[static_cast<int>(log)].message); }

std::optional<AnalyticsLog> analyticsLogFromRawValue(QStringView message)
{
    // Searches the same column that rawValue() reads, so the text of each case leads back to that
    // case as long as the messages differ.
    return caseWithRawValue(enumCases<AnalyticsLog, std::size(logTable)>(), message,
                            [](AnalyticsLog log) { return QLatin1String(logTable[static_cast<int>(log)].message); });
}

QString code(AnalyticsLog log) { return QString::fromLatin1(logTable[static_cast<int>(log)].code); }

ProductAnalyticsLogLevel severity(AnalyticsLog log) { return logTable[static_cast<int>(log)].severity; }

QString category(AnalyticsLog log) { return QString::fromLatin1(logTable[static_cast<int>(log)].category); }

void PrintTo(AnalyticsLog log, std::ostream *os) { *os << logTable[static_cast<int>(log)].caseName; }

QString rawValue(AnalyticsLogOperation operation)
{
    return QString::fromLatin1(operationNames[static_cast<int>(operation)]);
}

std::optional<AnalyticsLogOperation> analyticsLogOperationFromRawValue(QStringView text)
{
    return fromNames<AnalyticsLogOperation>(operationNames, text);
}

QString rawValue(AnalyticsLogOutcome outcome) { return QString::fromLatin1(outcomeNames[static_cast<int>(outcome)]); }

std::optional<AnalyticsLogOutcome> analyticsLogOutcomeFromRawValue(QStringView text)
{
    return fromNames<AnalyticsLogOutcome>(outcomeNames, text);
}

// Fields that are not set leave no key behind, so an empty context gives an empty map. The keys
// must match those read by sanitizedAttributes(), or the values would be lost on the way out.
QVariantMap AnalyticsLogContext::attributes() const
{
    QVariantMap result;
    if (operation)
        result.insert(QStringLiteral("operation"), rawValue(*operation));
    if (outcome)
        result.insert(QStringLiteral("outcome"), rawValue(*outcome));
    if (action)
        result.insert(QStringLiteral("action"), rawValue(*action));
    if (failure)
        result.insert(QStringLiteral("failure"), rawValue(*failure));
    return result;
}

QVariantMap sanitizedAttributes(AnalyticsLog log, const QVariantMap &attributes,
                                const AnalyticsConfiguration &configuration)
{
    // The result starts from the configuration and not from the incoming attributes, so unknown
    // keys are left out without being listed. Later inserts replace a base property of the same
    // name.
    QVariantMap result = configuration.properties();
    result.insert(QStringLiteral("log_code"), code(log));
    result.insert(QStringLiteral("category"), category(log));
    const auto operation = stringValue(attributes, QStringLiteral("operation"));
    // The lookup serves only as a membership test. With {"operation": "startup", "note": "x"},
    // operation is kept and note never reaches the result; an unknown operation is left out while
    // the record itself survives.
    if (operation && analyticsLogOperationFromRawValue(*operation))
        result.insert(QStringLiteral("operation"), *operation);
    const auto outcome = stringValue(attributes, QStringLiteral("outcome"));
    if (outcome && analyticsLogOutcomeFromRawValue(*outcome))
        result.insert(QStringLiteral("outcome"), *outcome);
    const auto failure = stringValue(attributes, QStringLiteral("failure"));
    if (failure && analyticsFailureFromRawValue(*failure))
        result.insert(QStringLiteral("failure"), *failure);
    if (const auto text = stringValue(attributes, QStringLiteral("action"))) {
        // The action is expanded from the parsed case instead of copying the text, and the map
        // insert overwrites keys already present.
        if (const auto action = windowActionFromRawValue(*text))
            result.insert(actionProperties(*action));
    }
    return result;
}

namespace AnalyticsLogs {

void configure(ProductAnalyticsLogSettings &logs, const AnalyticsConfiguration &configuration, bool isEnabled)
{
    logs.serviceName =
        configuration.isDevelopmentCopy() ? QStringLiteral("vorazar-development") : QStringLiteral("vorazar");
    logs.serviceVersion = configuration.appVersion();
    logs.environment = configuration.releaseChannel();
    logs.resourceAttributes = {{QStringLiteral("app_build"), configuration.appBuild()}};
    logs.flushInterval = flushInterval;
    logs.flushAt = flushAt;
    logs.maximumBatchSize = maximumBatchSize;
    logs.maximumBufferSize = maximumBufferSize;
    logs.rateCapRecords = rateCapRecords;
    logs.rateCapWindow = rateCapWindow;
    // Both values are captured by copy, so the hook does not depend on the caller's configuration
    // staying alive. It also keeps the isEnabled given here: a later change of that setting has no
    // effect on this hook until configure() runs again.
    logs.beforeSend = {[isEnabled, configuration](ProductAnalyticsLogRecord record) {
        return filter(std::move(record), isEnabled, configuration);
    }};
}

std::optional<ProductAnalyticsLogRecord> filter(ProductAnalyticsLogRecord record, bool isEnabled,
                                                const AnalyticsConfiguration &configuration)
{
    if (!isEnabled)
        return std::nullopt;
    // A message that differs from the table, even by one letter's case, discards the whole record.
    const auto log = analyticsLogFromRawValue(record.message);
    if (!log)
        return std::nullopt;
    ProductAnalyticsLogRecord result;
    result.message = rawValue(*log);
    // The level supplied with the record is ignored: an operation trace goes out as trace even if
    // it arrived as error.
    result.level = severity(*log);
    result.attributes = sanitizedAttributes(*log, record.attributes, configuration);
    result.distinctId = anonymousIdentifier(record.distinctId);
    result.sessionId = anonymousIdentifier(record.sessionId);
    return result;
}

} // namespace AnalyticsLogs

} // namespace Vorazar
