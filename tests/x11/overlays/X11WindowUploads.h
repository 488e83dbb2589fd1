#pragma once

#include "Platform/X11/X11Connection.h"

#include <xcb/record.h>
#include <xcb/shm.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace Vorazar {

// The image requests any client sends to one window, as the server records them (RECORD): core
// PutImage and CopyArea, and MIT-SHM's PutImage. What a backing store flushes to the window, seen
// from the server's side.
class X11WindowUploads {
public:
    X11WindowUploads() = default;
    X11WindowUploads(const X11WindowUploads &) = delete;
    X11WindowUploads &operator=(const X11WindowUploads &) = delete;
    ~X11WindowUploads() { stop(); }

    // Records on connections of its own; false when the server cannot record.
    bool start(const QString &displayName)
    {
        auto control = X11Connection::connect(displayName);
        auto data = X11Connection::connect(displayName);
        if (!control || !data)
            return false;
        xcb_connection_t *c = (*control)->xcb();
        const xcb_query_extension_reply_t *record = xcb_get_extension_data(c, &xcb_record_id);
        const xcb_query_extension_reply_t *shm = xcb_get_extension_data(c, &xcb_shm_id);
        if (!record || !record->present)
            return false;
        m_shmMajor = shm && shm->present ? shm->major_opcode : 0;
        m_context = xcb_generate_id(c);
        xcb_record_range_t ranges[2]{};
        ranges[0].core_requests = {XCB_COPY_AREA, XCB_PUT_IMAGE};
        ranges[1].ext_requests.major = {m_shmMajor, m_shmMajor};
        ranges[1].ext_requests.minor = {XCB_SHM_PUT_IMAGE, XCB_SHM_PUT_IMAGE};
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        if (!(*control)->check(
                xcb_record_create_context_checked(c, m_context, 0, 1, m_shmMajor ? 2 : 1, &clients, ranges)))
            return false;
        // The marker: a copy within a pixmap of our own, recorded after everything sent before it.
        m_marker = xcb_generate_id(c);
        xcb_create_pixmap(c, (*control)->screen()->root_depth, m_marker, (*control)->root(), 1, 1);
        m_gc = xcb_generate_id(c);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c, m_gc, m_marker, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        m_control = std::move(*control);
        m_data = std::move(*data);
        const auto cookie = xcb_record_enable_context(m_data->xcb(), m_context);
        m_data->flush();
        m_reader = std::thread([this, cookie] { read(cookie); });
        return true;
    }

    void stop()
    {
        if (!m_control)
            return;
        xcb_connection_t *c = m_control->xcb();
        xcb_record_disable_context(c, m_context);
        m_control->flush();
        if (m_reader.joinable())
            m_reader.join();
        xcb_record_free_context(c, m_context);
        xcb_free_gc(c, m_gc);
        xcb_free_pixmap(c, m_marker);
        m_control->flush();
        m_control.reset();
        m_data.reset();
    }

    // From now on counts what is drawn into `window`; forgets what was counted before.
    void watch(xcb_window_t window)
    {
        (void)settle();
        std::lock_guard lock(m_mutex);
        m_window = window;
        m_area = 0;
        m_requests = 0;
    }

    // Pixels drawn into the watched window so far, once every request the server took before
    // this call has been recorded; none when the recording does not catch up.
    std::optional<std::int64_t> area()
    {
        if (!settle())
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        return m_area;
    }
    int requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Sends a marker, and a round trip so that the server flushes what it recorded.
    bool settle()
    {
        xcb_connection_t *c = m_control->xcb();
        const std::uint16_t marker = ++m_sent;
        xcb_copy_area(c, m_marker, m_marker, m_gc, std::int16_t(marker), 0, 0, 0, 1, 1);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::unique_lock lock(m_mutex);
        return m_seen.wait_for(lock, std::chrono::seconds(5), [&] { return m_lastMarker == marker; });
    }

    void read(xcb_record_enable_context_cookie_t cookie)
    {
        constexpr std::uint8_t fromClientCategory = 1;
        constexpr std::uint8_t endOfDataCategory = 5;
        for (;;) {
            xcb_generic_error_t *error = nullptr;
            X11Reply<xcb_record_enable_context_reply_t> reply(
                xcb_record_enable_context_reply(m_data->xcb(), cookie, &error));
            std::free(error);
            if (!reply || reply->category == endOfDataCategory)
                return;
            if (reply->category != fromClientCategory)
                continue;
            const std::uint8_t *bytes = xcb_record_enable_context_data(reply.get());
            const int length = xcb_record_enable_context_data_length(reply.get());
            for (int offset = 0; offset + 4 <= length;) {
                const int size = handle(bytes + offset, length - offset);
                if (size <= 0)
                    break;
                offset += size;
            }
        }
    }

    // One recorded request; answers its length in bytes.
    int handle(const std::uint8_t *request, int available)
    {
        const auto u16 = [&](int at) {
            std::uint16_t v;
            std::memcpy(&v, request + at, 2);
            return v;
        };
        const auto u32 = [&](int at) {
            std::uint32_t v;
            std::memcpy(&v, request + at, 4);
            return v;
        };
        int size = u16(2) * 4;
        int body = 0; // a big request's extended length shifts its fields
        if (size == 0) {
            if (available < 8)
                return 0;
            size = int(u32(4)) * 4;
            body = 4;
        }
        if (size < 4 || size > available)
            return 0;
        const std::uint8_t major = request[0];
        std::lock_guard lock(m_mutex);
        if (major == XCB_COPY_AREA && size >= 28) {
            if (u32(8) == m_marker) {
                m_lastMarker = u16(16);
                m_seen.notify_all();
            } else if (u32(8) == m_window) {
                m_area += std::int64_t(u16(24)) * u16(26);
                ++m_requests;
            }
        } else if (major == XCB_PUT_IMAGE && size >= 24 + body && u32(4 + body) == m_window) {
            m_area += std::int64_t(u16(12 + body)) * u16(14 + body);
            ++m_requests;
        } else if (m_shmMajor && major == m_shmMajor && request[1] == XCB_SHM_PUT_IMAGE && size >= 40
                   && u32(4) == m_window) {
            m_area += std::int64_t(u16(20)) * u16(22);
            ++m_requests;
        }
        return size;
    }

    std::unique_ptr<X11Connection> m_control;
    std::unique_ptr<X11Connection> m_data;
    xcb_record_context_t m_context = 0;
    xcb_pixmap_t m_marker = 0;
    xcb_gcontext_t m_gc = 0;
    std::uint8_t m_shmMajor = 0;
    std::thread m_reader;
    std::uint16_t m_sent = 0;

    std::mutex m_mutex;
    std::condition_variable m_seen;
    std::uint16_t m_lastMarker = 0;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    std::int64_t m_area = 0;
    int m_requests = 0;
};

} // namespace Vorazar
