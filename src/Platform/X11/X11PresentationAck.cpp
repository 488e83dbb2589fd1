#include "Platform/X11/X11PresentationAck.h"

#include <xcb/xcbext.h>

#include <cstdlib>

namespace Vorazar {

void X11PresentationAck::send(std::uint64_t covers)
{
    if (m_pending)
        xcb_discard_reply(m_connection, *m_pending);
    m_pending = xcb_get_input_focus(m_connection).sequence;
    m_pendingCovers = covers;
    xcb_flush(m_connection);
}

void X11PresentationAck::reset()
{
    if (m_pending)
        xcb_discard_reply(m_connection, *m_pending);
    m_pending.reset();
    m_acknowledged.reset();
}

std::optional<std::uint64_t> X11PresentationAck::acknowledged()
{
    if (m_pending) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(m_connection, *m_pending, &reply, &error)) {
            std::free(reply);
            std::free(error);
            m_pending.reset();
            m_acknowledged = m_pendingCovers;
        }
    }
    return m_acknowledged;
}

} // namespace Vorazar
