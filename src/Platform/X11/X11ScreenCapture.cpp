#include "Platform/X11/X11ScreenCapture.h"

#include "Platform/CaptureCanvas.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11PixelFormat.h"
#include "Platform/X11/X11WindowServer.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WindowTraits.h"
#include "Shared/Completion.h"

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace Vorazar {

using Platform::CaptureError;
using Platform::CaptureResult;

namespace {

namespace Root = X11RootField;
namespace Field = X11WindowField;

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    PixelRect intersected(const PixelRect &o) const
    {
        const int left = std::max(x, o.x), top = std::max(y, o.y);
        const int right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
        return {left, top, right - left, bottom - top};
    }
};

PixelRect pixelRect(Rect r)
{
    const int left = int(std::floor(r.minX())), top = int(std::floor(r.minY()));
    return {left, top, int(std::ceil(r.maxX())) - left, int(std::ceil(r.maxY())) - top};
}

// A top-level window (a child of the root) as read for a composition.
struct TopLevel {
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_visualid_t visual = 0;
    std::uint8_t depth = 0;
    bool viewable = false;
    bool inputOnly = false;
    int x = 0;   // outer top-left, border included
    int y = 0;
    int width = 0;   // border included
    int height = 0;
    int border = 0;
};

} // namespace

// Everything that runs on the worker thread, with its own connection.
class X11CaptureSession {
public:
    X11CaptureSession(std::unique_ptr<X11Connection> connection, QString displayName, bool useSharedMemory,
                      const Platform::CaptureExclusions *exclusions)
        : m_connection(std::move(connection)), m_displayName(std::move(displayName)), m_exclusions(exclusions)
    {
        xcb_connection_t *c = m_connection->xcb();
        m_extensions = X11Extensions::probe(*m_connection);
        for (auto *id : {&xcb_composite_id, &xcb_shm_id, &xcb_render_id, &xcb_shape_id})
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
        m_shape = present(&xcb_shape_id);
        if (present(&xcb_render_id)) {
            if (auto v = m_connection->reply(xcb_render_query_version(c, 0, 11), xcb_render_query_version_reply))
                m_render = true;
            if (m_render)
                m_pictFormats = m_connection->reply(xcb_render_query_pict_formats(c), xcb_render_query_pict_formats_reply)
                                    .value_or(nullptr);
            m_render = m_pictFormats != nullptr;
        }
    }

    ~X11CaptureSession() { releaseSegment(); }

    // Makes the shared segment a whole screen needs and touches its pages, so the first display
    // still does not wait for the server to attach it or for fresh memory to be mapped in.
    void warmUp()
    {
        const xcb_screen_t *screen = m_connection->screen();
        const std::size_t bytes = std::size_t(screen->width_in_pixels) * screen->height_in_pixels * 4;
        if (m_shm && ensureSegment(bytes))
            std::memset(m_address, 0, m_segmentSize);
    }

    bool composite() const { return m_composite; }

    CaptureResult<Platform::ShareableContent> listing()
    {
        X11StateReader reader(*m_connection, m_extensions);
        const X11RootState root = reader.readRoot(Root::clientList | Root::stacking | Root::monitors);
        if (!m_connection->isConnected())
            return std::unexpected(CaptureError::failed);
        std::vector<xcb_window_t> order = root.stackingFrontToBack.value_or(std::vector<xcb_window_t>{});
        std::erase_if(order, [&](xcb_window_t w) { return !root.isClient(w); });
        if (root.clients)
            for (const xcb_window_t client : *root.clients)
                if (std::find(order.begin(), order.end(), client) == order.end())
                    order.push_back(client);
        const auto snapshot = reader.read(0, order, Field::geometry | Field::title | Field::state | Field::windowType
                                                        | Field::owner);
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
                                                         .layer = X11WindowTraits::layer(*m_connection->ewmh(), window)};
        }
        for (const X11Monitor &monitor : root.monitorList)
            content.displays << Platform::ShareableDisplay{
                .displayID = monitor.outputs.empty() ? std::uint32_t(monitor.name) : monitor.outputs.front(),
                .frame = monitor.frame.offsetBy(-origin.x, -origin.y),
                .scale = 1};
        if (content.displays.isEmpty()) {
            const xcb_screen_t *screen = m_connection->screen();
            content.displays << Platform::ShareableDisplay{.displayID = 0,
                                                           .frame = {0, 0, double(screen->width_in_pixels),
                                                                     double(screen->height_in_pixels)},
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

    CaptureResult<QImage> still(const Platform::ContentFilter &filter, const Platform::StreamConfiguration &configuration)
    {
        if (!m_composite)
            return std::unexpected(CaptureError::unavailable);
        redirectOnce();
        auto content = filter.kind == Platform::ContentFilter::Kind::window ? windowContent(filter)
                                                                            : displayContent(filter, configuration);
        if (!content)
            return std::unexpected(content.error());
        // A display still has its source rectangle applied already.
        Platform::StreamConfiguration rest = configuration;
        if (filter.kind == Platform::ContentFilter::Kind::display)
            rest.sourceRect = Rect::null();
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

    Point origin()
    {
        X11StateReader reader(*m_connection, m_extensions);
        return reader.readRoot(Root::monitors).origin();
    }

    // The window's ancestor that is a child of the root: the window manager's frame.
    std::optional<xcb_window_t> topLevel(xcb_window_t window) const
    {
        xcb_connection_t *c = m_connection->xcb();
        for (int depth = 0; depth < 16; ++depth) {
            auto tree = m_connection->reply(xcb_query_tree(c, window), xcb_query_tree_reply);
            if (!tree)
                return std::nullopt;
            if ((*tree)->parent == m_connection->root() || (*tree)->parent == XCB_WINDOW_NONE)
                return window;
            window = (*tree)->parent;
        }
        return std::nullopt;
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

    // Reads part of a drawable: through the shared segment when there is one, else GetImage.
    std::optional<QImage> read(xcb_drawable_t drawable, PixelRect area, const X11PixelFormat &format)
    {
        xcb_connection_t *c = m_connection->xcb();
        const std::size_t bytes = std::size_t(area.width) * area.height * 4;
        if (m_shm && ensureSegment(bytes)) {
            auto reply = m_connection->reply(xcb_shm_get_image(c, drawable, area.x, area.y, area.width, area.height,
                                                               ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
                                             xcb_shm_get_image_reply);
            if (reply && (*reply)->size > 0) {
                const int bytesPerLine = int((*reply)->size / std::uint32_t(area.height));
                QImage image = x11Image(static_cast<const std::uint8_t *>(m_address), area.width, area.height,
                                        bytesPerLine, format);
                if (!image.isNull())
                    return image;
            }
            if (!reply)
                return std::nullopt;
        }
        auto reply = m_connection->reply(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, area.x, area.y,
                                                       area.width, area.height, ~0u),
                                         xcb_get_image_reply);
        if (!reply)
            return std::nullopt;
        const int length = xcb_get_image_data_length(reply->get());
        QImage image = x11Image(xcb_get_image_data(reply->get()), area.width, area.height, length / area.height, format);
        if (image.isNull())
            return std::nullopt;
        return image;
    }

    bool ensureSegment(std::size_t bytes)
    {
        if (m_address && m_segmentSize >= bytes)
            return true;
        releaseSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            m_shm = false;
            return false;
        }
        void *address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void *>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            m_shm = false;
            return false;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(m_connection->xcb());
        const bool attached = m_connection->check(xcb_shm_attach_checked(m_connection->xcb(), segment, id, 0)).has_value();
        // Removed once both sides hold it: it goes away with the last detach.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(address);
            m_shm = false; // a remote server cannot share memory with us
            return false;
        }
        m_segment = segment;
        m_address = address;
        m_segmentSize = bytes;
        return true;
    }

    void releaseSegment()
    {
        if (!m_address)
            return;
        if (m_connection->isConnected()) {
            xcb_shm_detach(m_connection->xcb(), m_segment);
            m_connection->flush();
        }
        shmdt(m_address);
        m_address = nullptr;
        m_segmentSize = 0;
    }

    CaptureResult<QImage> windowContent(const Platform::ContentFilter &filter)
    {
        xcb_connection_t *c = m_connection->xcb();
        const xcb_window_t client = filter.window.windowID;
        if (exclusions().contains(client))
            return std::unexpected(CaptureError::windowNotFound);
        const auto frame = topLevel(client);
        if (!frame)
            return std::unexpected(CaptureError::windowNotFound);
        auto attributes = m_connection->reply(xcb_get_window_attributes(c, *frame), xcb_get_window_attributes_reply);
        auto geometry = m_connection->reply(xcb_get_geometry(c, *frame), xcb_get_geometry_reply);
        auto position = m_connection->reply(xcb_translate_coordinates(c, *frame, m_connection->root(), 0, 0),
                                            xcb_translate_coordinates_reply);
        if (!attributes || !geometry || !position || (*attributes)->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::unexpected(CaptureError::windowNotFound);
        const auto format = pixelFormat((*attributes)->visual, (*geometry)->depth);
        if (!format)
            return std::unexpected(CaptureError::failed);

        const int border = (*geometry)->border_width;
        const PixelRect pixmapArea{(*position)->dst_x - border, (*position)->dst_y - border,
                                   (*geometry)->width + 2 * border, (*geometry)->height + 2 * border};
        // Cut to the window's outer frame as it is now, in pixmap coordinates: the listing may
        // predate a move or resize by another program.
        X11StateReader reader(*m_connection, m_extensions);
        const X11WindowState now = reader.readWindow(client, Field::geometry);
        PixelRect area = pixelRect(now.outerFrame).intersected(pixmapArea);
        if (area.isEmpty())
            area = pixmapArea;
        area.x -= pixmapArea.x;
        area.y -= pixmapArea.y;

        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (!m_connection->check(xcb_composite_name_window_pixmap_checked(c, *frame, pixmap)))
            return std::unexpected(CaptureError::windowNotFound);
        auto image = read(pixmap, area, *format);
        xcb_free_pixmap(c, pixmap);
        m_connection->flush();
        if (!image)
            return std::unexpected(CaptureError::failed);
        return std::move(*image);
    }

    std::vector<TopLevel> topLevels()
    {
        xcb_connection_t *c = m_connection->xcb();
        std::vector<TopLevel> list;
        auto tree = m_connection->reply(xcb_query_tree(c, m_connection->root()), xcb_query_tree_reply);
        if (!tree)
            return list;
        const xcb_window_t *children = xcb_query_tree_children(tree->get());
        const int count = xcb_query_tree_children_length(tree->get());
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
        std::vector<xcb_get_geometry_cookie_t> geometryCookies;
        for (int i = 0; i < count; ++i) {
            attributeCookies.push_back(xcb_get_window_attributes(c, children[i]));
            geometryCookies.push_back(xcb_get_geometry(c, children[i]));
        }
        for (int i = 0; i < count; ++i) { // bottom to top
            auto attributes = m_connection->reply(attributeCookies[i], xcb_get_window_attributes_reply);
            auto geometry = m_connection->reply(geometryCookies[i], xcb_get_geometry_reply);
            if (!attributes || !geometry)
                continue; // gone meanwhile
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
                                    .border = border});
        }
        return list;
    }

    bool compositingManagerRuns()
    {
        const std::string name = "_NET_WM_CM_S" + std::to_string(m_connection->screenNumber());
        const xcb_atom_t selection = m_connection->atom(name);
        if (selection == XCB_ATOM_NONE)
            return false;
        auto owner = m_connection->reply(xcb_get_selection_owner(m_connection->xcb(), selection),
                                         xcb_get_selection_owner_reply);
        return owner && (*owner)->owner != XCB_WINDOW_NONE;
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

    CaptureResult<QImage> displayContent(const Platform::ContentFilter &filter,
                                         const Platform::StreamConfiguration &configuration)
    {
        const Point at = origin();
        Rect area = filter.display.frame;
        if (!configuration.sourceRect.isNull())
            area = configuration.sourceRect.offsetBy(area.minX(), area.minY());
        const xcb_screen_t *screen = m_connection->screen();
        const PixelRect region = pixelRect(area.offsetBy(at.x, at.y))
                                     .intersected({0, 0, screen->width_in_pixels, screen->height_in_pixels});
        if (region.isEmpty())
            return std::unexpected(CaptureError::displayNotFound);
        const auto rootFormat = pixelFormat(screen->root_visual, screen->root_depth);
        if (!rootFormat)
            return std::unexpected(CaptureError::failed);

        QSet<xcb_window_t> excluded;
        for (const std::uint32_t window : filter.excludedWindows)
            if (const auto frame = topLevel(window))
                excluded.insert(*frame);
        for (const std::uint32_t window : exclusions())
            if (const auto frame = topLevel(window))
                excluded.insert(*frame);
        const std::vector<TopLevel> windows = topLevels();
        const bool excludedOver = std::any_of(windows.begin(), windows.end(), [&](const TopLevel &w) {
            return w.viewable && excluded.contains(w.window)
                && !PixelRect{w.x, w.y, w.width, w.height}.intersected(region).isEmpty();
        });
        if (!compositingManagerRuns() && !excludedOver) {
            auto image = read(m_connection->root(), region, *rootFormat);
            if (!image)
                return std::unexpected(CaptureError::failed);
            return std::move(*image);
        }
        if (!m_render)
            return std::unexpected(CaptureError::unavailable);
        auto image = compose(region, windows, excluded, *rootFormat);
        if (!image)
            return std::unexpected(CaptureError::failed);
        return std::move(*image);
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
        const xcb_pixmap_t target = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, target, m_connection->root(), region.width, region.height);
        const xcb_render_picture_t canvas = xcb_generate_id(c);
        xcb_render_create_picture(c, canvas, target, rootPict, 0, nullptr);

        paintBackground(canvas, region, windows, excluded, rootPict);

        for (const TopLevel &window : windows) {
            if (!window.viewable || window.inputOnly || excluded.contains(window.window))
                continue;
            const PixelRect bounds{window.x, window.y, window.width, window.height};
            if (bounds.intersected(region).isEmpty())
                continue;
            const xcb_render_pictformat_t format = pictFormat(window.visual);
            if (format == 0)
                continue;
            const xcb_pixmap_t pixmap = xcb_generate_id(c);
            if (!m_connection->check(xcb_composite_name_window_pixmap_checked(c, window.window, pixmap)))
                continue; // unmapped meanwhile
            const xcb_render_picture_t source = xcb_generate_id(c);
            xcb_render_create_picture(c, source, pixmap, format, 0, nullptr);
            const int dx = window.x - region.x;
            const int dy = window.y - region.y;
            clipToShape(canvas, window, dx, dy);
            xcb_render_composite(c, window.depth == 32 ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, source,
                                 XCB_NONE, canvas, 0, 0, 0, 0, std::int16_t(dx), std::int16_t(dy),
                                 std::uint16_t(window.width), std::uint16_t(window.height));
            const std::uint32_t none = XCB_NONE;
            xcb_render_change_picture(c, canvas, XCB_RENDER_CP_CLIP_MASK, &none);
            xcb_render_free_picture(c, source);
            xcb_free_pixmap(c, pixmap);
        }
        auto image = read(target, {0, 0, region.width, region.height}, rootFormat);
        xcb_render_free_picture(c, canvas);
        xcb_free_pixmap(c, target);
        m_connection->flush();
        return image;
    }

    void clipToShape(xcb_render_picture_t canvas, const TopLevel &window, int dx, int dy)
    {
        if (!m_shape)
            return;
        xcb_connection_t *c = m_connection->xcb();
        auto shape = m_connection->reply(xcb_shape_get_rectangles(c, window.window, XCB_SHAPE_SK_BOUNDING),
                                         xcb_shape_get_rectangles_reply);
        if (!shape)
            return;
        const int count = xcb_shape_get_rectangles_rectangles_length(shape->get());
        const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(shape->get());
        // Shape rectangles are relative to the window's origin, inside its border.
        xcb_render_set_picture_clip_rectangles(c, canvas, std::int16_t(dx + window.border),
                                               std::int16_t(dy + window.border), std::uint32_t(count), rectangles);
    }

    void paintBackground(xcb_render_picture_t canvas, PixelRect region, const std::vector<TopLevel> &windows,
                         const QSet<xcb_window_t> &excluded,
                         xcb_render_pictformat_t rootPict)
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
                    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, canvas,
                                         std::int16_t(region.x), std::int16_t(region.y), 0, 0, 0, 0,
                                         std::uint16_t(region.width), std::uint16_t(region.height));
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

    // The colour of one root pixel in the region that no viewable window covers. The excluded
    // windows (our overlays, which stay mapped while hidden) do not count.
    std::optional<xcb_render_color_t> uncoveredRootPixel(PixelRect region, const std::vector<TopLevel> &windows,
                                                         const QSet<xcb_window_t> &excluded)
    {
        const auto covered = [&](int x, int y) {
            return std::any_of(windows.begin(), windows.end(), [&](const TopLevel &w) {
                return w.viewable && !excluded.contains(w.window) && x >= w.x && x < w.x + w.width && y >= w.y && y < w.y + w.height;
            });
        };
        const int steps = 32;
        for (int j = 0; j <= steps; ++j) {
            for (int i = 0; i <= steps; ++i) {
                const int x = region.x + std::min(region.width - 1, region.width * i / steps);
                const int y = region.y + std::min(region.height - 1, region.height * j / steps);
                if (covered(x, y))
                    continue;
                const xcb_screen_t *screen = m_connection->screen();
                const auto format = pixelFormat(screen->root_visual, screen->root_depth);
                if (!format)
                    return std::nullopt;
                auto reply = m_connection->reply(
                    xcb_get_image(m_connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->root(), std::int16_t(x),
                                  std::int16_t(y), 1, 1, ~0u),
                    xcb_get_image_reply);
                if (!reply)
                    return std::nullopt;
                const QImage pixel = x11Image(xcb_get_image_data(reply->get()), 1, 1,
                                              xcb_get_image_data_length(reply->get()), *format);
                if (pixel.isNull())
                    return std::nullopt;
                const QRgb rgb = pixel.pixel(0, 0);
                return xcb_render_color_t{std::uint16_t(qRed(rgb) * 257), std::uint16_t(qGreen(rgb) * 257),
                                          std::uint16_t(qBlue(rgb) * 257), 0xffff};
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<X11Connection> m_connection;
    QString m_displayName;
    const Platform::CaptureExclusions *m_exclusions;
    std::unique_ptr<X11WindowServer> m_windowServer;
    X11Extensions m_extensions;
    bool m_composite = false;
    bool m_shm = false;
    bool m_render = false;
    bool m_shape = false;
    bool m_redirected = false;
    X11Reply<xcb_render_query_pict_formats_reply_t> m_pictFormats;
    xcb_shm_seg_t m_segment = 0;
    void *m_address = nullptr;
    std::size_t m_segmentSize = 0;
};

// The worker thread: two queues, user-initiated first. A job gets the session, or none when the
// worker stops before the job ran.
class X11ScreenCapture::Worker {
public:
    using Job = std::function<void(X11CaptureSession *)>;

    bool start(QString displayName, bool useSharedMemory, const Platform::CaptureExclusions *exclusions)
    {
        std::promise<bool> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, displayName, useSharedMemory, exclusions, ready = std::move(ready)]() mutable {
            auto connection = X11Connection::connect(displayName);
            if (!connection) {
                ready.set_value(false);
                return;
            }
            X11CaptureSession session(std::move(*connection), displayName, useSharedMemory, exclusions);
            m_available = session.composite();
            ready.set_value(true);
            session.warmUp();
            run(session);
        });
        if (started.get())
            return true;
        m_thread.join();
        return false;
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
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
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            (priority == Platform::CapturePriority::userInitiated ? m_high : m_low).push_back(std::move(job));
        }
        m_wake.notify_one();
        return true;
    }

    bool isAvailable() const { return m_available; }

private:
    void run(X11CaptureSession &session)
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_high.empty() || !m_low.empty(); });
                if (m_stopping)
                    return;
                auto &queue = m_high.empty() ? m_low : m_high;
                job = std::move(queue.front());
                queue.pop_front();
            }
            job(&session);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_high;
    std::deque<Job> m_low;
    bool m_stopping = false;
    std::atomic<bool> m_available{false};
    std::thread m_thread;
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
        // The answer goes through the application's event loop, which outlives the capture: a
        // job the capture stopped before or while it ran still ends (cancelled when it never ran),
        // though the capture's own context went before the loop turned.
        QObject *application = QCoreApplication::instance();
        QObject *target = application ? application : main.data();
        if (target)
            QMetaObject::invokeMethod(target, [done, result]() mutable { done.resolve(std::move(result)); },
                                      Qt::QueuedConnection);
    });
    if (!taken)
        co_return std::unexpected(CaptureError::cancelled);
    co_return co_await done;
}

} // namespace

X11ScreenCapture::X11ScreenCapture(Options options, const Platform::CaptureExclusions *exclusions)
    : m_options(std::move(options)), m_exclusions(exclusions), m_mainContext(std::make_unique<QObject>())
{
}

X11ScreenCapture::~X11ScreenCapture()
{
    stop();
}

bool X11ScreenCapture::start()
{
    if (m_worker)
        return true;
    auto worker = std::make_shared<Worker>();
    if (!worker->start(m_options.displayName, m_options.useSharedMemory, m_exclusions))
        return false;
    m_worker = std::move(worker);
    return true;
}

void X11ScreenCapture::stop()
{
    if (auto worker = std::exchange(m_worker, nullptr))
        worker->stop();
}

bool X11ScreenCapture::isAvailable() const
{
    return m_worker && m_worker->isAvailable();
}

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
    return onWorker<QImage>(m_worker, m_mainContext.get(), priority, std::move(token),
                            [filter, configuration](X11CaptureSession &session) {
                                return session.still(filter, configuration);
                            });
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
X11ScreenCapture::captureScreenshot(Platform::ContentFilter, Platform::ScreenshotConfiguration, Platform::CapturePriority,
                                    std::stop_token)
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

} // namespace Vorazar
