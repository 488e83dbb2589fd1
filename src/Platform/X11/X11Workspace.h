#pragma once

#include "Platform/Workspace.h"

#include <QDBusConnection>
#include <QSet>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

class LogindSleepWatch;
class X11Connection;
class X11EventPump;

// Running applications of an X display: the managed clients grouped by the process that the
// X-Resource extension names as their owner (clients it cannot name belong to no
// application). An application's bundle identifier is the WM_CLASS class lower-cased, its
// name the class, its icon the client's _NET_WM_ICON; the order is that of
// _NET_CLIENT_LIST.
//
// Notifications come from property changes on the root (_NET_ACTIVE_WINDOW,
// _NET_CLIENT_LIST, _NET_CURRENT_DESKTOP, _NET_WORKAREA) and RandR, read on the main thread
// between start() and stop(); the wake-ups (didWake, then screensDidWake) from logind's
// PrepareForSleep on the sleep bus. Quitting an application closes its windows the way its user
// would (WM_DELETE_WINDOW, else the window manager's close); no process is ever signalled.
class X11Workspace final : public Platform::Workspace {
    Q_OBJECT
public:
    // Owns the connection; nothing is sent before the first call. `sleepBus`: where logind is
    // heard (the system bus).
    X11Workspace(std::unique_ptr<X11Connection> connection, QDBusConnection sleepBus, QObject *parent = nullptr);
    ~X11Workspace() override;

    // Starts the notifications; false when the root cannot be watched.
    bool start();
    void stop(); // safe to call twice

    std::int32_t currentProcessIdentifier() const override;
    QList<Platform::RunningApplication> runningApplications() const override;
    std::optional<Platform::RunningApplication> application(std::int32_t processIdentifier) const override;
    std::optional<std::int32_t> frontmostApplication() const override;
    bool activate(std::int32_t processIdentifier) override;
    // Minimizes every window; unhide restores them, the frontmost last.
    bool hide(std::int32_t processIdentifier) override;
    bool unhide(std::int32_t processIdentifier) override;
    bool terminate(std::int32_t processIdentifier) override;

private:
    class Private;
    void refresh();
    std::optional<std::vector<std::uint32_t>> readWorkArea();

    std::unique_ptr<Private> d;
    std::unique_ptr<X11EventPump> m_pump;
    QDBusConnection m_sleepBus;
    std::unique_ptr<LogindSleepWatch> m_sleepWatch;
    bool m_refreshQueued = false;
    bool m_screensChanged = false;
    // _NET_WORKAREA was written since it was read; only new values change the screens (marco
    // writes the same again as windows move).
    bool m_workAreaWritten = false;
    std::optional<std::vector<std::uint32_t>> m_workArea;
    bool m_spaceChanged = false;
    // The active window or the client list changed since the active process was read.
    bool m_activeChanged = false;
    QSet<std::int32_t> m_knownProcesses;
    std::optional<std::int32_t> m_activeProcess;
    bool m_started = false;
};

} // namespace Vorazar
