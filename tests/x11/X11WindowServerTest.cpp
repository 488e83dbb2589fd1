/*
 * Puts real and made-up windows on a test X desktop and compares what X11WindowServer answers, raw
 * or through the CGWindowListEntry and Space helpers, with what the X server holds. Changes are
 * made by started programs or over the fixture's connection(), while the server under test asks
 * over a connection of its own, so a change has to reach the X server before a question about it
 * means anything. Steps that a window manager carries out are therefore followed by a wait. Two
 * derived suites keep the same SetUp with other desktop options: one writes the root's lists
 * itself, the other lacks the X-Resource extension.
 */
#include "Platform/X11/X11WindowServer.h"

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/Inventory/OtherSpaceWindowFilter.h"
#include "Core/Windows/WindowSpaceMembership.h"
#include "Platform/AXNames.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11WindowState.h"
#include "x11/X11BackendFixture.h"
#include "x11/X11ListPadder.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

using namespace Vorazar;
namespace Option = Platform::WindowListOption;

namespace {

class X11WindowServerTest : public X11BackendFixture {
protected:
    // Derived suites hand their desktop options through here. GoogleTest constructs the fixture
    // before it calls SetUp, so the options are in place by then.
    explicit X11WindowServerTest(X11TestDesktopOptions options = {})
        : X11BackendFixture(std::move(options))
    {
    }

    void SetUp() override
    {
        X11BackendFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would go on with a desktop that may not have started.
        if (HasFatalFailure())
            return;
        // The server takes this connection over and shares no request queue with connection().
        // What a test has only buffered on its own connection is not yet visible to the server.
        auto connection = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(connection);
        server = std::make_unique<X11WindowServer>(std::move(*connection));
    }

    // Returns a pointer into the given list, or null when the window is not in it. With a
    // temporary list the pointer holds only to the end of the full expression, as in
    // find(copy(...), window)->isOnScreen; storing it needs a named list.
    const CGWindowListEntry *find(const QList<CGWindowListEntry> &entries, std::uint32_t window)
    {
        auto it =
            std::find_if(entries.begin(), entries.end(), [&](const CGWindowListEntry &e) { return e.id == window; });
        return it == entries.end() ? nullptr : &*it;
    }

    QList<std::uint32_t> ids(const QList<CGWindowListEntry> &entries)
    {
        QList<std::uint32_t> list;
        for (const auto &entry : entries)
            list << entry.id;
        return list;
    }

    // Reads the window's desktop from the property itself, as a check independent of the server
    // under test. The value counts from 0 while Spaces count from 1, so 1 here is Space 2. A
    // missing property or one without exactly one value gives nullopt.
    std::optional<std::uint32_t> desktopOf(xcb_window_t window)
    {
        const auto value = connection().property32(window, connection().ewmh()->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
        return value && value->size() == 1 ? std::optional(value->front()) : std::nullopt;
    }

    std::unique_ptr<X11WindowServer> server;
};

TEST_F(X11WindowServerTest, listsWindowsFrontToBackWithTitlesFramesAndOwners)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    // Started after the clock, the terminal lies in front of it, which is the order the list below
    // must show. Its size is given in character cells, so the expected frames are read from the X
    // server and not written out.
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+600+100"),
                                    QStringLiteral("-title"), QStringLiteral("Terminal One")});
    ASSERT_TRUE(term) << term.error().toStdString();

    const auto entries = CGWindowListEntry::copy(*server, Option::all, 0);
    EXPECT_EQ(ids(entries), (QList<std::uint32_t>{term->window, clock->window}));
    const CGWindowListEntry expectedClock{
        clock->window, clock->pid, QStringLiteral("xclock"), serverOuterFrame(clock->window), true, 1.0, 0};
    const CGWindowListEntry expectedTerm{
        term->window, term->pid, QStringLiteral("Terminal One"), serverOuterFrame(term->window), true, 1.0, 0};
    EXPECT_EQ(entries, (QList<CGWindowListEntry>{expectedTerm, expectedClock}));
    // Ties the frame read from the X server to the geometry asked for. Without it, the comparison
    // above would hold for any place the clock had landed.
    EXPECT_EQ(expectedClock.frame.origin, (Point{300, 200}));

    const auto raw = server->copyWindowList(Option::all, 0);
    ASSERT_TRUE(raw && raw->size() == 2);
    EXPECT_EQ(raw->at(1).ownerName, QStringLiteral("XClock"));

    // One window by number, and the two-step lookup with its owner.
    EXPECT_EQ(CGWindowListEntry::copy(*server, Option::includingWindow | Option::excludeDesktopElements, clock->window),
              QList<CGWindowListEntry>{expectedClock});
    EXPECT_EQ(CGWindowListEntry::window(*server, clock->window, clock->pid), expectedClock);
    // The owner must match as well as the number: the clock's window with the terminal's process
    // is no match, not a clock entry with another owner.
    EXPECT_EQ(CGWindowListEntry::window(*server, clock->window, term->pid), std::nullopt);
    EXPECT_EQ(CGWindowListEntry::windowIDs(*server, Option::onScreenBelowWindow, term->window),
              QList<std::uint32_t>{clock->window});
}

// A client wrote made-up ids into the client list once, after the real windows, in front of them
// past the bound of ids read, or around them: the listing (the switcher's) holds every window the
// stacking list names; where both lists were padded around them, the active window still.
TEST_F(X11WindowServerTest, aListingHoldsTheListedWindowsWhereverAClientPaddedTheClientList)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+600+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    X11Connection &c = connection();
    // The case that pads both lists expects the active window alone, so the terminal must already
    // be active when the first padding is written.
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto active = c.property32(c.root(), c.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        return active && !active->empty() && active->front() == term->window;
    }));
    std::uint32_t firstMadeUp = X11ListPadder::firstMadeUpId;
    for (const X11PaddingCase &padding : x11PaddingWrittenOnce) {
        SCOPED_TRACE(padding.name);
        ASSERT_TRUE(x11PadListsOnce(c, padding, firstMadeUp));
        // Moves past the ids just used, so each case brings ids that no case before it has
        // written. With 100 ids in one case, the next starts 100 higher.
        firstMadeUp += padding.count;
        const QList<std::uint32_t> listed = ids(CGWindowListEntry::copy(*server, Option::all, 0));
        // With the stacking list padded too, the clock is no longer reached and the active
        // terminal is what remains. Otherwise both are expected, front to back, the terminal
        // having started last.
        const QList<std::uint32_t> expected = padding.stackingToo ? QList<std::uint32_t>{term->window}
                                                                  : QList<std::uint32_t>{term->window, clock->window};
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(X11WindowServerTest, layersAlphaAndWhatIsOnScreen)
{
    X11Connection &c = connection();
    const xcb_ewmh_connection_t &ewmh = *c.ewmh();
    // Builds the callback that gives a new window its type. The type is captured by value because
    // this outer call has returned by the time the callback runs, and the property is written from
    // the address of that copy.
    auto typed = [&](xcb_atom_t type) {
        return [&, type](xcb_window_t w) { setProperty(w, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &type, 1); };
    };
    const xcb_window_t dock = createManagedWindow({0, 0, 300, 30}, typed(ewmh._NET_WM_WINDOW_TYPE_DOCK));
    const xcb_window_t background = createManagedWindow({0, 0, 1440, 900}, typed(ewmh._NET_WM_WINDOW_TYPE_DESKTOP));
    // The first type counts: a normal window that names dock after it is a normal window.
    const xcb_window_t normalFirst = createManagedWindow({400, 400, 200, 200}, [&](xcb_window_t w) {
        const xcb_atom_t types[] = {ewmh._NET_WM_WINDOW_TYPE_NORMAL, ewmh._NET_WM_WINDOW_TYPE_DOCK};
        setProperty(w, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, types, 2);
    });
    const xcb_atom_t above = ewmh._NET_WM_STATE_ABOVE;
    // Opacity is a fraction of 0xffffffff: 2147483647 / 4294967295 is just under 0.5, hence the
    // tolerance of 0.001 where alpha is compared.
    const uint32_t halfOpaque = 0x7fffffff;
    const xcb_window_t floating = createManagedWindow({100, 100, 200, 200}, [&](xcb_window_t w) {
        setProperty(w, ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 32, &above, 1);
        setProperty(w, c.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, &halfOpaque, 1);
    });
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();

    const auto all = CGWindowListEntry::copy(*server, Option::all, 0);
    // The lines below dereference what find returns, so a window missing from the list has to end
    // the test here.
    ASSERT_TRUE(find(all, dock) && find(all, background) && find(all, floating) && find(all, clock->window));
    // Only the sign of a raised or lowered layer is fixed: docks and windows kept above are over
    // 0, the desktop window is under it, and ordinary windows are at exactly 0.
    EXPECT_GT(find(all, dock)->layer, 0);
    EXPECT_GT(find(all, floating)->layer, 0);
    EXPECT_LT(find(all, background)->layer, 0);
    EXPECT_EQ(find(all, clock->window)->layer, 0);
    ASSERT_TRUE(find(all, normalFirst));
    EXPECT_EQ(find(all, normalFirst)->layer, 0);
    EXPECT_NEAR(find(all, floating)->alpha, 0.5, 0.001);
    // The dock was created by the test program itself, so the owner found for it is this process.
    EXPECT_EQ(find(all, dock)->processIdentifier, getpid());

    // Application windows leave out the desktop; so does the option for desktop elements.
    const auto applications = CGWindowListEntry::applicationWindows(*server, Option::all, 0);
    EXPECT_FALSE(find(applications, background));
    EXPECT_TRUE(find(applications, normalFirst));
    EXPECT_FALSE(find(CGWindowListEntry::copy(*server, Option::excludeDesktopElements, 0), background));

    // A minimized window is listed off screen.
    X11Accessibility accessibility(std::move(*X11Connection::connect(desktop.displayName())));
    ASSERT_EQ(accessibility.setAttributeValue(X11Elements::window(clock->window), Platform::AXName::minimized, true),
              Platform::AXError::success);
    // The write returns once the window is off screen.
    EXPECT_EQ(find(CGWindowListEntry::copy(*server, Option::all, 0), clock->window)->isOnScreen, false);
    EXPECT_FALSE(find(CGWindowListEntry::copy(*server, Option::onScreenOnly, 0), clock->window));
    // The answer has three values: false for a client that is off screen, true for one that is
    // shown, and nullopt for the root, which is not a client window at all.
    EXPECT_EQ(server->isOrderedIn(clock->window), false);
    EXPECT_EQ(server->isOrderedIn(dock), true);
    EXPECT_EQ(server->isOrderedIn(c.root()), std::nullopt);
}

// The first accepted window is the one the whole list shows first, also when it lies behind the
// first batch the server reads.
TEST_F(X11WindowServerTest, theFirstAcceptedWindowIsTheWholeListsFirst)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    // Twelve windows, at x from 0 to 220, are made after the clock and so stand in front of it.
    // That puts the clock at about index 12, well past the 8 required below.
    for (int i = 0; i < 12; ++i)
        createManagedWindow({20.0 * i, 40, 200, 100});
    // The owner is optional, and an empty optional equals no process id, so a window without a
    // known owner is not accepted.
    auto ownedByClock = [&](const Platform::WindowServerWindow &window) {
        return window.ownerProcessIdentifier == clock->pid;
    };
    const auto listed = server->copyWindowList(Option::onScreenOnly | Option::excludeDesktopElements, 0);
    ASSERT_TRUE(listed);
    const auto inList = std::find_if(listed->cbegin(), listed->cend(), ownedByClock);
    ASSERT_NE(inList, listed->cend());
    ASSERT_GE(inList - listed->cbegin(), 8) << "the clock lies behind the windows made after it";

    // Both calls use the same options, so the early search must return the very window that a walk
    // through the whole list finds first, equal in all its compared fields.
    EXPECT_EQ(server->firstWindow(Option::onScreenOnly | Option::excludeDesktopElements, ownedByClock), *inList);
    // A predicate that accepts nothing makes the search run to the end of the list, and the answer
    // is then nullopt.
    EXPECT_EQ(server->firstWindow(Option::all, [](const Platform::WindowServerWindow &) { return false; }),
              std::nullopt);

    // Off screen once minimized: found in the whole list only.
    X11Accessibility accessibility(std::move(*X11Connection::connect(desktop.displayName())));
    ASSERT_EQ(accessibility.setAttributeValue(X11Elements::window(clock->window), Platform::AXName::minimized, true),
              Platform::AXError::success);
    EXPECT_EQ(server->firstWindow(Option::onScreenOnly, ownedByClock), std::nullopt);
    const auto minimized = server->firstWindow(Option::all, ownedByClock);
    ASSERT_TRUE(minimized);
    EXPECT_EQ(minimized->number, clock->window);
}

// A monitor set again (xrandr --delmonitor, then --setmonitor with the primary flag) sends no
// RandR event, only the root's ConfigureNotify: the listings, whole or of one window, count from
// the primary monitor as it is now.
TEST_F(X11WindowServerTest, listingsFollowThePrimaryMonitorSetAgain)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    auto clock = desktop.startXclock({100, 100, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    // Asks once for the whole list and once for the single window, since both must count from the
    // same origin. A window that is not found adds a default point, which differs from every
    // expected one, so the comparison fails without a null dereference.
    const auto origins = [&] {
        QList<Point> list;
        for (const std::uint32_t options : {std::uint32_t(Option::all), std::uint32_t(Option::includingWindow)}) {
            const auto entries = CGWindowListEntry::copy(*server, options, clock->window);
            const CGWindowListEntry *entry = find(entries, clock->window);
            list << (entry ? entry->frame.origin : Point{});
        }
        return list;
    };
    ASSERT_EQ(origins(), (QList<Point>{{100, 100}, {100, 100}}));

    // Frames count from the primary monitor's corner. The right monitor starts at x 720, so the
    // clock at 100 becomes 100 - 720 = -620, while y stays 100 because both monitors start at the
    // same height.
    ASSERT_TRUE(desktop.setRightMonitorPrimary(true));
    EXPECT_TRUE(desktop.waitUntil([&] {
        return origins() == QList<Point>{{-620, 100}, {-620, 100}};
    })) << "the right monitor, 720 wide, is primary";
    ASSERT_TRUE(desktop.setRightMonitorPrimary(false));
    EXPECT_TRUE(desktop.waitUntil([&] {
        return origins() == QList<Point>{{100, 100}, {100, 100}};
    })) << "the left monitor is primary again";
}

TEST_F(X11WindowServerTest, aWindowOnDesktopTwoIsNamedAndMovedToTheCurrentDesktop)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    X11Connection &c = connection();
    // Desktop 1 is the second one, called Space 2 further down. This is a request to the window
    // manager, and it needs the flush because xcb would otherwise keep it in its buffer during the
    // wait.
    xcb_ewmh_request_change_wm_desktop(c.ewmh(), c.screenNumber(), clock->window, 1, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    c.flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return desktopOf(clock->window) == 1u; }));
    // The desktop number and the window's visibility are changed by the window manager in separate
    // steps, so seeing the new number does not yet prove that the window is off screen.
    ASSERT_TRUE(desktop.waitUntil(
        [&] { return !find(CGWindowListEntry::copy(*server, Option::all, 0), clock->window)->isOnScreen; }));

    X11Displays displays(std::move(*X11Connection::connect(desktop.displayName())));
    WindowSpaceMembership membership(*server, displays);
    const auto spaces = membership.displaySpaces();
    EXPECT_EQ(spaces, (QList<QList<WindowSpaceDescriptor>>{{{1, true}, {2, true}}}));
    const WindowSpacePlacement placement = membership.placement(clock->window);
    EXPECT_EQ(placement, WindowSpacePlacement::space(2));
    EXPECT_EQ(WindowSpaceNames(spaces).name(placement), QStringLiteral("Desktop 2"));
    EXPECT_EQ(server->managedDisplayForWindow(clock->window), std::nullopt);

    // The inventory's filter keeps it as a window on another Space.
    const auto entry = CGWindowListEntry::window(*server, clock->window, clock->pid);
    ASSERT_TRUE(entry);
    const OtherSpaceWindowCandidate candidate{
        entry->id, entry->processIdentifier, entry->title, entry->frame, entry->isOnScreen, entry->alpha, entry->layer};
    const WindowServerOrdering ordering(*server);
    // The filter takes placement and ordering as callbacks, so its decision here rests on what the
    // server under test says about the real window, not on prepared answers.
    const auto kept = OtherSpaceWindowFilter::candidates(
        {candidate}, {}, {Rect(0, 0, 1440, 900)}, [&](std::uint32_t w) { return membership.placement(w); },
        [&](std::uint32_t w) { return ordering.isOrderedIn(w); });
    EXPECT_EQ(kept, QList<OtherSpaceWindowCandidate>{candidate});

    // Back to the desktop shown.
    const auto current = membership.currentDesktopSpace(*displays.mainDisplayID());
    ASSERT_EQ(current, 1);
    EXPECT_TRUE(membership.requestMoveWindow(clock->window, *current));
    // Read without a wait: when requestMoveWindow returns true, the window's desktop must already
    // have changed. Space 1 is desktop 0. Being shown again may come later, so that check waits.
    EXPECT_EQ(desktopOf(clock->window), 0u);
    EXPECT_TRUE(membership.isWindowOnSpace(clock->window, 1));
    EXPECT_TRUE(desktop.waitUntil(
        [&] { return find(CGWindowListEntry::copy(*server, Option::all, 0), clock->window)->isOnScreen; }));
    // Nowhere that is not a desktop.
    EXPECT_FALSE(membership.requestMoveWindow(clock->window, 3));
}

// Without a window manager the test plays one, to give the backend a stale client list and
// properties of the wrong type or length.
class X11WindowServerWithoutWindowManagerTest : public X11WindowServerTest {
protected:
    X11WindowServerWithoutWindowManagerTest()
        : X11WindowServerTest({.windowManager = false})
    {
    }

    // Creates a window without mapping it and enters it in no list. With no window manager to do
    // either, a test maps it and names it in the root's lists itself.
    xcb_window_t createWindow()
    {
        const xcb_window_t window = xcb_generate_id(connection().xcb());
        xcb_create_window(connection().xcb(), XCB_COPY_FROM_PARENT, window, connection().root(), 10, 20, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }

    // The type is passed apart from the values so that a test can also write a property of the
    // wrong type. The values are sent as 32-bit items, and their number becomes the property's
    // length.
    void setRoot(xcb_atom_t property, xcb_atom_t type, std::vector<uint32_t> values)
    {
        setProperty(connection().root(), property, type, 32, values.data(), uint32_t(values.size()));
    }
};

TEST_F(X11WindowServerWithoutWindowManagerTest, staleListsAndMalformedPropertiesGiveNeutralAnswers)
{
    X11Connection &c = connection();
    const xcb_ewmh_connection_t &ewmh = *c.ewmh();
    // No list at all: nothing can be read.
    EXPECT_EQ(server->copyWindowList(Option::all, 0), std::nullopt);
    // Without the root's properties these questions have no answer, which is nullopt. An empty
    // list would instead claim that the answer is known and holds nothing.
    EXPECT_EQ(server->managedDisplaySpaces(), std::nullopt);
    EXPECT_EQ(server->spacesForWindow(1), std::nullopt);
    EXPECT_EQ(server->moveWindowToSpace(1, 1), std::nullopt);

    // A list naming a window that is gone: it is left out.
    const xcb_window_t live = createWindow();
    const xcb_window_t gone = createWindow();
    xcb_destroy_window(c.xcb(), gone);
    setRoot(ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW, {gone, live});
    // The stacking list runs from bottom to top, so the destroyed window is named in front of the
    // live one here and before it in the other list. Neither position may bring it back.
    setRoot(ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, {live, gone});
    auto list = server->copyWindowList(Option::all, 0);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->front().number, live);
    EXPECT_EQ(list->front().ownerProcessIdentifier, getpid());
    EXPECT_EQ(list->front().bounds, Rect(10, 20, 300, 200));
    // The window was never mapped, and being named in the client lists does not make it count as
    // shown.
    EXPECT_EQ(list->front().isOnScreen, false);

    X11Accessibility accessibility(std::move(*X11Connection::connect(desktop.displayName())));
    EXPECT_EQ(accessibility.copyAttributeValue(X11Elements::window(gone), Platform::AXName::role).error,
              Platform::AXError::invalidUIElement);
    EXPECT_EQ(accessibility.copyAttributeValue(X11Elements::window(live), Platform::AXName::role).error,
              Platform::AXError::success);

    // Desktops of the wrong type are no desktops; of one value too many, the first counts
    // (window managers write more than a reader needs). A window's desktop beyond the last is
    // on no Space.
    setRoot(ewmh._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_WINDOW, {2});
    EXPECT_EQ(server->managedDisplaySpaces(), std::nullopt);
    setRoot(ewmh._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL, {3, 2});
    ASSERT_TRUE(server->managedDisplaySpaces());
    // From {3, 2} the first value is taken, so there are three Spaces.
    EXPECT_EQ(server->managedDisplaySpaces()->front().spaces.size(), 3);
    setRoot(ewmh._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL, {2});
    setRoot(ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, {7});
    EXPECT_EQ(server->managedDisplaySpaces()->front().spaces.size(), 2);
    // Desktop 7 does not exist when there are two. The answer is 0, which cannot be mistaken for a
    // Space because those start at 1.
    EXPECT_EQ(server->currentSpace(QStringLiteral("Main")), 0);
    const uint32_t far = 9;
    setProperty(live, ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 32, &far, 1);
    EXPECT_EQ(server->spacesForWindow(live), QList<std::int64_t>{});
    // This value is the EWMH mark for a window on all desktops, so with two desktops it gives
    // Spaces 1 and 2. It must be told apart from a number that is merely too high, such as the 9
    // above.
    const uint32_t sticky = 0xffffffff;
    setProperty(live, ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 32, &sticky, 1);
    EXPECT_EQ(server->spacesForWindow(live), (QList<std::int64_t>{1, 2}));
    EXPECT_EQ(server->spacesForWindow(gone), QList<std::int64_t>{});
    EXPECT_EQ(server->isOrderedIn(gone), std::nullopt);

    // A client list of the wrong type is no list.
    setRoot(ewmh._NET_CLIENT_LIST, XCB_ATOM_CARDINAL, {live});
    EXPECT_EQ(server->copyWindowList(Option::all, 0), std::nullopt);
}

// A listing answers for the desktop as it is when asked, whatever the listing before it read.
TEST_F(X11WindowServerWithoutWindowManagerTest, aListingSeesWhatChangedSinceTheOneBefore)
{
    X11Connection &c = connection();
    const xcb_ewmh_connection_t &ewmh = *c.ewmh();
    // The checked request waits for the X server's verdict, so the window is mapped before the
    // server under test asks over its own connection. EXPECT is used because ASSERT cannot stand
    // in a lambda that returns a value.
    const auto mapped = [&](xcb_window_t window) {
        EXPECT_TRUE(c.check(xcb_map_window_checked(c.xcb(), window)));
        return window;
    };
    const xcb_window_t first = mapped(createWindow());
    const xcb_window_t second = mapped(createWindow());
    const xcb_window_t dock = createWindow();
    setProperty(dock, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &ewmh._NET_WM_WINDOW_TYPE_DOCK, 1);
    const auto setLists = [&](std::vector<uint32_t> bottomToTop) {
        setRoot(ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW, bottomToTop);
        setRoot(ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, bottomToTop);
    };
    // A listing that fails counts as empty and a window without a number as 0, so either shows up
    // as a difference in the comparison.
    const auto listed = [&] {
        QList<std::int64_t> numbers;
        for (const auto &window :
             server->copyWindowList(Option::all, 0).value_or(QList<Platform::WindowServerWindow>{}))
            numbers << window.number.value_or(0);
        return numbers;
    };
    // The second window is already mapped but not named, so it must stay out of the listing until
    // the first case adds it.
    setLists({first});
    ASSERT_EQ(listed(), QList<std::int64_t>{first});

    const uint32_t raised = XCB_STACK_MODE_ABOVE;
    struct Case {
        const char *what;
        std::function<void()> change;
        QList<std::int64_t> listed; // front to back, docks the lists leave out last
    };
    // The cases build on one another and depend on their order: each change starts from the
    // desktop the one before has left.
    const Case cases[] = {
        {"a client added to the lists",
         [&] {
             setLists({first, second});
         },
         {second, first}},
        {"the window at the back raised",
         [&] {
             // The lists on the root stay {first, second}, bottom to top, which alone would put
             // the second window in front. The expected order is the reverse, so it has to come
             // from the X server's real stacking.
             ASSERT_TRUE(c.check(xcb_configure_window_checked(c.xcb(), first, XCB_CONFIG_WINDOW_STACK_MODE, &raised)));
         },
         {first, second}},
        {"a dock the lists leave out shown", [&] { mapped(dock); }, {first, second, dock}},
        {"the dock hidden", [&] { ASSERT_TRUE(c.check(xcb_unmap_window_checked(c.xcb(), dock))); }, {first, second}},
        {"a client the lists drop", [&] { setLists({second}); }, {second}},
    };
    for (const Case &change : cases) {
        SCOPED_TRACE(change.what);
        change.change();
        EXPECT_EQ(listed(), change.listed);
        EXPECT_EQ(listed(), change.listed) << "and again, with nothing changed";
    }
}

// Lists padded past what one read checks leave ids to the next read: the next listing goes on
// checking them, though neither list changed.
TEST_F(X11WindowServerWithoutWindowManagerTest, idsOnePaddedListingLeftUncheckedAreCheckedByTheNext)
{
    X11Connection &c = connection();
    const xcb_window_t window = createWindow();
    // Ids of no window, in this connection's own range; the window in the middle, past the ids
    // one read checks from each end.
    const std::size_t padding = 3 * X11LiveClients::checkedPerRead / 4;
    std::vector<uint32_t> ids;
    for (std::size_t i = 0; i < 2 * padding; ++i)
        ids.push_back(xcb_generate_id(c.xcb()));
    // Take a bound of 100 as an example: padding is 75, and the window is at index 75 of 151 ids.
    // One read of 100 ids shared between both ends stops short of it and leaves 51, which the next
    // read can finish.
    ids.insert(ids.begin() + std::ptrdiff_t(padding), window);
    setRoot(c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, ids);
    setRoot(c.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, ids);

    const auto first = server->copyWindowList(Option::all, 0);
    ASSERT_TRUE(first);
    // This is the condition the test depends on. If the first listing already held the window, the
    // second would prove nothing about ids left over.
    ASSERT_TRUE(first->isEmpty()) << "the first read left the window unchecked";
    const auto second = server->copyWindowList(Option::all, 0);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 1);
    EXPECT_EQ(second->front().number, window);

    // So do the reads of the accessibility, which keeps them in a turn of the event loop.
    X11Accessibility accessibility(std::move(*X11Connection::connect(desktop.displayName())));
    std::optional<Platform::AXValue> windows;
    const auto read = [&] {
        return accessibility.copyAttributeValue(accessibility.applicationElement(getpid()), Platform::AXName::windows)
            .value;
    };
    QEventLoop loop;
    // Both reads run inside one callback, so the event loop gets no turn between them. The first
    // result is dropped, since that read is expected to leave the window unchecked, and the second
    // must contain it.
    QTimer::singleShot(0, &loop, [&] {
        read();
        windows = read();
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(windows, Platform::AXValue(Platform::AXElementList{X11Elements::window(window)}));
}

class X11WindowServerWithoutXResourceTest : public X11WindowServerTest {
protected:
    // The X server option -extension switches the named extension off. X-Resource is what tells a
    // client's process id, so this desktop offers windows whose owner cannot be asked for.
    X11WindowServerWithoutXResourceTest()
        : X11WindowServerTest({.serverArguments = {QStringLiteral("-extension"), QStringLiteral("X-Resource")}})
    {
    }
};

TEST_F(X11WindowServerWithoutXResourceTest, windowsHaveNoOwnerRatherThanAnAnnouncedOne)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    const auto raw = server->copyWindowList(Option::all, 0);
    ASSERT_TRUE(raw && raw->size() == 1);
    // The raw list keeps the window and leaves its owner empty, although the clock runs and its
    // process is known to the test. The entries built from that list need an owner, so the window
    // drops out of them.
    EXPECT_EQ(raw->front().ownerProcessIdentifier, std::nullopt);
    EXPECT_TRUE(CGWindowListEntry::copy(*server, Option::all, 0).isEmpty());

    X11Accessibility accessibility(std::move(*X11Connection::connect(desktop.displayName())));
    EXPECT_EQ(accessibility.processIdentifier(X11Elements::window(clock->window)), std::nullopt);
    // Asking from the other side agrees: the clock's application element exists for its process
    // id, but no window can be assigned to it, so its window list is empty.
    const auto windows =
        accessibility.copyAttributeValue(accessibility.applicationElement(clock->pid), Platform::AXName::windows);
    EXPECT_EQ(windows.value, Platform::AXValue(Platform::AXElementList{}));
}

} // namespace
