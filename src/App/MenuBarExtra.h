#pragma once

#include "App/MenuBarContentView.h"
#include "App/MenuBarLabel.h"

#include "Features/MenuBar/MenuBarPresentation.h"
#include "Shared/DeferredRefresh.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSystemTrayIcon;

namespace Vorazar {

class NotificationCenter;

// The small always-on-top window that stands for the menu-bar extra where no tray host runs: the
// symbol, the label text and, in the development copy, the "DEV" badge. A click opens the panel.
// It never takes the keyboard focus, so window commands keep acting on the focused window.
class MenuBarLauncherWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarLauncherWindow(QWidget *parent = nullptr);

    void setLabel(const MenuBarLabel &label);
    const MenuBarLabel &label() const { return m_label; }
    QSize sizeHint() const override;
    // Moves the window to its place and keeps it there: a window manager that reparents it
    // can leave Qt with the frame's origin before placing the frame, and no later notice
    // corrects that. The first other position reported after a placement is put right once.
    void placeAt(QPoint origin);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QFont badgeFont() const;

    MenuBarLabel m_label;
    std::optional<QPoint> m_place;
    bool m_placeRestated = false;
};

// The menu-bar extra: a tray icon where the desktop has a tray host, else the launcher window.
// Its label follows the application's presentation; activating it toggles the panel, whose
// showing and hiding open and close the menu session.
class MenuBarExtra final : public QObject {
    Q_OBJECT
public:
    enum class Host {
        trayIcon,
        launcherWindow,
    };

    // What the extra reads besides its panel's. Everything named here outlives the extra.
    struct Services {
        MenuBarContentView::Services panel;
        // The label's state, read again after each change of the application or the preferences.
        std::function<MenuBarPresentation()> presentation;
        // What the extra tells the user of: a placement issue marked, a window the window
        // manager did not place, and (posted here) a shortcut another program holds.
        Signal<> &placementIssueMarked;
        Signal<QString> &placementRefused;
        NotificationCenter &notifications;
    };

    // `host`: where the extra shows; by default the tray when a tray host is available.
    // `quit` asks the application to terminate.
    MenuBarExtra(Services services, const Platform::KeyboardLayout &keyboardLayout, bool isDevelopment,
                 std::function<void()> quit, std::optional<Host> host = std::nullopt, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    // Shows the tray icon or the launcher; stop() hides them and the panel.
    void start();
    void stop();

    Host host() const { return m_host; }
    MenuBarLabel label() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    MenuBarLauncherWindow *launcher() const { return m_launcher; }
    MenuBarContentView *panel() const { return m_panel; }

    void togglePanel();
    // Reads the presentation again.
    void refresh();
    // What the tray's message or the launcher's note last said, title and text.
    const QStringList &lastAnnouncement() const { return m_lastAnnouncement; }

private:
    void placeLauncher();
    // Tells the user by the tray icon's message or a note by the launcher.
    void announce(const QString &title, const QString &text);
    void announceHeldShortcuts();
    void showPanelNear(const QRect &anchor);
    // Sizes the panel to its content and places it by the anchor, within the anchor's screen.
    void placePanel();

    std::function<MenuBarPresentation()> m_presentation;
    bool m_isDevelopment;
    Host m_host;
    QSystemTrayIcon *m_tray = nullptr;
    QPointer<MenuBarLauncherWindow> m_launcher;
    QPointer<MenuBarContentView> m_panel;
    QRect m_anchor; // what the panel opened from
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
    std::vector<Subscription> m_changeSubscriptions;
    Subscription m_markSubscription;
    Subscription m_refusalSubscription;
    Subscription m_heldSubscription;
    QStringList m_heldMessages; // posted this turn, told on the next
    QSet<QString> m_toldRefusals;
    QStringList m_lastAnnouncement;
};

} // namespace Vorazar
