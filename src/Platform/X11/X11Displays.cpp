/*
 * Describes the monitors of an X server as screens with the y axis pointing up from the primary
 * monitor's bottom edge, and answers questions about the pointer and display identities. The
 * public calls lock one mutex, and those that need the monitors go through a layout that is read
 * on demand and kept. Events do not update that layout: they clear it, and the next call reads it
 * again. Events are selected before the first read, and they are handled both by the pump, while
 * it runs, and at the start of each layout request, so the answers do not depend on the pump.
 */
#include "Platform/X11/X11Displays.h"

#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WorkArea.h"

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
    // The first output's id, or the monitor's name atom when it has no output. None for the single
    // screen that stands in where RandR lists no monitors.
    std::optional<std::uint32_t> displayID;
    QString name;
    Rect frame;
    // The frame less what docks and the work area take from it.
    Rect visible;
    bool primary = false;
    // In hertz; 0 where no mode could be read.
    double refreshRate = 0;
    // Without one, neither a refresh rate nor an EDID can be asked for.
    std::optional<xcb_randr_output_t> output;
};

// EDID: an 8-byte header, then the manufacturer (big-endian), product and serial (little-endian).
std::optional<Platform::DisplayIdentity> identityFromEdid(const QByteArray &edid)
{
    // The length is given because the header begins with a zero byte, at which a plain C string
    // would end.
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    // The last byte read below is number 15, so 16 bytes are enough.
    if (edid.size() < 16 || !edid.startsWith(header))
        return std::nullopt;
    // The step through uint8 keeps a byte of 0x80 or more from being sign-extended and filling the
    // upper bits. Bytes 0x12 and 0x34 at 8 and 9 give 0x1234; the same bytes at 10 and 11 give
    // 0x3412.
    auto byte = [&](int i) { return std::uint32_t(std::uint8_t(edid[i])); };
    return Platform::DisplayIdentity{(byte(8) << 8) | byte(9), byte(10) | (byte(11) << 8),
                                     byte(12) | (byte(13) << 8) | (byte(14) << 16) | (byte(15) << 24)};
}

} // namespace

// Takes out of root.monitorList the monitors that X11WorkArea::monitorsInUse() does not count as
// used, keeping the order of the rest. The list is replaced, so pointers into it taken before the
// call, such as primaryMonitor()'s, must not be used after it.
void keepMonitorsInUse(X11Connection &connection, X11RootState &root)
{
    const Size rootSize{double(connection.screen()->width_in_pixels), double(connection.screen()->height_in_pixels)};
    // Stays none unless the property holds exactly a width and a height.
    std::optional<Size> desktop;
    if (auto values =
            connection.property32(connection.root(), connection.ewmh()->_NET_DESKTOP_GEOMETRY, XCB_ATOM_CARDINAL, 2);
        values && values->size() == 2)
        desktop = Size{double((*values)[0]), double((*values)[1])};
    std::vector<Rect> frames;
    for (const X11Monitor &monitor : root.monitorList)
        frames.push_back(monitor.frame);
    const X11Monitor *primary = root.primaryMonitor();
    // The pointer leads into monitorList, so the difference is its index; without a primary the
    // first monitor takes that part.
    const size_t primaryIndex = primary ? size_t(primary - root.monitorList.data()) : 0;
    const std::vector<bool> used = X11WorkArea::monitorsInUse(frames, primaryIndex, rootSize, desktop);
    std::vector<X11Monitor> kept;
    // `used` is read by the same index as the frames, one flag for each monitor.
    for (size_t i = 0; i < root.monitorList.size(); ++i)
        if (used[i])
            kept.push_back(root.monitorList[i]);
    root.monitorList = std::move(kept);
}

class X11Displays::Private {
public:
    explicit Private(std::unique_ptr<X11Connection> connection)
        : m_connection(std::move(connection))
    {
    }

    // Held by the callers: the methods here do not lock it, and the pump's handler takes it before
    // handle(). A reference from layout() is good only while it is held, as a handled event may
    // clear the layout.
    std::mutex mutex;
    // Drains the events between calls, so they do not pile up on the connection.
    std::unique_ptr<X11EventPump> pump;

    X11Connection &connection() { return *m_connection; }

    // Probes the server and asks for the events that clear the kept state; nothing is read
    // before the selection, so no change can fall between a read and its event.
    void prepare()
    {
        // start() and every layout() come through here, but the requests go out once.
        if (m_prepared)
            return;
        m_prepared = true;
        m_extensions = X11Extensions::probe(*m_connection);
        m_atoms = X11Atoms::intern(*m_connection);
        xcb_connection_t *c = m_connection->xcb();
        // The properties tell of new lists, work areas and desktops, the structure events of a
        // changed root size.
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
        // The pump and this loop may each take an event; both pass it to handle(), so it does not
        // matter which gets it.
        while (X11Event event = m_connection->pollEvent())
            handle(*event);
    }

    // Only clears what an event made stale and reads nothing from the server. A burst of events
    // therefore costs one new read, at the next layout().
    void handle(const xcb_generic_event_t &event)
    {
        const std::uint8_t type = x11EventType(event);
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
            const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
            if (notify.window == m_connection->root()) {
                // Changes of other root properties leave the layout as it is.
                if (notify.atom == ewmh._NET_WORKAREA || notify.atom == ewmh._NET_CLIENT_LIST
                    || notify.atom == ewmh._NET_CURRENT_DESKTOP || notify.atom == ewmh._NET_DESKTOP_GEOMETRY)
                    m_layout.reset();
            } else if (notify.atom == ewmh._NET_WM_STRUT_PARTIAL || notify.atom == ewmh._NET_WM_STRUT) {
                // Not limited to m_docks: a window that sets its first strut is not among them
                // yet.
                m_layout.reset();
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            // Moves and sizes of ordinary windows do not touch the layout, only those of the root
            // and of windows with struts.
            const xcb_window_t window = reinterpret_cast<const xcb_configure_notify_event_t &>(event).window;
            if (window == m_connection->root() || m_docks.contains(window))
                m_layout.reset();
        } else if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            // These start alike: the window told, then the window it is about.
            if (m_docks.contains(reinterpret_cast<const xcb_map_notify_event_t &>(event).window))
                m_layout.reset();
        } else if (m_extensions.randrMonitors
                   && (type == m_extensions.randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                       || type == m_extensions.randrFirstEvent + XCB_RANDR_NOTIFY)) {
            // Another monitor may now be plugged into the same output, so the identities go too.
            // The property and dock events above leave them alone.
            m_layout.reset();
            m_identities.clear();
        }
    }

    const X11Extensions &extensions() const { return m_extensions; }

    // An empty name is not kept, so a failed lookup is tried again at the next read. The names
    // kept need no clearing, since an atom keeps its name as long as the server runs.
    QString atomName(xcb_atom_t atom)
    {
        if (auto it = m_atomNames.constFind(atom); it != m_atomNames.constEnd())
            return *it;
        const QString name = m_connection->atomName(atom);
        if (!name.isEmpty())
            m_atomNames.insert(atom, name);
        return name;
    }

    // `root` is kept beside the monitors because turning coordinates needs its origin.
    struct Layout {
        std::vector<MonitorInfo> monitors;
        X11RootState root;
    };

    // The layout as last read, read again only after an event cleared it.
    const Layout &layout()
    {
        // The order matters: events are selected, those that arrived are handled, and only then is
        // the kept layout trusted. An event that comes in during read() stays queued and clears
        // the layout at the next call.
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
        // Uses the probed extensions, so prepare() has to have run; mainScreen() sees to that by
        // asking for the layout first.
        X11StateReader reader(*m_connection, m_extensions);
        const xcb_window_t active = reader.readRoot(Root::activeWindow).active;
        if (active == XCB_WINDOW_NONE)
            return std::nullopt;
        const X11WindowState window = reader.readWindow(active, Field::geometry);
        // The window may have closed since its id was read, which gives none and not an empty
        // frame.
        return window.exists ? std::optional(window.outerFrame) : std::nullopt;
    }

    // A missing or unreadable EDID is kept as none too, so such an output is asked once and then
    // not again until a RandR event.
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
        const Size rootSize{double(x.screen()->width_in_pixels), double(x.screen()->height_in_pixels)};
        // Done before the frames and the primary are taken from the list, because it replaces the
        // list.
        keepMonitorsInUse(x, layout.root);
        const X11RootState &root = layout.root;

        std::vector<Rect> monitorFrames;
        for (const X11Monitor &monitor : root.monitorList)
            monitorFrames.push_back(monitor.frame);
        // Without monitors the whole root counts as one, so there is at least one frame to judge
        // the struts by.
        if (!m_extensions.randrMonitors || monitorFrames.empty())
            monitorFrames = {Rect(0, 0, rootSize.width, rootSize.height)};

        // Each strut is judged on its own, the work area against the struts that hold.
        std::vector<X11Strut> struts;
        // Comes before the work area, which is judged against the struts that pass here.
        for (X11Strut &strut : readStruts(reader, root))
            if (X11WorkArea::isTrusted(strut, rootSize, monitorFrames))
                struts.push_back(std::move(strut));
        std::optional<Rect> workArea = root.workArea;
        if (workArea && !X11WorkArea::isTrusted(*workArea, rootSize, monitorFrames, struts))
            workArea.reset();

        // The same condition as above, so the front frame is the whole root. This screen is
        // primary, has no id and no output, and its rate stays 0.
        if (!m_extensions.randrMonitors || root.monitorList.empty()) {
            const Rect whole = monitorFrames.front();
            layout.monitors.push_back({std::nullopt, QStringLiteral("X11"), whole,
                                       X11WorkArea::visibleFrame(whole, rootSize, struts, workArea), true, 0,
                                       std::nullopt});
            return layout;
        }

        for (const X11Monitor &monitor : root.monitorList) {
            MonitorInfo info;
            info.name = atomName(monitor.name);
            info.frame = monitor.frame;
            info.visible = X11WorkArea::visibleFrame(monitor.frame, rootSize, struts, workArea);
            // Compared by address, which works only because the loop goes through the list by
            // reference.
            info.primary = &monitor == root.primaryMonitor();
            if (!monitor.outputs.empty()) {
                // A monitor made of several outputs goes by its first: with outputs 66 and 67 its
                // id is 66.
                info.output = monitor.outputs.front();
                info.displayID = *info.output;
            } else {
                info.displayID = monitor.name;
            }
            layout.monitors.push_back(std::move(info));
        }
        // Asked for all monitors together, so the requests can overlap.
        readRefreshRates(layout.monitors);
        return layout;
    }

    // The struts of the managed clients with their windows. Without a work area from the window
    // manager (i3) the docks it keeps out of its client list count too: the root's children and
    // theirs (a dock in a frame).
    std::vector<X11Strut> readStruts(X11StateReader &reader, const X11RootState &root)
    {
        std::vector<xcb_window_t> windows = root.clients.value_or(std::vector<xcb_window_t>{});
        if (!root.workArea) {
            // Keeps a window that is in the client list from being added a second time, which
            // would count its strut twice.
            QSet<xcb_window_t> listed(windows.begin(), windows.end());
            for (const xcb_window_t window : x11TopLevelsAndTheirChildren(*m_connection))
                if (!listed.contains(window))
                    windows.push_back(window);
        }
        // A strut may change without any list changing: each window that holds one is watched
        // before its strut is read, for its size and mapping too. A window without one is not
        // (its title changes would wake this thread): where the window manager publishes a work
        // area, a strut it sets later changes that area; without one, every window is watched.
        const bool watchAll = !root.workArea;
        // The new docks are not known yet, so this pass goes by those of the last read. The second
        // pass below corrects the masks once the struts are in.
        watchClients(windows, m_docks, watchAll);
        const auto withStruts = reader.read(0, windows, Field::strut);
        std::vector<xcb_window_t> docks;
        std::vector<std::vector<std::uint32_t>> values;
        for (const X11WindowState &window : withStruts.windows) {
            if (window.exists && window.strut) {
                docks.push_back(window.window);
                values.push_back(*window.strut);
            }
        }
        const QSet<xcb_window_t> dockSet(docks.begin(), docks.end());
        // A new dock gets its structure events here, before its geometry is read: a later change
        // of size or mapping then clears the layout. With the same docks as before the masks
        // already fit.
        if (dockSet != m_docks) {
            m_docks = dockSet;
            watchClients(windows, m_docks, watchAll);
        }
        std::vector<X11Strut> struts;
        // Read for the docks alone and in their order, since values[i] is paired with
        // placed.windows[i].
        const auto placed = reader.read(0, docks, Field::geometry);
        for (size_t i = 0; i < docks.size(); ++i) {
            const X11WindowState &window = placed.windows[i];
            // A dock closed between the two reads is left out. Only an unmapped one is marked as
            // such; a mapped window with an unmapped parent still counts as mapped.
            if (window.exists)
                struts.push_back({std::move(values[i]), window.outerFrame, window.mapState != XCB_MAP_STATE_UNMAPPED});
        }
        return struts;
    }

    // Property and structure changes of docks, property changes of the other windows too with
    // `all`; windows that left the lists are forgotten.
    void watchClients(const std::vector<xcb_window_t> &windows, const QSet<xcb_window_t> &docks, bool all)
    {
        // Becomes the new m_watched, so windows missing from this list drop out. One that comes
        // back later counts as unwatched and gets its mask again.
        QHash<xcb_window_t, std::uint32_t> current;
        for (const xcb_window_t window : windows) {
            const bool dock = docks.contains(window);
            const std::uint32_t mask = dock ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                : all                       ? XCB_EVENT_MASK_PROPERTY_CHANGE
                                            : XCB_EVENT_MASK_NO_EVENT;
            current.insert(window, mask);
            // A request goes out only where the mask differs from the last one sent. A plain
            // window not seen before costs nothing, and a former dock is set back. The request is
            // unchecked: a window already gone yields an error of type 0, which handle() passes
            // over.
            if (m_watched.value(window, XCB_EVENT_MASK_NO_EVENT) != mask)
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
        // The requests of a stage are all sent before the first reply is waited for, so a stage
        // costs about one round trip however many monitors there are.
        auto resourcesCookie = xcb_randr_get_screen_resources_current(c, x.root());
        std::vector<std::optional<xcb_randr_get_output_info_cookie_t>> outputCookies;
        // Monitors without an output get an empty entry, which keeps the indexes of the three
        // lists in step.
        for (const MonitorInfo &monitor : monitors)
            outputCookies.push_back(monitor.output
                                        ? std::optional(xcb_randr_get_output_info(c, *monitor.output, XCB_CURRENT_TIME))
                                        : std::nullopt);
        auto resources = x.reply(resourcesCookie, xcb_randr_get_screen_resources_current_reply);
        std::vector<std::optional<xcb_randr_get_crtc_info_cookie_t>> crtcCookies;
        for (auto &cookie : outputCookies) {
            std::optional<xcb_randr_get_crtc_info_cookie_t> crtc;
            if (cookie) {
                auto info = x.reply(*cookie, xcb_randr_get_output_info_reply);
                // An output that is switched off has no CRTC, and its rate stays 0.
                if (info && (*info)->crtc != XCB_NONE)
                    crtc = xcb_randr_get_crtc_info(c, (*info)->crtc, XCB_CURRENT_TIME);
            }
            crtcCookies.push_back(crtc);
        }
        for (size_t i = 0; i < monitors.size(); ++i) {
            if (!crtcCookies[i])
                continue;
            // The reply is fetched before `resources` is tested, so it does not stay behind on the
            // connection when the mode list failed.
            auto crtc = x.reply(*crtcCookies[i], xcb_randr_get_crtc_info_reply);
            if (!crtc || !resources)
                continue;
            const xcb_randr_mode_info_t *modes = xcb_randr_get_screen_resources_current_modes(resources->get());
            const int count = xcb_randr_get_screen_resources_current_modes_length(resources->get());
            for (int m = 0; m < count; ++m) {
                // The totals are tested as well because they are divided by.
                if (modes[m].id != (*crtc)->mode || modes[m].htotal == 0 || modes[m].vtotal == 0)
                    continue;
                // Pixels per second over pixels per frame, blanking included: 148500000 / (2200 *
                // 1125) is 60. The product is made in double, so it cannot overflow.
                monitors[i].refreshRate = double(modes[m].dot_clock) / (double(modes[m].htotal) * modes[m].vtotal);
            }
        }
    }

    Platform::Screen screen(const MonitorInfo &monitor, const Layout &layout) const
    {
        const Point origin = layout.root.origin();
        // Stays 0 if no monitor is primary; y values are then measured from the origin itself.
        double primaryHeight = 0;
        for (const MonitorInfo &m : layout.monitors)
            if (m.primary)
                primaryHeight = m.frame.height();
        // Flips a rectangle by its lower edge. With the origin at (0, 0) and a primary 1080 high,
        // a 1280x1024 monitor at (1920, 0) has its lower edge at 1024, so it comes out at (1920,
        // 56) with its size unchanged.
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

    // None where RandR has no monitors, the atom is missing, the request fails or the property is
    // absent, whose format is 0. The length of 64 counts 32-bit units, so up to 256 bytes are
    // read, of which identityFromEdid() needs 16.
    std::optional<QByteArray> edid(xcb_randr_output_t output)
    {
        if (!m_extensions.randrMonitors || m_atoms.edid == XCB_ATOM_NONE)
            return std::nullopt;
        auto reply = m_connection->reply(
            xcb_randr_get_output_property(m_connection->xcb(), output, m_atoms.edid, XCB_ATOM_ANY, 0, 64, 0, 0),
            xcb_randr_get_output_property_reply);
        if (!reply || (*reply)->format != 8)
            return std::nullopt;
        // Copied, because the reply is freed on return.
        return QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_property_data(reply->get())),
                          xcb_randr_get_output_property_data_length(reply->get()));
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    bool m_prepared = false;
    X11Extensions m_extensions;
    X11Atoms m_atoms;
    QHash<xcb_atom_t, QString> m_atomNames;
    // None means it has to be read again.
    std::optional<Layout> m_layout;
    // An entry holding none was asked and gave no identity; a missing entry was not asked yet.
    QHash<xcb_randr_output_t, std::optional<Platform::DisplayIdentity>> m_identities;
    // The event mask last sent for each window of the latest read.
    QHash<xcb_window_t, std::uint32_t> m_watched;
    // Windows whose struts count: their mapping and size judge them.
    QSet<xcb_window_t> m_docks;
};

X11Displays::X11Displays(std::unique_ptr<X11Connection> connection)
    : d(std::make_unique<Private>(std::move(connection)))
{
}

// The pump works on the connection but is declared before it in Private, so it would be destroyed
// after it. stop() ends the pump while the connection still lives.
X11Displays::~X11Displays() { stop(); }

// A second call while the pump exists does nothing. The events are selected before the pump
// starts, and the handler locks for itself because it is called without the mutex.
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
    // Taken out under the lock but destroyed outside it: the handler needs the same mutex, so
    // waiting for a running handler with the lock held could hang. Without a pump this does
    // nothing, and start() may be called again later.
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
    // Does not handle events, so the reference to the layout stays good.
    const std::optional<Rect> active = d->activeFrame();
    if (active) {
        // The centre decides for a window that spans two monitors. One whose centre lies on none,
        // or no active window, falls through to the primary.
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
    // With the pointer on another screen, the coordinates belong to that screen's root.
    if (!reply || !(*reply)->same_screen)
        return std::nullopt;
    double primaryHeight = 0;
    for (const MonitorInfo &monitor : layout.monitors)
        if (monitor.primary)
            primaryHeight = monitor.frame.height();
    const Point origin = layout.root.origin();
    // Flipped as in screen(), but for a point: with the origin at (0, 0) and a primary 1080 high,
    // a root y of 100 gives 980.
    return Point{(*reply)->root_x - origin.x, primaryHeight - ((*reply)->root_y - origin.y)};
}

// Bit 0 is the left button, bit 1 the right and bit 2 the middle. X numbers the middle button 2
// and the right one 3, so these two change places: left and right held together give 3. Needs no
// layout, so it reads none.
std::optional<std::uint64_t> X11Displays::pressedMouseButtons() const
{
    std::lock_guard lock(d->mutex);
    X11Connection &x = d->connection();
    auto reply = x.reply(xcb_query_pointer(x.xcb(), x.screen()->root), xcb_query_pointer_reply);
    if (!reply)
        return std::nullopt;
    const std::uint16_t mask = (*reply)->mask;
    return std::uint64_t((mask & XCB_BUTTON_MASK_1) ? 1 : 0) | ((mask & XCB_BUTTON_MASK_3) ? 2 : 0)
        | ((mask & XCB_BUTTON_MASK_2) ? 4 : 0);
}

// The offset that screen() and pointerLocation() take off root coordinates, for callers that
// convert between the two.
Point X11Displays::rootOrigin() const
{
    std::lock_guard lock(d->mutex);
    return d->layout().root.origin();
}

// Tells two failures apart: none for an id that no monitor has, a default identity for a monitor
// whose EDID is missing or unreadable.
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
