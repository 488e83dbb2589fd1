/*
 * Builds an experiment only from a key, variants and fallback that fit together, so its holders
 * need not check them again.
 */
#include "Features/Analytics/AnalyticsExperiment.h"

#include "Features/Analytics/AnalyticsBooleanFlag.h"

#include <algorithm>

namespace Vorazar {

std::optional<AnalyticsExperiment> AnalyticsExperiment::make(const QString &key, const QSet<QString> &variants,
                                                             const QString &fallback)
{
    if (!AnalyticsFlagIdentifier::isValid(key) || variants.isEmpty() || !variants.contains(fallback))
        return std::nullopt;
    // The fallback is known to be in the set, so this check covers it too.
    if (!std::all_of(variants.cbegin(), variants.cend(),
                     [](const QString &variant) { return AnalyticsFlagIdentifier::isValid(variant); }))
        return std::nullopt;
    return AnalyticsExperiment(key, variants, fallback);
}

} // namespace Vorazar
