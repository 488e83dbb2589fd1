#include "Platform/X11/X11OverlayPanelWindow.h"

#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11OverlayStack.h"
#include "Shared/DevicePixels.h"
#include "Shared/Clock.h"

#include <xcb/shape.h>

#include <QAbstractNativeEventFilter>
#include <QBackingStore>
#include <QBitmap>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Vorazar {

class X11OverlayPanelWindow::Widget final : public QWidget {
public:
    explicit Widget(X11OverlayPanelWindow &owner)
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                      | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    // The background stays clear; the content widget paints over it. Whatever paints, an update
    // request syncs the backing store (paints and flushes) inside the base handler.
    bool event(QEvent *event) override
    {
        const bool update = event->type() == QEvent::UpdateRequest;
        if (update || event->type() == QEvent::Paint)
            m_owner.m_readBack.takeTellBack();
        if (update && m_owner.m_fullRepaintPending && windowHandle() && windowHandle()->isExposed())
            m_owner.repaintingInFull();
        const bool handled = QWidget::event(event);
        if (update)
            m_owner.painted();
        return handled;
    }

    // An expose repaints and flushes in the window's own handler, after this filter; a repaint
    // of the content alone (a layer view's frame) flushes right after its paint. The content
    // rendered apart for its shape sends nothing to the screen.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose
            || (event->type() == QEvent::Paint && watched != windowHandle() && !m_owner.m_renderingApart)) {
            m_owner.m_readBack.takeTellBack();
            m_owner.painted();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    X11OverlayPanelWindow &m_owner;
};

// Drops an exposure of the panel that the server made before the panel's last paint of all of
// it went out: that paint covers it. Showing a hidden panel exposes all of it (its shape grows),
// and without this the whole panel would go to the server a second time.
class X11OverlayPanelWindow::ExposeFilter final : public QAbstractNativeEventFilter {
public:
    explicit ExposeFilter(const X11OverlayPanelWindow &owner)
        : m_owner(owner)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        return eventType == "xcb_generic_event_t" && m_owner.isRepaintedExposure(message);
    }

private:
    const X11OverlayPanelWindow &m_owner;
};

namespace {

xcb_atom_t internedAtom(xcb_connection_t *c, const char *name)
{
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<xcb_rectangle_t> rectangles(const QRegion &region)
{
    std::vector<xcb_rectangle_t> list;
    for (const QRect &r : region)
        list.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()), std::uint16_t(r.height())});
    return list;
}

} // namespace

X11OverlayPanelWindow::X11OverlayPanelWindow(X11OverlayStack &stack, Platform::CaptureExclusions *exclusions,
                                             std::function<double(Rect)> refreshPeriod)
    : m_stack(stack)
    , m_exclusions(exclusions)
    , m_refreshPeriod(std::move(refreshPeriod))
    , m_widget(std::make_unique<Widget>(*this))
    , m_ack(stack.qtConnection())
    , m_readBack(stack.qtConnection())
    , m_openProbe(stack.qtConnection())
{
    m_widget->resize(1, 1);
    m_openPoll.setInterval(5);
    QObject::connect(&m_openPoll, &QTimer::timeout, m_widget.get(), [this] { pollOpening(); });
    m_readBackPoll.setInterval(2);
    QObject::connect(&m_readBackPoll, &QTimer::timeout, m_widget.get(), [this] { pollReadBack(); });
    m_observer = m_stack.addCompositingObserver([this](bool compositing) { compositingChanged(compositing); });
    m_exposeFilter = std::make_unique<ExposeFilter>(*this);
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installNativeEventFilter(m_exposeFilter.get());
}

X11OverlayPanelWindow::~X11OverlayPanelWindow()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(m_exposeFilter.get());
    m_stack.removeCompositingObserver(m_observer);
    m_openPoll.stop();
    m_readBackPoll.stop();
    m_openProbe.stop();
    if (m_widget->testAttribute(Qt::WA_WState_Created)) {
        m_stack.remove(window());
        if (m_exclusions)
            m_exclusions->remove(window());
    }
    // The owner deletes its content first; anything left is not ours to delete.
    for (QWidget *child : m_widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setParent(nullptr);
}

xcb_window_t X11OverlayPanelWindow::window() const { return xcb_window_t(m_widget->winId()); }

std::uint32_t X11OverlayPanelWindow::windowNumber() const
{
    return m_widget->testAttribute(Qt::WA_WState_Created) ? window() : 0;
}

void X11OverlayPanelWindow::realize()
{
    if (m_widget->testAttribute(Qt::WA_WState_Created))
        return;
    m_widget->winId();
    m_widget->windowHandle()->installEventFilter(m_widget.get());
    if (ratio() != 1)
        place();
    auto geometry =
        xcb_get_geometry_reply(m_stack.qtConnection(), xcb_get_geometry(m_stack.qtConnection(), window()), nullptr);
    m_hasAlpha = geometry && geometry->depth == 32;
    std::free(geometry);
    applyBackground();
    markExempt();
    m_stack.setLevel(window(), m_level);
    applyInputShape();
    if (m_excluded && m_exclusions)
        m_exclusions->insert(window());
}

void X11OverlayPanelWindow::setLevel(int level)
{
    m_level = level;
    if (m_widget->testAttribute(Qt::WA_WState_Created))
        m_stack.setLevel(window(), level);
}

void X11OverlayPanelWindow::setFrame(Rect cocoaFrame)
{
    m_frame = cocoaFrame;
    place();
}

bool X11OverlayPanelWindow::isParked() const { return !m_visible && !m_openingSince && m_widget->isVisible(); }

double X11OverlayPanelWindow::ratio() const { return m_widget->devicePixelRatioF(); }

QSize X11OverlayPanelWindow::deviceSize() const
{
    const Rect root = m_stack.rootRect(m_frame);
    return QSize(std::max(1, int(root.width())), std::max(1, int(root.height())));
}

void X11OverlayPanelWindow::place()
{
    const Rect root = m_stack.rootRect(m_frame);
    const int width = std::max(1, int(root.width()));
    const int height = std::max(1, int(root.height()));
    const double r = ratio();
    // Parked beyond the window's own size too: a content's least size can make it larger than
    // its frame, and a corner of it would stay on the root.
    const QSize least = m_widget->minimumSize().expandedTo(m_widget->size()) * r;
    const int farX = std::max(width, least.width()) + parkingMargin;
    const int farY = std::max(height, least.height()) + parkingMargin;
    const QRect device =
        isParked() ? QRect(-farX, -farY, width, height) : QRect(int(root.minX()), int(root.minY()), width, height);
    if (r == 1) {
        m_widget->setGeometry(device);
        return;
    }
    // Qt scaled: Qt takes the logical rectangle that covers the frame (its backing store then
    // covers every device pixel of it), and the window itself goes exactly to the frame.
    m_widget->setGeometry(logicalCover(device, r));
    if (!m_widget->testAttribute(Qt::WA_WState_Created))
        return;
    const std::uint32_t values[] = {std::uint32_t(device.x()), std::uint32_t(device.y()), std::uint32_t(device.width()),
                                    std::uint32_t(device.height())};
    xcb_configure_window(m_stack.qtConnection(), window(),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(m_stack.qtConnection());
}

void X11OverlayPanelWindow::setAlpha(double alpha)
{
    m_alpha = alpha;
    if (m_widget->testAttribute(Qt::WA_WState_Created))
        applyBoundingShape();
}

void X11OverlayPanelWindow::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouse = ignores;
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    if (m_widget->testAttribute(Qt::WA_WState_Created))
        applyInputShape();
}

void X11OverlayPanelWindow::setExcludedFromCapture(bool excluded)
{
    m_excluded = excluded;
    if (!m_exclusions)
        return;
    if (excluded) {
        realize();
        m_exclusions->insert(window());
    } else if (m_widget->testAttribute(Qt::WA_WState_Created)) {
        m_exclusions->remove(window());
    }
}

void X11OverlayPanelWindow::setContent(QWidget *content)
{
    auto *layout = m_widget->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->removeEventFilter(m_widget.get());
            if (old != content)
                old->setParent(nullptr);
        }
        delete item;
    }
    if (content) {
        layout->addWidget(content);
        content->installEventFilter(m_widget.get());
        content->show();
        // Showing a child posts a repaint of it for a later turn, after whatever paints it now.
        // Asked of the repaint manager instead, at its final size, it joins the first paint to
        // come (the stage's is at once) and leaves no second one for later.
        content->ensurePolished();
        layout->activate();
        QCoreApplication::removePostedEvents(content, QEvent::UpdateLater);
        content->update();
    }
}

void X11OverlayPanelWindow::orderFront()
{
    realize();
    m_ack.reset();
    m_readBack.reset();
    m_flushedAt.reset();
    m_sampledMask = QRegion();
    m_period = m_refreshPeriod(m_frame);
    m_visible = true;
    // The shape is right before the map (or, once mapped, shows the panel), so nothing
    // unshaped reaches the screen.
    if (!m_stack.isCompositing())
        updateContentMask();
    mapOnce();
    place(); // back from where it waited
    // The raise that follows tells the compositing manager of the whole shape.
    if (!m_shownWhole)
        lowerForReshape();
    applyBoundingShape();
    m_stack.orderFront(window(), m_level);
    m_widget->update();
    m_fullRepaintPending = true;
}

void X11OverlayPanelWindow::orderOut()
{
    m_visible = false;
    m_ack.reset();
    m_readBack.reset();
    m_flushedAt.reset();
    m_sampledMask = QRegion();
    if (!m_widget->testAttribute(Qt::WA_WState_Created))
        return;
    // Composited, cleared first, while its shape still shows it: xcompmgr reads a shape only when
    // the window is damaged and repaints only what was damaged. The next order front repaints it.
    if (m_stack.isCompositing() && m_hasAlpha)
        xcb_clear_area(m_stack.qtConnection(), 0, window(), 0, 0, 0, 0);
    // Hidden by its shape: it stays mapped, so no compositing manager runs a close effect.
    applyBoundingShape();
    m_stack.orderOut(window());
    place();
}

void X11OverlayPanelWindow::orderOnceInvisibly()
{
    realize();
    mapOnce();
    place(); // once open, under a compositing manager
}

void X11OverlayPanelWindow::mapOnce()
{
    if (m_widget->isVisible())
        return;
    // Shaped before the map. picom keeps the shape a window was mapped with across an unmap and
    // follows changes only while the window is mapped; so it is never unmapped.
    if (m_stack.isCompositing())
        startOpening();
    applyBoundingShape();
    m_widget->show();
    xcb_flush(m_stack.qtConnection());
}

void X11OverlayPanelWindow::startOpening()
{
    const Rect root = m_stack.rootRect(m_frame);
    const std::uint8_t depth = m_hasAlpha ? 32 : 24;
    // One pixel in from the corner, off the grids of root points that judge the desktop behind
    // our windows (they start at a monitor's corner, where a stage panel's corner lies).
    m_probeAt = root.width() >= 2 && root.height() >= 2 ? Point{1, 1} : Point{0, 0};
    if (!m_openProbe.start(window(), depth, m_stack.root(), root.origin, m_probeAt))
        return;
    m_openingSince = SystemClock::monotonicNanoseconds();
    m_openingChangedAt.reset();
    m_openPoll.start();
}

void X11OverlayPanelWindow::pollOpening()
{
    if (!m_openingSince)
        return;
    if (m_openProbe.shown()) {
        finishOpening();
        return;
    }
    // A compositor that never shows the probe (another window above it) gets the refresh margin,
    // once the probe's pixel has stopped changing for a while: one that is still fading it in
    // (slowly, on a loaded machine) would show the whole window half faded.
    constexpr std::int64_t stillFor = 2'000'000'000;
    constexpr std::int64_t longest = 10'000'000'000;
    const std::int64_t now = SystemClock::monotonicNanoseconds();
    if (m_openProbe.takeChange())
        m_openingChangedAt = now;
    if (now - m_openingChangedAt.value_or(*m_openingSince) > stillFor || now - *m_openingSince > longest)
        finishOpening();
}

void X11OverlayPanelWindow::finishOpening()
{
    m_openPoll.stop();
    m_openProbe.stop();
    m_openingSince.reset();
    if (m_visible)
        lowerForReshape();
    applyBoundingShape();
    if (!m_visible) {
        warmInvisibly();
        place();
        return;
    }
    m_stack.restack();
    // What was painted while the probe stood alone counts from its next paint.
    m_ack.reset();
    m_readBack.reset();
    m_flushedAt.reset();
    m_sampledMask = QRegion();
    m_acknowledgedAt.reset();
    m_widget->update();
    m_fullRepaintPending = true;
}

void X11OverlayPanelWindow::warmInvisibly()
{
    // Only a clear window shows whole unseen: not one with content, nor one drawn without a
    // compositing manager (no alpha blending).
    if (m_visible || !m_hasAlpha || !m_stack.isCompositing() || m_widget->layout()->count() > 0)
        return;
    xcb_connection_t *c = m_stack.qtConnection();
    // It takes no pointer meanwhile. The grown shape has the server clear the window's pixmap;
    // the paint flushes all of it, and the shape goes back to nothing after it, in that order on
    // this one connection.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window(), 0, 0, 0,
                         nullptr);
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window(), 0, 0, XCB_PIXMAP_NONE);
    repaintingInFull();
    applyBoundingShape();
    applyInputShape();
}

void X11OverlayPanelWindow::lowerForReshape()
{
    // xcompmgr reads a window's new bounding shape only when the stack changes: a panel that grew
    // from its open probe (or from nothing) to its whole shape showed the probe alone until
    // something restacked it. Lowered while it still shows nothing, then raised back by its caller.
    if (!m_stack.isCompositing() || !m_widget->isVisible())
        return;
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(m_stack.qtConnection(), window(), XCB_CONFIG_WINDOW_STACK_MODE, &below);
}

void X11OverlayPanelWindow::markExempt()
{
    xcb_connection_t *c = m_stack.qtConnection();
    // No shadow, fade, blur or dimming of its own: picom's shadow property, and a notification
    // type, which compositing managers leave unshadowed and count as focused.
    const std::uint32_t noShadow = 0;
    if (const xcb_atom_t shadow = internedAtom(c, "_COMPTON_SHADOW"))
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window(), shadow, XCB_ATOM_CARDINAL, 32, 1, &noShadow);
    const xcb_atom_t type = internedAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t notification = internedAtom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    if (type && notification)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window(), type, XCB_ATOM_ATOM, 32, 1, &notification);
}

void X11OverlayPanelWindow::markContentChanged(std::uint64_t sequence)
{
    m_marked = sequence;
    // Without a compositing manager the shape goes out with the change, ahead of its paint.
    if (m_visible && !m_stack.isCompositing() && m_widget->testAttribute(Qt::WA_WState_Created)) {
        m_widget->layout()->activate();
        if (auto declared = declaredContentMask(); declared && *declared != m_contentMask) {
            m_contentMask = *declared;
            applyBoundingShape();
        }
    }
    // The content repaints what it changed itself (a layer view at once, in the frame that draws
    // the change); where no paint has carried the sequence by the next turn of the loop, one pixel
    // is enough for a paint, and its flush, to carry it. A whole-panel update would repaint the
    // full display; an update after a paint that carried it would flush once more for nothing.
    QMetaObject::invokeMethod(
        m_widget.get(),
        [this, sequence] {
            if (m_marked == sequence && m_painted != sequence)
                m_widget->update(0, 0, 1, 1);
        },
        Qt::QueuedConnection);
}

bool X11OverlayPanelWindow::hasPresentation(std::uint64_t sequence) const
{
    const QWindow *handle = m_widget->windowHandle();
    if (!m_visible || m_openingSince || !handle || !handle->isExposed() || m_painted != sequence
        || m_ack.acknowledged() != std::optional<std::uint64_t>(sequence)) {
        m_acknowledgedAt.reset();
        return false;
    }
    if (!m_stack.isCompositing())
        return true;
    switch (m_readBack.verdict(m_sampledFlush, true)) {
    case ReadBackVerdict::shown:
        return true;
    case ReadBackVerdict::notShown:
        return false;
    case ReadBackVerdict::undecided:
        break;
    }
    const std::int64_t now = SystemClock::monotonicNanoseconds();
    if (!m_acknowledgedAt)
        m_acknowledgedAt = now;
    return double(now - *m_acknowledgedAt) >= m_period * 1e9;
}

std::string X11OverlayPanelWindow::presentationState() const
{
    const QWindow *handle = m_widget->windowHandle();
    const auto acknowledged = m_ack.acknowledged();
    const char *readBack = "-";
    if (m_stack.isCompositing()) {
        switch (m_readBack.verdict(m_sampledFlush)) {
        case ReadBackVerdict::shown:
            readBack = "shown";
            break;
        case ReadBackVerdict::notShown:
            readBack = "not shown";
            break;
        case ReadBackVerdict::undecided:
            readBack = "undecided";
            break;
        }
    }
    return QStringLiteral("%1, %2, %3, change %4 painted %5 acknowledged %6, %7flush %8 read back: %9")
        .arg(m_visible ? "ordered in" : "ordered out", m_openingSince ? "opening" : "open",
             handle && handle->isExposed() ? "exposed" : "not exposed", QString::number(m_marked),
             QString::number(m_painted), acknowledged ? QString::number(*acknowledged) : QStringLiteral("none"),
             m_flushQueued ? "awaiting a " : "", QString::number(m_sampledFlush), QLatin1String(readBack))
        .toStdString();
}

bool X11OverlayPanelWindow::presentationIsConfirmed() const
{
    return m_stack.isCompositing() && hasPresentation(m_marked);
}

double X11OverlayPanelWindow::presentationPollSeconds() const { return m_stack.isCompositing() ? 0.002 : 0; }

bool X11OverlayPanelWindow::isReadyForFrame() const
{
    if (!m_visible || m_openingSince || !m_stack.isCompositing() || !m_flushedAt)
        return true;
    if (m_flushQueued)
        return false;
    if (m_ack.answered() >= m_flushRoundTrip)
        m_pacing.taken();
    return m_pacing.isReady(double(SystemClock::monotonicNanoseconds()) / 1e9);
}

void X11OverlayPanelWindow::painted()
{
    m_painted = m_marked;
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    // Posted: it runs once the paint under way has been flushed to the server.
    QMetaObject::invokeMethod(
        m_widget.get(), [this] { flushed(); }, Qt::QueuedConnection);
}

void X11OverlayPanelWindow::flushed()
{
    m_flushQueued = false;
    if (!m_visible)
        return;
    if (!m_stack.isCompositing()) {
        const QRegion before = m_contentMask;
        updateContentMask(true);
        if (m_contentMask != before)
            applyBoundingShape();
    } else {
        // Every flush is read back, a repaint of the same change too: a layer view's motion
        // frames carry no change of their own, and the next frame waits for the screen to show
        // the last one.
        sampleReadBack();
        m_flushedAt = SystemClock::monotonicNanoseconds();
        m_pacing.flushed(double(*m_flushedAt) / 1e9);
        m_readBackPoll.start();
    }
    m_ack.send(m_painted);
    m_flushRoundTrip = m_ack.sent();
}

void X11OverlayPanelWindow::pollReadBack()
{
    // Each look takes the answers that came and sends the next read: looked at only at the
    // refreshes, a paint would be proved one refresh late and every other refresh skipped.
    const bool looking = m_visible && m_flushedAt && m_stack.isCompositing()
        && double(SystemClock::monotonicNanoseconds() - *m_flushedAt) / 1e9 < 0.1;
    if (!looking || m_readBack.verdict(m_sampledFlush) != ReadBackVerdict::notShown)
        m_readBackPoll.stop();
}

void X11OverlayPanelWindow::sampleReadBack()
{
    m_readBack.reset();
    // Blended with what lies beneath, a translucent window's pixels never show as they are.
    if (m_alpha < 1)
        return;
    const auto declared = declaredContentMask();
    std::vector<Rect> area;
    if (declared) {
        // Where this paint adds to the last one the screen showed something else before it: a
        // moving layer's leading edge tells its new frame from the old.
        const QRegion added = *declared - m_sampledMask;
        m_sampledMask = *declared;
        for (const QRect &r : added.isEmpty() ? *declared : added)
            area.emplace_back(r.x(), r.y(), r.width(), r.height());
    } else {
        m_sampledMask = QRegion();
        area.emplace_back(0, 0, deviceSize().width(), deviceSize().height());
    }
    const QRect bounds(QPoint(0, 0), deviceSize());
    std::erase_if(area, [&](const Rect &r) {
        return !bounds.contains(QPoint(int(std::floor(r.midX())), int(std::floor(r.midY()))));
    });
    // The tell pixel: at the far corner of the opaque area, where a paint's last rectangle lands
    // (tellPixel).
    const QRegion opaque = declared ? *declared : QRegion(bounds);
    std::vector<Rect> opaqueRects;
    for (const QRect &r : opaque)
        opaqueRects.emplace_back(r.x(), r.y(), r.width(), r.height());
    std::optional<Point> tell = tellPixel(opaqueRects);
    if (tell && !bounds.contains(QPoint(int(tell->x), int(tell->y))))
        tell.reset();
    const Rect root = m_stack.rootRect(m_frame);
    m_readBack.sample(window(), m_stack.root(), root.origin, readBackPoints(area), ++m_sampledFlush, tell);
}

void X11OverlayPanelWindow::applyInputShape()
{
    xcb_connection_t *c = m_stack.qtConnection();
    if (m_ignoresMouse)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window(), 0, 0, 0,
                             nullptr);
    else
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window(), 0, 0, XCB_PIXMAP_NONE);
    xcb_flush(c);
}

void X11OverlayPanelWindow::applyBoundingShape()
{
    xcb_connection_t *c = m_stack.qtConnection();
    m_shownWhole = !m_openingSince && m_visible && m_stack.isCompositing();
    if (m_openingSince) {
        const xcb_rectangle_t probe{std::int16_t(m_probeAt.x), std::int16_t(m_probeAt.y), 1, 1};
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window(), 0, 0, 1,
                             &probe);
    } else if (!m_visible) {
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window(), 0, 0, 0,
                             nullptr);
    } else if (m_stack.isCompositing()) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window(), 0, 0, XCB_PIXMAP_NONE);
        m_widget->setWindowOpacity(std::clamp(m_alpha, 0.0, 1.0));
    } else {
        const auto list = m_alpha < 0.5 ? std::vector<xcb_rectangle_t>{} : rectangles(m_contentMask);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window(), 0, 0,
                             std::uint32_t(list.size()), list.data());
    }
    xcb_flush(c);
}

void X11OverlayPanelWindow::applyBackground()
{
    if (!m_hasAlpha)
        return;
    // Composited, a window without a background starts every map (and every grown area) as an
    // opaque copy of the screen beneath, which the compositing manager shows until our first paint
    // lands. A clear background is filled in instead. Without compositing the screen beneath is
    // what should show until then, so no background is kept.
    const std::uint32_t value = 0; // the clear pixel, or no pixmap
    xcb_change_window_attributes(m_stack.qtConnection(), window(),
                                 m_stack.isCompositing() ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP, &value);
}

std::optional<QRegion> X11OverlayPanelWindow::declaredContentMask() const
{
    QLayout *layout = m_widget->layout();
    QWidget *content = layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
    if (!content)
        return QRegion(); // the panel paints nothing of its own
    // In device pixels, as the window's shape is.
    const QPoint origin = content->geometry().topLeft() * ratio();
    if (const auto *shape = dynamic_cast<const Platform::OverlayContentShape *>(content))
        return shape->opaqueRegion().translated(origin);
    if (content->autoFillBackground() && content->palette().color(content->backgroundRole()).alpha() == 255)
        return QRegion(QRect(origin, content->size() * ratio()));
    return std::nullopt;
}

void X11OverlayPanelWindow::updateContentMask(bool painted)
{
    m_widget->layout()->activate();
    if (auto declared = declaredContentMask()) {
        m_contentMask = *declared;
        return;
    }
    if (auto mask = painted ? paintedMask() : std::nullopt) {
        m_contentMask = *mask;
        return;
    }
    // Rendered apart from the screen: opaque where the content's alpha is one half or more. That
    // render is no paint of the window: counted as one, it would flush, and each flush renders again.
    m_renderingApart = true;
    const QImage image = m_widget->grab().toImage();
    m_renderingApart = false;
    m_contentMask = QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

std::optional<QRegion> X11OverlayPanelWindow::paintedMask() const
{
    // The backing store's image holds the window's pixels as last painted (a 32-bit one, with
    // their alpha); read where the widget lies.
    QBackingStore *store = m_widget->backingStore();
    const auto *image = store ? dynamic_cast<const QImage *>(store->paintDevice()) : nullptr;
    const QSize size = deviceSize();
    if (!image || !image->hasAlphaChannel() || image->width() < size.width() || image->height() < size.height())
        return std::nullopt;
    const QImage painted(image->constBits(), size.width(), size.height(), image->bytesPerLine(), image->format());
    return QRegion(QBitmap::fromImage(painted.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void X11OverlayPanelWindow::compositingChanged(bool compositing)
{
    if (!m_widget->testAttribute(Qt::WA_WState_Created))
        return;
    if (!compositing && m_openingSince) {
        m_openPoll.stop();
        m_openProbe.stop();
        m_openingSince.reset();
    }
    if (!compositing)
        updateContentMask();
    applyBackground();
    applyBoundingShape();
    m_ack.reset();
    m_readBack.reset();
    m_flushedAt.reset();
    m_sampledMask = QRegion();
    m_widget->update();
    m_fullRepaintPending = true;
}

void X11OverlayPanelWindow::repaintingInFull()
{
    m_fullRepaintPending = false;
    // Sent ahead of the paint's own requests: whatever the server exposed before it processed
    // this one, the paint repaints.
    m_repaintedFrom = xcb_no_operation(m_stack.qtConnection()).sequence;
    // An update of the whole panel flushes only what Qt repaints, and Qt takes an opaque child's
    // area as still on screen (a panel painted while its open probe or an empty shape hid it
    // flushed nothing new). The server cleared what the shape grew by: the exposure is handled
    // here, in one pass that paints what changed and flushes all of the panel.
    QExposeEvent exposure{QRegion(m_widget->rect())};
    QCoreApplication::sendEvent(m_widget->windowHandle(), &exposure);
}

bool X11OverlayPanelWindow::isRepaintedExposure(const void *message) const
{
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_EXPOSE)
        return false;
    const auto *expose = static_cast<const xcb_expose_event_t *>(message);
    if (!m_repaintedFrom || !m_visible)
        return false;
    return expose->window == window() && std::int32_t(event->full_sequence - *m_repaintedFrom) < 0;
}

} // namespace Vorazar
