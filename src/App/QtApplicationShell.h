#pragma once

#include "App/ApplicationShell.h"
#include "Shared/Subscription.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace Vorazar {

class NotificationCenter;

// The application object over the process's top-level widgets.
//
// A titled window is a normal decorated top-level widget (a window or dialog with a frame); a
// panel is a tool, popup, tool-tip or splash window, a frameless or window-manager-bypassing one,
// or one marked with PanelWindowMark (the launcher). X11 has no Dock: the activation policy is
// kept as a value, and since it is regular exactly while a settings window is open, the task
// bar shows the settings window only then anyway.
//
// It posts the window notifications of ApplicationNotifications on the centre: will-close when
// a top-level window is asked to close, did-become-key when one is activated, and
// did-become-active when the application takes the focus from another one.
class QtApplicationShell final
    : public QObject
    , public ApplicationShell {
    Q_OBJECT
public:
    QtApplicationShell(NotificationCenter &notifications, AppDelegate *delegate, QObject *parent = nullptr);
    ~QtApplicationShell() override;

    // Starts following the application's windows (installs the event filter). Safe to call twice.
    void start();
    void stop();

    // --- ApplicationShell ---
    Platform::ActivationPolicy activationPolicy() const override { return m_activationPolicy; }
    void setActivationPolicy(Platform::ActivationPolicy policy) override;
    QList<ApplicationWindow *> windows() const override;
    void activateIgnoringOtherApps() override;
    AppDelegate *delegate() const override { return m_delegate; }

    // The wrapper of one top-level widget, made on first use; null for a widget that is not a window.
    ApplicationWindow *window(QWidget *widget) const;
    static bool isTitledWidget(const QWidget &widget);
    static bool isPanelWidget(const QWidget &widget);

    // Asks the delegate whether to quit, as a quit item or a signal does: quits the event loop
    // now, when the delegate's deferred reply comes, or not at all when it cancels.
    void terminate();
    // Called with the exit code instead of quitting the event loop (tests).
    std::function<void(int)> quitApplication;

    int activationPolicyChanges() const { return m_activationPolicyChanges; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Window;

    void finishTermination(bool proceed);

    NotificationCenter &m_notifications;
    AppDelegate *m_delegate = nullptr;
    Platform::ActivationPolicy m_activationPolicy;
    int m_activationPolicyChanges = 0;
    bool m_started = false;
    bool m_waitingForTerminationReply = false;
    bool m_wasActive = false; // the resign notice follows an activation only
    Subscription m_terminationReply;
    mutable std::map<const QWidget *, std::unique_ptr<Window>> m_windows;
};

} // namespace Vorazar
