/*
 * Places stage windows full screen on their monitors and reads the wallpaper a monitor shows. Both
 * start from rootRect, which turns a y-up screen frame into root pixels, and both use a connection
 * opened on first need, separate from Qt's. Windows are presented first and one is then activated;
 * that activation stays pending until every visible stage window is exposed, and Expose events
 * caught by the event filter repeat the check.
 */
#include "Platform/X11/X11StagePresentation.h"

#include "Platform/X11/X11Connection.h"
#include "Shared/DevicePixels.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace Vorazar {

namespace {

constexpr std::uint32_t x11AllDesktops = 0xFFFFFFFF;

// The Qt screen of a monitor in root pixels, whatever Qt's scale.
QScreen *x11StageScreen(const QRect &root)
{
    // An exact match wins wherever it stands in the list; otherwise the first screen holding the
    // monitor's centre is used, then the primary one. The result is null when Qt has no screen at
    // all.
    QScreen *best = nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect device = deviceGeometry(screen->geometry(), screen->devicePixelRatio());
        if (device == root)
            return screen;
        if (!best && device.contains(root.center()))
            best = screen;
    }
    return best ? best : QGuiApplication::primaryScreen();
}

} // namespace

std::optional<QRect> x11WallpaperCrop(const X11RootPixmapFacts &facts, const QRect &monitor)
{
    // The pixmap must have the root's exact size, because the monitor's root coordinates are then
    // used directly as pixmap coordinates.
    if (!facts.readable || facts.depth != facts.rootDepth || facts.width != facts.rootWidth
        || facts.height != facts.rootHeight || facts.width <= 0 || facts.height <= 0)
        return std::nullopt;
    // For a pixmap of 1920 by 1080 and a monitor of that size at x 1000, the crop is 920 wide and
    // starts at 1000.
    const QRect crop = monitor.intersected(QRect(0, 0, facts.width, facts.height));
    if (crop.isEmpty())
        return std::nullopt;
    return crop;
}

X11StagePresentation::X11StagePresentation(QString displayName, const Platform::Displays *displays,
                                           std::function<Point()> rootOrigin)
    : m_displayName(std::move(displayName))
    , m_displays(displays)
    , m_rootOrigin(std::move(rootOrigin))
{
}

// Defined here, where X11Connection is a complete type, as the unique_ptr needs to delete it.
X11StagePresentation::~X11StagePresentation() = default;

// Opening is tried once: a failure is remembered, so later calls answer null without trying again.
// The object keeps ownership, and callers must check for null.
X11Connection *X11StagePresentation::connection() const
{
    if (!m_connection && !m_connectionFailed) {
        auto opened = X11Connection::connect(m_displayName);
        if (opened)
            m_connection = std::move(*opened);
        else
            m_connectionFailed = true;
    }
    return m_connection.get();
}

QRect X11StagePresentation::rootRect(const Platform::Screen &screen) const
{
    // The screen's frame is y up from the primary monitor's bottom; the primary's frame is the
    // one at the origin.
    Point origin{0, 0};
    double primaryHeight = 0;
    // Origin and height must come from the same source, so the displays are used only when the
    // root origin is available too.
    if (m_displays && m_rootOrigin) {
        origin = m_rootOrigin();
        const auto mainID = m_displays->mainDisplayID();
        for (const Platform::Screen &each : m_displays->screens())
            if (each.displayID == mainID)
                primaryHeight = each.frame.height();
    } else if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        const QRect device = deviceGeometry(primary->geometry(), primary->devicePixelRatio());
        origin = Point{double(device.x()), double(device.y())};
        primaryHeight = device.height();
    }
    // The flip measures the frame's top down from the primary's top. With a primary 1080 high
    // whose root top is 1080, a monitor above it with its frame's top at 2160 gets 1080 - 2160 +
    // 1080 = 0.
    const Rect &f = screen.frame;
    return QRect(int(f.minX() + origin.x), int(primaryHeight - f.maxY() + origin.y), int(f.width()), int(f.height()));
}

std::optional<QImage> X11StagePresentation::desktopPicture(const Platform::Screen &screen) const
{
    X11Connection *x = connection();
    if (!x || !x->isConnected())
        return std::nullopt;
    // Any client may publish the property: everything about it is checked before it is read.
    auto ids = x->property32(x->root(), x->atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP);
    if (!ids || ids->empty() || ids->front() == XCB_NONE)
        return std::nullopt;
    const xcb_pixmap_t pixmap = ids->front();
    const xcb_screen_t *root = x->screen();
    X11RootPixmapFacts facts{
        .rootDepth = root->root_depth, .rootWidth = root->width_in_pixels, .rootHeight = root->height_in_pixels};
    // The published id may name a pixmap that no longer exists. Then there is no reply, readable
    // stays false and the crop below is refused.
    if (auto geometry = x->reply(xcb_get_geometry(x->xcb(), pixmap), xcb_get_geometry_reply)) {
        facts.readable = true;
        facts.depth = (*geometry)->depth;
        facts.width = (*geometry)->width;
        facts.height = (*geometry)->height;
    }
    const auto crop = x11WallpaperCrop(facts, rootRect(screen));
    if (!crop)
        return std::nullopt;
    // Only the 32-bit pixels of TrueColor depths 24 and 32 are read.
    int bitsPerPixel = 0;
    // Depth does not fix the storage size: the server lists the bits per pixel for each depth. A
    // depth missing from the list leaves zero, which is refused.
    const xcb_setup_t *setup = xcb_get_setup(x->xcb());
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == facts.depth)
            bitsPerPixel = formats.data->bits_per_pixel;
    if (bitsPerPixel != 32 || (facts.depth != 24 && facts.depth != 32)
        || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    // The server refuses a rectangle reaching outside a pixmap, so the clipped crop is asked for.
    // It also fits the 16-bit fields, since the pixmap's own size does.
    auto image = x->reply(xcb_get_image(x->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(crop->x()),
                                        std::int16_t(crop->y()), std::uint16_t(crop->width()),
                                        std::uint16_t(crop->height()), ~0u),
                          xcb_get_image_reply);
    if (!image)
        return std::nullopt;
    const int length = xcb_get_image_data_length(image->get());
    // Rows of 32-bit pixels carry no padding: 1920 pixels take 7680 bytes.
    const qsizetype stride = qsizetype(crop->width()) * 4;
    // The reply must hold all the rows before any are copied from it.
    if (length < stride * crop->height())
        return std::nullopt;
    // The picture has its own memory, so it outlives the reply. RGB32 ignores the top byte, which
    // makes depths 24 and 32 read alike.
    QImage picture(crop->size(), QImage::Format_RGB32);
    const std::uint8_t *data = xcb_get_image_data(image->get());
    for (int row = 0; row < crop->height(); ++row)
        std::memcpy(picture.scanLine(row), data + row * stride, std::size_t(stride));
    return picture;
}

void X11StagePresentation::presentStageWindow(QWidget &window, const Platform::Screen &screen)
{
    const QRect root = rootRect(screen);
    // Above the panels; the full-screen state follows the monitor the window is on. Mapping
    // takes no focus: the window manager would give it to the last stage mapped, while the keys
    // belong to the one activated.
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    // Asking for the id creates the native window, so the handle exists for setScreen and the
    // property below has a window to go on.
    window.winId();
    QScreen *stageScreen = x11StageScreen(root);
    if (QWindow *handle = window.windowHandle())
        handle->setScreen(stageScreen);
    // Qt places the window in its screen's logical pixels.
    window.setGeometry(stageScreen ? logicalOnScreen(root, stageScreen->geometry(), stageScreen->devicePixelRatio())
                                   : root);
    if (X11Connection *x = connection()) {
        // On every desktop: asked before mapping, and of the window manager once mapped.
        const auto id = xcb_window_t(window.winId());
        const std::uint32_t all = x11AllDesktops;
        xcb_change_property(x->xcb(), XCB_PROP_MODE_REPLACE, id, x->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                            &all);
        // The property travels on this connection and the mapping on Qt's, so it must not wait in
        // the buffer while showFullScreen maps the window.
        x->flush();
    }
    // Pointers to destroyed windows have turned null and are dropped here. A window presented
    // again is not listed twice.
    m_windows.removeAll(nullptr);
    if (!m_windows.contains(&window))
        m_windows.append(&window);
    // Installed before the window shows, so its first Expose is seen. Installing the same filter
    // again does not make it run twice.
    if (QWindow *handle = window.windowHandle())
        handle->installEventFilter(this);
    window.showFullScreen();
    if (X11Connection *x = connection()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window.winId());
        message.type = x->atom("_NET_WM_DESKTOP");
        message.data.data32[0] = x11AllDesktops;
        message.data.data32[1] = 2; // a pager-like request: the user asked for it
        // Sent to the root with the substructure masks, which is how a request reaches the window
        // manager rather than the window itself.
        xcb_send_event(x->xcb(), 0, x->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
        x->flush();
    }
}

void X11StagePresentation::orderStageWindowFront(QWidget &window) { window.raise(); }

// One activation is pending at a time: a later call replaces an earlier one still waiting. If the
// stages are already exposed, it happens within this call.
void X11StagePresentation::activateStageWindow(QWidget &window)
{
    m_pendingActivation = &window;
    activatePendingWhenShown();
}

void X11StagePresentation::activatePendingWhenShown()
{
    // The pending pointer turns null if its window is destroyed while waiting, and the activation
    // is then dropped.
    QWidget *window = m_pendingActivation;
    if (!window)
        return;
    // Hidden and destroyed stages do not hold the activation back; a visible one without an
    // exposed native window does. Its own Expose brings control back here.
    for (const QPointer<QWidget> &stage : std::as_const(m_windows))
        if (stage && stage->isVisible() && (!stage->windowHandle() || !stage->windowHandle()->isExposed()))
            return;
    // Cleared before activating, so events caused by the calls below find nothing pending and
    // cannot start a second activation.
    m_pendingActivation = nullptr;
    window->raise();
    window->activateWindow();
    if (QWindow *handle = window->windowHandle())
        handle->requestActivate();
}

bool X11StagePresentation::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, so the check runs after this Expose has been delivered, and not at all if this
    // object goes first. Several may queue up; once one activates, the rest find nothing pending.
    // The event itself is passed on.
    if (event->type() == QEvent::Expose && m_pendingActivation)
        QMetaObject::invokeMethod(
            this, [this] { activatePendingWhenShown(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

// Null when none of the application's windows is active.
QWidget *X11StagePresentation::keyWindow() const { return QApplication::activeWindow(); }

} // namespace Vorazar
