#pragma once

#include "Platform/X11/X11Client.h"
#include "Platform/X11/X11Error.h"

#include <QList>

#include <expected>
#include <optional>
#include <source_location>
#include <span>
#include <vector>

namespace Vorazar {

class X11Connection;

// Reads the window manager's managed clients. Side-effect free: it only asks the server.
class X11ClientList {
public:
    explicit X11ClientList(X11Connection &connection);

    // In _NET_CLIENT_LIST order (the order the window manager adopted them).
    // propertyMissing when no EWMH window manager publishes the list.
    std::expected<QList<X11Client>, X11Error> managedClients() const;
    // From _NET_CLIENT_LIST_STACKING, frontmost first.
    std::expected<QList<X11Client>, X11Error> stackingFrontToBack() const;

    // Reads the given windows in one pipelined batch, in order. A window that vanishes while
    // it is read is left out.
    QList<X11Client> read(std::span<const quint32> windows) const;
    std::optional<X11Client> read(quint32 window) const;
    // _NET_CLIENT_LIST or _NET_CLIENT_LIST_STACKING as written, bounded, without the ids that
    // are not live top-level windows. Its waits are noted by the function that asked (`where`).
    std::expected<std::vector<uint32_t>, X11Error>
    listed(uint32_t list, std::source_location where = std::source_location::current()) const;

private:
    X11Connection &m_connection;
};

} // namespace Vorazar
