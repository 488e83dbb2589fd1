#pragma once

// Internal to the X11 backend: brings in xcb.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Vorazar {

namespace X11StillShapes {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect &) const = default;
    // Computed wide: an empty answer for rectangles whose far edges lie beyond an int.
    PixelRect intersected(const PixelRect &o) const
    {
        const std::int64_t left = std::max(x, o.x), top = std::max(y, o.y);
        const std::int64_t right = std::min(std::int64_t(x) + width, std::int64_t(o.x) + o.width);
        const std::int64_t bottom = std::min(std::int64_t(y) + height, std::int64_t(o.y) + o.height);
        if (right <= left || bottom <= top)
            return {int(left), int(top), 0, 0};
        return {int(left), int(top), int(right - left), int(bottom - top)};
    }
};

} // namespace X11StillShapes

// What window stills learned of each client window: the chain from the client up to its
// top-level (the window manager's frame) and the part of the top-level's contents a still shows.
//
// A place read while its connection watched every link of the chain (structure changes on each
// link) is current: it holds while that connection's events say nothing that may change it, and
// a still of it asks the server for the pixels and the client's frame extents alone. The client's
// properties are not watched: X cannot filter them by name, and a client rewriting its title a
// thousand times a second would wake the reader each time; the extents read with each still
// stand in for it. Any event that may have changed a place (a link reparented, mapped, unmapped,
// destroyed or resized, the client's frame extents rewritten where a connection does watch them,
// an event of a kind not judged here) leaves only its chain, as a guess the next still checks
// with the server. A top-level that only moved or restacked keeps its place: its contents are
// the same.
//
// Not thread-safe: the owner feeds it the events of the connection its stills read on, on the
// thread that reads.
class X11StillPlaces {
public:
    struct Place {
        std::vector<xcb_window_t> chain; // client first, top-level last
        X11StillShapes::PixelRect area; // in the top-level's contents
        xcb_visualid_t visual = 0; // the top-level's: fixed while it exists
        std::uint8_t depth = 0;
        // The top-level's size inside its border, and the border, as read.
        int frameWidth = 0;
        int frameHeight = 0;
        int frameBorder = 0;
        // The client's _NET_FRAME_EXTENTS as read (absent: none readable): a still of a current
        // place reads them again and reads the place afresh when they differ.
        std::optional<std::vector<std::uint32_t>> frameExtents;
    };

    // What the client of a kept place is watched for, and each other link.
    static constexpr std::uint32_t clientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    static constexpr std::uint32_t linkEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;

    // `frameExtents` is the _NET_FRAME_EXTENTS atom of the connection; at most `capacity`
    // clients are remembered (past it, all are forgotten: a forgotten one costs a walk).
    explicit X11StillPlaces(xcb_atom_t frameExtents, std::size_t capacity = 256);

    // The last place known of a client, current or not; null when none.
    const Place *known(xcb_window_t client) const;
    // The place of a client that events prove current; null otherwise.
    const Place *current(xcb_window_t client) const;

    // Remembers what a still read; `watched`: every link was watched before the read.
    void store(xcb_window_t client, Place place, bool watched);
    // A chain walked and not yet read through.
    void storeChain(xcb_window_t client, std::vector<xcb_window_t> chain);
    void forget(xcb_window_t client) { m_places.erase(client); }
    // The place may no longer hold (its still failed): only its chain is left.
    void markStale(xcb_window_t client);

    // Takes one event of the watching connection; answers whether a current place went stale.
    bool observe(const xcb_generic_event_t &event);

private:
    struct Entry {
        Place place;
        bool current = false;
    };
    // Marks stale every current place `affects` says the event may have changed.
    template <typename Predicate>
    bool staleIf(Predicate affects);
    void remember(xcb_window_t client, Entry entry);

    xcb_atom_t m_frameExtents;
    std::size_t m_capacity;
    std::unordered_map<xcb_window_t, Entry> m_places;
};

} // namespace Vorazar
