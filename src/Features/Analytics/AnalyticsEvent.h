#pragma once

#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>
#include <ostream>

namespace Vorazar {

class AnalyticsConfiguration;
enum class WindowAction;

// A usage event; its raw value is the event name sent.
enum class AnalyticsEvent {
    appLaunched,
    settingsOpened,
    onboardingCompleted,
    windowActionRequested,
    featureFlagCalled,
};

inline constexpr std::array<AnalyticsEvent, 5> allAnalyticsEvents{
    AnalyticsEvent::appLaunched, AnalyticsEvent::settingsOpened, AnalyticsEvent::onboardingCompleted,
    AnalyticsEvent::windowActionRequested, AnalyticsEvent::featureFlagCalled};

QString rawValue(AnalyticsEvent event);
std::optional<AnalyticsEvent> analyticsEventFromRawValue(QStringView name);
void PrintTo(AnalyticsEvent event, std::ostream *os);

// "action" (the raw value) and "action_kind" ("tiling", "layout" or "workspace").
QVariantMap actionProperties(WindowAction action);

// The properties the event may carry: allow-listed keys with String or Bool values, and
// "$feature/" entries whose key and value pass the flag identifier rule.
QVariantMap sanitizedProperties(AnalyticsEvent event, const QVariantMap &properties);
// The same for the client's properties at the filter: its own flag entries go, and at most 64
// of the flags nested under "vorazar_exposed_flags" (the first in key order) come back.
QVariantMap sanitizedSDKProperties(AnalyticsEvent event, const QVariantMap &properties);

namespace AnalyticsEventFilter {

inline constexpr char exposedFlagsKey[] = "vorazar_exposed_flags";
inline constexpr qsizetype maximumExposedFlags = 64;

// The event to send, rebuilt from allow-listed values, or none. Reads only its arguments.
std::optional<ProductAnalyticsEvent> filter(ProductAnalyticsEvent event, bool diagnosticsEnabled,
                                            const AnalyticsConfiguration &configuration);

} // namespace AnalyticsEventFilter

} // namespace Vorazar
