#pragma once

#include "Platform/X11/X11Connection.h"
#include "Shared/EnumCases.h"
#include "Shared/Geometry.h"
#include "x11/ChildProcess.h"
#include "support/SanitizerReports.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

// The window managers a test desktop can run, each from its Debian package with a configuration
// of ours (files beside this one).
enum class X11WindowManager {
    openbox, // openbox-rc.xml: binds no keys at all
    xfwm4, // XFCE's, with its compositor (xfconf on the desktop's bus); its stock key bindings
    i3, // i3-config: binds no Control+Alt keys, every window floating, no bar
    fluxbox, // its stock toolbar (no strut: only _NET_WORKAREA keeps it free), a plain style without a
    // wallpaper; fluxbox-keys binds no workspace keys
    marco, // MATE's, as installed: its GSettings schema's defaults (edge tiling on), nothing of a user's
    metacity, // likewise
    icewm, // as installed: its own preferences and its taskbar along the bottom, nothing of a user's
};
// Every window manager the tests know: the cases that run on each, and the names
// VORAZAR_TEST_WINDOW_MANAGER takes. A new one fails to compile here until the count is raised.
inline constexpr auto allX11WindowManagers = enumCases<X11WindowManager, 7>();
QString toString(X11WindowManager windowManager);
// The window manager VORAZAR_TEST_WINDOW_MANAGER names ("xfwm4"); openbox when it is unset or
// empty. Another name ends the program with a message naming the known ones.
X11WindowManager windowManagerFromEnvironment();

// The compositing manager startCompositor runs: xcompmgr with default flags, or picom (xrender
// backend, shadows, fading and vsync on, no user configuration).
enum class X11TestCompositor { xcompmgr, picom };

// The compositor VORAZAR_TEST_COMPOSITOR names ("picom"), else xcompmgr.
X11TestCompositor compositorFromEnvironment();

struct X11TestDesktopOptions {
    Size screenSize{1440, 900};
    bool windowManager = true; // the window manager below
    X11WindowManager windowManagerKind = X11WindowManager::openbox;
    // Another openbox (or i3) configuration, such as a benchmark's with key bindings of its own.
    QString windowManagerConfig;
    // Added to Xvfb's command line, such as {"-extension", "RANDR"} for a server without RandR.
    QStringList serverArguments;
    // Bound of every wait: the server starting, a client being managed, a monitor appearing.
    std::chrono::milliseconds timeout{15000};
    X11TestCompositor compositor = X11TestCompositor::xcompmgr;
    // fluxbox's stock edge flip: a window dragged to a side edge goes to the next workspace,
    // the pointer to the opposite edge.
    bool fluxboxWorkspaceWarping = false;
    // The two monitors of splitIntoTwoMonitors before the window manager starts, as a session's
    // monitors are there when it logs in.
    bool twoMonitorsAtStart = false;
};

// A client program the desktop started, with the client window the window manager adopted.
struct X11TestClient {
    pid_t pid = -1;
    xcb_window_t window = XCB_WINDOW_NONE;
};

// A private X desktop for one test: its own Xvfb (display number chosen by the server through
// -displayfd), session bus, openbox, and real clients, whose temporary files (TMPDIR) stay in its
// folder. Everything it started ends with it, and fails the
// running test when it ended badly (ChildProcess::badEnding) or wrote a sanitizer report.
//
//   X11TestDesktop desktop;
//   auto started = desktop.start();
//   ASSERT_TRUE(started) << started.error().toStdString();
//   auto clock = desktop.startXclock({300, 200, 200, 150});
class X11TestDesktop {
public:
    explicit X11TestDesktop(X11TestDesktopOptions options = {});
    ~X11TestDesktop();
    X11TestDesktop(const X11TestDesktop &) = delete;
    X11TestDesktop &operator=(const X11TestDesktop &) = delete;

    // Starts Xvfb (and openbox unless disabled) and connects. On failure the message says what
    // is missing or what the server logged.
    std::expected<void, QString> start();
    // Ends clients, compositor, window manager, bus and server, in that order, and checks their ends
    // and the sanitizer reports of every program started.
    void stop();

    QString displayName() const { return m_displayName; } // ":N"
    // "NAME=value" entries a program on this desktop needs: its DISPLAY and its session bus
    // (DBUS_SESSION_BUS_ADDRESS), for the programs a test starts itself.
    QStringList environment() const;
    // The address of the desktop's own session bus.
    QString sessionBusAddress() const { return m_busAddress; }
    X11Connection &connection() { return *m_connection; }
    X11TestDesktopOptions options() const { return m_options; }

    // Two RandR monitors side by side, the left one primary and `leftWidth` wide (default: half
    // the screen), both the screen's height. Waits until the server reports them.
    std::expected<void, QString> splitIntoTwoMonitors(std::optional<int> leftWidth = std::nullopt);
    // After splitIntoTwoMonitors: makes the right monitor the primary one (RandR then lists it
    // first), or gives the part back to the left one. Waits until the server reports it.
    std::expected<void, QString> setRightMonitorPrimary(bool primary);
    // The one monitor of the whole screen again; waits until the server reports it.
    std::expected<void, QString> joinMonitors();
    // After splitIntoTwoMonitors: the right monitor unplugged, as `xrandr --delmonitor` does, and
    // set again to the right of the left one up to the screen's edge. Each waits until the
    // server reports it.
    std::expected<void, QString> removeRightMonitor();
    std::expected<void, QString> restoreRightMonitor();
    QList<Rect> monitors();

    // The options' compositor; waits until it owns the compositing manager selection (and, for
    // picom, until it has painted the whole screen once).
    std::expected<void, QString> startCompositor();
    // Ends the compositor and waits until the compositing manager selection has no owner.
    std::expected<void, QString> stopCompositor();
    // Kills the compositor at once (SIGKILL, as a crash), without waiting: its selection goes
    // when the server sees its connection close. stopCompositor() reaps it.
    void killCompositor() { m_compositor.kill(); }
    // The compositor the next startCompositor runs.
    void setCompositor(X11TestCompositor compositor) { m_options.compositor = compositor; }
    // Stops the running compositor's process where it is (it keeps its selection and repaints
    // nothing), or lets it go on.
    void pauseCompositor(bool paused);
    // Likewise the window manager (its whole process group), as `kill -STOP` does.
    void pauseWindowManager(bool paused);
    // Kills the window manager at once (SIGKILL, as a crash), without waiting: its selection and
    // check window go when the server sees its connection close. stop() reaps it.
    void killWindowManager() { m_windowManager.kill(); }
    // openbox only: another openbox started with --replace, as a user restarting it does. Returns
    // once it runs, without waiting on the hand-over, so that the test's own loop goes on
    // meanwhile; awaitReplacedWindowManager() then waits until the new one is in charge and the
    // old one has ended well.
    std::expected<void, QString> startReplacingWindowManager();
    std::expected<void, QString> awaitReplacedWindowManager();

    // tint2 with the private desktop's panel (scripts/tint2rc: a task bar, a system tray and a
    // clock along the bottom), or with the configuration file given (it must have a tray);
    // waits until its tray owns the system-tray selection.
    std::expected<void, QString> startPanel(const QString &configuration = {});
    // Ends tint2 and waits until the system-tray selection has no owner.
    std::expected<void, QString> stopPanel();

    // `clientGeometry` is the client area asked for with -geometry WxH+X+Y; openbox puts the
    // outer frame's top left at (X, Y).
    std::expected<X11TestClient, QString> startXclock(const Rect &clientGeometry);
    std::expected<X11TestClient, QString> startXterm(const QStringList &arguments = {});
    // Any program that sets _NET_WM_PID; returns once the window manager manages and maps its
    // first window.
    std::expected<X11TestClient, QString> startClient(const QString &program, const QStringList &arguments);
    // Ends a client's process (its windows vanish with its connection), checks its end, and waits
    // until the window manager has dropped them.
    std::expected<void, QString> killClient(const X11TestClient &client);

    // Runs a short program against this display to completion.
    std::expected<void, QString> run(const QString &program, const QStringList &arguments);

    // Checks `condition` against the server until it holds or the timeout passes. Between checks
    // it waits for any event on the root (property, structure) or 20 ms, whichever comes first.
    bool waitUntil(const std::function<bool()> &condition);
    bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

    // The managed, viewable client window of `pid`, or XCB_WINDOW_NONE.
    xcb_window_t managedWindowOf(pid_t pid);

    // Returns once the window manager has answered a request sent now, and so has handled every
    // event the server gave it before (pointer events included).
    std::expected<void, QString> awaitWindowManagerRoundTrip();

    // The report folder of the desktop's programs, for the other programs a test starts: its
    // findings fail the test as the desktop stops.
    const SanitizerReports &sanitizerReports() const { return m_sanitizerReports; }

    // The tail of every log of the programs started, for failure messages.
    QString logs() const;
    // The managed clients and every top-level window, for failure messages.
    QString describeWindows();

private:
    std::expected<ChildProcess, QString> spawn(const QString &program, const QStringList &arguments,
                                               const QString &logName, const QStringList &extraEnvironment = {});
    std::expected<void, QString> startServer();
    std::expected<void, QString> startBus();
    // environment(), the desktop's own folders (TMPDIR among them) and the sanitizer options.
    QStringList programEnvironment() const;
    // Terminates `child` and fails the running test when it ended badly or left sanitizer reports;
    // `shutdownIsTheirs`: a crash in the program's own shutdown, once asked to end, is noted
    // instead (a distribution's window manager, whose exit path no test of ours exercises).
    void end(ChildProcess &child, bool shutdownIsTheirs = false);
    // SIGSTOP or SIGCONT to the child's process group; waits until its states say so.
    void pause(ChildProcess &child, bool paused);
    std::expected<void, QString> startWindowManager();
    // The openbox configuration file of this desktop.
    QString openboxConfig() const;
    // The configuration file the openbox in charge says it read (_OB_CONFIG_FILE), once one whose
    // check window is not `previousCheck` is in charge; nullopt until then.
    std::optional<QString> openboxConfigInCharge(std::optional<xcb_window_t> previousCheck);
    // xfwm4, i3 and fluxbox: started with our configuration; ready once it is in charge and has
    // framed (and let go of) a probe window of ours.
    std::expected<void, QString> startOtherWindowManager();
    std::expected<void, QString> awaitFramedProbe();
    QString logPath(const QString &name) const;
    QString failure(const QString &what) const; // message plus logs
    // Maps a full-screen window and takes it away again; true once the root showed both.
    bool repaintWholeScreen();
    // True once the compositing manager redirects the root's windows (it takes the selection first).
    bool awaitRedirection();
    // A wallpaper of the root's own black, as a wallpaper setter leaves it (_XROOTPMAP_ID).
    bool setBlackWallpaper();

    X11TestDesktopOptions m_options;
    SanitizerReports m_sanitizerReports; // outlives every child
    // The window a compositing manager's redirect was checked on, kept until it has painted.
    xcb_window_t m_redirectProbe = XCB_WINDOW_NONE;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_displayName;
    ChildProcess m_server;
    ChildProcess m_bus;
    QString m_busAddress;
    ChildProcess m_windowManager;
    // The openbox a replacement takes over from, and its check window, until it has ended.
    ChildProcess m_replacedWindowManager;
    std::optional<xcb_window_t> m_replacedCheck;
    ChildProcess m_compositor;
    ChildProcess m_panel;
    std::vector<ChildProcess> m_clients;
    std::unique_ptr<X11Connection> m_connection;
    int m_logCount = 0;
    QStringList m_logNames;
};

} // namespace Vorazar
