#include "App/VorazarShortcutCommands.h"

#include "App/AppController.h"
#include "App/AppVariant.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/NotificationCenter.h"

#include <QAction>
#include <QMenu>
#include <QUuid>

#include <array>

namespace Vorazar {

namespace ApplicationMenuCommands {

QList<ApplicationMenuItem> items(const CommandShortcuts &bindings,
                                 const std::optional<QList<SystemShortcut>> &systemShortcuts,
                                 const Platform::KeyboardLayout *layout, bool isDevelopment)
{
    const QString name = AppVariant{isDevelopment}.applicationSupportName();
    QList<ApplicationMenuItem> result{
        {QStringLiteral("Settings\u2026"), ShortcutCommand::openSettings, std::nullopt},
        {QStringLiteral("Search Settings"), ShortcutCommand::searchSettings, std::nullopt},
        {QStringLiteral("Quit ") + name, ShortcutCommand::quitApp, std::nullopt},
    };
    if (!systemShortcuts)
        return result; // a binding the system owns is never installed, not even briefly
    for (ApplicationMenuItem &item : result) {
        const auto binding = bindings.find(item.command);
        if (binding == bindings.end())
            continue;
        item.shortcut =
            ShortcutRecordingPolicy::applicationMenuShortcut(binding->second, item.command, *systemShortcuts, layout);
    }
    return result;
}

QKeySequence keySequence(const MenuKeyboardShortcut &shortcut)
{
    if (shortcut.keyEquivalent.size() != 1)
        return {};
    const char16_t character = shortcut.keyEquivalent.at(0).unicode();
    struct Special {
        char16_t character;
        Qt::Key key;
    };
    static constexpr std::array specials{
        Special{u'\r', Qt::Key_Return},   Special{u'\t', Qt::Key_Tab},       Special{u' ', Qt::Key_Space},
        Special{0x08, Qt::Key_Backspace}, Special{0x1B, Qt::Key_Escape},     Special{0xF739, Qt::Key_Clear},
        Special{0xF729, Qt::Key_Home},    Special{0xF72C, Qt::Key_PageUp},   Special{0xF728, Qt::Key_Delete},
        Special{0xF72B, Qt::Key_End},     Special{0xF72D, Qt::Key_PageDown}, Special{0xF700, Qt::Key_Up},
        Special{0xF701, Qt::Key_Down},    Special{0xF702, Qt::Key_Left},     Special{0xF703, Qt::Key_Right},
    };
    int key = 0;
    for (const Special &special : specials) {
        if (special.character == character)
            key = special.key;
    }
    if (key == 0 && character >= 0xF704 && character <= 0xF717)
        key = Qt::Key_F1 + (character - 0xF704);
    if (key == 0) {
        if (character < 0x20 || (character >= 0xE000 && character <= 0xF8FF))
            return {}; // another control or private-use character: no Qt key
        key = QChar(character).toUpper().unicode(); // Qt names printable keys by their upper case
    }
    int modifiers = 0;
    if (shortcut.modifiers & ModifierFlag::shift)
        modifiers |= Qt::SHIFT;
    if (shortcut.modifiers & ModifierFlag::control)
        modifiers |= Qt::CTRL;
    if (shortcut.modifiers & ModifierFlag::option)
        modifiers |= Qt::ALT;
    if (shortcut.modifiers & ModifierFlag::command)
        modifiers |= Qt::META;
    return QKeySequence(key | modifiers);
}

} // namespace ApplicationMenuCommands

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
    const auto items = ApplicationMenuCommands::items({}, std::nullopt, nullptr, m_isDevelopment);
    m_settings = new QAction(items.at(0).title, this);
    m_search = new QAction(items.at(1).title, this);
    m_quit = new QAction(items.at(2).title, this);
    m_settings->setMenuRole(QAction::NoRole);
    m_search->setMenuRole(QAction::NoRole);
    m_quit->setMenuRole(QAction::NoRole);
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

VorazarShortcutCommands::~VorazarShortcutCommands() = default;

VorazarShortcutCommands::Actions VorazarShortcutCommands::controllerActions(AppController &controller,
                                                                            std::function<void()> quit)
{
    QPointer<AppController> weak(&controller);
    return Actions{
        [weak] {
            if (weak)
                weak->showMainWindow();
        },
        [weak] {
            if (weak) {
                weak->settingsSearchRequestID = std::optional<QUuid>(QUuid::createUuid());
                weak->showMainWindow();
            }
        },
        std::move(quit),
    };
}

void VorazarShortcutCommands::addTo(QMenu &menu)
{
    menu.addAction(m_settings);
    menu.addAction(m_search);
    menu.addSeparator();
    menu.addAction(m_quit);
    start();
}

void VorazarShortcutCommands::start()
{
    if (m_started)
        return;
    m_started = true;
    m_layoutMonitor = std::make_unique<KeyboardLayoutMonitor>(m_keyboardLayout);
    m_layoutMonitor->start();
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
    m_systemShortcuts.start();
    refresh();
}

void VorazarShortcutCommands::refresh()
{
    const auto items =
        ApplicationMenuCommands::items(m_preferences.commandShortcuts.value(), m_systemShortcuts.shortcuts.value(),
                                       &m_keyboardLayout, m_isDevelopment);
    QAction *const actions[] = {m_settings, m_search, m_quit};
    const CommandShortcuts &bindings = m_preferences.commandShortcuts.value();
    for (int i = 0; i < 3; ++i) {
        // Text after a tab is what a menu shows as the item's shortcut: our own words ("Super+Q"),
        // where Qt would print its own ("Meta+Q").
        const auto binding = bindings.find(items.at(i).command);
        actions[i]->setText(items.at(i).shortcut && binding != bindings.end()
                                ? items.at(i).title + u'\t' + binding->second.displayString(&m_keyboardLayout)
                                : items.at(i).title);
        actions[i]->setShortcut(items.at(i).shortcut ? ApplicationMenuCommands::keySequence(*items.at(i).shortcut)
                                                     : QKeySequence());
    }
}

} // namespace Vorazar
