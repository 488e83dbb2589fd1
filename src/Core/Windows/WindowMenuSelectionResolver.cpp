/*
 * Scores how well one title names another and picks the single best candidate, refusing to choose
 * on a tie. matchScore assigns bands of points that do not overlap, so the kind of match outweighs
 * its length, and length only ranks matches within a band. bestMatch first filters menu items by
 * enabled state, command titles and scope, then feeds the scores to UniqueBest; bestIndex does the
 * same over plain titles without those filters. The title sets are static and hold lowercase text,
 * so a lookup has to pass its title through normalized first.
 */
#include "Core/Windows/WindowMenuSelectionResolver.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace Vorazar::WindowMenuSelectionResolver {

namespace {

// Tried in this order: the single-character ellipsis, then three full stops.
const QStringList &truncationMarks()
{
    static const QStringList marks{QStringLiteral("\u2026"), QStringLiteral("...")};
    return marks;
}

// User-perceived characters.
qsizetype characterCount(const QString &text)
{
    // Counts graphemes rather than UTF-16 units, so an "e" followed by a combining accent is one
    // character. The finder starts at position 0 and each step lands on the end of one grapheme:
    // "abc" stops at 1, 2 and 3, then gives -1.
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString normalized(const QString &title) { return title.trimmed().toLower(); }

// The candidate with the highest score; none when another has the same score.
template <typename T>
class UniqueBest {
public:
    // The starting score of -1 lies below every score matchScore gives, so the first offer is
    // taken. A tie counts only at the top: scores 600, 600, 900 give the 900, because the higher
    // score clears the flag, while 900, 600, 600 never set it.
    void offer(int score, T candidate)
    {
        if (score > m_score) {
            m_score = score;
            m_best = std::move(candidate);
            m_tied = false;
        } else if (score == m_score) {
            m_tied = true;
        }
    }

    std::optional<T> result() const { return m_tied ? std::nullopt : m_best; }

private:
    int m_score = -1;
    std::optional<T> m_best;
    bool m_tied = false;
};

// Whether `whole` is `truncated` with the part at its mark left out: it starts with the part
// before the mark and ends with the part after it, and the parts are long enough to mean
// something. The score's addend, when it is.
std::optional<qsizetype> truncationMatch(const QString &truncated, const QString &whole, const QString &mark)
{
    if (!truncated.contains(mark))
        return std::nullopt;
    const QStringList parts = truncated.split(mark);
    // Exactly one mark is accepted, since with two the text between them would belong to neither
    // end.
    if (parts.size() != 2)
        return std::nullopt;
    const QString &prefix = parts[0];
    const QString &suffix = parts[1];
    const qsizetype prefixCount = characterCount(prefix);
    const qsizetype suffixCount = characterCount(suffix);
    const bool fits = (prefix.isEmpty() || whole.startsWith(prefix)) && (suffix.isEmpty() || whole.endsWith(suffix));
    // One end alone needs at least three characters, while two non-empty ends suffice at any
    // length. "ab…" is refused, "a…b" is accepted with an addend of 2, and "Rep…2024" gives 3 + 4
    // = 7 when both ends fit.
    const bool meaningful = prefixCount > 2 || suffixCount > 2 || (!prefix.isEmpty() && !suffix.isEmpty());
    if (!fits || !meaningful)
        return std::nullopt;
    return prefixCount + suffixCount;
}

bool startsWithPath(const QList<int> &path, const QList<int> &prefix)
{
    // The size test must come first, as std::equal reads as many elements from path as prefix has.
    // A path starts with itself, so [0, 2] covers [0, 2] and [0, 2, 0, 1] but not [0, 3].
    return path.size() >= prefix.size() && std::equal(prefix.cbegin(), prefix.cend(), path.cbegin());
}

} // namespace

// A menu title missing from this set makes the caller search other menus under the stricter
// otherMenu scope. Entries must be trimmed and lowercase, or isWindowMenuTitle cannot find them.
const QSet<QString> &windowMenuTitles()
{
    static const QSet<QString> titles{
        QStringLiteral("window"),   QStringLiteral("windows"),    QStringLiteral("fenster"),
        QStringLiteral("fenêtre"),  QStringLiteral("fenêtres"),   QStringLiteral("ventana"),
        QStringLiteral("ventanas"), QStringLiteral("finestra"),   QStringLiteral("finestre"),
        QStringLiteral("janela"),   QStringLiteral("janelas"),    QStringLiteral("fönster"),
        QStringLiteral("vindu"),    QStringLiteral("vinduer"),    QStringLiteral("vindue"),
        QStringLiteral("ikkuna"),   QStringLiteral("ikkunat"),    QStringLiteral("venster"),
        QStringLiteral("vensters"), QStringLiteral("okno"),       QStringLiteral("okna"),
        QStringLiteral("окно"),     QStringLiteral("окна"),       QStringLiteral("вікно"),
        QStringLiteral("вікна"),    QStringLiteral("pencere"),    QStringLiteral("pencereler"),
        QStringLiteral("παράθυρο"), QStringLiteral("παράθυρα"),   QStringLiteral("ablak"),
        QStringLiteral("ablakok"),  QStringLiteral("fereastră"),  QStringLiteral("ferestre"),
        QStringLiteral("חלון"),     QStringLiteral("חלונות"),     QStringLiteral("نافذة"),
        QStringLiteral("نوافذ"),    QStringLiteral("jendela"),    QStringLiteral("cửa sổ"),
        QStringLiteral("หน้าต่าง"),   QStringLiteral("ウインドウ"), QStringLiteral("ウィンドウ"),
        QStringLiteral("窗口"),     QStringLiteral("視窗"),       QStringLiteral("윈도우"),
        QStringLiteral("창"),
    };
    return titles;
}

const QSet<QString> &englishCommandTitles()
{
    static const QSet<QString> titles{
        QStringLiteral("minimize"),
        QStringLiteral("minimize all"),
        QStringLiteral("zoom"),
        QStringLiteral("zoom all"),
        QStringLiteral("fill"),
        QStringLiteral("center"),
        QStringLiteral("move & resize"),
        QStringLiteral("move and resize"),
        QStringLiteral("full screen tile"),
        QStringLiteral("bring all to front"),
        QStringLiteral("arrange in front"),
        QStringLiteral("remove window from set"),
        QStringLiteral("show previous tab"),
        QStringLiteral("show next tab"),
        QStringLiteral("move tab to new window"),
        QStringLiteral("merge all windows"),
        QStringLiteral("cycle through windows"),
        QStringLiteral("show progress window"),
        QStringLiteral("close"),
        QStringLiteral("close window"),
        QStringLiteral("close all"),
        QStringLiteral("enter full screen"),
        QStringLiteral("toggle full screen"),
        QStringLiteral("exit full screen"),
        QStringLiteral("layouts"),
        QStringLiteral("active tool window"),
        QStringLiteral("editor tabs"),
        QStringLiteral("notifications"),
        QStringLiteral("processes"),
        QStringLiteral("next project window"),
        QStringLiteral("previous project window"),
        QStringLiteral("merge all project windows"),
        QStringLiteral("previous conversation"),
        QStringLiteral("next conversation"),
        QStringLiteral("mute this tab"),
        QStringLiteral("mute other tabs"),
        QStringLiteral("duplicate tab"),
        QStringLiteral("pin tab"),
        QStringLiteral("go to previous tab group"),
        QStringLiteral("go to next tab group"),
        QStringLiteral("arrange tabs by"),
        QStringLiteral("tile window to left of screen"),
        QStringLiteral("tile window to right of screen"),
        QStringLiteral("replace tiled window"),
    };
    return titles;
}

const QSet<QString> &standardCommandTitles()
{
    // No translation table of the platform's menu commands exists here: a localizer that
    // knows no key adds nothing to the English titles.
    static const QSet<QString> titles = commandTitles([](const QString &key) { return key; });
    return titles;
}

bool isWindowMenuTitle(const QString &title) { return windowMenuTitles().contains(normalized(title)); }

bool isStandardCommand(const QString &title) { return standardCommandTitles().contains(normalized(title)); }

std::optional<int> matchScore(const QString &targetTitle, const QString &candidateTitle)
{
    const QString target = targetTitle.trimmed();
    const QString candidate = candidateTitle.trimmed();
    if (target.isEmpty() || candidate.isEmpty())
        return std::nullopt;
    // Comes before the equality test, so a window that is itself titled "Zoom" gets no match from
    // the Zoom command. Only the candidate is checked; the target may carry a command's name.
    if (isStandardCommand(candidate))
        return std::nullopt;
    if (candidate == target)
        return 1000;
    if (candidate.compare(target, Qt::CaseInsensitive) == 0)
        return 900;

    // The caps keep the two bands apart: the first ends at 899, below the 900 for equality
    // ignoring case, and the second at 799. For the target "Quarterly Report", the candidate
    // "Quarterly…" scores 809; with the two titles swapped the score is 759.
    for (const QString &mark : truncationMarks()) {
        if (const auto length = truncationMatch(candidate, target, mark))
            return 800 + int(std::min<qsizetype>(*length, 99));
        if (const auto length = truncationMatch(target, candidate, mark))
            return 750 + int(std::min<qsizetype>(*length, 49));
    }

    const qsizetype candidateCount = characterCount(candidate);
    const qsizetype targetCount = characterCount(target);
    // Candidates of one or two characters can match only by equality or truncation, as such a
    // short text begins or ends too many titles.
    if (candidateCount < 3)
        return std::nullopt;
    // Here the candidate's length decides, so the longer of two matching beginnings wins: for
    // "Report Draft", the candidate "Report" scores 606 and "Report Dr" 609.
    if (target.startsWith(candidate))
        return 600 + int(std::min<qsizetype>(candidateCount, 99));
    // This band and the next count the target's length, which is the same for all candidates. For
    // the target "Report", both "Report 1" and "Report 2" score 506, and the tie leaves nothing
    // chosen.
    if (candidate.startsWith(target) && targetCount >= 3)
        return 500 + int(std::min<qsizetype>(targetCount, 99));
    if (candidate.endsWith(target) && targetCount >= 3)
        return 450 + int(std::min<qsizetype>(targetCount, 49));
    if (target.endsWith(candidate))
        return 400 + int(std::min<qsizetype>(candidateCount, 49));
    return std::nullopt;
}

// Covers 1000 and the two truncation bands, 750 to 899. A title that differs only in case scores
// 900 and is left out, so it does not qualify in an otherMenu search.
bool isExactTitleScore(int score) { return score == 1000 || (score >= 750 && score < 900); }

QString toString(MenuScope scope)
{
    switch (scope) {
    case MenuScope::windowMenu:
        return QStringLiteral("windowMenu");
    case MenuScope::otherMenu:
        return QStringLiteral("otherMenu");
    }
    return QString();
}

std::optional<WindowMenuItemSnapshot> bestMatch(const QString &target, const QList<WindowMenuItemSnapshot> &items,
                                                const QSet<QString> &commandTitles, MenuScope scope)
{
    // Gathered in a pass of its own before filtering, so that a disabled command still excludes
    // the items of its submenu.
    QList<QList<int>> commandPaths;
    for (const WindowMenuItemSnapshot &item : items)
        if (commandTitles.contains(normalized(item.title)))
            commandPaths << item.path;

    UniqueBest<WindowMenuItemSnapshot> best;
    for (const WindowMenuItemSnapshot &item : items) {
        if (!item.isEnabled)
            continue;
        // A command, and everything in its submenu, is never the window's item.
        if (std::any_of(commandPaths.cbegin(), commandPaths.cend(),
                        [&](const QList<int> &command) { return startsWithPath(item.path, command); }))
            continue;
        if (scope == MenuScope::otherMenu && item.opensSubmenu)
            continue;
        // matchScore also refuses the standard commands by itself, whatever set the caller passed
        // as commandTitles.
        const auto score = matchScore(target, item.title);
        if (!score)
            continue;
        if (scope == MenuScope::otherMenu && !isExactTitleScore(*score))
            continue;
        best.offer(*score, item);
    }
    return best.result();
}

// Returns a position rather than a title, so that bestCandidate can map the choice back to its own
// objects. An empty list gives nothing.
std::optional<qsizetype> bestIndex(const QString &target, const QList<QString> &titles)
{
    UniqueBest<qsizetype> best;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (const auto score = matchScore(target, titles[i]))
            best.offer(*score, i);
    }
    return best.result();
}

QString menuKey(const QString &englishTitle)
{
    static const QSet<QString> lowerCaseWords{QStringLiteral("to"), QStringLiteral("of"), QStringLiteral("in"),
                                              QStringLiteral("from"), QStringLiteral("&")};
    auto capitalised = [](const QString &word) { return word.left(1).toUpper() + word.mid(1).toLower(); };
    const QStringList words = englishTitle.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList key;
    // The lookup is case-sensitive and expects lowercase input, as the English set provides. "tile
    // window to left of screen" becomes "Tile Window to Left of Screen"; a listed word in first
    // place is capitalised too.
    for (qsizetype i = 0; i < words.size(); ++i)
        key << (i > 0 && lowerCaseWords.contains(words[i]) ? words[i] : capitalised(words[i]));
    return key.join(QLatin1Char(' '));
}

QSet<QString> commandTitles(const std::function<QString(const QString &key)> &localize)
{
    QSet<QString> titles = englishCommandTitles();
    // The loop runs over the static set, not over the copy being filled, since inserting into a
    // set while iterating it would invalidate the iterators. An answer equal to its key normalizes
    // back to the English title and adds nothing.
    for (const QString &title : englishCommandTitles())
        titles.insert(normalized(localize(menuKey(title))));
    return titles;
}

} // namespace Vorazar::WindowMenuSelectionResolver
