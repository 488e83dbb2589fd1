#include "Platform/X11/X11Displays.h"

#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11WindowState.h"

#include <xcb/randr.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace Vorazar {

namespace {

namespace Root = X11RootField;
namespace Field = X11WindowField;

// One monitor with everything a Screen needs, root coordinates.
struct MonitorInfo {
    std::optional<std::uint32_t> displayID;
    QString name;
    Rect frame;
    Rect visible;
    bool primary = false;
    double refreshRate = 0;
    std::optional<xcb_randr_output_t> output;
};

// The monitor less the struts along the root's edges that overlap it. A strut is (left, right,
// top, bottom) and, in its partial form, the start and end of each along its edge.
Rect visibleFrame(const Rect &monitor, Size root, const std::vector<std::vector<std::uint32_t>> &struts)
{
    double minX = monitor.minX(), maxX = monitor.maxX(), minY = monitor.minY(), maxY = monitor.maxY();
    for (const auto &s : struts) {
        const bool partial = s.size() == 12;
        auto range = [&](int index, double full) { return partial ? double(s[size_t(index)]) : full; };
        const double left = s[0], right = s[1], top = s[2], bottom = s[3];
        if (left > 0) {
            const Rect area(0, range(4, 0), left, range(5, root.height - 1) - range(4, 0) + 1);
            if (area.intersects(monitor))
                minX = std::max(minX, left);
        }
        if (right > 0) {
            const Rect area(root.width - right, range(6, 0), right, range(7, root.height - 1) - range(6, 0) + 1);
            if (area.intersects(monitor))
                maxX = std::min(maxX, root.width - right);
        }
        if (top > 0) {
            const Rect area(range(8, 0), 0, range(9, root.width - 1) - range(8, 0) + 1, top);
            if (area.intersects(monitor))
                minY = std::max(minY, top);
        }
        if (bottom > 0) {
            const Rect area(range(10, 0), root.height - bottom, range(11, root.width - 1) - range(10, 0) + 1, bottom);
            if (area.intersects(monitor))
                maxY = std::min(maxY, root.height - bottom);
        }
    }
    // A strut that would swallow the monitor is ignored rather than leaving nothing.
    if (maxX <= minX || maxY <= minY)
        return monitor;
    return {minX, minY, maxX - minX, maxY - minY};
}

// The visible frame cut to _NET_WORKAREA as well, on the edges where no strut explains the work
// area: some window managers keep room for a panel that publishes no strut (fluxbox's toolbar)
// only there. An edge a strut explains is left to the strut, which knows its monitor: the one
// work-area rectangle spans every monitor, so a panel on one would otherwise cut them all.
Rect withinWorkArea(const Rect &visible, Size root, const std::optional<Rect> &workArea,
                    const std::vector<std::vector<std::uint32_t>> &struts)
{
    if (!workArea || workArea->isEmpty())
        return visible;
    auto explained = [&](size_t side, double inset) {
        return std::any_of(struts.begin(), struts.end(), [&](const auto &s) { return double(s[side]) == inset; });
    };
    double minX = visible.minX(), maxX = visible.maxX(), minY = visible.minY(), maxY = visible.maxY();
    if (workArea->minX() > 0 && !explained(0, workArea->minX()))
        minX = std::max(minX, workArea->minX());
    if (workArea->maxX() < root.width && !explained(1, root.width - workArea->maxX()))
        maxX = std::min(maxX, workArea->maxX());
    if (workArea->minY() > 0 && !explained(2, workArea->minY()))
        minY = std::max(minY, workArea->minY());
    if (workArea->maxY() < root.height && !explained(3, root.height - workArea->maxY()))
        maxY = std::min(maxY, workArea->maxY());
    if (maxX <= minX || maxY <= minY)
        return visible;
    return {minX, minY, maxX - minX, maxY - minY};
}

// EDID: an 8-byte header, then the manufacturer (big-endian), product and serial (little-endian).
std::optional<Platform::DisplayIdentity> identityFromEdid(const QByteArray &edid)
{
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    if (edid.size() < 16 || !edid.startsWith(header))
        return std::nullopt;
    auto byte = [&](int i) { return std::uint32_t(std::uint8_t(edid[i])); };
    return Platform::DisplayIdentity{(byte(8) << 8) | byte(9), byte(10) | (byte(11) << 8),
                                     byte(12) | (byte(13) << 8) | (byte(14) << 16) | (byte(15) << 24)};
}

} // namespace

class X11Displays::Private {
public:
    explicit Private(std::unique_ptr<X11Connection> connection) : m_connection(std::move(connection)) {}

    std::mutex mutex;
    // Drains the events between calls, so they do not pile up on the connection.
    std::unique_ptr<X11EventPump> pump;

    X11Connection &connection() { return *m_connection; }

    // Probes the server and asks for the events that clear the kept state; nothing is read
    // before the selection, so no change can fall between a read and its event.
    void prepare()
    {
        if (m_prepared)
            return;
        m_prepared = true;
        m_extensions = X11Extensions::probe(*m_connection);
        m_atoms = X11Atoms::intern(*m_connection);
        xcb_connection_t *c = m_connection->xcb();
        const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &rootMask);
        if (m_extensions.randrMonitors)
            xcb_randr_select_input(c, m_connection->root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    }

    // Handles every event that has arrived, without waiting for the server.
    void drainEvents()
    {
        while (X11Event event = m_connection->pollEvent())
            handle(*event);
    }

    void handle(const xcb_generic_event_t &event)
    {
        const std::uint8_t type = x11EventType(event);
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
            const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
            if (notify.window == m_connection->root()) {
                if (notify.atom == ewmh._NET_WORKAREA || notify.atom == ewmh._NET_CLIENT_LIST
                    || notify.atom == ewmh._NET_CURRENT_DESKTOP)
                    m_layout.reset();
            } else if (notify.atom == ewmh._NET_WM_STRUT_PARTIAL || notify.atom == ewmh._NET_WM_STRUT) {
                m_layout.reset();
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            if (reinterpret_cast<const xcb_configure_notify_event_t &>(event).window == m_connection->root())
                m_layout.reset();
        } else if (m_extensions.randrMonitors
                   && (type == m_extensions.randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                       || type == m_extensions.randrFirstEvent + XCB_RANDR_NOTIFY)) {
            m_layout.reset();
            m_identities.clear();
        }
    }

    const X11Extensions &extensions() const { return m_extensions; }

    QString atomName(xcb_atom_t atom)
    {
        if (auto it = m_atomNames.constFind(atom); it != m_atomNames.constEnd())
            return *it;
        const QString name = m_connection->atomName(atom);
        if (!name.isEmpty())
            m_atomNames.insert(atom, name);
        return name;
    }

    struct Layout {
        std::vector<MonitorInfo> monitors;
        X11RootState root;
    };

    // The layout as last read, read again only after an event cleared it.
    const Layout &layout()
    {
        prepare();
        drainEvents();
        if (!m_layout)
            m_layout = read();
        return *m_layout;
    }

    // The active window's outer frame, read at each call: focus and frames change without
    // clearing the layout.
    std::optional<Rect> activeFrame()
    {
        X11StateReader reader(*m_connection, m_extensions);
        const xcb_window_t active = reader.readRoot(Root::activeWindow).active;
        if (active == XCB_WINDOW_NONE)
            return std::nullopt;
        const X11WindowState window = reader.readWindow(active, Field::geometry);
        return window.exists ? std::optional(window.outerFrame) : std::nullopt;
    }

    std::optional<Platform::DisplayIdentity> identity(xcb_randr_output_t output)
    {
        if (auto it = m_identities.constFind(output); it != m_identities.constEnd())
            return *it;
        std::optional<Platform::DisplayIdentity> identity;
        if (auto data = edid(output))
            identity = identityFromEdid(*data);
        m_identities.insert(output, identity);
        return identity;
    }

private:
    // Monitors in root coordinates with their visible frames and refresh rates.
    Layout read()
    {
        X11Connection &x = *m_connection;
        X11StateReader reader(x, m_extensions);
        Layout layout;
        layout.root = reader.readRoot(Root::monitors | Root::clientList | Root::workArea | Root::desktops);
        const X11RootState &root = layout.root;
        const Size rootSize{double(x.screen()->width_in_pixels), double(x.screen()->height_in_pixels)};

        // A client's strut may change without the client list changing: watch each client
        // before its strut is read.
        const std::vector<xcb_window_t> windows = root.clients.value_or(std::vector<xcb_window_t>{});
        watchClients(windows);
        const auto snapshot = reader.read(0, windows, Field::strut);
        std::vector<std::vector<std::uint32_t>> struts;
        for (const X11WindowState &window : snapshot.windows)
            if (window.exists && window.strut)
                struts.push_back(*window.strut);

        if (!m_extensions.randrMonitors || root.monitorList.empty()) {
            const Rect whole(0, 0, rootSize.width, rootSize.height);
            layout.monitors.push_back({std::nullopt, QStringLiteral("X11"), whole,
                                       withinWorkArea(visibleFrame(whole, rootSize, struts), rootSize, root.workArea, struts), true, 0,
                                       std::nullopt});
            return layout;
        }

        for (const X11Monitor &monitor : root.monitorList) {
            MonitorInfo info;
            info.name = atomName(monitor.name);
            info.frame = monitor.frame;
            info.visible = withinWorkArea(visibleFrame(monitor.frame, rootSize, struts), rootSize, root.workArea, struts);
            info.primary = &monitor == root.primaryMonitor();
            if (!monitor.outputs.empty()) {
                info.output = monitor.outputs.front();
                info.displayID = *info.output;
            } else {
                info.displayID = monitor.name;
            }
            layout.monitors.push_back(std::move(info));
        }
        readRefreshRates(layout.monitors);
        return layout;
    }

    // Property changes of clients not yet watched; clients that left the list are forgotten.
    void watchClients(const std::vector<xcb_window_t> &clients)
    {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        QSet<xcb_window_t> current;
        for (const xcb_window_t window : clients) {
            current.insert(window);
            if (!m_watched.contains(window))
                xcb_change_window_attributes(m_connection->xcb(), window, XCB_CW_EVENT_MASK, &mask);
        }
        m_watched = std::move(current);
    }

public:

    // Output, then its CRTC, then the CRTC's mode: three pipelined stages.
    void readRefreshRates(std::vector<MonitorInfo> &monitors)
    {
        X11Connection &x = *m_connection;
        xcb_connection_t *c = x.xcb();
        auto resourcesCookie = xcb_randr_get_screen_resources_current(c, x.root());
        std::vector<std::optional<xcb_randr_get_output_info_cookie_t>> outputCookies;
        for (const MonitorInfo &monitor : monitors)
            outputCookies.push_back(monitor.output ? std::optional(xcb_randr_get_output_info(c, *monitor.output, XCB_CURRENT_TIME))
                                                   : std::nullopt);
        auto resources = x.reply(resourcesCookie, xcb_randr_get_screen_resources_current_reply);
        std::vector<std::optional<xcb_randr_get_crtc_info_cookie_t>> crtcCookies;
        for (auto &cookie : outputCookies) {
            std::optional<xcb_randr_get_crtc_info_cookie_t> crtc;
            if (cookie) {
                auto info = x.reply(*cookie, xcb_randr_get_output_info_reply);
                if (info && (*info)->crtc != XCB_NONE)
                    crtc = xcb_randr_get_crtc_info(c, (*info)->crtc, XCB_CURRENT_TIME);
            }
            crtcCookies.push_back(crtc);
        }
        for (size_t i = 0; i < monitors.size(); ++i) {
            if (!crtcCookies[i])
                continue;
            auto crtc = x.reply(*crtcCookies[i], xcb_randr_get_crtc_info_reply);
            if (!crtc || !resources)
                continue;
            const xcb_randr_mode_info_t *modes = xcb_randr_get_screen_resources_current_modes(resources->get());
            const int count = xcb_randr_get_screen_resources_current_modes_length(resources->get());
            for (int m = 0; m < count; ++m) {
                if (modes[m].id != (*crtc)->mode || modes[m].htotal == 0 || modes[m].vtotal == 0)
                    continue;
                monitors[i].refreshRate = double(modes[m].dot_clock) / (double(modes[m].htotal) * modes[m].vtotal);
            }
        }
    }

    Platform::Screen screen(const MonitorInfo &monitor, const Layout &layout) const
    {
        const Point origin = layout.root.origin();
        double primaryHeight = 0;
        for (const MonitorInfo &m : layout.monitors)
            if (m.primary)
                primaryHeight = m.frame.height();
        auto cocoa = [&](const Rect &rootRect) {
            const Rect accessibility = rootRect.offsetBy(-origin.x, -origin.y);
            return Rect(accessibility.minX(), primaryHeight - accessibility.maxY(), accessibility.width(),
                        accessibility.height());
        };
        Platform::Screen screen;
        screen.displayID = monitor.displayID;
        screen.localizedName = monitor.name;
        screen.frame = cocoa(monitor.frame);
        screen.visibleFrame = cocoa(monitor.visible);
        screen.backingScaleFactor = 1;
        screen.maximumFramesPerSecond = monitor.refreshRate;
        return screen;
    }

    std::optional<QByteArray> edid(xcb_randr_output_t output)
    {
        if (!m_extensions.randrMonitors || m_atoms.edid == XCB_ATOM_NONE)
            return std::nullopt;
        auto reply = m_connection->reply(
            xcb_randr_get_output_property(m_connection->xcb(), output, m_atoms.edid, XCB_ATOM_ANY, 0, 64, 0, 0),
            xcb_randr_get_output_property_reply);
        if (!reply || (*reply)->format != 8)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_property_data(reply->get())),
                          xcb_randr_get_output_property_data_length(reply->get()));
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    bool m_prepared = false;
    X11Extensions m_extensions;
    X11Atoms m_atoms;
    QHash<xcb_atom_t, QString> m_atomNames;
    std::optional<Layout> m_layout;
    QHash<xcb_randr_output_t, std::optional<Platform::DisplayIdentity>> m_identities;
    QSet<xcb_window_t> m_watched;
};

X11Displays::X11Displays(std::unique_ptr<X11Connection> connection)
    : d(std::make_unique<Private>(std::move(connection)))
{
}

X11Displays::~X11Displays()
{
    stop();
}

void X11Displays::start()
{
    std::lock_guard lock(d->mutex);
    if (d->pump)
        return;
    d->prepare();
    d->pump = std::make_unique<X11EventPump>(d->connection());
    d->pump->addHandler([this](const xcb_generic_event_t &event) {
        std::lock_guard lock(d->mutex);
        d->handle(event);
    });
    d->pump->start();
}

void X11Displays::stop()
{
    std::unique_ptr<X11EventPump> pump;
    {
        std::lock_guard lock(d->mutex);
        pump = std::move(d->pump);
    }
    pump.reset();
}

QList<Platform::Screen> X11Displays::screens() const
{
    std::lock_guard lock(d->mutex);
    const auto &layout = d->layout();
    QList<Platform::Screen> list;
    for (const MonitorInfo &monitor : layout.monitors)
        list << d->screen(monitor, layout);
    return list;
}

std::optional<std::uint32_t> X11Displays::mainDisplayID() const
{
    std::lock_guard lock(d->mutex);
    const auto &layout = d->layout();
    for (const MonitorInfo &monitor : layout.monitors)
        if (monitor.primary)
            return monitor.displayID;
    return std::nullopt;
}

std::optional<Platform::Screen> X11Displays::mainScreen() const
{
    std::lock_guard lock(d->mutex);
    const auto &layout = d->layout();
    const std::optional<Rect> active = d->activeFrame();
    if (active) {
        for (const MonitorInfo &monitor : layout.monitors)
            if (monitor.frame.contains(active->center()))
                return d->screen(monitor, layout);
    }
    for (const MonitorInfo &monitor : layout.monitors)
        if (monitor.primary)
            return d->screen(monitor, layout);
    return std::nullopt;
}

std::optional<Point> X11Displays::pointerLocation() const
{
    std::lock_guard lock(d->mutex);
    const auto &layout = d->layout();
    X11Connection &x = d->connection();
    auto reply = x.reply(xcb_query_pointer(x.xcb(), x.screen()->root), xcb_query_pointer_reply);
    if (!reply || !(*reply)->same_screen)
        return std::nullopt;
    double primaryHeight = 0;
    for (const MonitorInfo &monitor : layout.monitors)
        if (monitor.primary)
            primaryHeight = monitor.frame.height();
    const Point origin = layout.root.origin();
    return Point{(*reply)->root_x - origin.x, primaryHeight - ((*reply)->root_y - origin.y)};
}

Point X11Displays::rootOrigin() const
{
    std::lock_guard lock(d->mutex);
    return d->layout().root.origin();
}

std::optional<Platform::DisplayIdentity> X11Displays::identity(std::uint32_t displayID) const
{
    std::lock_guard lock(d->mutex);
    const auto &layout = d->layout();
    for (const MonitorInfo &monitor : layout.monitors) {
        if (monitor.displayID != displayID)
            continue;
        if (monitor.output)
            if (auto identity = d->identity(*monitor.output))
                return identity;
        return Platform::DisplayIdentity{};
    }
    return std::nullopt;
}

std::optional<QString> X11Displays::uuid(std::uint32_t displayID) const
{
    std::lock_guard lock(d->mutex);
    const auto &layout = d->layout();
    for (const MonitorInfo &monitor : layout.monitors)
        if (monitor.displayID == displayID && !monitor.name.isEmpty())
            return monitor.name;
    return std::nullopt;
}

std::optional<QList<std::uint32_t>> X11Displays::onlineDisplayList() const
{
    std::lock_guard lock(d->mutex);
    const auto &layout = d->layout();
    if (!d->extensions().randrMonitors)
        return std::nullopt;
    QList<std::uint32_t> ids;
    for (const MonitorInfo &monitor : layout.monitors)
        if (monitor.displayID)
            ids << *monitor.displayID;
    return ids;
}

} // namespace Vorazar
