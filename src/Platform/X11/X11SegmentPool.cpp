/*
 * Keeps System V shared memory segments that are mapped here and attached to the X server, and
 * hands them out for pixel reads. A caller takes a segment, has the server fill it, then gives it
 * to wrap, whose image shares ownership of the segment. No call returns a segment: the shared_ptr
 * count is the only record of use, and a segment is free again once that count falls back to the
 * pool's own reference. Leaving the pool ends the server's attachment, while the local mapping
 * lasts until the last holder goes.
 */
#include "Platform/X11/X11SegmentPool.h"

#include "Platform/X11/X11Connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Vorazar {

// Undoes this process's mapping only; the server's attachment is ended by the pool's detach, which
// needs the connection. The address is null when nothing was mapped.
X11SharedSegment::~X11SharedSegment()
{
    if (address)
        shmdt(address);
}

namespace {

// Free: no image and no reader holds it besides the pool (only the pool's thread hands out holds).
bool isFree(const std::shared_ptr<X11SharedSegment> &segment) { return segment.use_count() == 1; }

} // namespace

// A maximum of zero is raised to one, since with zero makeRoom could never succeed. The connection
// is kept by reference and must outlive the pool, whose destructor still uses it.
X11SegmentPool::X11SegmentPool(X11Connection &connection, std::size_t maximumSegments, std::size_t maximumBytes)
    : m_connection(connection)
    , m_maximum(std::max<std::size_t>(maximumSegments, 1))
    , m_maximumBytes(maximumBytes)
{
}

X11SegmentPool::~X11SegmentPool()
{
    for (const auto &segment : m_segments)
        detach(*segment);
    // The detach requests may still sit in the connection's buffer, so they are sent now.
    if (m_connection.isConnected())
        m_connection.flush();
}

std::size_t X11SegmentPool::heldCount() const
{
    return std::size_t(std::count_if(m_segments.begin(), m_segments.end(),
                                     [](const auto &segment) { return segment.use_count() > 1; }));
}

std::size_t X11SegmentPool::bytes() const
{
    std::size_t total = 0;
    for (const auto &segment : m_segments)
        total += segment->size;
    return total;
}

std::shared_ptr<X11SharedSegment> X11SegmentPool::take(std::size_t bytes)
{
    // A request above the byte limit is refused here, before makeRoom would drop free segments for
    // something that can never fit.
    if (!m_available || bytes == 0 || bytes > m_maximumBytes)
        return nullptr;
    // Points at the pool's own entry, so comparing candidates leaves the use counts alone. The
    // copy returned below raises the count to two, which marks the segment as held.
    std::shared_ptr<X11SharedSegment> *best = nullptr;
    for (auto &segment : m_segments)
        if (isFree(segment) && segment->size >= bytes && (!best || segment->size < (*best)->size))
            best = &segment;
    if (best)
        return *best;
    if (!makeRoom(bytes))
        return nullptr;
    return add(bytes);
}

bool X11SegmentPool::makeRoom(std::size_t bytes)
{
    std::size_t total = this->bytes();
    // The loop ends: each pass erases a segment or returns, and an empty pool passes both tests
    // because take has checked the size. With a limit of 100 bytes, free segments of 50 and 30 and
    // a request for 40, 80 + 40 is too much; the 50 goes, and 30 + 40 fits.
    while (m_segments.size() >= m_maximum || total + bytes > m_maximumBytes) {
        auto largest = m_segments.end();
        for (auto it = m_segments.begin(); it != m_segments.end(); ++it)
            if (isFree(*it) && (largest == m_segments.end() || (*it)->size > (*largest)->size))
                largest = it;
        // Everything left is held by an image or a reader and cannot be dropped.
        if (largest == m_segments.end())
            return false;
        total -= (*largest)->size;
        detach(**largest);
        m_segments.erase(largest);
    }
    return true;
}

void X11SegmentPool::giveBack(std::size_t keep)
{
    // These copies raise the use counts, so isFree is asked once, while the list is built. They
    // also keep dropped segments mapped until the function returns.
    std::vector<std::shared_ptr<X11SharedSegment>> free;
    for (const auto &segment : m_segments)
        if (isFree(segment))
            free.push_back(segment);
    std::sort(free.begin(), free.end(), [](const auto &a, const auto &b) { return a->size < b->size; });
    std::size_t kept = 0;
    for (const auto &segment : free) {
        // In ascending order, once one segment does not fit, no larger one does either. With keep
        // at 10 and free sizes 4, 5 and 8, the first two stay (9) and the 8 goes.
        if (kept + segment->size <= keep) {
            kept += segment->size;
            continue;
        }
        detach(*segment);
        std::erase(m_segments, segment);
    }
    if (m_connection.isConnected())
        m_connection.flush();
}

std::shared_ptr<X11SharedSegment> X11SegmentPool::add(std::size_t bytes)
{
    // Unlike take, this never drops a segment to make room.
    if (!m_available || bytes == 0 || m_segments.size() >= m_maximum || this->bytes() + bytes > m_maximumBytes)
        return nullptr;
    auto made = attach(bytes);
    if (made)
        m_segments.push_back(made);
    return made;
}

std::shared_ptr<X11SharedSegment> X11SegmentPool::attach(std::size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        // Nothing sets this back to true, so after one failure the pool makes no more attempts.
        m_available = false;
        return nullptr;
    }
    void *address = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not null. The id must be removed by hand here, since a System V
    // segment otherwise outlives the process.
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        m_available = false;
        return nullptr;
    }
    auto segment = std::make_shared<X11SharedSegment>();
    segment->address = address;
    segment->size = bytes;
    segment->id = xcb_generate_id(m_connection.xcb());
    const bool attached =
        m_connection.check(xcb_shm_attach_checked(m_connection.xcb(), segment->id, id, 0)).has_value();
    // Removed once both sides hold it: it goes away with the last detach.
    shmctl(id, IPC_RMID, nullptr);
    // The segment's destructor unmaps our side on return, and with the id already removed the
    // kernel then frees the memory.
    if (!attached) {
        m_available = false; // a remote server cannot share memory with us
        return nullptr;
    }
    return segment;
}

void X11SegmentPool::detach(const X11SharedSegment &segment)
{
    // Without a connection there is nobody to tell: the server drops a client's attachments when
    // the client goes.
    if (m_connection.isConnected())
        xcb_shm_detach(m_connection.xcb(), segment.id);
}

void X11SegmentPool::makeOpaque(uchar *pixels, std::size_t count)
{
    // Sixteen pixels a step in vector registers: the pass costs about what the server's copy
    // of the same pixels does, where one pixel a step cost twice that.
    using Pixels = std::uint32_t __attribute__((vector_size(64), aligned(4), may_alias));
    std::size_t i = 0;
    // With 35 pixels, two steps cover 32 and the loop below does the last 3. The vector type is
    // declared with 4-byte alignment because a row may start at any pixel.
    for (; i + 16 <= count; i += 16) {
        auto *run = reinterpret_cast<Pixels *>(pixels + i * 4);
        *run |= 0xff000000u;
    }
    for (; i < count; ++i) {
        auto *pixel = reinterpret_cast<std::uint32_t *>(pixels + i * 4);
        *pixel |= 0xff000000u;
    }
}

QImage X11SegmentPool::wrap(std::shared_ptr<X11SharedSegment> segment, int width, int height, int bytesPerLine,
                            const X11PixelFormat &format, bool padIsOpaque)
{
    // The segment may be larger than the image but never smaller: 1920 by 1080 at 7680 bytes a
    // line needs 8294400 bytes.
    if (!segment || width <= 0 || height <= 0 || bytesPerLine < width * 4
        || std::size_t(bytesPerLine) * std::size_t(height) > segment->size)
        return {};
    if (format.bitsPerPixel != 32 || format.msbFirst || format.redMask != 0xff0000 || format.greenMask != 0xff00
        || format.blueMask != 0xff)
        return {};
    auto *bits = static_cast<uchar *>(segment->address);
    if (!format.hasAlpha && !padIsOpaque) {
        // The server leaves the pad byte undefined; the image's format wants it opaque. Rows
        // without padding between them are one run.
        if (bytesPerLine == width * 4) {
            makeOpaque(bits, std::size_t(width) * std::size_t(height));
        } else {
            // Row by row, so the padding bytes between rows are left untouched.
            for (int y = 0; y < height; ++y)
                makeOpaque(bits + std::size_t(y) * bytesPerLine, std::size_t(width));
        }
    }
    // QImage's cleanup takes a plain pointer, so the shared_ptr itself lives on the heap. Deleting
    // it with the image's last copy releases the segment.
    auto *hold = new std::shared_ptr<X11SharedSegment>(std::move(segment));
    QImage image(
        bits, width, height, bytesPerLine, format.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32,
        [](void *info) { delete static_cast<std::shared_ptr<X11SharedSegment> *>(info); }, hold);
    // A null image did not take over the hold, so its cleanup will not run and the hold is
    // released here.
    if (image.isNull()) {
        delete hold;
        return {};
    }
    return image;
}

} // namespace Vorazar
