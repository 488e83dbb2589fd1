#include "Features/Settings/ShortcutListFilter.h"

#include <QLocale>
#include <QStringList>

namespace Vorazar {

namespace {

QStringList queryTerms(const QString &query)
{
    QStringList terms;
    QString term;
    for (const QChar character : query) {
        if (character.isSpace()) {
            if (!term.isEmpty())
                terms << std::exchange(term, QString());
            continue;
        }
        term += character;
    }
    if (!term.isEmpty())
        terms << term;
    return terms;
}

} // namespace

bool ShortcutListFilter::matches(const QString &title, bool isAssigned, bool hasConflict) const
{
    const QStringList terms = queryTerms(query);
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
    if (conflictsOnly)
        return hasConflict;
    return true;
}

} // namespace Vorazar
