#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "support/WaitUntil.h"

#include <poll.h>

#include <chrono>
#include <functional>

namespace Vorazar::Testing {

// Hands the pump its connection's events until `condition` holds; waits on the socket, bounded.
inline bool pumpUntil(X11Connection &connection, X11EventPump &pump, const std::function<bool()> &condition)
{
    const auto dispatched = [&] {
        connection.flush();
        pump.dispatchPending();
        return condition();
    };
    return waitUntil(dispatched, std::chrono::seconds(10), [&](std::chrono::milliseconds) {
        pollfd descriptor{connection.fileDescriptor(), POLLIN, 0};
        ::poll(&descriptor, 1, 100);
    });
}

} // namespace Vorazar::Testing
