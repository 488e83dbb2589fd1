#pragma once

#include "Features/Analytics/AnalyticsFeatureFlagValue.h"

#include <QString>
#include <QVariantMap>

namespace Vorazar {

class AnalyticsConfiguration;

// One reported exposure of a flag value.
struct AnalyticsFlagExposure {
    QString key;
    AnalyticsFeatureFlagValue value = AnalyticsFeatureFlagValue::boolean(false);

    // "$feature_flag" and "$feature_flag_response", sent with the exposure event.
    QVariantMap properties() const;

    bool operator==(const AnalyticsFlagExposure &) const = default;
};
size_t qHash(const AnalyticsFlagExposure &exposure, size_t seed = 0) noexcept;

// The person properties flags are evaluated against.
struct AnalyticsFlagEvaluationContext {
    QString appVersion;
    QString appBuild;
    QString releaseChannel;

    static AnalyticsFlagEvaluationContext from(const AnalyticsConfiguration &configuration);

    // "app_version", "app_build" and "release_channel".
    QVariantMap properties() const;

    bool operator==(const AnalyticsFlagEvaluationContext &) const = default;
};

// What the analytics test page shows for one key.
struct AnalyticsFeatureFlagInspection {
    QString key;
    AnalyticsFeatureFlagValue value = AnalyticsFeatureFlagValue::boolean(false);
    AnalyticsFeatureFlagSource source = AnalyticsFeatureFlagSource::fallback; // the snapshot's
    bool hasPayload = false;

    bool operator==(const AnalyticsFeatureFlagInspection &) const = default;
};

} // namespace Vorazar
