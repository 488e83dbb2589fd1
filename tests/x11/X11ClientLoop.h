#pragma once

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Vorazar {

// The event loop of the harness's own small clients: reads events until the connection ends or
// SIGTERM comes (as the harness ends its clients), and then returns, so the process ends through
// main's return and a sanitized build checks it for leaks. Call before any other thread starts.
inline void runUntilDisconnectedOrTerminated(xcb_connection_t *c)
{
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &terminate, nullptr);
    const int signals = ::signalfd(-1, &terminate, SFD_CLOEXEC);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c))
            std::free(event);
        if (xcb_connection_has_error(c))
            break;
        pollfd descriptors[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(descriptors, signals >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (descriptors[1].revents != 0)
            break;
    }
    if (signals >= 0)
        ::close(signals);
}

} // namespace Vorazar
