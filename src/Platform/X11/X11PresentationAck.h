#pragma once

// Internal to the X11 backend: brings in xcb.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace Vorazar {

// Tells when the server has handled everything a window sent up to a point: a GetInputFocus
// goes out after the last request, and its reply, polled without blocking, means every
// earlier request on that connection is done. Round trips sent while earlier ones are out keep
// them: paints that follow each other faster than the server answers still get acknowledged.
// Main thread only.
class X11PresentationAck {
public:
    // Round trips kept out at once; a send beyond it replaces the newest.
    static constexpr std::size_t maximumPending = 16;

    explicit X11PresentationAck(xcb_connection_t *connection)
        : m_connection(connection)
    {
    }
    ~X11PresentationAck() { reset(); }
    X11PresentationAck(const X11PresentationAck &) = delete;
    X11PresentationAck &operator=(const X11PresentationAck &) = delete;

    // Sends the round trip for what `covers` names.
    void send(std::uint64_t covers);
    // Forgets what was acknowledged and what is out.
    void reset();
    // What the newest answered round trip covered; polls those out first, oldest first.
    std::optional<std::uint64_t> acknowledged();
    // Round trips sent so far, numbered from one; a reset forgets none of them.
    std::uint64_t sent() const { return m_sent; }
    // The number of the newest answered round trip (0 for none); polls as acknowledged() does.
    std::uint64_t answered()
    {
        (void)acknowledged();
        return m_answered;
    }

private:
    struct Pending {
        unsigned int sequence = 0;
        std::uint64_t covers = 0;
        std::uint64_t number = 0;
    };
    xcb_connection_t *m_connection;
    std::deque<Pending> m_pending;
    std::optional<std::uint64_t> m_acknowledged;
    std::uint64_t m_sent = 0;
    std::uint64_t m_answered = 0;
};

} // namespace Vorazar
