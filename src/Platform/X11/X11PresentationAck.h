#pragma once

// Internal to the X11 backend: brings in xcb.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Tells when the server has handled everything a window sent up to a point: a GetInputFocus
// goes out after the last request, and its reply, polled without blocking, means every
// earlier request on that connection is done. Main thread only.
class X11PresentationAck {
public:
    explicit X11PresentationAck(xcb_connection_t *connection) : m_connection(connection) {}
    ~X11PresentationAck() { reset(); }
    X11PresentationAck(const X11PresentationAck &) = delete;
    X11PresentationAck &operator=(const X11PresentationAck &) = delete;

    // Sends the round trip for what `covers` names; an earlier one still out is dropped.
    void send(std::uint64_t covers);
    // Forgets what was acknowledged and what is out.
    void reset();
    // What the newest answered round trip covered; polls the pending one first.
    std::optional<std::uint64_t> acknowledged();

private:
    xcb_connection_t *m_connection;
    std::optional<unsigned int> m_pending;
    std::uint64_t m_pendingCovers = 0;
    std::optional<std::uint64_t> m_acknowledged;
};

} // namespace Vorazar
