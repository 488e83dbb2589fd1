#include "Platform/X11/X11Accessibility.h"

#include "Platform/AXNames.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11WindowState.h"
#include "x11/X11BackendFixture.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb_icccm.h>

#include <unistd.h>

using namespace Vorazar;
using Platform::AXElement;
using Platform::AXError;
using Platform::AXValue;
namespace AXName = Platform::AXName;

namespace {

class X11AccessibilityTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto opened = X11Accessibility::open(desktop.displayName(), {});
        ASSERT_TRUE(opened) << description(opened.error()).toStdString();
        accessibility = std::move(*opened);
    }

    template <typename T>
    std::optional<T> read(AXElement element, const QString &name)
    {
        const auto result = accessibility->copyAttributeValue(element, name);
        if (result.error != AXError::success || !result.value)
            return std::nullopt;
        if (const T *typed = std::get_if<T>(&*result.value))
            return *typed;
        return std::nullopt;
    }

    std::optional<Rect> frame(AXElement element)
    {
        const auto position = read<Point>(element, AXName::position);
        const auto size = read<Size>(element, AXName::size);
        if (!position || !size)
            return std::nullopt;
        return Rect(*position, *size);
    }

    std::unique_ptr<X11Accessibility> accessibility;
};

TEST_F(X11AccessibilityTest, describesManagedWindowsAndTheirApplications)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+600+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));

    const AXElement clockWindow = X11Elements::window(clock->window);
    const AXElement clockApp = accessibility->applicationElement(clock->pid);

    // The listing batch: every slot answered in one call.
    const QStringList names{AXName::role,      AXName::subrole,  AXName::title,
                            AXName::minimized, AXName::position, AXName::size};
    const auto batch = accessibility->copyMultipleAttributeValues(clockWindow, names);
    ASSERT_EQ(batch.error, AXError::success);
    ASSERT_TRUE(batch.values);
    const QList<AXValue> expected{AXName::windowRole,
                                  AXName::standardWindowSubrole,
                                  QStringLiteral("xclock"),
                                  false,
                                  serverOuterFrame(clock->window).origin,
                                  serverOuterFrame(clock->window).size};
    EXPECT_EQ(*batch.values, expected);
    // -geometry places the outer frame; the size is the client's plus the decoration.
    EXPECT_EQ(frame(clockWindow), serverOuterFrame(clock->window));
    EXPECT_EQ(serverOuterFrame(clock->window).origin, (Point{300, 200}));

    EXPECT_EQ(accessibility->processIdentifier(clockWindow), clock->pid);
    EXPECT_EQ(accessibility->windowNumber(clockWindow),
              (Platform::AXWindowNumberResult{AXError::success, clock->window}));
    EXPECT_EQ(read<AXElement>(clockWindow, AXName::parent), clockApp);

    EXPECT_EQ(read<QString>(clockApp, AXName::role), AXName::applicationRole);
    EXPECT_EQ(read<QString>(clockApp, AXName::title), QStringLiteral("XClock"));
    EXPECT_EQ(read<Platform::AXElementList>(clockApp, AXName::windows), Platform::AXElementList{clockWindow});
    // The xterm came last and has the focus; the clock is still its application's own window.
    EXPECT_EQ(read<AXElement>(clockApp, AXName::focusedWindow), clockWindow);
    EXPECT_EQ(read<bool>(clockApp, AXName::frontmost), false);
    EXPECT_EQ(read<bool>(clockWindow, AXName::main), false);

    const AXElement system = accessibility->systemWideElement();
    EXPECT_EQ(read<AXElement>(system, AXName::focusedApplication), accessibility->applicationElement(term->pid));
    EXPECT_EQ(read<AXElement>(system, AXName::focusedUIElement), X11Elements::window(term->window));

    // No elements inside windows, no menus, no enhanced interface.
    EXPECT_EQ(accessibility->copyAttributeValue(clockApp, AXName::menuBar).error, AXError::attributeUnsupported);
    EXPECT_EQ(accessibility->copyAttributeValue(clockApp, AXName::enhancedUserInterface).error,
              AXError::attributeUnsupported);
    EXPECT_EQ(accessibility->copyAttributeValue(clockWindow, AXName::identifier).error, AXError::attributeUnsupported);
    EXPECT_EQ(read<Platform::AXElementList>(clockWindow, AXName::children), Platform::AXElementList{});

    // The element at a point is the frontmost window there.
    const Rect outer = serverOuterFrame(term->window);
    EXPECT_EQ(accessibility->copyElementAtPosition(system, outer.center()).element, X11Elements::window(term->window));
    EXPECT_EQ(accessibility->copyElementAtPosition(clockApp, outer.center()).error, AXError::noValue);
}

// A window's owner is kept until the window is destroyed: the server hands a freed client's
// window ids to the next client, so a second xclock often gets the first one's window id.
TEST_F(X11AccessibilityTest, aWindowsOwnerIsReadAgainAfterTheWindowIsDestroyed)
{
    auto first = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(first) << first.error().toStdString();
    const AXElement firstWindow = X11Elements::window(first->window);
    ASSERT_EQ(accessibility->processIdentifier(firstWindow), first->pid);
    ASSERT_EQ(accessibility->processIdentifier(firstWindow), first->pid) << "answered from the kept owner";

    ASSERT_TRUE(desktop.killClient(*first));
    ASSERT_TRUE(desktop.waitUntil([&] { return !isManaged(first->window); }));
    auto second = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(second) << second.error().toStdString();
    ASSERT_NE(second->pid, first->pid);
    EXPECT_EQ(accessibility->processIdentifier(X11Elements::window(second->window)), second->pid)
        << (second->window == first->window ? "the window id was reused" : "a new window id");
    EXPECT_EQ(read<AXElement>(X11Elements::window(second->window), AXName::parent),
              accessibility->applicationElement(second->pid));
}

// Reads in one turn of the event loop share one client list; a window destroyed during the turn
// leaves its application's list at once.
TEST_F(X11AccessibilityTest, aClientListReadInATurnForgetsAWindowDestroyedInIt)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const AXElement app = accessibility->applicationElement(clock->pid);
    std::optional<Platform::AXElementList> before, again, after;
    bool gone = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        before = read<Platform::AXElementList>(app, AXName::windows);
        again = read<Platform::AXElementList>(app, AXName::windows);
        gone = desktop.killClient(*clock) && desktop.waitUntil([&] { return !isManaged(clock->window); });
        after = read<Platform::AXElementList>(app, AXName::windows);
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(before, Platform::AXElementList{X11Elements::window(clock->window)});
    EXPECT_EQ(again, before);
    ASSERT_TRUE(gone);
    EXPECT_NE(after, before) << "the destroyed window is still listed";
}

// What is kept from events can be older than the server: another client's change whose events
// have not come yet. Held back here for as long as the test likes by taking the watches of the
// client's connection away while the test moves the window. A read then answers the kept frame;
// a write never sends it: a move the kept frame calls needless is made all the same, and a
// resize goes with the place the server has.
TEST_F(X11AccessibilityTest, writesNeverSendAKeptFrameItsEventsHaveNotCaughtUpWith)
{
    auto connected = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connected);
    xcb_connection_t *held = (*connected)->xcb();
    X11Accessibility kept(std::move(*connected));
    auto clock = desktop.startXclock({100, 100, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const AXElement window = X11Elements::window(clock->window);
    const auto position = [&] {
        const auto result = kept.copyAttributeValue(window, AXName::position);
        const Point *point = result.value ? std::get_if<Point>(&*result.value) : nullptr;
        return point ? std::optional(*point) : std::nullopt;
    };
    // Moves the window; `kept` hears nothing of it when `unheard` (its writes watch the
    // window again).
    const auto move = [&](Point origin, bool unheard) {
        const std::uint32_t root =
            unheard ? XCB_EVENT_MASK_NO_EVENT : XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        const std::uint32_t own =
            unheard ? XCB_EVENT_MASK_NO_EVENT : XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(held, connection().root(), XCB_CW_EVENT_MASK, &root);
        xcb_change_window_attributes(held, clock->window, XCB_CW_EVENT_MASK, &own);
        std::free(xcb_get_input_focus_reply(held, xcb_get_input_focus(held), nullptr));
        X11Requests::moveResize(connection(), clock->window, origin, std::nullopt);
        connection().flush();
        const bool moved = desktop.waitUntil([&] { return serverOuterFrame(clock->window).origin == origin; });
        // Whatever was told `kept` of it is in before its next read.
        std::free(xcb_get_input_focus_reply(held, xcb_get_input_focus(held), nullptr));
        return moved;
    };

    std::optional<Point> before, stale, heard;
    bool movedAway = false, movedBack = false, movedAgain = false, resized = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // The second read, with the window watched, is kept past the turn.
        (void)position();
        before = position();
        movedAway = move({300, 250}, true);
        stale = position();
        // The kept frame says the window is where this move puts it; the server says otherwise.
        movedBack = movedAway && before && kept.setAttributeValue(window, AXName::position, *before) == AXError::success
            && desktop.waitUntil([&] { return serverOuterFrame(clock->window).origin == *before; });
        // Heard: the next read asks the server, and is kept.
        movedAgain = move({150, 120}, false);
        heard = position();
        // A resize sends the place the window has on the server, not the kept one.
        resized =
            move({320, 260}, true) && kept.setAttributeValue(window, AXName::size, Size{260, 190}) == AXError::success;
        loop.quit();
    });
    loop.exec();
    ASSERT_TRUE(movedAway && before);
    EXPECT_EQ(stale, before) << "the test's premise: the kept frame is older than the server's";
    EXPECT_TRUE(movedBack) << "the window was not moved back to where it started";
    ASSERT_TRUE(movedAgain);
    EXPECT_EQ(heard, (Point{150, 120}));
    ASSERT_TRUE(resized);
    EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock->window) == Rect(320, 260, 260, 190); }))
        << toString(serverOuterFrame(clock->window)).toStdString();
}

// A window mapped and unmapped in a loop shows and hides its own frame alone: the other windows'
// kept places hold, so after the first read of the turn (the client list changed) reading the
// others sends no request at all. Counted on the reader's own connection.
TEST_F(X11AccessibilityTest, aWindowMappedInALoopLeavesTheOtherWindowsKeptPlacesAlone)
{
    auto connected = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connected);
    xcb_connection_t *counted = (*connected)->xcb();
    X11Accessibility kept(std::move(*connected));
    const auto position = [&](xcb_window_t window) {
        const auto result = kept.copyAttributeValue(X11Elements::window(window), AXName::position);
        const Point *point = result.value ? std::get_if<Point>(&*result.value) : nullptr;
        return point ? std::optional(*point) : std::nullopt;
    };
    // The reader watches from its first read: the windows below are framed while it watches.
    (void)position(connection().root());
    std::vector<xcb_window_t> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(createManagedWindow({100 + 60.0 * i, 100 + 40.0 * i, 200, 150}));
    const xcb_window_t looped = createManagedWindow({700, 400, 200, 150});

    std::vector<std::optional<Point>> before, after;
    bool looping = true;
    std::uint64_t sentForTheOthers = ~0ull;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        for (const xcb_window_t window : others)
            before.push_back(position(window));
        xcb_connection_t *c = connection().xcb();
        for (int i = 0; i < 20 && looping; ++i) {
            xcb_unmap_window(c, looped);
            connection().flush();
            looping = desktop.waitUntil([&] { return !isManaged(looped); });
            xcb_map_window(c, looped);
            connection().flush();
            looping = looping && desktop.waitUntil([&] { return isManaged(looped); });
        }
        // Every event of the loop is in before the reads. The requests in between are told by
        // the sequence numbers of two requests around them.
        std::free(xcb_get_input_focus_reply(counted, xcb_get_input_focus(counted), nullptr));
        after.push_back(position(others.front()));
        const auto start = xcb_get_input_focus(counted);
        for (std::size_t i = 1; i < others.size(); ++i)
            after.push_back(position(others[i]));
        const auto end = xcb_get_input_focus(counted);
        sentForTheOthers = std::uint16_t(end.sequence - start.sequence - 1);
        std::free(xcb_get_input_focus_reply(counted, start, nullptr));
        std::free(xcb_get_input_focus_reply(counted, end, nullptr));
        loop.quit();
    });
    loop.exec();
    ASSERT_TRUE(looping) << desktop.describeWindows().toStdString();
    ASSERT_EQ(before.size(), others.size());
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const auto &p) { return p.has_value(); }));
    EXPECT_EQ(after, before);
    EXPECT_EQ(sentForTheOthers, 0u) << "the loop dropped the other windows' places";
}

TEST_F(X11AccessibilityTest, writesLandTheOuterFrameExactly)
{
    auto clock = desktop.startXclock({100, 100, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const AXElement window = X11Elements::window(clock->window);

    EXPECT_EQ(accessibility->isAttributeSettable(window, AXName::position),
              (Platform::AXSettableResult{AXError::success, true}));
    EXPECT_EQ(accessibility->isAttributeSettable(window, AXName::size),
              (Platform::AXSettableResult{AXError::success, true}));

    ASSERT_EQ(accessibility->setAttributeValue(window, AXName::position, Point{321, 213}), AXError::success);
    ASSERT_EQ(accessibility->setAttributeValue(window, AXName::size, Size{333, 222}), AXError::success);
    const Rect target{321, 213, 333, 222};
    EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock->window) == target; }))
        << toString(serverOuterFrame(clock->window)).toStdString();
    // The write waits until the server shows it, so the next read sees it.
    EXPECT_EQ(frame(window), target);

    // A position off the left edge travels as a negative root coordinate.
    ASSERT_EQ(accessibility->setAttributeValue(window, AXName::position, Point{-40, 60}), AXError::success);
    EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock->window).origin == Point{-40, 60}; }));

    EXPECT_EQ(accessibility->setAttributeValue(window, AXName::position, Size{1, 2}), AXError::illegalArgument);
    EXPECT_EQ(accessibility->setAttributeValue(window, AXName::title, QStringLiteral("no")), AXError::cannotComplete);
}

// Openbox stopped: a position and then a size written wait at openbox, and each answers that it
// was not seen to land. The size's request carries the position asked, so openbox resumed carries
// both out in order and the window stands where they asked, never at its old place.
TEST_F(X11AccessibilityTest, writesHeldByAStoppedWindowManagerLandWhereTheyAsked)
{
    auto clock = desktop.startXclock({100, 100, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const AXElement window = X11Elements::window(clock->window);
    ASSERT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock->window).origin == Point{100, 100}; }));

    desktop.pauseWindowManager(true);
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    EXPECT_EQ(accessibility->setAttributeValue(window, AXName::position, Point{321, 213}), AXError::cannotComplete);
    EXPECT_EQ(accessibility->setAttributeValue(window, AXName::size, Size{333, 222}), AXError::cannotComplete);
    EXPECT_EQ(serverOuterFrame(clock->window).origin, (Point{100, 100}));
    desktop.pauseWindowManager(false);

    const Rect target{321, 213, 333, 222};
    EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock->window) == target; }))
        << toString(serverOuterFrame(clock->window)).toStdString();
}

// On the main thread's loop a stopped window manager holds a turn up for one write only: the
// turn's later writes are sent without waiting, and each lands once openbox resumes.
TEST_F(X11AccessibilityTest, aStoppedWindowManagerHoldsATurnOfTheMainLoopUpForOneWrite)
{
    QList<X11TestClient> clocks;
    for (const int x : {100, 400, 700}) {
        auto clock = desktop.startXclock({double(x), 100, 150, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        clocks << *clock;
    }
    for (const X11TestClient &clock : clocks)
        ASSERT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock.window).minY() == 100; }));

    desktop.pauseWindowManager(true);
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    const std::uint64_t unseen = accessibility->unseenWrites();
    const std::uint64_t unwaited = accessibility->unwaitedWrites();
    QList<AXError> answers;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        for (const X11TestClient &clock : clocks) {
            const Point asked = serverOuterFrame(clock.window).offsetBy(0, 200).origin;
            answers << accessibility->setAttributeValue(X11Elements::window(clock.window), AXName::position, asked);
        }
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(answers, QList<AXError>(3, AXError::cannotComplete));
    EXPECT_EQ(accessibility->unseenWrites() - unseen, 1u) << "one write waited out the settle time";
    EXPECT_EQ(accessibility->unwaitedWrites() - unwaited, 2u);

    desktop.pauseWindowManager(false);
    for (const X11TestClient &clock : clocks)
        EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock.window).minY() == 300; }))
            << toString(serverOuterFrame(clock.window)).toStdString();
}

// Openbox stopped, a position written waits at openbox; later writes ask the frame the window
// still has, or its place with another size. Openbox carries requests out in order, so each is
// sent behind the one that waits, answering that it was not seen to land, and the size carries
// its own position: openbox resumed puts the window where the last writes asked.
TEST_F(X11AccessibilityTest, writesBehindOneThatWaitsAreSentEvenForTheFrameTheWindowStillHas)
{
    struct Case {
        const char *name;
        std::optional<Size> size;
    };
    const Case cases[] = {{"back to its place", std::nullopt}, {"its place with another size", Size{333, 222}}};
    // Moved by the test's own request once openbox resumes: openbox has then carried out every
    // request made before it.
    auto marker = desktop.startXclock({600, 400, 120, 100});
    ASSERT_TRUE(marker) << marker.error().toStdString();
    auto connected = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connected);
    X11Connection &own = **connected;
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = desktop.startXclock({100, 100, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        const AXElement window = X11Elements::window(clock->window);
        ASSERT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock->window).origin == Point{100, 100}; }));
        const Rect start = serverOuterFrame(clock->window);
        const Rect markerFrame = serverOuterFrame(marker->window);

        desktop.pauseWindowManager(true);
        EXPECT_EQ(accessibility->setAttributeValue(window, AXName::position, Point{321, 213}), AXError::cannotComplete);
        EXPECT_EQ(accessibility->setAttributeValue(window, AXName::position, start.origin), AXError::cannotComplete);
        if (c.size) {
            EXPECT_EQ(accessibility->setAttributeValue(window, AXName::size, *c.size), AXError::cannotComplete);
        }
        const Point markerPlace{markerFrame.minX(), markerFrame.minY() + (c.size ? 80 : 40)};
        X11Requests::moveResize(own, marker->window, markerPlace, std::nullopt);
        own.flush();
        desktop.pauseWindowManager(false);

        ASSERT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(marker->window).origin == markerPlace; }))
            << toString(serverOuterFrame(marker->window)).toStdString();
        EXPECT_EQ(serverOuterFrame(clock->window), Rect(start.origin, c.size.value_or(start.size)));
        ASSERT_TRUE(desktop.killClient(*clock));
    }
}

// A request whose asked state already holds changes nothing, so no event may come of it: the
// wait ends at once as landed, with openbox running or stopped, and a frame write is not taken
// for one a stopped window manager holds. A change a stopped openbox holds is still unseen.
TEST_F(X11AccessibilityTest, aRequestWhoseStateAlreadyHoldsIsAnsweredAtOnce)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("30x8+100+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    const xcb_window_t id = term->window;
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == id && topWindow() == id; }));
    const Rect frame = serverOuterFrame(id);
    const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
    const auto desktopOf = [&] {
        const auto value = connection().property32(id, ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
        return value && value->size() == 1 ? std::optional(value->front()) : std::nullopt;
    };
    const std::optional<std::uint32_t> onDesktop = desktopOf();
    ASSERT_TRUE(onDesktop);
    auto connected = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connected);
    X11Connection &own = **connected;

    struct Case {
        const char *name;
        bool watchRoot;
        std::function<void()> send;
        std::function<bool()> holds;
    };
    const std::vector<Case> cases{
        {"activating the active window", true, [&] { X11Requests::activate(own, id); },
         [&] { return activeWindow() == id; }},
        {"moving the window to the frame it has", false, [&] { X11Requests::moveResize(own, id, frame.origin, {}); },
         [&] { return serverOuterFrame(id) == frame; }},
        {"sending the window to the desktop it is on", false, [&] { X11Requests::moveToDesktop(own, id, *onDesktop); },
         [&] { return desktopOf() == onDesktop; }},
        {"removing a state the window has not", false,
         [&] { X11Requests::changeState(own, id, false, ewmh._NET_WM_STATE_FULLSCREEN); },
         [&] { return !hasState(id, ewmh._NET_WM_STATE_FULLSCREEN); }},
    };
    const auto settle = [&](const Case &row) {
        return sendAndSettle(own, id, row.watchRoot, std::chrono::milliseconds(100), row.send,
                             [&]() -> std::optional<bool> { return row.holds(); });
    };
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    for (const bool stopped : {false, true}) {
        desktop.pauseWindowManager(stopped);
        for (const Case &row : cases)
            EXPECT_EQ(settle(row), X11Settled::landed) << row.name << (stopped ? ", openbox stopped" : "");
    }
    const Rect moved = frame.offsetBy(40, 30);
    EXPECT_EQ(settle({"a move openbox holds", false, [&] { X11Requests::moveResize(own, id, moved.origin, {}); },
                      [&] { return serverOuterFrame(id) == moved; }}),
              X11Settled::unseen);
    EXPECT_EQ(serverOuterFrame(id), frame);
    desktop.pauseWindowManager(false);
    EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(id) == moved; }))
        << toString(serverOuterFrame(id)).toStdString();
}

// Asked just after a request maximized the window, openbox (which has no tile of its own) lets
// it go. It may still be carrying out the maximization when the ask reaches the server, writing
// the maximized state once more before it reads the ask: that write is no answer to the ask, so
// the window is never taken for one held in a tile.
TEST_F(X11AccessibilityTest, aStateChangeMadeBeforeTheReleaseAskIsNoAnswerToIt)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("30x8+100+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    const xcb_window_t id = term->window;
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == id; }));
    const AXElement window = X11Elements::window(id);
    const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        X11Requests::changeState(connection(), id, true, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                 ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
        connection().flush();
        ASSERT_TRUE(desktop.waitUntil([&] { return hasState(id, ewmh._NET_WM_STATE_MAXIMIZED_VERT); }));
        EXPECT_EQ(accessibility->holdsInTile(window), Platform::TileHold::free);
        ASSERT_TRUE(desktop.waitUntil([&] { return !hasState(id, ewmh._NET_WM_STATE_MAXIMIZED_VERT); }))
            << "the ask let the window go";
    }

    // Stopped, openbox answers nothing: that tells neither way. The ask waits with it, and lets
    // the window go once it resumes.
    X11Requests::changeState(connection(), id, true, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                             ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
    connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return hasState(id, ewmh._NET_WM_STATE_MAXIMIZED_VERT); }));
    desktop.pauseWindowManager(true);
    const auto resume = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    EXPECT_EQ(accessibility->holdsInTile(window), Platform::TileHold::unanswered);
    desktop.pauseWindowManager(false);
    EXPECT_TRUE(desktop.waitUntil([&] { return !hasState(id, ewmh._NET_WM_STATE_MAXIMIZED_VERT); }));
}

// A window in front but not focused is not activated by being in front already: its activation
// answers once the window manager has focused it (in front answers only where the request
// raised the window, as for one that takes no focus).
TEST_F(X11AccessibilityTest, activatingAWindowInFrontWaitsForItsFocus)
{
    auto back = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("30x8+100+100")});
    ASSERT_TRUE(back) << back.error().toStdString();
    auto front = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("30x8+300+150")});
    ASSERT_TRUE(front) << front.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == front->window && topWindow() == front->window; }));
    // The client raises its own window: in front, the focus left where it was.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection().xcb(), back->window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return topWindow() == back->window; }));
    ASSERT_EQ(activeWindow(), front->window);

    // What the window manager writes of the active window, heard on a connection of its own.
    auto watching = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(watching);
    X11Connection &watch = **watching;
    const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(watch.xcb(), watch.root(), XCB_CW_EVENT_MASK, &propertyChanges);
    std::free(xcb_get_input_focus_reply(watch.xcb(), xcb_get_input_focus(watch.xcb()), nullptr));
    while (X11Event stale = watch.pollEvent()) {}

    // A settle time no loaded machine outlasts: the write answers as the server shows it.
    auto connected = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(connected);
    X11Accessibility patient(std::move(*connected), {.settleTimeout = std::chrono::seconds(30)});
    ASSERT_EQ(patient.setAttributeValue(X11Elements::window(back->window), AXName::focused, true), AXError::success);
    // The write answered once the window manager had made the window active: its property
    // change came before anything asked after the write.
    std::free(xcb_get_input_focus_reply(watch.xcb(), xcb_get_input_focus(watch.xcb()), nullptr));
    bool toldActive = false;
    while (X11Event event = watch.pollEvent()) {
        toldActive = toldActive
            || (x11EventType(*event) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<const xcb_property_notify_event_t &>(*event).atom
                    == connection().ewmh()->_NET_ACTIVE_WINDOW);
    }
    EXPECT_TRUE(toldActive) << "the activation answered before the window manager made the window active";
    EXPECT_TRUE(desktop.waitUntil([&] { return activeWindow() == back->window; }));
}

// A window that takes no keyboard focus (xclock: no input hint, no WM_TAKE_FOCUS) never becomes
// the active one: being in front answers its activation, at once where it already stands there.
// None of the writes that activate it waits out the settle time; raised from behind, it answers
// once the window manager has raised it.
TEST_F(X11AccessibilityTest, activatingAWindowThatTakesNoFocusAnswersOnceInFront)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("30x8+100+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));
    auto clock = desktop.startXclock({300, 150, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return topWindow() == clock->window; }));
    ASSERT_EQ(activeWindow(), term->window);
    X11StateReader reader(connection(), X11Extensions::probe(connection()));
    const X11WindowState hints =
        reader.readWindow(clock->window, X11WindowField::inputHint | X11WindowField::protocols);
    ASSERT_EQ(hints.input, false);
    ASSERT_FALSE(hints.takesFocus(connection().atom("WM_TAKE_FOCUS")));

    const AXElement clockWindow = X11Elements::window(clock->window);
    struct Write {
        const char *name;
        std::function<AXError()> write;
    };
    const std::vector<Write> writes{
        {"focused", [&] { return accessibility->setAttributeValue(clockWindow, AXName::focused, true); }},
        {"main", [&] { return accessibility->setAttributeValue(clockWindow, AXName::main, true); }},
        {"raise", [&] { return accessibility->performAction(clockWindow, AXName::raiseAction); }},
        {"frontmost",
         [&] {
             return accessibility->setAttributeValue(accessibility->applicationElement(clock->pid), AXName::frontmost,
                                                     true);
         }},
    };
    for (const Write &row : writes) {
        const std::uint64_t unseen = accessibility->unseenWrites();
        EXPECT_EQ(row.write(), AXError::success) << row.name;
        EXPECT_EQ(accessibility->unseenWrites(), unseen) << row.name << " waited out the settle time";
        EXPECT_EQ(topWindow(), clock->window) << row.name;
    }

    // Behind the xterm, the clock is raised by its activation, and that answers it.
    ASSERT_EQ(accessibility->setAttributeValue(X11Elements::window(term->window), AXName::focused, true),
              AXError::success);
    ASSERT_TRUE(desktop.waitUntil([&] { return topWindow() == term->window; }));
    const std::uint64_t unseen = accessibility->unseenWrites();
    EXPECT_EQ(accessibility->setAttributeValue(clockWindow, AXName::focused, true), AXError::success);
    EXPECT_EQ(accessibility->unseenWrites(), unseen);
    EXPECT_EQ(topWindow(), clock->window);
    EXPECT_EQ(activeWindow(), term->window);
}

TEST_F(X11AccessibilityTest, positionsCountFromThePrimaryMonitorsTopLeft)
{
    setMonitors(QStringLiteral("main"), Rect(600, 0, 840, 900), QStringLiteral("side"), Rect(0, 300, 600, 500));
    auto clock = desktop.startXclock({700, 100, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const AXElement window = X11Elements::window(clock->window);
    ASSERT_EQ(serverOuterFrame(clock->window).origin, (Point{700, 100}));
    EXPECT_EQ(read<Point>(window, AXName::position), (Point{100, 100}));

    // Onto the side monitor, left of the primary one.
    ASSERT_EQ(accessibility->setAttributeValue(window, AXName::position, Point{-500, 350}), AXError::success);
    EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(clock->window).origin == Point{100, 350}; }));
    EXPECT_EQ(accessibility->copyElementAtPosition(accessibility->systemWideElement(), {-400, 400}).element, window);
}

// A monitor set again (xrandr --delmonitor, then --setmonitor with the primary flag) sends no
// RandR event, only the root's ConfigureNotify. Positions kept past their turn count from the
// primary monitor as it is now, both ways.
TEST_F(X11AccessibilityTest, keptPositionsFollowThePrimaryMonitorSetAgain)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    auto clock = desktop.startXclock({100, 100, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const AXElement window = X11Elements::window(clock->window);
    std::optional<Point> kept, onRight, onLeft;
    bool rightPrimary = false, leftPrimary = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // The second read, with the window watched, is kept past the turn.
        (void)read<Point>(window, AXName::position);
        kept = read<Point>(window, AXName::position);
        rightPrimary = desktop.setRightMonitorPrimary(true).has_value();
        desktop.waitUntil([&] { return (onRight = read<Point>(window, AXName::position)) == Point{-620, 100}; });
        leftPrimary = desktop.setRightMonitorPrimary(false).has_value();
        desktop.waitUntil([&] { return (onLeft = read<Point>(window, AXName::position)) == Point{100, 100}; });
        loop.quit();
    });
    loop.exec();
    ASSERT_EQ(kept, (Point{100, 100}));
    ASSERT_TRUE(rightPrimary && leftPrimary);
    EXPECT_EQ(onRight, (Point{-620, 100})) << "the right monitor, 720 wide, is primary";
    EXPECT_EQ(onLeft, (Point{100, 100})) << "the left monitor is primary again";
}

TEST_F(X11AccessibilityTest, anXtermKeepsItsIncrementRoundedSize)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+50+50")});
    ASSERT_TRUE(term) << term.error().toStdString();
    const AXElement window = X11Elements::window(term->window);

    xcb_size_hints_t hints{};
    ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
        connection().xcb(), xcb_icccm_get_wm_normal_hints(connection().xcb(), term->window), &hints, nullptr));
    ASSERT_TRUE(hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC);
    ASSERT_GT(hints.width_inc, 1);
    ASSERT_GT(hints.height_inc, 1);

    const Rect before = serverOuterFrame(term->window);
    const Size asked{before.width() + 3.5 * hints.width_inc, before.height() + 2.5 * hints.height_inc};
    ASSERT_EQ(accessibility->setAttributeValue(window, AXName::size, asked), AXError::success);

    // Whole cells only: three more columns and two more rows, the rest of the request dropped.
    const Size expected{before.width() + 3 * hints.width_inc, before.height() + 2 * hints.height_inc};
    EXPECT_TRUE(desktop.waitUntil([&] { return serverOuterFrame(term->window).size == expected; }))
        << toString(serverOuterFrame(term->window)).toStdString();
    EXPECT_EQ(serverOuterFrame(term->window).origin, before.origin);
    EXPECT_EQ(read<Size>(window, AXName::size), expected);
    const Size client = clientSize(term->window);
    const int base = (hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) ? hints.base_width : 0;
    EXPECT_EQ((int(client.width) - base) % hints.width_inc, 0);
}

TEST_F(X11AccessibilityTest, minimizesRestoresRaisesAndCloses)
{
    auto clock = desktop.startXclock({100, 100, 150, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+400+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    const AXElement clockWindow = X11Elements::window(clock->window);
    const xcb_atom_t hidden = connection().ewmh()->_NET_WM_STATE_HIDDEN;

    ASSERT_EQ(accessibility->setAttributeValue(clockWindow, AXName::minimized, true), AXError::success);
    EXPECT_TRUE(desktop.waitUntil([&] { return hasState(clock->window, hidden); }));
    EXPECT_EQ(read<bool>(clockWindow, AXName::minimized), true);
    // A minimized window stays listed by its application.
    EXPECT_EQ(read<Platform::AXElementList>(accessibility->applicationElement(clock->pid), AXName::windows),
              Platform::AXElementList{clockWindow});

    ASSERT_EQ(accessibility->setAttributeValue(clockWindow, AXName::minimized, false), AXError::success);
    // Restored on top (xclock takes no keyboard focus, so the focus stays where it was).
    EXPECT_TRUE(desktop.waitUntil([&] { return !hasState(clock->window, hidden) && topWindow() == clock->window; }));
    EXPECT_EQ(read<bool>(clockWindow, AXName::minimized), false);

    // Raise brings the window to the top and hands it the focus.
    ASSERT_EQ(accessibility->performAction(X11Elements::window(term->window), AXName::raiseAction), AXError::success);
    EXPECT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window && topWindow() == term->window; }));
    EXPECT_EQ(read<bool>(X11Elements::window(term->window), AXName::focused), true);

    // The close control closes through the window manager; xclock quits on WM_DELETE_WINDOW.
    const auto closeButton = read<AXElement>(clockWindow, AXName::closeButton);
    ASSERT_TRUE(closeButton);
    EXPECT_EQ(read<QString>(*closeButton, AXName::subrole), AXName::closeButtonSubrole);
    EXPECT_EQ(read<AXElement>(*closeButton, AXName::window), clockWindow);
    ASSERT_EQ(accessibility->performAction(*closeButton, AXName::pressAction), AXError::success);
    EXPECT_TRUE(desktop.waitUntil([&] { return !isManaged(clock->window); }));
    EXPECT_EQ(accessibility->copyAttributeValue(clockWindow, AXName::role).error, AXError::invalidUIElement);
}

// A raise of the window that is active and in front by what is kept sends nothing; once
// another client has brought a second window forward, the kept order is dropped by its events
// and the raise is made.
TEST_F(X11AccessibilityTest, aRaiseIsSkippedOnlyWhileTheKeptOrderHasTheWindowInFront)
{
    auto back = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("30x8+100+100")});
    ASSERT_TRUE(back) << back.error().toStdString();
    auto front = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("30x8+300+150")});
    ASSERT_TRUE(front) << front.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == front->window && topWindow() == front->window; }));
    const AXElement backWindow = X11Elements::window(back->window);
    const auto focusedOf = [&](const X11TestClient &client) {
        return read<AXElement>(accessibility->applicationElement(client.pid), AXName::focusedWindow);
    };

    bool raisedBehind = false, othersForward = false;
    AXError again = AXError::cannotComplete, afterOthers = AXError::cannotComplete;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        (void)focusedOf(*back); // the order and the active window, kept
        raisedBehind = accessibility->performAction(backWindow, AXName::raiseAction) == AXError::success
            && desktop.waitUntil([&] { return activeWindow() == back->window && topWindow() == back->window; });
        (void)focusedOf(*back);
        again = accessibility->performAction(backWindow, AXName::raiseAction);
        // Another client brings the other window forward.
        X11Requests::activate(connection(), front->window);
        connection().flush();
        othersForward =
            desktop.waitUntil([&] { return activeWindow() == front->window && topWindow() == front->window; });
        afterOthers = accessibility->performAction(backWindow, AXName::raiseAction);
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(raisedBehind) << "a window behind was not raised";
    EXPECT_EQ(again, AXError::success);
    ASSERT_TRUE(othersForward);
    EXPECT_EQ(afterOthers, AXError::success);
    EXPECT_TRUE(desktop.waitUntil([&] { return activeWindow() == back->window && topWindow() == back->window; }))
        << "the raise was skipped on a kept order another client had changed";
}

TEST_F(X11AccessibilityTest, goneAndForeignElementsAnswerInvalid)
{
    auto clock = desktop.startXclock({100, 100, 150, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const AXElement window = X11Elements::window(clock->window);
    ASSERT_EQ(read<QString>(window, AXName::role), AXName::windowRole);
    ASSERT_TRUE(desktop.killClient(*clock));

    EXPECT_EQ(accessibility->copyAttributeValue(window, AXName::role).error, AXError::invalidUIElement);
    EXPECT_EQ(accessibility->copyMultipleAttributeValues(window, {AXName::position, AXName::size}).error,
              AXError::invalidUIElement);
    EXPECT_EQ(accessibility->setAttributeValue(window, AXName::position, Point{1, 1}), AXError::invalidUIElement);
    EXPECT_EQ(accessibility->performAction(window, AXName::raiseAction), AXError::invalidUIElement);
    EXPECT_EQ(accessibility->isAttributeSettable(window, AXName::size).error, AXError::invalidUIElement);
    EXPECT_EQ(accessibility->windowNumber(window)->error, AXError::invalidUIElement);
    EXPECT_EQ(accessibility->processIdentifier(window), std::nullopt);

    // A window nobody manages (ours, never mapped) is no element either; nor is a handle this
    // backend never made.
    const xcb_window_t unmanaged = xcb_generate_id(connection().xcb());
    xcb_create_window(connection().xcb(), XCB_COPY_FROM_PARENT, unmanaged, connection().root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    ASSERT_TRUE(connection().sync());
    EXPECT_EQ(accessibility->copyAttributeValue(X11Elements::window(unmanaged), AXName::role).error,
              AXError::invalidUIElement);
    EXPECT_EQ(accessibility->copyAttributeValue(AXElement{12345}, AXName::role).error, AXError::invalidUIElement);
    EXPECT_EQ(accessibility->copyAttributeValue(accessibility->applicationElement(-5), AXName::role).error,
              AXError::invalidUIElement);
}

TEST_F(X11AccessibilityTest, malformedPropertiesReadAsAbsentAndAnnouncedProcessesAreNotTrusted)
{
    X11Connection &c = connection();
    const uint32_t lyingPid = 1;
    const uint32_t shortExtents[] = {7, 7, 7};
    const uint32_t notAtoms[] = {c.ewmh()->_NET_WM_WINDOW_TYPE_DIALOG};
    const uint32_t transientFor = c.root();
    const xcb_window_t window = createManagedWindow({50, 60, 220, 120}, [&](xcb_window_t w) {
        setProperty(w, c.ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL, 32, &lyingPid, 1);
        // A type list written as numbers is no type list; the transient hint then makes it a dialog.
        setProperty(w, c.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_CARDINAL, 32, notAtoms, 1);
        setProperty(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, &transientFor, 1);
        // Size hints of two longs only.
        setProperty(w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, shortExtents, 2);
        setProperty(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, "Plain", 5);
    });
    const AXElement element = X11Elements::window(window);

    EXPECT_EQ(accessibility->processIdentifier(element), getpid());
    EXPECT_EQ(read<QString>(element, AXName::subrole), AXName::dialogSubrole);
    EXPECT_EQ(read<QString>(element, AXName::title), QStringLiteral("Plain"));
    EXPECT_EQ(accessibility->isAttributeSettable(element, AXName::size).settable, true);

    // Frame extents of the wrong length count as none: the outer frame is the client.
    ASSERT_TRUE(desktop.waitUntil([&] { return isManaged(window) && serverOuterFrame(window).width() > 220; }));
    setProperty(window, c.ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 32, shortExtents, 3);
    auto geometry = c.reply(xcb_get_geometry(c.xcb(), window), xcb_get_geometry_reply);
    auto origin = c.reply(xcb_translate_coordinates(c.xcb(), window, c.root(), 0, 0), xcb_translate_coordinates_reply);
    ASSERT_TRUE(geometry && origin);
    EXPECT_EQ(read<Point>(element, AXName::position), (Point{double((*origin)->dst_x), double((*origin)->dst_y)}));
    EXPECT_EQ(read<Size>(element, AXName::size), (Size{double((*geometry)->width), double((*geometry)->height)}));
}

TEST_F(X11AccessibilityTest, aWorkerClientSeesTheSameElements)
{
    auto clock = desktop.startXclock({100, 100, 150, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto worker = X11Accessibility::open(desktop.displayName(), {});
    ASSERT_TRUE(worker);
    const auto windows = read<Platform::AXElementList>(accessibility->applicationElement(clock->pid), AXName::windows);
    ASSERT_TRUE(windows && windows->size() == 1);
    ASSERT_EQ((*worker)->setAttributeValue(windows->front(), AXName::position, Point{10, 20}), AXError::success);
    EXPECT_EQ(read<Point>(windows->front(), AXName::position), (Point{10, 20}));
}

// i3 as the suite's i3-config has it, except that windows tile (the line that floats every window
// is left out) and a window titled "floating" floats.
class X11TilingI3Test : public X11BackendFixture {
protected:
    X11TilingI3Test()
        : X11BackendFixture(options())
    {
    }

    static X11TestDesktopOptions options()
    {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("i3-tiling-config"));
        QFile source(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR) + QStringLiteral("/i3-config"));
        QFile config(path);
        if (source.open(QIODevice::ReadOnly) && config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const QByteArray &line : source.readAll().split('\n'))
                if (!line.startsWith("for_window"))
                    config.write(line + '\n');
            config.write("for_window [title=\"^floating$\"] floating enable\n");
        }
        X11TestDesktopOptions options;
        options.windowManagerKind = X11WindowManager::i3;
        options.windowManagerConfig = path;
        return options;
    }
};

// i3 gives a tiled window its place and size and takes no move: such a window's frame is not
// settable (so a placement is refused and told, not written for nothing); a floating one's is.
TEST_F(X11TilingI3Test, aTiledWindowsFrameIsNotSettableAFloatingOnesIs)
{
    auto opened = X11Accessibility::open(desktop.displayName(), {});
    ASSERT_TRUE(opened) << description(opened.error()).toStdString();
    auto tiled = desktop.startXterm({QStringLiteral("-T"), QStringLiteral("tiled")});
    ASSERT_TRUE(tiled) << tiled.error().toStdString();
    auto floating = desktop.startXterm({QStringLiteral("-T"), QStringLiteral("floating")});
    ASSERT_TRUE(floating) << floating.error().toStdString();

    for (const QString &name : {AXName::position, AXName::size}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ((*opened)->isAttributeSettable(X11Elements::window(tiled->window), name),
                  (Platform::AXSettableResult{AXError::success, false}));
        EXPECT_EQ((*opened)->isAttributeSettable(X11Elements::window(floating->window), name),
                  (Platform::AXSettableResult{AXError::success, true}));
    }
}

class X11I3MonitorsTest : public X11BackendFixture {
protected:
    X11I3MonitorsTest()
        : X11BackendFixture(X11TestDesktopOptions{.windowManagerKind = X11WindowManager::i3})
    {
    }

    std::optional<std::uint32_t> desktopOf(xcb_window_t window)
    {
        const auto desktop = connection().property32(window, connection().ewmh()->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
        return desktop && !desktop->empty() ? std::optional(desktop->front()) : std::nullopt;
    }
};

// i3 shows a desktop on each monitor. The windows of the one that is not the current desktop are
// on screen, and their application lists them as it lists those of the current one.
TEST_F(X11I3MonitorsTest, theWindowsOfTheDesktopOnTheOtherMonitorAreListed)
{
    auto opened = X11Accessibility::open(desktop.displayName(), {});
    ASSERT_TRUE(opened) << description(opened.error()).toStdString();
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    const xcb_atom_t desktops = connection().ewmh()->_NET_NUMBER_OF_DESKTOPS;
    ASSERT_TRUE(desktop.waitUntil([&] {
        return rootProperty(desktops, XCB_ATOM_CARDINAL) == std::vector<uint32_t>{2};
    })) << desktop.describeWindows().toStdString();
    ASSERT_TRUE(desktop.run(QStringLiteral("i3-msg"), {QStringLiteral("focus output right")}));
    auto term = desktop.startXterm();
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.run(QStringLiteral("i3-msg"), {QStringLiteral("focus output left")}));
    const xcb_atom_t current = connection().ewmh()->_NET_CURRENT_DESKTOP;
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto shown = rootProperty(current, XCB_ATOM_CARDINAL);
        return !shown.empty() && desktopOf(term->window) && shown.front() != *desktopOf(term->window);
    })) << desktop.describeWindows().toStdString();

    const AXElement app = (*opened)->applicationElement(term->pid);
    const auto windows = (*opened)->copyAttributeValue(app, AXName::windows);
    ASSERT_EQ(windows.error, AXError::success);
    ASSERT_TRUE(windows.value);
    EXPECT_EQ(std::get<Platform::AXElementList>(*windows.value),
              Platform::AXElementList{X11Elements::window(term->window)});
}

} // namespace
