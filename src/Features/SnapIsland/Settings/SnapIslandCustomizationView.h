#pragma once

#include "Features/SnapIsland/Settings/SnapIslandPageBindings.h"
#include "Features/SnapIsland/Settings/SnapIslandPositionPicker.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Subscription.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace Vorazar {

class PreferencesStore;
class Scheduler;
class SettingsChoicePicker;
class SettingsDisclosureGroup;
class SnapIslandActivationSlider;
class SnapIslandSelectionControls;

// One layout of the island in the editor: its position, glyph, checkmark and title. Plain Space
// or Return select it (Return also asks for the position pop-up); other keys pass on.
class SnapIslandLayoutTile : public QAbstractButton {
public:
    SnapIslandLayoutTile(WindowAction action, int position, int count, bool selected, InterfaceContrast contrast,
                         std::function<void()> select, std::function<void()> editPosition, QWidget *parent = nullptr);

    WindowAction action() const { return m_action; }
    bool isSelectedTile() const { return m_selected; }
    void setSelectedTile(bool selected);
    double borderOpacity() const;
    double borderWidth() const { return m_selected ? 2 : 1; }
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    WindowAction m_action;
    bool m_selected;
    InterfaceContrast m_contrast;
    QLabel *m_checkmark;
    std::function<void()> m_select;
    std::function<void()> m_editPosition;
};

// The Snap Island page's editor of the island: which layouts and in which order, tile size,
// placement and the activation area. Every change replaces the whole stored configuration.
class SnapIslandCustomizationView
    : public QWidget
    , public SettingsBoundView {
public:
    struct Services {
        PreferencesStore &preferences;
        // Runs the position pop-up's motion.
        Scheduler &scheduler;
        // The page's selection, removal and focus requests.
        SnapIslandPageBindings page;
    };

    // With `inPractice` the selection controls sit in the editing area.
    SnapIslandCustomizationView(Services services, const SettingsEnvironment &environment, QWidget *parent = nullptr,
                                bool inPractice = false);
    ~SnapIslandCustomizationView() override;

    void refresh() override;

    void add(WindowAction action);
    void restoreLayouts(); // the confirmed restore

    SettingsDisclosureGroup &editingArea() const { return *m_disclosure; }
    QString editingTitle() const;
    QToolButton &addMenuButton() const { return *m_addButton; }
    QMenu &addMenu() const { return *m_addMenu; }
    QPushButton &restoreLayoutsButton() const { return *m_restoreLayouts; }
    QMessageBox *restoreConfirmation() const { return m_confirmation; }
    QList<SnapIslandLayoutTile *> tiles() const { return m_tiles; }
    SnapIslandSelectionControls *selectionControls() const { return m_selectionControls; }
    SettingsChoicePicker &tileSizePicker() const { return *m_tileSize; }
    SettingsChoicePicker &placementPicker() const { return *m_placement; }
    QPushButton &restoreAppearanceButton() const { return *m_restoreAppearance; }
    QWidget &activationArea() const { return *m_activationArea; }
    SettingsChoicePicker &notchedDisplaysPicker() const { return *m_notchedDisplays; }
    QLabel &notchedDisplaysNote() const { return *m_notchedDisplaysNote; }
    QLabel &activationHint() const { return *m_activationHint; }
    SnapIslandActivationSlider &widthSlider() const { return *m_width; }
    SnapIslandActivationSlider &depthSlider() const { return *m_depth; }
    QPushButton &restoreActivationButton() const { return *m_restoreActivation; }

private:
    SnapIslandConfiguration configuration() const;
    void write(const SnapIslandConfiguration &configuration);
    void showRestoreConfirmation();
    QWidget *makeAppearance();
    QWidget *makeActivation();
    // Its range comes from the title (see SnapIslandActivationDraft).
    SnapIslandActivationSlider *activationSlider(const QString &title, double SnapIslandConfiguration::*field,
                                                 double step);

    SnapIslandPageBindings m_bindings;
    PreferencesStore &m_preferences;
    SettingsEnvironment m_environment;
    SettingsDisclosureGroup *m_disclosure;
    // The editing area was opened or closed here and the binding not written yet: a refresh
    // in between leaves the area as the user left it.
    int m_editingWritesPending = 0;
    QLabel *m_editingTitle;
    QToolButton *m_addButton;
    QMenu *m_addMenu;
    QPushButton *m_restoreLayouts;
    QPointer<QMessageBox> m_confirmation;
    SnapIslandSelectionControls *m_selectionControls = nullptr;
    QWidget *m_tileGrid;
    QList<SnapIslandLayoutTile *> m_tiles;
    SettingsChoicePicker *m_tileSize;
    SettingsChoicePicker *m_placement;
    QPushButton *m_restoreAppearance;
    QWidget *m_placementDivider;
    QWidget *m_activationArea;
    SettingsChoicePicker *m_notchedDisplays;
    QWidget *m_notchedDisplaysDivider;
    QLabel *m_notchedDisplaysNote;
    QLabel *m_activationHint;
    SnapIslandActivationSlider *m_width;
    SnapIslandActivationSlider *m_depth;
    QPushButton *m_restoreActivation;
    // The latest published values: subscribers hear of a change before the store holds it.
    SnapIslandConfiguration m_configuration;
    bool m_nearNotch = false;
    bool m_onlyNotchedDisplays = false;
    Subscription m_configurationChanges;
    Subscription m_nearNotchChanges;
    Subscription m_onlyNotchedDisplaysChanges;
};

} // namespace Vorazar
