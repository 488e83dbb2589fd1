#include "x11/X11TestDesktop.h"

#include "support/TestPatience.h"

#include "App/RunningCopySockets.h"
#include "Shared/SettingsUserDefaults.h"
#include "Platform/X11/X11ClientList.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11WindowState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <optional>
#include <set>

using namespace Vorazar;

namespace {

// Key codes: key positions numbered as the bindings are stored (36 = Return, 125 = Down), not X keycodes.
constexpr std::uint16_t copySwitchDownArrow = 125;
constexpr std::uint16_t copySwitchReturn = 36;
constexpr std::uint16_t copySwitchLeftArrow = 123;
constexpr std::uint16_t copySwitchRightArrow = 124;

// Two copies of the built binary in folders of their own, each with its Info.json and a
// signature by the throwaway key, switched between on a private desktop.
class X11CopySwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        ASSERT_TRUE(home.isValid());
        QProcess publicKey;
        publicKey.setProcessEnvironment(reporting(QProcessEnvironment::systemEnvironment()));
        publicKey.start(QStringLiteral(VORAZAR_SIGN_COPY),
                        {QStringLiteral("--public-key"), QStringLiteral(VORAZAR_COPY_TEST_KEY)});
        ASSERT_TRUE(publicKey.waitForFinished(30000) && publicKey.exitCode() == 0)
            << publicKey.readAllStandardError().toStdString();
        signingKey = QString::fromLatin1(publicKey.readAllStandardOutput().trimmed());
        installedFolder = assemble(QStringLiteral("installed"), QStringLiteral("app.vorazar.Vorazar"));
        developmentFolder = assemble(QStringLiteral("development"), QStringLiteral("app.vorazar.Vorazar.Dev"));
    }

    // Every copy ends on its own once asked, so its sanitizer report is whole when the desktop
    // reads the reports; one that has to be killed fails the test.
    void TearDown() override
    {
        // A copy the switch opened is no child of this test, and its pid, read from a socket's
        // name, may name another process by now: it is asked through its socket, which answers
        // only as that copy, and its end is followed through a pidfd.
        LocalRunningCopies running(copies().path(), ::getpid());
        for (const RunningCopy &copy : openedCopies) {
            if (!running.requestQuit(copy)) {
                ADD_FAILURE() << "the opened copy " << copy.pid << " could not be asked to quit";
                continue;
            }
            EXPECT_TRUE(
                desktop.waitUntil([&] { return running.hasTerminated(copy); }, patient(std::chrono::seconds(60))))
                << "the opened copy " << copy.pid << " did not end once asked";
        }
        for (auto &process : launched) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate(); // the processes this test started
            if (!process->waitForFinished(int(patient(std::chrono::seconds(60)).count()))) {
                ADD_FAILURE() << "the copy " << process->processId() << " did not end once asked";
                process->kill();
                process->waitForFinished(30000);
            }
        }
    }

    // Not running: gone, or a zombie its new parent has yet to reap.
    static bool hasEnded(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype afterName = text.lastIndexOf(") ");
        return afterName < 0 || text.mid(afterName + 2, 1) == "Z";
    }

    // The environment with the desktop's sanitizer report folder.
    QProcessEnvironment reporting(QProcessEnvironment env) const
    {
        desktop.sanitizerReports().addTo(env);
        return env;
    }

    QString assemble(const QString &name, const QString &identifier)
    {
        const QString folder = home.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString executable = QDir(folder).filePath(QStringLiteral("vorazar"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VORAZAR_APP_BINARY), executable));
        QFile::setPermissions(executable,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                  | QFileDevice::ExeOther);
        QFile info(QDir(folder).filePath(QStringLiteral("Info.json")));
        EXPECT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(QStringLiteral("{\"CFBundleIdentifier\": \"%1\", \"CFBundleDisplayName\": \"Vorazar\", "
                                  "\"VorazarSupportsAppHandoff\": true, \"VorazarSigningPublicKey\": \"%2\"}")
                       .arg(identifier, signingKey)
                       .toUtf8());
        info.close();
        QProcess sign;
        sign.setProcessEnvironment(reporting(QProcessEnvironment::systemEnvironment()));
        sign.start(QStringLiteral(VORAZAR_SIGN_COPY), {folder, QStringLiteral(VORAZAR_COPY_TEST_KEY)});
        // Signing reads the whole copy: a sanitized build takes minutes; the bound catches a hang.
        EXPECT_TRUE(sign.waitForFinished(300'000) && sign.exitCode() == 0) << sign.readAllStandardError().toStdString();
        return folder;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = reporting(QProcessEnvironment::systemEnvironment());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), desktop.displayName());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.sessionBusAddress());
        return env;
    }

    QString runtime() const
    {
        const QString folder = home.filePath(QStringLiteral("run"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return folder;
    }

    QDir copies() const
    {
        return QDir(home.filePath(QStringLiteral("run/app.vorazar.Vorazar.copies.")
                                  + RunningCopySockets::desktopKey(desktop.displayName())));
    }

    // The pid of the running instance of `identifier` once its socket listens, this test's
    // process or one it opened.
    std::optional<qint64> listening(const QString &identifier)
    {
        const QString prefix = identifier + QLatin1Char('-');
        for (const QString &name : copies().entryList(QDir::System | QDir::NoDotAndDotDot)) {
            bool ok = false;
            const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
            if (name.startsWith(prefix) && ok)
                return pid;
        }
        return std::nullopt;
    }

    QProcess &launch(const QString &folder, const QStringList &arguments, const QString &identifier)
    {
        // A first start would cover the desktop with the welcome guide.
        {
            SettingsUserDefaults settings(
                *SettingsUserDefaults::domainFilePath(home.filePath(QStringLiteral("config")), identifier));
            EXPECT_TRUE(settings.set(QStringLiteral("hasCompletedOnboarding"), true));
        }
        QProcess &process = *launched.emplace_back(std::make_unique<QProcess>());
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A copy it opens inherits the output: no pipe that closes with this process.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QDir(folder).filePath(QStringLiteral("vorazar")), arguments);
        EXPECT_TRUE(process.waitForStarted(30000));
        EXPECT_TRUE(
            desktop.waitUntil([&] { return listening(identifier) == process.processId(); }, std::chrono::seconds(60)))
            << identifier.toStdString() << " never listened";
        return process;
    }

    void click(xcb_connection_t *c, std::int16_t x, std::int16_t y)
    {
        X11Connection &x11 = desktop.connection();
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x11.root(), x, y, 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x11.flush();
    }

    // Presses `key` in `window` when it has the input focus: the focus is looked at and the key
    // pressed while the server is grabbed, so no other client moves the focus in between.
    bool pressIn(X11KeyboardLayout &layout, xcb_window_t window, std::uint16_t key)
    {
        X11Connection &x11 = desktop.connection();
        const std::optional<std::uint8_t> keycode = layout.keycode(key);
        EXPECT_TRUE(keycode) << "the keymap has no key at position " << key;
        if (!keycode)
            return false;
        xcb_grab_server(x11.xcb());
        auto focus = x11.reply(xcb_get_input_focus(x11.xcb()), xcb_get_input_focus_reply);
        const bool focused = focus && (*focus)->focus == window;
        if (focused) {
            xcb_test_fake_input(x11.xcb(), XCB_KEY_PRESS, *keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
            xcb_test_fake_input(x11.xcb(), XCB_KEY_RELEASE, *keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        }
        xcb_ungrab_server(x11.xcb());
        x11.flush();
        return focused;
    }

    // Asks the window manager to focus `window` and waits until it has the input focus.
    bool focus(xcb_window_t window)
    {
        X11Connection &x11 = desktop.connection();
        X11Requests::activate(x11, window);
        x11.flush();
        return desktop.waitUntil([&] {
            auto focus = x11.reply(xcb_get_input_focus(x11.xcb()), xcb_get_input_focus_reply);
            return focus && (*focus)->focus == window;
        });
    }

    // The alert of `pid`: a viewable dialog titled "Vorazar" that the window manager manages.
    xcb_window_t alertOf(qint64 pid)
    {
        X11Connection &x11 = desktop.connection();
        const auto clients = X11ClientList(x11).managedClients();
        for (const X11Client &client : clients.value_or(QList<X11Client>{})) {
            if (client.pid != pid || client.title != QStringLiteral("Vorazar"))
                continue;
            const auto types = x11.property32(client.window, x11.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
            auto attributes =
                x11.reply(xcb_get_window_attributes(x11.xcb(), client.window), xcb_get_window_attributes_reply);
            if (types && !types->empty() && types->front() == x11.atom("_NET_WM_WINDOW_TYPE_DIALOG") && attributes
                && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE)
                return client.window;
        }
        return XCB_WINDOW_NONE;
    }

    // The viewable drop-down menus of `pid`.
    std::set<xcb_window_t> dropdownMenusOf(qint64 pid)
    {
        std::set<xcb_window_t> overlays;
        X11Connection &x11 = desktop.connection();
        auto tree = x11.reply(xcb_query_tree(x11.xcb(), x11.root()), xcb_query_tree_reply);
        if (!tree)
            return overlays;
        const xcb_window_t *children = xcb_query_tree_children(tree->get());
        const int count = xcb_query_tree_children_length(tree->get());
        for (int i = 0; i < count; ++i) {
            auto attributes =
                x11.reply(xcb_get_window_attributes(x11.xcb(), children[i]), xcb_get_window_attributes_reply);
            if (!attributes || !(*attributes)->override_redirect || (*attributes)->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const auto owner = x11.property32(children[i], x11.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
            const auto types = x11.property32(children[i], x11.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
            const bool dropdown = types && !types->empty()
                && (types->front() == x11.atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")
                    || types->front() == x11.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"));
            if (dropdown && owner && !owner->empty() && qint64(owner->front()) == pid)
                overlays.insert(children[i]);
        }
        return overlays;
    }

    // The settings window: the largest viewable managed window of `pid` (the other is the small
    // launcher window of a desktop without a tray).
    xcb_window_t settingsWindowOf(qint64 pid)
    {
        X11Connection &x11 = desktop.connection();
        const auto clients = x11.property32(x11.root(), x11.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        xcb_window_t largest = XCB_WINDOW_NONE;
        int largestArea = 0;
        for (const std::uint32_t window : clients.value_or(std::vector<std::uint32_t>{})) {
            const auto owner = x11.property32(window, x11.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
            auto attributes = x11.reply(xcb_get_window_attributes(x11.xcb(), window), xcb_get_window_attributes_reply);
            auto geometry = x11.reply(xcb_get_geometry(x11.xcb(), window), xcb_get_geometry_reply);
            if (!owner || owner->empty() || qint64(owner->front()) != pid || !attributes || !geometry
                || (*attributes)->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const int area = (*geometry)->width * (*geometry)->height;
            if (area > largestArea && (*geometry)->width >= 800) {
                largest = window;
                largestArea = area;
            }
        }
        return largest;
    }

    // Whether some client holds the grab of `keycode` with Control+Alt on the root: a grab of
    // our own is refused then, and given back at once when it is not.
    bool grabHeld(std::uint8_t keycode)
    {
        X11Connection &x11 = desktop.connection();
        constexpr std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        const auto grabbed = x11.check(xcb_grab_key_checked(x11.xcb(), 0, x11.root(), controlAlt, keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (grabbed) {
            xcb_ungrab_key(x11.xcb(), keycode, x11.root(), controlAlt);
            x11.flush();
        }
        return !grabbed;
    }

    X11TestDesktop desktop;
    QTemporaryDir home;
    QString signingKey;
    QString installedFolder;
    QString developmentFolder;
    std::vector<std::unique_ptr<QProcess>> launched;
    std::vector<RunningCopy> openedCopies;
};

// "Switch to Development App" in the installed copy's application menu ends it and leaves the
// development copy running, with its settings window since the installed copy's was open.
TEST_F(X11CopySwitchTest, TheInstalledCopyHandsOverToTheDevelopmentCopy)
{
    if (HasFatalFailure())
        return;
    // The development copy records where it lives; the installed copy then takes over from it.
    QProcess &development = launch(developmentFolder, {}, QStringLiteral("app.vorazar.Vorazar.Dev"));
    QProcess &installed =
        launch(installedFolder, {QStringLiteral("--open-settings")}, QStringLiteral("app.vorazar.Vorazar"));
    ASSERT_TRUE(development.state() == QProcess::NotRunning || development.waitForFinished(30000));
    const qint64 installedPid = installed.processId();
    xcb_window_t settings = XCB_WINDOW_NONE;
    ASSERT_TRUE(desktop.waitUntil([&] { return (settings = settingsWindowOf(installedPid)) != XCB_WINDOW_NONE; },
                                  std::chrono::seconds(60)))
        << desktop.describeWindows().toStdString();

    auto connected = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connected);
    X11EventPump pump(**connected);
    X11KeyboardLayout layout(**connected, pump);
    ASSERT_TRUE(layout.start());

    // The application menu is the menu bar's first, at the window's top left.
    X11Connection &x11 = desktop.connection();
    auto origin =
        x11.reply(xcb_translate_coordinates(x11.xcb(), settings, x11.root(), 0, 0), xcb_translate_coordinates_reply);
    ASSERT_TRUE(origin);
    // The menu's keys go to the settings window.
    ASSERT_TRUE(focus(settings)) << desktop.describeWindows().toStdString();
    // A click outside the panel that may be showing closes only the panel: click until the menu
    // shows.
    const auto menuOpen = [&] { return !dropdownMenusOf(installedPid).empty(); };
    ASSERT_TRUE(desktop.waitUntil([&] {
        if (!menuOpen())
            click(x11.xcb(), std::int16_t((*origin)->dst_x + 24), std::int16_t((*origin)->dst_y + 12));
        return desktop.waitUntil(menuOpen, std::chrono::seconds(2));
    })) << "the application menu never opened";
    // "Settings…", "Search Settings", then the switch.
    for (const std::uint16_t key : {copySwitchDownArrow, copySwitchDownArrow, copySwitchDownArrow, copySwitchReturn})
        ASSERT_TRUE(desktop.waitUntil([&] { return pressIn(layout, settings, key); }))
            << "the settings window lost the focus\n"
            << desktop.describeWindows().toStdString();

    ASSERT_TRUE(installed.state() == QProcess::NotRunning || installed.waitForFinished(60000))
        << "the installed copy kept running";
    EXPECT_EQ(installed.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(installed.exitCode(), 0);
    std::optional<qint64> opened;
    ASSERT_TRUE(
        desktop.waitUntil([&] { return (opened = listening(QStringLiteral("app.vorazar.Vorazar.Dev"))).has_value(); },
                          std::chrono::seconds(60)));
    openedCopies.push_back({QStringLiteral("app.vorazar.Vorazar.Dev"), *opened});
    EXPECT_FALSE(listening(QStringLiteral("app.vorazar.Vorazar")).has_value());
    EXPECT_TRUE(
        desktop.waitUntil([&] { return settingsWindowOf(*opened) != XCB_WINDOW_NONE; }, std::chrono::seconds(60)))
        << "the development copy shows no settings window\n"
        << desktop.describeWindows().toStdString();
    EXPECT_EQ(::kill(pid_t(*opened), 0), 0) << "the development copy is running";
}

// Two copies started at the same instant beside a running one: it quits, one of them runs with
// the layout keys and the other is refused and ends. Once the running one is killed, a new start
// whose key another program holds takes it as soon as that program lets go.
TEST_F(X11CopySwitchTest, TwoCopiesStartedAtOnceLeaveOneThatHoldsTheKeys)
{
    if (HasFatalFailure())
        return;
    const QString identifier = QStringLiteral("app.vorazar.Vorazar.Dev");
    QProcess &running = launch(developmentFolder, {}, identifier);
    auto connected = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connected);
    X11EventPump pump(**connected);
    X11KeyboardLayout layout(**connected, pump);
    ASSERT_TRUE(layout.start());
    const std::uint8_t left = layout.keycode(copySwitchLeftArrow).value_or(0);
    const std::uint8_t right = layout.keycode(copySwitchRightArrow).value_or(0);

    std::array<QProcess *, 2> pair{};
    for (QProcess *&process : pair) {
        process = launched.emplace_back(std::make_unique<QProcess>()).get();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
    }
    for (QProcess *process : pair)
        process->start(QDir(developmentFolder).filePath(QStringLiteral("vorazar")), {});
    for (QProcess *process : pair)
        ASSERT_TRUE(process->waitForStarted(30000));
    ASSERT_TRUE(running.state() == QProcess::NotRunning || running.waitForFinished(60000));
    // Asked to quit by the copy that took over: it ends on its own.
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0);

    // One listens; the other, refused, ends once its alert is answered.
    const auto listeningPair = [&] {
        std::vector<QProcess *> found;
        for (QProcess *process : pair) {
            if (copies().exists(RunningCopySockets::socketName(identifier, process->processId())))
                found.push_back(process);
        }
        return found;
    };
    const auto ended = [](QProcess *process) {
        return process->state() == QProcess::NotRunning || hasEnded(process->processId());
    };
    X11Connection &x11 = desktop.connection();
    std::set<xcb_window_t> answered;
    ASSERT_TRUE(desktop.waitUntil(
        [&] {
            const auto found = listeningPair();
            if (found.size() > 1)
                return true;
            // The refusal's OK: Return in its alert, once the alert has the focus.
            for (QProcess *process : pair) {
                if (ended(process) || std::ranges::find(found, process) != found.end())
                    continue;
                const xcb_window_t alert = alertOf(process->processId());
                if (alert == XCB_WINDOW_NONE || answered.contains(alert))
                    continue;
                if (pressIn(layout, alert, copySwitchReturn)) {
                    answered.insert(alert);
                } else {
                    X11Requests::activate(x11, alert);
                    x11.flush();
                }
            }
            return found.size() == 1 && ended(found.front() == pair[0] ? pair[1] : pair[0]);
        },
        patient(std::chrono::seconds(120))))
        << desktop.describeWindows().toStdString();
    const auto found = listeningPair();
    ASSERT_EQ(found.size(), 1u) << "both copies run";
    QProcess *winner = found.front();
    QProcess *loser = winner == pair[0] ? pair[1] : pair[0];
    ASSERT_TRUE(loser->state() == QProcess::NotRunning || loser->waitForFinished(30000));
    EXPECT_EQ(loser->exitStatus(), QProcess::NormalExit) << "the refused copy did not end on its own";
    EXPECT_EQ(loser->exitCode(), 0);
    EXPECT_TRUE(desktop.waitUntil([&] { return grabHeld(left) && grabHeld(right); }, std::chrono::seconds(60)))
        << "the running copy holds no layout key";

    // Killed, it leaves its grabs; another program takes one of them before a new copy starts.
    ASSERT_EQ(winner->state(), QProcess::Running);
    ::kill(pid_t(winner->processId()), SIGKILL); // a process this test started
    ASSERT_TRUE(winner->waitForFinished(30000));
    EXPECT_EQ(winner->exitStatus(), QProcess::CrashExit) << "the copy ended before the kill";
    constexpr std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    ASSERT_TRUE(desktop.waitUntil([&] { return !grabHeld(left); }));
    ASSERT_TRUE(x11.check(
        xcb_grab_key_checked(x11.xcb(), 0, x11.root(), controlAlt, left, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    launch(developmentFolder, {}, identifier);
    ASSERT_TRUE(desktop.waitUntil([&] { return grabHeld(right); }, std::chrono::seconds(60)))
        << "the new copy took no key";
    xcb_ungrab_key(x11.xcb(), left, x11.root(), controlAlt);
    x11.flush();
    // Tried again at doubling delays, at most a minute apart.
    EXPECT_TRUE(desktop.waitUntil([&] { return grabHeld(left); }, std::chrono::seconds(90)))
        << "the key let go of was never taken";
}

} // namespace
