#include "Platform/X11/X11KeptState.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vorazar;

namespace {

namespace Root = X11RootField;
namespace Field = X11WindowField;

constexpr xcb_window_t root = 1, client = 100, other = 200, frame = 300;
constexpr std::uint32_t everyField =
    Field::geometry | Field::title | Field::state | Field::owner | Field::allowedActions;

// Kept state over made-up atoms: the events are built here, no server is needed.
class X11KeptStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ewmh._NET_CLIENT_LIST = 10;
        ewmh._NET_CLIENT_LIST_STACKING = 11;
        ewmh._NET_ACTIVE_WINDOW = 12;
        ewmh._NET_CURRENT_DESKTOP = 13;
        ewmh._NET_WM_STATE = 20;
        ewmh._NET_FRAME_EXTENTS = 21;
        ewmh._NET_WM_NAME = 22;
        ewmh._NET_WM_ALLOWED_ACTIONS = 23;
        X11Atoms atoms;
        atoms.windowOpacity = 30;
        atoms.i3FloatingWindow = 31;
        kept.setConnection(&ewmh, atoms, root, 0);
        X11RootState state;
        state.clients = std::vector<xcb_window_t>{client, other};
        state.active = client;
        kept.store(state, Root::clientList | Root::stacking | Root::activeWindow | Root::desktops | Root::monitors);
        for (const xcb_window_t window : {client, other}) {
            X11WindowState w;
            w.window = window;
            w.exists = true;
            w.outerFrame = Rect(10, 20, 300, 200);
            w.title = QStringLiteral("kept");
            kept.store(w, everyField, true);
        }
    }

    void property(xcb_window_t window, xcb_atom_t atom)
    {
        xcb_property_notify_event_t event{};
        event.response_type = XCB_PROPERTY_NOTIFY;
        event.window = window;
        event.atom = atom;
        kept.observe(reinterpret_cast<const xcb_generic_event_t &>(event));
    }

    // A ConfigureNotify as a watcher of `event` gets it (the root for its children).
    void configured(xcb_window_t event, xcb_window_t window, std::int16_t x, std::uint16_t width, std::int16_t y = 0,
                    std::uint16_t height = 100, xcb_window_t above = XCB_WINDOW_NONE)
    {
        xcb_configure_notify_event_t e{};
        e.response_type = XCB_CONFIGURE_NOTIFY;
        e.event = event;
        e.window = window;
        e.above_sibling = above;
        e.x = x;
        e.y = y;
        e.width = width;
        e.height = height;
        kept.observe(reinterpret_cast<const xcb_generic_event_t &>(e));
    }

    std::uint32_t fieldsOf(xcb_window_t window) const
    {
        const X11KeptState::Window *w = kept.window(window);
        return w ? w->fields : 0;
    }

    xcb_ewmh_connection_t ewmh{};
    X11KeptState kept;
};

TEST_F(X11KeptStateTest, aPropertyChangeDropsOnlyTheFieldsItFeeds)
{
    const std::uint32_t allRoot = kept.rootFields();
    struct Case {
        xcb_window_t window;
        xcb_atom_t atom;
        std::uint32_t rootDropped;
        std::uint32_t clientDropped;
    };
    const Case cases[] = {
        {root, 12, Root::activeWindow, 0},
        {root, 11, Root::stacking, 0},
        {root, 10, Root::clientList, 0},
        {root, 13, Root::desktops, 0},
        {root, 99, 0, 0}, // a property no read takes
        {client, 20, 0, Field::state},
        {client, 22, 0, Field::title},
        {client, XCB_ATOM_WM_NAME, 0, Field::title},
        {client, 23, 0, Field::allowedActions},
        {client, 31, 0, Field::allowedActions}, // i3 floated or tiled the window
        {client, 99, 0, 0},
        {other, 20, 0, 0}, // another window's change
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " atom " << c.atom);
        SetUp();
        property(c.window, c.atom);
        EXPECT_EQ(kept.rootFields(), allRoot & ~c.rootDropped);
        EXPECT_EQ(fieldsOf(client), everyField & ~c.clientDropped);
    }
}

// A monitor set or deleted (xrandr --setmonitor, --delmonitor) sends no RandR event: the root's
// own ConfigureNotify drops the monitors and the work area read with them, nothing else.
TEST_F(X11KeptStateTest, theRootsOwnConfigureNotifyDropsTheMonitors)
{
    const std::uint32_t allRoot = kept.rootFields();
    ASSERT_TRUE(allRoot & Root::monitors);
    configured(root, root, 0, 2560, 0, 900);
    EXPECT_EQ(kept.rootFields(), allRoot & ~(Root::monitors | Root::workArea));
    EXPECT_EQ(fieldsOf(client), everyField);
    EXPECT_EQ(fieldsOf(other), everyField);
}

// Without a monitor flagged primary, RandR lists one set again last; the primary one, and with it
// the accessibility space's origin, stays the first with an output.
TEST(X11RootStateTest, thePrimaryMonitorIsTheFlaggedOneElseTheFirstWithAnOutput)
{
    const X11Monitor left{.name = 1, .primary = false, .frame = Rect(0, 0, 1280, 900), .outputs = {60}};
    const X11Monitor right{.name = 2, .primary = false, .frame = Rect(1280, 0, 1280, 900), .outputs = {}};
    X11Monitor flaggedRight = right;
    flaggedRight.primary = true;
    X11Monitor noOutput = left;
    noOutput.outputs.clear();
    struct Case {
        const char *what;
        std::vector<X11Monitor> listed;
        Point origin;
    };
    const Case cases[] = {
        {"as set", {left, right}, {0, 0}},
        {"the left one set again, listed last", {right, left}, {0, 0}},
        {"the right one flagged", {left, flaggedRight}, {1280, 0}},
        {"none with an output", {right, noOutput}, {1280, 0}},
        {"no monitors", {}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        X11RootState state;
        state.monitorList = c.listed;
        EXPECT_EQ(state.origin(), c.origin);
    }
}

// The order of the clients is the server's stacking of the frames: a window manager may raise a
// frame without a word in its stacking list.
TEST_F(X11KeptStateTest, aFrameMovedDropsEveryPlaceButARestackOnlyTheStacking)
{
    configured(root, frame, 10, 300);
    EXPECT_EQ(fieldsOf(client), everyField & ~Field::geometry) << "a frame not seen before";
    EXPECT_EQ(fieldsOf(other), everyField & ~Field::geometry);
    EXPECT_FALSE(kept.holdsRoot(Root::stacking));

    SetUp();
    configured(root, frame, 10, 300);
    EXPECT_EQ(fieldsOf(client), everyField) << "the same place, size and sibling: nothing changed";
    EXPECT_TRUE(kept.holdsRoot(Root::stacking));
    const std::uint32_t allRoot = kept.rootFields();
    configured(root, frame, 10, 300, 0, 100, other);
    EXPECT_EQ(fieldsOf(client), everyField) << "restacked only";
    EXPECT_EQ(kept.rootFields(), allRoot & ~Root::stacking) << "restacked: the stacking alone is dropped";
    SetUp();
    configured(root, frame, 50, 300, 0, 100, other);
    EXPECT_EQ(fieldsOf(client), everyField & ~Field::geometry) << "moved";
    EXPECT_TRUE(kept.holdsRoot(Root::stacking)) << "moved, not restacked";

    SetUp();
    property(client, 21);
    EXPECT_EQ(kept.window(client), nullptr) << "new frame extents: no landing may bring the old ones back";

    SetUp();
    configured(client, client, 0, 280);
    EXPECT_EQ(fieldsOf(client), everyField & ~Field::geometry) << "the client's own structure";
    EXPECT_EQ(fieldsOf(other), everyField);
}

// The root's events tell which frame holds a client: a frame shown, hidden, moved or resized
// then drops that client's place alone. A client whose frame was not told loses its place at
// every frame's change, as does every client once the tree may have changed unseen.
TEST_F(X11KeptStateTest, aFrameChangeDropsOnlyThePlacesOfTheClientsItHolds)
{
    constexpr xcb_window_t otherFrame = 400;
    const auto observe = [&](auto event) { kept.observe(reinterpret_cast<const xcb_generic_event_t &>(event)); };
    // Map, unmap and destroy events start alike: the window told, then the window about.
    const auto mapped = [&](std::uint8_t type, xcb_window_t window) {
        xcb_map_notify_event_t e{};
        e.response_type = type;
        e.event = root;
        e.window = window;
        observe(e);
    };
    xcb_create_notify_event_t created{};
    created.response_type = XCB_CREATE_NOTIFY;
    created.parent = root;
    created.window = frame;
    observe(created);
    xcb_reparent_notify_event_t framed{};
    framed.response_type = XCB_REPARENT_NOTIFY;
    framed.event = root;
    framed.window = client;
    framed.parent = frame;
    observe(framed);
    EXPECT_EQ(kept.topLevelOf(client), frame);
    EXPECT_EQ(kept.topLevelOf(other), std::nullopt) << "framed before the watch";
    SetUp();

    struct Step {
        const char *name;
        std::function<void()> event;
        bool clientKeepsItsPlace;
    };
    const Step steps[] = {
        {"another frame mapped", [&] { mapped(XCB_MAP_NOTIFY, otherFrame); }, true},
        {"another frame unmapped", [&] { mapped(XCB_UNMAP_NOTIFY, otherFrame); }, true},
        {"another frame placed", [&] { configured(root, otherFrame, 10, 300); }, true},
        {"another frame moved", [&] { configured(root, otherFrame, 60, 300); }, true},
        {"its frame unmapped", [&] { mapped(XCB_UNMAP_NOTIFY, frame); }, false},
        {"its frame mapped", [&] { mapped(XCB_MAP_NOTIFY, frame); }, false},
        {"its frame placed", [&] { configured(root, frame, 10, 300); }, false},
    };
    for (const Step &step : steps) {
        step.event();
        EXPECT_EQ(fieldsOf(client), step.clientKeepsItsPlace ? everyField : everyField & ~Field::geometry) << step.name;
        EXPECT_EQ(fieldsOf(other), everyField & ~Field::geometry) << step.name << ": its frame is not known";
        SetUp();
    }

    // Its own reparent event moves the client to an unknown parent: any frame's change counts.
    xcb_reparent_notify_event_t elsewhere = framed;
    elsewhere.event = client;
    elsewhere.parent = 999;
    observe(elsewhere);
    EXPECT_EQ(kept.topLevelOf(client), std::nullopt);
    observe(framed);
    kept.forgetReads();
    EXPECT_EQ(kept.topLevelOf(client), frame) << "reads forgotten, the tree kept";
    kept.forgetAll();
    EXPECT_EQ(kept.topLevelOf(client), std::nullopt) << "events may have been missed";

    observe(created);
    observe(framed);
    mapped(XCB_DESTROY_NOTIFY, frame);
    EXPECT_EQ(kept.topLevelOf(client), std::nullopt) << "its frame destroyed";
}

// A frame's move and the window manager's announcement of its client (a synthetic
// ConfigureNotify, root coordinates, around the border the client asked for) keep the client's
// place, shifted, without a read; anything that does not add up leaves it to be read again.
TEST_F(X11KeptStateTest, aFrameMovedKeepsItsClientsPlaceOnlyWhereTheWindowManagerAnnouncesIt)
{
    const Rect clientArea(12, 40, 296, 178), outer(10, 20, 300, 200);
    const auto frameAt = [&](std::int16_t x, std::int16_t y, std::uint16_t width = 300) {
        configured(root, frame, x, width, y, 200);
    };
    // The announcement: the client's outer corner with a border of 1 it asked for.
    const auto announce = [&](xcb_window_t window, Rect area) {
        xcb_configure_notify_event_t e{};
        e.response_type = XCB_CONFIGURE_NOTIFY | 0x80;
        e.event = window;
        e.window = window;
        e.x = std::int16_t(area.minX() - 1);
        e.y = std::int16_t(area.minY() - 1);
        e.width = std::uint16_t(area.width());
        e.height = std::uint16_t(area.height());
        e.border_width = 1;
        kept.observe(reinterpret_cast<const xcb_generic_event_t &>(e));
    };
    // Both clients read at `area` inside `frameRect`, their frame known at its place before the move.
    const auto readAt = [&](Rect area, Rect frameRect) {
        SetUp();
        frameAt(10, 20);
        X11WindowState w = kept.window(client)->state;
        w.clientFrame = area;
        w.outerFrame = frameRect;
        kept.store(w, Field::geometry, true);
        w.window = other;
        kept.store(w, Field::geometry, true);
    };
    const auto placeOf = [&](xcb_window_t window) -> std::optional<std::pair<Rect, Rect>> {
        if (!kept.holdsWindow(window, Field::geometry))
            return std::nullopt;
        return std::pair{kept.window(window)->state.clientFrame, kept.window(window)->state.outerFrame};
    };
    const auto moved = std::pair{clientArea.offsetBy(40, 30), outer.offsetBy(40, 30)};

    readAt(clientArea, outer);
    frameAt(50, 50);
    EXPECT_EQ(placeOf(client), std::nullopt) << "nothing held between the move and its announcement";
    announce(client, moved.first);
    EXPECT_EQ(placeOf(client), moved) << "announced where the move put it";
    EXPECT_EQ(placeOf(other), std::nullopt) << "another client, not announced, is read again";

    readAt(clientArea, outer);
    frameAt(50, 50);
    announce(client, clientArea.offsetBy(40, 31));
    EXPECT_EQ(placeOf(client), std::nullopt) << "announced elsewhere (moved inside its frame, or counted otherwise)";

    // The read came after the move, its events after the read: the move is in the place read.
    readAt(moved.first, moved.second);
    frameAt(50, 50);
    announce(client, moved.first);
    EXPECT_EQ(placeOf(client), std::nullopt) << "a move the read already held is not made twice";

    readAt(clientArea, outer);
    frameAt(50, 50, 320);
    announce(client, moved.first);
    EXPECT_EQ(placeOf(client), std::nullopt) << "the frame was resized as well";

    readAt(clientArea, outer);
    frameAt(50, 50);
    configured(root, 301, 0, 300); // a second frame, never seen before
    announce(client, moved.first);
    EXPECT_EQ(placeOf(client), std::nullopt) << "two frames moved: which one holds the client is not told";

    readAt(clientArea, outer);
    frameAt(50, 50);
    configured(client, client, 0, 296); // the client's own ConfigureNotify from the server
    announce(client, moved.first);
    EXPECT_EQ(placeOf(client), std::nullopt) << "the client itself changed";

    readAt(clientArea, outer);
    announce(client, clientArea);
    EXPECT_EQ(placeOf(client), std::nullopt) << "an announcement with no move seen: read again";
}

TEST_F(X11KeptStateTest, unmappedDestroyedAndUnknownEventsForgetWhatTheyMayHaveChanged)
{
    xcb_unmap_notify_event_t unmap{};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = client;
    unmap.window = client;
    kept.observe(reinterpret_cast<const xcb_generic_event_t &>(unmap));
    EXPECT_EQ(kept.window(client), nullptr);
    EXPECT_EQ(fieldsOf(other), everyField);

    xcb_destroy_notify_event_t destroyed{};
    destroyed.response_type = XCB_DESTROY_NOTIFY;
    destroyed.event = other;
    destroyed.window = other;
    kept.observe(reinterpret_cast<const xcb_generic_event_t &>(destroyed));
    EXPECT_EQ(kept.window(other), nullptr);

    SetUp();
    xcb_key_press_event_t key{};
    key.response_type = XCB_KEY_PRESS;
    kept.observe(reinterpret_cast<const xcb_generic_event_t &>(key));
    EXPECT_EQ(kept.rootFields(), 0u);
    EXPECT_EQ(kept.window(client), nullptr);
}

TEST_F(X11KeptStateTest, aPartialReadMergesAndTurnOnlyReadsEndWithTheTurn)
{
    property(client, 20);
    X11WindowState fresh;
    fresh.window = client;
    fresh.exists = true;
    fresh.title = QStringLiteral("unread");
    fresh.states = {5};
    kept.store(fresh, Field::state, true);
    ASSERT_TRUE(kept.holdsWindow(client, everyField));
    EXPECT_EQ(kept.window(client)->state.states, std::vector<xcb_atom_t>{5});
    EXPECT_EQ(kept.window(client)->state.title, QStringLiteral("kept")) << "only the fields read are taken";

    // The window manager's verdict on moves is read, and kept, with the allowed actions.
    fresh.tiledByWindowManager = true;
    kept.store(fresh, Field::allowedActions, true);
    EXPECT_TRUE(kept.window(client)->state.tiledByWindowManager);
    fresh.tiledByWindowManager = false;
    kept.store(fresh, Field::allowedActions, true);
    EXPECT_FALSE(kept.window(client)->state.tiledByWindowManager);

    X11WindowState unwatched = fresh;
    unwatched.window = 400;
    kept.store(unwatched, Field::state, false);
    kept.forgetTurn();
    EXPECT_EQ(kept.window(400), nullptr);
    EXPECT_NE(kept.window(client), nullptr);

    kept.invalidateWindow(client, Field::geometry);
    kept.keepLanded(client, Rect(12, 40, 296, 178), Rect(10, 20, 300, 200));
    EXPECT_TRUE(kept.holdsWindow(client, everyField)) << "a frame seen to land is kept as read";
    kept.keepLanded(500, Rect(12, 40, 296, 178), Rect(10, 20, 300, 200));
    EXPECT_EQ(kept.window(500), nullptr) << "only for a window kept";

    fresh.exists = false;
    kept.store(fresh, Field::state, true);
    EXPECT_EQ(kept.window(client), nullptr) << "a window read gone is forgotten";
}

// A dock the client list leaves out (i3) is kept with the list, counts as a client, and goes stale
// with any window coming or going on the root and with the list itself.
TEST_F(X11KeptStateTest, aDockOutsideTheClientListIsKeptUntilAWindowComesOrGoesOnTheRoot)
{
    constexpr xcb_window_t dock = 500;
    const auto storeDock = [&] {
        X11RootState state;
        state.clients = std::vector<xcb_window_t>{client, other};
        state.unlistedDocks = {dock};
        kept.store(state, Root::docks);
        ASSERT_TRUE(kept.holdsRoot(Root::docks | Root::clientList));
        ASSERT_TRUE(kept.root().isClient(dock));
    };
    const auto mapEvent = [&](std::uint8_t type, xcb_window_t event) {
        xcb_map_notify_event_t e{};
        e.response_type = type;
        e.event = event;
        e.window = frame;
        kept.observe(reinterpret_cast<const xcb_generic_event_t &>(e));
    };
    for (const std::uint8_t type : {XCB_MAP_NOTIFY, XCB_UNMAP_NOTIFY, XCB_REPARENT_NOTIFY, XCB_DESTROY_NOTIFY}) {
        SCOPED_TRACE(int(type));
        storeDock();
        mapEvent(type, frame);
        EXPECT_TRUE(kept.holdsRoot(Root::docks)) << "inside a frame: the frame's own event tells the root";
        mapEvent(type, root);
        EXPECT_FALSE(kept.holdsRoot(Root::docks));
        EXPECT_TRUE(kept.holdsRoot(Root::clientList));
    }
    storeDock();
    property(root, 10);
    EXPECT_FALSE(kept.holdsRoot(Root::docks));
    X11RootState listOnly;
    listOnly.clients = std::vector<xcb_window_t>{client};
    kept.store(listOnly, Root::clientList);
    EXPECT_FALSE(kept.root().isClient(dock)) << "a dock gone stale is no client";
}

} // namespace
