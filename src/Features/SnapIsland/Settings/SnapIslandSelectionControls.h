#pragma once

#include "Features/SnapIsland/Settings/SnapIslandPageBindings.h"
#include "Features/SnapIsland/Settings/SnapIslandPositionPicker.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Subscription.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Vorazar {

class PreferencesStore;
class Scheduler;

// The selected island layout: its position pop-up, "Remove", and "Undo" for the last removal.
// Keeps no state: the selection and the removal are the page's, the configuration the store's.
class SnapIslandSelectionControls
    : public QWidget
    , public SettingsBoundView {
public:
    struct Services {
        PreferencesStore &preferences;
        // Runs the position pop-up's motion.
        Scheduler &scheduler;
        // The page's selection and removal.
        SnapIslandPageBindings page;
    };

    SnapIslandSelectionControls(Services services, const SettingsEnvironment &environment, QWidget *parent = nullptr,
                                PositionPopUpFocus focus = PositionPopUpFocus::standard());

    void refresh() override;

protected:
    void changeEvent(QEvent *event) override;

public:
    void move(int index);
    void remove();
    void undo();

    QString selectedTitle() const;
    PositionPopUpButton *positionButton() const { return m_position; }
    QPushButton *removeButton() const { return m_remove; }
    QWidget *undoRow() const { return m_undoRow; }
    QString undoText() const;
    QPushButton *undoButton() const { return m_undo; }

private:
    WindowAction selection() const;

    SnapIslandPageBindings m_bindings;
    PreferencesStore &m_preferences;
    SettingsEnvironment m_environment;
    QWidget *m_labelHolder;
    QWidget *m_label = nullptr;
    std::optional<WindowAction> m_labelAction;
    PositionPopUpButton *m_position;
    QPushButton *m_remove;
    QWidget *m_undoRow;
    QLabel *m_undoText;
    QPushButton *m_undo;
    SnapIslandConfiguration m_configuration; // the latest published, ahead of the store
    Subscription m_configurationChanges;
};

} // namespace Vorazar
