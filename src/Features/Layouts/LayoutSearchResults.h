#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// What the Layouts and Multi-window Tiling pages show for a search text: the matching actions in
// catalog order and which option rows stay. Built afresh for every draw; holds no state.
struct LayoutSearchResults {
    enum class Scope {
        all, // the whole page
        layouts, // the layout grid and the workspace actions
        tiling, // the tiling arrangements
    };

    LayoutSearchResults(const QString &searchText, Scope scope);

    // Rows of the layout grid that keep an action, each with only its matching actions.
    QList<QList<WindowAction>> gridRows;
    QList<WindowTilingArrangement> arrangements;
    QList<WindowAction> workspaceActions;
    bool includesSpacingOptions = false; // "Gap between windows"
    bool includesTiledWindowOptions = false; // "Windows to arrange"
    bool includesArrowKeyOptions = false; // "Split shortcut behavior"

    bool isEmpty() const;
    // The visible actions: the grid row by row, the arrangements' tiling actions, the workspace.
    QList<WindowAction> visibleActions() const;
    // `current` while it is visible, else the first visible action, else none.
    std::optional<WindowAction> selectedAction(std::optional<WindowAction> current) const;

    // The text trimmed at both ends; inner spaces stay, the query is never split into words.
    static QString query(const QString &searchText);
    // `text` contains the whole query, case-insensitively under the current locale (accents
    // count); an empty query matches everything.
    static bool matches(const QString &text, const QString &query);

    bool operator==(const LayoutSearchResults &) const = default;
};

QString toString(LayoutSearchResults::Scope scope);
void PrintTo(LayoutSearchResults::Scope scope, std::ostream *os);

} // namespace Vorazar
