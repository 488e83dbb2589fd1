#include "Platform/X11/X11ClientKeyGrabs.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Workspace.h"
#include "Shared/MainThreadWaits.h"
#include "support/WaitUntil.h"
#include "x11/X11TestDesktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Vorazar;

namespace {

// The reads the main thread makes when the client list changes, on a desktop without a window
// manager whose client list the test writes itself; the desktop's connection plays the other
// client that holds the server (as a window manager taking the display does while it manages the
// windows). Should a read wait for the server, the watchdog lets the server go after a while,
// and the test says so.
class X11HeldServerReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        own = std::move(*opened);
    }

    // A top-level window marked managed, as a window manager leaves its clients.
    xcb_window_t client()
    {
        X11Connection &c = desktop.connection();
        const xcb_window_t window = xcb_generate_id(c.xcb());
        xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, window, c.root(), 10, 10, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t wmState = c.atom("WM_STATE");
        const std::uint32_t normal[] = {1, XCB_WINDOW_NONE};
        xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, normal);
        return window;
    }

    void listClients(const std::vector<xcb_window_t> &windows)
    {
        X11Connection &c = desktop.connection();
        xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, c.root(), c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                            std::uint32_t(windows.size()), windows.data());
        (void)c.sync();
    }

    // Holds the server until `done` returns; lets it go after ten seconds at the latest. True
    // where it had to.
    bool holdServerWhile(const std::function<void()> &done)
    {
        X11Connection &holder = desktop.connection();
        EXPECT_TRUE(holder.check(xcb_grab_server_checked(holder.xcb())));
        std::mutex mutex;
        std::condition_variable returned;
        bool finished = false;
        std::atomic<bool> letGo{false};
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!returned.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) {
                letGo = true;
                xcb_ungrab_server(holder.xcb());
                xcb_flush(holder.xcb());
            }
        });
        done();
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        returned.notify_one();
        watchdog.join();
        return letGo;
    }

    X11TestDesktop desktop{{.windowManager = false}};
    std::unique_ptr<X11Connection> own;
};

// A server another client holds (a window manager taking the display grabs it while it manages
// the windows) holds a read of the client list up for the bound only: the windows listed meanwhile
// are grabbed once the server answers again. Should the read wait for the server, the test lets
// it go after a while, and says so.
TEST_F(X11HeldServerReadTest, TheKeyGrabsReadOfTheListWaitsForTheBoundOnly)
{
    const xcb_window_t first = client();
    listClients({first});
    X11ClientKeyGrabs grabs(*own, XCB_GRAB_MODE_ASYNC);
    grabs.add({38, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1});
    EXPECT_TRUE(grabs.holdsOn(first));

    xcb_window_t second = XCB_WINDOW_NONE;
    const bool letGo = holdServerWhile([&] {
        second = client();
        listClients({first, second});
        grabs.refresh();
        EXPECT_FALSE(grabs.holdsOn(second)) << "not read while the server was held";
    });
    EXPECT_FALSE(letGo) << "the read waited for the server to be let go";

    xcb_ungrab_server(desktop.connection().xcb());
    ASSERT_TRUE(desktop.connection().sync());
    EXPECT_TRUE(desktop.waitUntil([&] {
        QCoreApplication::processEvents();
        return grabs.holdsOn(second);
    })) << "read again once the server answers";
}

// The workspace reads the listed clients' processes when the list changes: while the server is
// held that read is put off, and the launch is told once the server answers.
TEST_F(X11HeldServerReadTest, TheWorkspacesReadOfTheListedProcessesWaitsForTheBoundOnly)
{
    auto waits = std::make_shared<MainThreadWaits>();
    own->noteWaitsIn(waits);
    X11Workspace workspace(std::move(own), QDBusConnection(QStringLiteral("vorazar-held-server-no-bus")));
    ASSERT_TRUE(workspace.start());
    QList<std::int32_t> launched;
    QObject::connect(&workspace, &Platform::Workspace::applicationLaunched, [&](std::int32_t pid) { launched << pid; });

    QStringList noted;
    (void)waits->take(); // the start's reads
    const bool letGo = holdServerWhile([&] {
        listClients({client()});
        // Until the workspace heard the change and its read went to the server.
        EXPECT_TRUE(Vorazar::waitUntil(
            [&] {
                for (const auto &total : waits->take())
                    noted << total.what;
                return noted.contains(QStringLiteral("X11Workspace::refresh"))
                    || noted.contains(QStringLiteral("X11Workspace::Private::processes"));
            },
            std::chrono::seconds(20)))
            << noted.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(launched.isEmpty());
    });
    EXPECT_FALSE(letGo) << "the read waited for the server to be let go: "
                        << noted.join(QStringLiteral(", ")).toStdString();

    xcb_ungrab_server(desktop.connection().xcb());
    ASSERT_TRUE(desktop.connection().sync());
    EXPECT_TRUE(desktop.waitUntil([&] {
        QCoreApplication::processEvents();
        return !launched.isEmpty();
    })) << "read again once the server answers";
}

} // namespace
