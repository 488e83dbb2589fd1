/*
 * Filters the layout catalog and the option rows by a search text. The constructor trims the text
 * once, tests action titles and fixed phrases against it through the same matching function, and
 * fills the lists and flags that the scope covers. The other methods derive their answers from
 * those fields, so the order in which the lists are joined also decides which action becomes the
 * fallback selection.
 */
#include "Features/Layouts/LayoutSearchResults.h"

#include "Features/Layouts/LayoutCatalog.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace Vorazar {

namespace {

using Scope = LayoutSearchResults::Scope;

// Search phrases for each option row. One hit is enough to keep the row, so a synonym added here
// widens the search without touching the logic.
constexpr const char16_t *spacingPhrases[] = {u"Gap between windows", u"spacing", u"margin"};
constexpr const char16_t *tiledWindowPhrases[] = {u"Windows to arrange", u"maximum tiled windows", u"frontmost windows",
                                                  u"tiling layout"};
constexpr const char16_t *arrowKeyPhrases[] = {u"Split shortcut behavior", u"Half width", u"Cycle widths",
                                               u"Cycle split widths", u"left right arrow shortcuts"};

template <std::size_t N>
bool anyPhraseHits(const char16_t *const (&phrases)[N], const QString &query)
{
    // The phrase must contain the query, not the reverse: "wid" hits "Half width", while a query
    // longer than every phrase hits none.
    for (const char16_t *phrase : phrases) {
        if (LayoutSearchResults::matches(QString::fromUtf16(phrase), query))
            return true;
    }
    return false;
}

} // namespace

LayoutSearchResults::LayoutSearchResults(const QString &searchText, Scope scope)
{
    const QString trimmed = query(searchText);
    if (scope != Scope::tiling) {
        for (const auto row : LayoutCatalog::gridRows) {
            QList<WindowAction> kept;
            for (const WindowAction action : row) {
                if (matches(title(action), trimmed))
                    kept << action;
            }
            // A row without matches is dropped entirely, so indexes here need not agree with those
            // of the catalog's rows.
            if (!kept.isEmpty())
                gridRows << kept;
        }
        for (const WindowAction action : LayoutCatalog::workspaceActions) {
            if (matches(title(action), trimmed))
                workspaceActions << action;
        }
    }
    if (scope != Scope::layouts) {
        // The full title ("Tile in Columns"), not the tile's short one.
        for (const WindowTilingArrangement arrangement : allWindowTilingArrangements) {
            if (matches(title(action(arrangement)), trimmed))
                arrangements << arrangement;
        }
    }
    // An empty query keeps every option row of the scope, just as it matches every title.
    const bool empty = trimmed.isEmpty();
    // Flags that a scope does not set keep their default of false, so the spacing options can
    // appear only in the scope that shows the whole page.
    switch (scope) {
    case Scope::all:
        includesSpacingOptions = empty || anyPhraseHits(spacingPhrases, trimmed);
        includesTiledWindowOptions = empty || anyPhraseHits(tiledWindowPhrases, trimmed);
        includesArrowKeyOptions = empty || anyPhraseHits(arrowKeyPhrases, trimmed);
        break;
    case Scope::layouts:
        includesArrowKeyOptions = empty || anyPhraseHits(arrowKeyPhrases, trimmed);
        break;
    case Scope::tiling:
        includesTiledWindowOptions = empty || anyPhraseHits(tiledWindowPhrases, trimmed);
        break;
    }
}

bool LayoutSearchResults::isEmpty() const
{
    return gridRows.isEmpty() && arrangements.isEmpty() && workspaceActions.isEmpty() && !includesSpacingOptions
        && !includesTiledWindowOptions && !includesArrowKeyOptions;
}

QList<WindowAction> LayoutSearchResults::visibleActions() const
{
    // This order must follow the order on the page, because selectedAction falls back to the first
    // entry.
    QList<WindowAction> visible;
    for (const auto &row : gridRows)
        visible << row;
    for (const WindowTilingArrangement arrangement : arrangements)
        visible << action(arrangement);
    visible << workspaceActions;
    return visible;
}

std::optional<WindowAction> LayoutSearchResults::selectedAction(std::optional<WindowAction> current) const
{
    const QList<WindowAction> visible = visibleActions();
    // A selection survives a changed query as long as its action still matches; once filtered out,
    // it gives way to the first visible action.
    if (current && visible.contains(*current))
        return current;
    if (visible.isEmpty())
        return std::nullopt;
    return visible.first();
}

QString LayoutSearchResults::query(const QString &searchText) { return searchText.trimmed(); }

bool LayoutSearchResults::matches(const QString &text, const QString &query)
{
    if (query.isEmpty())
        return true;
    // Both sides are lowered by the same locale, so letters with language-specific case rules
    // still compare alike.
    const QLocale locale;
    return locale.toLower(text).contains(locale.toLower(query));
}

QString toString(LayoutSearchResults::Scope scope)
{
    switch (scope) {
    case Scope::all:
        return QStringLiteral("all");
    case Scope::layouts:
        return QStringLiteral("layouts");
    case Scope::tiling:
        return QStringLiteral("tiling");
    }
    // Reached only by a value outside the enum.
    return {};
}

void PrintTo(LayoutSearchResults::Scope scope, std::ostream *os) { *os << toString(scope).toStdString(); }

} // namespace Vorazar
