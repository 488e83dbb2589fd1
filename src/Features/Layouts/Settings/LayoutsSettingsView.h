#pragma once

#include "Features/Layouts/LayoutSearchResults.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Shortcuts/RivalShortcutDetector.h"
#include "Features/Shortcuts/ShortcutPreset.h"
#include "Features/Shortcuts/SystemShortcut.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Shared/Subscription.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class CatalogTile;
class CompactLayoutInspector;
class DisplayPreview;
class PracticeDesktopInvitation;
class PreferencesStore;
class RivalAppConflictRow;
class SelectionDetail;
class SettingsDisclosureGroup;
class SystemShortcutConflictRow;
struct SettingsPageServices;
class SettingsChoicePicker;
class SettingsGroup;
class SettingsSearchField;
class TuningSlider;
class WindowSpacingSettings;
class WorkspaceActionPreview;

// The Layouts page (scope `layouts`) and the Multi-window Tiling page (scope `tiling`): a
// searchable catalog of tiles, one per action with its shortcut, the selection's shortcut in the
// inspector under the page, the shared window gap, and the split-shortcut option or the number of
// windows to arrange. In practice form (the recorders' context carries a practice context) the
// selection shows inline above its group's tiles, and every pick is performed on the sample
// windows.
class LayoutsSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    using Scope = LayoutSearchResults::Scope;

    struct Services {
        PreferencesStore &preferences;
        Scheduler &scheduler;
        // What the tiles' and the inspector's key labels are spelled for.
        const Platform::KeyboardLayout &keyboardLayout;
        // Their host is the page's; their practice context makes the practice form.
        ShortcutRecorderContext recorders;
        // The desktop's reduce-motion setting, read when something moves; none: never reduced.
        std::function<bool()> reduceMotion;
        // Where the shortcut checks read the system's shortcuts and the other window managers,
        // and hear of activation, menu and keyboard-layout changes; none: no checks.
        const SettingsPageServices *pageServices = nullptr;
    };

    static const TuningControl &tiledWindowControl();

    LayoutsSettingsView(Services services, const SettingsEnvironment &environment, Scope scope = Scope::layouts,
                        QWidget *parent = nullptr);
    ~LayoutsSettingsView() override;

    Scope scope() const { return m_scope; }
    SettingsSection section() const;
    bool isAvailable() const;
    int tiledWindowCount() const;
    LayoutSearchResults results() const;
    std::optional<WindowAction> effectiveSelection() const;
    std::optional<WindowAction> selectedCatalogAction() const { return m_selectedCatalogAction; }
    std::optional<QUuid> shortcutFocusRequest() const { return m_shortcutFocusRequest; }

    // The one way a tile changes the selection.
    void selectAction(WindowAction action);
    // A tile asks to edit the selection's shortcut: the inspector's recorder takes the focus.
    void requestShortcutEdit();

    // --- Shortcut options and checks ---
    // None of layouts, tiling, the switcher and Mission Control is switched off remotely.
    bool canEditShortcutPresets() const;
    // The menu is on: presets can be edited and no recorder of ours records.
    bool shortcutOptionsEnabled() const;
    std::optional<ShortcutPreset> pendingPreset() const { return m_pendingPreset; }
    bool showsRestoreConfirmation() const { return m_showsRestoreConfirmation; }
    const QList<SystemShortcut> &systemShortcuts() const { return m_systemShortcuts; }
    const QList<RivalAppConflict> &rivalAppConflicts() const { return m_rivalAppConflicts; }
    // The current bindings against the kept system shortcuts.
    QList<SystemShortcutConflict> systemShortcutConflicts() const;
    // Reads the system's shortcuts and the other window managers afresh; `probeAgain` runs the
    // desktop's probe of the combinations other programs hold again, else its kept answer serves.
    void reloadConflicts(bool probeAgain);
    // The menu's items: a preset asks for confirmation, as does restoring the defaults.
    void choosePreset(ShortcutPreset preset);
    void askToRestoreDefaults();
    // The dialogs' destructive buttons; each checks again that presets can be edited.
    void confirmPreset();
    void confirmRestore();

    // --- Inspection ---
    SettingsSearchField &searchField() const { return *m_searchField; }
    CatalogTile *tile(WindowAction action) const { return m_tiles.value(action); }
    // The visible items of the content, in order; the groups by their titles.
    QWidget *invitation() const;
    QWidget &emptySearchGroup() const { return *m_emptyGroup; }
    SettingsGroup *layoutsGroup() const { return m_layoutsGroup; }
    SettingsGroup *arrangementsGroup() const { return m_arrangementsGroup; }
    SettingsGroup *workspaceGroup() const { return m_workspaceGroup; }
    WindowSpacingSettings &windowSpacing() const { return *m_spacing; }
    SettingsGroup *arrowKeysGroup() const { return m_arrowKeysGroup; }
    TuningSlider *tiledWindowSlider() const { return m_tiledWindowSlider; }
    SettingsChoicePicker *splitShortcutPicker() const { return m_splitPicker; }
    // The places of the shortcut options menu and of the shortcut checks group.
    QWidget &shortcutOptionsSlot() const { return *m_optionsSlot; }
    QWidget &shortcutChecksSlot() const { return *m_checksSlot; }
    QToolButton &shortcutOptions() const { return *m_optionsButton; }
    QMenu &shortcutOptionsMenu() const { return *m_optionsMenu; }
    QMenu &shortcutPresetsMenu() const { return *m_presetsMenu; }
    // The open dialogs; null while closed.
    QMessageBox *presetDialog() const { return m_presetDialog; }
    QMessageBox *restoreDialog() const { return m_restoreDialog; }
    SettingsDisclosureGroup &shortcutChecks() const { return *m_checks; }
    QString shortcutChecksCount() const;
    QLabel &shortcutChecksNote() const { return *m_checksNote; }
    const std::vector<SystemShortcutConflictRow *> &systemConflictRows() const { return m_systemRows; }
    const std::vector<RivalAppConflictRow *> &rivalConflictRows() const { return m_rivalRows; }
    // Null in practice form or without a selection.
    CompactLayoutInspector *compactInspector() const { return m_inspector; }
    // The practice form's inline details; null on the ordinary page.
    SelectionDetail *layoutDetail() const { return m_layoutDetail; }
    SelectionDetail *tilingDetail() const { return m_tilingDetail; }
    SelectionDetail *workspaceDetail() const { return m_workspaceDetail; }
    // The family title labels of the visible grid rows.
    QStringList visibleFamilyTitles() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct GridRow {
        QWidget *row;
        QList<WindowAction> actions;
    };

    LayoutsSettingsView(Services services, const SettingsEnvironment &environment, Scope scope, QWidget *content,
                        QWidget *parent);
    void build(QWidget *content, const SettingsEnvironment &environment);
    CatalogTile *makeTile(WindowAction action, const SettingsEnvironment &environment);
    std::function<void()> editRequest();
    void searchTextChanged(const QString &text);
    void focusRequestHandled(QUuid request);
    void render();
    void renderInspector(std::optional<WindowAction> selection);
    bool reducesMotion() const;
    void buildShortcutOptions();
    void buildShortcutChecks();
    void subscribeToChecks();
    void reloadRivals();
    void renderShortcutOptions();
    void renderShortcutChecks();
    void presetDialogFinished(bool confirmed);
    void restoreDialogFinished(bool confirmed);

    Services m_services;
    Scope m_scope;
    SettingsEnvironment m_environment;
    QString m_searchText;
    std::optional<WindowAction> m_selectedCatalogAction;
    std::optional<QUuid> m_shortcutFocusRequest;
    bool m_rendering = false;
    bool m_subscribing = false;
    std::optional<ShortcutPreset> m_pendingPreset;
    bool m_showsRestoreConfirmation = false;
    // The bindings as last published: a subscriber hears a change before the store keeps it.
    WindowActionShortcuts m_shortcuts;
    QList<SystemShortcut> m_systemShortcuts;
    QList<RivalAppConflict> m_rivalAppConflicts;
    QList<SystemShortcutConflict> m_shownSystemConflicts;
    QList<RivalAppConflict> m_shownRivalConflicts;
    std::vector<Subscription> m_checkSubscriptions;

    SettingsSearchField *m_searchField = nullptr;
    PracticeDesktopInvitation *m_invitation = nullptr;
    QWidget *m_emptyGroup = nullptr;
    QLabel *m_emptyTitle = nullptr;
    SettingsGroup *m_layoutsGroup = nullptr;
    SettingsGroup *m_arrangementsGroup = nullptr;
    SettingsGroup *m_workspaceGroup = nullptr;
    QWidget *m_arrangementTiles = nullptr;
    WindowSpacingSettings *m_spacing = nullptr;
    QWidget *m_optionsSlot = nullptr;
    QWidget *m_checksSlot = nullptr;
    QToolButton *m_optionsButton = nullptr;
    QMenu *m_optionsMenu = nullptr;
    QMenu *m_presetsMenu = nullptr;
    QPointer<QMessageBox> m_presetDialog;
    QPointer<QMessageBox> m_restoreDialog;
    SettingsDisclosureGroup *m_checks = nullptr;
    QLabel *m_checksCount = nullptr;
    QLabel *m_checksNote = nullptr;
    QWidget *m_systemRowsBox = nullptr;
    QWidget *m_rivalRowsBox = nullptr;
    std::vector<SystemShortcutConflictRow *> m_systemRows;
    std::vector<RivalAppConflictRow *> m_rivalRows;
    SettingsGroup *m_arrowKeysGroup = nullptr;
    TuningSlider *m_tiledWindowSlider = nullptr;
    SettingsChoicePicker *m_splitPicker = nullptr;
    QList<GridRow> m_gridRows;
    QHash<WindowAction, CatalogTile *> m_tiles;
    CompactLayoutInspector *m_inspector = nullptr;
    SelectionDetail *m_layoutDetail = nullptr;
    QWidget *m_layoutDetailDivider = nullptr;
    DisplayPreview *m_layoutPreview = nullptr;
    SelectionDetail *m_tilingDetail = nullptr;
    QWidget *m_tilingDetailDivider = nullptr;
    DisplayPreview *m_tilingPreview = nullptr;
    SelectionDetail *m_workspaceDetail = nullptr;
    QWidget *m_workspaceDetailDivider = nullptr;
    WorkspaceActionPreview *m_workspacePreview = nullptr;
};

} // namespace Vorazar
