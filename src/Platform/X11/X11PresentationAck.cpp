/*
 * Queues one focus query per send and drains the answered ones from the front, so progress is
 * learnt without blocking.
 */
#include "Platform/X11/X11PresentationAck.h"

#include <xcb/xcbext.h>

#include <cstdlib>

namespace Vorazar {

void X11PresentationAck::send(std::uint64_t covers)
{
    if (m_pending.size() >= maximumPending) {
        // Waiting for this reply ends here, so xcb must be told to drop it or it would stay
        // stored.
        xcb_discard_reply(m_connection, m_pending.back().sequence);
        m_pending.pop_back();
    }
    m_pending.push_back({xcb_get_input_focus(m_connection).sequence, covers, ++m_sent});
    xcb_flush(m_connection);
}

void X11PresentationAck::reset()
{
    for (const Pending &pending : m_pending)
        xcb_discard_reply(m_connection, pending.sequence);
    m_pending.clear();
    m_acknowledged.reset();
}

std::optional<std::uint64_t> X11PresentationAck::acknowledged()
{
    // Replies come in the order of their requests: the first one not in yet ends the poll.
    while (!m_pending.empty()) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(m_connection, m_pending.front().sequence, &reply, &error))
            break;
        // An error counts as an answer as well: either way the server has reached this request.
        std::free(reply);
        std::free(error);
        m_acknowledged = m_pending.front().covers;
        m_answered = m_pending.front().number;
        m_pending.pop_front();
    }
    return m_acknowledged;
}

} // namespace Vorazar
