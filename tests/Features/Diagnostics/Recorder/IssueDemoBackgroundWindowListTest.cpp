/*
 * Checks that windows are listed away from the main thread and answered on it. The list gets a
 * factory for its window server, calls it on its own thread, filters what the server reports and
 * hands the result to a callback. That callback needs a running event loop, so the tests pump
 * events until the answer is there. A stub server supplies the windows, the current Space and the
 * Spaces of each window.
 */
#include "Features/Diagnostics/Recorder/IssueDemoBackgroundWindowList.h"

#include "support/TestPatience.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QThread>

namespace Vorazar::Testing {
namespace {

// A window server that answers a fixed list, the current Space and each window's Spaces.
class ListedWindowServer final : public Platform::WindowServer {
public:
    QList<Platform::WindowServerWindow> list;
    std::optional<std::int64_t> current;
    QMap<std::uint32_t, QList<std::int64_t>> spaces;

    // The arguments are ignored: the whole list is returned, so the filtering seen in the tests is
    // done by the class under test.
    std::optional<QList<Platform::WindowServerWindow>> copyWindowList(std::uint32_t, std::uint32_t) override
    {
        return list;
    }
    std::optional<QString> managedDisplayForWindow(std::uint32_t) override { return std::nullopt; }
    std::optional<QList<Platform::ManagedDisplaySpaces>> managedDisplaySpaces() override { return std::nullopt; }
    // A window without an entry in the map gets an empty list, not a missing answer.
    std::optional<QList<std::int64_t>> spacesForWindow(std::uint32_t number) override { return spaces.value(number); }
    std::optional<std::int64_t> currentSpace(const QString &) override { return current; }
    std::optional<bool> moveWindowToSpace(std::uint32_t, std::int64_t) override { return std::nullopt; }
    std::optional<std::int32_t> setSpaceCompatID(std::int64_t, std::int32_t) override { return std::nullopt; }
    std::optional<std::int32_t> setWindowListWorkspace(const QList<std::uint32_t> &, std::int32_t) override
    {
        return std::nullopt;
    }
    std::optional<bool> isOrderedIn(std::uint32_t) override { return std::nullopt; }
};

// Title and position follow from the number, so a descriptor can be traced to its window: number 1
// gives "shell 1" at x = 10, number 2 gives "shell 2" at x = 20.
Platform::WindowServerWindow listed(std::int64_t number, std::optional<std::int64_t> pid, bool onScreen,
                                    std::int64_t layer)
{
    Platform::WindowServerWindow window;
    window.number = number;
    window.ownerProcessIdentifier = pid;
    window.ownerName = QStringLiteral("XTerm");
    window.name = QStringLiteral("shell %1").arg(number);
    window.bounds = Rect{10.0 * double(number), 20, 300, 200};
    window.isOnScreen = onScreen;
    window.layer = layer;
    return window;
}

// The server is made and asked on the list's own thread; the answer comes on the main thread:
// application windows of the current desktop, the hidden ones minimized.
TEST(IssueDemoBackgroundWindowListTest, ListsTheCurrentDesktopsApplicationWindowsOffTheMainThread)
{
    QThread *madeOn = nullptr;
    IssueDemoBackgroundWindowList windows([&madeOn]() -> std::unique_ptr<Platform::WindowServer> {
        madeOn = QThread::currentThread();
        auto server = std::make_unique<ListedWindowServer>();
        // Windows 1 and 2 should remain. Window 3 is on Space 1 while Space 2 is current, window 4
        // is on layer 20, and window 5 has no owning process.
        server->list = {listed(1, 10, true, 0), listed(2, 11, false, 0), listed(3, 12, true, 0),
                        listed(4, 13, true, 20), listed(5, std::nullopt, true, 0)};
        server->current = 2;
        server->spaces = {{1, {2}}, {2, {2}}, {3, {1}}, {4, {2}}, {5, {2}}};
        return server;
    });
    std::optional<QList<WindowDescriptor>> answer;
    QThread *answeredOn = nullptr;
    windows.list([&](QList<WindowDescriptor> listedWindows) {
        answeredOn = QThread::currentThread();
        answer = std::move(listedWindows);
    });
    EXPECT_FALSE(answer) << "never within the call";
    // Pumps the main event loop in steps of up to 10 ms; blocking the thread instead would keep
    // the answer from arriving.
    waitUntil([&] { return answer.has_value(); }, patient(std::chrono::seconds(10)),
              [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10); });
    ASSERT_TRUE(answer);
    // The factory has run by the time an answer exists, so madeOn is set here. The thread pointers
    // are compared, never followed.
    EXPECT_NE(madeOn, QThread::currentThread());
    EXPECT_EQ(answeredOn, QThread::currentThread());
    ASSERT_EQ(answer->size(), 2);
    const WindowDescriptor &shown = answer->at(0);
    EXPECT_EQ(shown.windowID, 1u);
    EXPECT_EQ(shown.processIdentifier, 10);
    EXPECT_EQ(shown.appName, QStringLiteral("XTerm"));
    // X11 windows bring no bundle identifier here; the expected one is the owner's name in lower
    // case.
    EXPECT_EQ(shown.bundleIdentifier, QStringLiteral("xterm"));
    EXPECT_EQ(shown.title, QStringLiteral("shell 1"));
    EXPECT_EQ(shown.frame, (Rect{10, 20, 300, 200}));
    EXPECT_FALSE(shown.isMinimized);
    EXPECT_EQ(answer->at(1).windowID, 2u);
    // Window 2 is on the current Space but not on screen, which is what makes it minimized rather
    // than left out.
    EXPECT_TRUE(answer->at(1).isMinimized);
}

// Without a window server (the display could not be opened) every listing is empty.
TEST(IssueDemoBackgroundWindowListTest, NoWindowServerListsNothing)
{
    IssueDemoBackgroundWindowList windows([] { return std::unique_ptr<Platform::WindowServer>(); });
    std::optional<QList<WindowDescriptor>> answer;
    windows.list([&](QList<WindowDescriptor> listedWindows) { answer = std::move(listedWindows); });
    waitUntil([&] { return answer.has_value(); }, patient(std::chrono::seconds(10)),
              [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10); });
    // An empty list is still an answer: the callback must run even when the factory returns null,
    // or the caller would wait forever.
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isEmpty());
}

} // namespace
} // namespace Vorazar::Testing
