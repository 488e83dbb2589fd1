#pragma once

#include "Features/Settings/ProductFeatureSidebarVisibility.h"
#include "Features/Settings/SettingsSearchResult.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsRestoreMenu.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Preferences/StoredKeys.h"
#include "Shared/DeferredRefresh.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QUuid>

#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class PermissionService;
class PreferencesStore;
class SettingsPageHost;
class SettingsSearchField;
class SettingsSearchResultsPage;
class ShortcutConflictBanner;
class StatusIndicator;
class SwitchToggle;

// The whole content of the settings window: a sidebar (search field, the sections in their
// groups with state badges, the "Enable Vorazar" switch) beside the detail column (the restore
// menu, the shortcut-change banner slot, and the selected page or the search results). The
// selected section is kept in the user defaults; search text, highlight and target are the
// view's own and start empty.
class SettingsRootView final : public QSplitter {
    Q_OBJECT
public:
    static constexpr int sidebarIdealWidth = 228;
    static constexpr int sidebarMaximumWidth = 280;
    static inline const QString &selectionKey = StoredKeys::settingsSelection;

    // What the view reads and runs. Everything named here outlives the view.
    struct Services {
        // The sidebar's badges and status, and the search results page's host.
        SettingsPageHost &host;
        // The master switch, the stored selection, the badges' settings and the pending
        // shortcut change.
        PreferencesStore &preferences;
        // Read again each time the window shows.
        PermissionService &permissions;
        // Sent before any state the functions below read changes; the view reads it a turn later.
        Signal<> &applicationWillChange;
        // The sections the remote flags leave in the sidebar.
        std::function<ProductFeatureSidebarVisibility()> sidebarVisibility;
        // The other copy exists: the search finds its switch.
        std::function<bool()> hasCounterpart;
        SettingsRestoreMenu::Services restoreMenu;
        // The page of a section, built afresh on each call.
        std::function<QWidget *(SettingsSection, const SettingsEnvironment &)> makeSectionPage;
        // "Search Settings" asks for the search field; the view answers once it shows.
        Published<std::optional<QUuid>> &searchRequest;
        std::function<void(const QUuid &)> consumeSearchRequest;
        // The application's error alert: shown over `window`, and the box while it shows.
        std::function<void(QWidget *window)> presentUserFacingError;
        std::function<QMessageBox *()> userFacingErrorAlert;
    };

    // `keyboardLayout` labels the keys in the shortcut-change banner; none: US labels.
    SettingsRootView(Services services, bool isDevelopment, QWidget *parent = nullptr,
                     const Platform::KeyboardLayout *keyboardLayout = nullptr);
    ~SettingsRootView() override;

    SettingsSection selection() const;
    bool isSearching() const;
    QList<SettingsSearchResult> matchingSections() const;
    std::optional<SettingsSearchResult> highlightedResult() const;
    std::optional<QString> target() const { return m_target; }

    SettingsSearchField &searchField() const { return *m_searchField; }
    QListWidget &sidebarList() const { return *m_sidebarList; }
    QWidget &sidebar() const { return *m_sidebar; }
    SwitchToggle &powerSwitch() const { return *m_powerSwitch; }
    StatusIndicator &statusIndicator() const { return *m_status; }
    SettingsRestoreMenu &restoreMenu() const { return *m_restoreMenu; }
    // The page or the results page now shown.
    QWidget *content() const { return m_content; }
    QWidget &bannerSlot() const { return *m_bannerSlot; }
    // The banner for the store's pending shortcut change; null while none needs attention.
    ShortcutConflictBanner *shortcutConflictBanner() const { return m_banner; }
    // The sidebar row of a section; null when hidden.
    QListWidgetItem *sidebarItem(SettingsSection section) const;
    // The badge of a section's row: none for sections without a feature switch.
    std::optional<QString> featureEnabledLabel(SettingsSection section) const;
    // The application's shared error alert while it shows.
    QMessageBox *errorAlert() const;

    void openSection(SettingsSection section);
    void openResult(const SettingsSearchResult &result);
    void moveSearchResult(int offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeSidebar();
    QWidget *makePowerSwitch();
    QWidget *makeDetail();
    QString storedSelection() const;
    void storeSelection(const QString &rawValue);
    // Stores the selection without reconciling it; kept in m_unsavedSelection where refused.
    void keepSelection(const QString &rawValue);
    void searchTextChanged();
    void exitSearch();
    void reconcileSelection();
    void rebuildSidebar();
    void updateSidebarSelection();
    void updateBadges();
    void showContent();
    void showResults();
    void refresh();
    void answerSearchRequest();
    void presentError();
    void updateShortcutConflictBanner();

    ProductFeatureSidebarVisibility visibility() const;

    Services m_services;
    bool m_isDevelopment;
    SettingsEnvironment m_environment;
    std::optional<SettingsSearchResult> m_selectedSearchResult;
    std::optional<QString> m_target;
    std::optional<SettingsSection> m_shownSection; // the section whose page is shown; none while searching
    ProductFeatureSidebarVisibility m_sidebarVisibility;
    bool m_updatingSidebar = false;

    QWidget *m_sidebar = nullptr;
    SettingsSearchField *m_searchField = nullptr;
    QListWidget *m_sidebarList = nullptr;
    SwitchToggle *m_powerSwitch = nullptr;
    StatusIndicator *m_status = nullptr;
    SettingsRestoreMenu *m_restoreMenu = nullptr;
    QWidget *m_bannerSlot = nullptr;
    ShortcutConflictBanner *m_banner = nullptr; // a child of the banner slot
    const Platform::KeyboardLayout *m_keyboardLayout;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<SettingsSearchResultsPage> m_resultsPage;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
    Subscription m_changes;
    Subscription m_preferenceChanges;
    std::optional<QString> m_unsavedSelection; // the selection where the domain refused it
};

} // namespace Vorazar
