#pragma once

#include "Features/Shortcuts/ApplicationMenuCommands.h"
#include "Shared/Subscription.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class AppController;
class KeyboardLayoutMonitor;
class NotificationCenter;
class PreferencesStore;
class SystemShortcutMonitor;

// The application menu's own items with the user's command shortcuts. The items are rebuilt
// whenever the bindings, the keyboard layout or the system-shortcut list change.
class VorazarShortcutCommands final : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> showSettings;
        std::function<void()> searchSettings;
        std::function<void()> quit;
    };

    VorazarShortcutCommands(PreferencesStore &preferences, NotificationCenter &notifications,
                            Platform::KeyboardLayout &keyboardLayout, SystemShortcutMonitor &systemShortcuts,
                            bool isDevelopment, Actions actions, QObject *parent = nullptr);
    ~VorazarShortcutCommands() override;

    // The actions that show, search and quit, for the controller's settings-window commands.
    static Actions controllerActions(AppController &controller, std::function<void()> quit);

    // Adds the settings group, a separator and the quit item to the menu, and starts following the
    // bindings, the layout and the system shortcuts.
    void addTo(QMenu &menu);
    // Recomputes every item's shortcut.
    void refresh();

    QAction *settingsAction() const { return m_settings; }
    QAction *searchAction() const { return m_search; }
    QAction *quitAction() const { return m_quit; }

private:
    void start();
    QString applicationName() const;

    PreferencesStore &m_preferences;
    NotificationCenter &m_notifications;
    Platform::KeyboardLayout &m_keyboardLayout;
    SystemShortcutMonitor &m_systemShortcuts;
    bool m_isDevelopment;
    Actions m_actions;
    std::unique_ptr<KeyboardLayoutMonitor> m_layoutMonitor;
    QAction *m_settings = nullptr;
    QAction *m_search = nullptr;
    QAction *m_quit = nullptr;
    bool m_started = false;
    bool m_sawLayout = false;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Vorazar
