#pragma once

#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarLabel.h"
#include "Features/MenuBar/Views/MenuBarNoteWindow.h"

#include "Features/MenuBar/MenuBarNotePlacement.h"
#include "Features/MenuBar/MenuBarPresentation.h"
#include "Features/Diagnostics/PlacementRefusal.h"
#include "Platform/Displays.h"
#include "Shared/DeferredRefresh.h"
#include "Shared/Scheduler.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QHash>
#include <QObject>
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
        // manager did not place, and (posted here) a shortcut another program holds and any
        // user notice.
        Signal<> &placementIssueMarked;
        Signal<PlacementRefusal> &placementRefused;
        // A refusal told whose window then landed where it was asked: its note comes down, and
        // only its own (the same window and move), whatever another refusal's words.
        Signal<PlacementRefusal> &placementLandedLate;
        NotificationCenter &notifications;
        // Times the note of ours that stands in for the tray's message.
        Scheduler &scheduler;
        // Whether the tray's own message reaches the user; without the function, it does.
        std::function<bool()> trayMessagesShow = {};
        // The platform's screens, whose visible frames leave out the panels; without the function,
        // Qt's available geometry (which on several monitors is each monitor whole).
        std::function<QList<Platform::Screen>()> screens = {};
    };

    // How long a message stays.
    static constexpr double announcementSeconds = 5;
    // Whether the tray's messages show on this session: the tray takes them over D-Bus (a
    // StatusNotifier host) and hands them to a notification service that runs or can be started.
    // An XEmbed tray's balloon is drawn by Qt and does not keep its time everywhere (on i3 it was
    // gone within 1.5 s): there the note of ours tells it.
    static bool sessionShowsTrayMessages();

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
    // The note that tells what the tray's message would not; null until the first.
    MenuBarNoteWindow *note() const { return m_note; }

    void togglePanel();
    // Reads the presentation again.
    void refresh();
    // What the tray's message or the launcher's note last said, title and text.
    const QStringList &lastAnnouncement() const { return m_lastAnnouncement; }

private:
    void placeLauncher();
    // Tells the user by the tray icon's message where it shows, else by a note of ours; true
    // when the note tells it.
    bool announce(const QString &title, const QString &text);
    void announceHeldShortcuts();
    // Each monitor's frame and work area in Qt's coordinates, the primary first.
    QList<MenuBarNotePlacement::Monitor> noteMonitors() const;
    void showPanelNear(const QRect &anchor);
    // Where the launcher stands on the screen; only while it is shown.
    QRect launcherFrame() const;
    // Sizes the panel to its content and places it by the anchor, within the anchor's screen.
    void placePanel();

    std::function<MenuBarPresentation()> m_presentation;
    Scheduler &m_scheduler;
    std::function<bool()> m_trayMessagesShow;
    std::function<QList<Platform::Screen>()> m_screens;
    QPointer<MenuBarNoteWindow> m_note;
    TimerId m_noteTimer;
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
    Subscription m_landedLateSubscription;
    Subscription m_heldSubscription;
    Subscription m_noticeSubscription;
    Subscription m_withdrawalSubscription;
    QStringList m_heldMessages; // posted this turn, told on the next
    // Each sentence told this run, with the refusal whose note told it.
    QHash<QString, PlacementRefusal> m_toldRefusals;
    std::optional<PlacementRefusal> m_noteRefusal; // the refusal the note says, while it says one
    QStringList m_lastAnnouncement;
};

} // namespace Vorazar
