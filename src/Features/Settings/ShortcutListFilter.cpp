/*
 * Tests one shortcut row and gives up at the first condition that fails, so a query without terms
 * and both switches off lets the row through.
 */
#include "Features/Settings/ShortcutListFilter.h"

#include "Features/Settings/SettingsSearchResult.h"

#include <QLocale>
#include <QStringList>

namespace Vorazar {

bool ShortcutListFilter::matches(const QString &title, bool isAssigned, bool hasConflict) const
{
    const QStringList terms = settingsSearchWords(query);
    if (!terms.isEmpty()) {
        // Lower-cased under the user's locale; accents are kept.
        const QLocale locale;
        const QString folded = locale.toLower(title);
        for (const QString &term : terms) {
            if (!folded.contains(locale.toLower(term)))
                return false;
        }
    }
    if (unassignedOnly && isAssigned)
        return false;
    // With both switches on, a row must be unassigned and in conflict.
    if (conflictsOnly)
        return hasConflict;
    return true;
}

} // namespace Vorazar
