#pragma once

#include "App/AppVariant.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "Features/Shortcuts/RivalAppInventory.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"

#include "Shared/Subscription.h"

#include <QMenu>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
class SymbolicHotKeys;
} // namespace Platform

class AppController;
class NotificationCenter;
class QtApplicationShell;
class Scheduler;
class SettingsWindow;
class SystemShortcutMonitor;
class VorazarShortcutCommands;
class WindowLayoutsMenu;

// The application's scenes: the settings window with the application menus in its menu bar, and
// the menu-bar extra. It owns no service; every decision goes to the controller.
class VorazarApp final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        AppController &controller;
        QtApplicationShell &shell;
        NotificationCenter &notifications;
        Scheduler &scheduler;
        Platform::KeyboardLayout &keyboardLayout;
        AppVariant variant;
        // Where the menu-bar extra shows; by default the tray when a tray host runs.
        std::optional<MenuBarExtra::Host> menuBarHost;
        // Where the system's shortcuts are read; none: the catalogue stays empty.
        Platform::SymbolicHotKeys *symbolicHotKeys = nullptr;
        // Where the rival window managers are read; none: no rival checks.
        std::optional<RivalAppInventory::Sources> rivalApps;
    };

    explicit VorazarApp(Environment environment, QObject *parent = nullptr);
    ~VorazarApp() override;

    // Lends the controller the settings-window opener and shows the menu-bar extra. The settings
    // window stays hidden until the controller opens it.
    void start();
    void stop();

    SettingsWindow &settingsWindow() { return *m_settingsWindow; }
    MenuBarExtra &menuBarExtra() { return *m_menuBarExtra; }
    VorazarShortcutCommands &shortcutCommands() { return *m_shortcutCommands; }
    WindowLayoutsMenu &windowLayoutsMenu() { return *m_windowLayoutsMenu; }
    SystemShortcutMonitor &systemShortcuts() { return *m_systemShortcuts; }
    // What the settings pages (and the practice desktop's panel) use beyond the controller.
    const SettingsPageServices &pageServices() const { return *m_pageServices; }

    // What every shortcut recorder of the settings window is built with.
    ShortcutRecorderContext shortcutRecorderContext();

    // Every item title of the settings window's menu bar, at any depth, without mnemonic marks.
    QStringList mainMenuTitles() const;

private:
    void addCopySwitch(QMenu &menu);

    Environment m_environment;
    Subscription m_activation;
    std::unique_ptr<SystemShortcutMonitor> m_systemShortcuts;
    std::unique_ptr<SettingsPageServices> m_pageServices;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    VorazarShortcutCommands *m_shortcutCommands = nullptr;
    WindowLayoutsMenu *m_windowLayoutsMenu = nullptr;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
};

} // namespace Vorazar
