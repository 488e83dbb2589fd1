/*
 * Wires the controller to what the user sees: the settings window with its menus, the shortcut
 * commands, the window layouts menu and the menu bar item. The constructor builds them in order of
 * need, since the page services use the shortcut monitor and the settings content uses the page
 * services. start() installs the window opener and sets the running parts going, and stop() halts
 * them. The opener and the page services are lent to the controller until the destructor withdraws
 * them.
 */
#include "App/VorazarApp.h"
#include "Features/Updates/Views/AppVariantSwitchButton.h"

#include "App/AppController.h"
#include "Shared/ApplicationNotifications.h"
#include "App/QtApplicationShell.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "App/VorazarShortcutCommands.h"
#include "App/WindowLayoutsMenu.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Features/Updates/Views/UpdateSettingsView.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Platform/SymbolicHotKeys.h"
#include "Shared/NotificationCenter.h"
#include "Preferences/PreferencesStore.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace Vorazar {

VorazarApp::VorazarApp(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // The constructor's parameter has been moved from by now, so everything below reads
    // m_environment.
    AppController &controller = m_environment.controller;
    QtApplicationShell *shell = &m_environment.shell;
    const QString name = m_environment.variant.applicationSupportName();
    auto quit = [shell] { shell->terminate(); };

    // Reloaded shortly after the application becomes active or one of its menus changes. On X11
    // the list holds the combinations other programs grab; they are probed again after each
    // activation, since another program may have taken or freed one meanwhile.
    Platform::SymbolicHotKeys *source = m_environment.symbolicHotKeys;
    // The menu titles are collected at each call, so the list follows the menus of the moment. A
    // call before the settings window exists gets no titles, and without a source the list is
    // empty.
    auto loadSystemShortcuts = [this, source, name]() -> QList<SystemShortcut> {
        if (!source)
            return {};
        return SystemShortcutCatalog::load(*source, {&m_environment.keyboardLayout, mainMenuTitles(), name});
    };
    m_systemShortcuts = std::make_unique<SystemShortcutMonitor>(
        m_environment.scheduler, m_environment.notifications,
        QStringList{ApplicationNotifications::didBecomeActive, ApplicationNotifications::menuDidChangeItem},
        SystemShortcutMonitor::defaultDelaySeconds, loadSystemShortcuts);

    // Left empty when there is no source of rival apps, which can be told apart from a function
    // that returns an empty list.
    std::function<QList<RivalAppSnapshot>()> rivals;
    if (m_environment.rivalApps) {
        rivals = [this] {
            return RivalAppInventory::snapshots(*m_environment.rivalApps, m_environment.variant.bundleIdentifier());
        };
    }
    // The shortcut monitor is dereferenced here, so it has to be made first.
    m_pageServices.reset(new SettingsPageServices{shortcutRecorderContext(), *m_systemShortcuts,
                                                  &controller.keyboardLayout(), m_environment.symbolicHotKeys,
                                                  std::move(rivals), ApplicationNotifications::didBecomeActive,
                                                  loadSystemShortcuts, ApplicationNotifications::menuDidChangeItem});
    // The controller receives a plain pointer, while m_pageServices keeps the ownership.
    controller.lendSettingsPageServices(m_pageServices.get());

    m_settingsWindow = std::make_unique<SettingsWindow>(name);
    m_settingsWindow->setContent(new SettingsRootView(
        settingsRootServices(controller, m_environment.variant.isDevelopment, m_pageServices.get()),
        m_environment.variant.isDevelopment, nullptr, &m_environment.keyboardLayout));

    // The commands belong to this object through their Qt parent, whereas the window and the menu
    // bar item are held by unique pointers.
    m_shortcutCommands = new VorazarShortcutCommands(
        controller.preferences(), m_environment.notifications, m_environment.keyboardLayout, *m_systemShortcuts,
        m_environment.variant.isDevelopment, VorazarShortcutCommands::controllerActions(controller, quit), this);
    // The application menu opens with "Check for Updates…", in place of an About group.
    addCheckForUpdatesItem(*m_settingsWindow->applicationMenu(), controller.updates());
    m_settingsWindow->applicationMenu()->addSeparator();
    m_shortcutCommands->addTo(*m_settingsWindow->applicationMenu());
    // Has to follow addTo(), because the switch finds its place by counting back from the end of
    // the menu.
    addCopySwitch(*m_settingsWindow->applicationMenu());

    m_windowLayoutsMenu = new WindowLayoutsMenu(WindowLayoutsMenu::controllerTarget(controller), this);
    m_settingsWindow->menuBar()->addMenu(m_windowLayoutsMenu->menu());

    m_menuBarExtra =
        std::make_unique<MenuBarExtra>(menuBarExtraServices(controller), m_environment.keyboardLayout,
                                       m_environment.variant.isDevelopment, quit, m_environment.menuBarHost);
}

// The copy switch goes above the separator before "Quit".
void VorazarApp::addCopySwitch(QMenu &menu)
{
    AppController &controller = m_environment.controller;
    const bool isDevelopment = m_environment.variant.isDevelopment;
    auto *item = new QAction(&menu);
    item->setObjectName(QStringLiteral("vorazar-switch-copy-command"));
    connect(item, &QAction::triggered, this, [&controller] { controller.variantCoordinator().switchApp(); });
    // With five actions ending in a separator and "Quit", index 5 - 2 = 3 is that separator, and
    // the item goes in before it. With fewer than two actions the position is null and the item is
    // appended.
    const QList<QAction *> actions = menu.actions();
    menu.insertAction(actions.size() >= 2 ? actions.at(actions.size() - 2) : nullptr, item);
    // Runs long after this method has returned, so the item pointer and the flag are captured by
    // value.
    const auto refresh = [&controller, isDevelopment, item] {
        AppVariantSwitchButton::apply(AppVariantSwitchButton::state(switchCopyServices(controller), isDevelopment),
                                      *item);
    };
    // The item is the connection's context, so the connection ends with it. Refreshing at each
    // opening keeps the item in step with the current state.
    connect(&menu, &QMenu::aboutToShow, item, refresh);
    // Without this first run the item would have no state applied until the menu is opened.
    refresh();
}

VorazarApp::~VorazarApp()
{
    // This body runs before the members are destroyed, so the controller lets go of the page
    // services while they still exist.
    m_environment.controller.mainWindowOpener = {};
    m_environment.controller.lendSettingsPageServices(nullptr);
}

ShortcutRecorderContext VorazarApp::shortcutRecorderContext()
{
    AppController &controller = m_environment.controller;
    // Starts from the controller's own capture environment and replaces just the shortcut loader,
    // and that only when there is a symbolic hot key source. Otherwise the controller's loader
    // stays.
    ShortcutCaptureEnvironment capture = controller.shortcutCaptureEnvironment();
    // Read afresh for every combination an application-menu command is offered.
    if (Platform::SymbolicHotKeys *source = m_environment.symbolicHotKeys) {
        const QString name = m_environment.variant.applicationSupportName();
        capture.loadSystemShortcuts = [this, source, name]() -> std::optional<QList<SystemShortcut>> {
            return SystemShortcutCatalog::load(*source, {&m_environment.keyboardLayout, mainMenuTitles(), name});
        };
    }
    return {controller,
            controller.shortcutCaptureRegistry(),
            std::move(capture),
            m_environment.scheduler,
            m_environment.notifications,
            ApplicationNotifications::didResignActive,
            std::nullopt};
}

// Walks the menu bar depth first, so a menu's title comes directly before the titles of its
// entries. A plain separator adds an empty title.
QStringList VorazarApp::mainMenuTitles() const
{
    QStringList titles;
    // The constructor hands out callbacks that lead here before it has made the window.
    if (!m_settingsWindow || !m_settingsWindow->menuBar())
        return titles;
    // A std::function and not auto, because the lambda has to call itself for submenus.
    std::function<void(const QList<QAction *> &)> walk = [&](const QList<QAction *> &actions) {
        for (const QAction *action : actions) {
            QString title = action->text();
            // Strips mnemonic marks but keeps literal ampersands: "&File" becomes "File", and "Cut
            // && Paste" passes through a placeholder character to become "Cut & Paste". Removing
            // the marks first would lose both ampersands.
            title.replace(QLatin1String("&&"), QStringLiteral("\u0001"));
            title.remove(QLatin1Char('&'));
            title.replace(QStringLiteral("\u0001"), QStringLiteral("&"));
            titles << title;
            if (action->menu())
                walk(action->menu()->actions());
        }
    };
    walk(m_settingsWindow->menuBar()->actions());
    return titles;
}

void VorazarApp::start()
{
    // A QPointer becomes null when the window is destroyed, so an opener called after that returns
    // without doing anything.
    QPointer<SettingsWindow> window = m_settingsWindow.get();
    QtApplicationShell *shell = &m_environment.shell;
    m_environment.controller.mainWindowOpener = [window, shell] {
        if (!window)
            return;
        // The shell may have no wrapper for the window; nothing is brought to the front then.
        if (ApplicationWindow *wrapped = shell->window(window))
            wrapped->makeKeyAndOrderFront();
    };
    // The shortcut monitor reloads a moment after the same notification, by which time the source
    // has been invalidated. The observation is kept in m_activation, which stop() resets.
    if (Platform::SymbolicHotKeys *source = m_environment.symbolicHotKeys) {
        m_activation = m_environment.notifications.observe(ApplicationNotifications::didBecomeActive,
                                                           [source](const Notification &) { source->invalidate(); });
    }
    m_environment.controller.keyboardLayout().start();
    m_menuBarExtra->start();
}

// The window is only hidden, and the controller keeps the opener and the page services until the
// destructor runs. The shortcut monitor is stopped here too, although start() does not touch it.
void VorazarApp::stop()
{
    m_menuBarExtra->stop();
    m_systemShortcuts->stop();
    m_environment.controller.keyboardLayout().stop();
    m_activation = {};
    m_settingsWindow->hide();
}

} // namespace Vorazar
