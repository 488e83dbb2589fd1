#include "Platform/X11/X11KeptState.h"

#include <xcb/randr.h>

#include <utility>

namespace Vorazar {

namespace Root = X11RootField;
namespace Field = X11WindowField;

void X11KeptState::setConnection(const xcb_ewmh_connection_t *ewmh, const X11Atoms &atoms, xcb_window_t root,
                                 std::uint8_t randrFirstEvent)
{
    m_ewmh = ewmh;
    m_atoms = atoms;
    m_rootWindow = root;
    m_randrFirstEvent = randrFirstEvent;
}

std::uint32_t X11KeptState::rootFieldsOf(xcb_atom_t property) const
{
    if (!m_ewmh)
        return ~0u;
    const xcb_ewmh_connection_t &e = *m_ewmh;
    if (property == e._NET_CLIENT_LIST)
        return Root::clientList | Root::docks;
    if (property == e._NET_CLIENT_LIST_STACKING)
        return Root::stacking;
    if (property == e._NET_ACTIVE_WINDOW)
        return Root::activeWindow;
    // The work area read is the current desktop's.
    if (property == e._NET_NUMBER_OF_DESKTOPS || property == e._NET_CURRENT_DESKTOP)
        return Root::desktops | Root::workArea;
    if (property == e._NET_WORKAREA)
        return Root::workArea;
    return 0;
}

std::uint32_t X11KeptState::windowFieldsOf(xcb_atom_t property) const
{
    if (!m_ewmh)
        return ~0u;
    const xcb_ewmh_connection_t &e = *m_ewmh;
    if (property == e._NET_FRAME_EXTENTS)
        return Field::geometry;
    if (property == e._NET_WM_NAME || property == XCB_ATOM_WM_NAME)
        return Field::title;
    if (property == XCB_ATOM_WM_CLASS)
        return Field::windowClass;
    if (property == e._NET_WM_STATE)
        return Field::state;
    if (property == e._NET_WM_WINDOW_TYPE || property == XCB_ATOM_WM_TRANSIENT_FOR)
        return Field::windowType;
    if (property == e._NET_WM_DESKTOP)
        return Field::desktop;
    if (property == XCB_ATOM_WM_NORMAL_HINTS)
        return Field::normalHints;
    // i3 tells a window it floats or tiles again by this property alone; the verdict on its
    // moves is read with the allowed actions.
    if (property == e._NET_WM_ALLOWED_ACTIONS || property == m_atoms.i3FloatingWindow)
        return Field::allowedActions;
    if (property == m_atoms.windowOpacity)
        return Field::opacity;
    if (property == e.WM_PROTOCOLS)
        return Field::protocols;
    if (property == XCB_ATOM_WM_HINTS)
        return Field::inputHint;
    if (property == e._NET_WM_STRUT || property == e._NET_WM_STRUT_PARTIAL)
        return Field::strut;
    if (property == e._NET_WM_ICON_GEOMETRY)
        return Field::iconGeometry;
    return 0;
}

void X11KeptState::observe(const xcb_generic_event_t &event)
{
    const std::uint8_t type = x11EventType(event);
    switch (type) {
    case 0:
        if (const auto gone = goneWindow(event))
            m_windows.remove(*gone);
        return;
    case XCB_CREATE_NOTIFY: { // a new window is no client until the client list says so
        const auto &e = reinterpret_cast<const xcb_create_notify_event_t &>(event);
        if (e.parent == m_rootWindow)
            m_rootChildren.insert(e.window);
        return;
    }
    case XCB_CIRCULATE_NOTIFY: // a restack
        m_rootFields &= ~Root::stacking;
        return;
    case XCB_CLIENT_MESSAGE: // a request to the window manager changes nothing by itself
    case XCB_MAPPING_NOTIFY:
        return;
    case XCB_PROPERTY_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (e.window == m_rootWindow)
            m_rootFields &= ~rootFieldsOf(e.atom);
        else if (m_ewmh && e.atom == m_ewmh->_NET_FRAME_EXTENTS)
            m_windows.remove(e.window); // its extents: no landing may bring the frame back
        else
            invalidateWindow(e.window, windowFieldsOf(e.atom));
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
        // The root's own: a monitor set or deleted (which sends no RandR event) or the screen
        // resized; the primary monitor, and with it the origin, may have moved.
        if (e.window == m_rootWindow)
            m_rootFields &= ~(Root::monitors | Root::workArea);
        if (e.event == m_rootWindow && e.window != m_rootWindow)
            topLevelConfigured(e);
        if ((event.response_type & 0x80) && e.event == e.window)
            announced(e);
        else
            invalidateWindow(e.window, Field::geometry);
        return;
    }
    case XCB_GRAVITY_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_gravity_notify_event_t &>(event);
        if (e.event == m_rootWindow) {
            m_topLevels.remove(e.window);
            for (auto window = m_windows.begin(); window != m_windows.end(); ++window)
                if (mayHold(e.window, window.key()))
                    dropGeometry(*window);
        }
        invalidateWindow(e.window, Field::geometry);
        return;
    }
    case XCB_REPARENT_NOTIFY:
        reparented(reinterpret_cast<const xcb_reparent_notify_event_t &>(event));
        [[fallthrough]];
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // Map, unmap and reparent events start with the same fields.
        const auto &e = reinterpret_cast<const xcb_map_notify_event_t &>(event);
        // A frame shown or hidden makes its clients viewable or not. A dock outside the client
        // list may have come or gone.
        if (e.event == m_rootWindow) {
            m_rootFields &= ~(Root::docks | Root::stacking);
            if (type != XCB_REPARENT_NOTIFY)
                m_rootChildren.insert(e.window);
            for (auto window = m_windows.begin(); window != m_windows.end(); ++window)
                if (mayHold(e.window, window.key()))
                    dropGeometry(*window);
        }
        m_windows.remove(e.window);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        if (e.event == m_rootWindow)
            m_rootFields &= ~(Root::docks | Root::stacking);
        m_windows.remove(e.window);
        m_topLevels.remove(e.window);
        m_frames.remove(e.window);
        topLevelGone(e.window);
        return;
    }
    default:
        break;
    }
    if (m_randrFirstEvent
        && (type == m_randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY
            || type == m_randrFirstEvent + XCB_RANDR_NOTIFY)) {
        m_rootFields &= ~(Root::monitors | Root::workArea);
        return;
    }
    forgetReads();
}

void X11KeptState::reparented(const xcb_reparent_notify_event_t &event)
{
    // The root hears of a window leaving it or coming to it; a watched window of its own moves.
    if (event.event != m_rootWindow && event.event != event.window)
        return;
    if (event.parent == m_rootWindow) {
        m_rootChildren.insert(event.window);
        m_frames.remove(event.window);
        return;
    }
    if (event.event == m_rootWindow && m_rootChildren.remove(event.window))
        topLevelGone(event.window);
    if (m_rootChildren.contains(event.parent))
        m_frames.insert(event.window, event.parent);
    else
        m_frames.remove(event.window);
}

void X11KeptState::topLevelGone(xcb_window_t topLevel)
{
    m_rootChildren.remove(topLevel);
    m_frames.removeIf([&](const auto &entry) { return entry.value() == topLevel; });
}

std::optional<xcb_window_t> X11KeptState::topLevelOf(xcb_window_t window) const
{
    if (const auto frame = m_frames.constFind(window); frame != m_frames.constEnd())
        return *frame;
    if (m_rootChildren.contains(window))
        return window;
    return std::nullopt;
}

bool X11KeptState::mayHold(xcb_window_t topLevel, xcb_window_t window) const
{
    const auto known = topLevelOf(window);
    return !known || *known == topLevel;
}

std::optional<xcb_window_t> X11KeptState::goneWindow(const xcb_generic_event_t &event)
{
    const std::uint8_t type = x11EventType(event);
    if (type == XCB_DESTROY_NOTIFY)
        return reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window;
    const auto &error = reinterpret_cast<const xcb_generic_error_t &>(event);
    if (type == 0 && error.error_code == XCB_WINDOW)
        return error.resource_id;
    return std::nullopt;
}

void X11KeptState::topLevelConfigured(const xcb_configure_notify_event_t &event)
{
    const TopLevel now{event.x, event.y, event.width, event.height, event.border_width, event.above_sibling};
    const auto known = m_topLevels.constFind(event.window);
    const bool isKnown = known != m_topLevels.constEnd();
    // The order read is the server's stacking of the frames.
    if (!isKnown || known->above != now.above)
        m_rootFields &= ~Root::stacking;
    const bool restackedOnly = isKnown && known->sameArea(now);
    const bool movedOnly = isKnown && !restackedOnly && known->width == now.width && known->height == now.height
        && known->border == now.border;
    const Point shift = movedOnly ? Point{double(now.x - known->x), double(now.y - known->y)} : Point{};
    m_topLevels.insert(event.window, now);
    if (restackedOnly)
        return;
    // A frame moved or resized: the places of the clients it may hold (those it was told to
    // hold, and those whose frame was not told) may have changed. A frame that only moved
    // carries its clients along: each such client whose place held until now may be there,
    // shifted, which the window manager's announcement of the client's new place confirms (see
    // announced). A second such frame moving before that announcement leaves no candidate.
    m_rootChildren.insert(event.window);
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (!mayHold(event.window, it.key()))
            continue;
        Window &window = *it;
        const bool held = window.fields & Field::geometry;
        dropGeometry(window);
        if (movedOnly && held)
            window.movedBy = shift;
    }
}

void X11KeptState::announced(const xcb_configure_notify_event_t &event)
{
    const auto found = m_windows.find(event.window);
    if (found == m_windows.end())
        return;
    Window &window = *found;
    const std::optional<Point> shift = std::exchange(window.movedBy, std::nullopt);
    // The window manager's word for the client's area inside its border, in root coordinates
    // (ICCCM; the border it tells may be the one the client asked for, not the one it has):
    // taken only where it is the place a frame's move, seen by the server, put the client. A
    // window manager that counts otherwise, a client moved inside its frame, or a read that
    // already held the move leaves the geometry to be read again.
    const Rect told(event.x + event.border_width, event.y + event.border_width, event.width, event.height);
    X11WindowState &state = window.state;
    if (!shift) {
        dropGeometry(window);
        return;
    }
    const Rect client = state.clientFrame.offsetBy(shift->x, shift->y);
    if (told != client) {
        dropGeometry(window);
        return;
    }
    state.clientFrame = client;
    state.outerFrame = state.outerFrame.offsetBy(shift->x, shift->y);
    window.fields |= Field::geometry;
}

void X11KeptState::dropGeometry(Window &window)
{
    window.fields &= ~Field::geometry;
    window.movedBy.reset();
}

const X11KeptState::Window *X11KeptState::window(xcb_window_t window) const
{
    const auto found = m_windows.constFind(window);
    return found == m_windows.constEnd() ? nullptr : &*found;
}

bool X11KeptState::holdsWindow(xcb_window_t window, std::uint32_t fields) const
{
    const Window *kept = this->window(window);
    return kept && (kept->fields & fields) == fields;
}

void X11KeptState::store(const X11RootState &root, std::uint32_t rootFields)
{
    // Reading the work area reads the desktops it is chosen by, the docks the client list.
    if (rootFields & Root::workArea)
        rootFields |= Root::desktops;
    if (rootFields & Root::docks)
        rootFields |= Root::clientList;
    // Docks that went stale count as clients no longer.
    if (!((rootFields | m_rootFields) & Root::docks))
        m_root.unlistedDocks.clear();
    mergeRootFields(m_root, root, rootFields);
    m_rootFields |= rootFields;
    // The next read goes on checking the ids this one left.
    if (root.listedIdsWaiting)
        m_rootFields &= ~(Root::clientList | Root::docks | Root::stacking);
}

void X11KeptState::store(const X11WindowState &state, std::uint32_t windowFields, bool kept)
{
    if (!state.exists) {
        m_windows.remove(state.window);
        return;
    }
    auto found = m_windows.find(state.window);
    if (found == m_windows.end()) {
        found = m_windows.insert(state.window, Window{state, 0, kept});
    } else if (kept && !found->kept) {
        // What a turn-only read brought does not become kept with it.
        found->fields = 0;
        found->kept = true;
    }
    mergeWindowFields(found->state, state, windowFields);
    found->fields |= windowFields;
    if (windowFields & Field::geometry)
        found->movedBy.reset();
}

void X11KeptState::invalidateWindow(xcb_window_t window, std::uint32_t fields)
{
    if (const auto found = m_windows.find(window); found != m_windows.end()) {
        found->fields &= ~fields;
        if (fields & Field::geometry)
            found->movedBy.reset();
    }
}

void X11KeptState::keepLanded(xcb_window_t window, const Rect &clientFrame, const Rect &outerFrame)
{
    const auto found = m_windows.find(window);
    if (found == m_windows.end())
        return;
    found->state.clientFrame = clientFrame;
    found->state.outerFrame = outerFrame;
    found->fields |= Field::geometry;
    found->movedBy.reset();
}

void X11KeptState::forgetNonClients()
{
    if (m_rootFields & Root::clientList)
        m_windows.removeIf([this](const auto &entry) { return !m_root.isClient(entry.key()); });
}

void X11KeptState::forgetTurn()
{
    m_windows.removeIf([](const auto &entry) { return !entry.value().kept; });
}

void X11KeptState::forgetReads()
{
    m_windows.clear();
    m_rootFields = 0;
    m_topLevels.clear();
}

void X11KeptState::forgetAll()
{
    forgetReads();
    m_rootChildren.clear();
    m_frames.clear();
}

void mergeRootFields(X11RootState &into, const X11RootState &from, std::uint32_t fields)
{
    if (fields & (Root::clientList | Root::docks))
        into.clients = from.clients;
    if (fields & Root::docks)
        into.unlistedDocks = from.unlistedDocks;
    if (fields & Root::stacking)
        into.stackingFrontToBack = from.stackingFrontToBack;
    if (fields & Root::activeWindow)
        into.active = from.active;
    if (fields & (Root::desktops | Root::workArea)) {
        into.numberOfDesktops = from.numberOfDesktops;
        into.currentDesktop = from.currentDesktop;
    }
    if (fields & Root::workArea)
        into.workArea = from.workArea;
    if (fields & Root::monitors)
        into.monitorList = from.monitorList;
}

void mergeWindowFields(X11WindowState &into, const X11WindowState &from, std::uint32_t fields)
{
    into.window = from.window;
    into.exists = from.exists;
    into.mapState = from.mapState;
    if (fields & Field::geometry) {
        into.clientFrame = from.clientFrame;
        into.borderWidth = from.borderWidth;
        into.frameExtents = from.frameExtents;
        into.frameExtentsMeasured = from.frameExtentsMeasured;
        into.outerFrame = from.outerFrame;
    }
    if (fields & Field::title)
        into.title = from.title;
    if (fields & Field::windowClass) {
        into.instanceName = from.instanceName;
        into.windowClass = from.windowClass;
    }
    if (fields & Field::state)
        into.states = from.states;
    if (fields & Field::windowType) {
        into.types = from.types;
        into.transientFor = from.transientFor;
    }
    if (fields & Field::desktop)
        into.desktop = from.desktop;
    if (fields & Field::normalHints)
        into.normalHints = from.normalHints;
    if (fields & Field::allowedActions) {
        into.allowedActions = from.allowedActions;
        into.tiledByWindowManager = from.tiledByWindowManager;
    }
    if (fields & Field::opacity)
        into.opacity = from.opacity;
    if (fields & Field::protocols)
        into.protocols = from.protocols;
    if (fields & Field::inputHint)
        into.input = from.input;
    if (fields & Field::strut)
        into.strut = from.strut;
    if (fields & Field::owner)
        into.ownerProcess = from.ownerProcess;
    if (fields & Field::iconGeometry)
        into.iconGeometry = from.iconGeometry;
}

} // namespace Vorazar
