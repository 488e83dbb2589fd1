#pragma once

#include "Platform/X11/X11Connection.h"

#include <QImage>
#include <QRect>
#include <QRgb>

#include <xcb/xcb.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Vorazar {

// Where a magenta test window shows on the screen, read from the root as composited.
struct MagentaArea {
    QRect box;
    int pixels = 0;
    // A pixel 20 px in from the top-right corner, away from every test window.
    QRgb farCorner = 0;
};

// `grab`: where given, the root image the area was found in.
inline MagentaArea findMagenta(X11Connection &x, QImage *grab = nullptr)
{
    const int width = x.screen()->width_in_pixels;
    const int height = x.screen()->height_in_pixels;
    auto reply = x.reply(xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, 0, std::uint16_t(width),
                                       std::uint16_t(height), ~0u),
                         xcb_get_image_reply);
    MagentaArea area;
    if (!reply || xcb_get_image_data_length(reply->get()) < width * height * 4)
        return area;
    const std::uint8_t *data = xcb_get_image_data(reply->get());
    int left = width, top = height, right = -1, bottom = -1;
    for (int py = 0; py < height; ++py) {
        const std::uint8_t *row = data + std::size_t(py) * width * 4;
        for (int px = 0; px < width; ++px) {
            const std::uint8_t *p = row + px * 4; // B, G, R, X
            if (p[2] > 200 && p[1] < 60 && p[0] > 200) {
                ++area.pixels;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
        }
    }
    const std::uint8_t *corner = data + (std::size_t(20) * width + width - 20) * 4;
    area.farCorner = qRgb(corner[2], corner[1], corner[0]);
    if (area.pixels > 0)
        area.box = QRect(QPoint(left, top), QPoint(right, bottom));
    if (grab)
        *grab = QImage(data, width, height, width * 4, QImage::Format_RGB32).copy();
    return area;
}

// Reads where the magenta window shows, over and over, on a thread and connection of its own
// until stopped. A test's main thread runs the application: reading and scanning the whole root
// there (most of a second in a sanitized build) left the application a few milliseconds between
// reads, and a run that takes a few dozen turns of its event loop seemed to stall.
class MagentaWatch {
public:
    explicit MagentaWatch(const QString &displayName)
    {
        auto connected = X11Connection::connect(displayName);
        if (!connected)
            return;
        m_thread = std::thread([this, connection = std::move(*connected)] {
            do {
                const MagentaArea seen = findMagenta(*connection);
                const std::lock_guard lock(m_mutex);
                m_seen.push_back(seen);
            } while (!m_stopping.load());
        });
    }
    ~MagentaWatch() { (void)stop(); }
    MagentaWatch(const MagentaWatch &) = delete;
    MagentaWatch &operator=(const MagentaWatch &) = delete;

    // Whether the watch could connect and runs.
    bool isWatching() const { return m_thread.joinable(); }

    // Ends the reads (the one under way is finished) and hands over every read, oldest first.
    std::vector<MagentaArea> stop()
    {
        m_stopping.store(true);
        if (m_thread.joinable())
            m_thread.join();
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_seen, {});
    }

private:
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<MagentaArea> m_seen;
    std::thread m_thread; // started in the constructor once everything above exists
};

} // namespace Vorazar
