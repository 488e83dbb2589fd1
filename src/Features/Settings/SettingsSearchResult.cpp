/*
 * Splits a query into words, tests whether an entry contains them all and grades how closely its
 * titles answer. Matching and ranking are separate: matches() searches every text field, while
 * matchRank() looks only at the two titles and assumes the entry has already matched. Both fold
 * case through the same helper, so they agree on what counts as equal.
 */
#include "Features/Settings/SettingsSearchResult.h"

#include <QLocale>

#include <ostream>

namespace Vorazar {

namespace {

// Case folded by the current locale; accents stay significant.
QString folded(const QString &text) { return QLocale().toLower(text); }

// Looks for substrings in any order, so "snap" is also found inside a longer word. Both arguments
// must already be folded.
bool containsAll(const QString &foldedText, const QStringList &foldedWords)
{
    for (const QString &word : foldedWords) {
        if (!foldedText.contains(word))
            return false;
    }
    return true;
}

QStringList foldedWords(const QStringList &words)
{
    QStringList result;
    result.reserve(words.size());
    for (const QString &word : words)
        result.append(folded(word));
    return result;
}

} // namespace

QString toString(SettingsSearchMatchRank rank)
{
    switch (rank) {
    case SettingsSearchMatchRank::exactTitle:
        return QStringLiteral("exactTitle");
    case SettingsSearchMatchRank::pageTitlePrefix:
        return QStringLiteral("pageTitlePrefix");
    case SettingsSearchMatchRank::pageTitleWords:
        return QStringLiteral("pageTitleWords");
    case SettingsSearchMatchRank::titlePrefix:
        return QStringLiteral("titlePrefix");
    case SettingsSearchMatchRank::titleWords:
        return QStringLiteral("titleWords");
    case SettingsSearchMatchRank::sectionWords:
        return QStringLiteral("sectionWords");
    case SettingsSearchMatchRank::other:
        return QStringLiteral("other");
    }
    return {};
}

QStringList settingsSearchWords(const QString &query)
{
    QStringList words;
    QString current;
    for (const QChar c : query) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                words.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    // The loop stores a word only when it meets white space, so a last word without any after it
    // is added here.
    if (!current.isEmpty())
        words.append(current);
    return words;
}

QString SettingsSearchResult::id() const { return rawValue(section) + QLatin1Char('.') + anchor; }

bool SettingsSearchResult::matches(const QString &query) const
{
    const QStringList words = settingsSearchWords(query);
    if (words.isEmpty())
        return true;
    // One joined text lets the words be spread over fields: "switcher priority" finds "Priority
    // apps" through its section title, "Window Switcher". Words contain no white space, so none
    // can match across a join. The qualified call is needed because the member title hides the
    // function.
    const QString haystack = QStringList{Vorazar::title(section), title, detail, terms}.join(QLatin1Char(' '));
    return containsAll(folded(haystack), foldedWords(words));
}

// Expects phrase to be words joined by single spaces, as results() passes them.
SettingsSearchMatchRank SettingsSearchResult::matchRank(const QString &phrase, const QStringList &words) const
{
    if (words.isEmpty())
        return SettingsSearchMatchRank::other;
    const QString foldedTitle = folded(title);
    const QString foldedPhrase = folded(phrase);
    if (foldedTitle == foldedPhrase)
        return SettingsSearchMatchRank::exactTitle;
    const QStringList lowered = foldedWords(words);
    const QString sectionTitle = Vorazar::title(section);
    if (containsAll(foldedTitle, lowered)) {
        // On the "Panel Previews" page entry, "panel" gives pageTitlePrefix and "previews panel"
        // gives pageTitleWords.
        const bool pageEntry = title == sectionTitle;
        const bool prefix = foldedTitle.startsWith(foldedPhrase);
        if (pageEntry)
            return prefix ? SettingsSearchMatchRank::pageTitlePrefix : SettingsSearchMatchRank::pageTitleWords;
        return prefix ? SettingsSearchMatchRank::titlePrefix : SettingsSearchMatchRank::titleWords;
    }
    if (containsAll(folded(sectionTitle), lowered))
        return SettingsSearchMatchRank::sectionWords;
    // Also covers words split between the title and the section title, as in "switcher priority".
    return SettingsSearchMatchRank::other;
}

void PrintTo(const SettingsSearchResult &result, std::ostream *os) { *os << result.id().toStdString(); }

} // namespace Vorazar
