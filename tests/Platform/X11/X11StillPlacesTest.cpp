/*
 * Builds raw XCB events by hand and feeds them to a cache of window places, checking which ones
 * make a place stale. A place is stored under its client window with the chain of windows from
 * client to frame. It can then be read two ways: as current, meaning still valid, or merely as
 * known, meaning its chain may serve as a guess. Staleness is one-way until a new store. The
 * windows and atoms are plain numbers, so no X server takes part.
 */
#include "Platform/X11/X11StillPlaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace Vorazar;

namespace {

// Client, wrapper and frame form the stored chain from the inside out; stillOther belongs to no
// stored chain in the event test, so events on it show that unrelated windows are told apart.
constexpr xcb_window_t stillClient = 100, stillWrapper = 150, stillFrame = 200, stillOther = 300;
constexpr xcb_atom_t extentsAtom = 21, titleAtom = 22;

// The frame size and border here are what configureEvent's arguments are compared with: 640x480
// and border 0 mean unchanged, while 641x480 or border 2 means the frame's pixels no longer fit
// the place.
X11StillPlaces::Place keptPlace()
{
    return {.chain = {stillClient, stillWrapper, stillFrame},
            .area = {0, 0, 640, 480},
            .visual = 33,
            .depth = 24,
            .frameWidth = 640,
            .frameHeight = 480,
            .frameBorder = 0};
}

xcb_generic_event_t genericEvent(const void *event, std::size_t size)
{
    // Zeroed first and copied up to the smaller of the two sizes, because the XCB event structs
    // differ in length: a shorter one leaves zeros behind it, and a longer one cannot write past
    // the generic event.
    xcb_generic_event_t generic{};
    std::memcpy(&generic, event, std::min(size, sizeof generic));
    return generic;
}

xcb_generic_event_t configureEvent(xcb_window_t window, std::uint16_t width, std::uint16_t height, bool sent = false,
                                   std::int16_t x = 5, std::uint16_t border = 0)
{
    xcb_configure_notify_event_t e{};
    // The top bit of the response type is how X11 marks an event sent by another client with
    // SendEvent. Window managers use it to tell a client its position in root coordinates, so it
    // reports no real change of size.
    e.response_type = XCB_CONFIGURE_NOTIFY | (sent ? 0x80 : 0);
    e.event = window;
    e.window = window;
    e.x = x;
    e.width = width;
    e.height = height;
    e.border_width = border;
    return genericEvent(&e, sizeof e);
}

// Map, unmap, reparent, destroy and gravity events share their first fields.
xcb_generic_event_t windowEvent(std::uint8_t type, xcb_window_t window)
{
    xcb_map_notify_event_t e{};
    e.response_type = type;
    e.event = window;
    e.window = window;
    return genericEvent(&e, sizeof e);
}

xcb_generic_event_t propertyEvent(xcb_window_t window, xcb_atom_t atom)
{
    xcb_property_notify_event_t e{};
    e.response_type = XCB_PROPERTY_NOTIFY;
    e.window = window;
    e.atom = atom;
    return genericEvent(&e, sizeof e);
}

xcb_generic_event_t errorEvent(std::uint8_t code, xcb_window_t resource)
{
    xcb_generic_error_t e{};
    // XCB delivers errors through the same queue as events, with response type 0; the error code
    // and the resource id then say what failed and on which window.
    e.response_type = 0;
    e.error_code = code;
    e.resource_id = resource;
    return genericEvent(&e, sizeof e);
}

} // namespace

// Which events leave a watched place current and which make the next still read it again.
TEST(X11StillPlacesTest, EventsThatMayChangeAPlaceLeaveOnlyItsChain)
{
    struct Case {
        std::string name;
        xcb_generic_event_t event;
        bool staysCurrent;
    };
    // For the frame a configure event is judged by size and border, so a move to x 90 keeps the
    // place. For the client and the wrapper a real configure event drops it even at 640x480, since
    // they may have shifted inside the frame. The last case is the cautious fallback: an event
    // type without a rule drops the place although its window is outside the chain.
    const Case cases[] = {
        {"frame moved", configureEvent(stillFrame, 640, 480, false, 90), true},
        {"frame restacked in place", configureEvent(stillFrame, 640, 480), true},
        {"window manager's word to the client", configureEvent(stillClient, 10, 10, true), true},
        {"frame resized", configureEvent(stillFrame, 641, 480), false},
        {"frame's border changed", configureEvent(stillFrame, 640, 480, false, 5, 2), false},
        {"client configured inside its frame", configureEvent(stillClient, 640, 480), false},
        {"wrapper configured", configureEvent(stillWrapper, 640, 480), false},
        {"another window resized", configureEvent(stillOther, 1, 1), true},
        {"frame unmapped", windowEvent(XCB_UNMAP_NOTIFY, stillFrame), false},
        {"client unmapped", windowEvent(XCB_UNMAP_NOTIFY, stillClient), false},
        {"frame mapped", windowEvent(XCB_MAP_NOTIFY, stillFrame), false},
        {"client reparented", windowEvent(XCB_REPARENT_NOTIFY, stillClient), false},
        {"frame destroyed", windowEvent(XCB_DESTROY_NOTIFY, stillFrame), false},
        {"wrapper moved by gravity", windowEvent(XCB_GRAVITY_NOTIFY, stillWrapper), false},
        {"another window destroyed", windowEvent(XCB_DESTROY_NOTIFY, stillOther), true},
        {"frame extents rewritten", propertyEvent(stillClient, extentsAtom), false},
        {"title rewritten", propertyEvent(stillClient, titleAtom), true},
        {"another window's extents", propertyEvent(stillOther, extentsAtom), true},
        {"frame named by a BadWindow error", errorEvent(XCB_WINDOW, stillFrame), false},
        {"another window named by a BadWindow error", errorEvent(XCB_WINDOW, stillOther), true},
        {"an error of another kind", errorEvent(XCB_MATCH, stillFrame), true},
        {"keyboard mapping", windowEvent(XCB_MAPPING_NOTIFY, stillOther), true},
        {"a restack", windowEvent(XCB_CIRCULATE_NOTIFY, stillFrame), true},
        {"an event not judged", windowEvent(XCB_EXPOSE, stillOther), false},
    };
    for (const Case &c : cases) {
        X11StillPlaces places(extentsAtom);
        places.store(stillClient, keptPlace(), true);
        // observe() answers whether the event made something stale, hence the negation: a case
        // that stays current must return false.
        EXPECT_EQ(places.observe(c.event), !c.staysCurrent) << c.name;
        EXPECT_EQ(places.current(stillClient) != nullptr, c.staysCurrent) << c.name;
        // The chain stays as a guess either way.
        ASSERT_NE(places.known(stillClient), nullptr) << c.name;
        EXPECT_EQ(places.known(stillClient)->chain, keptPlace().chain) << c.name;
        // Stale stays stale: the same size told again does not bring it back.
        places.observe(configureEvent(stillFrame, 640, 480));
        // For the cases that stayed current this also shows that a configure event repeating the
        // stored frame size does no harm.
        EXPECT_EQ(places.current(stillClient) != nullptr, c.staysCurrent) << c.name;
    }
}

TEST(X11StillPlacesTest, OnlyAPlaceReadWhileWatchedIsCurrent)
{
    X11StillPlaces places(extentsAtom);
    // The last argument says whether the windows were being watched during the read. Without that,
    // a change could have gone unnoticed, so the place is kept only as a guess.
    places.store(stillClient, keptPlace(), false);
    EXPECT_EQ(places.current(stillClient), nullptr);
    ASSERT_NE(places.known(stillClient), nullptr);

    // A chain that does not start at the stillClient is not the stillClient's.
    X11StillPlaces::Place wrong = keptPlace();
    wrong.chain = {stillOther, stillFrame};
    // Passed as watched, so the chain's first window is the only reason left for current() to
    // refuse it.
    places.store(stillClient, wrong, true);
    EXPECT_EQ(places.current(stillClient), nullptr);

    // A walked chain alone is known, not current; a still that failed leaves the chain.
    places.storeChain(stillOther, {stillOther, stillFrame});
    EXPECT_EQ(places.current(stillOther), nullptr);
    places.store(stillClient, keptPlace(), true);
    ASSERT_NE(places.current(stillClient), nullptr);
    EXPECT_EQ(places.current(stillClient)->area, keptPlace().area);
    // markStale() drops only the validity and keeps the chain, whereas forget() below removes the
    // entry altogether.
    places.markStale(stillClient);
    EXPECT_EQ(places.current(stillClient), nullptr);
    EXPECT_NE(places.known(stillClient), nullptr);
    places.forget(stillClient);
    EXPECT_EQ(places.known(stillClient), nullptr);
}

TEST(X11StillPlacesTest, PastItsCapacityEveryPlaceIsForgotten)
{
    // With room for two clients, storing the third distinct one empties the cache and then holds
    // only client 3. The second store for client 2 replaces its entry, so the count stays at two
    // and client 1 is still current before that.
    X11StillPlaces places(extentsAtom, 2);
    places.store(1, {.chain = {1}}, true);
    places.store(2, {.chain = {2}}, true);
    places.store(2, {.chain = {2, 20}}, true); // a stillClient known already takes no room
    ASSERT_NE(places.current(1), nullptr);
    places.store(3, {.chain = {3}}, true);
    EXPECT_EQ(places.known(1), nullptr);
    EXPECT_EQ(places.known(2), nullptr);
    EXPECT_NE(places.current(3), nullptr);
}
