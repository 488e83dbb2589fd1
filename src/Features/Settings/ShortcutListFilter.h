#pragma once

#include <QString>

namespace Vorazar {

// What the shortcuts list is narrowed to: a query over row titles and two switches. It knows
// nothing of bindings; the page says whether a row is bound and in conflict.
struct ShortcutListFilter {
    QString query;
    bool unassignedOnly = false;
    bool conflictsOnly = false;

    bool operator==(const ShortcutListFilter &) const = default;

    // Every white-space-separated term of the query occurs in the title (case-insensitive, in
    // any order), then the two switches.
    bool matches(const QString &title, bool isAssigned, bool hasConflict) const;
};

} // namespace Vorazar
