#include "App/VorazarApp.h"

#include "App/AppController.h"
#include "App/ApplicationNotifications.h"
#include "App/QtApplicationShell.h"
#include "App/SettingsRootView.h"
#include "App/SettingsWindow.h"
#include "App/VorazarShortcutCommands.h"
#include "App/WindowLayoutsMenu.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Preferences/PreferencesStore.h"

#include <QMenu>
#include <QMenuBar>

namespace Vorazar {

VorazarApp::VorazarApp(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    AppController &controller = m_environment.controller;
    QtApplicationShell *shell = &m_environment.shell;
    const QString name = m_environment.variant.applicationSupportName();
    auto quit = [shell] { shell->terminate(); };

    // X11 desktops keep no catalogue of system shortcuts: the list is empty, loaded once shortly
    // after start and again whenever the application becomes active.
    m_systemShortcuts = std::make_unique<SystemShortcutMonitor>(
        m_environment.scheduler, m_environment.notifications, QStringList{ApplicationNotifications::didBecomeActive});

    m_settingsWindow = std::make_unique<SettingsWindow>(name);
    m_settingsWindow->setContent(new SettingsRootView(controller, m_environment.variant.isDevelopment));

    m_shortcutCommands = new VorazarShortcutCommands(
        controller.preferences(), m_environment.notifications, m_environment.keyboardLayout, *m_systemShortcuts,
        m_environment.variant.isDevelopment, VorazarShortcutCommands::controllerActions(controller, quit), this);
    m_shortcutCommands->addTo(*m_settingsWindow->applicationMenu());

    m_windowLayoutsMenu = new WindowLayoutsMenu(WindowLayoutsMenu::controllerTarget(controller), this);
    m_settingsWindow->menuBar()->addMenu(m_windowLayoutsMenu->menu());

    m_menuBarExtra = std::make_unique<MenuBarExtra>(controller, m_environment.variant.isDevelopment, quit,
                                                    m_environment.menuBarHost, &m_environment.keyboardLayout);
}

VorazarApp::~VorazarApp()
{
    m_environment.controller.mainWindowOpener = {};
}

void VorazarApp::start()
{
    QPointer<SettingsWindow> window = m_settingsWindow.get();
    QtApplicationShell *shell = &m_environment.shell;
    m_environment.controller.mainWindowOpener = [window, shell] {
        if (!window)
            return;
        if (ApplicationWindow *wrapped = shell->window(window))
            wrapped->makeKeyAndOrderFront();
    };
    m_menuBarExtra->start();
}

void VorazarApp::stop()
{
    m_menuBarExtra->stop();
    m_systemShortcuts->stop();
    m_settingsWindow->hide();
}

} // namespace Vorazar
