#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/Geometry.h"

#include <xcb/xcb.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Vorazar {

// Reads one root row over and over, from a thread and a connection of its own, and keeps each
// change of where the magenta on it starts or ends: each change is a distinct frame the screen
// showed.
class BenchRowWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Change {
        Clock::time_point at;
        int column = -1;
        int lastColumn = -1;
    };

    BenchRowWatch(const QString &displayName, int row)
        : m_row(row)
    {
        auto connection = X11Connection::connect(displayName);
        if (!connection)
            return;
        m_connection = std::move(*connection);
        m_thread = std::thread([this] { watch(); });
    }
    ~BenchRowWatch()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isRunning() const { return m_connection != nullptr; }
    int row() const { return m_row; }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_changes.clear();
    }
    std::vector<Change> changes() const
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    void watch()
    {
        const int width = m_connection->screen()->width_in_pixels;
        int last = -2, lastEnd = -2;
        while (!m_stopping) {
            auto reply =
                m_connection->reply(xcb_get_image(m_connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->root(),
                                                  0, std::int16_t(m_row), std::uint16_t(width), 1, ~0u),
                                    xcb_get_image_reply);
            if (!reply)
                return;
            const auto at = Clock::now();
            const std::uint8_t *data = xcb_get_image_data(reply->get());
            int column = -1, lastColumn = -1;
            for (int px = 0; px < width; ++px) {
                const std::uint8_t *p = data + px * 4;
                if (p[2] > 200 && p[1] < 60 && p[0] > 200) {
                    column = column < 0 ? px : column;
                    lastColumn = px;
                }
            }
            if (column != last || lastColumn != lastEnd) {
                last = column;
                lastEnd = lastColumn;
                std::lock_guard lock(m_mutex);
                m_changes.push_back({at, column, lastColumn});
            }
        }
    }

    int m_row;
    std::unique_ptr<X11Connection> m_connection;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    mutable std::mutex m_mutex;
    std::vector<Change> m_changes;
};

// Distinct frames of a motion: their rate over the motion's span, and the longest gap between two.
struct BenchMotionFrames {
    double framesPerSecond = 0;
    double longestGapSeconds = 0;
    std::size_t count = 0;

    static std::optional<BenchMotionFrames> of(const std::vector<BenchRowWatch::Clock::time_point> &frames)
    {
        if (frames.size() < 2)
            return std::nullopt;
        const double span = std::chrono::duration<double>(frames.back() - frames.front()).count();
        if (span <= 0)
            return std::nullopt;
        BenchMotionFrames figures;
        figures.count = frames.size();
        figures.framesPerSecond = double(frames.size() - 1) / span;
        for (std::size_t i = 1; i < frames.size(); ++i)
            figures.longestGapSeconds =
                std::max(figures.longestGapSeconds, std::chrono::duration<double>(frames[i] - frames[i - 1]).count());
        return figures;
    }
};

// The frames of the watch whose magenta starts strictly between two columns (2 pixels in from
// the lower), in order; a column seen again right after itself counts once.
inline std::vector<BenchRowWatch::Clock::time_point>
benchFramesBetween(const std::vector<BenchRowWatch::Change> &changes, double one, double other)
{
    const int a = int(std::min(one, other)) + 2, b = int(std::max(one, other));
    std::vector<BenchRowWatch::Clock::time_point> frames;
    int previous = -2;
    for (const auto &change : changes) {
        if (change.column >= 0 && change.column != previous && change.column > a && change.column < b)
            frames.push_back(change.at);
        previous = change.column;
    }
    return frames;
}

// The compositing manager's own pace, the anchor of every stage's: a plain client window that
// the window manager moves once a refresh (_NET_MOVERESIZE_WINDOW, one request every 1/60 s on
// the refresh grid) from the outer frame `from` to `to` in `seconds`, as the watch sees the
// screen repaint it. Nothing when the watch saw fewer than two frames of the motion.
inline std::optional<BenchMotionFrames> benchCompositorAnchor(X11Connection &connection, xcb_window_t client,
                                                              BenchRowWatch &watch, const Rect &from, const Rect &to,
                                                              double seconds)
{
    using Clock = BenchRowWatch::Clock;
    constexpr double period = 1.0 / 60;
    watch.clear();
    const auto started = Clock::now();
    const int steps = std::max(1, int(seconds / period + 0.5));
    for (int step = 1; step <= steps; ++step) {
        std::this_thread::sleep_until(
            started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period * step)));
        const double t = double(step) / steps;
        X11Requests::moveResize(
            connection, client,
            Point{from.minX() + (to.minX() - from.minX()) * t, from.minY() + (to.minY() - from.minY()) * t},
            std::nullopt);
        connection.flush();
    }
    // The last move's frame shows within a few refreshes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return BenchMotionFrames::of(benchFramesBetween(watch.changes(), from.minX(), to.minX()));
}

} // namespace Vorazar
