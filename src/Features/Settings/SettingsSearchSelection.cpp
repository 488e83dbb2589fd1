/*
 * Picks a starting position in a result list and steps it without leaving the list.
 */
#include "Features/Settings/SettingsSearchSelection.h"

#include <algorithm>

namespace Vorazar {

std::optional<SettingsSearchSelection>
SettingsSearchSelection::make(QList<SettingsSearchResult> results, const std::optional<SettingsSearchResult> &selected)
{
    if (results.isEmpty())
        return std::nullopt;
    // No match gives -1, raised to 0 below. The search must run before results is moved away.
    const qsizetype found = selected ? results.indexOf(*selected) : -1;
    return SettingsSearchSelection{std::move(results), std::max<qsizetype>(found, 0)};
}

SettingsSearchSelection SettingsSearchSelection::moving(qsizetype delta) const
{
    // Needs a non-empty list, as make guarantees. With three results, index 2 and delta 1 stay at
    // 2.
    return {results, std::clamp<qsizetype>(index + delta, 0, results.size() - 1)};
}

} // namespace Vorazar
