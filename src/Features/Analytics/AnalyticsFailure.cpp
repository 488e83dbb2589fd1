/*
 * Keeps the fixed texts of each handled failure in one table and derives the reported code, issue
 * name, message and fingerprint from it. Every accessor goes through texts, and the reverse lookup
 * compares against the same codes, so the two directions cannot drift apart.
 */
#include "Features/Analytics/AnalyticsFailure.h"

#include "Shared/EnumLookup.h"

namespace Vorazar {

namespace {

struct FailureTexts {
    const char *caseName;
    const char *code;
    const char *issueName;
    const char *message;
};

const FailureTexts &texts(AnalyticsFailure failure)
{
    // Indexed by the enumerator's value without a bounds check: the rows must follow the order of
    // AnalyticsFailure, and a new case needs a row here as well as an entry in
    // allAnalyticsFailures.
    static constexpr FailureTexts table[] = {
        {"launchAtLoginUpdate", "launch_at_login_update", "Login Items update failed",
         "Vorazar could not update its Login Items registration."},
        {"analyticsStorageCleanup", "analytics_storage_cleanup", "Telemetry storage cleanup failed",
         "Vorazar could not remove its local telemetry queue."},
        {"featureFlagRefresh", "feature_flag_refresh", "Feature flag refresh failed",
         "Vorazar could not refresh its remote feature flags."},
        {"supportDiagnostics", "support_diagnostics", "Support diagnostics failed",
         "Vorazar could not complete a support diagnostics operation."},
        {"developmentTest", "development_test", "Development test exception",
         "This handled exception was requested by a developer to test error tracking."},
    };
    return table[static_cast<int>(failure)];
}

} // namespace

QString rawValue(AnalyticsFailure failure) { return QString::fromLatin1(texts(failure).code); }

std::optional<AnalyticsFailure> analyticsFailureFromRawValue(QStringView code)
{
    return caseWithRawValue(allAnalyticsFailures, code,
                            [](AnalyticsFailure failure) { return QLatin1String(texts(failure).code); });
}

QString toString(AnalyticsFailure failure) { return QString::fromLatin1(texts(failure).caseName); }

QString issueName(AnalyticsFailure failure) { return QString::fromLatin1(texts(failure).issueName); }

QString errorDescription(AnalyticsFailure failure) { return QString::fromLatin1(texts(failure).message); }

// Built from the code, so featureFlagRefresh gives "vorazar.feature_flag_refresh", and changing a
// code changes its fingerprint with it.
QString fingerprint(AnalyticsFailure failure) { return QStringLiteral("vorazar.") + rawValue(failure); }

void PrintTo(AnalyticsFailure failure, std::ostream *os) { *os << texts(failure).caseName; }

} // namespace Vorazar
