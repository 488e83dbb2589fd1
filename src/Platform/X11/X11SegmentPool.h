#pragma once

#include "Platform/X11/X11PixelFormat.h"

#include <QImage>

#include <xcb/shm.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Vorazar {

class X11Connection;

// One shared-memory segment attached to a connection's server. Unmapped when its last holder
// lets go: the pool, or an image made over its pixels.
struct X11SharedSegment {
    xcb_shm_seg_t id = 0;
    void *address = nullptr;
    std::size_t size = 0;

    X11SharedSegment() = default;
    ~X11SharedSegment();
    X11SharedSegment(const X11SharedSegment &) = delete;
    X11SharedSegment &operator=(const X11SharedSegment &) = delete;
};

// The shared segments a capture connection reads pixels into. A segment is free while the pool
// alone holds it; an image wrapped over one (wrap) keeps it out of use until the image's last
// copy goes, on whatever thread that happens, so the pixels are never copied a second time.
// At most `maximumSegments` exist, of at most `maximumBytes` together; when no room can be made,
// take answers nothing and the caller reads without shared memory. Used on the connection's own
// thread; only the images travel.
class X11SegmentPool {
public:
    static constexpr std::size_t defaultMaximumSegments = 6;
    static constexpr std::size_t unbounded = std::size_t(-1);

    explicit X11SegmentPool(X11Connection &connection, std::size_t maximumSegments = defaultMaximumSegments,
                            std::size_t maximumBytes = unbounded);
    // Every segment is detached from the server; one an image still holds stays mapped until it goes.
    ~X11SegmentPool();
    X11SegmentPool(const X11SegmentPool &) = delete;
    X11SegmentPool &operator=(const X11SegmentPool &) = delete;

    // False once a segment could not be made or attached (a server on another machine, no
    // shared memory): every later take answers nothing.
    bool isAvailable() const { return m_available; }

    // A free segment of at least `bytes`, the smallest that fits; a new one when none fits and
    // the limit allows, making room by dropping a free one that is too small.
    std::shared_ptr<X11SharedSegment> take(std::size_t bytes);

    // A new segment of `bytes` kept by the pool, whatever is free: made ahead of need. Nothing at
    // the limit or once shared memory is unavailable.
    std::shared_ptr<X11SharedSegment> add(std::size_t bytes);

    // Detaches every free segment beyond the first `keep` bytes of free ones, smallest kept
    // first: what an idle pool gives back.
    void giveBack(std::size_t keep);

    // How many segments exist, how many of them images or readers hold, and their bytes.
    std::size_t count() const { return m_segments.size(); }
    std::size_t heldCount() const;
    std::size_t bytes() const;

    // An image over `rows` of the segment (rows of `bytesPerLine` from its start) that holds the
    // segment until the image's last copy goes. A pixel format other than 32-bit little-endian
    // ARGB/xRGB answers a null image (the caller converts with a copy); without alpha the pad
    // byte is made opaque in place, unless `padIsOpaque` says the server wrote it opaque already.
    static QImage wrap(std::shared_ptr<X11SharedSegment> segment, int width, int height, int bytesPerLine,
                       const X11PixelFormat &format, bool padIsOpaque = false);

    // Sets the pad byte of `count` 32-bit pixels from `pixels` on: opaque xRGB.
    static void makeOpaque(uchar *pixels, std::size_t count);

private:
    std::shared_ptr<X11SharedSegment> attach(std::size_t bytes);
    void detach(const X11SharedSegment &segment);
    // Drops free segments, largest first, until `bytes` more fit within the limits; false when
    // they cannot.
    bool makeRoom(std::size_t bytes);

    X11Connection &m_connection;
    std::size_t m_maximum;
    std::size_t m_maximumBytes;
    bool m_available = true;
    std::vector<std::shared_ptr<X11SharedSegment>> m_segments;
};

} // namespace Vorazar
