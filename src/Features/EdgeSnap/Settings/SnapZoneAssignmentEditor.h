#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"
#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditorState.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Shared/Interface/InterfaceContrast.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Vorazar {

class SnapAssignmentChoice;

// A row of exclusive segments under an accessible label.
class SnapZoneSegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SnapZoneSegmentedPicker(const QString &label, const QStringList &segments, int current,
                            std::function<void(int)> onChange, QWidget *parent = nullptr);

    QStringList segments() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QAbstractButton *segment(int index) const;

private:
    QButtonGroup *m_group;
    std::function<void(int)> m_onChange;
};

// Edits what one Edge Snap zone does: a mode picker ("Single layout", "By drop position", "Off"),
// then the browsed mode's tiles or the turn-off button. Browsing writes nothing; a tile or the
// button writes through `assignment`. `preview` hears the previewed action on every change.
class SnapZoneAssignmentEditor : public QWidget {
    Q_OBJECT
public:
    using Mode = SnapZoneAssignmentEditorState::Mode;
    using Family = SnapZoneAssignmentEditorState::Family;

    SnapZoneAssignmentEditor(EdgeSnapZone zone, SettingsBinding<EdgeSnapZoneAssignment> assignment,
                             std::function<void(std::optional<WindowAction>)> preview, QWidget *parent = nullptr);
    ~SnapZoneAssignmentEditor() override;

    EdgeSnapZone zone() const { return m_state.zone(); }
    const SnapZoneAssignmentEditorState &state() const { return m_state; }
    // Reads the binding again: a changed saved assignment shows its mode and family.
    void refresh();
    void setContrast(InterfaceContrast contrast);
    // Stops reporting previews: the pane is replacing this editor.
    void detach();

    void setMode(Mode mode);
    void setFamily(Family family);

    SnapZoneSegmentedPicker &modePicker() const { return *m_modePicker; }
    // None outside "Single layout".
    SnapZoneSegmentedPicker *familyPicker() const { return m_familyPicker; }
    QList<SnapAssignmentChoice *> choices() const { return m_choices; }
    SnapAssignmentChoice *choice(const QString &identifier) const;
    // None outside "Off".
    QPushButton *turnOffButton() const { return m_turnOffButton; }
    QLabel *offNotice() const { return m_offNotice; }
    QLabel *splitCaption() const { return m_splitCaption; }
    QLabel &hint() const { return *m_hint; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void select(const EdgeSnapZoneAssignment &assignment);
    void focusChanged(const QString &identifier, bool focused);
    // After every change of the state: the content, the tiles, focus and the preview report.
    void apply();
    void rebuildContent();
    void refreshChoices();

    SettingsBinding<EdgeSnapZoneAssignment> m_assignment;
    std::function<void(std::optional<WindowAction>)> m_preview;
    SnapZoneAssignmentEditorState m_state;
    InterfaceContrast m_contrast;
    std::optional<WindowAction> m_reported;
    std::optional<std::pair<Mode, Family>> m_builtFor;
    bool m_applying = false;

    SnapZoneSegmentedPicker *m_modePicker;
    QVBoxLayout *m_contentLayout;
    QWidget *m_content = nullptr;
    SnapZoneSegmentedPicker *m_familyPicker = nullptr;
    QList<SnapAssignmentChoice *> m_choices;
    QPushButton *m_turnOffButton = nullptr;
    QLabel *m_offNotice = nullptr;
    QLabel *m_splitCaption = nullptr;
    QLabel *m_hint;
};

} // namespace Vorazar
