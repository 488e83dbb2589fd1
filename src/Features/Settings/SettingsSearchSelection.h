#pragma once

#include "Features/Settings/SettingsSearchResult.h"

#include <QList>

#include <optional>

namespace Vorazar {

// The entry of a result list the keyboard has chosen; the index is always a valid position.
struct SettingsSearchSelection {
    QList<SettingsSearchResult> results;
    qsizetype index = 0;

    // None for an empty list; else the first entry equal to `selected`, or the first entry.
    static std::optional<SettingsSearchSelection> make(QList<SettingsSearchResult> results,
                                                       const std::optional<SettingsSearchResult> &selected);

    const SettingsSearchResult &result() const { return results[index]; }
    // The same list, the position moved by `delta` and clamped to the list's ends.
    SettingsSearchSelection moving(qsizetype delta) const;
};

} // namespace Vorazar
