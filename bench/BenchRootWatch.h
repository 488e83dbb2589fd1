#pragma once

#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>

#include <QPoint>
#include <QRgb>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace Vorazar {

// Reads points of the root back every half millisecond, from a thread and a connection of its
// own, as a person's eye would see the screen: the moment a condition over them first holds is
// the moment the screen showed it.
class BenchRootWatch {
public:
    using Clock = std::chrono::steady_clock;
    using Condition = std::function<bool(const std::vector<QRgb> &pixels)>;

    explicit BenchRootWatch(const QString &displayName)
    {
        if (auto connection = X11Connection::connect(displayName))
            m_connection = std::move(*connection);
    }
    ~BenchRootWatch() { stop(); }

    bool isOpen() const { return m_connection != nullptr; }

    // The points' pixels now.
    std::vector<QRgb> read(const std::vector<QPoint> &points) const
    {
        xcb_connection_t *c = m_connection->xcb();
        std::vector<xcb_get_image_cookie_t> cookies;
        cookies.reserve(points.size());
        for (const QPoint &point : points)
            cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->root(), std::int16_t(point.x()),
                                            std::int16_t(point.y()), 1, 1, ~0u));
        std::vector<QRgb> pixels;
        pixels.reserve(points.size());
        for (const auto cookie : cookies) {
            auto reply = m_connection->reply(cookie, xcb_get_image_reply);
            if (!reply || xcb_get_image_data_length(reply->get()) < 4) {
                pixels.push_back(0);
                continue;
            }
            const std::uint8_t *d = xcb_get_image_data(reply->get());
            pixels.push_back(qRgb(d[2], d[1], d[0]));
        }
        return pixels;
    }

    // Starts watching; the first reading that meets the condition, within `limit`, is kept.
    void start(std::vector<QPoint> points, Condition condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        stop();
        m_done = false;
        m_metAt.reset();
        m_thread = std::thread([this, points = std::move(points), condition = std::move(condition), limit] {
            const auto deadline = Clock::now() + limit;
            while (Clock::now() < deadline) {
                const auto pixels = read(points);
                const auto readAt = Clock::now();
                if (condition(pixels)) {
                    m_metAt = readAt;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            m_done = true;
        });
    }

    bool isDone() const { return m_done; }

    // Waits for the watch to end; when the condition was met.
    std::optional<Clock::time_point> finish()
    {
        stop();
        return m_metAt;
    }

private:
    void stop()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::unique_ptr<X11Connection> m_connection;
    std::thread m_thread;
    std::atomic<bool> m_done{true};
    std::optional<Clock::time_point> m_metAt;
};

} // namespace Vorazar
