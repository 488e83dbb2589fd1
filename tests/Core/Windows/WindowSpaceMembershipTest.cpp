/*
 * Checks how windows are mapped to Spaces, how a move between Spaces is decided, and how its
 * result is confirmed. A forwarding window server stands between the simulated desktop and the
 * code under test, so a test can script the reply to a move or change a window just before it is
 * read. The fixture builds one desktop with two displays, and the tests compare what the
 * membership object answers with what the simulated windows then show. The move rules are also
 * tested alone, as a pure function of source, destination and the set of desktops.
 */
#include "Core/Windows/WindowSpaceMembership.h"

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vorazar;
using Decision = WindowSpaceMovePolicy::Decision;

namespace {

// The Sim's window server with the platform's own move replaced, and its Spaces list
// replaceable, for replies the Sim never gives.
class ScriptedWindowServer : public Platform::WindowServer {
public:
    // Keeps only a reference, so the wrapped server has to outlive this object.
    explicit ScriptedWindowServer(Platform::WindowServer &inner)
        : m_inner(inner)
    {
    }

    // Takes the place of the inner server's move when set; the window then stays where it is
    // unless the hook itself moves it. Left empty, the move is forwarded.
    std::function<std::optional<bool>(std::uint32_t, std::int64_t)> onMove;
    // An empty optional means "forward to the inner server", so a failed read cannot be scripted
    // here; tests get one by making Spaces unavailable on the desktop.
    std::optional<QList<Platform::ManagedDisplaySpaces>> spacesReply;
    // Runs before every Spaces read of a window (a move landing late).
    std::function<void()> beforeSpacesRead;
    // Counts requests for the platform's own move, whether scripted or forwarded. The tag route
    // goes through other calls and does not raise it.
    int moves = 0;

    std::optional<QList<Platform::WindowServerWindow>> copyWindowList(std::uint32_t options,
                                                                      std::uint32_t relativeToWindow) override
    {
        return m_inner.copyWindowList(options, relativeToWindow);
    }
    std::optional<QString> managedDisplayForWindow(std::uint32_t window) override
    {
        return m_inner.managedDisplayForWindow(window);
    }
    std::optional<QList<Platform::ManagedDisplaySpaces>> managedDisplaySpaces() override
    {
        return spacesReply ? spacesReply : m_inner.managedDisplaySpaces();
    }
    std::optional<QList<std::int64_t>> spacesForWindow(std::uint32_t window) override
    {
        // The hook runs before the forwarded read, so a change it makes to the window is already
        // in the reply of this same read.
        if (beforeSpacesRead)
            beforeSpacesRead();
        return m_inner.spacesForWindow(window);
    }
    std::optional<std::int64_t> currentSpace(const QString &display) override { return m_inner.currentSpace(display); }
    std::optional<bool> moveWindowToSpace(std::uint32_t window, std::int64_t space) override
    {
        ++moves;
        return onMove ? onMove(window, space) : m_inner.moveWindowToSpace(window, space);
    }
    std::optional<std::int32_t> setSpaceCompatID(std::int64_t space, std::int32_t tag) override
    {
        return m_inner.setSpaceCompatID(space, tag);
    }
    std::optional<std::int32_t> setWindowListWorkspace(const QList<std::uint32_t> &windows, std::int32_t tag) override
    {
        return m_inner.setWindowListWorkspace(windows, tag);
    }
    std::optional<bool> isOrderedIn(std::uint32_t window) override { return m_inner.isOrderedIn(window); }

private:
    Platform::WindowServer &m_inner;
};

// Two displays: the left one with two desktops and a full-screen Space between them, the
// right one with one desktop.
class WindowSpaceMembershipTest : public ::testing::Test {
protected:
    // Runs after the members below are initialised, so leftFirst already holds the Space the left
    // display started with. The full-screen Space is added before the second desktop, which gives
    // the order desktop, full screen, desktop and puts the full-screen one at index 1.
    WindowSpaceMembershipTest()
    {
        left.addSpace(SimSpaceKind::fullScreen);
        leftSecond = left.addSpace();
        full = left.spaces().at(1).id;
    }

    // The order of these members matters: the displays, the application and the scripted server
    // are all taken from the desktop, and the membership object is built on the scripted server.
    // Destruction runs in reverse, so the desktop goes last.
    SimDesktop desktop;
    SimDisplay &left = desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimDisplay &right = desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    std::int64_t leftFirst = left.currentSpace();
    std::int64_t leftSecond = 0;
    std::int64_t full = 0;
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    ScriptedWindowServer server{desktop.windowServer()};
    WindowSpaceMembership membership{server, desktop.displays()};
};

TEST_F(WindowSpaceMembershipTest, ListsAndNamesTheSpacesOfEveryDisplay)
{
    // The flag is true for a desktop and false for a full-screen Space. The outer list has one
    // entry per display, the inner ones keep the order of the Spaces.
    const QList<QList<WindowSpaceDescriptor>> expected{
        {{leftFirst, true}, {full, false}, {leftSecond, true}},
        {{right.currentSpace(), true}},
    };
    ASSERT_EQ(membership.displaySpaces(), expected);

    // Desktop numbers run on across displays and skip full-screen Spaces: the left display uses 1
    // and 2, so the right one's only desktop is 3.
    const WindowSpaceNames names(membership.displaySpaces());
    EXPECT_EQ(names.name(WindowSpacePlacement::space(leftFirst)), QStringLiteral("Desktop 1"));
    EXPECT_EQ(names.name(WindowSpacePlacement::space(full)), QStringLiteral("Full Screen"));
    EXPECT_EQ(names.name(WindowSpacePlacement::space(leftSecond)), QStringLiteral("Desktop 2"));
    EXPECT_EQ(names.name(WindowSpacePlacement::space(right.currentSpace())), QStringLiteral("Desktop 3"));
    EXPECT_EQ(names.name(WindowSpacePlacement::space(999)), std::nullopt);
    EXPECT_EQ(names.name(WindowSpacePlacement::noSpace()), std::nullopt);
    EXPECT_EQ(names.name(WindowSpacePlacement::unknown()), std::nullopt);

    // A Space without an identifier is left out; one without a type is a desktop; a later
    // entry with the same identifier renames it.
    server.spacesReply = QList<Platform::ManagedDisplaySpaces>{
        {QStringLiteral("A"), {{std::nullopt, 0}, {7, std::nullopt}, {8, 4}}},
        {QStringLiteral("B"), {{8, 0}}},
    };
    const auto spaces = membership.displaySpaces();
    EXPECT_EQ(spaces, (QList<QList<WindowSpaceDescriptor>>{{{7, true}, {8, false}}, {{8, true}}}));
    // Space 7 takes the name Desktop 1. Space 8 is first seen as full screen on display A, then as
    // a desktop on display B, where the next free number is 2.
    EXPECT_EQ(WindowSpaceNames(spaces).name(WindowSpacePlacement::space(8)), QStringLiteral("Desktop 2"));
}

TEST_F(WindowSpaceMembershipTest, CurrentDesktopSpaceOfADisplay)
{
    EXPECT_EQ(membership.currentDesktopSpace(left.id()), leftFirst);
    EXPECT_EQ(membership.currentDesktopSpace(right.id()), right.currentSpace());
    EXPECT_EQ(membership.currentDesktopSpace(4242), std::nullopt) << "no such display";

    left.setCurrentSpace(full);
    EXPECT_EQ(membership.currentDesktopSpace(left.id()), std::nullopt) << "a full-screen Space";

    // One set of Spaces: the display named "Main" answers for every display.
    left.setCurrentSpace(leftSecond);
    desktop.setScreensHaveSeparateSpaces(false);
    // The left display was just switched to its second desktop, so this answer can be neither the
    // right display's own Space nor the left one's first.
    EXPECT_EQ(membership.currentDesktopSpace(right.id()), leftSecond);

    desktop.simWindowServer().setSpaceMovesAvailable(false);
    EXPECT_EQ(membership.currentDesktopSpace(left.id()), std::nullopt);
}

TEST_F(WindowSpaceMembershipTest, PlacementOfWindows)
{
    auto &here = app.addWindow({.title = QStringLiteral("Here"), .space = leftSecond});
    auto &nowhere = app.addWindow({.title = QStringLiteral("Nowhere")});
    nowhere.setSpaces({});
    // An empty list of Spaces is a real answer and gives noSpace; only a read that fails gives
    // unknown. The move rules depend on this difference.
    EXPECT_EQ(membership.placement(here.windowNumber()), WindowSpacePlacement::space(leftSecond));
    EXPECT_EQ(membership.placement(nowhere.windowNumber()), WindowSpacePlacement::noSpace());
    EXPECT_TRUE(membership.isWindowOnSpace(here.windowNumber(), leftSecond));
    EXPECT_FALSE(membership.isWindowOnSpace(here.windowNumber(), leftFirst));

    // With no Spaces to read, the queries fall back to unknown, false or an empty list, and a move
    // is refused because its source is not known.
    desktop.setSpacesAvailable(false);
    EXPECT_EQ(membership.placement(here.windowNumber()), WindowSpacePlacement::unknown());
    EXPECT_FALSE(membership.isWindowOnSpace(here.windowNumber(), leftSecond));
    EXPECT_EQ(membership.displaySpaces(), QList<QList<WindowSpaceDescriptor>>{});
    EXPECT_FALSE(membership.requestMoveWindow(here.windowNumber(), leftFirst));
}

TEST(WindowSpaceMovePolicyTest, Decisions)
{
    const QSet<std::int64_t> desktops{1, 2, 3};
    struct Case {
        const char *name;
        // No value means the source could not be read, which refuses the move; an empty list means
        // the window is on no Space, which allows it.
        std::optional<QList<std::int64_t>> source;
        std::int64_t destination;
        QSet<std::int64_t> desktops;
        Decision decision;
    };
    // Space 9 stands for a full-screen Space simply because it is missing from the set of
    // desktops. A source of {1, 9} is refused although 1 is a desktop: one Space outside the set
    // is enough.
    const Case cases[] = {
        {"no destination", QList<std::int64_t>{1}, 0, desktops, Decision::refuse},
        {"negative destination", QList<std::int64_t>{1}, -2, desktops, Decision::refuse},
        {"unknown source", std::nullopt, 2, desktops, Decision::refuse},
        {"no desktops", QList<std::int64_t>{1}, 2, {}, Decision::refuse},
        {"destination full screen", QList<std::int64_t>{1}, 9, desktops, Decision::refuse},
        {"already there", QList<std::int64_t>{2}, 2, desktops, Decision::alreadyOnDestination},
        {"already there among others", QList<std::int64_t>{1, 2}, 2, desktops, Decision::alreadyOnDestination},
        {"from a desktop", QList<std::int64_t>{1}, 2, desktops, Decision::move},
        {"from no Space", QList<std::int64_t>{}, 2, desktops, Decision::move},
        {"from a full-screen Space", QList<std::int64_t>{9}, 2, desktops, Decision::refuse},
        {"partly on a full-screen Space", QList<std::int64_t>{1, 9}, 2, desktops, Decision::refuse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowSpaceMovePolicy::decision(c.source, c.destination, c.desktops), c.decision);
    }
}

TEST_F(WindowSpaceMembershipTest, MovesWindowsBetweenDesktops)
{
    auto &window = app.addWindow({.title = QStringLiteral("W"), .space = leftFirst});
    auto &fullScreen = app.addWindow({.title = QStringLiteral("F"), .space = full});

    // Already there: no write at all.
    EXPECT_TRUE(membership.requestMoveWindow(window.windowNumber(), leftFirst));
    // The count is of writes that reached the simulated server, so zero shows that the request was
    // answered from the reads alone.
    EXPECT_EQ(desktop.simWindowServer().spaceWriteCount(), 0);
    // Full-screen source or destination: refused without a write.
    EXPECT_FALSE(membership.requestMoveWindow(fullScreen.windowNumber(), leftSecond));
    EXPECT_FALSE(membership.requestMoveWindow(window.windowNumber(), full));
    EXPECT_EQ(desktop.simWindowServer().spaceWriteCount(), 0);

    // The platform's own move.
    EXPECT_TRUE(membership.requestMoveWindow(window.windowNumber(), leftSecond));
    EXPECT_EQ(window.spaces(), QList<std::int64_t>{leftSecond});
    // Still one after four requests, since the first three were settled before the server was
    // asked to move anything.
    EXPECT_EQ(server.moves, 1);

    // Without it, the tag route; a window on no Space counts as movable.
    desktop.simWindowServer().setPlatformMoveAvailable(false);
    // Clearing the Spaces makes the source an empty list, so this request also covers a move that
    // starts from nowhere.
    window.setSpaces({});
    EXPECT_TRUE(membership.requestMoveWindow(window.windowNumber(), right.currentSpace()));
    EXPECT_EQ(window.spaces(), QList<std::int64_t>{right.currentSpace()});

    // Neither route: false, and the window stays.
    desktop.simWindowServer().setSpaceMovesAvailable(false);
    EXPECT_FALSE(membership.requestMoveWindow(window.windowNumber(), leftFirst));
    EXPECT_EQ(window.spaces(), QList<std::int64_t>{right.currentSpace()});
}

TEST_F(WindowSpaceMembershipTest, TheTagRouteCountsOnlyAWindowOnTheDestinationAlone)
{
    desktop.simWindowServer().setPlatformMoveAvailable(false);
    auto &window = app.addWindow({.title = QStringLiteral("W"), .space = leftFirst});
    // The window server moves it but lists it on a second Space too.
    server.beforeSpacesRead = [&] {
        // The condition leaves the first read alone, so the window is seen on leftFirst and a move
        // is decided. Once the tag route has put it on leftSecond, the next read finds it on both
        // Spaces, and the request has to answer false.
        if (window.spaces() == QList<std::int64_t>{leftSecond})
            window.setSpaces({leftSecond, leftFirst});
    };
    EXPECT_FALSE(membership.requestMoveWindow(window.windowNumber(), leftSecond));
    // The tag was cleared: a later tagged list goes nowhere.
    EXPECT_EQ(desktop.simWindowServer().setWindowListWorkspace({window.windowNumber()},
                                                               WindowSpaceMembership::compatibilityTag),
              SimWindowServer::failureCode);
}

// The platform's own move reports only that it was asked. Its result is checked; a move that
// did not land goes on to the tag route, and the answer is whether the window got there.
TEST_F(WindowSpaceMembershipTest, APlatformMoveIsCheckedNotTrusted)
{
    auto &window = app.addWindow({.title = QStringLiteral("W"), .space = leftFirst});

    // Lost: the tag route moves the window.
    server.onMove = [](std::uint32_t, std::int64_t) { return std::optional(true); };
    EXPECT_TRUE(membership.requestMoveWindow(window.windowNumber(), leftSecond));
    EXPECT_EQ(window.spaces(), QList<std::int64_t>{leftSecond});
    // The platform was asked once; the tag route did the rest without a second request.
    EXPECT_EQ(server.moves, 1);

    // Lost, and no tag route: false, never a success that did not happen.
    desktop.simWindowServer().setSpaceMovesAvailable(false);
    EXPECT_FALSE(membership.requestMoveWindow(window.windowNumber(), leftFirst));
    EXPECT_EQ(window.spaces(), QList<std::int64_t>{leftSecond});

    // Late: it lands after the first check; the last check sees it.
    int reads = 0;
    std::optional<std::int64_t> pending;
    server.onMove = [&](std::uint32_t, std::int64_t space) {
        pending = space;
        // Restarting the count here leaves out the reads made before the move to decide on it.
        reads = 0;
        return std::optional(true);
    };
    server.beforeSpacesRead = [&] {
        // The count rises only while a move is pending: the first read after the request still
        // shows leftSecond, the second shows leftFirst. The tag route is still switched off from
        // the step above, so the late landing alone explains the success.
        if (pending && ++reads == 2) {
            window.setSpaces({*pending});
            pending.reset();
        }
    };
    EXPECT_TRUE(membership.requestMoveWindow(window.windowNumber(), leftFirst));
    EXPECT_EQ(window.spaces(), QList<std::int64_t>{leftFirst});
}

TEST_F(WindowSpaceMembershipTest, OrderingFollowsTheWindowServer)
{
    auto &window = app.addWindow({.title = QStringLiteral("W")});
    const WindowServerOrdering ordering(server);
    EXPECT_EQ(ordering.isOrderedIn(window.windowNumber()), true);
    window.setMinimized(true);
    // The result is optional: false means the window is known and not ordered in, while no value
    // means the server could not tell, as for the unknown number 4242 or when Spaces are
    // unavailable.
    EXPECT_EQ(ordering.isOrderedIn(window.windowNumber()), false);
    EXPECT_EQ(ordering.isOrderedIn(4242), std::nullopt);
    desktop.setSpacesAvailable(false);
    EXPECT_EQ(ordering.isOrderedIn(window.windowNumber()), std::nullopt);
}

} // namespace
