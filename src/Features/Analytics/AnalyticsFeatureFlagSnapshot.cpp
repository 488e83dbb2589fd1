/*
 * Filters and caps a flag map once, in the constructor; lookups afterwards read the result without
 * checking again.
 */
#include "Features/Analytics/AnalyticsFeatureFlagSnapshot.h"

#include "Features/Analytics/AnalyticsBooleanFlag.h"

namespace Vorazar {

AnalyticsFeatureFlagSnapshot::AnalyticsFeatureFlagSnapshot(const QMap<QString, AnalyticsFeatureFlagRecord> &flags,
                                                           AnalyticsFeatureFlagSource source)
    : m_source(source)
{
    // QMap iterates in ascending key order; for the allowed alphabet QString's order is byte order.
    for (auto it = flags.cbegin(); it != flags.cend() && m_flags.size() < maximumFlagCount; ++it) {
        if (!AnalyticsFlagIdentifier::isValid(it.key()))
            continue;
        // A boolean has no variant to check; a bad variant drops the whole flag, and dropped flags
        // use up none of the 256 places.
        if (const auto variant = it->value.variantValue(); variant && !AnalyticsFlagIdentifier::isValid(*variant))
            continue;
        // Keys arrive ascending, so the end hint avoids a search.
        m_flags.insert(m_flags.cend(), it.key(), *it);
    }
}

// The pointer refers into m_flags, so it must not outlive the snapshot.
const AnalyticsFeatureFlagRecord *AnalyticsFeatureFlagSnapshot::record(const QString &key) const
{
    const auto found = m_flags.constFind(key);
    return found == m_flags.cend() ? nullptr : &*found;
}

} // namespace Vorazar
