#pragma once

#include "Features/Settings/SettingsSection.h"
#include "Shared/Published.h"

#include <QPointer>
#include <QMessageBox>
#include <QToolButton>

#include <functional>

class QAction;

namespace Vorazar {

class AppUpdateServiceInterface;
class PreferencesStore;

// The settings window's "Restore defaults" menu: the shown page's defaults or every setting, each
// after a confirmation that names what is restored and what is kept.
class SettingsRestoreMenu final : public QToolButton {
    Q_OBJECT
public:
    struct Services {
        PreferencesStore &preferences;
        // While an update session runs, nothing restores; restoring every setting restores its defaults too.
        AppUpdateServiceInterface &updates;
        // While a shortcut recorder records, nothing restores.
        const Published<bool> &shortcutRecorderActive;
        // Restoring every setting turns opening at login off.
        std::function<void(bool)> setLaunchAtLogin;
        bool isDevelopment = false;
        // The desktop asks the user for permissions (the confirmation names them as kept).
        bool userGrantsPermissions = false;
    };

    explicit SettingsRestoreMenu(Services services, QWidget *parent = nullptr);
    ~SettingsRestoreMenu() override;

    // The page shown and whether search results replace it.
    void setState(SettingsSection section, bool isSearching);
    // Re-reads the enabling rules.
    void refresh();

    // Null on the Diagnostics page.
    QAction *pageAction() const { return m_pageAction; }
    QAction *allAction() const { return m_allAction; }
    // The open confirmation; null when none is shown.
    QMessageBox *confirmation() const { return m_confirmation; }

private:
    void rebuild();
    void confirm(bool resetAll);
    // The restore the confirmation asked about.
    void restoreDefaults(bool resetAll, SettingsSection section);

    Services m_services;
    SettingsSection m_section = SettingsSection::general;
    bool m_isSearching = false;
    bool m_resetAll = false;
    QAction *m_pageAction = nullptr;
    QAction *m_allAction = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace Vorazar
