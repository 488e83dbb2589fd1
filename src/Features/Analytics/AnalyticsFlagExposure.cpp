/*
 * Turns exposures and the evaluation context into the property maps sent out, and hashes exposures
 * for use in sets.
 */
#include "Features/Analytics/AnalyticsFlagExposure.h"

#include "Features/Analytics/AnalyticsConfiguration.h"

#include <QHashFunctions>

namespace Vorazar {

QVariantMap AnalyticsFlagExposure::properties() const
{
    return {
        {QStringLiteral("$feature_flag"), key},
        {QStringLiteral("$feature_flag_response"), value.analyticsValue()},
    };
}

// Covers both compared fields, so one key seen first as true and then as false makes two set
// entries.
size_t qHash(const AnalyticsFlagExposure &exposure, size_t seed) noexcept
{
    return qHashMulti(seed, exposure.key, exposure.value);
}

AnalyticsFlagEvaluationContext AnalyticsFlagEvaluationContext::from(const AnalyticsConfiguration &configuration)
{
    // Filled by position into three QString fields; swapped arguments would still compile.
    return {configuration.appVersion(), configuration.appBuild(), configuration.releaseChannel()};
}

QVariantMap AnalyticsFlagEvaluationContext::properties() const
{
    return {
        {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("app_build"), appBuild},
        {QStringLiteral("release_channel"), releaseChannel},
    };
}

} // namespace Vorazar
