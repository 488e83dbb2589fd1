#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/X11/X11Client.h"
#include "Platform/X11/X11Connection.h"
#include "Shared/Geometry.h"

#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>

#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace Vorazar {

// What a server offers beyond the core protocol. Extension requests to a server without the
// extension would close the connection, so every use checks these first.
struct X11Extensions {
    bool randrMonitors = false; // RandR 1.5
    bool clientProcesses = false; // X-Resource 1.2: the process of a client
    std::uint8_t randrFirstEvent = 0;

    // One round trip; the versions are announced, which RandR needs before it answers 1.5
    // requests.
    static X11Extensions probe(X11Connection &connection);
};

// The size of the connection's screen (its root window), in pixels.
inline Size x11ScreenSize(const X11Connection &connection)
{
    return {double(connection.screen()->width_in_pixels), double(connection.screen()->height_in_pixels)};
}

// One RandR monitor in root coordinates.
struct X11Monitor {
    xcb_atom_t name = XCB_ATOM_NONE;
    bool primary = false;
    Rect frame;
    std::vector<std::uint32_t> outputs;
};

// Root fields of a batch read (X11StateReader), or-ed together.
namespace X11RootField {
inline constexpr std::uint32_t clientList = 1u << 0;
inline constexpr std::uint32_t stacking = 1u << 1; // _NET_CLIENT_LIST_STACKING, front to back as shown
inline constexpr std::uint32_t activeWindow = 1u << 2;
inline constexpr std::uint32_t desktops = 1u << 3; // number and current
inline constexpr std::uint32_t monitors = 1u << 4;
inline constexpr std::uint32_t workArea = 1u << 5;
// Docks the client list leaves out (i3); reads the client list too.
inline constexpr std::uint32_t docks = 1u << 6;
} // namespace X11RootField

// Window fields of a batch read (X11StateReader), or-ed together.
namespace X11WindowField {
inline constexpr std::uint32_t geometry = 1u << 0; // client and outer frames, frame extents
inline constexpr std::uint32_t title = 1u << 1;
inline constexpr std::uint32_t windowClass = 1u << 2;
inline constexpr std::uint32_t state = 1u << 3; // _NET_WM_STATE
inline constexpr std::uint32_t windowType = 1u << 4; // _NET_WM_WINDOW_TYPE and WM_TRANSIENT_FOR
inline constexpr std::uint32_t desktop = 1u << 5;
inline constexpr std::uint32_t normalHints = 1u << 6;
inline constexpr std::uint32_t allowedActions = 1u << 7; // and whether i3 tiles the window
inline constexpr std::uint32_t opacity = 1u << 8;
inline constexpr std::uint32_t protocols = 1u << 9;
inline constexpr std::uint32_t strut = 1u << 10;
inline constexpr std::uint32_t owner = 1u << 11; // the verified owner process
inline constexpr std::uint32_t iconGeometry = 1u << 12; // _NET_WM_ICON_GEOMETRY
inline constexpr std::uint32_t inputHint = 1u << 13; // WM_HINTS' input field
} // namespace X11WindowField

// What the root window and RandR say, read in one batch with the windows. Root fields are
// requested by mask; unrequested or unreadable ones stay empty.
struct X11RootState {
    // Absent when no window manager publishes it.
    std::optional<std::vector<xcb_window_t>> clients;
    // The clients of _NET_CLIENT_LIST_STACKING, front to back as the server stacks their frames.
    std::optional<std::vector<xcb_window_t>> stackingFrontToBack;
    xcb_window_t active = XCB_WINDOW_NONE;
    std::optional<std::uint32_t> numberOfDesktops;
    std::optional<std::uint32_t> currentDesktop;
    std::vector<X11Monitor> monitorList;
    // _NET_WORKAREA of the current desktop, root coordinates.
    std::optional<Rect> workArea;
    // Viewable _NET_WM_WINDOW_TYPE_DOCK windows on the root or in a frame there that the client
    // list leaves out (i3 lists no dock), topmost first. They count as clients.
    std::vector<xcb_window_t> unlistedDocks;
    // Ids the client lists name were left for the next read to check (X11LiveClients): the
    // clients read may lack some.
    bool listedIdsWaiting = false;

    bool isClient(xcb_window_t window) const;
    // The clients, then the unlisted docks.
    std::vector<xcb_window_t> clientsAndDocks() const;
    // The primary monitor, else the first with an output, else the first; absent without RandR
    // monitors.
    const X11Monitor *primaryMonitor() const;
    // Root coordinates of the accessibility space's origin: the primary monitor's top left.
    Point origin() const;

    // The monitors a RandR GetMonitors reply lists, in its order.
    static std::vector<X11Monitor> monitorsFrom(const xcb_randr_get_monitors_reply_t &reply);
};

// A managed client window as read at one moment. Fields are requested by mask; properties of
// the wrong type, format or length read as absent.
struct X11WindowState {
    xcb_window_t window = XCB_WINDOW_NONE;
    // False when the server no longer knows the window.
    bool exists = false;
    std::uint8_t mapState = XCB_MAP_STATE_UNMAPPED;

    Rect clientFrame; // root coordinates, inside the border
    double borderWidth = 0;
    X11FrameExtents frameExtents;
    // No _NET_FRAME_EXTENTS: the extents were measured on the window manager's frame window.
    // Such a window manager (i3) also takes a requested position as the client's, not the frame's.
    bool frameExtentsMeasured = false;
    Rect outerFrame; // root coordinates: client plus border plus extents

    QString title;
    QString instanceName;
    QString windowClass;
    std::vector<xcb_atom_t> states;
    std::vector<xcb_atom_t> types; // as listed: X11WindowTraits::windowType reads the type
    std::optional<xcb_window_t> transientFor;
    std::optional<std::uint32_t> desktop; // 0xFFFFFFFF: every desktop
    std::optional<xcb_size_hints_t> normalHints;
    std::optional<std::vector<xcb_atom_t>> allowedActions;
    // i3 tiles it: i3 gives it its place and size and takes no move or resize (i3 marks its
    // floating windows with I3_FLOATING_WINDOW and publishes no allowed actions).
    bool tiledByWindowManager = false;
    std::optional<double> opacity;
    std::vector<xcb_atom_t> protocols;
    // Whether WM_HINTS asks for the keyboard focus, where it says.
    std::optional<bool> input;
    // left, right, top, bottom, then the start and end of each (partial struts).
    std::optional<std::vector<std::uint32_t>> strut;
    // Where a panel shows the window's task button (_NET_WM_ICON_GEOMETRY), root coordinates.
    std::optional<Rect> iconGeometry;
    // From the server's own record of the client that created the window.
    std::optional<std::int32_t> ownerProcess;

    bool hasState(xcb_atom_t atom) const;
    bool isViewable() const { return mapState == XCB_MAP_STATE_VIEWABLE; }
    // True when the window manager publishes no list of allowed actions, or lists this one.
    bool allows(xcb_atom_t action) const;
    // Whether a window manager gives the window the keyboard focus: WM_HINTS asks for it or says
    // nothing, or the client takes it itself (WM_TAKE_FOCUS). Needs inputHint and protocols.
    bool takesFocus(xcb_atom_t wmTakeFocus) const;
};

// The root's lists of clients are written by the window manager, and by any other client that
// likes: they give up to this many live windows. Ids that name no live window (padding, in front
// or anywhere) are skipped without counting against it.
inline constexpr std::uint32_t x11MaxListedClients = 4096;
// How many ids of one list are read and looked at, live or not: the bound on another client's
// padding, far above any real desktop's windows, and small enough that the main thread reads a
// list so padded (a quarter of a megabyte) well within a key's bound.
inline constexpr std::uint32_t x11MaxScannedListIds = 16 * x11MaxListedClients;

// The root's children, bottom to top, then each one's children (a client in its window manager's
// frame): in two batches, at most twice x11MaxListedClients.
std::vector<xcb_window_t> x11TopLevelsAndTheirChildren(X11Connection &connection);
// The same from the root's tree asked with `rootTree`, but without the children of a root child
// that `isClient` names or that holds a window it names: a client's own windows, or the
// decorations of its window manager's frame (openbox gives each frame some fifty).
std::vector<xcb_window_t> x11TopLevelsAndTheirChildren(X11Connection &connection, xcb_query_tree_cookie_t rootTree,
                                                       const std::function<bool(xcb_window_t)> &isClient);

// The running window manager's _NET_SUPPORTING_WM_CHECK window: the root's, when it names itself
// too (a check window left by a window manager that ended names no other window). A restarted
// window manager makes a new one.
std::optional<xcb_window_t> x11WindowManagerCheck(X11Connection &connection);
// The name the running window manager's check window gives (_NET_WM_NAME), such as "Metacity".
std::optional<QString> x11WindowManagerName(X11Connection &connection);

// Whether a client other than `connection` holds the pointer grabbed (a window manager's move, a
// press's own grab). Asked with a grab confined to `unmapped`, a window of the connection that is
// not viewable, which the server refuses either way: no grab is ever taken.
bool x11PointerGrabbedElsewhere(X11Connection &connection, xcb_window_t unmapped);

// A root list of windows (_NET_CLIENT_LIST or its stacking form) as written, up to
// x11MaxScannedListIds ids: of a longer list (another client's padding) its first and its last
// half of that many, the last asked once the first answer tells the length. Padding past half
// that bound at both ends hides every id between them; `cut` says whether ids were left unread.
// propertyMissing when the list is missing or no list of windows.
xcb_get_property_cookie_t x11RequestListedIds(X11Connection &connection, xcb_atom_t list);
X11Result<std::vector<xcb_window_t>> x11ListedIds(X11Connection &connection, xcb_atom_t list,
                                                  xcb_get_property_cookie_t cookie, bool &cut);

// Which windows of a listed `_NET_CLIENT_LIST` (or its stacking form) are live top-level
// windows: windows the server still knows that the window manager marked managed (WM_STATE) or
// that the root, or a frame on the root, holds. The constructor sends the checks, keep() waits
// for their answers, so other requests may go out in between.
//
// Any client may write the lists, and rewrite them each time the window manager does, with
// padding at either end. A window manager names each of its clients in both lists, so a read
// given both checks first the active window, then the ids both name, at most `checkedPerRead`
// ids without an answer, and of the ids one list names alone (padding, or a window between the
// window manager's two writes) at most `checkedOfOneListPerRead`; each list's ids from its two
// ends inward (the window manager adds its windows at the end). A list cut by padding may name
// any id between its halves: where the other list was read whole, an id that one names counts
// as named by both, one only the cut list's halves name as named by one (where every list was cut,
// every id read counts as named by one: only padding cuts a list), and the cut list keeps,
// after its own live windows, those of the list read whole and the active window when live
// (which a list cut at both ends may name in neither half). What is left waits: ids both
// lists name for the next read, the others for the next read that finds a list changed. A read
// of one list checks its ids as ids both name. Repeated ids count once. The connection keeps
// its answers, found live or not, while the lists go on naming the ids (an id no list has named
// for `forgottenAfterReads` reads of changed lists is asked again: the server may give it to a
// new window), and at most the answers of `keptAnswers` ids beyond those the lists name now;
// connections sharing them (X11Connection::shareListedLiveness) read a change once. A list read
// as it was last read, with nothing waiting, keeps its last answer without a look at its ids. At
// most x11MaxListedClients live windows are kept of a list, however many ids before them name
// nothing.
class X11LiveClients {
public:
    // A list as read, with the property it was read from.
    struct Listed {
        xcb_atom_t property = XCB_ATOM_NONE;
        std::span<const xcb_window_t> windows;
        // Ids between the ends read were left unread (x11ListedIds).
        bool cut = false;
    };
    // `active`: the window _NET_ACTIVE_WINDOW names, if any.
    X11LiveClients(X11Connection &connection, std::span<const Listed> lists, xcb_window_t active = XCB_WINDOW_NONE);
    X11LiveClients(const X11LiveClients &) = delete;
    X11LiveClients &operator=(const X11LiveClients &) = delete;
    ~X11LiveClients();

    // The list read from `property` without the ids found not live, in its order, each once
    // (then, of a cut list, what it may name unread); `property` must be one of the lists given.
    std::vector<xcb_window_t> keep(xcb_atom_t property);

    static constexpr std::size_t checkedPerRead = 4096;
    static constexpr std::size_t checkedOfOneListPerRead = 256;
    static constexpr std::uint32_t forgottenAfterReads = 16;
    static constexpr std::size_t keptAnswers = x11MaxScannedListIds;

private:
    void take();

    struct Check {
        xcb_query_tree_cookie_t tree;
        xcb_get_property_cookie_t wmState;
    };
    struct LookedAt {
        xcb_atom_t property = XCB_ATOM_NONE;
        std::vector<xcb_window_t> listed;
        X11Connection::ListedLiveness::Waiting waiting = X11Connection::ListedLiveness::Waiting::none;
    };
    X11Connection &m_connection;
    xcb_window_t m_active = XCB_WINDOW_NONE;
    // The properties of the lists read cut, and of those read whole.
    std::vector<xcb_atom_t> m_cut;
    std::vector<xcb_atom_t> m_whole;
    // The lists looked at, as read now: changed since their last read, or with ids waiting.
    std::vector<LookedAt> m_lookedAt;
    // The ids asked now, with their checks.
    std::vector<xcb_window_t> m_windows;
    std::vector<Check> m_checks;
    std::optional<xcb_query_tree_cookie_t> m_topLevels;
    bool m_taken = false;
};

// The root's two lists of clients as written (x11ListedIds) and the window _NET_ACTIVE_WINDOW
// names, read together for X11LiveClients. The constructor sends the requests, take() waits.
class X11ListedClients {
public:
    explicit X11ListedClients(X11Connection &connection);
    // Takes the answers; once.
    void take();
    // The lists read, each with its property.
    std::vector<X11LiveClients::Listed> lists() const;

    X11Result<std::vector<xcb_window_t>> clients;
    X11Result<std::vector<xcb_window_t>> stacking;
    bool clientsCut = false;
    bool stackingCut = false;
    xcb_window_t active = XCB_WINDOW_NONE;

private:
    X11Connection &m_connection;
    xcb_get_property_cookie_t m_clients;
    xcb_get_property_cookie_t m_stacking;
    xcb_get_property_cookie_t m_active;
    bool m_taken = false;
};

// Reads root and window state in one pipelined batch: every request is sent before the first
// reply is awaited.
class X11StateReader {
public:
    X11StateReader(X11Connection &connection, const X11Extensions &extensions);

    struct Snapshot {
        X11RootState root;
        std::vector<X11WindowState> windows; // in the order asked
    };

    // Its waits are noted by the function that asked (`where`).
    Snapshot read(std::uint32_t rootFields, std::span<const xcb_window_t> windows, std::uint32_t windowFields,
                  std::source_location where = std::source_location::current());
    X11RootState readRoot(std::uint32_t rootFields, std::source_location where = std::source_location::current())
    {
        return read(rootFields, {}, 0, where).root;
    }
    X11WindowState readWindow(xcb_window_t window, std::uint32_t windowFields,
                              std::source_location where = std::source_location::current())
    {
        return read(0, std::span<const xcb_window_t>(&window, 1), windowFields, where).windows.front();
    }

    // The processes of clients that created the windows, from X-Resource; windows of remote
    // clients, or everything without the extension, have none.
    std::vector<std::optional<std::int32_t>> owners(std::span<const xcb_window_t> windows);

private:
    X11Connection &m_connection;
    X11Extensions m_extensions;
};

// The atoms the backend uses beyond the EWMH set, interned once per connection.
struct X11Atoms {
    xcb_atom_t wmChangeState = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t wmTakeFocus = XCB_ATOM_NONE;
    xcb_atom_t windowOpacity = XCB_ATOM_NONE;
    xcb_atom_t edid = XCB_ATOM_NONE;
    xcb_atom_t i3FloatingWindow = XCB_ATOM_NONE; // set and removed as i3 floats and tiles a window

    static X11Atoms intern(X11Connection &connection);
};

// Requests to the window manager (client messages to the root, as a pager sends them).
namespace X11Requests {
// Outer frame's top left at `position` (root coordinates) with NorthWest gravity; client size
// `size`. Either may be absent.
void moveResize(X11Connection &connection, xcb_window_t window, std::optional<Point> position,
                std::optional<Size> clientSize);
void activate(X11Connection &connection, xcb_window_t window);
void close(X11Connection &connection, xcb_window_t window);
void iconify(X11Connection &connection, const X11Atoms &atoms, xcb_window_t window);
// Answers the request's cookie: what the window manager does about it comes after its sequence.
xcb_void_cookie_t changeState(X11Connection &connection, xcb_window_t window, bool add, xcb_atom_t first,
                              xcb_atom_t second = XCB_ATOM_NONE);
void moveToDesktop(X11Connection &connection, xcb_window_t window, std::uint32_t desktop);
// Switches the desktop shown (_NET_CURRENT_DESKTOP).
void showDesktop(X11Connection &connection, std::uint32_t desktop);
// WM_DELETE_WINDOW to the client itself.
void deleteWindow(X11Connection &connection, const X11Atoms &atoms, xcb_window_t window);
} // namespace X11Requests

// Sends a request to the window manager, then waits until `landed` holds, checking it once the
// request reached the server (a request whose asked state already holds is answered at once)
// and again after each event about the window (and the root, when asked), at most `timeout`.
// `landed` answers nothing when the window is gone, which ends the wait too. The connection
// must be one no event pump reads. Answers how the wait ended.
//
// Every event read on the way, those of earlier waits included, is handed to `observe` when
// given; the window keeps `keptWindowMask` afterwards (the caller's own interest in it), and the
// root `keptRootMask`.
//
// `configured`, when given, is asked first after a batch whose only events about the window
// are its ConfigureNotify events, about the last the window manager sent (synthetic,
// `announced`: root coordinates) and the last from the server (relative to the parent): the
// window's area inside its border. True about the first ends the wait, false about the second
// waits for the next batch, both without a read of the server; otherwise `landed` is asked.
struct X11Configured {
    Rect client;
    bool announced = false;
};
enum class X11Settled {
    landed,
    gone, // the window went away
    unseen, // not seen to land within the timeout (a stopped window manager holds the request)
    connectionLost,
};
X11Settled sendAndSettle(X11Connection &connection, xcb_window_t window, bool watchRoot,
                         std::chrono::milliseconds timeout, const std::function<void()> &send,
                         const std::function<std::optional<bool>()> &landed,
                         const std::function<void(const xcb_generic_event_t &)> &observe = {},
                         std::uint32_t keptWindowMask = XCB_EVENT_MASK_NO_EVENT,
                         std::uint32_t keptRootMask = XCB_EVENT_MASK_NO_EVENT,
                         const std::function<std::optional<bool>(const X11Configured &)> &configured = {});

// The client size a window manager gives a window asked to take `size`, by WM_NORMAL_HINTS:
// within the minimum and maximum, in whole increments above the base size.
Size constrainedClientSize(Size size, const std::optional<xcb_size_hints_t> &hints);

} // namespace Vorazar
