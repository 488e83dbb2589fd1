#pragma once

#include "Core/Windows/WindowMenuItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace Vorazar {

// How a window is found by its title among menu items or windows. Pure rules; the sets are
// built once per process.
namespace WindowMenuSelectionResolver {

// The lowercase titles by which an application's Window menu is recognised, in many languages.
const QSet<QString> &windowMenuTitles();
// The Window menu's own commands in English, lowercase ("minimize", "bring all to front"...).
const QSet<QString> &englishCommandTitles();
// The commands in every language the platform provides translations for; here the English
// titles alone, as no translation table is available.
const QSet<QString> &standardCommandTitles();

// Trimmed and lowercased, one of windowMenuTitles().
bool isWindowMenuTitle(const QString &title);
// Trimmed and lowercased, one of standardCommandTitles().
bool isStandardCommand(const QString &title);

// How well a candidate title (a menu item's or a window's) names the window titled `target`;
// higher is better, nothing for no match:
//   1000 equal; 900 equal ignoring case;
//   800 + n a candidate truncated with "…" or "..." around the target's start and end;
//   750 + n the target truncated the same way around the candidate;
//   600 + n the target starts with the candidate (3 or more characters);
//   500 + n the candidate starts with the target; 450 + n it ends with the target;
//   400 + n the target ends with the candidate.
// A standard command never matches.
std::optional<int> matchScore(const QString &targetTitle, const QString &candidateTitle);
// Equality or truncation: the scores by which a title names the window itself rather than
// something that merely shares part of its title.
bool isExactTitleScore(int score);

// Where menu items were found.
enum class MenuScope {
    windowMenu, // the application's recognised Window menu
    otherMenu, // another menu, searched because no Window menu was recognised
};
QString toString(MenuScope scope);

// The one item to press for the window titled `target`: enabled, not a command nor inside a
// command's submenu, with the highest score; nothing when none scores or the best score is
// shared. Outside the Window menu only an item that names the window exactly (isExactTitleScore)
// and opens no submenu qualifies: there a window title, which documents and web pages set,
// must not pick which of the application's commands runs.
std::optional<WindowMenuItemSnapshot> bestMatch(const QString &target, const QList<WindowMenuItemSnapshot> &items,
                                                const QSet<QString> &commandTitles,
                                                MenuScope scope = MenuScope::windowMenu);

// The index of the title with the highest score, nothing when none scores or the best is shared.
std::optional<qsizetype> bestIndex(const QString &target, const QList<QString> &titles);

// The same choice over any candidates, each titled by `title`.
template <typename Candidate, typename TitleOf>
std::optional<Candidate> bestCandidate(const QString &target, const QList<Candidate> &candidates, TitleOf title)
{
    QList<QString> titles;
    titles.reserve(candidates.size());
    for (const Candidate &candidate : candidates)
        titles << QString(title(candidate));
    const auto index = bestIndex(target, titles);
    if (!index)
        return std::nullopt;
    return candidates[*index];
}

// The key of an English command title in a translation table: words capitalised except "to",
// "of", "in", "from" and "&" after the first ("bring all to front": "Bring All to Front").
QString menuKey(const QString &englishTitle);
// The English titles plus, for each, the localizer's answer for its key, trimmed and
// lowercased. A localizer that does not know a key answers the key itself.
QSet<QString> commandTitles(const std::function<QString(const QString &key)> &localize);

} // namespace WindowMenuSelectionResolver

} // namespace Vorazar
