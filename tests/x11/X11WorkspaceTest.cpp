/*
 * Checks what the X11 backend's workspace reports about programs, hiding, quitting, wake-ups and
 * screen changes, with real clients on a test desktop. The fixture creates a backend on the
 * desktop's display but does not start it: plain queries and requests are tested as it stands,
 * while tests that listen for signals call start() first. The tests' own X requests go through
 * connection(), and the backend learns of them from the server, so results come late and are
 * waited for. Conditions read from the server use desktop.waitUntil; those set by Qt signals use
 * spinUntil, which runs the event loop.
 */
#include "Platform/X11/X11Workspace.h"

#include "Platform/AXNames.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/Accessibility.h"
#include "Platform/Displays.h"
#include "Platform/WindowServer.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"
#include "x11/X11BackendFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

using namespace Vorazar;

namespace {

// Runs the Qt event loop (where the workspace hears the server) until `condition` holds.
bool spinUntil(const std::function<bool()> &condition) { return waitUntil(condition, std::chrono::seconds(15)); }

// Adds a backend to the desktop of the base fixture. As a member of the derived class it is
// destroyed before anything the base class holds.
class X11WorkspaceTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so without this check the
        // backend would be created on a desktop that may not have come up.
        if (HasFatalFailure())
            return;
        auto backend = X11Backend::create(desktop.displayName());
        ASSERT_TRUE(backend) << description(backend.error()).toStdString();
        // The local variable holds either a backend or an error and hides the member of the same
        // name, hence this->.
        this->backend = std::move(*backend);
    }

    Platform::Workspace &workspace() { return backend->workspace(); }

    std::unique_ptr<X11Backend> backend;
};

TEST_F(X11WorkspaceTest, applicationsAreTheOwnersOfManagedClients)
{
    auto clock = desktop.startXclock({100, 100, 150, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+400+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    // The later checks of isActive and frontmostApplication need the focus to have settled on the
    // xterm, which was started last.
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));

    EXPECT_EQ(workspace().currentProcessIdentifier(), getpid());
    const auto apps = workspace().runningApplications();
    // Two, not three: the test process has no managed window here, so it is not counted as an
    // application itself.
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps.at(0).processIdentifier, clock->pid);
    // The identifier is the first string of WM_CLASS and the name is the second, which is why they
    // differ in case.
    EXPECT_EQ(apps.at(0).bundleIdentifier, QStringLiteral("xclock"));
    EXPECT_EQ(apps.at(0).localizedName, QStringLiteral("XClock"));
    EXPECT_EQ(apps.at(0).activationPolicy, Platform::ActivationPolicy::regular);
    EXPECT_EQ(apps.at(1).bundleIdentifier, QStringLiteral("xterm"));
    EXPECT_TRUE(apps.at(1).isActive);
    EXPECT_FALSE(apps.at(0).isActive);
    EXPECT_EQ(workspace().frontmostApplication(), term->pid);
    EXPECT_EQ(workspace().application(clock->pid)->localizedName, QStringLiteral("XClock"));
    // 4242 is a number that no client here is expected to have. A query for such a process gives
    // no value, and hide() further down returns false for it.
    EXPECT_EQ(workspace().application(4242), std::nullopt);

    // Hiding minimizes every window; unhiding brings them back.
    ASSERT_TRUE(workspace().hide(clock->pid));
    // The request returns before the window manager has acted on it, so the state is awaited on
    // the window before the workspace is asked about it.
    EXPECT_TRUE(desktop.waitUntil([&] { return hasState(clock->window, connection().ewmh()->_NET_WM_STATE_HIDDEN); }));
    EXPECT_TRUE(workspace().application(clock->pid)->isHidden);
    ASSERT_TRUE(workspace().unhide(clock->pid));
    EXPECT_TRUE(desktop.waitUntil([&] { return !hasState(clock->window, connection().ewmh()->_NET_WM_STATE_HIDDEN); }));
    EXPECT_FALSE(workspace().hide(4242));
}

TEST_F(X11WorkspaceTest, iconsComeFromTheClient)
{
    X11Connection &c = connection();
    // Two icons: 2 x 2 and 4 x 4; the larger one within the preferred size wins.
    std::vector<uint32_t> icon{2, 2, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 4, 4};
    // Sixteen red pixels fill the 4 x 4 icon. Each icon is its width, its height and then its
    // pixels, so the vector ends up with 2 + 4 + 2 + 16 = 24 values.
    for (int i = 0; i < 16; ++i)
        icon.push_back(0xffff0000);
    createManagedWindow({10, 10, 100, 100}, [&](xcb_window_t w) {
        setProperty(w, c.ewmh()->_NET_WM_ICON, XCB_ATOM_CARDINAL, 32, icon.data(), uint32_t(icon.size()));
        // The length 10 counts both strings with their terminators (4 + 1 + 4 + 1) and leaves out
        // the extra null that C++ adds to the literal.
        setProperty(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, "tool\0Tool\0", 10);
    });
    const auto app = workspace().application(getpid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, QStringLiteral("tool"));
    EXPECT_EQ(app->icon.size(), QSize(4, 4));
    // The smaller icon is black, so a red pixel shows that the data was read from the right offset
    // as well as with the right size.
    EXPECT_EQ(app->icon.pixel(1, 1), 0xffff0000);
}

TEST_F(X11WorkspaceTest, notificationsFollowTheRootAndRandr)
{
    // The backend runs before the signals are connected, and the xterm starts after both, so its
    // launch and activation cannot be missed.
    ASSERT_TRUE(backend->start());
    QList<std::int32_t> launched, terminated, activated;
    int spaceChanges = 0, screenChanges = 0;
    QObject::connect(&workspace(), &Platform::Workspace::applicationLaunched,
                     [&](std::int32_t pid) { launched << pid; });
    QObject::connect(&workspace(), &Platform::Workspace::applicationTerminated,
                     [&](std::int32_t pid) { terminated << pid; });
    QObject::connect(&workspace(), &Platform::Workspace::applicationActivated,
                     [&](std::int32_t pid) { activated << pid; });
    QObject::connect(&workspace(), &Platform::Workspace::activeSpaceChanged, [&] { ++spaceChanges; });
    QObject::connect(&workspace(), &Platform::Workspace::screensChanged, [&] { ++screenChanges; });

    auto term = desktop.startXterm();
    ASSERT_TRUE(term) << term.error().toStdString();
    // Both lists are searched, not compared, because other processes may be reported too and the
    // order of the two signals is not the point here.
    EXPECT_TRUE(spinUntil([&] { return launched.contains(term->pid) && activated.contains(term->pid); }));

    X11Connection &c = connection();
    // Desktops count from zero, so 1 asks the window manager for the second one. The signal
    // follows when the window manager has made the switch.
    xcb_ewmh_request_change_current_desktop(c.ewmh(), c.screenNumber(), 1, XCB_CURRENT_TIME);
    c.flush();
    EXPECT_TRUE(spinUntil([&] { return spaceChanges > 0; }));

    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    EXPECT_TRUE(spinUntil([&] { return screenChanges > 0; }));

    ASSERT_TRUE(desktop.killClient(*term));
    EXPECT_TRUE(spinUntil([&] { return terminated.contains(term->pid); }));

    // The second call checks that stopping a stopped backend does no harm.
    backend->stop();
    backend->stop();
}

// marco writes its work area again as windows move, with the same values: only new values change
// the screens (a tiling under way ends when they change).
TEST_F(X11WorkspaceTest, aWorkAreaWrittenAgainUnchangedChangesNoScreen)
{
    ASSERT_TRUE(backend->start());
    int spaceChanges = 0, screenChanges = 0;
    QObject::connect(&workspace(), &Platform::Workspace::activeSpaceChanged, [&] { ++spaceChanges; });
    QObject::connect(&workspace(), &Platform::Workspace::screensChanged, [&] { ++screenChanges; });
    X11Connection &c = connection();
    // The property holds four values for each desktop: x, y, width and height. Fewer than four
    // would leave no height to change below.
    const auto area = c.property32(c.root(), c.ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
    ASSERT_TRUE(area && area->size() >= 4) << "openbox publishes a work area";
    xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, c.root(), c.ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL, 32,
                        std::uint32_t(area->size()), area->data());
    // Told after the rewrite, in the order the server sent both.
    xcb_ewmh_request_change_current_desktop(c.ewmh(), c.screenNumber(), 1, XCB_CURRENT_TIME);
    c.flush();
    // That something does not happen cannot be waited for, so the desktop switch serves as a
    // marker: once it is heard, the rewrite sent before it has been handled and the count of
    // screen changes can be checked.
    ASSERT_TRUE(spinUntil([&] { return spaceChanges > 0; }));
    EXPECT_EQ(screenChanges, 0);

    std::vector<std::uint32_t> smaller = *area;
    // Index 3 is the height of the first desktop's area, so an area 860 high would become 820. The
    // other values stay, which makes this the smallest kind of real change.
    smaller[3] -= 40;
    xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, c.root(), c.ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL, 32,
                        std::uint32_t(smaller.size()), smaller.data());
    c.flush();
    EXPECT_TRUE(spinUntil([&] { return screenChanges > 0; }));
    backend->stop();
}

// A client of the test's own maps and unmaps a window in a loop: the processes are asked about
// once per window, and the answers still follow what the list holds.
TEST_F(X11WorkspaceTest, aWindowMappedInALoopKeepsTheProcessesRight)
{
    ASSERT_TRUE(backend->start());
    QList<std::int32_t> launched, terminated;
    QObject::connect(&workspace(), &Platform::Workspace::applicationLaunched,
                     [&](std::int32_t pid) { launched << pid; });
    QObject::connect(&workspace(), &Platform::Workspace::applicationTerminated,
                     [&](std::int32_t pid) { terminated << pid; });
    auto term = desktop.startXterm();
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(spinUntil([&] { return launched.contains(term->pid); }));

    X11Connection &c = connection();
    // The test sets no _NET_WM_PID on this window, so the process reported for it has to come from
    // the connection that created it, not from a property.
    const xcb_window_t window = xcb_generate_id(c.xcb());
    xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, window, c.root(), 40, 40, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c.xcb(), window);
    c.flush();
    const std::int32_t self = std::int32_t(::getpid());
    // The window must be known before the loop starts, or the cycles would run before the test
    // process had been reported at all.
    ASSERT_TRUE(spinUntil([&] { return launched.contains(self); }));
    for (int cycle = 0; cycle < 200; ++cycle) {
        xcb_unmap_window(c.xcb(), window);
        xcb_map_window(c.xcb(), window);
        c.flush();
        // Handles what has arrived without waiting for more, so unmaps and maps can overlap with
        // the backend's own questions about the window.
        QCoreApplication::processEvents();
    }
    xcb_destroy_window(c.xcb(), window);
    c.flush();
    EXPECT_TRUE(spinUntil([&] { return terminated.contains(self); }));
    // The xterm was in the client list all along. Losing it while the other window came and went
    // would be a false termination.
    EXPECT_FALSE(terminated.contains(term->pid));
    ASSERT_TRUE(desktop.killClient(*term));
    EXPECT_TRUE(spinUntil([&] { return terminated.contains(term->pid); }));
}

// A process with a hundred windows is answered from a batch of them while that tells it all;
// minimized windows first make it read on until one is not.
TEST_F(X11WorkspaceTest, anApplicationOfManyWindowsIsAnsweredFromAFewOfThem)
{
    X11Connection &c = connection();
    constexpr int count = 100;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = xcb_generate_id(c.xcb());
        xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, window, c.root(), 10 + i, 10 + i, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, "many\0Many\0", 10);
        xcb_map_window(c.xcb(), window);
        windows.push_back(window);
    }
    c.flush();
    // The window manager takes the windows over one by one. The counts below mean something only
    // when all hundred are in the client list.
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto listed = rootProperty(c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        return std::all_of(windows.begin(), windows.end(), [&](xcb_window_t window) {
            return std::find(listed.begin(), listed.end(), window) != listed.end();
        });
    }));

    // A workspace over a connection whose requests the test counts by their sequence numbers.
    auto opened = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(opened);
    // Taken before the connection moves into the workspace. What moves is the owning pointer, so
    // this raw one stays good as long as the workspace lives.
    xcb_connection_t *counted = (*opened)->xcb();
    // No bus connection of this name is opened in the test, so the workspace gets an unconnected
    // one; sleep and wake-up play no part here.
    X11Workspace workspace(std::move(*opened), QDBusConnection(QStringLiteral("none")));
    const std::int32_t self = std::int32_t(::getpid());
    // What application() sends, once the windows' processes are known.
    const auto askSelf = [&](std::optional<Platform::RunningApplication> &app) {
        // Two cheap requests bracket the call, and the requests between them are the difference of
        // their sequence numbers less one: with 10 and 25, the call sent 14. The cast to 16 bits
        // keeps the difference right across a wrap of the 16-bit number.
        const auto start = xcb_get_input_focus(counted);
        app = workspace.application(self);
        const auto end = xcb_get_input_focus(counted);
        // Both replies are fetched and freed, or xcb would keep them queued on the connection.
        std::free(xcb_get_input_focus_reply(counted, start, nullptr));
        std::free(xcb_get_input_focus_reply(counted, end, nullptr));
        return int(std::uint16_t(end.sequence - start.sequence - 1));
    };
    // This first call is not counted, because it also has to find out which process each window
    // belongs to.
    std::optional<Platform::RunningApplication> app = workspace.application(self);
    ASSERT_TRUE(app);
    // Even one request for each window would make 100, so a smaller number shows that some windows
    // were not asked about.
    EXPECT_LT(askSelf(app), count) << "not a read of every window";
    ASSERT_TRUE(app);
    EXPECT_EQ(app->localizedName, QStringLiteral("Many"));
    EXPECT_EQ(app->activationPolicy, Platform::ActivationPolicy::regular);
    EXPECT_FALSE(app->isHidden);

    // The first forty minimized: still not hidden, found past them.
    const X11Atoms atoms = X11Atoms::intern(c);
    for (int i = 0; i < 40; ++i)
        X11Requests::iconify(c, atoms, windows[size_t(i)]);
    c.flush();
    // The workspace reads the same state from the server over its own connection, so it must not
    // be asked before all forty carry it.
    ASSERT_TRUE(desktop.waitUntil([&] {
        return std::all_of(windows.begin(), windows.begin() + 40,
                           [&](xcb_window_t window) { return hasState(window, c.ewmh()->_NET_WM_STATE_HIDDEN); });
    }));
    app = workspace.application(self);
    ASSERT_TRUE(app);
    // An application counts as hidden when none of its windows is left showing; here sixty still
    // are.
    EXPECT_FALSE(app->isHidden);

    // All of them minimized: hidden.
    for (int i = 40; i < count; ++i)
        X11Requests::iconify(c, atoms, windows[size_t(i)]);
    c.flush();
    ASSERT_TRUE(desktop.waitUntil([&] {
        return std::all_of(windows.begin(), windows.end(),
                           [&](xcb_window_t window) { return hasState(window, c.ewmh()->_NET_WM_STATE_HIDDEN); });
    }));
    app = workspace.application(self);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->isHidden);
    EXPECT_EQ(app->localizedName, QStringLiteral("Many"));
}

TEST_F(X11WorkspaceTest, quittingClosesWindowsWithoutSignals)
{
    auto clock = desktop.startXclock({100, 100, 150, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    // A window of ours that claims the clock's process: quitting the clock must not touch it.
    const uint32_t lyingPid = uint32_t(clock->pid);
    // The process a window claims and the process that made it differ here. terminate() has to go
    // by the real one, or it would close this window too.
    const xcb_window_t ours = createManagedWindow({300, 300, 100, 100}, [&](xcb_window_t w) {
        setProperty(w, connection().ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL, 32, &lyingPid, 1);
    });
    ASSERT_TRUE(workspace().terminate(clock->pid));
    EXPECT_TRUE(desktop.waitUntil([&] { return !isManaged(clock->window); }));
    // Checked after the clock's window has gone, when the request to quit has had its effect.
    EXPECT_TRUE(isManaged(ours));
    EXPECT_FALSE(workspace().terminate(4242));
}

// logind's PrepareForSleep(false) on the sleep bus is the wake-up: didWake, then screensDidWake,
// once. Going to sleep, and the same signal from a peer that is not logind, are no wake-up.
TEST_F(X11WorkspaceTest, logindsWakeUpIsTheWorkspacesWake)
{
    // A bus of the test's own lets it play logind without touching the system's bus.
    PrivateBus bus;
    const QString address = bus.start();
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
    X11Backend::Options options;
    options.sleepBusAddress = address;
    // The bus address is given at creation, so the fixture's backend cannot be used and a second
    // one runs beside it on the same display.
    auto woken = X11Backend::create(desktop.displayName(), options);
    ASSERT_TRUE(woken) << description(woken.error()).toStdString();
    ASSERT_TRUE((*woken)->start());
    QStringList heard;
    QObject::connect(&(*woken)->workspace(), &Platform::Workspace::didWake,
                     [&] { heard << QStringLiteral("did_wake"); });
    QObject::connect(&(*woken)->workspace(), &Platform::Workspace::screensDidWake,
                     [&] { heard << QStringLiteral("screens_did_wake"); });

    // Two separate connections, so the bus gives them different unique names and a receiver can
    // tell the senders apart.
    QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
    QDBusConnection impostor = QDBusConnection::connectToBus(address, QStringLiteral("impostor"));
    ASSERT_TRUE(logind.isConnected() && impostor.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    // An ASSERT in this lambda leaves only the lambda; the test goes on after it and is still
    // marked as failed.
    const auto prepareForSleep = [](QDBusConnection &from, bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        ASSERT_TRUE(from.send(signal));
        // A round trip: the bus has passed the signal on before anything sent after it.
        ASSERT_TRUE(from.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
    };
    // Of the three signals only the last is a wake-up: the first has the right content from the
    // wrong sender, the second the right sender but announces sleep.
    prepareForSleep(impostor, false);
    prepareForSleep(logind, true);
    prepareForSleep(logind, false);
    ASSERT_TRUE(spinUntil([&] { return heard.size() >= 2; })) << heard.join(u',').toStdString();
    EXPECT_EQ(heard, (QStringList{QStringLiteral("did_wake"), QStringLiteral("screens_did_wake")}));
    (*woken)->stop();
    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    // Qt keeps named connections in a registry of its own, so they stay open after these variables
    // are gone unless they are closed by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

// Uses no fixture, as it needs no server: the display number is so high that none is expected
// there. The failure comes back as an error value.
TEST(X11BackendTest, failsOnADisplayThatIsNotThere)
{
    auto backend = X11Backend::create(QStringLiteral(":65000"));
    ASSERT_FALSE(backend);
    EXPECT_EQ(backend.error(), X11ConnectionError::connectionRefused);
}

TEST_F(X11WorkspaceTest, theBackendMakesWorkerClients)
{
    auto clock = desktop.startXclock({100, 100, 150, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto factory = backend->accessibilityFactory();
    auto worker = factory();
    ASSERT_TRUE(worker);
    const auto element = backend->accessibility().applicationElement(clock->pid);
    // The element comes from the backend's own accessibility client and is read through the
    // worker's, so elements must be usable across clients.
    EXPECT_EQ(worker->copyAttributeValue(element, Platform::AXName::title).value,
              Platform::AXValue(QStringLiteral("XClock")));
    EXPECT_TRUE(backend->makeAccessibility());
    // One screen, because this test does not split the desktop's monitor.
    EXPECT_EQ(backend->displays().screens().size(), 1);
    EXPECT_TRUE(backend->windowServer().copyWindowList(0, 0));
}

} // namespace
