/*
 * Creates three menu actions once and keeps their titles and shortcuts in step with the stored
 * bindings, the keyboard layout and the system-shortcut list. The constructor gives them only a
 * title and a callback; addTo() puts them in a menu and starts the subscriptions, and from then on
 * a change in a source leads to refresh(), which recomputes all three from the current values.
 * Constructor and refresh() both pick entries from ApplicationMenuCommands::items by position, so
 * its order must stay settings, search, quit.
 */
#include "App/VorazarShortcutCommands.h"

#include "App/AppController.h"
#include "App/AppVariant.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/NotificationCenter.h"

#include <QAction>
#include <QMenu>
#include <QUuid>

namespace Vorazar {

VorazarShortcutCommands::VorazarShortcutCommands(PreferencesStore &preferences, NotificationCenter &notifications,
                                                 Platform::KeyboardLayout &keyboardLayout,
                                                 SystemShortcutMonitor &systemShortcuts, bool isDevelopment,
                                                 Actions actions, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_notifications(notifications)
    , m_keyboardLayout(keyboardLayout)
    , m_systemShortcuts(systemShortcuts)
    , m_isDevelopment(isDevelopment)
    , m_actions(std::move(actions))
{
    // Only the titles are read here, so empty bindings, no system list and no layout are enough;
    // shortcuts wait for refresh().
    const auto items = ApplicationMenuCommands::items({}, std::nullopt, nullptr, applicationName());
    m_settings = new QAction(items.at(0).title, this);
    m_search = new QAction(items.at(1).title, this);
    m_quit = new QAction(items.at(2).title, this);
    // Qt's default role goes by an item's text and on macOS may move it to another menu; NoRole
    // keeps it where addTo() places it.
    m_settings->setMenuRole(QAction::NoRole);
    m_search->setMenuRole(QAction::NoRole);
    m_quit->setMenuRole(QAction::NoRole);
    // Calling an empty std::function would throw, so a callback left out makes its item do
    // nothing.
    connect(m_settings, &QAction::triggered, this, [this] {
        if (m_actions.showSettings)
            m_actions.showSettings();
    });
    connect(m_search, &QAction::triggered, this, [this] {
        if (m_actions.searchSettings)
            m_actions.searchSettings();
    });
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
}

// Defined here because deleting m_layoutMonitor needs the complete KeyboardLayoutMonitor, which
// the header only declares.
VorazarShortcutCommands::~VorazarShortcutCommands() = default;

VorazarShortcutCommands::Actions VorazarShortcutCommands::controllerActions(AppController &controller,
                                                                            std::function<void()> quit)
{
    // The pointer turns null when the controller is destroyed, so a later trigger does nothing.
    // The quit callback is passed through without this guard.
    QPointer<AppController> weak(&controller);
    return Actions{
        [weak] {
            if (weak)
                weak->showMainWindow();
        },
        [weak] {
            if (weak) {
                // A new id makes each search request differ from the last, even when the window is
                // already open. It is set first, so it is in place when the window shows.
                weak->settingsSearchRequestID = std::optional<QUuid>(QUuid::createUuid());
                weak->showMainWindow();
            }
        },
        std::move(quit),
    };
}

QString VorazarShortcutCommands::applicationName() const
{
    return AppVariant{m_isDevelopment}.applicationSupportName();
}

void VorazarShortcutCommands::addTo(QMenu &menu)
{
    // The menu does not take ownership: the actions stay children of this object and leave the
    // menu when it is destroyed.
    menu.addAction(m_settings);
    menu.addAction(m_search);
    menu.addSeparator();
    menu.addAction(m_quit);
    start();
}

void VorazarShortcutCommands::start()
{
    // A second addTo() must not subscribe twice.
    if (m_started)
        return;
    m_started = true;
    m_layoutMonitor = std::make_unique<KeyboardLayoutMonitor>(m_keyboardLayout);
    m_layoutMonitor->start();
    // Queued, so refresh() runs from the event loop after the change has been delivered, and reads
    // the values current by then.
    m_subscriptions.push_back(m_preferences.commandShortcuts.subscribe([this](const CommandShortcuts &) {
        QMetaObject::invokeMethod(this, &VorazarShortcutCommands::refresh, Qt::QueuedConnection);
    }));
    m_subscriptions.push_back(m_notifications.observe(PreferencesStore::shortcutsDidChangeNotification,
                                                      [this](const Notification &) { refresh(); }));
    m_subscriptions.push_back(m_layoutMonitor->layout.subscribe([this](const KeyboardLayout &) {
        // The first value is the layout at start; only later changes ask for a reload.
        if (m_sawLayout)
            m_systemShortcuts.refresh();
        m_sawLayout = true;
        QMetaObject::invokeMethod(this, &VorazarShortcutCommands::refresh, Qt::QueuedConnection);
    }));
    m_subscriptions.push_back(m_systemShortcuts.shortcuts.subscribe([this](const auto &) {
        QMetaObject::invokeMethod(this, &VorazarShortcutCommands::refresh, Qt::QueuedConnection);
    }));
    // Started after the subscription above, so a list published from here on is heard. The direct
    // refresh() then sets the shortcuts without waiting for the event loop.
    m_systemShortcuts.start();
    refresh();
}

void VorazarShortcutCommands::refresh()
{
    const auto items =
        ApplicationMenuCommands::items(m_preferences.commandShortcuts.value(), m_systemShortcuts.shortcuts.value(),
                                       &m_keyboardLayout, applicationName());
    QAction *const actions[] = {m_settings, m_search, m_quit};
    const CommandShortcuts &bindings = m_preferences.commandShortcuts.value();
    for (int i = 0; i < 3; ++i) {
        // Text after a tab is what a menu shows as the item's shortcut: our own words ("Super+Q"),
        // where Qt would print its own ("Meta+Q").
        const auto binding = bindings.find(items.at(i).command);
        // The title "Quit" bound to "Super+Q" becomes "Quit", a tab, "Super+Q". Without a shortcut
        // or a stored binding the bare title replaces any earlier text.
        actions[i]->setText(items.at(i).shortcut && binding != bindings.end()
                                ? items.at(i).title + u'\t' + binding->second.displayString(&m_keyboardLayout)
                                : items.at(i).title);
        // The empty sequence clears a shortcut set by an earlier refresh.
        actions[i]->setShortcut(items.at(i).shortcut ? ApplicationMenuCommands::keySequence(*items.at(i).shortcut)
                                                     : QKeySequence());
    }
}

} // namespace Vorazar
