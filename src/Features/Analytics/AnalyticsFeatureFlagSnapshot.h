#pragma once

#include "Features/Analytics/AnalyticsFeatureFlagPayload.h"
#include "Features/Analytics/AnalyticsFeatureFlagValue.h"

#include <QMap>
#include <QString>

#include <optional>

namespace Vorazar {

// One flag as the program keeps it.
struct AnalyticsFeatureFlagRecord {
    AnalyticsFeatureFlagValue value = AnalyticsFeatureFlagValue::boolean(false);
    std::optional<AnalyticsFeatureFlagPayload> payload; // none when absent or rejected

    bool operator==(const AnalyticsFeatureFlagRecord &) const = default;
};

// One complete set of flags and where it came from. Every key and every variant value passes
// the identifier rule, and there are at most 256 flags: the smallest keys in byte order.
class AnalyticsFeatureFlagSnapshot {
public:
    static constexpr qsizetype maximumFlagCount = 256;

    AnalyticsFeatureFlagSnapshot(const QMap<QString, AnalyticsFeatureFlagRecord> &flags,
                                 AnalyticsFeatureFlagSource source);

    // Ascending by key.
    const QMap<QString, AnalyticsFeatureFlagRecord> &flags() const { return m_flags; }
    AnalyticsFeatureFlagSource source() const { return m_source; }
    qsizetype count() const { return m_flags.size(); }
    const AnalyticsFeatureFlagRecord *record(const QString &key) const;

    bool operator==(const AnalyticsFeatureFlagSnapshot &) const = default;

private:
    QMap<QString, AnalyticsFeatureFlagRecord> m_flags;
    AnalyticsFeatureFlagSource m_source = AnalyticsFeatureFlagSource::fallback;
};

// One delivery from a flag client; failed when the load reported errors.
struct AnalyticsFeatureFlagUpdate {
    AnalyticsFeatureFlagSnapshot snapshot;
    bool failed = false;

    bool operator==(const AnalyticsFeatureFlagUpdate &) const = default;
};

} // namespace Vorazar
