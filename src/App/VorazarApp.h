#pragma once

#include "App/AppVariant.h"
#include "App/MenuBarExtra.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"

#include "Shared/Subscription.h"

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

    // What every shortcut recorder of the settings window is built with.
    ShortcutRecorderContext shortcutRecorderContext();

    // Every item title of the settings window's menu bar, at any depth, without mnemonic marks.
    QStringList mainMenuTitles() const;

private:
    Environment m_environment;
    Subscription m_activation;
    std::unique_ptr<SystemShortcutMonitor> m_systemShortcuts;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    VorazarShortcutCommands *m_shortcutCommands = nullptr;
    WindowLayoutsMenu *m_windowLayoutsMenu = nullptr;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
};

} // namespace Vorazar
