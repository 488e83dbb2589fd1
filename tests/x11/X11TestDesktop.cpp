#include "x11/X11TestDesktop.h"

#include "Platform/X11/X11ClientList.h"
#include "Platform/X11/X11WindowState.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <xcb/composite.h>
#include <xcb/randr.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <csignal>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Vorazar {

namespace {

using Clock = std::chrono::steady_clock;

const QString missingPackagesHint = QStringLiteral(
    "The X11 tests need Xvfb, openbox, xterm, xclock, xrandr and xcompmgr or picom (Debian packages xvfb, openbox, "
    "xterm, x11-apps, x11-xserver-utils, xcompmgr, picom), and for the other window managers xfwm4, i3-wm, "
    "fluxbox, marco (with mate-settings-daemon-common), metacity, icewm and dbus-daemon; scripts/test "
    "installs them.");

// Reads the first line a program writes to `fd` (Xvfb's display number, dbus-daemon's address).
std::expected<QByteArray, QString> readFirstLine(int fd, Clock::time_point deadline, const QString &program)
{
    QByteArray text;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::unexpected(QStringLiteral("%1 did not report in time").arg(program));
        pollfd descriptor{fd, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, int(left));
        if (ready < 0 && errno != EINTR)
            return std::unexpected(QStringLiteral("poll on the pipe of %1 failed").arg(program));
        if (ready <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::unexpected(QStringLiteral("%1 exited before reporting").arg(program));
        text.append(buffer, n);
        if (const qsizetype end = text.indexOf('\n'); end >= 0)
            return text.left(end).trimmed();
    }
}

// Runs `program` with the arguments made for the descriptor of a pipe it writes one line to (as
// it does once it serves), and reads that line.
std::expected<std::pair<ChildProcess, QByteArray>, QString>
spawnAndReadLine(const QString &program, const std::function<QStringList(int fd)> &arguments,
                 ChildProcess::Options options, Clock::time_point deadline)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(QStringLiteral("cannot create a pipe for %1").arg(program));
    options.inheritedFd = fds[1];
    auto child = ChildProcess::spawn(program, arguments(fds[1]), options);
    ::close(fds[1]);
    if (!child) {
        ::close(fds[0]);
        return std::unexpected(child.error());
    }
    auto line = readFirstLine(fds[0], deadline, program);
    ::close(fds[0]);
    if (!line)
        return std::unexpected(line.error());
    return std::pair{std::move(*child), *line};
}

} // namespace

X11TestDesktop::X11TestDesktop(X11TestDesktopOptions options)
    : m_options(options)
{
}

X11TestDesktop::~X11TestDesktop() { stop(); }

QString X11TestDesktop::logPath(const QString &name) const { return m_dir->filePath(name + QStringLiteral(".log")); }

QStringList X11TestDesktop::programEnvironment() const
{
    // Their temporary files stay in the desktop's folder, which goes with it whatever ends them.
    return environment()
        + QStringList{QStringLiteral("XDG_CONFIG_HOME=") + m_dir->filePath(QStringLiteral("config")),
                      QStringLiteral("XDG_CACHE_HOME=") + m_dir->filePath(QStringLiteral("cache")),
                      QStringLiteral("TMPDIR=") + m_dir->filePath(QStringLiteral("tmp"))}
    + m_sanitizerReports.environment();
}

std::expected<ChildProcess, QString> X11TestDesktop::spawn(const QString &program, const QStringList &arguments,
                                                           const QString &logName, const QStringList &extraEnvironment)
{
    ChildProcess::Options options;
    options.environment = programEnvironment() + extraEnvironment;
    options.logFile = logPath(logName);
    m_logNames.append(logName);
    auto child = ChildProcess::spawn(program, arguments, options);
    if (!child)
        return std::unexpected(child.error() + QStringLiteral(". ") + missingPackagesHint);
    return child;
}

QString X11TestDesktop::failure(const QString &what) const { return what + QStringLiteral("\n") + logs(); }

QString X11TestDesktop::describeWindows()
{
    QString result = QStringLiteral("managed clients:");
    if (auto clients = X11ClientList(*m_connection).managedClients())
        for (const X11Client &client : *clients)
            result += QStringLiteral("\n  ") + toString(client);
    else
        result += QStringLiteral(" ") + clients.error().description();
    result += QStringLiteral("\ntop-level windows:");
    xcb_connection_t *c = m_connection->xcb();
    auto tree = m_connection->reply(xcb_query_tree(c, m_connection->root()), xcb_query_tree_reply);
    if (!tree)
        return result;
    const xcb_window_t *children = xcb_query_tree_children(tree->get());
    for (int i = 0; i < xcb_query_tree_children_length(tree->get()); ++i) {
        auto attributes =
            m_connection->reply(xcb_get_window_attributes(c, children[i]), xcb_get_window_attributes_reply);
        auto pid = m_connection->property32(children[i], m_connection->ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL);
        result += QStringLiteral("\n  0x%1 map state %2 override %3 pid %4")
                      .arg(children[i], 0, 16)
                      .arg(attributes ? (*attributes)->map_state : -1)
                      .arg(attributes ? (*attributes)->override_redirect : -1)
                      .arg(pid && !pid->empty() ? qint64(pid->front()) : -1);
    }
    return result;
}

QString X11TestDesktop::logs() const
{
    QString result;
    if (!m_dir)
        return result;
    for (const QString &name : m_logNames) {
        QFile file(logPath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            continue;
        result += QStringLiteral("--- %1 ---\n").arg(name);
        result += lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(QLatin1Char('\n'));
        result += QLatin1Char('\n');
    }
    return result;
}

std::expected<void, QString> X11TestDesktop::start()
{
    if (m_connection)
        return {};
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorazar-x11-XXXXXX"));
    if (!m_dir->isValid() || !QDir(m_dir->path()).mkpath(QStringLiteral("tmp"))
        || !QDir(m_dir->path()).mkpath(QStringLiteral("home")))
        return std::unexpected(QStringLiteral("cannot create a temporary folder for the test desktop"));
    for (auto step : {&X11TestDesktop::startServer, &X11TestDesktop::startBus}) {
        if (auto started = (this->*step)(); !started) {
            stop();
            return started;
        }
    }
    if (m_options.twoMonitorsAtStart) {
        if (auto split = splitIntoTwoMonitors(); !split) {
            stop();
            return split;
        }
    }
    if (m_options.windowManager) {
        if (auto started = startWindowManager(); !started) {
            stop();
            return started;
        }
    }
    return {};
}

std::expected<void, QString> X11TestDesktop::startServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return std::unexpected(QStringLiteral("Xvfb is not installed. ") + missingPackagesHint);

    const auto screen =
        QStringLiteral("%1x%2x24").arg(int(m_options.screenSize.width)).arg(int(m_options.screenSize.height));
    ChildProcess::Options options;
    options.environment = m_sanitizerReports.environment();
    options.logFile = logPath(QStringLiteral("Xvfb"));
    m_logNames.append(QStringLiteral("Xvfb"));
    const auto arguments = [&](int fd) {
        return QStringList{QStringLiteral("-displayfd"),
                           QString::number(fd),
                           QStringLiteral("-screen"),
                           QStringLiteral("0"),
                           screen,
                           QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"),
                           QStringLiteral("-noreset")}
        + m_options.serverArguments;
    };
    auto server = spawnAndReadLine(QStringLiteral("Xvfb"), arguments, options, Clock::now() + m_options.timeout);
    if (!server)
        return std::unexpected(failure(server.error() + QStringLiteral(". ") + missingPackagesHint));
    m_server = std::move(server->first);
    bool ok = false;
    const int number = server->second.toInt(&ok);
    if (!ok)
        return std::unexpected(failure(
            QStringLiteral("Xvfb reported an unreadable display \"%1\"").arg(QString::fromLatin1(server->second))));
    m_displayName = QStringLiteral(":%1").arg(number);

    auto connection = X11Connection::connect(m_displayName);
    if (!connection)
        return std::unexpected(
            failure(QStringLiteral("cannot connect to %1: %2").arg(m_displayName, description(connection.error()))));
    m_connection = std::move(*connection);
    // Root events wake waitUntil() as soon as anything changes.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (auto selected = m_connection->selectInput(m_connection->root(), mask); !selected)
        return std::unexpected(failure(selected.error().description()));
    return {};
}

// The desktop's session bus, as a login session has one: its programs find it in
// DBUS_SESSION_BUS_ADDRESS and never start one of their own (D-Bus autolaunches a bus whose
// keeper outlives the desktop, or ends a process by a stale pid). What it activates (the
// accessibility bus, xfconfd) stays in its process group and ends with it.
std::expected<void, QString> X11TestDesktop::startBus()
{
    ChildProcess::Options options;
    options.environment =
        programEnvironment() + QStringList{QStringLiteral("HOME=") + m_dir->filePath(QStringLiteral("home"))};
    options.logFile = logPath(QStringLiteral("dbus-daemon"));
    m_logNames.append(QStringLiteral("dbus-daemon"));
    const QString socket = m_dir->filePath(QStringLiteral("bus"));
    const auto arguments = [&](int fd) {
        return QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--address=unix:path=") + socket,
                           QStringLiteral("--print-address=%1").arg(fd)};
    };
    auto bus = spawnAndReadLine(QStringLiteral("dbus-daemon"), arguments, options, Clock::now() + m_options.timeout);
    if (!bus)
        return std::unexpected(failure(bus.error() + QStringLiteral(". ") + missingPackagesHint));
    m_bus = std::move(bus->first);
    m_busAddress = QString::fromUtf8(bus->second);
    return {};
}

QStringList X11TestDesktop::environment() const
{
    QStringList entries{QStringLiteral("DISPLAY=") + m_displayName};
    if (!m_busAddress.isEmpty())
        entries << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_busAddress;
    return entries;
}

QString toString(X11WindowManager windowManager)
{
    switch (windowManager) {
    case X11WindowManager::openbox:
        return QStringLiteral("openbox");
    case X11WindowManager::xfwm4:
        return QStringLiteral("xfwm4");
    case X11WindowManager::i3:
        return QStringLiteral("i3");
    case X11WindowManager::fluxbox:
        return QStringLiteral("fluxbox");
    case X11WindowManager::marco:
        return QStringLiteral("marco");
    case X11WindowManager::metacity:
        return QStringLiteral("metacity");
    case X11WindowManager::icewm:
        return QStringLiteral("icewm");
    }
    return QStringLiteral("unknown");
}

std::expected<void, QString> X11TestDesktop::startWindowManager()
{
    if (m_options.windowManagerKind != X11WindowManager::openbox)
        return startOtherWindowManager();
    const QString config = openboxConfig();
    auto windowManager =
        spawn(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config}, QStringLiteral("openbox"));
    if (!windowManager)
        return std::unexpected(windowManager.error());
    m_windowManager = std::move(*windowManager);

    std::optional<QString> configInUse;
    const bool ready = waitUntil([&] {
        if (!m_windowManager.isRunning())
            return true;
        configInUse = openboxConfigInCharge(std::nullopt);
        return configInUse.has_value();
    });
    if (!m_windowManager.isRunning())
        return std::unexpected(failure(QStringLiteral("openbox exited while starting")));
    if (!ready)
        return std::unexpected(failure(QStringLiteral("openbox did not take over %1 in time").arg(m_displayName)));
    if (*configInUse != config)
        return std::unexpected(failure(QStringLiteral("openbox runs with %1, not %2").arg(*configInUse, config)));
    return awaitWindowManagerRoundTrip();
}

QString X11TestDesktop::openboxConfig() const
{
    return m_options.windowManagerConfig.isEmpty() ? QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/openbox-rc.xml")
                                                   : m_options.windowManagerConfig;
}

// openbox is in charge once the root's _NET_SUPPORTING_WM_CHECK names a window that names itself,
// and _OB_CONFIG_FILE says which configuration it read (it sets that a moment later).
std::optional<QString> X11TestDesktop::openboxConfigInCharge(std::optional<xcb_window_t> previousCheck)
{
    X11Connection &c = *m_connection;
    const std::optional<xcb_window_t> check = x11WindowManagerCheck(c);
    if (!check || check == previousCheck)
        return std::nullopt;
    auto file = c.textProperty(c.root(), c.atom("_OB_CONFIG_FILE"));
    return file ? *file : std::nullopt;
}

std::expected<void, QString> X11TestDesktop::startReplacingWindowManager()
{
    if (m_options.windowManagerKind != X11WindowManager::openbox)
        return std::unexpected(QStringLiteral("only openbox is replaced here"));
    const std::optional<xcb_window_t> check = x11WindowManagerCheck(*m_connection);
    auto replacement = spawn(QStringLiteral("openbox"),
                             {QStringLiteral("--replace"), QStringLiteral("--config-file"), openboxConfig()},
                             QStringLiteral("openbox-replacement"));
    if (!replacement)
        return std::unexpected(replacement.error());
    end(m_replacedWindowManager, true);
    m_replacedWindowManager = std::exchange(m_windowManager, std::move(*replacement));
    m_replacedCheck = check;
    return {};
}

std::expected<void, QString> X11TestDesktop::awaitReplacedWindowManager()
{
    const QString config = openboxConfig();
    const bool handedOver = waitUntil([&] {
        return !m_windowManager.isRunning()
            || (!m_replacedWindowManager.isRunning() && openboxConfigInCharge(m_replacedCheck) == config);
    });
    if (!m_windowManager.isRunning())
        return std::unexpected(failure(QStringLiteral("the replacing openbox exited")));
    if (!handedOver)
        return std::unexpected(failure(QStringLiteral("openbox was not replaced in time")));
    // It ended on its own, having let go of the screen: its end is checked now.
    end(m_replacedWindowManager);
    return awaitWindowManagerRoundTrip();
}

// openbox can still be in its start-up when it looks ready: requests that reach it then (a
// client's map request) may be dropped or left unhandled. A request it answers only from its
// main loop proves it got there: _NET_REQUEST_FRAME_EXTENTS on a window of ours, answered by
// setting _NET_FRAME_EXTENTS on it. Until the answer comes the request is sent again.
std::expected<void, QString> X11TestDesktop::awaitWindowManagerRoundTrip()
{
    X11Connection &c = *m_connection;
    xcb_connection_t *x = c.xcb();
    const xcb_window_t probe = xcb_generate_id(x);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    auto created = c.check(xcb_create_window_checked(x, XCB_COPY_FROM_PARENT, probe, c.root(), 0, 0, 1, 1, 0,
                                                     XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                                     XCB_CW_EVENT_MASK, &mask));
    if (!created)
        return std::unexpected(failure(created.error().description()));

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = c.ewmh()->_NET_REQUEST_FRAME_EXTENTS;
    auto lastSent = Clock::time_point();
    const bool answered = waitUntil([&] {
        if (c.property32(probe, c.ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL))
            return true;
        if (Clock::now() - lastSent >= std::chrono::milliseconds(100)) {
            xcb_send_event(x, 0, c.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&request));
            c.flush();
            lastSent = Clock::now();
        }
        return false;
    });
    xcb_destroy_window(x, probe);
    c.flush();
    if (!answered)
        return std::unexpected(failure(QStringLiteral("openbox did not answer _NET_REQUEST_FRAME_EXTENTS in time")));
    return {};
}

std::expected<void, QString> X11TestDesktop::startOtherWindowManager()
{
    const X11WindowManager kind = m_options.windowManagerKind;
    const QString name = toString(kind);
    const QString source = QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR);
    // Everything a window manager writes for itself stays in the desktop's folder.
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QString program;
    QStringList arguments;
    QStringList environment{QStringLiteral("HOME=") + home};
    switch (kind) {
    case X11WindowManager::openbox:
        return std::unexpected(QStringLiteral("openbox starts on its own path"));
    case X11WindowManager::xfwm4:
        // xfwm4 reads its settings and key bindings through xfconf, which the desktop's bus starts.
        program = name;
        arguments = {QStringLiteral("--compositor=on"), QStringLiteral("--sm-client-disable")};
        break;
    case X11WindowManager::marco:
    case X11WindowManager::metacity:
        // The schemas' defaults, as a fresh installation has them: GSettings kept in memory.
        environment << QStringLiteral("GSETTINGS_BACKEND=memory");
        program = name;
        break;
    case X11WindowManager::icewm:
        // Its preferences as the package installs them (/etc/X11/icewm, /usr/share/icewm): the
        // home holds none.
        program = name;
        break;
    case X11WindowManager::i3:
        program = QStringLiteral("i3");
        arguments = {QStringLiteral("-c"),
                     m_options.windowManagerConfig.isEmpty() ? source + QStringLiteral("/i3-config")
                                                             : m_options.windowManagerConfig};
        break;
    case X11WindowManager::fluxbox: {
        // The resource file names the keys file by a full path, so it is written here. Its
        // version is the current one: on an older or missing version fluxbox runs its updater,
        // which rewrites the keys file (a copy, so the source tree's stays as it is). And its
        // folder in the home exists already: finding none, fluxbox copies its stock resources
        // over the file it was given.
        QDir().mkpath(home + QStringLiteral("/.fluxbox"));
        const QString init = m_dir->filePath(QStringLiteral("fluxbox-init"));
        const QString keys = m_dir->filePath(QStringLiteral("fluxbox-keys"));
        QFile::remove(keys);
        if (!QFile::copy(source + QStringLiteral("/fluxbox-keys"), keys))
            return std::unexpected(QStringLiteral("cannot write %1").arg(keys));
        // The stock style sets a wallpaper through a helper that reports its failure in a window
        // of its own (xmessage), taking the focus: a style of ours keeps the root as it is.
        const QString style = m_dir->filePath(QStringLiteral("fluxbox-style"));
        QFile styleFile(style);
        if (!styleFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || styleFile.write("background: none\n") < 0)
            return std::unexpected(QStringLiteral("cannot write %1").arg(style));
        styleFile.close();
        QFile file(init);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::unexpected(QStringLiteral("cannot write %1").arg(init));
        file.write(
            QStringLiteral("session.configVersion: 13\n"
                           "session.keyFile: %1\n"
                           "session.styleFile: %2\n"
                           "session.screen0.workspaces: 2\n"
                           "session.screen0.toolbar.visible: true\n"
                           "session.screen0.toolbar.placement: BottomCenter\n"
                           "session.screen0.toolbar.widthPercent: 100\n"
                           "session.screen0.toolbar.autoHide: false\n"
                           "session.screen0.toolbar.maxOver: false\n"
                           "session.screen0.focusNewWindows: true\n"
                           "session.screen0.workspacewarping: %3\n"
                           "session.screen0.edgeSnapThreshold: 0\n")
                .arg(keys, style, m_options.fluxboxWorkspaceWarping ? QStringLiteral("true") : QStringLiteral("false"))
                .toUtf8());
        file.close();
        // And should anything still ask for a wallpaper, the helper found first does nothing.
        const QString bin = m_dir->filePath(QStringLiteral("fluxbox-bin"));
        QDir().mkpath(bin);
        QFile helper(bin + QStringLiteral("/fbsetbg"));
        if (!helper.open(QIODevice::WriteOnly | QIODevice::Truncate) || helper.write("#!/bin/sh\nexit 0\n") < 0)
            return std::unexpected(QStringLiteral("cannot write %1").arg(helper.fileName()));
        helper.close();
        helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment << QStringLiteral("PATH=%1:%2").arg(bin, qEnvironmentVariable("PATH"));
        program = QStringLiteral("fluxbox");
        arguments = {QStringLiteral("-rc"), init};
        break;
    }
    }
    auto windowManager = spawn(program, arguments, name, environment);
    if (!windowManager)
        return std::unexpected(windowManager.error());
    m_windowManager = std::move(*windowManager);

    // In charge once the root's _NET_SUPPORTING_WM_CHECK names a window that names itself.
    X11Connection &c = *m_connection;
    const bool inCharge = waitUntil([&] {
        if (!m_windowManager.isRunning())
            return true;
        return x11WindowManagerCheck(c).has_value();
    });
    if (!m_windowManager.isRunning())
        return std::unexpected(failure(QStringLiteral("%1 exited while starting").arg(name)));
    if (!inCharge)
        return std::unexpected(failure(QStringLiteral("%1 did not take over %2 in time").arg(name, m_displayName)));
    if (auto framed = awaitFramedProbe(); !framed)
        return framed;
    // marco and metacity publish their work area a moment after they take over; a desktop coming
    // up under a test would change its screens.
    if (kind == X11WindowManager::marco || kind == X11WindowManager::metacity) {
        const bool published = waitUntil([&] {
            auto area = c.property32(c.root(), c.ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
            return area && !area->empty();
        });
        if (!published)
            return std::unexpected(failure(QStringLiteral("%1 did not publish its work area in time").arg(name)));
    }

    if (kind == X11WindowManager::xfwm4) {
        const xcb_atom_t selection = c.atom("_NET_WM_CM_S" + std::to_string(c.screenNumber()));
        const bool composited = waitUntil([&] {
            auto owner = c.reply(xcb_get_selection_owner(c.xcb(), selection), xcb_get_selection_owner_reply);
            return owner && (*owner)->owner != XCB_WINDOW_NONE;
        });
        if (!composited)
            return std::unexpected(
                failure(QStringLiteral("xfwm4's compositor did not take the compositing selection")));
    }
    if (kind == X11WindowManager::fluxbox || kind == X11WindowManager::icewm) {
        // The toolbar (icewm's taskbar) is there once the work area leaves room for it.
        const double height = m_options.screenSize.height;
        const bool toolbar = waitUntil([&] {
            auto area = c.property32(c.root(), c.ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
            return area && area->size() >= 4 && double((*area)[1] + (*area)[3]) < height;
        });
        if (!toolbar)
            return std::unexpected(failure(QStringLiteral("%1's work area never left room for its toolbar").arg(name)));
    }
    return {};
}

// A request the window manager answers only from its main loop proves it got there: a normal
// window of ours, mapped, must be framed (reparented) and listed, then dropped once destroyed.
std::expected<void, QString> X11TestDesktop::awaitFramedProbe()
{
    X11Connection &c = *m_connection;
    xcb_connection_t *x = c.xcb();
    const xcb_window_t probe = xcb_generate_id(x);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    auto created = c.check(xcb_create_window_checked(x, XCB_COPY_FROM_PARENT, probe, c.root(), 10, 10, 64, 64, 0,
                                                     XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                                     XCB_CW_EVENT_MASK, &mask));
    if (!created)
        return std::unexpected(failure(created.error().description()));
    const char wmClass[] = "vorazar-probe\0VorazarProbe";
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    xcb_map_window(x, probe);
    c.flush();
    auto listed = [&] {
        auto windows = c.property32(c.root(), c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        return windows && std::find(windows->begin(), windows->end(), probe) != windows->end();
    };
    const QString name = toString(m_options.windowManagerKind);
    const bool framed = waitUntil([&] {
        auto tree = c.reply(xcb_query_tree(x, probe), xcb_query_tree_reply);
        return tree && (*tree)->parent != c.root() && listed();
    });
    xcb_destroy_window(x, probe);
    c.flush();
    if (!framed)
        return std::unexpected(
            failure(QStringLiteral("%1 did not frame a new window in time\n%2").arg(name, describeWindows())));
    if (!waitUntil([&] { return !listed(); }))
        return std::unexpected(failure(QStringLiteral("%1 kept a destroyed window listed").arg(name)));
    return {};
}

void X11TestDesktop::end(ChildProcess &child, bool shutdownIsTheirs)
{
    if (child.pid() <= 0)
        return; // never started, or ended and checked before
    child.terminate();
    if (const QString bad = child.badEnding(); !bad.isEmpty()) {
        if (shutdownIsTheirs && child.crashedAsItWasEnding())
            std::cerr << "note: " << bad.toStdString() << " (its own shutdown; not this test's)\n";
        else
            ADD_FAILURE() << bad.toStdString() << "\n" << logs().toStdString();
    }
    m_sanitizerReports.expectNone();
}

namespace {

// "pid command line" of each process whose environment has an entry containing `text`.
QStringList processesWhoseEnvironmentHas(const QByteArray &text)
{
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number || entry == self)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().contains(text))
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        const QByteArray line = command.open(QIODevice::ReadOnly) ? command.readAll().replace('\0', ' ') : QByteArray();
        found << entry + QLatin1Char(' ') + QString::fromLocal8Bit(line).trimmed();
    }
    return found;
}

} // namespace

void X11TestDesktop::stop()
{
    const bool running = m_server.pid() > 0;
    while (!m_clients.empty()) {
        end(m_clients.back());
        m_clients.pop_back();
    }
    end(m_panel);
    end(m_compositor);
    end(m_replacedWindowManager, true);
    end(m_windowManager, true);
    end(m_bus);
    m_busAddress.clear();
    m_connection.reset();
    end(m_server);
    if (!running || !m_dir)
        return;
    // Whatever its programs started has ended with them: a process still holding the desktop's
    // folder in its environment (a bus a program started for itself, a helper out of its
    // group) outlives the test.
    const QByteArray folder = QFile::encodeName(m_dir->path());
    QStringList left;
    if (!Vorazar::waitUntil(
            [&] { return (left = processesWhoseEnvironmentHas(folder)).isEmpty(); }, m_options.timeout,
            [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }))
        ADD_FAILURE() << "programs of the desktop outlived it:\n  " << left.join(QStringLiteral("\n  ")).toStdString();
}

bool X11TestDesktop::waitUntil(const std::function<bool()> &condition)
{
    return waitUntil(condition, m_options.timeout);
}

bool X11TestDesktop::waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return Vorazar::waitUntil(condition, timeout, [this](std::chrono::milliseconds left) {
        if (!m_connection->isConnected())
            return false;
        // Client windows' own changes send the root no event, hence the short cap.
        auto event = m_connection->waitForEvent(std::min(left, std::chrono::milliseconds(20)));
        if (!event && event.error().kind == X11ErrorKind::connectionLost)
            return false;
        while (m_connection->pollEvent()) {}
        return true;
    });
}

xcb_window_t X11TestDesktop::managedWindowOf(pid_t pid)
{
    auto clients = X11ClientList(*m_connection).managedClients();
    if (!clients)
        return XCB_WINDOW_NONE;
    for (const X11Client &client : *clients) {
        if (client.pid != pid)
            continue;
        auto attributes = m_connection->reply(xcb_get_window_attributes(m_connection->xcb(), client.window),
                                              xcb_get_window_attributes_reply);
        if (attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE)
            return client.window;
    }
    return XCB_WINDOW_NONE;
}

std::expected<X11TestClient, QString> X11TestDesktop::startClient(const QString &program, const QStringList &arguments)
{
    // A terminal's shell reads none of the machine's start-up files: they may run anything, for as
    // long as they like, at the test's priority (a shell waiting on a stale lock forks ten times a
    // second for a minute).
    auto child = spawn(program, arguments, QStringLiteral("%1-%2").arg(QFileInfo(program).fileName()).arg(++m_logCount),
                       {QStringLiteral("SHELL=/bin/sh"), QStringLiteral("ENV=")});
    if (!child)
        return std::unexpected(child.error());
    const pid_t pid = child->pid();
    m_clients.push_back(std::move(*child));
    ChildProcess &process = m_clients.back();

    xcb_window_t window = XCB_WINDOW_NONE;
    waitUntil([&] {
        window = managedWindowOf(pid);
        return window != XCB_WINDOW_NONE || !process.isRunning();
    });
    if (window != XCB_WINDOW_NONE)
        return X11TestClient{pid, window};
    if (!process.isRunning())
        return std::unexpected(failure(QStringLiteral("%1 exited before showing a window").arg(program)));
    return std::unexpected(failure(QStringLiteral("%1 (pid %2) showed no managed window in time\n%3")
                                       .arg(program)
                                       .arg(pid)
                                       .arg(describeWindows())));
}

std::expected<X11TestClient, QString> X11TestDesktop::startXclock(const Rect &clientGeometry)
{
    const QString geometry = QStringLiteral("%1x%2+%3+%4")
                                 .arg(int(clientGeometry.width()))
                                 .arg(int(clientGeometry.height()))
                                 .arg(int(clientGeometry.minX()))
                                 .arg(int(clientGeometry.minY()));
    return startClient(QStringLiteral("xclock"), {QStringLiteral("-geometry"), geometry});
}

std::expected<X11TestClient, QString> X11TestDesktop::startXterm(const QStringList &arguments)
{
    return startClient(QStringLiteral("xterm"), arguments);
}

std::expected<void, QString> X11TestDesktop::killClient(const X11TestClient &client)
{
    auto it =
        std::find_if(m_clients.begin(), m_clients.end(), [&](const ChildProcess &p) { return p.pid() == client.pid; });
    if (it == m_clients.end())
        return std::unexpected(QStringLiteral("pid %1 is not a client of this desktop").arg(client.pid));
    end(*it);
    m_clients.erase(it);
    const bool dropped = waitUntil([&] {
        auto windows =
            m_connection->property32(m_connection->root(), m_connection->ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        return windows && std::find(windows->begin(), windows->end(), client.window) == windows->end();
    });
    if (!dropped)
        return std::unexpected(failure(QStringLiteral("window 0x%1 stayed managed").arg(client.window, 0, 16)));
    return {};
}

std::expected<void, QString> X11TestDesktop::run(const QString &program, const QStringList &arguments)
{
    auto child =
        spawn(program, arguments, QStringLiteral("%1-%2").arg(QFileInfo(program).fileName()).arg(++m_logCount));
    if (!child)
        return std::unexpected(child.error());
    const std::optional<int> code = child->waitForExit(m_options.timeout);
    if (code == 0)
        return {};
    return std::unexpected(failure(QStringLiteral("%1 %2 failed").arg(program, arguments.join(QLatin1Char(' ')))));
}

QList<Rect> X11TestDesktop::monitors()
{
    QList<Rect> result;
    xcb_connection_t *c = m_connection->xcb();
    // RandR answers by the version the client announced.
    if (!m_connection->reply(xcb_randr_query_version(c, 1, 5), xcb_randr_query_version_reply))
        return result;
    auto reply = m_connection->reply(xcb_randr_get_monitors(c, m_connection->root(), 1), xcb_randr_get_monitors_reply);
    if (!reply)
        return result;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply->get()); it.rem; xcb_randr_monitor_info_next(&it))
        result.append(Rect(it.data->x, it.data->y, it.data->width, it.data->height));
    return result;
}

std::expected<void, QString> X11TestDesktop::splitIntoTwoMonitors(std::optional<int> leftMonitorWidth)
{
    const int width = int(m_options.screenSize.width);
    const int height = int(m_options.screenSize.height);
    const int leftWidth = leftMonitorWidth.value_or(width / 2);
    const int rightWidth = width - leftWidth;
    // Sizes in millimetres at 96 dpi.
    auto mm = [](int pixels) { return int(pixels * 25.4 / 96.0 + 0.5); };
    auto geometry = [&](int w, int x) {
        return QStringLiteral("%1/%2x%3/%4+%5+0").arg(w).arg(mm(w)).arg(height).arg(mm(height)).arg(x);
    };
    // Xvfb's single output is named "screen": the left monitor takes it (and so is primary),
    // the right one has no output.
    if (auto done = run(
            QStringLiteral("xrandr"),
            {QStringLiteral("--setmonitor"), QStringLiteral("left"), geometry(leftWidth, 0), QStringLiteral("screen")});
        !done)
        return done;
    if (auto done = run(QStringLiteral("xrandr"),
                        {QStringLiteral("--setmonitor"), QStringLiteral("right"), geometry(rightWidth, leftWidth),
                         QStringLiteral("none")});
        !done)
        return done;
    const QList<Rect> expected{Rect(0, 0, leftWidth, height), Rect(leftWidth, 0, rightWidth, height)};
    if (!waitUntil([&] { return monitors() == expected; }))
        return std::unexpected(failure(QStringLiteral("the server did not report two monitors")));
    return {};
}

std::expected<void, QString> X11TestDesktop::setRightMonitorPrimary(bool primary)
{
    const QList<Rect> before = monitors();
    if (before.size() != 2)
        return std::unexpected(failure(QStringLiteral("there are not two monitors")));
    const Rect left = before[0].minX() < before[1].minX() ? before[0] : before[1];
    const Rect right = before[0].minX() < before[1].minX() ? before[1] : before[0];
    auto mm = [](double pixels) { return int(pixels * 25.4 / 96.0 + 0.5); };
    const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+0")
                                 .arg(int(right.width()))
                                 .arg(mm(right.width()))
                                 .arg(int(right.height()))
                                 .arg(mm(right.height()))
                                 .arg(int(right.minX()));
    // A monitor is set anew only after it is deleted.
    if (auto done = run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")}); !done)
        return done;
    if (auto done = run(QStringLiteral("xrandr"),
                        {QStringLiteral("--setmonitor"), primary ? QStringLiteral("*right") : QStringLiteral("right"),
                         geometry, QStringLiteral("none")});
        !done)
        return done;
    const QList<Rect> expected = primary ? QList<Rect>{right, left} : QList<Rect>{left, right};
    if (!waitUntil([&] { return monitors() == expected; }))
        return std::unexpected(failure(QStringLiteral("the server did not report the primary monitor")));
    return {};
}

std::expected<void, QString> X11TestDesktop::joinMonitors()
{
    for (const QString &name : {QStringLiteral("left"), QStringLiteral("right")}) {
        if (auto done = run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), name}); !done)
            return done;
    }
    if (!waitUntil([&] { return monitors().size() == 1; }))
        return std::unexpected(failure(QStringLiteral("the server did not report one monitor")));
    return {};
}

std::expected<void, QString> X11TestDesktop::removeRightMonitor()
{
    if (auto done = run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")}); !done)
        return done;
    if (!waitUntil([&] { return monitors().size() == 1; }))
        return std::unexpected(failure(QStringLiteral("the server did not report one monitor")));
    return {};
}

std::expected<void, QString> X11TestDesktop::restoreRightMonitor()
{
    const QList<Rect> left = monitors();
    if (left.size() != 1)
        return std::unexpected(failure(QStringLiteral("there is not one monitor")));
    const int x = int(left[0].maxX());
    const int width = int(m_options.screenSize.width) - x;
    const int height = int(m_options.screenSize.height);
    auto mm = [](int pixels) { return int(pixels * 25.4 / 96.0 + 0.5); };
    const QString geometry =
        QStringLiteral("%1/%2x%3/%4+%5+0").arg(width).arg(mm(width)).arg(height).arg(mm(height)).arg(x);
    if (auto done = run(QStringLiteral("xrandr"),
                        {QStringLiteral("--setmonitor"), QStringLiteral("right"), geometry, QStringLiteral("none")});
        !done)
        return done;
    const QList<Rect> expected{left[0], Rect(x, 0, width, height)};
    if (!waitUntil([&] { return monitors() == expected; }))
        return std::unexpected(failure(QStringLiteral("the server did not report two monitors")));
    return {};
}

X11WindowManager windowManagerFromEnvironment()
{
    const QString name = qEnvironmentVariable("VORAZAR_TEST_WINDOW_MANAGER");
    if (name.isEmpty())
        return X11WindowManager::openbox;
    QStringList known;
    for (const X11WindowManager kind : allX11WindowManagers) {
        if (name == toString(kind))
            return kind;
        known << toString(kind);
    }
    std::fprintf(stderr, "VORAZAR_TEST_WINDOW_MANAGER names no window manager the tests know: '%s' (known: %s)\n",
                 qPrintable(name), qPrintable(known.join(QStringLiteral(", "))));
    std::exit(2);
}

X11TestCompositor compositorFromEnvironment()
{
    return qgetenv("VORAZAR_TEST_COMPOSITOR") == "picom" ? X11TestCompositor::picom : X11TestCompositor::xcompmgr;
}

bool X11TestDesktop::setBlackWallpaper()
{
    xcb_connection_t *c = m_connection->xcb();
    const xcb_screen_t *screen = m_connection->screen();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t foreground = screen->black_pixel;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    xcb_free_gc(c, gc);
    for (const char *property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const xcb_atom_t atom = m_connection->atom(property);
        if (atom == XCB_ATOM_NONE)
            return false;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    // The pixmap stays while this connection does, as a wallpaper setter's does.
    auto synced = m_connection->reply(xcb_get_input_focus(c), xcb_get_input_focus_reply);
    return bool(synced);
}

namespace {
// The window that makes a compositing manager repaint the whole screen.
constexpr char coverWindowName[] = "vorazar-test-cover";
} // namespace

bool X11TestDesktop::repaintWholeScreen()
{
    xcb_connection_t *c = m_connection->xcb();
    const xcb_screen_t *screen = m_connection->screen();
    const xcb_window_t cover = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Named for picom's configuration, which leaves it unfaded: it goes in one frame.
    const std::string_view name = coverWindowName;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, cover, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(name.size()), name.data());
    xcb_map_window(c, cover);
    m_connection->flush();
    const auto pixel = [&](int x, int y) {
        auto reply = m_connection->reply(
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            xcb_get_image_reply);
        return reply && xcb_get_image_data_length(reply->get()) >= 4
            ? *reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply->get())) & 0xffffff
            : 0u;
    };
    const auto corner = [&] { return pixel(screen->width_in_pixels - 20, 20); };
    // A compositing manager that has just started may paint the screen in parts: white on a
    // grid across the whole screen shows it has painted all of it.
    QString missing;
    int polls = 0;
    const bool covered = waitUntil([&] {
        // A window mapped while the manager lists the windows can be painted before the manager
        // watches its damage, and is then never shown: painted again, it is.
        if (++polls % 10 == 0) {
            xcb_clear_area(c, 0, cover, 0, 0, 0, 0);
            m_connection->flush();
        }
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                const int x = (screen->width_in_pixels - 1) * i / 4, y = (screen->height_in_pixels - 1) * j / 4;
                if (const std::uint32_t shown = pixel(x, y); shown != (screen->white_pixel & 0xffffff)) {
                    missing = QStringLiteral("%1 at %2,%3").arg(shown, 6, 16, QLatin1Char('0')).arg(x).arg(y);
                    return false;
                }
            }
        }
        return true;
    });
    xcb_destroy_window(c, cover);
    m_connection->flush();
    if (!covered) {
        qWarning("the screen-wide cover never showed whole: %s", qPrintable(missing));
        return false;
    }
    if (!waitUntil([&] { return corner() != (screen->white_pixel & 0xffffff); })) {
        qWarning("the screen-wide cover stayed on the screen once gone");
        return false;
    }
    return true;
}

bool X11TestDesktop::awaitRedirection()
{
    xcb_connection_t *c = m_connection->xcb();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A manual redirect of a child of the root is refused while the manager holds the root's.
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    const bool redirected = waitUntil([&] {
        if (!m_compositor.isRunning())
            return true;
        // Under a grab: a manager redirecting the root meanwhile never finds our redirect held
        // (it would be refused and quit).
        xcb_grab_server(c);
        const auto redirect = xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_MANUAL);
        const auto unredirect = xcb_composite_unredirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_MANUAL);
        xcb_ungrab_server(c);
        xcb_generic_error_t *refused = xcb_request_check(c, redirect);
        xcb_discard_reply(c, unredirect.sequence);
        std::free(refused);
        return refused != nullptr;
    });
    // Destroyed once the manager has shown a window of ours: while it lists the windows, a window
    // gone under it leaves xcompmgr failing on it and showing nothing more.
    m_redirectProbe = window;
    return redirected && m_compositor.isRunning();
}

std::expected<void, QString> X11TestDesktop::startCompositor()
{
    if (m_compositor.isRunning())
        return {};
    const bool picom = m_options.compositor == X11TestCompositor::picom;
    const QString name = picom ? QStringLiteral("picom") : QStringLiteral("xcompmgr");
    QStringList arguments;
    if (picom) {
        // A configuration of our own (only the screen-wide cover left unfaded), so no user file
        // changes what the tests see.
        // No --vsync: Xvfb offers picom no vsync method when it restarts its session (as it does when
        // another client redirects the windows), and picom then exits.
        const QString config = m_dir->filePath(QStringLiteral("picom.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return std::unexpected(QStringLiteral("cannot write %1").arg(config));
        file.write(
            QStringLiteral("fade-exclude = [ \"name = '%1'\" ];\n").arg(QLatin1String(coverWindowName)).toUtf8());
        file.close();
        arguments = {QStringLiteral("--config"),  config,
                     QStringLiteral("--backend"), QStringLiteral("xrender"),
                     QStringLiteral("--shadow"),  QStringLiteral("--fading")};
    }
    // picom paints a grey of its own where no wallpaper is set, but only once it has painted a
    // place since it started (black before): a wallpaper of the root's black makes both agree.
    if (picom && !setBlackWallpaper())
        return std::unexpected(QStringLiteral("cannot set the root's wallpaper"));
    auto compositor = spawn(name, arguments, name);
    if (!compositor)
        return std::unexpected(compositor.error());
    m_compositor = std::move(*compositor);
    const xcb_atom_t selection = m_connection->atom("_NET_WM_CM_S" + std::to_string(m_connection->screenNumber()));
    const bool owned = waitUntil([&] {
        if (!m_compositor.isRunning())
            return true;
        auto owner =
            m_connection->reply(xcb_get_selection_owner(m_connection->xcb(), selection), xcb_get_selection_owner_reply);
        return owner && (*owner)->owner != XCB_WINDOW_NONE;
    });
    if (!m_compositor.isRunning())
        return std::unexpected(failure(QStringLiteral("%1 exited while starting").arg(name)));
    if (!owned)
        return std::unexpected(failure(QStringLiteral("%1 did not take the compositing selection in time").arg(name)));
    const bool redirected = awaitRedirection();
    if (!redirected) {
        xcb_destroy_window(m_connection->xcb(), std::exchange(m_redirectProbe, XCB_WINDOW_NONE));
        m_connection->flush();
        return std::unexpected(failure(QStringLiteral("%1 did not redirect the windows in time").arg(name)));
    }
    // A manager redirects the windows before it lists them and starts watching their damage: a
    // paint in between is never reported to it. A full-screen window mapped and gone, awaited on
    // the root, shows it past that (only the manager can show a window mapped after the redirect).
    // picom also shows black until something makes it repaint the whole screen.
    const bool painted = repaintWholeScreen();
    xcb_destroy_window(m_connection->xcb(), std::exchange(m_redirectProbe, XCB_WINDOW_NONE));
    m_connection->flush();
    if (!painted)
        return std::unexpected(failure(QStringLiteral("%1 did not paint the screen").arg(name)));
    // picom takes the selection before its backend starts, and may still give up on it.
    if (!m_compositor.isRunning())
        return std::unexpected(failure(QStringLiteral("%1 exited while starting").arg(name)));
    return {};
}

namespace {

// Whether `selection` has an owner on `connection`.
bool selectionOwned(X11Connection &connection, xcb_atom_t selection)
{
    auto owner = connection.reply(xcb_get_selection_owner(connection.xcb(), selection), xcb_get_selection_owner_reply);
    return owner && (*owner)->owner != XCB_WINDOW_NONE;
}

} // namespace

std::expected<void, QString> X11TestDesktop::startPanel(const QString &configuration)
{
    if (m_panel.isRunning())
        return {};
    const QString config =
        !configuration.isEmpty() ? configuration : QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/../../scripts/tint2rc");
    auto panel = spawn(QStringLiteral("tint2"), {QStringLiteral("-c"), config}, QStringLiteral("tint2"));
    if (!panel)
        return std::unexpected(panel.error());
    m_panel = std::move(*panel);
    const xcb_atom_t tray = m_connection->atom("_NET_SYSTEM_TRAY_S" + std::to_string(m_connection->screenNumber()));
    const bool owned = waitUntil([&] { return !m_panel.isRunning() || selectionOwned(*m_connection, tray); });
    if (!m_panel.isRunning())
        return std::unexpected(failure(QStringLiteral("tint2 exited while starting")));
    if (!owned)
        return std::unexpected(failure(QStringLiteral("tint2 did not take the system-tray selection in time")));
    return {};
}

std::expected<void, QString> X11TestDesktop::stopPanel()
{
    end(m_panel);
    const xcb_atom_t tray = m_connection->atom("_NET_SYSTEM_TRAY_S" + std::to_string(m_connection->screenNumber()));
    if (!waitUntil([&] { return !selectionOwned(*m_connection, tray); }))
        return std::unexpected(failure(QStringLiteral("the system-tray selection kept an owner after tint2 ended")));
    return {};
}

std::expected<void, QString> X11TestDesktop::stopCompositor()
{
    end(m_compositor);
    const xcb_atom_t selection = m_connection->atom("_NET_WM_CM_S" + std::to_string(m_connection->screenNumber()));
    const bool released = waitUntil([&] {
        auto owner =
            m_connection->reply(xcb_get_selection_owner(m_connection->xcb(), selection), xcb_get_selection_owner_reply);
        return owner && (*owner)->owner == XCB_WINDOW_NONE;
    });
    if (!released)
        return std::unexpected(failure(QStringLiteral("the compositing selection kept its owner")));
    return {};
}

void X11TestDesktop::pauseCompositor(bool paused) { pause(m_compositor, paused); }

void X11TestDesktop::pauseWindowManager(bool paused) { pause(m_windowManager, paused); }

void X11TestDesktop::pause(ChildProcess &child, bool paused)
{
    const pid_t group = child.pid();
    if (group <= 0 || !child.isRunning())
        return;
    ::kill(-group, paused ? SIGSTOP : SIGCONT);
    // Stopping takes effect when each process is next scheduled: wait until the states of the
    // whole group (a program's helpers with it) say so.
    const auto allStopped = [group] {
        bool all = true;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            entry.toInt(&number);
            if (!number)
                continue;
            QFile status(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = status.readAll();
            const qsizetype end = line.lastIndexOf(')');
            // After the name: the state, the parent, the group.
            const QList<QByteArray> fields = line.mid(end + 2).split(' ');
            if (end < 0 || fields.size() < 3 || fields.at(2).toInt() != group)
                continue;
            all = all && fields.at(0) == "T";
        }
        return all;
    };
    const auto noneStopped = [group] {
        QFile status(QStringLiteral("/proc/%1/stat").arg(group));
        if (!status.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = status.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return !(end >= 0 && line.size() > end + 2 && line.at(end + 2) == 'T');
    };
    (void)waitUntil([&] { return paused ? allStopped() : noneStopped(); });
}

} // namespace Vorazar
