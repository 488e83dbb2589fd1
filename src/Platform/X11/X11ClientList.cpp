/*
 * Turns the window ids a window manager publishes into X11Client records. managedClients() and
 * stackingFrontToBack() first get the ids from listed(), then hand them to read(), which queries
 * all windows in one batch and keeps their order. A window can go between those two steps, so the
 * result may be shorter than the list. A failed list comes back as an error, whereas a window that
 * fails is just left out.
 */
#include "Platform/X11/X11ClientList.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowState.h"

#include <algorithm>
#include <vector>

namespace Vorazar {

namespace {

// Titles and classes longer than this are cut; a client may write megabytes into its own properties.
constexpr uint32_t maxTextLongs = 4096;

// The outstanding requests for one window. read() sends them in one loop and takes each reply
// exactly once in a second loop.
struct PendingClient {
    xcb_window_t window;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t netWmName;
    xcb_get_property_cookie_t wmName;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t frameExtents;
};

// WM_CLASS is two NUL-terminated strings: instance, then class.
void splitWmClass(const QByteArray &value, X11Client &client)
{
    // The value "xclock\0XClock\0" splits into "xclock", "XClock" and an empty third part, which
    // is ignored. Without a separator only the instance is set and the class stays empty.
    const QList<QByteArray> parts = value.split('\0');
    if (parts.size() > 0)
        client.instanceName = QString::fromLatin1(parts.at(0));
    if (parts.size() > 1)
        client.windowClass = QString::fromLatin1(parts.at(1));
}

} // namespace

X11ClientList::X11ClientList(X11Connection &connection)
    : m_connection(connection)
{
}

QList<X11Client> X11ClientList::read(std::span<const quint32> windows) const
{
    xcb_connection_t *c = m_connection.xcb();
    const xcb_ewmh_connection_t &ewmh = *m_connection.ewmh();
    const xcb_window_t root = m_connection.root();

    // Send everything first, then collect: one round trip for the whole list.
    std::vector<PendingClient> pending;
    pending.reserve(windows.size());
    for (const quint32 window : windows) {
        // Nothing in this loop waits for the server. Taking a reply here would cost a round trip
        // for each request instead of one for the batch.
        pending.push_back({
            window,
            xcb_get_geometry(c, window),
            xcb_translate_coordinates(c, window, root, 0, 0),
            m_connection.requestProperty(window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, maxTextLongs),
            m_connection.requestProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, maxTextLongs),
            m_connection.requestProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, maxTextLongs),
            m_connection.requestProperty(window, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1),
            m_connection.requestProperty(window, ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4),
        });
    }

    QList<X11Client> clients;
    clients.reserve(qsizetype(pending.size()));
    for (const PendingClient &p : pending) {
        // Every reply is taken, even for a window already known gone, so none is left queued.
        auto geometry = m_connection.reply(p.geometry, xcb_get_geometry_reply);
        auto origin = m_connection.reply(p.origin, xcb_translate_coordinates_reply);
        auto netWmName = m_connection.reply(p.netWmName, xcb_get_property_reply);
        auto wmName = m_connection.reply(p.wmName, xcb_get_property_reply);
        auto wmClass = m_connection.reply(p.wmClass, xcb_get_property_reply);
        auto pid = m_connection.reply(p.pid, xcb_get_property_reply);
        auto frameExtents = m_connection.reply(p.frameExtents, xcb_get_property_reply);
        // A window can vanish between two X requests; an error reply means skip it.
        if (!geometry || !origin || !netWmName || !wmName || !wmClass || !pid || !frameExtents)
            continue;

        // A property that is not set still gets a normal reply, with type None and no value. Such
        // a window therefore gets this far, and the fields concerned keep their defaults.
        X11Client client;
        client.window = p.window;
        splitWmClass(X11Property::bytes(**wmClass), client);
        if ((*netWmName)->type == ewmh.UTF8_STRING)
            client.title = X11Property::text(**netWmName, ewmh.UTF8_STRING);
        // Reached with an empty title when _NET_WM_NAME is unset, has another type or is blank.
        // WM_NAME was requested with any type, so text() picks the decoding from the type in the
        // reply.
        if (client.title.isEmpty())
            client.title = X11Property::text(**wmName, ewmh.UTF8_STRING);
        // A value of another type comes back with its real type and no data, so pid stays 0. The
        // 32-bit value is widened unsigned and cannot turn negative.
        if (const auto values = X11Property::values32(**pid); (*pid)->type == XCB_ATOM_CARDINAL && values.size() == 1)
            client.pid = values[0];
        // With fewer than four values leading32() gives nothing and the extents stay zero, which
        // makes outerFrame the client area plus its border.
        if (const auto values = X11Property::leading32(**frameExtents, XCB_ATOM_CARDINAL, 4))
            client.frameExtents = X11FrameExtents::fromProperty(std::span<const uint32_t, 4>(values->data(), 4),
                                                                x11ScreenSize(m_connection));

        // translate_coordinates gives the root position of the area inside the border.
        client.clientFrame = {double((*origin)->dst_x), double((*origin)->dst_y), double((*geometry)->width),
                              double((*geometry)->height)};
        const double border = (*geometry)->border_width;
        // The border is added on each side before the extents. A client area at (100, 150) of 400
        // x 300 with border 2 grows to (98, 148), 404 x 304; extents of left 5, right 5, top 20
        // and bottom 5 then give (93, 128), 414 x 329.
        client.outerFrame = client.frameExtents.outset(client.clientFrame.insetBy(-border, -border));
        clients.append(std::move(client));
    }
    return clients;
}

std::optional<X11Client> X11ClientList::read(quint32 window) const
{
    // A batch of one, so a window that vanished shows up as an empty list.
    const QList<X11Client> clients = read(std::span<const quint32>(&window, 1));
    if (clients.isEmpty())
        return std::nullopt;
    return clients.first();
}

std::expected<std::vector<uint32_t>, X11Error> X11ClientList::listed(uint32_t list, std::source_location where) const
{
    // Lives until the function returns, so the waits inside take() and keep() are noted under the
    // caller's name, unless an outer Asking has already set one.
    const X11Connection::Asking asking(m_connection, where);
    X11ListedClients read(m_connection);
    read.take();
    // Any atom other than the stacking one selects the client list. Only the error of the list
    // asked for is passed on.
    const auto &asked = list == m_connection.ewmh()->_NET_CLIENT_LIST_STACKING ? read.stacking : read.clients;
    if (!asked)
        return std::unexpected(asked.error());
    return X11LiveClients(m_connection, read.lists(), read.active).keep(list);
}

std::expected<QList<X11Client>, X11Error> X11ClientList::managedClients() const
{
    auto windows = listed(m_connection.ewmh()->_NET_CLIENT_LIST);
    if (!windows)
        return std::unexpected(windows.error());
    return read(*windows);
}

std::expected<QList<X11Client>, X11Error> X11ClientList::stackingFrontToBack() const
{
    auto windows = listed(m_connection.ewmh()->_NET_CLIENT_LIST_STACKING);
    if (!windows)
        return std::unexpected(windows.error());
    // The property lists bottom to top.
    std::reverse(windows->begin(), windows->end());
    // read() keeps the order it is given, so the reversal has to come first for the frontmost
    // window to be at index 0.
    return read(*windows);
}

} // namespace Vorazar
