/*
 * Keeps the overlay windows above other applications' windows, ordered by level and then by latest
 * order front, while leaving open menus and tooltips on top. Two connections share the work: a
 * listener of its own receives root events and answers queries, and Qt's connection carries the
 * raises. start() sets up both, then the event pump feeds handle(), which drops stale caches,
 * tracks popups and compositing, and queues a restack when a foreign window may cover an overlay.
 * The monitor layout and the backdrop source are cached and read again when next needed after a
 * change.
 */
#include "Platform/X11/X11OverlayStack.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowTraits.h"
#include "Shared/Clock.h"

#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace Vorazar {

Q_LOGGING_CATEGORY(lcOverlayStack, "vorazar.x11.overlays")

X11OverlayStack::X11OverlayStack(QString displayName, QObject *parent)
    : QObject(parent)
    , m_displayName(std::move(displayName))
{
}

X11OverlayStack::~X11OverlayStack() { stop(); }

bool X11OverlayStack::start()
{
    // A second start() keeps the running listener. The failures below return before a member is
    // set, so start() can be tried again.
    if (m_listener)
        return true;
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    auto listener = X11Connection::connect(m_displayName);
    if (!listener)
        return false;
    m_qt = x11->connection();
    m_listener = std::move(*listener);
    m_root = m_listener->root();
    xcb_connection_t *c = m_listener->xcb();

    m_extensions = X11Extensions::probe(*m_listener);
    m_composite = X11ScreenCapture::compositeAvailable(*m_listener);
    if (m_extensions.randrMonitors)
        xcb_randr_select_input(c, m_root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    // Other clients keep their own masks on the root; SubstructureNotify is not exclusive. A
    // monitor set or deleted without an output change (xrandr --setmonitor, --delmonitor) sends
    // no RandR event: the root's own ConfigureNotify tells of it.
    m_listener->selectInput(
        m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_workArea = m_listener->atom("_NET_WORKAREA");
    m_rootPixmap = m_listener->atom("_XROOTPMAP_ID");
    m_clientList = m_listener->atom("_NET_CLIENT_LIST");

    m_selection = m_listener->atom("_NET_WM_CM_S" + std::to_string(m_listener->screenNumber()));
    // XFixes wants its version negotiated before its other requests. If the extension is absent,
    // m_xfixesFirstEvent is left alone and handle() tests it against zero before matching
    // selection events.
    if (auto version = m_listener->reply(xcb_xfixes_query_version(c, 5, 0), xcb_xfixes_query_version_reply)) {
        if (const auto *data = xcb_get_extension_data(c, &xcb_xfixes_id); data && data->present) {
            m_xfixesFirstEvent = data->first_event;
            xcb_xfixes_select_selection_input(c, m_root, m_selection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
    }
    // Asked after the selection is watched, so no change falls between the two.
    if (auto owner = m_listener->reply(xcb_get_selection_owner(c, m_selection), xcb_get_selection_owner_reply))
        m_compositing = (*owner)->owner != XCB_WINDOW_NONE;

    // Popups already open send no new MapNotify, so they are looked up once. This comes after the
    // root's events are selected: a popup that maps meanwhile may be found both ways, and the set
    // holds it once.
    seedPopups();
    m_pump = std::make_unique<X11EventPump>(*m_listener);
    m_pump->addHandler([this](const xcb_generic_event_t &event) { handle(event); });
    m_pump->start();
    m_listener->flush();
    return true;
}

// The pump goes before the listener it reads from. The entries and Qt's connection stay, so
// overlays can still be raised afterwards. With the popups cleared, restack() takes its plain
// path, which needs no query on the listener.
void X11OverlayStack::stop()
{
    if (m_pump)
        m_pump->stop();
    m_pump.reset();
    m_listener.reset();
    m_layout.reset();
    m_popups.clear();
}

// The counter only grows, so the window becomes the highest of its level, even if it was already
// shown. Higher levels still stay above it.
void X11OverlayStack::orderFront(xcb_window_t window, int level)
{
    auto &entry = m_entries[window];
    entry.level = level;
    entry.order = ++m_lastOrder;
    entry.shown = true;
    restack();
}

// The level is remembered for a hidden window too, but only a shown one is worth a restack. The
// order is untouched, so the window keeps its rank by age within the new level.
void X11OverlayStack::setLevel(xcb_window_t window, int level)
{
    auto &entry = m_entries[window];
    if (entry.level == level)
        return;
    entry.level = level;
    if (entry.shown)
        restack();
}

// The entry stays, with its level, so the window is still known as one of ours and its events
// cause no restack. Only remove() forgets it.
void X11OverlayStack::orderOut(xcb_window_t window)
{
    if (auto it = m_entries.find(window); it != m_entries.end())
        it->second.shown = false;
}

void X11OverlayStack::remove(xcb_window_t window) { m_entries.erase(window); }

std::vector<xcb_window_t> X11OverlayStack::stackingOrder() const
{
    std::vector<std::pair<Entry, xcb_window_t>> shown;
    for (const auto &[window, entry] : m_entries)
        if (entry.shown)
            shown.emplace_back(entry, window);
    // Lowest first. For (level, order) pairs of (3, 1), (5, 2) and (3, 4) the result is (3, 1),
    // (3, 4), (5, 2).
    std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
        return a.first.level != b.first.level ? a.first.level < b.first.level : a.first.order < b.first.order;
    });
    std::vector<xcb_window_t> windows;
    for (const auto &[entry, window] : shown)
        windows.push_back(window);
    return windows;
}

// The observer hears of later changes only; it is not called with the present state. The returned
// id is what removeCompositingObserver() takes.
int X11OverlayStack::addCompositingObserver(std::function<void(bool)> observer)
{
    const int id = m_nextObserver++;
    m_observers[id] = std::move(observer);
    return id;
}

void X11OverlayStack::removeCompositingObserver(int id) { m_observers.erase(id); }

// Turns a Cocoa frame, whose y grows upwards from the primary monitor's bottom, into root pixels,
// whose y grows downwards. With a primary 1080 high at origin (1920, 0), a frame at (100, 200)
// sized 300 by 150 has its top at 350, so it lands at x 100 + 1920 = 2020 and y 1080 - 350 = 730.
Rect X11OverlayStack::rootRect(Rect cocoa)
{
    if (!m_layout && m_listener) {
        X11StateReader reader(*m_listener, m_extensions);
        m_layout = reader.readRoot(X11RootField::monitors);
    }
    // If the layout cannot be read, the whole screen stands in for the primary monitor, at origin
    // 0. The next call then tries the read again.
    Point origin{0, 0};
    double primaryHeight = m_listener ? m_listener->screen()->height_in_pixels : 0;
    if (m_layout) {
        origin = m_layout->origin();
        if (const X11Monitor *primary = m_layout->primaryMonitor())
            primaryHeight = primary->frame.height();
    }
    const Rect root(cocoa.minX() + origin.x, primaryHeight - cocoa.maxY() + origin.y, cocoa.width(), cocoa.height());
    return root.integral();
}

void X11OverlayStack::handle(const xcb_generic_event_t &event)
{
    const auto type = x11EventType(event);
    xcb_window_t changed = XCB_WINDOW_NONE;
    switch (type) {
    case XCB_CONFIGURE_NOTIFY:
        changed = reinterpret_cast<const xcb_configure_notify_event_t &>(event).window;
        if (changed == m_root) {
            // The monitors, and with them the primary one, may have changed.
            m_layout.reset();
            m_backdrop.reset();
            return;
        }
        break;
    case XCB_MAP_NOTIFY: {
        const auto &map = reinterpret_cast<const xcb_map_notify_event_t &>(event);
        // isPopup() costs a round trip, so it is asked last, and only for override-redirect
        // windows that are not ours. A map that fails the test counts as a foreign window below.
        if (map.override_redirect && !m_entries.contains(map.window) && isPopup(map.window)) {
            m_popups.insert(map.window);
            // It maps on top, where it belongs; ours raised since its map, before it was known
            // for a popup, go back under it.
            QMetaObject::invokeMethod(
                this, [this] { restack(); }, Qt::QueuedConnection);
            return;
        }
        changed = map.window;
        break;
    }
    // A window that goes away cannot cover an overlay, so no restack is needed. Its id must leave
    // the set, or a window that later maps under the same id would pass for a popup.
    case XCB_UNMAP_NOTIFY:
        m_popups.erase(reinterpret_cast<const xcb_unmap_notify_event_t &>(event).window);
        return;
    case XCB_DESTROY_NOTIFY:
        m_popups.erase(reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window);
        return;
    case XCB_CIRCULATE_NOTIFY:
        changed = reinterpret_cast<const xcb_circulate_notify_event_t &>(event).window;
        break;
    default:
        break;
    }
    if (changed != XCB_WINDOW_NONE) {
        // Our own restacks come back here too: only a foreign window can cover ours.
        if (!m_entries.contains(changed))
            scheduleRestack();
        return;
    }
    // Only a new, existing owner means that a compositing manager runs. The other two subtypes, a
    // destroyed owner window and a closed client, both count as none.
    if (m_xfixesFirstEvent != 0 && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto &notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t &>(event);
        if (notify.selection == m_selection)
            setCompositing(notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                           && notify.owner != XCB_WINDOW_NONE);
        return;
    }
    // RandR has two events here, the screen change at the first code and the general notify one
    // above it. Both may move monitors, so the layout and the backdrop go stale together.
    if (m_extensions.randrMonitors && type >= m_extensions.randrFirstEvent
        && type <= m_extensions.randrFirstEvent + XCB_RANDR_NOTIFY) {
        m_layout.reset();
        m_backdrop.reset();
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (notify.window == m_root && notify.atom == m_workArea)
            m_layout.reset();
        if (notify.window == m_root && notify.atom == m_rootPixmap)
            rereadBackdrop();
        if (notify.window == m_root && notify.atom == m_clientList)
            checkDesktopClients();
    }
}

void X11OverlayStack::scheduleRestack()
{
    // The flag stays set until restackOverForeign() has finished, including while it waits on its
    // timer, so changes in between join the check under way.
    if (m_restackPending)
        return;
    m_restackPending = true;
    // One check for a burst of changes (a window manager moves frames in several steps).
    QMetaObject::invokeMethod(
        this, [this] { restackOverForeign(); }, Qt::QueuedConnection);
}

// Raises only when a foreign window really is above an overlay, and no faster than m_restackLimit
// allows, so that two programs that each insist on being on top do not raise in a tight loop.
// After a wait the whole check runs again, because the other window may be gone by then. Raises
// from orderFront() and setLevel() bypass the limit.
void X11OverlayStack::restackOverForeign()
{
    if (!foreignAboveOurs()) {
        m_restackPending = false;
        return;
    }
    const std::int64_t now = SystemClock::monotonicNanoseconds();
    if (const std::int64_t wait = m_restackLimit.delay(now); wait > 0) {
        // Nanoseconds become milliseconds, rounded down and then one added, so the timer does not
        // aim short of the limit: a wait of 2,500,000 gives 3 ms.
        QTimer::singleShot(std::chrono::milliseconds(wait / 1'000'000 + 1), this, [this] { restackOverForeign(); });
        return;
    }
    m_restackPending = false;
    m_restackLimit.raised(now);
    restack();
}

bool X11OverlayStack::foreignAboveOurs()
{
    if (!m_listener)
        return false;
    xcb_connection_t *c = m_listener->xcb();
    auto tree = m_listener->reply(xcb_query_tree(c, m_root), xcb_query_tree_reply);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree->get());
    const int count = xcb_query_tree_children_length(tree->get());
    // Bottom to top: everything above our lowest shown overlay that is not ours.
    int lowest = 0;
    // With no shown overlay among the children, this runs to the end, the loop below has nothing
    // to visit and the answer is false.
    while (lowest < count) {
        const auto it = m_entries.find(children[lowest]);
        if (it != m_entries.end() && it->second.shown)
            break;
        ++lowest;
    }
    // The requests all go out before the first reply is read, so many windows cost about one round
    // trip instead of one each.
    std::vector<xcb_get_window_attributes_cookie_t> above;
    for (int i = lowest + 1; i < count; ++i) {
        if (!m_entries.contains(children[i]) && !m_popups.contains(children[i]))
            above.push_back(xcb_get_window_attributes(c, children[i]));
    }
    bool found = false;
    for (const auto &cookie : above) {
        // Read for each cookie even after a match, so that no reply is left waiting in the
        // connection. A window destroyed meanwhile gives no attributes and does not count.
        auto attributes = m_listener->reply(cookie, xcb_get_window_attributes_reply);
        // An input-only window shows nothing but would take the clicks our shields are for.
        found = found || (attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE);
    }
    return found;
}

// Sends the whole shown order again instead of moving single windows. Before start() there is no
// connection to send on, and the entries just keep their state.
void X11OverlayStack::restack()
{
    if (!m_qt)
        return;
    const std::vector<xcb_window_t> order = stackingOrder();
    if (order.empty())
        return;
    if (m_popups.empty()) {
        // Each raise puts the window on top of every sibling: bottom first leaves the highest on top.
        for (const xcb_window_t window : order) {
            const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(m_qt, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        }
    } else {
        // Right above the highest other window that is no menu or tooltip, so the popups above it
        // stay above ours: each goes right above it, top first, which leaves the highest on top.
        const std::optional<xcb_window_t> client = highestClientWindow();
        // Take A below B as the wanted order, over client W. B goes right above W, then A goes
        // right above W and so under B: W, A, B, with the popups still higher.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (client) {
                const std::uint32_t values[] = {*client, XCB_STACK_MODE_ABOVE};
                xcb_configure_window(m_qt, *it, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
            } else {
                const std::uint32_t mode = XCB_STACK_MODE_BELOW; // only popups: under all of them
                // Without a sibling, below means the very bottom of the stack. Top first is right
                // here too: B goes to the bottom, then A goes under it.
                xcb_configure_window(m_qt, *it, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
            }
        }
    }
    xcb_flush(m_qt);
}

// A window without a type property is no popup, even if it is override-redirect, so overlays are
// raised over it like over other foreign windows.
bool X11OverlayStack::isPopup(xcb_window_t window)
{
    if (!m_listener)
        return false;
    const xcb_ewmh_connection_t &ewmh = *m_listener->ewmh();
    const auto types = m_listener->property32(window, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
    if (!types)
        return false;
    const xcb_atom_t type = X11WindowTraits::windowType(ewmh, *types);
    return type != XCB_ATOM_NONE
        && (type == ewmh._NET_WM_WINDOW_TYPE_MENU || type == ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU
            || type == ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU || type == ewmh._NET_WM_WINDOW_TYPE_TOOLTIP
            || type == ewmh._NET_WM_WINDOW_TYPE_COMBO);
}

void X11OverlayStack::seedPopups()
{
    xcb_connection_t *c = m_listener->xcb();
    auto tree = m_listener->reply(xcb_query_tree(c, m_root), xcb_query_tree_reply);
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree->get());
    const int count = xcb_query_tree_children_length(tree->get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(c, children[i]));
    // The cheap tests come first: isPopup() makes a round trip of its own, so it is kept for
    // viewable override-redirect windows.
    for (int i = 0; i < count; ++i) {
        auto attributes = m_listener->reply(cookies[std::size_t(i)], xcb_get_window_attributes_reply);
        if (attributes && (*attributes)->override_redirect && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE
            && isPopup(children[i]))
            m_popups.insert(children[i]);
    }
}

// Finds the window restack() places the overlays on when popups are open. Attributes are requested
// for all candidates at once and read from the top down until one is viewable. None is returned
// when no candidate is viewable or the tree cannot be read.
std::optional<xcb_window_t> X11OverlayStack::highestClientWindow()
{
    if (!m_listener)
        return std::nullopt;
    xcb_connection_t *c = m_listener->xcb();
    auto tree = m_listener->reply(xcb_query_tree(c, m_root), xcb_query_tree_reply);
    if (!tree)
        return std::nullopt;
    const xcb_window_t *children = xcb_query_tree_children(tree->get());
    const int count = xcb_query_tree_children_length(tree->get());
    // Top down, past ours, the popups and unmapped windows.
    std::vector<std::optional<xcb_get_window_attributes_cookie_t>> cookies(static_cast<std::size_t>(count));
    for (int i = count - 1; i >= 0; --i) {
        if (!m_entries.contains(children[i]) && !m_popups.contains(children[i]))
            cookies[std::size_t(i)] = xcb_get_window_attributes(c, children[i]);
    }
    std::optional<xcb_window_t> found;
    for (int i = count - 1; i >= 0; --i) {
        const auto &cookie = cookies[std::size_t(i)];
        if (!cookie)
            continue;
        if (found) {
            // The remaining answers are no longer needed, but they still arrive. Discarding them
            // keeps xcb from storing replies that nobody will collect.
            xcb_discard_reply(c, cookie->sequence);
            continue;
        }
        auto attributes = m_listener->reply(*cookie, xcb_get_window_attributes_reply);
        if (attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE)
            found = children[i];
    }
    return found;
}

void X11OverlayStack::setCompositing(bool compositing)
{
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    qCInfo(lcOverlayStack) << (compositing ? "a compositing manager runs" : "no compositing manager runs");
    // Dropped before the observers run, so one that asks for the backdrop gets a fresh reading.
    m_backdrop.reset();
    // The loop runs over a copy, so an observer may add or remove observers while it is called.
    // One removed during the loop is still called this time.
    const auto observers = m_observers;
    for (const auto &[id, observer] : observers)
        observer(compositing);
}

// Answers from the cache when it can, and otherwise gathers the facts from the server and
// classifies them. Without a listener there is nothing to read, and the flat root is the answer.
X11BackdropSource X11OverlayStack::backdropSource()
{
    if (!m_listener)
        return X11BackdropSource::flatRoot;
    if (m_backdrop)
        return *m_backdrop;
    const auto environment =
        m_environment ? m_environment : [](const char *name) { return qEnvironmentVariable(name); };
    const X11BackdropFacts facts = readX11BackdropFacts(
        *m_listener,
        [this](xcb_window_t window) {
            // Picks out overlays that are registered but not shown. A panel stays mapped while
            // ordered out, so its map state alone would not tell.
            const auto it = m_entries.find(window);
            return it != m_entries.end() && !it->second.shown;
        },
        environment);
    const X11BackdropSource source = x11BackdropSource(facts);
    // m_lastBackdrop outlives the resets of the cache, so the log gets a line when the answer
    // changes and not at each new reading.
    if (source != m_lastBackdrop)
        qCInfo(lcOverlayStack) << "backdrop:" << toString(source)
                               << (reproducesDisplay(source) ? "(display stills reproduce it)"
                                                             : "(display stills cannot reproduce it: no proxy stage)");
    m_lastBackdrop = source;
    // A root seen in two colours may be a compositor caught repainting: read again when next asked.
    if (source != X11BackdropSource::drawnByCompositor)
        m_backdrop = source;
    return source;
}

void X11OverlayStack::rereadBackdrop()
{
    // The cache is dropped at once, even if a read is already queued, so a caller that asks before
    // the queued read runs gets the new state. That read then finds the cache filled and does
    // nothing.
    m_backdrop.reset();
    if (m_backdropReadPending)
        return;
    m_backdropReadPending = true;
    // One read for a burst of changes; asked only where a compositor runs, as the stage asks.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before reading, so a change that arrives from here on can queue another
            // read.
            m_backdropReadPending = false;
            if (!m_backdrop && m_compositing)
                (void)backdropSource();
        },
        Qt::QueuedConnection);
}

// A desktop window can change the backdrop without touching the root pixmap property, so a changed
// client list is checked for one. Bursts are merged into one queued check.
void X11OverlayStack::checkDesktopClients()
{
    if (m_desktopCheckPending)
        return;
    m_desktopCheckPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_desktopCheckPending = false;
            // The queued call may run after stop(), when there is no listener left to ask.
            if (!m_listener)
                return;
            const std::vector<xcb_window_t> list =
                m_listener->property32(m_root, m_clientList, XCB_ATOM_WINDOW, x11MaxListedClients)
                    .value_or(std::vector<xcb_window_t>{});
            const std::vector<xcb_window_t> added = m_desktopClients.added(list);
            const xcb_atom_t type = m_listener->atom("_NET_WM_WINDOW_TYPE");
            const xcb_atom_t desktop = m_listener->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            std::vector<xcb_get_property_cookie_t> cookies;
            cookies.reserve(added.size());
            for (const xcb_window_t window : added)
                cookies.push_back(m_listener->requestProperty(window, type, XCB_ATOM_ATOM));
            std::vector<xcb_window_t> desktops;
            for (std::size_t i = 0; i < added.size(); ++i) {
                auto value = m_listener->reply(cookies[i], xcb_get_property_reply);
                // A window without the property answers with type none and format 0. Only a true
                // list of 32-bit atoms may go on to values32().
                if (!value || (*value)->type != XCB_ATOM_ATOM || (*value)->format != 32)
                    continue;
                const auto types = X11Property::values32(**value);
                if (X11WindowTraits::windowType(*m_listener->ewmh(), types) == desktop)
                    desktops.push_back(added[i]);
            }
            // Gets the full list as well as the desktops among the added windows, and its answer
            // decides whether the backdrop is read again.
            if (m_desktopClients.take(list, desktops))
                rereadBackdrop();
        },
        Qt::QueuedConnection);
}

// Replaces the process environment as the source of variables for the backdrop reading. The cached
// answer may rest on the old values, so it is dropped.
void X11OverlayStack::setEnvironment(std::function<QString(const char *)> environment)
{
    m_environment = std::move(environment);
    m_backdrop.reset();
}

} // namespace Vorazar
