/*
 * Turns usage events into the names that are sent and rebuilds the properties of each outgoing
 * event from allow-listed keys and checked values. An event enters at filter: a known usage name
 * goes through sanitizedSDKProperties, "$exception" passes only with diagnostics on and after the
 * error-tracking rebuild, and a name that is neither is dropped. Both paths rely on the per-event
 * sanitizedProperties, which copies accepted entries into a new map, so a key nobody listed is
 * left out by default.
 */
#include "Features/Analytics/AnalyticsEvent.h"

#include "Features/Analytics/AnalyticsBooleanFlag.h"
#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/AnalyticsErrorTracking.h"
#include "Features/Analytics/AnalyticsUuidText.h"
#include "Features/Layouts/WindowAction.h"
#include "Shared/EnumLookup.h"

#include <QStringList>

#include <algorithm>

namespace Vorazar {

namespace {

// Indexed by the enumerator's value, so the order must match AnalyticsEvent. A new event needs an
// entry here, in caseNames and in allAnalyticsEvents, or the lookups read past the table or miss
// it.
constexpr const char *eventNames[] = {"app_launched", "settings_opened", "onboarding_completed",
                                      "window_action_requested", "$feature_flag_called"};
constexpr const char *caseNames[] = {"appLaunched", "settingsOpened", "onboardingCompleted", "windowActionRequested",
                                     "featureFlagCalled"};

const QString flagPrefix = QStringLiteral("$feature/");
const QString flagKey = QStringLiteral("$feature_flag");
const QString flagResponseKey = QStringLiteral("$feature_flag_response");

// Judges the key alone; the caller still has to check the value's type. An event without a case of
// its own gets just the shared keys.
bool isAllowed(AnalyticsEvent event, const QString &key)
{
    static const QStringList everyEvent{QStringLiteral("app_version"),     QStringLiteral("app_build"),
                                        QStringLiteral("release_channel"), QStringLiteral("$lib"),
                                        QStringLiteral("$lib_version"),    QStringLiteral("$os"),
                                        QStringLiteral("$os_version"),     QStringLiteral("$session_id"),
                                        QStringLiteral("$is_identified"),  QStringLiteral("$process_person_profile"),
                                        QStringLiteral("$geoip_disable")};
    if (everyEvent.contains(key))
        return true;
    switch (event) {
    case AnalyticsEvent::featureFlagCalled:
        return key == flagKey || key == flagResponseKey;
    case AnalyticsEvent::windowActionRequested:
        return key == QLatin1String("action") || key == QLatin1String("action_kind");
    default:
        return false;
    }
}

bool isIdentifierString(const QVariant &value)
{
    // The type is tested first because toString would turn a number such as 12 into the text "12",
    // which could then pass as an identifier.
    return value.typeId() == QMetaType::QString && AnalyticsFlagIdentifier::isValid(value.toString());
}

bool isFlagValue(const QVariant &value) { return value.typeId() == QMetaType::Bool || isIdentifierString(value); }

QVariantMap withoutFlags(QVariantMap properties)
{
    properties.removeIf([](const auto &entry) { return entry.key().startsWith(flagPrefix); });
    return properties;
}

} // namespace

QString rawValue(AnalyticsEvent event) { return QString::fromLatin1(eventNames[static_cast<int>(event)]); }

std::optional<AnalyticsEvent> analyticsEventFromRawValue(QStringView name)
{
    return caseWithRawValue(allAnalyticsEvents, name,
                            [](AnalyticsEvent event) { return QLatin1String(eventNames[static_cast<int>(event)]); });
}

void PrintTo(AnalyticsEvent event, std::ostream *os) { *os << caseNames[static_cast<int>(event)]; }

QVariantMap actionProperties(WindowAction action)
{
    return {{QStringLiteral("action"), rawValue(action)}, {QStringLiteral("action_kind"), toString(kind(action))}};
}

QVariantMap sanitizedProperties(AnalyticsEvent event, const QVariantMap &properties)
{
    QVariantMap kept;
    for (auto entry = properties.cbegin(); entry != properties.cend(); ++entry) {
        const QString &key = entry.key();
        const QVariant &value = entry.value();
        bool keep = false;
        // The prefix ends in a slash, so "$feature_flag" does not match it and reaches its own
        // branch below. Flag entries are accepted for every event without consulting isAllowed.
        if (key.startsWith(flagPrefix))
            keep = AnalyticsFlagIdentifier::isValid(QStringView(key).mid(flagPrefix.size())) && isFlagValue(value);
        else if (key == flagKey)
            keep = isAllowed(event, key) && isIdentifierString(value);
        else if (key == flagResponseKey)
            keep = isAllowed(event, key) && isFlagValue(value);
        else
            keep = isAllowed(event, key) && (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool);
        if (keep)
            kept.insert(key, value);
    }
    return kept;
}

QVariantMap sanitizedSDKProperties(AnalyticsEvent event, const QVariantMap &properties)
{
    const QString nestedKey = QString::fromLatin1(AnalyticsEventFilter::exposedFlagsKey);
    QVariantMap base = withoutFlags(properties);
    base.remove(nestedKey);
    base = sanitizedProperties(event, base);

    const QVariant nestedValue = properties.value(nestedKey);
    const QVariantMap nested = nestedValue.typeId() == QMetaType::QVariantMap ? nestedValue.toMap() : QVariantMap{};
    // The nested map passes the same checks, so it may still hold shared keys such as
    // "app_version". The prefix test in the loop skips those, which keeps them from overwriting
    // values in base.
    const QVariantMap flags = sanitizedProperties(event, nested);
    // Counts written flags only: invalid ones are already gone and skipped keys do not use up the
    // limit. With 70 valid flags, the first 64 are written.
    qsizetype written = 0;
    // QVariantMap iterates in ascending key order.
    for (auto entry = flags.cbegin(); entry != flags.cend() && written < AnalyticsEventFilter::maximumExposedFlags;
         ++entry) {
        if (!entry.key().startsWith(flagPrefix))
            continue;
        base.insert(entry.key(), entry.value());
        ++written;
    }
    return base;
}

namespace AnalyticsEventFilter {

std::optional<ProductAnalyticsEvent> filter(ProductAnalyticsEvent event, bool diagnosticsEnabled,
                                            const AnalyticsConfiguration &configuration)
{
    // Handled before the lookup because "$exception" is not in eventNames and would be dropped as
    // unknown.
    if (event.name != QLatin1String("$exception")) {
        const auto known = analyticsEventFromRawValue(event.name);
        if (!known)
            return std::nullopt;
        event.properties = sanitizedSDKProperties(*known, event.properties);
        return event;
    }
    if (!diagnosticsEnabled)
        return std::nullopt;
    const auto errorProperties = AnalyticsErrorTracking::sanitizedProperties(event.properties);
    if (!errorProperties)
        return std::nullopt;
    // appLaunched has no keys of its own, so this keeps just the shared ones. Flag entries would
    // pass for it too, hence withoutFlags.
    QVariantMap kept = withoutFlags(sanitizedProperties(AnalyticsEvent::appLaunched, event.properties));
    const QString sessionKey = QStringLiteral("$session_id");
    // A malformed session id costs the event that one property, not the whole report.
    if (kept.contains(sessionKey) && !uuidFromText(kept.value(sessionKey)))
        kept.remove(sessionKey);
    // Each insert replaces an equal key already present, so the order sets the precedence: these
    // fixed values override the client's, then come the error properties, and the configuration's
    // properties win over all of them.
    kept.insert(QStringLiteral("$process_person_profile"), false);
    kept.insert(QStringLiteral("$geoip_disable"), true);
    kept.insert(*errorProperties);
    kept.insert(configuration.properties());
    event.properties = std::move(kept);
    return event;
}

} // namespace AnalyticsEventFilter

} // namespace Vorazar
