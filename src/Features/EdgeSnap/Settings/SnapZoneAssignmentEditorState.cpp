/*
 * Works out which tiles the zone editor offers and which single action it previews, with no widget
 * involved. The saved assignment sets the starting mode and family, choiceRows turns those into
 * tiles, and a tile is known by the storage value of its assignment. Focus, hover and arrow keys
 * feed three optional fields, and activePreview resolves them on each call, so the resolved
 * preview is never stored and cannot go stale. Changing the mode or family drops all three, while
 * a new saved assignment drops only the keyboard preview. Arrow steps count only after
 * setFocusedChoice has named the same tile.
 */
#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditorState.h"

#include "Features/EdgeSnap/EdgeSnapSplit.h"
#include "Features/Layouts/LayoutCatalog.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

using EditorState = SnapZoneAssignmentEditorState;

// Copies the actions, so the returned list does not depend on the span's storage.
QList<WindowAction> listOf(std::span<const WindowAction> actions)
{
    return QList<WindowAction>(actions.begin(), actions.end());
}

// This is also the search order of family(): an action listed by two families resolves to the
// earlier one. A family left out here is never found for a saved action.
constexpr std::array editorFamilies{EditorState::Family::basic, EditorState::Family::thirds,
                                    EditorState::Family::quarters};

// Expects a corner. Whatever edge() does not report as left is named after the right zone, so a
// top left corner yields the left zone's title in lower case.
QString sideEdgeTitle(EdgeSnapZone corner)
{
    return title(edge(corner) == EdgeSnapEdge::left ? EdgeSnapZone::left : EdgeSnapZone::right).toLower();
}

bool isTopOrBottom(EdgeSnapZone zone) { return zone == EdgeSnapZone::top || zone == EdgeSnapZone::bottom; }

} // namespace

// Mode and family are read from the parameter, not from m_saved, so they do not depend on the
// order in which the members are declared.
SnapZoneAssignmentEditorState::SnapZoneAssignmentEditorState(EdgeSnapZone zone, EdgeSnapZoneAssignment saved)
    : m_zone(zone)
    , m_saved(saved)
    , m_mode(mode(saved))
    , m_family(family(saved))
{
}

QString SnapZoneAssignmentEditorState::text(Mode mode)
{
    switch (mode) {
    case Mode::layout:
        return QStringLiteral("Single layout");
    case Mode::split:
        return QStringLiteral("By drop position");
    case Mode::off:
        return QStringLiteral("Off");
    }
    // Reached only by a value outside the enum. With no default case, the compiler can warn when a
    // new mode lacks a text.
    return {};
}

QString SnapZoneAssignmentEditorState::text(Family family)
{
    switch (family) {
    case Family::basic:
        return QStringLiteral("Halves & corners");
    case Family::thirds:
        return QStringLiteral("Thirds");
    case Family::quarters:
        return QStringLiteral("Quarters");
    }
    return {};
}

QList<QList<WindowAction>> SnapZoneAssignmentEditorState::rows(Family family)
{
    switch (family) {
    case Family::basic:
        // The rows are taken by index, so the grid must keep at least two, and their order there
        // is the order of the tiles.
        return {listOf(LayoutCatalog::gridRows[0]), listOf(LayoutCatalog::gridRows[1])};
    case Family::thirds:
        return {listOf(LayoutCatalog::thirdActions), listOf(LayoutCatalog::twoThirdActions)};
    case Family::quarters:
        return {listOf(LayoutCatalog::quarterActions), listOf(LayoutCatalog::threeQuarterActions)};
    }
    return {};
}

SnapZoneAssignmentEditorState::Mode SnapZoneAssignmentEditorState::mode(const EdgeSnapZoneAssignment &assignment)
{
    switch (assignment.kind()) {
    case EdgeSnapZoneAssignment::Kind::layout:
        return Mode::layout;
    case EdgeSnapZoneAssignment::Kind::split:
        return Mode::split;
    case EdgeSnapZoneAssignment::Kind::off:
        return Mode::off;
    }
    return Mode::layout;
}

SnapZoneAssignmentEditorState::Family SnapZoneAssignmentEditorState::family(const EdgeSnapZoneAssignment &assignment)
{
    // An assignment with no layout action has no family of its own, so the picker starts on basic.
    const auto action = assignment.layoutAction();
    if (!action)
        return Family::basic;
    for (const Family f : editorFamilies) {
        for (const auto &row : rows(f))
            if (row.contains(*action))
                return f;
    }
    // An action that no family lists also opens on basic, where no tile then matches it.
    return Family::basic;
}

QList<SnapZoneAssignmentEditorState::Mode> SnapZoneAssignmentEditorState::modes(EdgeSnapZone zone)
{
    // Without a split the mode is left out altogether, since choiceRows would have no tile to show
    // for it.
    if (availableSplits(zone).isEmpty())
        return {Mode::layout, Mode::off};
    return {Mode::layout, Mode::split, Mode::off};
}

SnapZoneAssignmentEditorState::Choice SnapZoneAssignmentEditorState::choice(EdgeSnapZone zone,
                                                                            const EdgeSnapZoneAssignment &assignment,
                                                                            QList<WindowAction> actions)
{
    const QString identifier = assignment.storageValue();
    // The zone is part of the scroll identifier because two zones can offer the same assignment,
    // whose storage value alone would not tell their tiles apart.
    return {assignment, assignment.title(), std::move(actions), identifier,
            QStringLiteral("edge-snap-") + rawValue(zone) + QLatin1Char('-') + identifier};
}

QList<QList<SnapZoneAssignmentEditorState::Choice>> SnapZoneAssignmentEditorState::choiceRows(EdgeSnapZone zone,
                                                                                              Mode mode, Family family)
{
    QList<QList<Choice>> result;
    switch (mode) {
    case Mode::layout:
        for (const auto &row : rows(family)) {
            QList<Choice> tiles;
            // Each layout tile carries exactly one action, so arrow steps on it always land on
            // that action.
            for (const WindowAction action : row)
                tiles << choice(zone, EdgeSnapZoneAssignment::layout(action), {action});
            result << tiles;
        }
        break;
    case Mode::split: {
        QList<Choice> tiles;
        // A split with no segments for this zone still becomes a tile, but with an empty action
        // list, which movePreview ignores.
        for (const EdgeSnapSplit split : availableSplits(zone))
            tiles << choice(zone, EdgeSnapZoneAssignment::split(split),
                            segments(split, zone).value_or(QList<WindowAction>{}));
        // Keeps "no tiles" as an empty result instead of one empty row.
        if (!tiles.isEmpty())
            result << tiles;
        break;
    }
    case Mode::off:
        break;
    }
    return result;
}

Qt::Orientation SnapZoneAssignmentEditorState::segmentAxis(EdgeSnapZone zone)
{
    return isTopOrBottom(zone) ? Qt::Horizontal : Qt::Vertical;
}

// An arrow across the axis is no step either: on a horizontal axis Left gives -1, Right gives +1
// and Up gives none.
std::optional<int> SnapZoneAssignmentEditorState::arrowStep(Qt::Orientation axis, int key)
{
    if (axis == Qt::Horizontal) {
        if (key == Qt::Key_Left)
            return -1;
        if (key == Qt::Key_Right)
            return 1;
    } else {
        if (key == Qt::Key_Up)
            return -1;
        if (key == Qt::Key_Down)
            return 1;
    }
    return std::nullopt;
}

int SnapZoneAssignmentEditorState::hoveredSegment(double x, double width, int count)
{
    // Clamping keeps a pointer just outside the tile on its nearest end: with a width of 200, x =
    // 150 gives 0.75 and x = -5 gives 0. A width of zero counts as 0 and avoids the division.
    const double fraction = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return segmentIndex(fraction, count);
}

QString SnapZoneAssignmentEditorState::modeCaption()
{
    return QStringLiteral("Browsing keeps the saved assignment. Select a layout or turn the zone off below.");
}

QString SnapZoneAssignmentEditorState::splitCaption(EdgeSnapZone zone)
{
    if (isTopOrBottom(zone))
        return QStringLiteral("Drop farther left or right to choose a segment. Use Left/Right on a focused choice to "
                              "preview each segment.");
    return QStringLiteral(
        "Drop higher or lower to choose a segment. Use Up/Down on a focused choice to preview each segment.");
}

QString SnapZoneAssignmentEditorState::hint()
{
    return QStringLiteral("Hover or focus a choice to preview. Click or press Space to save.");
}

QString SnapZoneAssignmentEditorState::offNotice(EdgeSnapZone zone)
{
    if (!isCorner(zone))
        return QStringLiteral("Turning off this edge stops it from snapping windows. Adjacent corners keep their own "
                              "assignments.");
    // Edges have already returned, so a zone that is not a top corner must be a bottom one here.
    const bool top = zone == EdgeSnapZone::topLeft || zone == EdgeSnapZone::topRight;
    return QStringLiteral("If turned off, the ") + sideEdgeTitle(zone)
        + QStringLiteral(" takes over. If it is also off, the ")
        + (top ? QStringLiteral("top") : QStringLiteral("bottom"))
        + QStringLiteral(" edge can still snap within its trigger strip.");
}

QString SnapZoneAssignmentEditorState::turnOffTitle(EdgeSnapZone zone, const EdgeSnapZoneAssignment &saved)
{
    if (saved.kind() == EdgeSnapZoneAssignment::Kind::off)
        return QStringLiteral("Zone is off");
    return QStringLiteral("Turn off ") + title(zone).toLower();
}

QString SnapZoneAssignmentEditorState::helpText(const QString &title, bool selected)
{
    if (selected)
        return title + QStringLiteral(" is saved for this zone.");
    return QStringLiteral("Select to save ") + title + QStringLiteral(" for this zone.");
}

// Hover outranks the keyboard, and the keyboard outranks plain focus. At most one preview comes
// out, even when one tile is focused and another is hovered.
std::optional<SnapZoneAssignmentEditorState::ChoicePreview> SnapZoneAssignmentEditorState::activePreview() const
{
    if (m_hoveredPreview)
        return m_hoveredPreview;
    if (!m_focusedChoice)
        return std::nullopt;
    // An arrow step is tested before the saved tile is ruled out, so the segments of the saved
    // split can still be stepped through.
    if (m_keyboardPreview && m_keyboardPreview->choice == *m_focusedChoice)
        return m_keyboardPreview;
    // Focus alone on the saved tile previews nothing, because that choice is already in force.
    if (*m_focusedChoice == m_saved.storageValue())
        return std::nullopt;
    // Only the identifier of the focused tile is kept, so the assignment is parsed back from it.
    // Text that does not parse for this zone gives no preview.
    const auto focused = EdgeSnapZoneAssignment::fromStorageValue(*m_focusedChoice, m_zone);
    if (!focused)
        return std::nullopt;
    // A layout's one action or a split's first segment on this zone; off has none.
    const auto first = focused->action(m_zone, 0);
    if (!first)
        return std::nullopt;
    return ChoicePreview{*m_focusedChoice, *first};
}

std::optional<WindowAction> SnapZoneAssignmentEditorState::previewAction(const QString &identifier) const
{
    // A focused tile gets none here while the pointer previews another tile.
    const auto active = activePreview();
    if (active && active->choice == identifier)
        return active->action;
    return std::nullopt;
}

void SnapZoneAssignmentEditorState::setMode(Mode mode)
{
    // Picking the current mode again must not cost the user the focus and preview they have.
    if (mode == m_mode)
        return;
    m_mode = mode;
    clearPreview();
}

void SnapZoneAssignmentEditorState::setFamily(Family family)
{
    if (family == m_family)
        return;
    m_family = family;
    clearPreview();
}

void SnapZoneAssignmentEditorState::setFocusedChoice(std::optional<QString> identifier)
{
    if (identifier == m_focusedChoice)
        return;
    m_focusedChoice = std::move(identifier);
    // An empty focus compares unequal to any identifier, so losing focus also ends the keyboard
    // preview.
    if (m_keyboardPreview && m_keyboardPreview->choice != m_focusedChoice)
        m_keyboardPreview.reset();
    // Moving focus to another tile overrides the pointer, but losing focus altogether leaves the
    // hover preview alone.
    if (m_focusedChoice && m_hoveredPreview && m_hoveredPreview->choice != *m_focusedChoice)
        m_hoveredPreview.reset();
}

void SnapZoneAssignmentEditorState::setSaved(const EdgeSnapZoneAssignment &saved)
{
    // An unchanged value returns early, so reading the binding again does not pull the user out of
    // the mode or family being browsed.
    if (saved == m_saved)
        return;
    m_saved = saved;
    m_mode = mode(saved);
    m_family = family(saved);
    // Without this, a tile saved after an arrow step would keep its keyboard preview, as
    // activePreview tests that before the saved rule. Focus and hover stay as they are.
    m_keyboardPreview.reset();
}

void SnapZoneAssignmentEditorState::movePreview(const EdgeSnapZoneAssignment &assignment,
                                                const QList<WindowAction> &actions, int step)
{
    const QString identifier = assignment.storageValue();
    // No focus is unequal to the identifier too, so steps for an unfocused tile are dropped. The
    // empty check keeps the index below in range.
    if (m_focusedChoice != identifier || actions.isEmpty())
        return;
    const int last = int(actions.size()) - 1;
    // With nothing previewed on this tile, a forward step enters at the first action and a
    // backward step at the last. This is the case for the saved tile when it has only focus.
    int next = step > 0 ? 0 : last;
    const auto active = activePreview();
    if (active && active->choice == identifier) {
        // Steps stop at the ends and do not wrap: with three actions, +1 from index 1 gives 2, and
        // another +1 stays at 2. On an unsaved split, focus already previews the first segment, so
        // the first forward step goes to the second.
        if (const auto current = actions.indexOf(active->action); current >= 0)
            next = std::clamp(int(current) + step, 0, last);
    }
    m_keyboardPreview = ChoicePreview{identifier, actions[next]};
    // Hover ranks above the keyboard in activePreview, so the step would stay hidden if it were
    // kept.
    m_hoveredPreview.reset();
}

void SnapZoneAssignmentEditorState::hoverPreview(const EdgeSnapZoneAssignment &assignment,
                                                 std::optional<WindowAction> action)
{
    const QString identifier = assignment.storageValue();
    if (action) {
        // The keyboard preview is left in place and shows again once the pointer leaves.
        m_hoveredPreview = ChoicePreview{identifier, *action};
        return;
    }
    // Only the tile that owns the hover may end it, so a late leave from the old tile cannot wipe
    // the preview of the one just entered.
    if (m_hoveredPreview && m_hoveredPreview->choice == identifier)
        m_hoveredPreview.reset();
}

void SnapZoneAssignmentEditorState::clearPreview()
{
    // Focus is forgotten as well, so movePreview does nothing until a tile reports focus again.
    m_focusedChoice.reset();
    m_hoveredPreview.reset();
    m_keyboardPreview.reset();
}

QString toString(SnapZoneAssignmentEditorState::Mode mode) { return SnapZoneAssignmentEditorState::text(mode); }

QString toString(SnapZoneAssignmentEditorState::Family family) { return SnapZoneAssignmentEditorState::text(family); }

} // namespace Vorazar
