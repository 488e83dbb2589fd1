#include "Platform/X11/X11ScreenCapture.h"

#include "Platform/CaptureCanvas.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11Backdrop.h"
#include "Platform/X11/X11Client.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11PixelFormat.h"
#include "Platform/X11/X11SegmentPool.h"
#include "Platform/X11/X11StillPlaces.h"
#include "Platform/X11/X11WindowServer.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WindowTraits.h"
#include "Shared/Completion.h"

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QSet>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace Vorazar {

using Platform::CaptureError;
using Platform::CaptureResult;

namespace {

// The canvas a caller asks for, each side held to `longestSide` by one factor: a caller that sizes
// it from a huge window gets the same picture, smaller, not gigabytes.
QSize boundedCanvas(QSize asked, int longestSide)
{
    const int width = std::max(asked.width(), 1), height = std::max(asked.height(), 1);
    const int longest = std::max(width, height);
    if (longestSide < 1 || longest <= longestSide)
        return {width, height};
    const double factor = double(longestSide) / longest;
    return {std::max(1, int(std::floor(width * factor))), std::max(1, int(std::floor(height * factor)))};
}

} // namespace

namespace {

namespace Root = X11RootField;
namespace Field = X11WindowField;
using X11StillShapes::PixelRect;

// Held to what X coordinates can name (16 bits, and a size beyond), so no rectangle of the
// server's overflows an int.
PixelRect pixelRect(Rect r)
{
    const auto whole = [](double v) {
        constexpr double limit = 1 << 20;
        return int(std::clamp(v, -limit, limit));
    };
    const int left = whole(std::floor(r.minX())), top = whole(std::floor(r.minY()));
    return {left, top, whole(std::ceil(r.maxX())) - left, whole(std::ceil(r.maxY())) - top};
}

} // namespace

namespace X11StillShapes {

// A top-level window (a child of the root) as read for a composition.
struct TopLevel {
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_visualid_t visual = 0;
    std::uint8_t depth = 0;
    bool viewable = false;
    bool inputOnly = false;
    int x = 0; // outer top-left, border included
    int y = 0;
    int width = 0; // border included
    int height = 0;
    int border = 0;
    // Asked beside the place for a composition: the contents named as a pixmap (none when that
    // failed: unmapped, or not asked) and the bounding shape's rectangles.
    xcb_pixmap_t pixmap = XCB_NONE;
    std::shared_ptr<xcb_shape_get_rectangles_reply_t> shape;

    // Whether the window may draw over a root point, within `margin` of what it shows (a
    // compositing manager's shadow). An InputOnly window draws nothing, and a shaped one only
    // inside its bounding shape when that is known (a panel hidden by an empty shape: nowhere).
    bool mayCover(int px, int py, int margin = 0) const
    {
        const auto near = [&](int left, int top, int w, int h) {
            return px >= left - margin && px < left + w + margin && py >= top - margin && py < top + h + margin;
        };
        if (!viewable || inputOnly || !near(x, y, width, height))
            return false;
        if (!shape)
            return true;
        const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(shape.get());
        const int count = xcb_shape_get_rectangles_rectangles_length(shape.get());
        // Shape rectangles are relative to the window's origin, inside its border.
        return std::any_of(rectangles, rectangles + count, [&](const xcb_rectangle_t &r) {
            return near(x + border + r.x, y + border + r.y, r.width, r.height);
        });
    }
};

// What a composition needs of the root, asked beside the top-levels' places: the background
// pixmap's id, and the colour of a root pixel no window covered last time.
struct RootBackground {
    std::optional<xcb_pixmap_t> pixmap;
    std::optional<std::pair<int, int>> point;
    std::optional<QRgb> pixel;
};

} // namespace X11StillShapes

namespace {
using X11StillShapes::RootBackground;
using X11StillShapes::TopLevel;
} // namespace

// Everything that runs on the worker thread, with its own connection.
class X11CaptureSession {
public:
    X11CaptureSession(std::unique_ptr<X11Connection> connection, QString displayName, bool useSharedMemory,
                      std::chrono::milliseconds idleRelease, const Platform::CaptureExclusions *exclusions)
        : m_connection(std::move(connection))
        , m_displayName(std::move(displayName))
        , m_exclusions(exclusions)
        , m_places(m_connection->ewmh()->_NET_FRAME_EXTENTS)
        , m_idleRelease(idleRelease)
    {
        xcb_connection_t *c = m_connection->xcb();
        m_extensions = X11Extensions::probe(*m_connection);
        for (auto *id : {&xcb_composite_id, &xcb_shm_id, &xcb_render_id, &xcb_shape_id, &xcb_xfixes_id})
            xcb_prefetch_extension_data(c, id);
        const auto present = [c](xcb_extension_t *id) {
            const auto *data = xcb_get_extension_data(c, id);
            return data && data->present;
        };
        if (present(&xcb_composite_id)) {
            if (auto v = m_connection->reply(xcb_composite_query_version(c, 0, 4), xcb_composite_query_version_reply))
                m_composite = (*v)->major_version > 0 || (*v)->minor_version >= 2;
        }
        m_shm = useSharedMemory && present(&xcb_shm_id);
        if (m_shm)
            m_segments = std::make_unique<X11SegmentPool>(*m_connection, X11SegmentPool::defaultMaximumSegments,
                                                          pooledScreens * screenBytes());
        m_shape = present(&xcb_shape_id);
        // XFixes answers nothing before its version is agreed.
        if (present(&xcb_xfixes_id))
            m_xfixes =
                m_connection->reply(xcb_xfixes_query_version(c, 4, 0), xcb_xfixes_query_version_reply).has_value();
        if (present(&xcb_render_id)) {
            if (auto v = m_connection->reply(xcb_render_query_version(c, 0, 11), xcb_render_query_version_reply))
                m_render = true;
            if (m_render)
                m_pictFormats =
                    m_connection->reply(xcb_render_query_pict_formats(c), xcb_render_query_pict_formats_reply)
                        .value_or(nullptr);
            m_render = m_pictFormats != nullptr;
        }
        if (m_shm && m_render)
            m_opaqueTarget = opaqueTargetFormat();
    }

    ~X11CaptureSession() = default;

    // Prepares, one step at a time between jobs, what the first stills would otherwise pay for on
    // the key path: screen-sized shared segments, one for a display still and one for a still
    // beside it while an earlier image holds the first, with their pages mapped in on both sides
    // (the server faults its own mapping in at its first write into a segment, which cost more
    // than the composition itself on the test desktop); whether a compositing manager runs, so the
    // first display still does not read the root only to throw it away; and a root point no window
    // covers, whose colour the first composition then asks with the places. False once done.
    bool warmUpStep()
    {
        if (m_warmSegments >= warmSegmentCount)
            return false;
        const bool first = m_warmSegments == 0;
        const xcb_screen_t *screen = m_connection->screen();
        const auto segment = m_shm && m_segments ? m_segments->add(screenBytes()) : nullptr;
        ++m_warmSegments;
        std::optional<xcb_shm_get_image_cookie_t> write;
        if (segment) {
            std::memset(segment->address, 0, segment->size);
            write = xcb_shm_get_image(m_connection->xcb(), m_connection->root(), 0, 0, screen->width_in_pixels,
                                      screen->height_in_pixels, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0);
        } else {
            m_warmSegments = warmSegmentCount;
        }
        const auto compositing = first ? compositingCookie() : std::nullopt;
        std::optional<xcb_query_tree_cookie_t> treeCookie;
        if (first && m_render)
            treeCookie = xcb_query_tree(m_connection->xcb(), m_connection->root());
        if (write)
            (void)m_connection->reply(*write, xcb_shm_get_image_reply);
        if (compositing)
            m_lastDisplayPlain = !answersCompositing(*compositing);
        if (treeCookie)
            if (auto tree = m_connection->reply(*treeCookie, xcb_query_tree_reply))
                m_lastUncoveredPoint = uncoveredRootPoint({0, 0, screen->width_in_pixels, screen->height_in_pixels},
                                                          topLevels(**tree), {});
        return m_warmSegments < warmSegmentCount;
    }

    bool composite() const { return m_composite; }

    // A monitor's name atom in words; an atom's name never changes, so each is asked once.
    QString monitorName(xcb_atom_t atom)
    {
        if (atom == XCB_ATOM_NONE)
            return {};
        if (const auto known = m_monitorNames.constFind(atom); known != m_monitorNames.constEnd())
            return *known;
        const QString name = m_connection->atomName(atom);
        if (!name.isEmpty())
            m_monitorNames.insert(atom, name);
        return name;
    }

    CaptureResult<Platform::ShareableContent> listing()
    {
        X11StateReader reader(*m_connection, m_extensions);
        X11RootState root = reader.readRoot(Root::clientList | Root::stacking | Root::monitors);
        if (!m_connection->isConnected())
            return std::unexpected(CaptureError::failed);
        // The displays are the screens': no backdrop is asked of a monitor the window manager
        // paints nothing on.
        keepMonitorsInUse(*m_connection, root);
        std::vector<xcb_window_t> order = root.stackingFrontToBack.value_or(std::vector<xcb_window_t>{});
        std::erase_if(order, [&](xcb_window_t w) { return !root.isClient(w); });
        if (root.clients)
            for (const xcb_window_t client : *root.clients)
                if (std::find(order.begin(), order.end(), client) == order.end())
                    order.push_back(client);
        const auto snapshot =
            reader.read(0, order, Field::geometry | Field::title | Field::state | Field::windowType | Field::owner);
        const Point origin = root.origin();
        const auto excluded = exclusions();
        Platform::ShareableContent content;
        for (const X11WindowState &window : snapshot.windows) {
            if (!window.exists || excluded.contains(window.window))
                continue;
            content.windows << Platform::ShareableWindow{.windowID = window.window,
                                                         .ownerProcessIdentifier = window.ownerProcess.value_or(0),
                                                         .title = window.title,
                                                         .frame = window.outerFrame.offsetBy(-origin.x, -origin.y),
                                                         .isOnScreen = window.isViewable(),
                                                         .layer =
                                                             X11WindowTraits::layer(*m_connection->ewmh(), window)};
        }
        for (const X11Monitor &monitor : root.monitorList)
            content.displays << Platform::ShareableDisplay{
                .displayID = monitor.outputs.empty() ? std::uint32_t(monitor.name) : monitor.outputs.front(),
                .frame = monitor.frame.offsetBy(-origin.x, -origin.y),
                .scale = 1,
                .name = monitorName(monitor.name)};
        if (content.displays.isEmpty()) {
            const xcb_screen_t *screen = m_connection->screen();
            content.displays << Platform::ShareableDisplay{
                .displayID = 0,
                .frame = {0, 0, double(screen->width_in_pixels), double(screen->height_in_pixels)},
                .scale = 1};
        }
        return content;
    }

    // The window server's list, read on this thread through a connection of its own, opened on
    // first use.
    std::optional<QList<Platform::WindowServerWindow>> windowList(std::uint32_t options, std::uint32_t relativeToWindow)
    {
        if (!m_windowServer) {
            auto connection = X11Connection::connect(m_displayName);
            if (!connection)
                return std::nullopt;
            m_windowServer = std::make_unique<X11WindowServer>(std::move(*connection));
        }
        return m_windowServer->copyWindowList(options, relativeToWindow);
    }

    CaptureResult<QImage> still(const Platform::ContentFilter &filter,
                                const Platform::StreamConfiguration &configuration)
    {
        if (!m_composite)
            return std::unexpected(CaptureError::unavailable);
        redirectOnce();
        // What came in since the last still, so kept places and queued errors do not pile up.
        takeEvents();
        auto content = filter.kind == Platform::ContentFilter::Kind::window ? windowContent(filter)
                                                                            : displayContent(filter, configuration);
        if (!content)
            return std::unexpected(content.error());
        // A display still has its source rectangle applied already.
        Platform::StreamConfiguration rest = configuration;
        if (filter.kind == Platform::ContentFilter::Kind::display)
            rest.sourceRect = Rect::null();
        const xcb_screen_t *screen = m_connection->screen();
        const QSize canvas = boundedCanvas({rest.width, rest.height},
                                           2 * std::max<int>(screen->width_in_pixels, screen->height_in_pixels));
        rest.width = canvas.width();
        rest.height = canvas.height();
        auto image = Platform::CaptureCanvas::render(*content, 1, rest);
        if (!image)
            return std::unexpected(CaptureError::failed);
        return std::move(*image);
    }

private:
    QSet<std::uint32_t> exclusions() const { return m_exclusions ? m_exclusions->snapshot() : QSet<std::uint32_t>{}; }

    void redirectOnce()
    {
        if (m_redirected)
            return;
        m_redirected = true;
        // Keeps every top-level's contents in an off-screen pixmap without changing what shows.
        xcb_composite_redirect_subwindows(m_connection->xcb(), m_connection->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        m_connection->flush();
    }

    std::optional<X11PixelFormat> pixelFormat(xcb_visualid_t visual, std::uint8_t depth) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection->xcb());
        X11PixelFormat format;
        format.depth = depth;
        format.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        format.hasAlpha = depth == 32;
        bool found = false;
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
            if (it.data->depth == depth) {
                format.bitsPerPixel = it.data->bits_per_pixel;
                found = true;
            }
        if (!found)
            return std::nullopt;
        for (auto d = xcb_screen_allowed_depths_iterator(m_connection->screen()); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual) {
                    format.redMask = v.data->red_mask;
                    format.greenMask = v.data->green_mask;
                    format.blueMask = v.data->blue_mask;
                    return format;
                }
        return std::nullopt;
    }

    // A read of part of a drawable sent and not yet answered: into a shared segment of its own
    // when one is free, else GetImage.
    struct PendingRead {
        xcb_drawable_t drawable = XCB_NONE;
        PixelRect area;
        std::optional<xcb_shm_get_image_cookie_t> shared;
        std::shared_ptr<X11SharedSegment> segment;
        std::optional<xcb_get_image_cookie_t> plain;
        // Through RENDER into a pixmap over the segment: the source picture, the copy, and a
        // request with a reply after them that tells when both are done.
        struct Opaque {
            xcb_void_cookie_t source;
            xcb_void_cookie_t copy;
            xcb_get_input_focus_cookie_t fence;
        };
        std::optional<Opaque> opaque;
    };

    // The 32-bit ARGB picture format with 8 bits a channel, when the server can make pixmaps
    // over shared segments of that depth; 0 otherwise.
    xcb_render_pictformat_t opaqueTargetFormat() const
    {
        xcb_connection_t *c = m_connection->xcb();
        auto version = m_connection->reply(xcb_shm_query_version(c), xcb_shm_query_version_reply);
        if (!version || !(*version)->shared_pixmaps || (*version)->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
            return 0;
        bool depth32 = false;
        for (auto d = xcb_screen_allowed_depths_iterator(m_connection->screen()); d.rem; xcb_depth_next(&d))
            depth32 = depth32 || d.data->depth == 32;
        if (!depth32)
            return 0;
        for (auto f = xcb_render_query_pict_formats_formats_iterator(m_pictFormats.get()); f.rem;
             xcb_render_pictforminfo_next(&f)) {
            const xcb_render_directformat_t &d = f.data->direct;
            if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == 32 && d.alpha_shift == 24
                && d.alpha_mask == 0xff && d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8
                && d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff)
                return f.data->id;
        }
        return 0;
    }

    std::shared_ptr<X11SharedSegment> takeSegment(std::size_t bytes)
    {
        if (!m_shm || !m_segments)
            return nullptr;
        auto segment = m_segments->take(bytes);
        if (!m_segments->isAvailable())
            m_shm = false;
        return segment;
    }

    // A read by GetImage: where no segment is free, or a shared read could not give the image.
    PendingRead plainRead(xcb_drawable_t drawable, PixelRect area)
    {
        PendingRead plain{.drawable = drawable, .area = area};
        plain.plain = xcb_get_image(m_connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(area.x),
                                    std::int16_t(area.y), std::uint16_t(area.width), std::uint16_t(area.height), ~0u);
        return plain;
    }

    // `visual` is the drawable's (its root's for a pixmap we made): with it, and where the server
    // makes shared pixmaps, the pixels are copied by RENDER into a 32-bit pixmap over the segment,
    // which sets every pad byte opaque on the way, so no pass over the pixels is left for us.
    // A window is read with what shows of its children, as GetImage reads it.
    PendingRead requestRead(xcb_drawable_t drawable, PixelRect area, xcb_visualid_t visual = 0)
    {
        xcb_connection_t *c = m_connection->xcb();
        PendingRead pending{.drawable = drawable, .area = area};
        const std::size_t bytes = std::size_t(area.width) * area.height * 4;
        pending.segment = takeSegment(bytes);
        const xcb_render_pictformat_t sourceFormat = visual && m_opaqueTarget ? pictFormat(visual) : 0;
        if (pending.segment && sourceFormat) {
            const xcb_pixmap_t target = xcb_generate_id(c);
            xcb_shm_create_pixmap(c, target, m_connection->root(), std::uint16_t(area.width),
                                  std::uint16_t(area.height), 32, pending.segment->id, 0);
            const xcb_render_picture_t canvas = xcb_generate_id(c);
            xcb_render_create_picture(c, canvas, target, m_opaqueTarget, 0, nullptr);
            const xcb_render_picture_t source = xcb_generate_id(c);
            const std::uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
            PendingRead::Opaque opaque;
            opaque.source = xcb_render_create_picture_checked(c, source, drawable, sourceFormat,
                                                              XCB_RENDER_CP_SUBWINDOW_MODE, &inferiors);
            opaque.copy = xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, canvas,
                                                       std::int16_t(area.x), std::int16_t(area.y), 0, 0, 0, 0,
                                                       std::uint16_t(area.width), std::uint16_t(area.height));
            xcb_render_free_picture(c, source);
            xcb_render_free_picture(c, canvas);
            xcb_free_pixmap(c, target);
            opaque.fence = xcb_get_input_focus(c);
            pending.opaque = opaque;
        } else if (pending.segment)
            pending.shared =
                xcb_shm_get_image(c, drawable, std::int16_t(area.x), std::int16_t(area.y), std::uint16_t(area.width),
                                  std::uint16_t(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, pending.segment->id, 0);
        else
            return plainRead(drawable, area);
        return pending;
    }

    // The answer of a read. Through a segment the image is made over the segment's pixels, which
    // it holds until it goes (a pixel format other than 32-bit xRGB is converted with a copy);
    // else the pixels are copied once out of the reply. A shared read the server answers without
    // pixels is tried again with GetImage.
    std::optional<QImage> takeRead(const PendingRead &pending, const X11PixelFormat &format)
    {
        const PixelRect &area = pending.area;
        if (pending.opaque) {
            // Errors of the checked requests arrive before the fence's reply: no wait of their own.
            const bool fenced = m_connection->reply(pending.opaque->fence, xcb_get_input_focus_reply).has_value();
            const bool sourceMade = m_connection->check(pending.opaque->source).has_value();
            const bool copied = m_connection->check(pending.opaque->copy).has_value();
            if (!fenced || !sourceMade || !copied)
                return std::nullopt; // the drawable went away
            X11PixelFormat copiedFormat;
            copiedFormat.depth = 32;
            copiedFormat.hasAlpha = format.hasAlpha;
            QImage image =
                X11SegmentPool::wrap(pending.segment, area.width, area.height, area.width * 4, copiedFormat, true);
            if (!image.isNull())
                return image;
            return takeRead(plainRead(pending.drawable, area), format);
        }
        if (pending.shared) {
            auto reply = m_connection->reply(*pending.shared, xcb_shm_get_image_reply);
            if (!reply)
                return std::nullopt;
            if ((*reply)->size > 0) {
                const int bytesPerLine = int((*reply)->size / std::uint32_t(area.height));
                QImage image = X11SegmentPool::wrap(pending.segment, area.width, area.height, bytesPerLine, format);
                if (image.isNull())
                    image = x11Image(static_cast<const std::uint8_t *>(pending.segment->address), area.width,
                                     area.height, bytesPerLine, format);
                if (!image.isNull())
                    return image;
            }
            return takeRead(plainRead(pending.drawable, area), format);
        }
        if (!pending.plain)
            return std::nullopt;
        auto reply = m_connection->reply(*pending.plain, xcb_get_image_reply);
        if (!reply)
            return std::nullopt;
        const int length = xcb_get_image_data_length(reply->get());
        QImage image =
            x11Image(xcb_get_image_data(reply->get()), area.width, area.height, length / area.height, format);
        if (image.isNull())
            return std::nullopt;
        return image;
    }

    std::optional<QImage> read(xcb_drawable_t drawable, PixelRect area, const X11PixelFormat &format,
                               xcb_visualid_t visual = 0)
    {
        return takeRead(requestRead(drawable, area, visual), format);
    }

    // The values of a _NET_FRAME_EXTENTS reply as kept with a place; absent when unreadable.
    static std::optional<std::vector<std::uint32_t>>
    frameExtentsOf(const X11Result<X11Reply<xcb_get_property_reply_t>> &reply)
    {
        if (!reply)
            return std::nullopt;
        return X11Property::leading32(**reply, XCB_ATOM_CARDINAL, 4);
    }

    // The chain of windows from a client up to its top-level (the window manager's frame), walked
    // one level per round trip; nothing when a link is gone.
    std::optional<std::vector<xcb_window_t>> walkChain(xcb_window_t window) const
    {
        xcb_connection_t *c = m_connection->xcb();
        std::vector<xcb_window_t> chain{window};
        for (int depth = 0; depth < 16; ++depth) {
            auto tree = m_connection->reply(xcb_query_tree(c, window), xcb_query_tree_reply);
            if (!tree)
                return std::nullopt;
            if ((*tree)->parent == m_connection->root() || (*tree)->parent == XCB_WINDOW_NONE)
                return chain;
            window = (*tree)->parent;
            chain.push_back(window);
        }
        return std::nullopt;
    }

    // The chain of a client, from what a still learned when there is one; a chain it walks is
    // remembered.
    std::optional<std::vector<xcb_window_t>> chainOf(xcb_window_t client)
    {
        if (const X11StillPlaces::Place *known = m_places.known(client))
            return known->chain;
        auto chain = walkChain(client);
        if (chain)
            m_places.storeChain(client, *chain);
        return chain;
    }

    std::optional<xcb_window_t> topLevel(xcb_window_t window)
    {
        auto chain = chainOf(window);
        if (!chain)
            return std::nullopt;
        return chain->back();
    }

    // Feeds the connection's events to the kept places: those waiting on the socket too, or only
    // those that came in with replies already read.
    void takeEvents(bool queuedOnly = false)
    {
        while (X11Event event = queuedOnly ? m_connection->pollQueuedEvent() : m_connection->pollEvent())
            m_places.observe(*event);
    }

public:
    // Waits until `wake` is signalled, taking the connection's events as they come meanwhile, so
    // that none piles up at the server while no still is asked.
    void idle(int wake)
    {
        takeEvents();
        m_connection->flush();
        pollfd fds[2] = {{wake, POLLIN, 0}, {m_connection->fileDescriptor(), POLLIN, 0}};
        const nfds_t count = m_connection->isConnected() ? 2 : 1;
        // Shared memory beyond the warm-up's is given back once no job came for a while.
        const bool holdsMore = m_segments && m_segments->bytes() > warmSegmentCount * screenBytes();
        const int timeout = holdsMore ? int(m_idleRelease.count()) : -1;
        const int ready = ::poll(fds, count, timeout);
        if (ready == 0 && m_segments)
            m_segments->giveBack(warmSegmentCount * screenBytes());
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            std::uint64_t signalled = 0;
            [[maybe_unused]] const auto got = ::read(wake, &signalled, sizeof signalled);
        }
        takeEvents();
    }

private:
    // A window still. A place the connection's events prove current costs the pixels alone;
    // otherwise what the last still learned of the window (its chain up to the frame and the area
    // it read) lets the tree, the frame's and the client's places and the pixels all be asked in
    // one batch, one round trip, with every link watched from then on; the answers then prove that
    // nothing was reparented, moved or resized in between, else the still is read again from
    // what they say.
    CaptureResult<QImage> windowContent(const Platform::ContentFilter &filter)
    {
        const xcb_window_t client = filter.window.windowID;
        if (exclusions().contains(client))
            return std::unexpected(CaptureError::windowNotFound);
        if (const X11StillPlaces::Place *place = m_places.current(client))
            if (auto image = keptStill(client, *place))
                return std::move(*image);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const X11StillPlaces::Place *known = m_places.known(client);
            auto result = windowStill(client, known ? *known : X11StillPlaces::Place{});
            // What changed while it was read leaves the place it kept stale.
            takeEvents(true);
            if (result || result.error() != CaptureError::cancelled)
                return result;
            // The tree changed under the chain: walk it afresh.
            m_places.forget(client);
        }
        return std::unexpected(CaptureError::windowNotFound);
    }

    // A still of a current place: the top-level's contents named and the kept area copied, one
    // reply. Nothing when the server refused, or when an event that came in before the answer
    // may have changed the place: the still is then read afresh.
    std::optional<QImage> keptStill(xcb_window_t client, const X11StillPlaces::Place &place)
    {
        xcb_connection_t *c = m_connection->xcb();
        const auto format = pixelFormat(place.visual, place.depth);
        if (!format) {
            m_places.markStale(client);
            return std::nullopt;
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        const auto named = xcb_composite_name_window_pixmap_checked(c, place.chain.back(), pixmap);
        const auto extentsCookie =
            m_connection->requestProperty(client, m_connection->ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4);
        const std::optional<std::vector<std::uint32_t>> keptExtents = place.frameExtents;
        auto image = read(pixmap, place.area, *format, place.visual);
        // Answered already, before the read's reply.
        const bool namedWell = m_connection->check(named).has_value();
        const bool extentsHold =
            frameExtentsOf(m_connection->reply(extentsCookie, xcb_get_property_reply)) == keptExtents;
        if (namedWell)
            xcb_free_pixmap(c, pixmap);
        m_connection->flush();
        // Every event the server sent before the pixels were copied came in before the answer.
        takeEvents(true);
        if (!namedWell || !image || !extentsHold || !m_places.current(client)) {
            m_places.markStale(client);
            return std::nullopt;
        }
        return image;
    }

    // One still from `place` (empty: nothing known, the chain is walked first). Answers
    // cancelled when the chain does not hold.
    CaptureResult<QImage> windowStill(xcb_window_t client, X11StillPlaces::Place place)
    {
        xcb_connection_t *c = m_connection->xcb();
        const bool known = !place.chain.empty();
        if (!known) {
            auto chain = walkChain(client);
            if (!chain)
                return std::unexpected(CaptureError::windowNotFound);
            place.chain = std::move(*chain);
        }
        const xcb_window_t frame = place.chain.back();

        // The batch: every link watched, so that whatever changes it after this read is told;
        // the parent of every link (a chain just walked too: it may have changed before the
        // watch), the frame's attributes and place, the client's place and frame extents, and
        // the pixels of the area read last time.
        std::vector<xcb_void_cookie_t> watches;
        for (const xcb_window_t link : place.chain) {
            const std::uint32_t mask = link == client ? X11StillPlaces::clientEvents : X11StillPlaces::linkEvents;
            watches.push_back(xcb_change_window_attributes_checked(c, link, XCB_CW_EVENT_MASK, &mask));
        }
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t link : place.chain)
            trees.push_back(xcb_query_tree(c, link));
        const auto attributesCookie = xcb_get_window_attributes(c, frame);
        const auto geometryCookie = xcb_get_geometry(c, frame);
        const auto positionCookie = xcb_translate_coordinates(c, frame, m_connection->root(), 0, 0);
        const auto clientGeometryCookie = xcb_get_geometry(c, client);
        const auto clientPositionCookie = xcb_translate_coordinates(c, client, m_connection->root(), 0, 0);
        const auto extentsCookie =
            m_connection->requestProperty(client, m_connection->ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4);
        std::optional<xcb_pixmap_t> pixmap = xcb_generate_id(c);
        std::optional<xcb_void_cookie_t> named = xcb_composite_name_window_pixmap_checked(c, frame, *pixmap);
        std::optional<PendingRead> early;
        if (known && !place.area.isEmpty())
            early = requestRead(*pixmap, place.area, place.visual);

        // Every answer is taken, whatever the first ones say, so none is left queued.
        bool chainHolds = true;
        for (std::size_t i = 0; i < trees.size(); ++i) {
            auto tree = m_connection->reply(trees[i], xcb_query_tree_reply);
            const xcb_window_t expected = i + 1 < place.chain.size() ? place.chain[i + 1] : m_connection->root();
            if (!tree || (*tree)->parent != expected)
                chainHolds = false;
        }
        auto attributes = m_connection->reply(attributesCookie, xcb_get_window_attributes_reply);
        auto geometry = m_connection->reply(geometryCookie, xcb_get_geometry_reply);
        auto position = m_connection->reply(positionCookie, xcb_translate_coordinates_reply);
        auto clientGeometry = m_connection->reply(clientGeometryCookie, xcb_get_geometry_reply);
        auto clientPosition = m_connection->reply(clientPositionCookie, xcb_translate_coordinates_reply);
        auto extents = m_connection->reply(extentsCookie, xcb_get_property_reply);
        std::optional<QImage> earlyImage;
        if (early && attributes && geometry)
            earlyImage =
                takeRead(*early, pixelFormat((*attributes)->visual, (*geometry)->depth).value_or(X11PixelFormat{}));
        else if (early)
            (void)takeRead(*early, X11PixelFormat{});
        // Answered already, before the replies above.
        bool watched = true;
        for (const xcb_void_cookie_t watch : watches)
            watched = m_connection->check(watch).has_value() && watched;
        // The pixmap named in the batch shows the window as the batch's answers describe it: a
        // read of another area is made from it without naming it again.
        const bool namedWell = named && m_connection->check(*named).has_value();
        const auto release = [&] {
            if (namedWell)
                xcb_free_pixmap(c, *pixmap);
            m_connection->flush();
        };

        if (!chainHolds) {
            release();
            return std::unexpected(CaptureError::cancelled);
        }
        if (!attributes || !geometry || !position || (*attributes)->map_state != XCB_MAP_STATE_VIEWABLE) {
            m_places.forget(client);
            release();
            return std::unexpected(CaptureError::windowNotFound);
        }
        const auto format = pixelFormat((*attributes)->visual, (*geometry)->depth);
        if (!format) {
            release();
            return std::unexpected(CaptureError::failed);
        }

        const int border = (*geometry)->border_width;
        const PixelRect pixmapArea{(*position)->dst_x - border, (*position)->dst_y - border,
                                   (*geometry)->width + 2 * border, (*geometry)->height + 2 * border};
        // Cut to the window's outer frame as it is now, in pixmap coordinates: the listing may
        // predate a move or resize by another program.
        std::optional<Rect> outer;
        if (clientGeometry && clientPosition && extents) {
            if (const auto values = X11Property::leading32(**extents, XCB_ATOM_CARDINAL, 4)) {
                const int clientBorder = (*clientGeometry)->border_width;
                const Rect inside(double((*clientPosition)->dst_x), double((*clientPosition)->dst_y),
                                  double((*clientGeometry)->width), double((*clientGeometry)->height));
                outer = X11FrameExtents::fromProperty(std::span<const std::uint32_t, 4>(values->data(), 4),
                                                      x11ScreenSize(*m_connection))
                            .outset(inside.insetBy(-clientBorder, -clientBorder));
            }
        }
        if (!outer) {
            // Without its extents: as the window state reader measures them.
            X11StateReader reader(*m_connection, m_extensions);
            outer = reader.readWindow(client, Field::geometry).outerFrame;
        }
        PixelRect area = pixelRect(*outer).intersected(pixmapArea);
        if (area.isEmpty())
            area = pixmapArea;
        area = onScreen(area);
        area.x -= pixmapArea.x;
        area.y -= pixmapArea.y;

        place.area = area;
        place.visual = (*attributes)->visual;
        place.depth = (*geometry)->depth;
        place.frameWidth = (*geometry)->width;
        place.frameHeight = (*geometry)->height;
        place.frameBorder = border;
        place.frameExtents = frameExtentsOf(extents);
        m_places.store(client, place, watched && namedWell);
        if (earlyImage && namedWell && early->area == area) {
            release();
            return std::move(*earlyImage);
        }
        if (namedWell) {
            auto image = read(*pixmap, area, *format, (*attributes)->visual);
            release();
            if (!image)
                return std::unexpected(CaptureError::failed);
            return std::move(*image);
        }

        const xcb_pixmap_t fresh = xcb_generate_id(c);
        if (!m_connection->check(xcb_composite_name_window_pixmap_checked(c, frame, fresh)))
            return std::unexpected(CaptureError::windowNotFound);
        auto image = read(fresh, area, *format, (*attributes)->visual);
        xcb_free_pixmap(c, fresh);
        m_connection->flush();
        if (!image)
            return std::unexpected(CaptureError::failed);
        return std::move(*image);
    }

    // The root's children, bottom to top, from its tree. With `layers`, every child's contents
    // are named and its shape asked in the same batch, and the root's background with them, so
    // that a composition needs no further round trip before its read; releaseLayers frees them.
    std::vector<TopLevel> topLevels(const xcb_query_tree_reply_t &tree, bool layers = false,
                                    RootBackground *background = nullptr)
    {
        xcb_connection_t *c = m_connection->xcb();
        std::vector<TopLevel> list;
        const xcb_window_t *children = xcb_query_tree_children(&tree);
        const int count = xcb_query_tree_children_length(&tree);
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
        std::vector<xcb_get_geometry_cookie_t> geometryCookies;
        const auto size = static_cast<std::size_t>(std::max(count, 0));
        std::vector<xcb_pixmap_t> pixmaps(size, XCB_NONE);
        std::vector<xcb_void_cookie_t> named(size);
        std::vector<std::optional<xcb_shape_get_rectangles_cookie_t>> shapes(size);
        for (int i = 0; i < count; ++i) {
            attributeCookies.push_back(xcb_get_window_attributes(c, children[i]));
            geometryCookies.push_back(xcb_get_geometry(c, children[i]));
            if (layers) {
                pixmaps[i] = xcb_generate_id(c);
                named[i] = xcb_composite_name_window_pixmap_checked(c, children[i], pixmaps[i]);
                if (m_shape)
                    shapes[i] = xcb_shape_get_rectangles(c, children[i], XCB_SHAPE_SK_BOUNDING);
            }
        }
        std::optional<xcb_get_property_cookie_t> backgroundCookie;
        std::optional<xcb_get_image_cookie_t> pixelCookie;
        if (layers && background) {
            if (const xcb_atom_t atom = m_connection->atom("_XROOTPMAP_ID"); atom != XCB_ATOM_NONE)
                backgroundCookie = m_connection->requestProperty(m_connection->root(), atom, XCB_ATOM_PIXMAP, 1);
            if (m_lastUncoveredPoint)
                pixelCookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->root(),
                                            std::int16_t(m_lastUncoveredPoint->first),
                                            std::int16_t(m_lastUncoveredPoint->second), 1, 1, ~0u);
        }
        for (int i = 0; i < count; ++i) { // bottom to top
            auto attributes = m_connection->reply(attributeCookies[i], xcb_get_window_attributes_reply);
            auto geometry = m_connection->reply(geometryCookies[i], xcb_get_geometry_reply);
            std::shared_ptr<xcb_shape_get_rectangles_reply_t> shape;
            if (shapes[i])
                shape = std::shared_ptr<xcb_shape_get_rectangles_reply_t>(
                    xcb_shape_get_rectangles_reply(c, *shapes[i], nullptr), std::free);
            const bool hasPixmap = layers && m_connection->check(named[i]).has_value();
            if (!attributes || !geometry) {
                if (hasPixmap)
                    xcb_free_pixmap(c, pixmaps[i]);
                continue; // gone meanwhile
            }
            const int border = (*geometry)->border_width;
            list.push_back(TopLevel{.window = children[i],
                                    .visual = (*attributes)->visual,
                                    .depth = (*geometry)->depth,
                                    .viewable = (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE,
                                    .inputOnly = (*attributes)->_class == XCB_WINDOW_CLASS_INPUT_ONLY,
                                    .x = (*geometry)->x,
                                    .y = (*geometry)->y,
                                    .width = (*geometry)->width + 2 * border,
                                    .height = (*geometry)->height + 2 * border,
                                    .border = border,
                                    .pixmap = hasPixmap ? pixmaps[i] : xcb_pixmap_t(XCB_NONE),
                                    .shape = std::move(shape)});
        }
        if (backgroundCookie)
            if (auto reply = m_connection->reply(*backgroundCookie, xcb_get_property_reply))
                if (const auto values = X11Property::leading32(**reply, XCB_ATOM_PIXMAP, 1))
                    background->pixmap = (*values)[0];
        if (pixelCookie) {
            auto reply = m_connection->reply(*pixelCookie, xcb_get_image_reply);
            const xcb_screen_t *screen = m_connection->screen();
            const auto format = pixelFormat(screen->root_visual, screen->root_depth);
            if (reply && format) {
                const QImage pixel =
                    x11Image(xcb_get_image_data(reply->get()), 1, 1, xcb_get_image_data_length(reply->get()), *format);
                if (!pixel.isNull()) {
                    background->point = m_lastUncoveredPoint;
                    background->pixel = pixel.pixel(0, 0);
                }
            }
        }
        return list;
    }

    // Frees the pixmaps topLevels named.
    void releaseLayers(const std::vector<TopLevel> &windows)
    {
        for (const TopLevel &window : windows)
            if (window.pixmap != XCB_NONE)
                xcb_free_pixmap(m_connection->xcb(), window.pixmap);
        m_connection->flush();
    }

    xcb_render_pictformat_t pictFormat(xcb_visualid_t visual) const
    {
        for (auto s = xcb_render_query_pict_formats_screens_iterator(m_pictFormats.get()); s.rem;
             xcb_render_pictscreen_next(&s))
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                    if (v.data->visual == visual)
                        return v.data->format;
        return 0;
    }

    // A display still, in one round trip where the last one could read the root as it shows
    // (no compositing manager, nothing excluded over the area): the monitors, the compositing
    // manager's selection, the cursor, the excluded windows' places and the root's pixels all
    // asked in one batch; the answers then prove the read stands. Otherwise, or when they do not,
    // two: the root's children first, then every child's attributes and geometry.
    CaptureResult<QImage> displayContent(const Platform::ContentFilter &filter,
                                         const Platform::StreamConfiguration &configuration)
    {
        xcb_connection_t *c = m_connection->xcb();
        const xcb_window_t root = m_connection->root();
        const xcb_screen_t *screen = m_connection->screen();
        const auto rootFormat = pixelFormat(screen->root_visual, screen->root_depth);
        if (!rootFormat)
            return std::unexpected(CaptureError::failed);

        // The excluded windows' top-levels (walked only the first time a window is seen).
        QSet<xcb_window_t> excludedClients;
        for (const std::uint32_t window : filter.excludedWindows)
            excludedClients.insert(window);
        for (const std::uint32_t window : exclusions())
            excludedClients.insert(window);
        std::vector<std::pair<xcb_window_t, xcb_window_t>> excludedFrames; // client, top-level
        for (const xcb_window_t window : excludedClients)
            if (const auto frame = topLevel(window))
                excludedFrames.emplace_back(window, *frame);

        std::optional<xcb_randr_get_monitors_cookie_t> monitorsCookie;
        if (m_extensions.randrMonitors)
            monitorsCookie = xcb_randr_get_monitors(c, root, 1);
        const auto ownerCookie = compositingCookie();
        std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorCookie;
        if (configuration.showsCursor && m_xfixes)
            cursorCookie = xcb_xfixes_get_cursor_image(c);

        // Where the last still's origin puts the area, read at once when it could be read plainly.
        const auto regionAt = [&](Point at) {
            Rect area = filter.display.frame;
            if (!configuration.sourceRect.isNull())
                area = configuration.sourceRect.offsetBy(area.minX(), area.minY());
            return pixelRect(area.offsetBy(at.x, at.y))
                .intersected({0, 0, screen->width_in_pixels, screen->height_in_pixels});
        };
        const PixelRect guessed = regionAt(m_lastDisplayOrigin);
        struct ExcludedPlace {
            xcb_query_tree_cookie_t tree;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
        };
        std::vector<ExcludedPlace> excludedPlaces;
        std::optional<PendingRead> early;
        std::optional<xcb_query_tree_cookie_t> treeCookie;
        if (m_lastDisplayPlain && !guessed.isEmpty()) {
            for (const auto &[client, frame] : excludedFrames)
                excludedPlaces.push_back(
                    {xcb_query_tree(c, frame), xcb_get_window_attributes(c, frame), xcb_get_geometry(c, frame)});
            early = requestRead(root, guessed, screen->root_visual);
        } else {
            treeCookie = xcb_query_tree(c, root);
        }

        X11RootState rootState;
        if (monitorsCookie)
            if (auto reply = m_connection->reply(*monitorsCookie, xcb_randr_get_monitors_reply))
                rootState.monitorList = X11RootState::monitorsFrom(**reply);
        const bool compositing = ownerCookie && answersCompositing(*ownerCookie);
        std::optional<X11Reply<xcb_xfixes_get_cursor_image_reply_t>> cursor;
        if (cursorCookie)
            if (auto reply = m_connection->reply(*cursorCookie, xcb_xfixes_get_cursor_image_reply))
                cursor = std::move(*reply);

        const Point at = rootState.origin();
        m_lastDisplayOrigin = at;
        const PixelRect region = regionAt(at);
        if (region.isEmpty()) {
            if (early)
                (void)takeRead(*early, *rootFormat);
            for (const ExcludedPlace &place : excludedPlaces)
                discardPlace(place.tree, place.attributes, place.geometry);
            if (treeCookie)
                (void)m_connection->reply(*treeCookie, xcb_query_tree_reply);
            return std::unexpected(CaptureError::displayNotFound);
        }

        if (early) {
            // Stands when nothing composites, the area is the one read, and every excluded
            // window is still a top-level that does not show over it.
            bool stands = !compositing && region == guessed;
            for (const ExcludedPlace &place : excludedPlaces) {
                auto tree = m_connection->reply(place.tree, xcb_query_tree_reply);
                auto attributes = m_connection->reply(place.attributes, xcb_get_window_attributes_reply);
                auto geometry = m_connection->reply(place.geometry, xcb_get_geometry_reply);
                if (!tree || (*tree)->parent != root) {
                    if (tree || attributes) // a gone window shows nowhere; a reparented one is walked again
                        stands = false;
                    continue;
                }
                if (!attributes || !geometry)
                    continue;
                const int border = (*geometry)->border_width;
                const PixelRect bounds{(*geometry)->x, (*geometry)->y, (*geometry)->width + 2 * border,
                                       (*geometry)->height + 2 * border};
                if ((*attributes)->map_state == XCB_MAP_STATE_VIEWABLE && !bounds.intersected(region).isEmpty())
                    stands = false;
            }
            auto image = takeRead(*early, *rootFormat);
            if (stands) {
                if (!image)
                    return std::unexpected(CaptureError::failed);
                return withCursor(std::move(*image), region, cursor);
            }
            treeCookie = xcb_query_tree(c, root);
        }

        auto tree = m_connection->reply(*treeCookie, xcb_query_tree_reply);
        RootBackground background;
        std::vector<TopLevel> windows = tree ? topLevels(**tree, m_render, &background) : std::vector<TopLevel>{};

        // A remembered top-level that is no longer a child of the root was replaced: walk again.
        QSet<xcb_window_t> excluded;
        for (const auto &[client, frame] : excludedFrames) {
            const bool listed =
                std::any_of(windows.begin(), windows.end(), [&](const TopLevel &w) { return w.window == frame; });
            if (listed) {
                excluded.insert(frame);
                continue;
            }
            m_places.forget(client);
            if (const auto again = topLevel(client))
                excluded.insert(*again);
        }
        const bool excludedOver = std::any_of(windows.begin(), windows.end(), [&](const TopLevel &w) {
            return w.viewable && excluded.contains(w.window)
                && !PixelRect{w.x, w.y, w.width, w.height}.intersected(region).isEmpty();
        });
        m_lastDisplayPlain = !compositing && !excludedOver;
        if (m_lastDisplayPlain) {
            releaseLayers(windows);
            auto image = read(root, region, *rootFormat, screen->root_visual);
            if (!image)
                return std::unexpected(CaptureError::failed);
            return withCursor(std::move(*image), region, cursor);
        }
        if (!m_render)
            return std::unexpected(CaptureError::unavailable);
        auto composed = composeNamed(region, windows, excluded, *rootFormat, background);
        releaseLayers(windows);
        if (composed)
            return withCursor(std::move(*composed), region, cursor);
        for (TopLevel &window : windows)
            window.pixmap = XCB_NONE;
        auto image = compose(region, windows, excluded, *rootFormat);
        if (!image)
            return std::unexpected(CaptureError::failed);
        return withCursor(std::move(*image), region, cursor);
    }

    // Asks who owns the compositing manager's selection of the screen; none without the atom.
    std::optional<xcb_get_selection_owner_cookie_t> compositingCookie()
    {
        const xcb_atom_t selection = m_connection->atom("_NET_WM_CM_S" + std::to_string(m_connection->screenNumber()));
        if (selection == XCB_ATOM_NONE)
            return std::nullopt;
        return xcb_get_selection_owner(m_connection->xcb(), selection);
    }

    bool answersCompositing(xcb_get_selection_owner_cookie_t cookie)
    {
        auto owner = m_connection->reply(cookie, xcb_get_selection_owner_reply);
        return owner && (*owner)->owner != XCB_WINDOW_NONE;
    }

    // Takes the answers of a place asked and not needed, so none is left queued.
    void discardPlace(xcb_query_tree_cookie_t tree, xcb_get_window_attributes_cookie_t attributes,
                      xcb_get_geometry_cookie_t geometry)
    {
        (void)m_connection->reply(tree, xcb_query_tree_reply);
        (void)m_connection->reply(attributes, xcb_get_window_attributes_reply);
        (void)m_connection->reply(geometry, xcb_get_geometry_reply);
    }

    // The pointer's cursor drawn where it shows, when the configuration asked for it (its image
    // was asked with the still): the server leaves it out of every read.
    QImage withCursor(QImage image, PixelRect region,
                      const std::optional<X11Reply<xcb_xfixes_get_cursor_image_reply_t>> &cursor)
    {
        if (!cursor || (*cursor)->width == 0 || (*cursor)->height == 0)
            return image;
        const auto *reply = cursor->get();
        const std::uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
        if (xcb_xfixes_get_cursor_image_cursor_image_length(reply) < int(reply->width) * reply->height)
            return image;
        // Premultiplied ARGB, one 32-bit value per pixel.
        const QImage shape(reinterpret_cast<const uchar *>(pixels), reply->width, reply->height, reply->width * 4,
                           QImage::Format_ARGB32_Premultiplied);
        const QPoint at(reply->x - reply->xhot - region.x, reply->y - reply->yhot - region.y);
        if (!QRect(at, shape.size()).intersects(image.rect()))
            return image;
        QPainter painter(&image);
        painter.drawImage(at, shape);
        painter.end();
        return image;
    }

    // Where a composition is drawn: a 32-bit pixmap over a shared segment where the server makes
    // them, whose pixels become the image as they are (opaque, since the background covers it
    // all), else a pixmap of the root's depth, read back.
    struct Canvas {
        xcb_pixmap_t pixmap = XCB_NONE;
        xcb_render_picture_t picture = XCB_NONE;
        std::shared_ptr<X11SharedSegment> segment;
    };

    Canvas makeCanvas(PixelRect region, xcb_render_pictformat_t rootPict)
    {
        xcb_connection_t *c = m_connection->xcb();
        Canvas canvas{.pixmap = xcb_generate_id(c), .picture = xcb_generate_id(c)};
        if (m_opaqueTarget)
            canvas.segment = takeSegment(std::size_t(region.width) * std::size_t(region.height) * 4);
        if (canvas.segment) {
            xcb_shm_create_pixmap(c, canvas.pixmap, m_connection->root(), std::uint16_t(region.width),
                                  std::uint16_t(region.height), 32, canvas.segment->id, 0);
            xcb_render_create_picture(c, canvas.picture, canvas.pixmap, m_opaqueTarget, 0, nullptr);
        } else {
            xcb_create_pixmap(c, m_connection->screen()->root_depth, canvas.pixmap, m_connection->root(),
                              std::uint16_t(region.width), std::uint16_t(region.height));
            xcb_render_create_picture(c, canvas.picture, canvas.pixmap, rootPict, 0, nullptr);
        }
        return canvas;
    }

    // The drawing as an image; the canvas is freed.
    std::optional<QImage> takeCanvas(const Canvas &canvas, PixelRect region, const X11PixelFormat &rootFormat)
    {
        xcb_connection_t *c = m_connection->xcb();
        std::optional<QImage> image;
        if (canvas.segment) {
            xcb_render_free_picture(c, canvas.picture);
            xcb_free_pixmap(c, canvas.pixmap);
            // Drawn once a later request is answered.
            if (m_connection->reply(xcb_get_input_focus(c), xcb_get_input_focus_reply)) {
                X11PixelFormat drawn;
                drawn.depth = 32;
                QImage wrapped =
                    X11SegmentPool::wrap(canvas.segment, region.width, region.height, region.width * 4, drawn, true);
                if (!wrapped.isNull())
                    image = std::move(wrapped);
            }
        } else {
            image = read(canvas.pixmap, {0, 0, region.width, region.height}, rootFormat,
                         m_connection->screen()->root_visual);
            xcb_render_free_picture(c, canvas.picture);
            xcb_free_pixmap(c, canvas.pixmap);
        }
        m_connection->flush();
        return image;
    }

    // As compose, from the pixmaps, shapes and background asked with the top-levels' places: the
    // composition and its read go out in one batch. Nothing when the background's pixmap would
    // not serve (gone, or of another depth) or no pixel of the root is known uncovered: compose
    // then finds them itself.
    std::optional<QImage> composeNamed(PixelRect region, const std::vector<TopLevel> &windows,
                                       const QSet<xcb_window_t> &excluded, const X11PixelFormat &rootFormat,
                                       const RootBackground &background)
    {
        xcb_connection_t *c = m_connection->xcb();
        const xcb_screen_t *screen = m_connection->screen();
        const xcb_render_pictformat_t rootPict = pictFormat(screen->root_visual);
        if (rootPict == 0)
            return std::nullopt;
        const auto uncovered = [&](int x, int y) {
            return std::none_of(windows.begin(), windows.end(),
                                [&](const TopLevel &w) { return !excluded.contains(w.window) && w.mayCover(x, y); });
        };
        const bool colour = !background.pixmap && background.pixel && background.point
            && uncovered(background.point->first, background.point->second);
        if (!background.pixmap && !colour)
            return std::nullopt;

        const Canvas drawing = makeCanvas(region, rootPict);
        const xcb_render_picture_t canvas = drawing.picture;
        std::optional<xcb_void_cookie_t> backgroundPicture;
        if (background.pixmap) {
            const xcb_render_picture_t source = xcb_generate_id(c);
            backgroundPicture = xcb_render_create_picture_checked(c, source, *background.pixmap, rootPict, 0, nullptr);
            xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, canvas, std::int16_t(region.x),
                                 std::int16_t(region.y), 0, 0, 0, 0, std::uint16_t(region.width),
                                 std::uint16_t(region.height));
            xcb_render_free_picture(c, source);
        } else {
            const QRgb rgb = *background.pixel;
            const xcb_render_color_t fill{std::uint16_t(qRed(rgb) * 257), std::uint16_t(qGreen(rgb) * 257),
                                          std::uint16_t(qBlue(rgb) * 257), 0xffff};
            const xcb_rectangle_t all{0, 0, std::uint16_t(region.width), std::uint16_t(region.height)};
            xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, canvas, fill, 1, &all);
        }
        for (const TopLevel &window : windows) {
            if (window.pixmap == XCB_NONE || !window.viewable || window.inputOnly || excluded.contains(window.window))
                continue;
            if (PixelRect{window.x, window.y, window.width, window.height}.intersected(region).isEmpty())
                continue;
            const xcb_render_pictformat_t format = pictFormat(window.visual);
            if (format == 0)
                continue;
            const xcb_render_picture_t source = xcb_generate_id(c);
            xcb_render_create_picture(c, source, window.pixmap, format, 0, nullptr);
            const int dx = window.x - region.x;
            const int dy = window.y - region.y;
            if (window.shape)
                clipToShape(canvas, window, dx, dy, *window.shape);
            xcb_render_composite(c, window.depth == 32 ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, source,
                                 XCB_NONE, canvas, 0, 0, 0, 0, std::int16_t(dx), std::int16_t(dy),
                                 std::uint16_t(window.width), std::uint16_t(window.height));
            const std::uint32_t none = XCB_NONE;
            xcb_render_change_picture(c, canvas, XCB_RENDER_CP_CLIP_MASK, &none);
            xcb_render_free_picture(c, source);
        }
        auto image = takeCanvas(drawing, region, rootFormat);
        // Answered already, with the read that followed it.
        if (backgroundPicture && !m_connection->check(*backgroundPicture))
            return std::nullopt;
        return image;
    }

    // The display as the server would show it without a compositing manager and without the
    // excluded windows: background, then every other viewable top-level from the bottom up.
    std::optional<QImage> compose(PixelRect region, const std::vector<TopLevel> &windows,
                                  const QSet<xcb_window_t> &excluded, const X11PixelFormat &rootFormat)
    {
        xcb_connection_t *c = m_connection->xcb();
        const xcb_screen_t *screen = m_connection->screen();
        const xcb_render_pictformat_t rootPict = pictFormat(screen->root_visual);
        if (rootPict == 0)
            return std::nullopt;
        const Canvas drawing = makeCanvas(region, rootPict);
        const xcb_render_picture_t canvas = drawing.picture;

        paintBackground(canvas, region, windows, excluded, rootPict);

        // Every window's pixmap and shape asked in one batch; a pixmap that could not be named
        // (the window unmapped meanwhile) leaves its window out.
        struct Layer {
            const TopLevel *window = nullptr;
            xcb_render_pictformat_t format = 0;
            xcb_pixmap_t pixmap = XCB_NONE;
            xcb_void_cookie_t named{};
            std::optional<xcb_shape_get_rectangles_cookie_t> shape;
        };
        std::vector<Layer> layers;
        for (const TopLevel &window : windows) {
            if (!window.viewable || window.inputOnly || excluded.contains(window.window))
                continue;
            const PixelRect bounds{window.x, window.y, window.width, window.height};
            if (bounds.intersected(region).isEmpty())
                continue;
            const xcb_render_pictformat_t format = pictFormat(window.visual);
            if (format == 0)
                continue;
            Layer layer{.window = &window, .format = format, .pixmap = xcb_generate_id(c)};
            layer.named = xcb_composite_name_window_pixmap_checked(c, window.window, layer.pixmap);
            if (m_shape)
                layer.shape = xcb_shape_get_rectangles(c, window.window, XCB_SHAPE_SK_BOUNDING);
            layers.push_back(layer);
        }
        for (const Layer &layer : layers) {
            const TopLevel &window = *layer.window;
            X11Result<X11Reply<xcb_shape_get_rectangles_reply_t>> shape = std::unexpected(X11Error{});
            if (layer.shape)
                shape = m_connection->reply(*layer.shape, xcb_shape_get_rectangles_reply);
            if (!m_connection->check(layer.named))
                continue; // unmapped meanwhile
            const xcb_render_picture_t source = xcb_generate_id(c);
            xcb_render_create_picture(c, source, layer.pixmap, layer.format, 0, nullptr);
            const int dx = window.x - region.x;
            const int dy = window.y - region.y;
            if (shape)
                clipToShape(canvas, window, dx, dy, **shape);
            xcb_render_composite(c, window.depth == 32 ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, source,
                                 XCB_NONE, canvas, 0, 0, 0, 0, std::int16_t(dx), std::int16_t(dy),
                                 std::uint16_t(window.width), std::uint16_t(window.height));
            const std::uint32_t none = XCB_NONE;
            xcb_render_change_picture(c, canvas, XCB_RENDER_CP_CLIP_MASK, &none);
            xcb_render_free_picture(c, source);
            xcb_free_pixmap(c, layer.pixmap);
        }
        return takeCanvas(drawing, region, rootFormat);
    }

    // Clips the canvas to a window's bounding shape, as its rectangles answer.
    void clipToShape(xcb_render_picture_t canvas, const TopLevel &window, int dx, int dy,
                     const xcb_shape_get_rectangles_reply_t &shape)
    {
        const int count = xcb_shape_get_rectangles_rectangles_length(&shape);
        const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(&shape);
        // Shape rectangles are relative to the window's origin, inside its border.
        xcb_render_set_picture_clip_rectangles(m_connection->xcb(), canvas, std::int16_t(dx + window.border),
                                               std::int16_t(dy + window.border), std::uint32_t(count), rectangles);
    }

    void paintBackground(xcb_render_picture_t canvas, PixelRect region, const std::vector<TopLevel> &windows,
                         const QSet<xcb_window_t> &excluded, xcb_render_pictformat_t rootPict)
    {
        xcb_connection_t *c = m_connection->xcb();
        const xcb_atom_t rootPixmapAtom = m_connection->atom("_XROOTPMAP_ID");
        if (rootPixmapAtom != XCB_ATOM_NONE) {
            auto values = m_connection->property32(m_connection->root(), rootPixmapAtom, XCB_ATOM_PIXMAP);
            if (values && !values->empty()) {
                const xcb_pixmap_t background = values->front();
                // A stale id (its owner went away) answers with an error: then try the next way.
                auto geometry = m_connection->reply(xcb_get_geometry(c, background), xcb_get_geometry_reply);
                if (geometry && (*geometry)->depth == m_connection->screen()->root_depth) {
                    const xcb_render_picture_t source = xcb_generate_id(c);
                    xcb_render_create_picture(c, source, background, rootPict, 0, nullptr);
                    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, canvas, std::int16_t(region.x),
                                         std::int16_t(region.y), 0, 0, 0, 0, std::uint16_t(region.width),
                                         std::uint16_t(region.height));
                    xcb_render_free_picture(c, source);
                    return;
                }
            }
        }
        xcb_render_color_t color{0, 0, 0, 0xffff};
        if (const auto pixel = uncoveredRootPixel(region, windows, excluded))
            color = *pixel;
        const xcb_rectangle_t all{0, 0, std::uint16_t(region.width), std::uint16_t(region.height)};
        xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, canvas, color, 1, &all);
    }

    // The colour of one root pixel in the region that no viewable window covers or comes near (a
    // compositing manager's shadow there is not the desktop). The excluded windows (our overlays,
    // which stay mapped while hidden) do not count.
    std::optional<xcb_render_color_t> uncoveredRootPixel(PixelRect region, const std::vector<TopLevel> &windows,
                                                         const QSet<xcb_window_t> &excluded)
    {
        auto point = uncoveredRootPoint(region, windows, excluded);
        if (!point)
            point = rootPointUnderClearWindows(region, windows, excluded);
        if (!point)
            return std::nullopt;
        m_lastUncoveredPoint = point;
        const auto [x, y] = *point;
        const xcb_screen_t *screen = m_connection->screen();
        const auto format = pixelFormat(screen->root_visual, screen->root_depth);
        if (!format)
            return std::nullopt;
        auto reply =
            m_connection->reply(xcb_get_image(m_connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->root(),
                                              std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                xcb_get_image_reply);
        if (!reply)
            return std::nullopt;
        const QImage pixel =
            x11Image(xcb_get_image_data(reply->get()), 1, 1, xcb_get_image_data_length(reply->get()), *format);
        if (pixel.isNull())
            return std::nullopt;
        const QRgb rgb = pixel.pixel(0, 0);
        return xcb_render_color_t{std::uint16_t(qRed(rgb) * 257), std::uint16_t(qGreen(rgb) * 257),
                                  std::uint16_t(qBlue(rgb) * 257), 0xffff};
    }

    // Where every point is covered, the first point of the grid over which only 32-bit windows
    // draw, each of them fully transparent there (a stage panel shown under a compositing
    // manager spans its monitor, unshaped, clear but for the window it shows).
    std::optional<std::pair<int, int>> rootPointUnderClearWindows(PixelRect region,
                                                                  const std::vector<TopLevel> &windows,
                                                                  const QSet<xcb_window_t> &excluded)
    {
        const int steps = 8;
        for (int j = 0; j <= steps; ++j) {
            for (int i = 0; i <= steps; ++i) {
                const int x = region.x + std::min(region.width - 1, region.width * i / steps);
                const int y = region.y + std::min(region.height - 1, region.height * j / steps);
                std::vector<const TopLevel *> over;
                bool opaque = false;
                for (const TopLevel &w : windows) {
                    if (excluded.contains(w.window) || !w.mayCover(x, y))
                        continue;
                    if (w.depth != 32) {
                        opaque = true;
                        break;
                    }
                    over.push_back(&w);
                }
                if (opaque)
                    continue;
                const bool clear = std::all_of(over.begin(), over.end(), [&](const TopLevel *w) {
                    return windowAlphaAt(*w, x - w->x - w->border, y - w->y - w->border) == 0;
                });
                if (clear)
                    return std::pair{x, y};
            }
        }
        return std::nullopt;
    }

    // The alpha of a 32-bit window's pixel (window coordinates); nothing when it cannot be read.
    std::optional<int> windowAlphaAt(const TopLevel &window, int x, int y)
    {
        const auto format = pixelFormat(window.visual, window.depth);
        if (!format || x < 0 || y < 0)
            return std::nullopt;
        auto reply = m_connection->reply(xcb_get_image(m_connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, window.window,
                                                       std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                         xcb_get_image_reply);
        if (!reply)
            return std::nullopt;
        const QImage pixel =
            x11Image(xcb_get_image_data(reply->get()), 1, 1, xcb_get_image_data_length(reply->get()), *format);
        if (pixel.isNull() || !pixel.hasAlphaChannel())
            return std::nullopt;
        return qAlpha(pixel.pixel(0, 0));
    }

    // The first point of a grid over the region that no viewable window covers or comes near.
    static std::optional<std::pair<int, int>> uncoveredRootPoint(PixelRect region, const std::vector<TopLevel> &windows,
                                                                 const QSet<xcb_window_t> &excluded)
    {
        const auto covered = [&](int x, int y) {
            return std::any_of(windows.begin(), windows.end(), [&](const TopLevel &w) {
                return !excluded.contains(w.window) && w.mayCover(x, y, x11ShadowReach);
            });
        };
        const int steps = 32;
        for (int j = 0; j <= steps; ++j) {
            for (int i = 0; i <= steps; ++i) {
                const int x = region.x + std::min(region.width - 1, region.width * i / steps);
                const int y = region.y + std::min(region.height - 1, region.height * j / steps);
                if (!covered(x, y))
                    return std::pair{x, y};
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<X11Connection> m_connection;
    QString m_displayName;
    QHash<xcb_atom_t, QString> m_monitorNames;
    const Platform::CaptureExclusions *m_exclusions;
    std::unique_ptr<X11WindowServer> m_windowServer;
    X11Extensions m_extensions;
    // Only this session's thread touches them: its stills read them, its connection's events
    // (taken on the same thread) keep them.
    X11StillPlaces m_places;
    std::chrono::milliseconds m_idleRelease;
    bool m_composite = false;
    bool m_shm = false;
    bool m_render = false;
    bool m_shape = false;
    bool m_xfixes = false;
    bool m_redirected = false;
    // The last display still read the root as it shows (no composition), and the monitors'
    // origin it found.
    bool m_lastDisplayPlain = true;
    Point m_lastDisplayOrigin{0, 0};
    // A root pixel the last composition found no window over: its colour is asked with the next
    // composition's places.
    std::optional<std::pair<int, int>> m_lastUncoveredPoint;
    X11Reply<xcb_render_query_pict_formats_reply_t> m_pictFormats;
    std::unique_ptr<X11SegmentPool> m_segments;
    // Screen-sized segments the warm-up makes, and how many it has made: one for a display still,
    // one for a still beside it while an earlier image still holds the first.
    static constexpr std::size_t warmSegmentCount = 2;
    // The shared memory a session keeps at most, in screens' worth.
    static constexpr std::size_t pooledScreens = 4;

    // What of a window's area (root coordinates) can be on a screen: all of a window no larger
    // than the screen; of a larger one the part on the screen, or a screen's size from its top
    // left where none is.
    PixelRect onScreen(PixelRect area) const
    {
        const xcb_screen_t *screen = m_connection->screen();
        const int width = screen->width_in_pixels, height = screen->height_in_pixels;
        if (area.width <= width && area.height <= height)
            return area;
        if (const PixelRect shown = area.intersected({0, 0, width, height}); !shown.isEmpty())
            return shown;
        return {area.x, area.y, std::min(area.width, width), std::min(area.height, height)};
    }

    std::size_t screenBytes() const
    {
        const xcb_screen_t *screen = m_connection->screen();
        return std::size_t(screen->width_in_pixels) * screen->height_in_pixels * 4;
    }
    std::size_t m_warmSegments = 0;
    // The picture format of the opaque shared pixmaps reads go through; 0: read with GetImage.
    xcb_render_pictformat_t m_opaqueTarget = 0;
};

// The worker threads: a fixed few, each with a session (and a connection) of its own, taking
// jobs from two shared queues, user-initiated first, so that a window still and a display still
// asked together run side by side. A job gets a session, or none when the workers stop before
// the job ran.
class X11ScreenCapture::Worker {
public:
    using Job = std::function<void(X11CaptureSession *)>;
    static constexpr int threadCount = 2;

    ~Worker()
    {
        for (const int wake : m_wakes)
            ::close(wake);
    }

    bool start(QString displayName, bool useSharedMemory, std::chrono::milliseconds idleRelease,
               const Platform::CaptureExclusions *exclusions)
    {
        for (int i = 0; i < threadCount; ++i) {
            const int wake = ::eventfd(0, EFD_CLOEXEC);
            if (wake < 0) {
                stop();
                return false;
            }
            m_wakes.push_back(wake);
        }
        m_idle.assign(std::size_t(threadCount), false);
        for (int i = 0; i < threadCount; ++i) {
            std::promise<bool> ready;
            auto started = ready.get_future();
            m_threads.emplace_back(
                [this, displayName, useSharedMemory, idleRelease, exclusions, i, ready = std::move(ready)]() mutable {
                    auto connection = X11Connection::connect(displayName);
                    if (!connection) {
                        ready.set_value(false);
                        return;
                    }
                    X11CaptureSession session(std::move(*connection), displayName, useSharedMemory, idleRelease,
                                              exclusions);
                    m_available = session.composite();
                    ready.set_value(true);
                    run(session, std::size_t(i));
                });
            if (!started.get()) {
                stop();
                return false;
            }
        }
        return true;
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        for (const int wake : m_wakes)
            signal(wake);
        for (auto &thread : m_threads)
            if (thread.joinable())
                thread.join();
        // Whatever is still queued ends as cancelled.
        std::deque<Job> left;
        {
            std::lock_guard lock(m_mutex);
            left = std::move(m_high);
            for (auto &job : m_low)
                left.push_back(std::move(job));
            m_low.clear();
        }
        for (auto &job : left)
            job(nullptr);
    }

    // False once stopping: the job is not taken.
    bool enqueue(Platform::CapturePriority priority, Job job)
    {
        int wake = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            (priority == Platform::CapturePriority::userInitiated ? m_high : m_low).push_back(std::move(job));
            // One idle thread takes it; a busy one looks at the queues once its job is done.
            const auto idle = std::find(m_idle.begin(), m_idle.end(), true);
            if (idle != m_idle.end()) {
                *idle = false;
                wake = m_wakes[std::size_t(idle - m_idle.begin())];
            }
        }
        if (wake >= 0)
            signal(wake);
        return true;
    }

    bool isAvailable() const { return m_available; }

private:
    static void signal(int wake)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
    }

    void run(X11CaptureSession &session, std::size_t index)
    {
        bool warming = true;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                if (m_stopping)
                    return;
                if (m_high.empty() && m_low.empty()) {
                    // The session's warm-up goes on while no job waits; then it takes its
                    // connection's events until a job or the stop wakes it.
                    m_idle[index] = !warming;
                    lock.unlock();
                    if (warming)
                        warming = session.warmUpStep();
                    else
                        session.idle(m_wakes[index]);
                    continue;
                }
                m_idle[index] = false;
                auto &queue = m_high.empty() ? m_low : m_high;
                job = std::move(queue.front());
                queue.pop_front();
            }
            job(&session);
        }
    }

    std::mutex m_mutex;
    // One eventfd a thread, signalled when it is given a job or the workers stop, and which
    // threads wait on theirs (under m_mutex).
    std::vector<int> m_wakes;
    std::vector<bool> m_idle;
    std::deque<Job> m_high;
    std::deque<Job> m_low;
    bool m_stopping = false;
    std::atomic<bool> m_available{false};
    std::vector<std::thread> m_threads;
};

namespace {

// Runs work on the worker and brings its answer back to the main thread.
template <typename T>
QCoro::Task<CaptureResult<T>> onWorker(std::shared_ptr<X11ScreenCapture::Worker> worker, QObject *context,
                                       Platform::CapturePriority priority, std::stop_token token,
                                       std::function<CaptureResult<T>(X11CaptureSession &)> work)
{
    if (token.stop_requested())
        co_return std::unexpected(CaptureError::cancelled);
    if (!worker)
        co_return std::unexpected(CaptureError::unavailable);
    Completion<CaptureResult<T>> done;
    QPointer<QObject> main(context);
    const bool taken = worker->enqueue(priority, [done, main, token, work](X11CaptureSession *session) {
        CaptureResult<T> result = std::unexpected(CaptureError::cancelled);
        if (session && !token.stop_requested())
            result = work(*session);
        // The answer goes to the capture's context on the main thread; stop() delivers whatever
        // is still on its way there, so no waiter is left behind when the capture goes, even
        // when the event loop never turns again.
        QObject *target = main ? main.data() : QCoreApplication::instance();
        if (target)
            QMetaObject::invokeMethod(
                target, [done, result]() mutable { done.resolve(std::move(result)); }, Qt::QueuedConnection);
    });
    if (!taken)
        co_return std::unexpected(CaptureError::cancelled);
    co_return co_await done;
}

} // namespace

X11ScreenCapture::X11ScreenCapture(Options options, const Platform::CaptureExclusions *exclusions)
    : m_options(std::move(options))
    , m_exclusions(exclusions)
    , m_mainContext(std::make_unique<QObject>())
{
}

X11ScreenCapture::~X11ScreenCapture() { stop(); }

bool X11ScreenCapture::start()
{
    if (m_worker)
        return true;
    auto worker = std::make_shared<Worker>();
    if (!worker->start(m_options.displayName, m_options.useSharedMemory, m_options.idleRelease, m_exclusions))
        return false;
    m_worker = std::move(worker);
    return true;
}

void X11ScreenCapture::stop()
{
    if (auto worker = std::exchange(m_worker, nullptr)) {
        // Every job has ended once the worker has; their answers wait in the context's queue.
        worker->stop();
        QCoreApplication::sendPostedEvents(m_mainContext.get(), QEvent::MetaCall);
    }
}

bool X11ScreenCapture::isAvailable() const { return m_worker && m_worker->isAvailable(); }

QCoro::Task<CaptureResult<Platform::ShareableContent>> X11ScreenCapture::shareableContent(std::stop_token token)
{
    return onWorker<Platform::ShareableContent>(m_worker, m_mainContext.get(), Platform::CapturePriority::userInitiated,
                                                std::move(token),
                                                [](X11CaptureSession &session) { return session.listing(); });
}

QCoro::Task<CaptureResult<QImage>> X11ScreenCapture::captureImage(Platform::ContentFilter filter,
                                                                  Platform::StreamConfiguration configuration,
                                                                  Platform::CapturePriority priority,
                                                                  std::stop_token token)
{
    return onWorker<QImage>(
        m_worker, m_mainContext.get(), priority, std::move(token),
        [filter, configuration](X11CaptureSession &session) { return session.still(filter, configuration); });
}

QCoro::Task<std::optional<QList<Platform::WindowServerWindow>>>
X11ScreenCapture::copyWindowList(std::uint32_t options, std::uint32_t relativeToWindow)
{
    using List = std::optional<QList<Platform::WindowServerWindow>>;
    auto reading = onWorker<List>(m_worker, m_mainContext.get(), Platform::CapturePriority::userInitiated, {},
                                  [options, relativeToWindow](X11CaptureSession &session) -> CaptureResult<List> {
                                      return session.windowList(options, relativeToWindow);
                                  });
    auto result = co_await reading;
    co_return result ? std::move(*result) : std::nullopt;
}

QCoro::Task<CaptureResult<Platform::ScreenshotOutput>>
X11ScreenCapture::captureScreenshot(Platform::ContentFilter, Platform::ScreenshotConfiguration,
                                    Platform::CapturePriority, std::stop_token)
{
    co_return std::unexpected(CaptureError::unavailable);
}

bool X11ScreenCapture::compositeAvailable(const QString &displayName)
{
    auto connection = X11Connection::connect(displayName);
    return connection && compositeAvailable(**connection);
}

bool X11ScreenCapture::compositeAvailable(X11Connection &connection)
{
    xcb_connection_t *c = connection.xcb();
    const auto *data = xcb_get_extension_data(c, &xcb_composite_id);
    if (!data || !data->present)
        return false;
    auto version = connection.reply(xcb_composite_query_version(c, 0, 4), xcb_composite_query_version_reply);
    return version && ((*version)->major_version > 0 || (*version)->minor_version >= 2);
}

std::unique_ptr<X11DisplayStills> X11DisplayStills::open(const QString &displayName, bool useSharedMemory,
                                                         const Platform::CaptureExclusions *exclusions)
{
    auto connection = X11Connection::connect(displayName);
    if (!connection)
        return nullptr;
    auto session = std::make_unique<X11CaptureSession>(std::move(*connection), displayName, useSharedMemory,
                                                       X11ScreenCapture::Options{}.idleRelease, exclusions);
    while (session->warmUpStep()) {}
    return std::unique_ptr<X11DisplayStills>(new X11DisplayStills(std::move(session)));
}

X11DisplayStills::X11DisplayStills(std::unique_ptr<X11CaptureSession> session)
    : m_session(std::move(session))
{
}

X11DisplayStills::~X11DisplayStills() = default;

Platform::CaptureResult<QImage> X11DisplayStills::capture(const Platform::ContentFilter &filter,
                                                          const Platform::StreamConfiguration &configuration)
{
    return m_session->still(filter, configuration);
}

} // namespace Vorazar
