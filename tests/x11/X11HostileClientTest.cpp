// Other clients' properties are input: what a client writes on the root or on its own windows
// (frame extents, the client list, the work area, struts, the active window) is judged before
// it counts. The hostile client in each test is this test's own connection.

#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11ClientList.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11SegmentPool.h"
#include "Platform/X11/X11WindowState.h"
#include "support/AwaitTask.h"
#include "x11/X11BackendFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <set>

using namespace Vorazar;

namespace {

constexpr Size screen{1440, 900};
// The test's dock along the bottom: 30 pixels, all the width.
constexpr double dockHeight = 30;
// The one monitor's visible frame with the dock's strut alone (bottom-left origin).
const Rect belowNothingButTheDock{0, dockHeight, screen.width, screen.height - dockHeight};

class X11HostileClientTest : public X11BackendFixture {
protected:
    X11StateReader reader() { return X11StateReader(connection(), X11Extensions::probe(connection())); }

    void setRootList(xcb_atom_t property, xcb_atom_t type, const std::vector<uint32_t> &values)
    {
        setProperty(connection().root(), property, type, 32, values.data(), uint32_t(values.size()));
    }

    // The requests `run` sends on the test's connection (or `on`), told by the sequence numbers
    // of two requests around it.
    std::uint16_t requestsOf(const std::function<void()> &run, X11Connection *on = nullptr)
    {
        xcb_connection_t *c = (on ? *on : connection()).xcb();
        const auto start = xcb_get_input_focus(c);
        run();
        const auto end = xcb_get_input_focus(c);
        std::free(xcb_get_input_focus_reply(c, start, nullptr));
        std::free(xcb_get_input_focus_reply(c, end, nullptr));
        return std::uint16_t(end.sequence - start.sequence - 1);
    }

    // The requests a read of both lists sends beside its checks (two requests an id, and one
    // query of the root's children): the two lists, the active window, and the frames' stacking
    // (the root's children, and two queries a client to find the root child openbox framed it in).
    static std::uint16_t bothListsRead(std::size_t clients) { return std::uint16_t(2 + 1 + 1 + 2 * clients); }

    // A dock of this process: mapped, typed a dock, with `strut` (partial, 12 values) set before
    // it maps; returns once the window manager manages it.
    xcb_window_t createDock(const Rect &frame, const std::array<uint32_t, 12> &strut)
    {
        X11Connection &c = connection();
        return createManagedWindow(frame, [&](xcb_window_t window) {
            const xcb_atom_t dock = c.ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
            setProperty(window, c.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &dock, 1);
            setProperty(window, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, strut.data(), 12);
        });
    }

    // The bottom dock every work-area test has; waits until the window manager's work area
    // leaves its room.
    void addBottomDock()
    {
        createDock({0, screen.height - dockHeight, screen.width, dockHeight},
                   {0, 0, 0, uint32_t(dockHeight), 0, 0, 0, 0, 0, 0, 0, uint32_t(screen.width - 1)});
        ASSERT_TRUE(desktop.waitUntil([&] {
            return workArea() == Rect(0, 0, screen.width, screen.height - dockHeight);
        })) << desktop.describeWindows().toStdString();
    }

    // The window manager's _NET_WORKAREA for the first desktop.
    std::optional<Rect> workArea()
    {
        const auto values = rootProperty(connection().ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL);
        if (values.size() < 4)
            return std::nullopt;
        const auto signedValue = [&](size_t i) { return double(std::int32_t(values[i])); };
        return Rect(signedValue(0), signedValue(1), signedValue(2), signedValue(3));
    }

    // Writes `area` as every desktop's work area, as a client other than the window manager may.
    void writeWorkArea(const Rect &area)
    {
        const auto desktops = rootProperty(connection().ewmh()->_NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
        std::vector<uint32_t> values;
        for (uint32_t d = 0; d < (desktops.empty() ? 1 : desktops.front()); ++d)
            for (const double v : {area.minX(), area.minY(), area.width(), area.height()})
                values.push_back(uint32_t(std::int32_t(v)));
        setRootList(connection().ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL, values);
    }

    Rect visibleFrame()
    {
        auto opened = X11Connection::connect(desktop.displayName());
        EXPECT_TRUE(opened);
        X11Displays displays(std::move(*opened));
        const auto screens = displays.screens();
        EXPECT_EQ(screens.size(), 1);
        return screens.isEmpty() ? Rect::null() : screens.front().visibleFrame;
    }

    // Scaled to the canvas, or (not `scalesToFit`) centred in it at its own size.
    Platform::CaptureResult<QImage> windowStill(xcb_window_t window, int width, int height, bool scalesToFit = true)
    {
        X11ScreenCapture capture(X11ScreenCapture::Options{.displayName = desktop.displayName()}, &exclusions);
        EXPECT_TRUE(capture.start());
        Platform::ShareableWindow shareable;
        shareable.windowID = window;
        Platform::StreamConfiguration configuration;
        configuration.width = width;
        configuration.height = height;
        configuration.scalesToFit = scalesToFit;
        configuration.preservesAspectRatio = false;
        auto result = await(capture.captureImage(Platform::ContentFilter::desktopIndependentWindow(shareable, 1),
                                                 configuration, Platform::CapturePriority::userInitiated, {}));
        return result.value_or(std::unexpected(Platform::CaptureError::failed));
    }

    Platform::CaptureExclusions exclusions;
};

TEST_F(X11HostileClientTest, frameExtentsOfAnySizeAreHeldToTheScreen)
{
    const xcb_window_t window = createManagedWindow({100, 100, 300, 200});
    const xcb_atom_t extentsAtom = connection().ewmh()->_NET_FRAME_EXTENTS;
    // The window manager's own extents come first; the client's write must come after them.
    ASSERT_TRUE(
        desktop.waitUntil([&] { return connection().property32(window, extentsAtom, XCB_ATOM_CARDINAL).has_value(); }));

    const std::vector<std::array<uint32_t, 4>> written = {
        {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu}, // -1 each, or 4 billion
        {0x7fffffffu, 0x80000000u, 0x7fffffffu, 0x80000000u}, // the int limits
        {uint32_t(-5000), 12, uint32_t(-70000), 3},
    };
    for (const auto &values : written) {
        SCOPED_TRACE(::testing::PrintToString(values));
        setProperty(window, extentsAtom, XCB_ATOM_CARDINAL, 32, values.data(), 4);
        ASSERT_TRUE(desktop.waitUntil([&] {
            const auto read = connection().property32(window, extentsAtom, XCB_ATOM_CARDINAL);
            return read && std::equal(read->begin(), read->end(), values.begin(), values.end());
        })) << "the window manager wrote its extents over the client's";

        const X11WindowState state = reader().readWindow(window, X11WindowField::geometry);
        ASSERT_TRUE(state.exists);
        const X11FrameExtents &e = state.frameExtents;
        for (const double horizontal : {e.left, e.right})
            EXPECT_TRUE(horizontal >= 0 && horizontal <= screen.width) << horizontal;
        for (const double vertical : {e.top, e.bottom})
            EXPECT_TRUE(vertical >= 0 && vertical <= screen.height) << vertical;
        EXPECT_LE(state.outerFrame.width(), state.clientFrame.width() + 2 * screen.width + 2 * state.borderWidth);

        const auto listed = X11ClientList(connection()).read(window);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->frameExtents, e);

        // A still of the window reads within the window's contents: no arithmetic on the raw
        // values (the sanitized build aborts on an overflow).
        const auto still = windowStill(window, 300, 200);
        ASSERT_TRUE(still) << int(still.error());
        EXPECT_FALSE(still->isNull());
    }
}

TEST_F(X11HostileClientTest, aClientListPaddedWithBogusIdsIsReadBoundedAndLive)
{
    X11Connection &c = connection();
    const xcb_window_t managed = createManagedWindow({100, 100, 300, 200});
    // A live window that is no top-level: a child of the managed one.
    const xcb_window_t inner = xcb_generate_id(c.xcb());
    ASSERT_TRUE(c.check(xcb_create_window_checked(c.xcb(), XCB_COPY_FROM_PARENT, inner, managed, 0, 0, 10, 10, 0,
                                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr)));

    std::vector<uint32_t> list = rootProperty(c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    ASSERT_TRUE(std::find(list.begin(), list.end(), managed) != list.end());
    const std::vector<uint32_t> managedList = list;
    for (uint32_t i = 0; i < 20000; ++i)
        list.push_back(i % 100 == 0 ? managed : i % 100 == 1 ? inner : 0x1f000000u + i);
    for (const xcb_atom_t property : {c.ewmh()->_NET_CLIENT_LIST, c.ewmh()->_NET_CLIENT_LIST_STACKING})
        setRootList(property, XCB_ATOM_WINDOW, list);

    const X11RootState root = reader().readRoot(X11RootField::clientList | X11RootField::stacking);
    ASSERT_TRUE(root.clients);
    EXPECT_EQ(std::set<uint32_t>(root.clients->begin(), root.clients->end()),
              std::set<uint32_t>(managedList.begin(), managedList.end()));
    EXPECT_EQ(root.clients->size(), managedList.size()) << "each window once";
    ASSERT_TRUE(root.stackingFrontToBack);
    EXPECT_EQ(std::set<uint32_t>(root.stackingFrontToBack->begin(), root.stackingFrontToBack->end()),
              std::set<uint32_t>(managedList.begin(), managedList.end()));

    const auto clients = X11ClientList(c).managedClients();
    ASSERT_TRUE(clients);
    EXPECT_EQ(clients->size(), qsizetype(managedList.size()));
}

// Padding in front spends none of the bound on live windows: the real ones after 4,200 made-up
// ids (more than the bound), and after as many as the lists are read, are all there, in order.
TEST_F(X11HostileClientTest, aClientListPaddedInFrontStillGivesItsLiveWindows)
{
    X11Connection &c = connection();
    createManagedWindow({100, 100, 300, 200});
    createManagedWindow({500, 100, 300, 200});
    const std::vector<uint32_t> managedList = rootProperty(c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    ASSERT_EQ(managedList.size(), 2u);
    for (const uint32_t padding : {4200u, x11MaxScannedListIds - 2}) {
        SCOPED_TRACE(padding);
        std::vector<uint32_t> list;
        for (uint32_t i = 0; i < padding; ++i)
            list.push_back(0x1f000000u + i);
        list.insert(list.end(), managedList.begin(), managedList.end());
        for (const xcb_atom_t property : {c.ewmh()->_NET_CLIENT_LIST, c.ewmh()->_NET_CLIENT_LIST_STACKING})
            setRootList(property, XCB_ATOM_WINDOW, list);

        const X11RootState root = reader().readRoot(X11RootField::clientList | X11RootField::stacking);
        EXPECT_EQ(root.clients, std::optional(std::vector<xcb_window_t>(managedList.begin(), managedList.end())));
        ASSERT_TRUE(root.stackingFrontToBack);
        EXPECT_EQ(root.stackingFrontToBack->size(), 2u);
        const auto clients = X11ClientList(c).managedClients();
        ASSERT_TRUE(clients);
        EXPECT_EQ(clients->size(), 2);
    }
}

// The same ids in both lists, as a client that pads both alike writes them.
TEST_F(X11HostileClientTest, aClientListReadAgainAsksOnlyWhatChanged)
{
    X11Connection &c = connection();
    const xcb_window_t managed = createManagedWindow({100, 100, 300, 200});
    std::vector<uint32_t> list = rootProperty(c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    const std::vector<uint32_t> managedList = list;
    for (uint32_t i = 0; i < 3000; ++i)
        list.push_back(0x1f000000u + i);
    const auto setBothLists = [&] {
        for (const xcb_atom_t property : {c.ewmh()->_NET_CLIENT_LIST, c.ewmh()->_NET_CLIENT_LIST_STACKING})
            setRootList(property, XCB_ATOM_WINDOW, list);
    };
    setBothLists();

    X11StateReader lists = reader();
    // The clients read, and the requests that read sent.
    const auto readClients = [&](std::vector<xcb_window_t> &clients) {
        return requestsOf(
            [&] { clients = lists.readRoot(X11RootField::clientList).clients.value_or(std::vector<xcb_window_t>{}); });
    };
    // Either list is read with the other and the active window.
    constexpr std::uint16_t listsRead = 3;
    std::vector<xcb_window_t> clients;
    EXPECT_GT(readClients(clients), 3000) << "every id is checked once";
    EXPECT_EQ(clients, managedList);

    EXPECT_EQ(readClients(clients), listsRead) << "the lists alone: their ids were checked";
    EXPECT_EQ(clients, managedList);

    // One more bogus id and a window of the client's own, not managed: the two are checked (a
    // query of the tree and WM_STATE each), with one query of the root's children.
    const xcb_window_t unmanaged = xcb_generate_id(c.xcb());
    ASSERT_TRUE(c.check(xcb_create_window_checked(c.xcb(), XCB_COPY_FROM_PARENT, unmanaged, managed, 0, 0, 10, 10, 0,
                                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr)));
    list.push_back(0x1e000000u);
    list.push_back(unmanaged);
    // A window managed since: the list names it first.
    const xcb_window_t later = createManagedWindow({500, 100, 300, 200});
    list.insert(list.begin(), later);
    setBothLists();
    EXPECT_EQ(readClients(clients), listsRead + 3 * 2 + 1);
    std::vector<xcb_window_t> expected{later};
    expected.insert(expected.end(), managedList.begin(), managedList.end());
    EXPECT_EQ(clients, expected);

    // Another connection that shares what this one found (another reader of the application)
    // takes the change as kept: the lists alone.
    auto other = X11Connection::connect(desktop.displayName());
    ASSERT_TRUE(other);
    (*other)->shareListedLiveness(c.sharedListedLiveness());
    X11StateReader otherLists(**other, X11Extensions::probe(**other));
    std::vector<xcb_window_t> otherClients;
    EXPECT_EQ(requestsOf(
                  [&] {
                      otherClients =
                          otherLists.readRoot(X11RootField::clientList).clients.value_or(std::vector<xcb_window_t>{});
                  },
                  other->get()),
              listsRead);
    EXPECT_EQ(otherClients, expected);
}

// A client that puts made-up ids back in front of both lists each time the window manager
// rewrites them (openbox rewrites the stacking list at every focus change), three times as many
// as a read checks. A read checks no more than its bound, however many ids are new; the same
// ids again are asked once, and never again, also after a read of the window manager's own
// list without them (where only the client list names them, fewer a read); and a window the
// window manager adds (at the lists' end) behind new padding is found at once.
TEST_F(X11HostileClientTest, madeUpIdsPutBackAfterEachRewriteAreAskedOnceAndABoundedNumberPerRead)
{
    X11Connection &c = connection();
    const xcb_atom_t clientList = c.ewmh()->_NET_CLIENT_LIST;
    const xcb_atom_t stacking = c.ewmh()->_NET_CLIENT_LIST_STACKING;
    std::vector<xcb_window_t> managed{createManagedWindow({100, 100, 300, 200}),
                                      createManagedWindow({500, 100, 300, 200})};
    X11StateReader lists = reader();
    X11RootState root;
    const auto readLists = [&] {
        return requestsOf([&] { root = lists.readRoot(X11RootField::clientList | X11RootField::stacking); });
    };
    const auto isMadeUp = [](uint32_t id) { return id >= 0x1f000000u; };
    uint32_t nextMadeUp = 0x1f000000u;
    constexpr auto bound = X11LiveClients::checkedPerRead;
    const auto madeUp = [&] {
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < 3 * bound; ++i)
            ids.push_back(nextMadeUp++);
        return ids;
    };
    const auto listsRead = [&] { return bothListsRead(managed.size()); };
    const auto mostPerRead = [&] { return uint16_t(listsRead() + 1 + 2 * bound); };
    const std::vector<uint32_t> sameEachTime = madeUp();

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const bool fresh = round >= 5;
        const bool added = round == 6;
        if (added)
            managed.push_back(createManagedWindow({300, 300, 300, 200}));
        // The focus moves: the window manager writes its stacking list without the padding.
        const xcb_window_t focused = managed[size_t(round) % managed.size()];
        X11Requests::activate(c, focused);
        c.flush();
        ASSERT_TRUE(desktop.waitUntil([&] {
            const auto written = rootProperty(stacking, XCB_ATOM_WINDOW);
            return !written.empty() && written.back() == focused && !isMadeUp(written.front());
        })) << desktop.describeWindows().toStdString();
        if (!added) {
            const uint16_t requests = readLists();
            EXPECT_LE(requests, mostPerRead());
            if (round == 3 || round == 4) {
                EXPECT_EQ(requests, listsRead()) << "every id named was asked before";
            }
        }

        const std::vector<uint32_t> padding = fresh ? madeUp() : sameEachTime;
        for (const xcb_atom_t property : {clientList, stacking}) {
            std::vector<uint32_t> written = padding;
            for (const uint32_t id : rootProperty(property, XCB_ATOM_WINDOW))
                if (!isMadeUp(id))
                    written.push_back(id);
            setRootList(property, XCB_ATOM_WINDOW, written);
        }
        const uint16_t requests = readLists();
        EXPECT_LE(requests, mostPerRead());
        if (round == 0 || fresh) {
            EXPECT_GE(requests, 2 * bound) << "new ids: a whole bound is checked";
        }
        if (round == 3 || round == 4) {
            EXPECT_EQ(requests, listsRead()) << "every id named was asked before";
        }
        ASSERT_TRUE(root.clients && root.stackingFrontToBack);
        EXPECT_EQ(std::set<uint32_t>(root.clients->begin(), root.clients->end()),
                  std::set<uint32_t>(managed.begin(), managed.end()));
        EXPECT_EQ(root.stackingFrontToBack->size(), managed.size());
        EXPECT_EQ(root.stackingFrontToBack->front(), focused);
    }
}

// Ids one list names alone (padding a client writes into that list only) are checked at most
// a bound a read, whichever list names them, and the rest wait for a list to change; the windows
// both lists name are found all the same.
TEST_F(X11HostileClientTest, idsOneListNamesAloneAreCheckedABoundedNumberPerRead)
{
    X11Connection &c = connection();
    const std::vector<xcb_window_t> managed{createManagedWindow({100, 100, 300, 200}),
                                            createManagedWindow({500, 100, 300, 200})};
    // The window manager's last write of the stacking list, with the newest window focused.
    X11Requests::activate(c, managed.back());
    c.flush();
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto stacked = rootProperty(c.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        return activeWindow() == managed.back() && !stacked.empty() && stacked.back() == managed.back();
    })) << desktop.describeWindows().toStdString();
    // The request handled too where the window was already in front (openbox writes the list again).
    ASSERT_TRUE(desktop.awaitWindowManagerRoundTrip());
    X11StateReader lists = reader();
    X11RootState root;
    const auto readLists = [&] {
        return requestsOf([&] { root = lists.readRoot(X11RootField::clientList | X11RootField::stacking); });
    };
    constexpr auto bound = X11LiveClients::checkedOfOneListPerRead;
    constexpr uint32_t padding = 1000;
    uint32_t nextMadeUp = 0x1f000000u;

    for (const xcb_atom_t padded : {c.ewmh()->_NET_CLIENT_LIST_STACKING, c.ewmh()->_NET_CLIENT_LIST}) {
        SCOPED_TRACE(c.atomName(padded).toStdString());
        // Both lists as the window manager wrote them, each id answered.
        for (const xcb_atom_t property : {c.ewmh()->_NET_CLIENT_LIST_STACKING, c.ewmh()->_NET_CLIENT_LIST}) {
            std::vector<uint32_t> list = rootProperty(property, XCB_ATOM_WINDOW);
            std::erase_if(list, [](uint32_t id) { return id >= 0x1f000000u; });
            setRootList(property, XCB_ATOM_WINDOW, list);
        }
        readLists();

        const std::vector<uint32_t> list = rootProperty(padded, XCB_ATOM_WINDOW);
        std::vector<uint32_t> written;
        for (uint32_t i = 0; i < padding; ++i)
            written.push_back(nextMadeUp++);
        written.insert(written.end(), list.begin(), list.end());
        setRootList(padded, XCB_ATOM_WINDOW, written);
        const uint16_t requests = readLists();
        EXPECT_LE(requests, bothListsRead(managed.size()) + 1 + 2 * bound);
        EXPECT_GE(requests, 2 * bound) << "new ids: a whole bound is checked";
        ASSERT_TRUE(root.clients && root.stackingFrontToBack);
        EXPECT_EQ(*root.clients, managed);
        EXPECT_EQ(std::set<uint32_t>(root.stackingFrontToBack->begin(), root.stackingFrontToBack->end()),
                  std::set<uint32_t>(managed.begin(), managed.end()));
        EXPECT_EQ(root.stackingFrontToBack->size(), managed.size());

        EXPECT_EQ(readLists(), bothListsRead(managed.size())) << "the lists unchanged: the rest wait for a change";
        ASSERT_EQ(rootProperty(padded, XCB_ATOM_WINDOW), written) << "the window manager wrote the list meanwhile";
    }
}

// The windows a read of the docks asks about grow with the root's children, not with the
// decorations of the frames the window manager puts its clients in (openbox gives each dozens).
TEST_F(X11HostileClientTest, aReadOfTheDocksAsksNothingOfAClientFramesDecorations)
{
    X11Connection &c = connection();
    X11StateReader docks = reader();
    const auto readDocks = [&] {
        requestsOf([&] { docks.readRoot(X11RootField::docks); }); // new ids are checked once
        return requestsOf([&] { docks.readRoot(X11RootField::docks); });
    };
    const xcb_window_t first = createManagedWindow({100, 100, 300, 200});
    ASSERT_TRUE(desktop.awaitWindowManagerRoundTrip());
    const uint16_t withOne = readDocks();

    // The fault this guards against needs frames with many children.
    auto tree = c.reply(xcb_query_tree(c.xcb(), first), xcb_query_tree_reply);
    ASSERT_TRUE(tree);
    auto frameTree = c.reply(xcb_query_tree(c.xcb(), (*tree)->parent), xcb_query_tree_reply);
    ASSERT_TRUE(frameTree);
    ASSERT_GT(xcb_query_tree_children_length(frameTree->get()), 8) << "openbox's frame and its decorations";

    constexpr int added = 3;
    for (int i = 0; i < added; ++i)
        createManagedWindow({200.0 + 40 * i, 150, 300, 200});
    ASSERT_TRUE(desktop.awaitWindowManagerRoundTrip());
    // Each frame: its children asked for, and whether it is a dock (two requests).
    EXPECT_LE(readDocks() - withOne, added * 3);
}

TEST_F(X11HostileClientTest, aWorkAreaOutsideTheScreenDegenerateOrAgainstTheStrutsFallsBackToTheStruts)
{
    addBottomDock();
    ASSERT_EQ(visibleFrame(), belowNothingButTheDock);

    struct Case {
        const char *what;
        Rect written;
        Rect visible; // bottom-left origin
    };
    const Case cases[] = {
        {"insets the dock's edge by more than the dock", Rect(100, 100, 1240, 700), belowNothingButTheDock},
        {"leaves one pixel", Rect(0, 0, 1, 1), belowNothingButTheDock},
        {"reaches beyond the screen", Rect(-50, -50, 1600, 1000), belowNothingButTheDock},
        {"ignores the dock", Rect(0, 0, 1440, 900), belowNothingButTheDock},
        // What stays: a panel without a strut on another edge (fluxbox's toolbar) counts.
        {"keeps room for a panel without a strut", Rect(0, 20, 1440, 850), Rect(0, dockHeight, 1440, 850)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeWorkArea(c.written);
        ASSERT_TRUE(desktop.waitUntil([&] { return workArea() == c.written; }));
        EXPECT_EQ(visibleFrame(), c.visible);
    }
}

TEST_F(X11HostileClientTest, absurdStrutsAreIgnoredOneByOne)
{
    addBottomDock();
    X11Connection &c = connection();

    // A 1x1 dock whose strut leaves one pixel: far smaller than what it reserves.
    createDock({0, 0, 1, 1}, {0, 0, 0, uint32_t(screen.height - 1), 0, 0, 0, 0, 0, 0, 0, uint32_t(screen.width - 1)});
    // A dock whose strut is wider than the monitor.
    createDock({0, 200, 200, 300},
               {uint32_t(screen.width + 100), 0, 0, 0, 0, uint32_t(screen.height - 1), 0, 0, 0, 0, 0, 0});
    // Whatever the window manager made of them (its work area then disagrees with the struts
    // that hold, and is not trusted either), the bottom dock alone counts.
    EXPECT_EQ(visibleFrame(), belowNothingButTheDock);

    // A window listed as a client but not mapped, with a strut along the top.
    const xcb_window_t unmapped = xcb_generate_id(c.xcb());
    ASSERT_TRUE(
        c.check(xcb_create_window_checked(c.xcb(), XCB_COPY_FROM_PARENT, unmapped, c.root(), 0, 0, screen.width, 100, 0,
                                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr)));
    const std::array<uint32_t, 12> top{0, 0, 100, 0, 0, 0, 0, 0, 0, uint32_t(screen.width - 1), 0, 0};
    setProperty(unmapped, c.ewmh()->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, top.data(), 12);
    std::vector<uint32_t> list = rootProperty(c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    list.push_back(unmapped);
    setRootList(c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, list);
    EXPECT_EQ(visibleFrame(), belowNothingButTheDock);
}

TEST_F(X11HostileClientTest, theActiveWindowIsTheOneWithTheInputFocus)
{
    X11Connection &c = connection();
    const xcb_window_t focused = createManagedWindow({100, 100, 300, 200});
    const xcb_window_t other = createManagedWindow({500, 100, 300, 200});
    X11Requests::activate(c, focused);
    c.flush();
    const auto inputFocus = [&] {
        auto reply = c.reply(xcb_get_input_focus(c.xcb()), xcb_get_input_focus_reply);
        return reply ? (*reply)->focus : xcb_window_t(XCB_WINDOW_NONE);
    };
    ASSERT_TRUE(desktop.waitUntil([&] { return inputFocus() == focused && activeWindow() == focused; }))
        << desktop.describeWindows().toStdString();
    EXPECT_EQ(reader().readRoot(X11RootField::activeWindow).active, focused);

    // The focused client names another window: the focus decides.
    setRootList(c.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, {other});
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == other; }));
    EXPECT_EQ(reader().readRoot(X11RootField::activeWindow).active, focused);
    setRootList(c.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, {XCB_WINDOW_NONE});
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == XCB_WINDOW_NONE; }));
    EXPECT_EQ(reader().readRoot(X11RootField::activeWindow).active, focused);
}

TEST_F(X11HostileClientTest, aWindowLargerThanTheScreenIsCapturedOnlyAsLargeAsTheScreen)
{
    X11Connection &c = connection();
    const xcb_window_t huge = createManagedWindow({0, 0, 300, 200}, [&](xcb_window_t window) {
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_min_size(&hints, 5000, 5000);
        xcb_icccm_set_wm_normal_hints(c.xcb(), window, &hints);
    });
    ASSERT_TRUE(desktop.waitUntil([&] { return clientSize(huge).width >= 5000; }))
        << "the window manager keeps the minimum";
    // At its own size in a larger canvas: what was read shows as the opaque part in the middle.
    constexpr int canvas = 2400;
    const auto still = windowStill(huge, canvas, canvas, false);
    ASSERT_TRUE(still) << int(still.error());
    ASSERT_EQ(still->size(), QSize(canvas, canvas));
    int opaqueWidth = 0, opaqueHeight = 0;
    for (int i = 0; i < canvas; ++i) {
        opaqueWidth += qAlpha(still->pixel(i, canvas / 2)) != 0;
        opaqueHeight += qAlpha(still->pixel(canvas / 2, i)) != 0;
    }
    EXPECT_GT(opaqueWidth, 0);
    EXPECT_LE(opaqueWidth, int(screen.width));
    EXPECT_LE(opaqueHeight, int(screen.height));
}

// A still's kept place watches no property of the client (a title rewritten a thousand times a
// second would wake the capture each time): the frame extents read with each still stand in for
// the watch, so extents a client rewrites between two stills of one capture still count.
TEST_F(X11HostileClientTest, aStillFollowsTheFrameExtentsAClientRewritesAmongItsTitles)
{
    X11Connection &c = connection();
    const xcb_window_t window = createManagedWindow({100, 100, 300, 200});
    const xcb_atom_t extentsAtom = c.ewmh()->_NET_FRAME_EXTENTS;
    ASSERT_TRUE(desktop.waitUntil([&] { return c.property32(window, extentsAtom, XCB_ATOM_CARDINAL).has_value(); }));

    X11ScreenCapture capture(X11ScreenCapture::Options{.displayName = desktop.displayName()}, &exclusions);
    ASSERT_TRUE(capture.start());
    Platform::ShareableWindow shareable;
    shareable.windowID = window;
    // At its own size in a larger canvas: the opaque part is the area read.
    const auto opaqueSize = [&] {
        Platform::StreamConfiguration configuration;
        configuration.width = 800;
        configuration.height = 800;
        configuration.scalesToFit = false;
        auto result = await(capture.captureImage(Platform::ContentFilter::desktopIndependentWindow(shareable, 1),
                                                 configuration, Platform::CapturePriority::userInitiated, {}));
        EXPECT_TRUE(result && *result) << "no still";
        if (!result || !*result)
            return QSize();
        const QImage &image = **result;
        int width = 0, height = 0;
        for (int i = 0; i < 800; ++i) {
            width += qAlpha(image.pixel(i, 400)) != 0;
            height += qAlpha(image.pixel(400, i)) != 0;
        }
        return QSize(width, height);
    };
    const QSize framed = opaqueSize();
    ASSERT_GT(framed.height(), 200) << "the window manager's title bar is part of the still";
    ASSERT_EQ(opaqueSize(), framed) << "a kept place reads the same area";

    for (int i = 0; i < 200; ++i) {
        const std::string title = "title " + std::to_string(i);
        setProperty(window, c.ewmh()->_NET_WM_NAME, c.ewmh()->UTF8_STRING, 8, title.data(), uint32_t(title.size()));
    }
    const std::array<uint32_t, 4> none{0, 0, 0, 0};
    setProperty(window, extentsAtom, XCB_ATOM_CARDINAL, 32, none.data(), 4);
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto read = c.property32(window, extentsAtom, XCB_ATOM_CARDINAL);
        return read && std::equal(read->begin(), read->end(), none.begin(), none.end());
    }));
    EXPECT_EQ(opaqueSize(), QSize(300, 200)) << "the client's area alone, by the extents it wrote";
}

// A caller that sizes its canvas from a huge window gets the same picture, held to twice the
// screen's longer side; a canvas within that stays as asked.
TEST_F(X11HostileClientTest, theCanvasACallerAsksForIsBounded)
{
    const xcb_window_t window = createManagedWindow({100, 100, 300, 200});
    const int bound = 2 * int(std::max(screen.width, screen.height));
    const auto huge = windowStill(window, 20000, 10000);
    ASSERT_TRUE(huge) << int(huge.error());
    EXPECT_EQ(huge->size(), QSize(bound, bound / 2));
    const auto asked = windowStill(window, 600, 400);
    ASSERT_TRUE(asked) << int(asked.error());
    EXPECT_EQ(asked->size(), QSize(600, 400));
}

TEST_F(X11HostileClientTest, theSegmentPoolBoundsItsBytesAndGivesThemBackWhenIdle)
{
    constexpr std::size_t megabyte = 1 << 20;
    X11SegmentPool pool(connection(), 6, 4 * megabyte);
    auto first = pool.take(3 * megabyte);
    ASSERT_TRUE(first);
    EXPECT_FALSE(pool.take(3 * megabyte)) << "a second would pass the bound while the first is held";
    EXPECT_FALSE(pool.take(5 * megabyte)) << "larger than the bound";
    first.reset();
    auto second = pool.take(megabyte);
    EXPECT_TRUE(second) << "the free one serves";
    auto third = pool.take(megabyte);
    ASSERT_TRUE(third);
    EXPECT_LE(pool.bytes(), 4 * megabyte);
    second.reset();
    third.reset();
    pool.giveBack(megabyte);
    EXPECT_LE(pool.bytes(), megabyte);
}

} // namespace

namespace {

class X11WorkAreaOnI3Test : public X11BackendFixture {
protected:
    X11WorkAreaOnI3Test()
        : X11BackendFixture({.windowManagerKind = X11WindowManager::i3})
    {
    }
};

// i3 publishes no _NET_WORKAREA, and keeps its docks out of its client list: the panel's strut
// still keeps its room.
TEST_F(X11WorkAreaOnI3Test, withoutAWorkAreaTheDocksStrutsKeepTheirRoom)
{
    ASSERT_TRUE(rootProperty(connection().ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL).empty());
    auto panel = desktop.startPanel();
    ASSERT_TRUE(panel) << panel.error().toStdString();
    const auto visible = [&] {
        auto opened = X11Connection::connect(desktop.displayName());
        if (!opened)
            return Rect::null();
        const auto screens = X11Displays(std::move(*opened)).screens();
        return screens.size() == 1 ? screens.front().visibleFrame : Rect::null();
    };
    // The panel along the bottom: the frame loses its bottom (bottom-left origin), nothing else.
    EXPECT_TRUE(desktop.waitUntil([&] {
        const Rect frame = visible();
        return frame.minY() >= 24 && frame.minX() == 0 && frame.maxY() == screen.height
            && frame.width() == screen.width;
    })) << toString(visible()).toStdString()
        << " " << desktop.describeWindows().toStdString();
}

} // namespace
