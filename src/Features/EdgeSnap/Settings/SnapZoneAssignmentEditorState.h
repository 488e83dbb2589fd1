#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"
#include "Features/Layouts/WindowAction.h"

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace Vorazar {

// What the zone editor browses and previews, apart from its widgets: the mode and family
// pickers, the choice tiles a zone offers, and the hover and keyboard previews with the
// reactions between them. The saved assignment is only mirrored here; writing it is the
// editor's binding's job.
class SnapZoneAssignmentEditorState {
public:
    enum class Mode {
        layout,
        split,
        off,
    };

    enum class Family {
        basic,
        thirds,
        quarters,
    };

    struct ChoicePreview {
        QString choice; // the storage value of the previewed tile
        WindowAction action;
        bool operator==(const ChoicePreview &) const = default;
    };

    // One choice tile.
    struct Choice {
        EdgeSnapZoneAssignment assignment;
        QString title;
        QList<WindowAction> actions;
        QString identifier;
        QString scrollIdentifier;
    };

    SnapZoneAssignmentEditorState(EdgeSnapZone zone, EdgeSnapZoneAssignment saved);

    static QString text(Mode mode);
    static QString text(Family family);
    static QList<QList<WindowAction>> rows(Family family);
    static Mode mode(const EdgeSnapZoneAssignment &assignment);
    static Family family(const EdgeSnapZoneAssignment &assignment);
    // The mode picker's segments: "By drop position" only where the zone offers a split.
    static QList<Mode> modes(EdgeSnapZone zone);
    static Choice choice(EdgeSnapZone zone, const EdgeSnapZoneAssignment &assignment, QList<WindowAction> actions);
    // The tile rows of a mode: the family's rows, one row of the zone's splits, or none.
    static QList<QList<Choice>> choiceRows(EdgeSnapZone zone, Mode mode, Family family);
    // Horizontal on the top and bottom edges, vertical elsewhere.
    static Qt::Orientation segmentAxis(EdgeSnapZone zone);
    // -1 or +1 for the two arrows along `axis`, none for any other key.
    static std::optional<int> arrowStep(Qt::Orientation axis, int key);
    // The segment under x of a tile `width` wide with `count` segments.
    static int hoveredSegment(double x, double width, int count);

    static QString modeCaption();
    static QString splitCaption(EdgeSnapZone zone);
    static QString hint();
    static QString offNotice(EdgeSnapZone zone);
    // "Zone is off" while off, else "Turn off " and the zone's title in lower case.
    static QString turnOffTitle(EdgeSnapZone zone, const EdgeSnapZoneAssignment &saved);
    static QString helpText(const QString &title, bool selected);

    EdgeSnapZone zone() const { return m_zone; }
    const EdgeSnapZoneAssignment &saved() const { return m_saved; }
    Mode mode() const { return m_mode; }
    Family family() const { return m_family; }
    const std::optional<QString> &focusedChoice() const { return m_focusedChoice; }
    const std::optional<ChoicePreview> &hoveredPreview() const { return m_hoveredPreview; }
    const std::optional<ChoicePreview> &keyboardPreview() const { return m_keyboardPreview; }

    std::optional<ChoicePreview> activePreview() const;
    // The active preview's action when that preview belongs to the tile `identifier`.
    std::optional<WindowAction> previewAction(const QString &identifier) const;

    void setMode(Mode mode);
    void setFamily(Family family);
    void setFocusedChoice(std::optional<QString> identifier);
    // The binding's value changed (a selection, the turn-off button or the store).
    void setSaved(const EdgeSnapZoneAssignment &saved);
    void movePreview(const EdgeSnapZoneAssignment &assignment, const QList<WindowAction> &actions, int step);
    void hoverPreview(const EdgeSnapZoneAssignment &assignment, std::optional<WindowAction> action);
    void clearPreview();

private:
    EdgeSnapZone m_zone;
    EdgeSnapZoneAssignment m_saved;
    Mode m_mode;
    Family m_family;
    std::optional<QString> m_focusedChoice;
    std::optional<ChoicePreview> m_hoveredPreview;
    std::optional<ChoicePreview> m_keyboardPreview;
};

QString toString(SnapZoneAssignmentEditorState::Mode mode);
QString toString(SnapZoneAssignmentEditorState::Family family);

} // namespace Vorazar
