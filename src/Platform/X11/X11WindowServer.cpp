/*
 * Answers window list and Space queries by reading X properties over one connection, and carries
 * out moves by asking the window manager and waiting for the result. The public methods take the
 * mutex, then work through Private, which holds the connection, the kept root and window state,
 * and the set of watched windows. List reads go through the kept state: watch first, drain events,
 * then read just the fields that are missing. Space queries and moves read afresh, since they must
 * see what the window manager has done by now. Space numbers start at 1 and desktops at 0, so each
 * crossing between them adds or subtracts one.
 */
#include "Platform/X11/X11WindowServer.h"

#include "Platform/X11/X11KeptState.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WindowTraits.h"

#include <QHash>
#include <QSet>

#include <xcb/randr.h>

#include <algorithm>
#include <mutex>

namespace Vorazar {

namespace {

namespace Root = X11RootField;
namespace Field = X11WindowField;
namespace Option = Platform::WindowListOption;

// What an entry of the window list reads of a window.
constexpr std::uint32_t fields = Field::geometry | Field::title | Field::windowClass | Field::state | Field::windowType
    | Field::opacity | Field::owner;

// The _NET_WM_DESKTOP value with which EWMH marks a window shown on all desktops.
constexpr std::uint32_t allDesktops = 0xffffffffu;
const QString sharedDisplay = QStringLiteral("Main");

} // namespace

// The state behind the public class. Its methods do not lock: the caller must already hold the
// mutex, and taking it again here would deadlock, as std::mutex is not recursive.
class X11WindowServer::Private {
public:
    Private(std::unique_ptr<X11Connection> connection, Options options)
        : m_connection(std::move(connection))
        , m_options(options)
    {
    }

    std::mutex mutex;
    // Tag to Space number, as set by setSpaceCompatID(). Several tags may name the same Space.
    QHash<std::int32_t, std::int64_t> compatTags;

    X11Connection &connection() { return *m_connection; }

    // Sets the connection up on first use, which is why constructing the server sends nothing. It
    // must run before watchRoot(), which decides from m_extensions whether to ask for RandR
    // events.
    X11StateReader reader()
    {
        if (!m_prepared) {
            m_prepared = true;
            m_extensions = X11Extensions::probe(*m_connection);
            m_connection->prefetchAtoms({"_NET_WM_WINDOW_OPACITY"});
        }
        return X11StateReader(*m_connection, m_extensions);
    }

    // One window and the root fields of its entry, from what is kept where no event has said
    // it changed since it was read. The root and the window are watched before their first
    // read, so every change after a read comes as an event (drained here, and by the waits of
    // the requests below).
    X11StateReader::Snapshot keptWindow(xcb_window_t window, std::uint32_t rootFields, std::uint32_t windowFields)
    {
        X11StateReader stateReader = reader();
        xcb_connection_t *c = m_connection->xcb();
        // The order matters: watch, drain, then look at what is kept. Reading before watching
        // could miss a change in between, and skipping the drain would trust fields that a waiting
        // event has already made stale.
        watchRoot();
        if (!m_watched.contains(window)) {
            m_watched.insert(window);
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &windowWatchMask);
        }
        drainEvents();
        // Just the missing bits are read. With fields 0b111 wanted and 0b101 kept, 0b010 is
        // requested; with nothing missing there is no read at all.
        const std::uint32_t rootRead = rootFields & ~m_kept.rootFields();
        const X11KeptState::Window *kept = m_kept.window(window);
        const std::uint32_t windowRead = windowFields & ~(kept ? kept->fields : 0);
        // A window with no kept entry is read even when no fields are wanted, since its existence
        // is still unknown.
        if (rootRead || windowRead || !kept) {
            const auto snapshot = stateReader.read(rootRead, std::span<const xcb_window_t>(&window, 1), windowRead);
            m_kept.store(snapshot.root, rootRead);
            m_kept.store(snapshot.windows.front(), windowRead, true);
            // A window that is gone is no longer watched by the server either.
            if (!snapshot.windows.front().exists)
                m_watched.remove(window);
        }
        X11StateReader::Snapshot snapshot;
        snapshot.root = m_kept.root();
        // Looked up again, because the store above may have created or replaced the entry the
        // earlier pointer referred to.
        kept = m_kept.window(window);
        X11WindowState state = kept ? kept->state : X11WindowState{};
        state.window = window;
        snapshot.windows.push_back(std::move(state));
        return snapshot;
    }

    // Every event taken from the connection has to pass through here, or the kept state goes on
    // answering with old values. A window that is gone also leaves m_watched, so that a later
    // window with the same id is watched anew.
    void observe(const xcb_generic_event_t &event)
    {
        m_kept.observe(event);
        if (const auto gone = X11KeptState::goneWindow(event))
            m_watched.remove(*gone);
    }

    // Watched before its first kept read, so that every change after a read comes as an event.
    void watchRoot()
    {
        if (m_watchingRoot)
            return;
        m_watchingRoot = true;
        xcb_connection_t *c = m_connection->xcb();
        // The kept state must know the atoms, the root and the RandR event base before it can
        // interpret events, so this comes before the event masks are set. Without RandR monitors
        // the base is passed as 0.
        m_kept.setConnection(m_connection->ewmh(), X11Atoms::intern(*m_connection), m_connection->root(),
                             m_extensions.randrMonitors ? m_extensions.randrFirstEvent : 0);
        xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &rootWatchMask);
        if (m_extensions.randrMonitors)
            xcb_randr_select_input(c, m_connection->root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }

    // Applies the events already at hand until pollEvent() has no more.
    void drainEvents()
    {
        while (X11Event event = m_connection->pollEvent())
            observe(*event);
    }

    // The clients front to back (clients missing from the stacking list go last); absent
    // without a window manager's list.
    std::optional<X11StateReader::Snapshot> clients(std::uint32_t rootFields, std::uint32_t windowFields)
    {
        auto order = clientOrder(rootFields);
        if (!order)
            return std::nullopt;
        // No root fields are asked for here: clientOrder() has already supplied the root, which is
        // put into the snapshot on the next line.
        auto snapshot = reader().read(0, order->second, windowFields);
        snapshot.root = std::move(order->first);
        // A client may be destroyed between the reading of the list and the reading of the window,
        // so those found gone are dropped.
        std::erase_if(snapshot.windows, [](const X11WindowState &window) { return !window.exists; });
        return snapshot;
    }

    // The root and its clients front to back, none of them read yet. The root's fields come from
    // what is kept where no event has said they changed since they were read.
    std::optional<std::pair<X11RootState, std::vector<xcb_window_t>>> clientOrder(std::uint32_t rootFields)
    {
        X11StateReader stateReader = reader();
        watchRoot();
        drainEvents();
        // Docks and stacking are added whatever the caller asked for, because the order below is
        // built from them.
        const std::uint32_t rootRead = (rootFields | Root::docks | Root::stacking) & ~m_kept.rootFields();
        if (rootRead)
            m_kept.store(stateReader.readRoot(rootRead), rootRead);
        X11RootState root = m_kept.root();
        // No client list means no answer, which differs from an empty list, where the window
        // manager has no clients.
        if (!root.clients)
            return std::nullopt;
        // Without a stacking list the order starts empty, and the loop below fills it with the
        // clients and docks in their listed order.
        std::vector<xcb_window_t> order = root.stackingFrontToBack.value_or(std::vector<xcb_window_t>{});
        std::erase_if(order, [&](xcb_window_t window) { return !root.isClient(window); });
        // With stacking C, A and clients A, B, C, the result is C, A, B: stacked windows keep
        // their place and B goes to the end.
        for (const xcb_window_t client : root.clientsAndDocks())
            if (std::find(order.begin(), order.end(), client) == order.end())
                order.push_back(client);
        return std::pair{std::move(root), std::move(order)};
    }

    // The window as a managed client with the desktop fields; absent when it is not one.
    std::optional<std::pair<X11RootState, X11WindowState>> managed(xcb_window_t window, std::uint32_t windowFields)
    {
        // Read from the server and not from the kept state, so a caller sees the present desktop
        // and state. With windowFields 0 this is purely a test of whether the window exists and is
        // a client.
        auto snapshot =
            reader().read(Root::clientList | Root::desktops, std::span<const xcb_window_t>(&window, 1), windowFields);
        X11WindowState &state = snapshot.windows.front();
        if (!state.exists || !snapshot.root.isClient(window))
            return std::nullopt;
        return std::pair{std::move(snapshot.root), std::move(state)};
    }

    // A count of zero is treated like a missing one. Callers can therefore rely on at least one
    // desktop when they get a value.
    std::optional<std::uint32_t> numberOfDesktops()
    {
        const X11RootState root = reader().readRoot(Root::desktops);
        if (!root.numberOfDesktops || *root.numberOfDesktops == 0)
            return std::nullopt;
        return root.numberOfDesktops;
    }

    // The Spaces a window is on. With 4 desktops, desktop 2 gives {3}, the all-desktops value
    // gives {1, 2, 3, 4}, and a window without a desktop gives an empty list.
    static QList<std::int64_t> spaces(const X11WindowState &window, std::uint32_t desktops)
    {
        QList<std::int64_t> list;
        if (!window.desktop)
            return list;
        // Tested before the range check, which this value would fail.
        if (*window.desktop == allDesktops) {
            for (std::uint32_t i = 0; i < desktops; ++i)
                list << std::int64_t(i) + 1;
        } else if (*window.desktop < desktops) {
            // A desktop at or past the count, such as 4 of 4, falls through both branches and
            // gives no Space.
            list << std::int64_t(*window.desktop) + 1;
        }
        return list;
    }

    // Asks the window manager to move the window and waits until it lists the desktop.
    bool move(xcb_window_t window, std::uint32_t desktop)
    {
        // The result is false only when the connection is lost. A window manager that ignores the
        // request still gives true, so true does not prove that the window moved.
        return settle(
            window, [&] { X11Requests::moveToDesktop(*m_connection, window, desktop); },
            [&]() -> std::optional<bool> {
                const X11WindowState state = reader().readWindow(window, Field::desktop);
                if (!state.exists)
                    return std::nullopt;
                // An absent desktop compares unequal to a number, so a window that lists none has
                // not landed.
                return state.desktop == desktop;
            });
    }

    // sendAndSettle, with the events read on the way observed and the watches kept.
    bool settle(xcb_window_t window, const std::function<void()> &send,
                const std::function<std::optional<bool>()> &landed)
    {
        // The wait works with event masks of its own on the window and the root. X keeps one mask
        // per client and window, so the masks the kept state depends on are passed along; a window
        // that was not watched gets the empty mask.
        const bool root = window == m_connection->root();
        std::uint32_t keptMask = XCB_EVENT_MASK_NO_EVENT;
        if (root ? m_watchingRoot : m_watched.contains(window))
            keptMask = root ? rootWatchMask : windowWatchMask;
        // Every outcome but a lost connection counts as settled. Callers that need to know whether
        // the change took place must read again.
        const bool settled = sendAndSettle(
                                 *m_connection, window, false, m_options.settleTimeout, send, landed,
                                 [this](const xcb_generic_event_t &event) { observe(event); }, keptMask,
                                 m_watchingRoot ? rootWatchMask : std::uint32_t(XCB_EVENT_MASK_NO_EVENT))
            != X11Settled::connectionLost;
        // The wait watched the root for less than the kept state needs.
        if (root)
            m_kept.forgetAll();
        return settled;
    }

    // Needs a window read with the fields in `fields`. Bounds are made relative to the origin: an
    // outer frame at x 2000 with the origin at x 1920 gives x 80. An unknown owner process or an
    // empty class leaves the entry's default in place.
    Platform::WindowServerWindow entry(const X11WindowState &window, Point origin) const
    {
        const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
        Platform::WindowServerWindow entry;
        entry.number = window.window;
        if (window.ownerProcess)
            entry.ownerProcessIdentifier = *window.ownerProcess;
        if (!window.windowClass.isEmpty())
            entry.ownerName = window.windowClass;
        entry.name = window.title;
        entry.bounds = window.outerFrame.offsetBy(-origin.x, -origin.y);
        entry.isOnScreen = window.isViewable();
        // A window without the opacity property is fully opaque.
        entry.alpha = window.opacity.value_or(1.0);
        entry.layer = X11WindowTraits::layer(ewmh, window);
        return entry;
    }

private:
    // Structure events tell of moves, resizes, mapping and destruction; property events tell of
    // changes to the title, state, opacity and the like.
    static constexpr std::uint32_t windowWatchMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The root's own structure too: its ConfigureNotify tells of a monitor set or deleted.
    static constexpr std::uint32_t rootWatchMask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

    std::unique_ptr<X11Connection> m_connection;
    Options m_options;
    // Set once the extensions are probed and the atom is prefetched, so later readers skip both.
    bool m_prepared = false;
    X11Extensions m_extensions;
    // Trustworthy only while the windows it describes are watched and their events reach
    // observe().
    X11KeptState m_kept;
    bool m_watchingRoot = false;
    // Windows whose event mask is already set, so that it is sent once per window and not on every
    // read.
    QSet<xcb_window_t> m_watched;
};

X11WindowServer::X11WindowServer(std::unique_ptr<X11Connection> connection)
    : X11WindowServer(std::move(connection), Options{})
{
}

X11WindowServer::X11WindowServer(std::unique_ptr<X11Connection> connection, Options options)
    : d(std::make_unique<Private>(std::move(connection), options))
{
}

// Defined here, where Private is complete, so that unique_ptr can delete it.
X11WindowServer::~X11WindowServer() = default;

std::optional<QList<Platform::WindowServerWindow>> X11WindowServer::copyWindowList(std::uint32_t options,
                                                                                   std::uint32_t relativeToWindow)
{
    std::lock_guard lock(d->mutex);
    // Including a window has two meanings: next to an above or below option it adds the reference
    // window to the range, and alone it asks for that window only.
    const bool relative = options & (Option::onScreenAboveWindow | Option::onScreenBelowWindow);
    if ((options & Option::includingWindow) && !relative) {
        // One window alone: read it and the client list, not every client.
        const xcb_window_t window = relativeToWindow;
        const auto single = d->keptWindow(window, Root::docks | Root::monitors, fields);
        if (!single.root.clients)
            return std::nullopt;
        // A window that is gone, is no client or is filtered out as a desktop element gives an
        // empty list; absent is kept for a missing client list.
        QList<Platform::WindowServerWindow> list;
        const X11WindowState &state = single.windows.front();
        if (state.exists && single.root.isClient(window)
            && (!(options & Option::excludeDesktopElements)
                || !X11WindowTraits::isDesktopElement(*d->connection().ewmh(), state)))
            list << d->entry(state, single.root.origin());
        return list;
    }
    const auto snapshot = d->clients(Root::monitors, fields);
    if (!snapshot)
        return std::nullopt;
    const std::vector<X11WindowState> &windows = snapshot->windows;

    // These point into the snapshot, which stays unchanged until the list is built.
    std::vector<const X11WindowState *> chosen;
    const bool above = options & Option::onScreenAboveWindow;
    const bool below = options & Option::onScreenBelowWindow;
    if (above || below) {
        // For windows A, B, C from front to back and B as the reference, the index is 1: above
        // gives A, below gives C, and including adds B. An unlisted reference gives index 3, so
        // above covers all three windows and below none.
        const auto at = size_t(std::find_if(windows.begin(), windows.end(),
                                            [&](const X11WindowState &w) { return w.window == relativeToWindow; })
                               - windows.begin());
        for (size_t i = 0; i < windows.size(); ++i) {
            const bool inRange =
                (above && i < at) || (below && i > at) || (i == at && (options & Option::includingWindow));
            // Ranges hold viewable windows only, even when onScreenOnly is not set.
            if (inRange && windows[i].isViewable())
                chosen.push_back(&windows[i]);
        }
    } else {
        for (const X11WindowState &window : windows)
            if (!(options & Option::onScreenOnly) || window.isViewable())
                chosen.push_back(&window);
    }

    const xcb_ewmh_connection_t &ewmh = *d->connection().ewmh();
    const Point origin = snapshot->root.origin();
    QList<Platform::WindowServerWindow> list;
    list.reserve(qsizetype(chosen.size()));
    // Filtering keeps the order, so the list still runs front to back.
    for (const X11WindowState *window : chosen)
        if (!(options & Option::excludeDesktopElements) || !X11WindowTraits::isDesktopElement(ewmh, *window))
            list << d->entry(*window, origin);
    return list;
}

std::optional<Platform::WindowServerWindow>
X11WindowServer::firstWindow(std::uint32_t options,
                             const std::function<bool(const Platform::WindowServerWindow &)> &accepts)
{
    // Handed over before the lock is taken, so that the base class can call the public methods,
    // which lock for themselves.
    if (options & (Option::onScreenAboveWindow | Option::onScreenBelowWindow | Option::includingWindow))
        return WindowServer::firstWindow(options, accepts);
    std::lock_guard lock(d->mutex);
    // The monitors are needed for the origin that entry() subtracts. The windows themselves are
    // not read yet.
    const auto order = d->clientOrder(Root::monitors);
    if (!order)
        return std::nullopt;
    const auto &[root, windows] = *order;
    const xcb_ewmh_connection_t &ewmh = *d->connection().ewmh();
    // Read in batches that double, so that a window near the front costs a few reads and one far
    // back no more than twice the reads of the whole list, in few round trips.
    size_t batch = 8;
    // The step adds the batch just read and then doubles it. For 30 windows the reads cover 0 to
    // 7, 8 to 23 and 24 to 29, the last one cut to the 6 that remain.
    for (size_t from = 0; from < windows.size(); from += batch, batch *= 2) {
        const size_t count = std::min(batch, windows.size() - from);
        const auto snapshot = d->reader().read(0, std::span(windows).subspan(from, count), fields);
        for (const X11WindowState &window : snapshot.windows) {
            if (!window.exists || ((options & Option::onScreenOnly) && !window.isViewable())
                || ((options & Option::excludeDesktopElements) && X11WindowTraits::isDesktopElement(ewmh, window)))
                continue;
            Platform::WindowServerWindow entry = d->entry(window, root.origin());
            // The callback runs with the mutex held, so it must not call a method of this server
            // that locks.
            if (accepts(entry))
                return entry;
        }
    }
    return std::nullopt;
}

std::optional<QString> X11WindowServer::managedDisplayForWindow(std::uint32_t) { return std::nullopt; }

std::optional<QList<Platform::ManagedDisplaySpaces>> X11WindowServer::managedDisplaySpaces()
{
    std::lock_guard lock(d->mutex);
    const auto desktops = d->numberOfDesktops();
    if (!desktops)
        return std::nullopt;
    // One entry stands for all monitors, as they share the desktops. With 3 desktops it lists
    // Spaces 1, 2 and 3.
    Platform::ManagedDisplaySpaces shared{sharedDisplay, {}};
    for (std::uint32_t i = 0; i < *desktops; ++i)
        shared.spaces << Platform::ManagedSpace{std::int64_t(i) + 1, 0};
    return QList<Platform::ManagedDisplaySpaces>{shared};
}

// Absent means there are no EWMH desktops; an empty list means the window is on no Space.
std::optional<QList<std::int64_t>> X11WindowServer::spacesForWindow(std::uint32_t windowNumber)
{
    std::lock_guard lock(d->mutex);
    const auto desktops = d->numberOfDesktops();
    if (!desktops)
        return std::nullopt;
    const auto window = d->managed(windowNumber, Field::desktop);
    if (!window)
        return QList<std::int64_t>{}; // a window the window manager does not know is on no Space
    return Private::spaces(window->second, *desktops);
}

std::optional<std::int64_t> X11WindowServer::currentSpace(const QString &)
{
    std::lock_guard lock(d->mutex);
    // Every display shows the same desktop, whatever identifier names it.
    const X11RootState root = d->reader().readRoot(Root::desktops);
    if (!root.numberOfDesktops || *root.numberOfDesktops == 0)
        return std::nullopt;
    // Zero is no Space number, so it can stand for a current desktop that is missing or out of
    // range, as may be seen while the number of desktops changes.
    if (!root.currentDesktop || *root.currentDesktop >= *root.numberOfDesktops)
        return 0;
    return std::int64_t(*root.currentDesktop) + 1;
}

std::optional<bool> X11WindowServer::moveWindowToSpace(std::uint32_t windowNumber, std::int64_t space)
{
    std::lock_guard lock(d->mutex);
    const auto desktops = d->numberOfDesktops();
    if (!desktops)
        return std::nullopt;
    // Rejecting 0 and numbers past the count here keeps the subtraction and the cast below in
    // range. Asking for no window fields makes managed() a plain existence check.
    if (space < 1 || space > std::int64_t(*desktops) || !d->managed(windowNumber, 0))
        return true; // requested; nothing will move, as the caller's check finds
    // The wait ends at the settle timeout at the latest, and its outcome is not passed on.
    d->move(windowNumber, std::uint32_t(space - 1));
    return true;
}

std::optional<std::int32_t> X11WindowServer::setSpaceCompatID(std::int64_t space, std::int32_t tag)
{
    std::lock_guard lock(d->mutex);
    const auto desktops = d->numberOfDesktops();
    if (!desktops)
        return std::nullopt;
    if (space < 1 || space > std::int64_t(*desktops))
        return failureCode;
    // Tag 0 clears: it removes every tag that names this Space. Another tag is bound to the Space
    // and replaces its earlier binding, so setting tag 7 to Space 2 and then to 3 leaves 7 on 3.
    if (tag == 0) {
        for (auto it = d->compatTags.begin(); it != d->compatTags.end();)
            it = it.value() == space ? d->compatTags.erase(it) : std::next(it);
    } else
        d->compatTags.insert(tag, space);
    return 0;
}

std::optional<std::int32_t> X11WindowServer::setWindowListWorkspace(const QList<std::uint32_t> &windowNumbers,
                                                                    std::int32_t tag)
{
    std::lock_guard lock(d->mutex);
    const auto desktops = d->numberOfDesktops();
    if (!desktops)
        return std::nullopt;
    const auto space = d->compatTags.constFind(tag);
    // The range is checked again because desktops may have been removed since the tag was set. An
    // unknown tag fails the same way.
    if (space == d->compatTags.constEnd() || *space < 1 || *space > std::int64_t(*desktops))
        return failureCode;
    // Windows are moved one after another, each with its own wait, so the time can add up over a
    // long list. Unmanaged windows are skipped without an error. A lost connection stops the loop,
    // and windows moved before that stay moved.
    for (const std::uint32_t window : windowNumbers)
        if (d->managed(window, 0) && !d->move(window, std::uint32_t(*space - 1)))
            return failureCode;
    return 0;
}

std::optional<bool> X11WindowServer::isOrderedIn(std::uint32_t windowNumber)
{
    std::lock_guard lock(d->mutex);
    const auto window = d->managed(windowNumber, Field::state);
    if (!window)
        return std::nullopt;
    // Judged by the hidden state alone and not by viewability, so a window on another desktop
    // still counts as ordered in.
    return !window->second.hasState(d->connection().ewmh()->_NET_WM_STATE_HIDDEN);
}

std::optional<bool> X11WindowServer::showSpace(std::int64_t space)
{
    std::lock_guard lock(d->mutex);
    const auto desktops = d->numberOfDesktops();
    if (!desktops)
        return std::nullopt;
    if (space < 1 || space > std::int64_t(*desktops))
        return false;
    const auto desktop = std::uint32_t(space - 1);
    // Holds a value in every case, so the dereferences below are valid; the optional is the form
    // settle() expects. A missing current desktop compares unequal and reads as not shown.
    auto shown = [&]() -> std::optional<bool> {
        return d->reader().readRoot(Root::desktops).currentDesktop == desktop;
    };
    // Already there: no request is sent, and the kept state is not thrown away by a wait on the
    // root.
    if (*shown())
        return true;
    X11Connection &connection = d->connection();
    d->settle(
        connection.root(), [&] { X11Requests::showDesktop(connection, desktop); }, shown);
    // Read once more, because settle() also returns true when the time runs out before the desktop
    // has changed.
    return *shown();
}

} // namespace Vorazar
