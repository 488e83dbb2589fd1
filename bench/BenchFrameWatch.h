#pragma once

#include "BenchOpenbox.h"

#include "Platform/X11/X11Connection.h"
#include "Shared/Geometry.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Vorazar {

// Watches one client's outer frame from a thread and a connection of its own: the moment the
// server shows the frame at a target is taken when the window manager's ConfigureNotify for it
// arrives, so the watch neither holds the measured process's thread nor queues round trips
// before its requests.
class BenchFrameWatch {
public:
    using Clock = std::chrono::steady_clock;

    BenchFrameWatch(const QString &displayName, xcb_window_t client)
        : m_client(client)
    {
        auto connection = X11Connection::connect(displayName);
        if (!connection)
            return;
        m_connection = std::move(*connection);
        // Frames are children of the root: their configures reach its substructure listeners.
        (void)m_connection->selectInput(m_connection->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        (void)m_connection->sync();
        m_thread = std::thread([this] { watch(); });
    }

    ~BenchFrameWatch()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isRunning() const { return m_connection != nullptr; }

    // Starts looking for `target`; the frame as it is now does not count.
    void arm(const Rect &target)
    {
        std::lock_guard lock(m_mutex);
        m_target = target;
        m_reachedAt.reset();
    }

    // When the armed target was first shown, if it was.
    std::optional<Clock::time_point> reachedAt() const
    {
        std::lock_guard lock(m_mutex);
        return m_reachedAt;
    }

private:
    void watch()
    {
        while (!m_stopping) {
            auto event = m_connection->waitForEvent(std::chrono::milliseconds(20));
            if (!event) {
                if (!m_connection->isConnected())
                    return;
                continue;
            }
            bool configured = x11EventType(**event) == XCB_CONFIGURE_NOTIFY;
            while (X11Event more = m_connection->pollQueuedEvent())
                configured = configured || x11EventType(*more) == XCB_CONFIGURE_NOTIFY;
            if (!configured)
                continue;
            std::optional<Rect> target;
            {
                std::lock_guard lock(m_mutex);
                if (!m_reachedAt)
                    target = m_target;
            }
            if (!target)
                continue;
            const Rect frame = outerFrame(*m_connection, m_client);
            const auto now = Clock::now();
            std::lock_guard lock(m_mutex);
            if (m_target == target && !m_reachedAt && frame == *target)
                m_reachedAt = now;
        }
    }

    xcb_window_t m_client;
    std::unique_ptr<X11Connection> m_connection;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::optional<Rect> m_target;
    std::optional<Clock::time_point> m_reachedAt;
};

} // namespace Vorazar
