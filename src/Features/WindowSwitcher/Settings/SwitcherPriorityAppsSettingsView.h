#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppLabel.h"
#include "Features/WindowSwitcher/SwitcherPriorityApp.h"
#include "Platform/ApplicationFiles.h"
#include "Shared/Subscription.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

namespace Vorazar {

class PreferencesStore;

// Where a row dropped in the list lands, measured before the move: before the row under the
// pointer, after it when dropped on its lower half or below it, at the end over empty space.
qsizetype switcherPriorityDropDestination(std::optional<qsizetype> row, bool afterRow, qsizetype count);

// The "Priority apps" group of the window switcher's page: the list of priority applications with
// its add menu (running applications, application files), removal and reordering. The list is
// never held here: every edit goes through the store, and every change of the store shows.
class SwitcherPriorityAppsSettingsView
    : public SettingsGroup
    , public SettingsBoundView {
    Q_OBJECT
public:
    struct Services {
        PreferencesStore &preferences;
        Platform::Workspace &workspace;
        // None: "Other App…" is off and icons come from running applications only.
        Platform::ApplicationFiles *applicationFiles = nullptr;
        // Whether the editor may be used (the feature is not switched off remotely); none: always.
        std::function<bool()> isAvailable;
    };

    SwitcherPriorityAppsSettingsView(Services services, const SettingsEnvironment &environment,
                                     QWidget *parent = nullptr);
    ~SwitcherPriorityAppsSettingsView() override;

    // The store's current list.
    QList<SwitcherPriorityApp> apps() const;
    const QList<SwitcherPriorityApp> &runningApps() const { return m_runningApps; }
    const std::optional<QString> &selection() const { return m_selection; }
    // Selects the row with this id (a user's click does the same).
    void setSelection(std::optional<QString> id);
    std::optional<qsizetype> selectedAppIndex() const;
    bool showsAppFiles() const { return m_showsAppFiles; }
    const std::optional<QString> &importMessage() const { return m_importMessage; }

    // The regular applications running now, other than this process, that have an identifier.
    void refreshRunningApps();
    // A running application chosen in the add menu: appended and selected.
    void addRunningApp(const SwitcherPriorityApp &app);
    // "Other App…": opens the application-file chooser, whose answer goes to importApps().
    void showAppFiles();
    void importApps(const Platform::ApplicationFileChoice &choice);
    void move(const SwitcherPriorityApp &app, int offset);
    bool canMoveSelection(int offset) const;
    void moveSelection(int offset);
    void removeSelection();
    // The list's row delete: the entries at these positions go; the selection stays as it is.
    void deleteRows(const QList<qsizetype> &positions);
    // The list's move action (dragging rows).
    void moveRows(const std::set<qsizetype> &positions, qsizetype destination);
    // Closes the failure alert.
    void dismissImportMessage();

    // Fills the add menu from the running applications and the store; done each time it opens.
    void prepareAddMenu();

    // Re-reads whether the editor may be used; the store's changes arrive on their own.
    void refresh() override;

    QListWidget &list() const { return *m_list; }
    QToolButton &addButton() const { return *m_addButton; }
    QMenu &addMenu() const { return *m_addMenu; }
    QToolButton &removeButton() const { return *m_removeButton; }
    QPushButton &moveUpButton() const { return *m_moveUp; }
    QPushButton &moveDownButton() const { return *m_moveDown; }
    // The "No priority apps" overlay and the line about other Spaces.
    QWidget &emptyOverlay() const { return *m_emptyOverlay; }
    QWidget &otherSpacesInfo() const { return *m_otherSpacesInfo; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild(const QList<SwitcherPriorityApp> &apps);
    void syncSelection(const QList<SwitcherPriorityApp> &apps);
    void updateControls(const QList<SwitcherPriorityApp> &apps);
    void updateOtherSpacesInfo(const QList<SwitcherPriorityApp> &apps, bool includesOtherSpaces);
    void showImportMessage(QString message);
    SwitcherPriorityAppIconSources iconSources() const;

    Services m_services;
    QList<SwitcherPriorityApp> m_runningApps;
    std::optional<QString> m_selection;
    bool m_showsAppFiles = false;
    std::optional<QString> m_importMessage;

    QWidget *m_listArea = nullptr; // the list under its empty-list overlay
    QListWidget *m_list = nullptr;
    QWidget *m_emptyOverlay = nullptr;
    QToolButton *m_addButton = nullptr;
    QMenu *m_addMenu = nullptr;
    QToolButton *m_removeButton = nullptr;
    QPushButton *m_moveUp = nullptr;
    QPushButton *m_moveDown = nullptr;
    QWidget *m_otherSpacesInfo = nullptr;
    QPointer<QWidget> m_alert;
    // The installed applications' icons of this showing.
    mutable Platform::ApplicationFiles::InstalledIcons m_installedIcons;
    Subscription m_appsChanges;
    Subscription m_otherSpacesChanges;
};

} // namespace Vorazar
