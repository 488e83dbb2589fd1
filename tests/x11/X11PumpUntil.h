#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"

#include <poll.h>

#include <chrono>
#include <functional>

namespace Vorazar::Testing {

// Hands the pump its connection's events until `condition` holds; waits on the socket, bounded.
inline bool pumpUntil(X11Connection &connection, X11EventPump &pump, const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        connection.flush();
        pump.dispatchPending();
        if (condition())
            return true;
        pollfd descriptor{connection.fileDescriptor(), POLLIN, 0};
        ::poll(&descriptor, 1, 100);
    }
    return condition();
}

} // namespace Vorazar::Testing
