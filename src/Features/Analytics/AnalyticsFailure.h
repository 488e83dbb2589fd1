#pragma once

#include <QString>

#include <array>
#include <optional>
#include <ostream>

namespace Vorazar {

// A handled failure that may be reported while diagnostics sharing is on.
enum class AnalyticsFailure {
    launchAtLoginUpdate,
    analyticsStorageCleanup,
    featureFlagRefresh,
    supportDiagnostics,
    developmentTest,
};

inline constexpr std::array<AnalyticsFailure, 5> allAnalyticsFailures{
    AnalyticsFailure::launchAtLoginUpdate, AnalyticsFailure::analyticsStorageCleanup,
    AnalyticsFailure::featureFlagRefresh, AnalyticsFailure::supportDiagnostics, AnalyticsFailure::developmentTest};

// The code, such as "feature_flag_refresh".
QString rawValue(AnalyticsFailure failure);
// Exactly the five codes.
std::optional<AnalyticsFailure> analyticsFailureFromRawValue(QStringView code);
// The case name.
QString toString(AnalyticsFailure failure);
QString issueName(AnalyticsFailure failure);
// The message, the error's only localised text.
QString errorDescription(AnalyticsFailure failure);
// "vorazar." followed by the code.
QString fingerprint(AnalyticsFailure failure);

void PrintTo(AnalyticsFailure failure, std::ostream *os);

} // namespace Vorazar
