#include "Platform/X11/X11StillPlaces.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11KeptState.h"

#include <algorithm>
#include <utility>

namespace Vorazar {

X11StillPlaces::X11StillPlaces(xcb_atom_t frameExtents, std::size_t capacity)
    : m_frameExtents(frameExtents)
    , m_capacity(std::max<std::size_t>(capacity, 1))
{
}

const X11StillPlaces::Place *X11StillPlaces::known(xcb_window_t client) const
{
    const auto found = m_places.find(client);
    return found == m_places.end() ? nullptr : &found->second.place;
}

const X11StillPlaces::Place *X11StillPlaces::current(xcb_window_t client) const
{
    const auto found = m_places.find(client);
    return found == m_places.end() || !found->second.current ? nullptr : &found->second.place;
}

void X11StillPlaces::store(xcb_window_t client, Place place, bool watched)
{
    const bool whole = !place.chain.empty() && place.chain.front() == client;
    remember(client, Entry{std::move(place), watched && whole});
}

void X11StillPlaces::storeChain(xcb_window_t client, std::vector<xcb_window_t> chain)
{
    remember(client, Entry{Place{.chain = std::move(chain)}, false});
}

void X11StillPlaces::remember(xcb_window_t client, Entry entry)
{
    if (m_places.size() >= m_capacity && !m_places.contains(client))
        m_places.clear();
    m_places[client] = std::move(entry);
}

void X11StillPlaces::markStale(xcb_window_t client)
{
    if (const auto found = m_places.find(client); found != m_places.end())
        found->second.current = false;
}

template <typename Predicate>
bool X11StillPlaces::staleIf(Predicate affects)
{
    bool any = false;
    for (auto &[client, entry] : m_places) {
        if (entry.current && affects(client, entry.place)) {
            entry.current = false;
            any = true;
        }
    }
    return any;
}

bool X11StillPlaces::observe(const xcb_generic_event_t &event)
{
    const auto isLink = [](const Place &place, xcb_window_t window) {
        return std::find(place.chain.begin(), place.chain.end(), window) != place.chain.end();
    };
    switch (x11EventType(event)) {
    case 0:
        // An error of a request sent without waiting: one naming a window gone drops its places.
        if (const auto gone = X11KeptState::goneWindow(event))
            return staleIf([&](xcb_window_t, const Place &place) { return isLink(place, *gone); });
        return false;
    case XCB_CONFIGURE_NOTIFY: {
        // The window manager's word to its client (sent, not the server's) changes nothing.
        if (event.response_type & 0x80)
            return false;
        const auto &e = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
        return staleIf([&](xcb_window_t, const Place &place) {
            if (!isLink(place, e.window))
                return false;
            // The top-level moved or restacked only: its contents are the ones read.
            const bool sameTopLevel = e.window == place.chain.back() && e.width == place.frameWidth
                && e.height == place.frameHeight && e.border_width == place.frameBorder;
            return !sameTopLevel;
        });
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_GRAVITY_NOTIFY: {
        // These start with the same fields: the window told, then the window it is about.
        const auto &e = reinterpret_cast<const xcb_map_notify_event_t &>(event);
        return staleIf([&](xcb_window_t, const Place &place) { return isLink(place, e.window); });
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (e.atom != m_frameExtents)
            return false;
        return staleIf([&](xcb_window_t client, const Place &) { return client == e.window; });
    }
    case XCB_CIRCULATE_NOTIFY: // a restack
    case XCB_MAPPING_NOTIFY: // the keyboard's, sent to every client
    case XCB_CLIENT_MESSAGE:
        return false;
    default:
        // Nothing else is asked for: an event not judged here leaves nothing current.
        return staleIf([](xcb_window_t, const Place &) { return true; });
    }
}

} // namespace Vorazar
