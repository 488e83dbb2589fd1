#include "Platform/X11/X11Accessibility.h"

#include "Platform/AXNames.h"
#include "Platform/X11/X11DockPanel.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11KeptState.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WindowTraits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace Vorazar {

using Platform::AXError;
using Platform::AXReadResult;
using Platform::AXValue;
namespace AXName = Platform::AXName;
using Kind = X11Elements::Kind;
namespace Root = X11RootField;
namespace Field = X11WindowField;

// What a window read kept for a turn always holds.
constexpr std::uint32_t turnRootFields = Root::monitors;
constexpr std::uint32_t turnWindowFields =
    Field::geometry | Field::state | Field::windowType | Field::normalHints | Field::allowedActions | Field::owner;

namespace {

AXReadResult value(AXValue v) { return {AXError::success, std::move(v)}; }
AXReadResult failed(AXError error) { return {error, std::nullopt}; }

// What a window attribute needs read, besides the client list that proves the window managed.
struct Need {
    std::uint32_t root = 0;
    std::uint32_t window = 0;
};

Need windowNeed(const QString &name)
{
    if (name == AXName::subrole)
        return {0, Field::windowType};
    if (name == AXName::title)
        return {0, Field::title};
    if (name == AXName::position || name == AXName::size)
        return {Root::monitors, Field::geometry};
    if (name == AXName::minimized || name == AXName::fullScreen || name == AXName::modal)
        return {0, Field::state};
    if (name == AXName::main || name == AXName::focused)
        return {Root::activeWindow, 0};
    if (name == AXName::parent)
        return {0, Field::owner};
    if (name == AXName::closeButton)
        return {0, Field::allowedActions};
    return {};
}

// Windows are their own top level; an application or the system-wide element has no frame.
bool isWindowAttribute(const QString &name)
{
    static const QStringList names{AXName::role,   AXName::subrole,    AXName::title,      AXName::position,
                                   AXName::size,   AXName::minimized,  AXName::fullScreen, AXName::modal,
                                   AXName::main,   AXName::focused,    AXName::sheets,     AXName::children,
                                   AXName::parent, AXName::closeButton};
    return names.contains(name);
}

} // namespace

class X11Accessibility::Private {
public:
    Private(std::unique_ptr<X11Connection> connection, Options options)
        : m_connection(std::move(connection))
        , m_options(options)
    {
    }

    struct WindowContext {
        X11RootState root;
        X11WindowState window;
    };

    struct ApplicationContext {
        X11RootState root;
        // The process's managed clients, front to back.
        std::vector<X11WindowState> windows;
        // Its open popup or dropdown menu, read only when the focused element is asked for.
        std::optional<xcb_window_t> openMenu;
    };

    std::mutex mutex;
    // Requests not seen to land within the settle time, each having waited all of it.
    std::atomic<std::uint64_t> unseenWrites = 0;
    // Requests not waited for, sent in a turn of the main thread's loop after another waited out
    // the settle time.
    std::atomic<std::uint64_t> unwaitedWrites = 0;

    X11Connection &connection() { return *m_connection; }

    void prepare()
    {
        if (m_prepared)
            return;
        m_prepared = true;
        m_extensions = X11Extensions::probe(*m_connection);
        m_atoms = X11Atoms::intern(*m_connection);
        m_connection->prefetchAtoms({"_NET_WM_WINDOW_OPACITY"});
        m_kept.setConnection(m_connection->ewmh(), m_atoms, m_connection->root(),
                             m_extensions.randrMonitors ? m_extensions.randrFirstEvent : 0);
        // What reads keep past their turn holds until an event tells of a change: the root's
        // properties and children, the monitors, and (watchRootMask on each kept window) the
        // window's own properties and structure.
        xcb_connection_t *c = m_connection->xcb();
        const std::uint32_t mask = rootWatchMask;
        xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
        if (m_extensions.randrMonitors)
            xcb_randr_select_input(c, m_connection->root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        m_connection->flush();
    }

    X11StateReader reader() { return X11StateReader(*m_connection, m_extensions); }

    AXError lostOr(AXError error) const { return m_connection->isConnected() ? error : AXError::cannotComplete; }

    // Reads are kept (X11KeptState): in this turn of the event loop, and past it for a window
    // that was watched before it was read, until an event says a field may have changed; the
    // next read asks the server only for the fields that went stale. Without a running event
    // loop every read goes to the server.
    std::expected<WindowContext, AXError> readWindow(xcb_window_t window, std::uint32_t rootFields,
                                                     std::uint32_t windowFields)
    {
        rootFields |= Root::clientList;
        drainEvents();
        if (!keepForTurn())
            return contextFrom(readWithOwners(rootFields, std::span<const xcb_window_t>(&window, 1), windowFields),
                               window);
        if (m_kept.holdsRoot(rootFields) && m_kept.holdsWindow(window, windowFields))
            return keptContext(window);
        // Going to the server anyway: one read takes what a placement goes on to ask for.
        rootFields |= turnRootFields;
        windowFields |= turnWindowFields;
        if (!m_kept.window(window) && ++m_turnWindowMisses >= 2) {
            // A turn that reads a second window reads every client at once: one round trip,
            // not one a window.
            readClients(rootFields, windowFields);
            if (m_kept.holdsRoot(Root::clientList) && !m_kept.root().isClient(window))
                return std::unexpected(lostOr(AXError::invalidUIElement));
        }
        readStale(rootFields, std::span<const xcb_window_t>(&window, 1), windowFields);
        return keptContext(window);
    }

    std::expected<WindowContext, AXError> contextFrom(X11StateReader::Snapshot snapshot, xcb_window_t window)
    {
        X11WindowState &state = snapshot.windows.front();
        if (!state.exists || !snapshot.root.isClient(window))
            return std::unexpected(lostOr(AXError::invalidUIElement));
        return WindowContext{std::move(snapshot.root), std::move(state)};
    }

    std::expected<WindowContext, AXError> keptContext(xcb_window_t window)
    {
        const X11KeptState::Window *kept = m_kept.window(window);
        if (!kept || !kept->state.exists || !m_kept.root().isClient(window))
            return std::unexpected(lostOr(AXError::invalidUIElement));
        return WindowContext{m_kept.root(), kept->state};
    }

    // Reads, in one batch, the root fields of `rootFields` and the fields of `windowFields` of
    // each of `windows` that are not kept, and keeps them.
    void readStale(std::uint32_t rootFields, std::span<const xcb_window_t> windows, std::uint32_t windowFields)
    {
        const std::uint32_t rootRead = rootFields & ~m_kept.rootFields();
        std::vector<xcb_window_t> stale;
        std::uint32_t windowRead = 0;
        for (const xcb_window_t window : windows) {
            const X11KeptState::Window *kept = m_kept.window(window);
            const bool watchedBefore = m_watched.contains(window);
            // What a turn-only read brought is read again once the window is watched.
            const std::uint32_t held = kept && (kept->kept || !watchedBefore) ? kept->fields : 0;
            if ((held & windowFields) == windowFields)
                continue;
            stale.push_back(window);
            windowRead |= windowFields & ~held;
        }
        if (!rootRead && stale.empty())
            return;
        // Watched ahead of the read, in its batch: the server applies the watch before it answers
        // the read, so what the read brings holds past the turn and is not read again.
        for (const xcb_window_t window : stale)
            watch(window);
        const auto snapshot = readWithOwners(rootRead, stale, windowRead);
        m_kept.store(snapshot.root, rootRead);
        for (const X11WindowState &window : snapshot.windows)
            m_kept.store(window, windowRead, true);
    }

    // A batch read whose owners come from the kept ones when every window has one.
    X11StateReader::Snapshot readWithOwners(std::uint32_t rootFields, std::span<const xcb_window_t> windows,
                                            std::uint32_t windowFields)
    {
        const bool wantsOwners = windowFields & Field::owner;
        const bool allKept = wantsOwners && std::all_of(windows.begin(), windows.end(), [&](xcb_window_t window) {
                                 return m_owners.contains(window);
                             });
        auto snapshot = reader().read(rootFields, windows, allKept ? windowFields & ~Field::owner : windowFields);
        if (!wantsOwners)
            return snapshot;
        bool watched = false;
        for (X11WindowState &state : snapshot.windows) {
            if (!state.exists)
                continue;
            if (allKept)
                state.ownerProcess = m_owners.value(state.window);
            else
                watched = keepOwner(state.window, state.ownerProcess) || watched;
        }
        // Waited for: reads answered from what is kept send nothing that would carry the
        // watch, and a window destroyed before the server applied it would never be reported.
        if (watched)
            (void)m_connection->sync();
        return snapshot;
    }

    // Kept until the window is destroyed: a new client may be given the same window id. True
    // when the window is newly watched.
    bool keepOwner(xcb_window_t window, std::optional<std::int32_t> owner)
    {
        m_owners.insert(window, owner);
        return watch(window);
    }

    // Asks the server for the window's changes (not waited for). True when newly watched.
    bool watch(xcb_window_t window)
    {
        if (m_watched.contains(window))
            return false;
        const std::uint32_t mask = ownerWatchMask;
        xcb_change_window_attributes(m_connection->xcb(), window, XCB_CW_EVENT_MASK, &mask);
        m_watched.insert(window);
        return true;
    }

    void forgetWindow(xcb_window_t window)
    {
        m_owners.remove(window);
        m_watched.remove(window);
        m_askedPositions.remove(window);
    }

    // The outer origin of the last frame request sent for `window` and not seen to land, while the
    // window still stands where it stood when asked (`current`): the window manager may still
    // carry it out. Once it landed, or anyone else moved or resized the window, nothing waits and
    // the window's own position holds.
    std::optional<Point> askedPosition(xcb_window_t window, const Rect &current)
    {
        const auto it = m_askedPositions.constFind(window);
        if (it == m_askedPositions.cend())
            return std::nullopt;
        if (it->from == current)
            return it->asked;
        m_askedPositions.erase(it);
        return std::nullopt;
    }

    void forgetNonClients(const X11RootState &root)
    {
        m_owners.removeIf([&](const auto &entry) { return !root.isClient(entry.key()); });
        m_watched.removeIf([&](xcb_window_t window) { return !root.isClient(window); });
    }

    std::uint32_t keptMask(xcb_window_t window) const
    {
        return m_watched.contains(window) ? ownerWatchMask : std::uint32_t(XCB_EVENT_MASK_NO_EVENT);
    }

    // Handles the events that have arrived, without waiting for the server.
    void drainEvents()
    {
        while (X11Event event = m_connection->pollEvent())
            observe(*event);
    }

    void observe(const xcb_generic_event_t &event)
    {
        // Whatever changed goes stale: the next read asks the server for it.
        m_kept.observe(event);
        if (m_landedWindow && !m_kept.holdsWindow(*m_landedWindow, Field::geometry))
            m_landedWindow.reset();
        if (const auto gone = X11KeptState::goneWindow(event))
            forgetWindow(*gone);
    }

    // Whether reads may be kept: only on a thread whose event loop runs, which drops what holds
    // for a turn once the turn ends.
    bool keepForTurn()
    {
        QThread *thread = QThread::currentThread();
        if (thread->loopLevel() == 0)
            return false;
        if (!m_turnContext || m_turnContext->thread() != thread)
            m_turnContext = std::make_unique<QObject>();
        if (!m_turnClearQueued) {
            m_turnClearQueued = true;
            QTimer::singleShot(0, m_turnContext.get(), [this] {
                std::lock_guard lock(mutex);
                m_turnClearQueued = false;
                m_kept.forgetTurn();
                m_turnWindowMisses = 0;
                m_turnWaitedOut = false;
            });
        }
        return true;
    }

    // After a request whose effect no event may have told yet: the next read asks the server.
    void forgetTurn()
    {
        m_kept.forgetReads();
        m_landedWindow.reset();
        m_turnWindowMisses = 0;
    }

    // After a write: what it may have changed is read again (a frame this connection saw land
    // is kept, see writeFrame). Events tell the rest.
    void forgetWritten(Platform::AXElement element, const QString &attribute)
    {
        const xcb_window_t id = X11Elements::value(element);
        if (X11Elements::kind(element) != Kind::window) {
            forgetTurn();
        } else if (attribute == AXName::position || attribute == AXName::size) {
            if (m_landedWindow != id)
                m_kept.invalidateWindow(id, Field::geometry | Field::state);
        } else {
            m_landedWindow.reset();
            m_kept.invalidateWindow(id, Field::geometry | Field::state);
            m_kept.invalidateRoot(Root::activeWindow | Root::stacking);
        }
    }

    // Every managed client with its owner, front to back where the stacking list says so.
    X11StateReader::Snapshot readClients(std::uint32_t rootFields, std::uint32_t windowFields)
    {
        drainEvents();
        if (!keepForTurn())
            return readClientsFromServer(rootFields, windowFields);
        // Enough for any window read later to be answered from what is kept.
        rootFields |= turnRootFields | Root::clientList | Root::stacking;
        windowFields |= turnWindowFields | Field::owner;
        // The list with what went stale of the clients it held, in one batch; clients the list
        // brings that were not known, in a second.
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<xcb_window_t> clients = m_kept.root().clientsAndDocks();
            readStale(rootFields, clients, windowFields);
            if (m_kept.holdsRoot(rootFields)
                && std::all_of(clients.begin(), clients.end(),
                               [&](xcb_window_t w) { return m_kept.holdsWindow(w, windowFields); })
                && m_kept.root().clientsAndDocks() == clients)
                break;
        }
        m_kept.forgetNonClients();
        const X11RootState &root = m_kept.root();
        forgetNonClients(root);
        X11StateReader::Snapshot snapshot;
        snapshot.root = root;
        for (const xcb_window_t window : clientOrder(root)) {
            const X11KeptState::Window *kept = m_kept.window(window);
            if (kept && kept->state.exists)
                snapshot.windows.push_back(kept->state);
        }
        return snapshot;
    }

    // The clients front to back where the stacking list says so; those it misses (a window
    // manager between two updates) go last, then the docks it leaves out.
    static std::vector<xcb_window_t> clientOrder(const X11RootState &root)
    {
        std::vector<xcb_window_t> order;
        const std::vector<xcb_window_t> clients = root.clientsAndDocks();
        std::unordered_set<xcb_window_t> unplaced(clients.begin(), clients.end());
        for (const xcb_window_t window : root.stackingFrontToBack.value_or(std::vector<xcb_window_t>{}))
            if (unplaced.erase(window))
                order.push_back(window);
        for (const xcb_window_t client : clients)
            if (unplaced.erase(client))
                order.push_back(client);
        return order;
    }

    X11StateReader::Snapshot readClientsFromServer(std::uint32_t rootFields, std::uint32_t windowFields)
    {
        const X11RootState root = reader().readRoot(rootFields | Root::clientList | Root::stacking);
        // Owners of windows no longer managed are read again if they come back.
        forgetNonClients(root);
        const std::vector<xcb_window_t> order = clientOrder(root);
        auto snapshot = readWithOwners(0, order, windowFields | Field::owner);
        snapshot.root = root;
        std::erase_if(snapshot.windows, [&](const X11WindowState &w) { return !w.exists; });
        return snapshot;
    }

    std::expected<ApplicationContext, AXError> readApplication(std::int32_t pid, std::uint32_t rootFields,
                                                               std::uint32_t windowFields)
    {
        if (pid <= 0)
            return std::unexpected(AXError::invalidUIElement);
        auto snapshot = readClients(rootFields, windowFields);
        std::erase_if(snapshot.windows, [&](const X11WindowState &w) { return w.ownerProcess != pid; });
        // A process without managed windows still has an element while it runs.
        if (snapshot.windows.empty() && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            return std::unexpected(lostOr(AXError::invalidUIElement));
        return ApplicationContext{std::move(snapshot.root), std::move(snapshot.windows)};
    }

    // The application that holds the active window, with that window alone, when the names need
    // no other: its focused window is the active one, so a layout key reads one window, not every
    // client. Kept as any window read is (the stacking too, for a raise that follows). None when
    // another process holds the active window or a name needs the others.
    std::optional<ApplicationContext> readActiveApplication(std::int32_t pid, const QStringList &names)
    {
        static const QStringList answered{AXName::role, AXName::focusedWindow, AXName::mainWindow, AXName::frontmost};
        if (pid <= 0
            || !std::all_of(names.begin(), names.end(), [](const QString &name) { return answered.contains(name); }))
            return std::nullopt;
        constexpr std::uint32_t rootFields = applicationRootFields | Root::clientList | Root::stacking;
        drainEvents();
        xcb_window_t active = XCB_WINDOW_NONE;
        if (keepForTurn()) {
            readStale(rootFields | turnRootFields, {}, 0);
            active = m_kept.root().active;
        } else {
            active = reader().readRoot(Root::activeWindow).active;
        }
        if (active == XCB_WINDOW_NONE)
            return std::nullopt;
        auto context = readWindow(active, rootFields, applicationFields | Field::owner);
        if (!context || context->window.ownerProcess != pid)
            return std::nullopt;
        return ApplicationContext{std::move(context->root), {std::move(context->window)}, std::nullopt};
    }

    // Windows an application lists: those on the desktop shown (or on all), those on screen, and
    // minimized ones. i3 shows a desktop on each monitor: the windows of one that is not the
    // current desktop are mapped all the same, and on no other Space.
    bool isListed(const X11RootState &root, const X11WindowState &window) const
    {
        if (window.hasState(m_connection->ewmh()->_NET_WM_STATE_HIDDEN) || window.isViewable())
            return true;
        return !window.desktop || *window.desktop == 0xffffffffu || !root.currentDesktop
            || *window.desktop == *root.currentDesktop;
    }

    std::optional<xcb_window_t> focusedWindow(const ApplicationContext &app) const
    {
        for (const X11WindowState &window : app.windows)
            if (window.window == app.root.active)
                return window.window;
        for (const X11WindowState &window : app.windows)
            if (isListed(app.root, window) && !window.hasState(m_connection->ewmh()->_NET_WM_STATE_HIDDEN))
                return window.window;
        return std::nullopt;
    }

    // Popup and dropdown menus on the screen now: viewable override-redirect windows on the root
    // of that type, with their owners; of one process only when one is given.
    std::vector<X11WindowState> openMenus(std::optional<std::int32_t> pid = std::nullopt,
                                          std::optional<xcb_window_t> only = std::nullopt)
    {
        xcb_connection_t *c = m_connection->xcb();
        std::vector<xcb_window_t> children;
        if (only) {
            children.push_back(*only);
        } else {
            auto tree = m_connection->reply(xcb_query_tree(c, m_connection->root()), xcb_query_tree_reply);
            if (!tree)
                return {};
            const xcb_window_t *ids = xcb_query_tree_children(tree->get());
            children.assign(ids, ids + xcb_query_tree_children_length(tree->get()));
        }
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(children.size());
        for (const xcb_window_t child : children)
            cookies.push_back(xcb_get_window_attributes(c, child));
        std::vector<xcb_window_t> shown;
        for (size_t i = 0; i < children.size(); ++i) {
            auto attributes = m_connection->reply(cookies[i], xcb_get_window_attributes_reply);
            if (attributes && (*attributes)->override_redirect && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.push_back(children[i]);
        }
        if (shown.empty())
            return {};
        const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
        auto snapshot = reader().read(0, shown, Field::windowType | Field::owner | Field::geometry);
        std::erase_if(snapshot.windows, [&](const X11WindowState &w) {
            if (!w.exists || (pid && w.ownerProcess != pid))
                return true;
            const xcb_atom_t type = X11WindowTraits::windowType(ewmh, w);
            return type != ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU && type != ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU;
        });
        return std::move(snapshot.windows);
    }

    std::expected<X11WindowState, AXError> readMenu(Platform::AXElement element)
    {
        auto menus = openMenus(std::nullopt, X11Elements::value(element));
        if (menus.empty())
            return std::unexpected(lostOr(AXError::invalidUIElement));
        return std::move(menus.front());
    }

    AXReadResult menuAttribute(const QString &name, const X11WindowState &menu) const
    {
        if (name == AXName::role)
            return value(AXName::menuRole);
        if (name == AXName::parent)
            return menu.ownerProcess ? value(X11Elements::application(*menu.ownerProcess)) : failed(AXError::noValue);
        if (name == AXName::children)
            return value(Platform::AXElementList{});
        return failed(AXError::attributeUnsupported);
    }

    // What the panel's elements need of every client.
    static constexpr std::uint32_t dockFields = Field::geometry | Field::windowType | Field::iconGeometry;

    struct DockContext {
        X11StateReader::Snapshot clients;
        std::optional<X11DockPanel> panel;
        // The item's client; null for the list.
        const X11WindowState *item = nullptr;
    };

    // The panel of a list or the panel and client of an item, as the server shows them now; an
    // item whose button has left every panel is gone.
    std::expected<DockContext, AXError> readDock(Platform::AXElement element, std::uint32_t windowFields)
    {
        DockContext context{readClients(Root::monitors | Root::docks, dockFields | windowFields), std::nullopt,
                            nullptr};
        const auto &windows = context.clients.windows;
        const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
        const xcb_window_t id = X11Elements::value(element);
        if (X11Elements::kind(element) == Kind::dockList) {
            for (const X11WindowState &window : windows)
                if (window.window == id)
                    context.panel = X11DockPanel::of(ewmh, context.clients.root, window);
        } else {
            const auto client =
                std::find_if(windows.begin(), windows.end(), [&](const X11WindowState &w) { return w.window == id; });
            if (client != windows.end())
                for (const X11DockPanel &panel : X11DockPanel::find(ewmh, context.clients.root, windows))
                    if (panel.holdsItemOf(*client)) {
                        context.panel = panel;
                        context.item = &*client;
                        break;
                    }
        }
        if (!context.panel)
            return std::unexpected(lostOr(AXError::invalidUIElement));
        return context;
    }

    AXReadResult dockAttribute(const QString &name, const DockContext &dock) const
    {
        const Point origin = dock.clients.root.origin();
        const X11WindowState &panel = *dock.panel->window;
        if (!dock.item) {
            if (name == AXName::role)
                return value(QStringLiteral("AXList"));
            if (name == AXName::parent)
                return panel.ownerProcess ? value(X11Elements::application(*panel.ownerProcess))
                                          : failed(AXError::noValue);
            if (name == AXName::children) {
                Platform::AXElementList items;
                for (const X11WindowState &client : dock.clients.windows)
                    if (dock.panel->holdsItemOf(client))
                        items << X11Elements::dockItem(client.window);
                return value(items);
            }
            if (name == AXName::position)
                return value(Point{panel.outerFrame.minX() - origin.x, panel.outerFrame.minY() - origin.y});
            if (name == AXName::size)
                return value(panel.outerFrame.size);
            return failed(AXError::attributeUnsupported);
        }
        const X11WindowState &client = *dock.item;
        if (name == AXName::role)
            return value(QStringLiteral("AXDockItem"));
        if (name == AXName::subrole)
            return value(QStringLiteral("AXApplicationDockItem"));
        if (name == AXName::title)
            return client.windowClass.isEmpty() ? failed(AXError::noValue) : value(client.windowClass);
        if (name == QLatin1String("AXURL")) {
            // The application's location: its verified process, so two instances stay apart.
            if (!client.ownerProcess)
                return failed(AXError::noValue);
            return value(QUrl::fromLocalFile(QStringLiteral("/proc/%1").arg(*client.ownerProcess)).toString());
        }
        if (name == AXName::parent)
            return value(X11Elements::dockList(panel.window));
        if (name == AXName::children)
            return value(Platform::AXElementList{});
        if (name == AXName::position)
            return value(Point{client.iconGeometry->minX() - origin.x, client.iconGeometry->minY() - origin.y});
        if (name == AXName::size)
            return value(client.iconGeometry->size);
        return failed(AXError::attributeUnsupported);
    }

    static constexpr std::uint32_t applicationFields = Field::state | Field::desktop | Field::windowClass;
    static constexpr std::uint32_t applicationRootFields = Root::activeWindow | Root::desktops;

    AXReadResult windowAttribute(const QString &name, const WindowContext &context) const
    {
        const X11WindowState &window = context.window;
        const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
        if (name == AXName::role)
            return value(AXName::windowRole);
        if (name == AXName::subrole)
            return value(X11WindowTraits::subrole(ewmh, window.types, window.transientFor));
        if (name == AXName::title)
            return value(window.title);
        if (name == AXName::position) {
            const Point origin = context.root.origin();
            return value(Point{window.outerFrame.minX() - origin.x, window.outerFrame.minY() - origin.y});
        }
        if (name == AXName::size)
            return value(window.outerFrame.size);
        if (name == AXName::minimized)
            return value(window.hasState(ewmh._NET_WM_STATE_HIDDEN));
        if (name == AXName::fullScreen)
            return value(window.hasState(ewmh._NET_WM_STATE_FULLSCREEN));
        if (name == AXName::modal)
            return value(window.hasState(ewmh._NET_WM_STATE_MODAL));
        if (name == AXName::main || name == AXName::focused)
            return value(context.root.active == window.window);
        if (name == AXName::sheets || name == AXName::children)
            return value(Platform::AXElementList{});
        if (name == AXName::parent) {
            if (!window.ownerProcess)
                return failed(AXError::noValue);
            return value(X11Elements::application(*window.ownerProcess));
        }
        if (name == AXName::closeButton) {
            if (!window.allows(ewmh._NET_WM_ACTION_CLOSE))
                return failed(AXError::noValue);
            return value(X11Elements::closeButton(window.window));
        }
        return failed(AXError::attributeUnsupported);
    }

    AXReadResult applicationAttribute(const QString &name, std::int32_t pid, const ApplicationContext &app) const
    {
        const xcb_atom_t hidden = m_connection->ewmh()->_NET_WM_STATE_HIDDEN;
        if (name == AXName::role)
            return value(AXName::applicationRole);
        if (name == AXName::title) {
            for (const X11WindowState &window : app.windows)
                if (!window.windowClass.isEmpty())
                    return value(window.windowClass);
            return failed(AXError::noValue);
        }
        if (name == AXName::windows || name == AXName::children) {
            Platform::AXElementList list;
            for (const X11WindowState &window : app.windows)
                if (isListed(app.root, window))
                    list << X11Elements::window(window.window);
            return value(list);
        }
        // An open menu has the focus, as a panel's menu has it over the panel.
        if (name == AXName::focusedUIElement && app.openMenu)
            return value(X11Elements::menu(*app.openMenu));
        if (name == AXName::focusedWindow || name == AXName::mainWindow || name == AXName::focusedUIElement) {
            if (auto window = focusedWindow(app))
                return value(X11Elements::window(*window));
            return failed(AXError::noValue);
        }
        if (name == AXName::frontmost)
            return value(std::any_of(app.windows.begin(), app.windows.end(),
                                     [&](const X11WindowState &w) { return w.window == app.root.active; }));
        if (name == AXName::hidden)
            return value(!app.windows.empty()
                         && std::all_of(app.windows.begin(), app.windows.end(),
                                        [&](const X11WindowState &w) { return w.hasState(hidden); }));
        Q_UNUSED(pid);
        return failed(AXError::attributeUnsupported);
    }

    bool isApplicationAttribute(const QString &name) const
    {
        static const QStringList names{
            AXName::role,          AXName::title,      AXName::windows,          AXName::children,
            AXName::focusedWindow, AXName::mainWindow, AXName::focusedUIElement, AXName::frontmost,
            AXName::hidden};
        return names.contains(name);
    }

    // One result per name; `error` is set when the element itself cannot be read.
    QList<AXReadResult> read(Platform::AXElement element, const QStringList &names, AXError &error)
    {
        prepare();
        error = AXError::success;
        QList<AXReadResult> results;
        switch (X11Elements::kind(element)) {
        case Kind::window: {
            Need need;
            for (const QString &name : names) {
                const Need one = windowNeed(name);
                need.root |= one.root;
                need.window |= one.window;
            }
            auto context = readWindow(X11Elements::value(element), need.root, need.window);
            if (!context) {
                error = context.error();
                return results;
            }
            for (const QString &name : names)
                results << windowAttribute(name, *context);
            return results;
        }
        case Kind::application: {
            const auto pid = std::int32_t(X11Elements::value(element));
            const bool needsWindows = std::any_of(names.begin(), names.end(),
                                                  [&](const QString &name) { return isApplicationAttribute(name); });
            if (!needsWindows) {
                if (pid <= 0) {
                    error = AXError::invalidUIElement;
                    return results;
                }
                for (qsizetype i = 0; i < names.size(); ++i)
                    results << failed(AXError::attributeUnsupported);
                return results;
            }
            std::expected<ApplicationContext, AXError> app = std::unexpected(AXError::noValue);
            if (const auto active = readActiveApplication(pid, names))
                app = std::move(*active);
            else
                app = readApplication(pid, applicationRootFields, applicationFields);
            if (!app) {
                error = app.error();
                return results;
            }
            if (names.contains(AXName::focusedUIElement)) {
                const auto menus = openMenus(pid);
                if (!menus.empty())
                    app->openMenu = menus.front().window;
            }
            for (const QString &name : names)
                results << applicationAttribute(name, pid, *app);
            return results;
        }
        case Kind::systemWide: {
            std::optional<X11StateReader::Snapshot> snapshot;
            for (const QString &name : names) {
                if (name == AXName::role) {
                    results << value(AXName::systemWideRole);
                    continue;
                }
                if (name != AXName::focusedApplication && name != AXName::focusedUIElement) {
                    results << failed(AXError::attributeUnsupported);
                    continue;
                }
                if (!snapshot) {
                    const X11RootState root = reader().readRoot(Root::activeWindow | Root::clientList);
                    const xcb_window_t active =
                        root.isClient(root.active) ? root.active : xcb_window_t(XCB_WINDOW_NONE);
                    snapshot = readWithOwners(0, std::span<const xcb_window_t>(&active, active ? 1 : 0), Field::owner);
                    snapshot->root = root;
                }
                if (snapshot->windows.empty() || !snapshot->windows.front().exists) {
                    results << failed(lostOr(AXError::noValue));
                    continue;
                }
                const X11WindowState &active = snapshot->windows.front();
                if (name == AXName::focusedUIElement)
                    results << value(X11Elements::window(active.window));
                else if (active.ownerProcess)
                    results << value(X11Elements::application(*active.ownerProcess));
                else
                    results << failed(AXError::noValue);
            }
            return results;
        }
        case Kind::closeButton: {
            auto context = readWindow(X11Elements::value(element), 0, Field::allowedActions);
            if (!context || !context->window.allows(connection().ewmh()->_NET_WM_ACTION_CLOSE)) {
                error = context ? AXError::invalidUIElement : context.error();
                return results;
            }
            const Platform::AXElement window = X11Elements::window(context->window.window);
            for (const QString &name : names) {
                if (name == AXName::role)
                    results << value(AXName::buttonRole);
                else if (name == AXName::subrole)
                    results << value(AXName::closeButtonSubrole);
                else if (name == AXName::parent || name == AXName::window || name == AXName::topLevelUIElement)
                    results << value(window);
                else if (name == AXName::enabled)
                    results << value(true);
                else if (name == AXName::children)
                    results << value(Platform::AXElementList{});
                else
                    results << failed(AXError::attributeUnsupported);
            }
            return results;
        }
        case Kind::dockList:
        case Kind::dockItem: {
            auto dock = readDock(element, Field::windowClass | Field::owner);
            if (!dock) {
                error = dock.error();
                return results;
            }
            for (const QString &name : names)
                results << dockAttribute(name, *dock);
            return results;
        }
        case Kind::menu: {
            auto menu = readMenu(element);
            if (!menu) {
                error = menu.error();
                return results;
            }
            for (const QString &name : names)
                results << menuAttribute(name, *menu);
            return results;
        }
        case Kind::none:
            break;
        }
        error = AXError::invalidUIElement;
        return results;
    }

    X11Settled sendSettling(xcb_window_t window, bool watchRoot, const std::function<void()> &send,
                            const std::function<std::optional<bool>()> &landed,
                            const std::function<std::optional<bool>(const X11Configured &)> &configured)
    {
        // On the main thread one write a turn of its loop waits out the settle time: once the
        // window manager left one unanswered (stopped, or a new one not managing yet), the turn's
        // later writes are sent and answered by what holds at once, so a chain of writes (an
        // activation's, hide all's) holds the keys and the notes up once, not once a write.
        const QCoreApplication *application = QCoreApplication::instance();
        const bool turnBound = application && QThread::currentThread() == application->thread() && keepForTurn();
        const bool waitedOut = turnBound && m_turnWaitedOut;
        // The events read on the way make stale what they tell of; the caller forgets what its
        // request may have changed (forgetWritten).
        const X11Settled settled = sendAndSettle(
            connection(), window, watchRoot, waitedOut ? std::chrono::milliseconds(0) : m_options.settleTimeout, send,
            landed, [this](const xcb_generic_event_t &event) { observe(event); }, keptMask(window),
            m_prepared ? rootWatchMask : std::uint32_t(XCB_EVENT_MASK_NO_EVENT), configured);
        if (settled == X11Settled::unseen) {
            ++(waitedOut ? unwaitedWrites : unseenWrites);
            m_turnWaitedOut = m_turnWaitedOut || turnBound;
        }
        return settled;
    }

    AXError settle(xcb_window_t window, bool watchRoot, const std::function<void()> &send,
                   const std::function<std::optional<bool>()> &landed)
    {
        return sendSettling(window, watchRoot, send, landed, {}) == X11Settled::connectionLost ? AXError::cannotComplete
                                                                                               : AXError::success;
    }

    // A frame request not seen to land within the settle time, with the window still at `before`,
    // was not answered: a stopped window manager holds it and may still carry it out. One that put
    // the window elsewhere answered by its own rule (a minimum size), which the caller reads.
    AXError settleFrame(xcb_window_t window, const Rect &before, const std::function<void()> &send,
                        const std::function<std::optional<bool>()> &landed,
                        const std::function<std::optional<bool>(const X11Configured &)> &configured = {})
    {
        switch (sendSettling(window, false, send, landed, configured)) {
        case X11Settled::landed:
        case X11Settled::gone:
            return AXError::success;
        case X11Settled::unseen: {
            const std::optional<Rect> now = outerFrame(window);
            return now && *now != before ? AXError::success : AXError::cannotComplete;
        }
        case X11Settled::connectionLost:
            break;
        }
        return AXError::cannotComplete;
    }

    // The outer frame now, root coordinates; nothing when the window is gone.
    std::optional<Rect> outerFrame(xcb_window_t window)
    {
        const X11WindowState state = reader().readWindow(window, Field::geometry);
        return state.exists ? std::optional(state.outerFrame) : std::nullopt;
    }

    std::optional<bool> hasState(xcb_window_t window, xcb_atom_t atom)
    {
        const X11WindowState state = reader().readWindow(window, Field::state);
        return state.exists ? std::optional(state.hasState(atom)) : std::nullopt;
    }

    AXError activate(xcb_window_t window)
    {
        const auto inFront = [&](const X11RootState &root) {
            return root.stackingFrontToBack && !root.stackingFrontToBack->empty()
                && root.stackingFrontToBack->front() == window;
        };
        // A window in front before the request is not raised by it: only its focus answers. A
        // client that takes no keyboard focus (xclock) is only raised, so being in front answers
        // for it, at once where it already was.
        const X11StateReader::Snapshot before =
            reader().read(Root::stacking, std::span(&window, 1), Field::inputHint | Field::protocols);
        const bool inFrontAnswers = !inFront(before.root) || !before.windows.front().takesFocus(m_atoms.wmTakeFocus);
        return settle(
            window, true, [&] { X11Requests::activate(connection(), window); },
            [&]() -> std::optional<bool> {
                const X11RootState root = reader().readRoot(Root::activeWindow | Root::stacking);
                return root.active == window || (inFrontAnswers && inFront(root));
            });
    }

    // The window is the active one and the front of the stacking order by what is kept: a
    // raise would change nothing. Kept root fields stand until an event says they changed.
    bool keptFrontAndActive(xcb_window_t window)
    {
        drainEvents();
        if (!keepForTurn() || !m_kept.holdsRoot(Root::activeWindow | Root::stacking))
            return false;
        const X11RootState &root = m_kept.root();
        return root.active == window && root.stackingFrontToBack && !root.stackingFrontToBack->empty()
            && root.stackingFrontToBack->front() == window;
    }

    // Set by a write or action that sent nothing: what is kept still holds after it.
    bool takeUnchanged() { return std::exchange(m_unchanged, false); }

    // The client area inside an outer size, and the outer size around a client area.
    static Size clientSizeWithin(const X11WindowState &window, Size outer)
    {
        const X11FrameExtents &e = window.frameExtents;
        return {outer.width - e.left - e.right - 2 * window.borderWidth,
                outer.height - e.top - e.bottom - 2 * window.borderWidth};
    }
    static Size outerSizeAround(const X11WindowState &window, Size client)
    {
        const X11FrameExtents &e = window.frameExtents;
        return {client.width + e.left + e.right + 2 * window.borderWidth,
                client.height + e.top + e.bottom + 2 * window.borderWidth};
    }

    // Sends _NET_WM_MOVERESIZE for the window while button 1 is held and the window manager
    // takes the message, from `from` (accessibility space) or else the pointer; true when sent.
    bool requestInteractiveMove(Platform::AXElement element, std::uint32_t direction, std::optional<Point> from)
    {
        prepare();
        if (X11Elements::kind(element) != Kind::window || !buttonOneHeld() || !supportsMoveResize())
            return false;
        X11Connection &x = connection();
        std::int32_t rootX = 0, rootY = 0;
        if (from) {
            auto context = readWindow(X11Elements::value(element), Root::monitors, 0);
            if (!context)
                return false;
            const Point origin = context->root.origin();
            rootX = std::int32_t(std::lround(from->x + origin.x));
            rootY = std::int32_t(std::lround(from->y + origin.y));
        } else {
            const auto pointer = x.reply(xcb_query_pointer(x.xcb(), x.root()), xcb_query_pointer_reply);
            if (!pointer)
                return false;
            rootX = (*pointer)->root_x;
            rootY = (*pointer)->root_y;
        }
        xcb_ewmh_request_wm_moveresize(x.ewmh(), x.screenNumber(), X11Elements::value(element), rootX, rootY,
                                       xcb_ewmh_moveresize_direction_t(direction), XCB_BUTTON_INDEX_1,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        x.flush();
        // The window manager may move the window back to where the move began.
        forgetTurn();
        return true;
    }

    // Ends the window manager's move of a window dragged with button 1. A move holds the pointer
    // grabbed; a window manager that ends it lets go of the grab (openbox, marco, metacity,
    // fluxbox), others go on moving (icewm, i3) or keep the grab until the release (xfwm4).
    // Such a window manager is asked no more: a move asked of it later would run inside its own.
    // Once the button is up, waits for the window manager to end its move on the release.
    Platform::InteractiveMoveEnd cancelInteractiveMove(Platform::AXElement element)
    {
        using End = Platform::InteractiveMoveEnd;
        prepare();
        if (X11Elements::kind(element) != Kind::window)
            return End::none;
        if (!buttonOneHeld()) {
            awaitPointerLetGo();
            return End::none;
        }
        if (!pointerGrabbedElsewhere())
            return End::none;
        const std::optional<xcb_window_t> manager = x11WindowManagerCheck(connection());
        if (manager && m_movesKeptBy.contains(*manager))
            return End::kept;
        if (!requestInteractiveMove(element, XCB_EWMH_WM_MOVERESIZE_CANCEL, std::nullopt))
            return End::kept;
        if (awaitPointerLetGo())
            return End::ended;
        if (manager)
            m_movesKeptBy.insert(*manager);
        return End::kept;
    }

    // True once no other client holds the pointer grabbed, false when one still does after the
    // move-end timeout.
    bool awaitPointerLetGo()
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + m_options.moveEndTimeout;
        for (;;) {
            if (!pointerGrabbedElsewhere())
                return true;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !connection().isConnected())
                return false;
            // An event (the window put back where the move began) or a short while, whichever first.
            if (auto event = connection().waitForEvent(std::min(left, grabPollInterval)); event && *event)
                observe(**event);
        }
    }

    bool buttonOneHeld()
    {
        X11Connection &x = connection();
        const auto pointer = x.reply(xcb_query_pointer(x.xcb(), x.root()), xcb_query_pointer_reply);
        return pointer && ((*pointer)->mask & XCB_BUTTON_MASK_1);
    }

    bool supportsMoveResize()
    {
        X11Connection &x = connection();
        const auto supported = x.property32(x.root(), x.ewmh()->_NET_SUPPORTED, XCB_ATOM_ATOM);
        return supported
            && std::find(supported->begin(), supported->end(), x.ewmh()->_NET_WM_MOVERESIZE) != supported->end();
    }

    // Whether another client holds the pointer grabbed (a move, or the press's own grab).
    bool pointerGrabbedElsewhere()
    {
        X11Connection &x = connection();
        if (m_grabProbe == XCB_WINDOW_NONE) {
            m_grabProbe = xcb_generate_id(x.xcb());
            xcb_create_window(x.xcb(), 0, m_grabProbe, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        return x11PointerGrabbedElsewhere(x, m_grabProbe);
    }

    // Whether the window manager holds the window in a tile of its own: asked to release the
    // window from its vertical maximization, as a frame write does first, it tiles it again
    // (metacity's side tile; marco and the others let it go). Only the window's state written
    // once the ask reached the server may answer it, and the first such write may still be the
    // window manager carrying out an earlier request (openbox writes a maximization's state
    // again after it): a write that shows the window released answers free at once, and the
    // window is held only where it stays maximized vertically for the settle time after the
    // window manager wrote its state. No write at all within it (a stopped window manager)
    // leaves it untold.
    Platform::TileHold holdsInTile(Platform::AXElement element)
    {
        using Hold = Platform::TileHold;
        prepare();
        if (X11Elements::kind(element) != Kind::window)
            return Hold::free;
        const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
        const auto context = readWindow(X11Elements::value(element), 0, Field::state);
        if (!context || !context->window.hasState(ewmh._NET_WM_STATE_MAXIMIZED_VERT))
            return Hold::free;
        const xcb_window_t id = context->window.window;
        std::optional<unsigned int> ask;
        bool written = false;
        bool unread = false;
        const X11Settled settled = sendAndSettle(
            connection(), id, false, m_options.settleTimeout,
            [&] {
                ask = X11Requests::changeState(connection(), id, false, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                               ewmh._NET_WM_STATE_MAXIMIZED_HORZ)
                          .sequence;
            },
            [&] {
                if (!std::exchange(unread, false))
                    return std::optional(false);
                // A window gone meanwhile has nothing left to write: free.
                return std::optional(!hasState(id, ewmh._NET_WM_STATE_MAXIMIZED_VERT).value_or(false));
            },
            [&](const xcb_generic_event_t &event) {
                observe(event);
                if (!ask || x11EventType(event) != XCB_PROPERTY_NOTIFY || !x11EventFollows(event, *ask))
                    return;
                const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
                if (notify.window == id && notify.atom == ewmh._NET_WM_STATE)
                    written = unread = true;
            },
            keptMask(id), m_prepared ? rootWatchMask : std::uint32_t(XCB_EVENT_MASK_NO_EVENT));
        m_kept.invalidateWindow(id, Field::geometry | Field::state);
        switch (settled) {
        case X11Settled::landed:
            return Hold::free;
        case X11Settled::unseen:
            return written ? Hold::held : Hold::unanswered;
        case X11Settled::gone:
        case X11Settled::connectionLost:
            // No frame of it will be written.
            return Hold::free;
        }
        return Hold::free;
    }

    std::optional<Size> roundedSize(Platform::AXElement element, Size outer)
    {
        prepare();
        if (X11Elements::kind(element) != Kind::window)
            return std::nullopt;
        auto context = readWindow(X11Elements::value(element), 0, Field::geometry | Field::normalHints);
        if (!context || !context->window.normalHints)
            return std::nullopt;
        const X11WindowState &window = context->window;
        return outerSizeAround(window, constrainedClientSize(clientSizeWithin(window, outer), window.normalHints));
    }

    // `fresh`, when given, reads the window from the server: `context` came from what is kept
    // and was not put there by this connection's own last write (see write), which a move alone
    // may trust (see below).
    AXError writeFrame(const WindowContext &context, const QString &name, const AXValue &newValue,
                       const std::function<std::expected<WindowContext, AXError>()> &fresh = {})
    {
        const X11WindowState &window = context.window;
        const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
        const bool isPosition = name == AXName::position;
        if (isPosition ? !std::holds_alternative<Point>(newValue) : !std::holds_alternative<Size>(newValue))
            return AXError::illegalArgument;
        if (!X11WindowTraits::isSettable(ewmh, window, name))
            return AXError::cannotComplete;

        const Rect current = window.outerFrame;
        Rect expected = current;
        std::optional<Point> position;
        std::optional<Size> clientSize;
        // A request of ours still waits at the window manager (a stopped one holds it), which
        // carries requests out in order: every later one is sent, one asking the frame the window
        // still has too, or the window would end where the waiting one asked.
        const std::optional<Point> asked = askedPosition(window.window, current);
        if (isPosition) {
            const Point point = std::get<Point>(newValue);
            const Point origin = context.root.origin();
            position = Point{std::round(point.x + origin.x), std::round(point.y + origin.y)};
            expected.origin = *position;
        } else {
            clientSize = constrainedClientSize(clientSizeWithin(window, std::get<Size>(newValue)), window.normalHints);
            expected.size = outerSizeAround(window, *clientSize);
            // The position of the request that waits goes with the size: the size's request
            // carries a position the window manager carries out after that one, and the kept one
            // would put the window back.
            if (asked)
                expected.origin = *asked;
        }
        // A kept frame may be older than a change another connection made whose events have
        // not come yet. A move sends the position alone, so its request does not depend on the
        // frame kept (only its check of the landing does, which at worst waits out the settle
        // time); but only the server may tell that nothing needs moving, and the offset learnt
        // below is measured against the frame before the write.
        if (fresh && (expected == current || window.frameExtentsMeasured)) {
            const auto read = fresh();
            return read ? writeFrame(*read, name, newValue) : read.error();
        }
        if (expected == current && !asked) {
            // Nothing sent, nothing changed: what is kept still holds.
            if (m_kept.holdsWindow(window.window, Field::geometry))
                m_landedWindow = window.window;
            return AXError::success;
        }

        // A maximized window keeps its frame against requests until it is restored.
        const bool maximized =
            window.hasState(ewmh._NET_WM_STATE_MAXIMIZED_VERT) || window.hasState(ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
        const xcb_window_t id = window.window;
        auto request = [&](Point correction) {
            if (maximized)
                X11Requests::changeState(connection(), id, false, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                         ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
            // A size goes with the newest position asked (see above). A move sends no size: the
            // size read here may be older than a resize the window manager has not applied yet
            // (a write that did not land within the settle time), and sending it would undo that
            // resize.
            Point origin = expected.origin;
            if (window.frameExtentsMeasured)
                origin = {origin.x + window.frameExtents.left + window.borderWidth + correction.x,
                          origin.y + window.frameExtents.top + window.borderWidth + correction.y};
            X11Requests::moveResize(connection(), id, origin, clientSize);
        };
        // Whether the server or the window manager told that the frame landed where asked.
        bool confirmed = false;
        // Behind a request that waits, the frame the window still has answers nothing: the window
        // manager first puts it where that one asked.
        bool left = !(asked && expected == current);
        const auto leftFrom = [&](const Rect &frame) { return left = left || frame != current; };
        auto landed = [&]() -> std::optional<bool> {
            const auto frame = outerFrame(id);
            if (!frame)
                return std::nullopt;
            confirmed = leftFrom(*frame) && *frame == expected;
            return confirmed;
        };
        // The frame this connection put the window at is kept, as a read would have it; one
        // not told to have landed is read again.
        const auto keepLanded = [&](AXError settled) {
            if (!confirmed)
                m_askedPositions.insert(id, {expected.origin, current});
            else
                m_askedPositions.remove(id);
            if (settled == AXError::success && confirmed && keepForTurn()) {
                const Rect client = expected.insetBy(window.frameExtents.left + window.borderWidth,
                                                     window.frameExtents.top + window.borderWidth);
                m_kept.keepLanded(id, Rect(client.origin, clientSizeWithin(window, expected.size)), expected);
                m_landedWindow = id;
            } else {
                m_kept.invalidateWindow(id, Field::geometry);
            }
            if (maximized)
                m_kept.invalidateWindow(id, Field::state);
            return settled;
        };
        if (!window.frameExtentsMeasured) {
            // What the window's own ConfigureNotify tells spares reads: a size other than the
            // one asked for has not landed yet, and the place the window manager announces
            // (framed by the extents it publishes) at the expected frame has.
            const auto configured = [&](const X11Configured &told) -> std::optional<bool> {
                const double border = window.borderWidth;
                const Size expectedClient{
                    expected.width() - window.frameExtents.left - window.frameExtents.right - 2 * border,
                    expected.height() - window.frameExtents.top - window.frameExtents.bottom - 2 * border};
                // The server's own event: its size is the window's.
                if (!told.announced)
                    return told.client.size == expectedClient ? std::nullopt : std::optional(false);
                // The window manager's word, whose border it may count its own way: only a
                // match at the expected frame spares the read.
                if (window.frameExtents.outset(told.client.insetBy(-border, -border)) == expected)
                    return confirmed = true;
                return std::nullopt;
            };
            return keepLanded(settleFrame(
                id, current, [&] { request({}); }, landed, configured));
        }

        // A window manager that publishes no frame extents takes the client's position, by a
        // rule of its own (i3 keeps a border outside the frame it shows): the first request
        // lands off by that rule's offset, learnt here once and applied from then on.
        if (m_clientPositionOffset)
            return keepLanded(settleFrame(
                id, current, [&] { request(*m_clientPositionOffset); }, landed));
        std::optional<Rect> landedFrame;
        const AXError first = settleFrame(
            id, current, [&] { request({}); },
            [&]() -> std::optional<bool> {
                landedFrame = outerFrame(id);
                if (!landedFrame)
                    return std::nullopt;
                return leftFrom(*landedFrame) && landedFrame->size == expected.size
                    && (landedFrame->origin == expected.origin || landedFrame->origin != current.origin);
            });
        if (first != AXError::success)
            return keepLanded(first);
        if (!landedFrame || landedFrame->origin == expected.origin)
            return first;
        const Point error{landedFrame->minX() - expected.minX(), landedFrame->minY() - expected.minY()};
        const double tolerance = std::max({window.frameExtents.left, window.frameExtents.top, 8.0});
        if (std::abs(error.x) > tolerance || std::abs(error.y) > tolerance)
            return first; // not an offset of the frame: the caller's check reports it
        m_clientPositionOffset = Point{-error.x, -error.y};
        return keepLanded(settleFrame(
            id, current, [&] { request(*m_clientPositionOffset); }, landed));
    }

    AXError writeState(const WindowContext &context, xcb_atom_t atom, bool on)
    {
        const X11WindowState &window = context.window;
        if (window.hasState(atom) == on)
            return AXError::success;
        const xcb_window_t id = window.window;
        return settle(
            id, false, [&] { X11Requests::changeState(connection(), id, on, atom); },
            [&] { return hasState(id, atom).transform([&](bool has) { return has == on; }); });
    }

    AXError writeMinimized(const WindowContext &context, bool minimized)
    {
        const xcb_atom_t hidden = connection().ewmh()->_NET_WM_STATE_HIDDEN;
        const X11WindowState &window = context.window;
        if (window.hasState(hidden) == minimized)
            return AXError::success;
        const xcb_window_t id = window.window;
        return settle(
            id, !minimized,
            [&] {
                if (minimized)
                    X11Requests::iconify(connection(), m_atoms, id);
                else
                    X11Requests::activate(connection(), id);
            },
            [&]() -> std::optional<bool> {
                // The window manager marks the window before it unmaps it: a minimized window
                // has landed once it is off screen too.
                const X11WindowState state = reader().readWindow(id, Field::state);
                if (!state.exists)
                    return std::nullopt;
                return state.hasState(hidden) == minimized && (!minimized || !state.isViewable());
            });
    }

    AXError write(Platform::AXElement element, const QString &name, const AXValue &newValue)
    {
        prepare();
        const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
        switch (X11Elements::kind(element)) {
        case Kind::window: {
            const xcb_window_t id = X11Elements::value(element);
            if (!isWindowAttribute(name)) {
                auto context = readWindow(id, 0, 0);
                return context ? AXError::attributeUnsupported : context.error();
            }
            constexpr std::uint32_t writeFields =
                Field::geometry | Field::state | Field::normalHints | Field::allowedActions;
            const auto readFresh = [&] {
                m_kept.invalidateWindow(id, Field::geometry | Field::state);
                return readWindow(id, Root::monitors, writeFields);
            };
            // A resize sends the place the window has (see writeFrame): read from the server,
            // unless this connection's own write put it there and no event has come about it
            // since; such a frame also tells a move that it is not needed.
            const bool landedHere =
                std::exchange(m_landedWindow, std::nullopt) == id && m_kept.holdsWindow(id, Field::geometry);
            auto context =
                name == AXName::size && !landedHere ? readFresh() : readWindow(id, Root::monitors, writeFields);
            if (!context)
                return context.error();
            if (name == AXName::position && !landedHere)
                return writeFrame(*context, name, newValue, readFresh);
            if (name == AXName::position || name == AXName::size)
                return writeFrame(*context, name, newValue);
            const bool *flag = std::get_if<bool>(&newValue);
            if (name == AXName::minimized || name == AXName::fullScreen || name == AXName::main
                || name == AXName::focused) {
                if (!flag)
                    return AXError::illegalArgument;
                if (!X11WindowTraits::isSettable(ewmh, context->window, name))
                    return AXError::cannotComplete;
            }
            if (name == AXName::minimized)
                return writeMinimized(*context, *flag);
            if (name == AXName::fullScreen)
                return writeState(*context, ewmh._NET_WM_STATE_FULLSCREEN, *flag);
            if (name == AXName::main || name == AXName::focused)
                return *flag ? activate(id) : AXError::success;
            return AXError::cannotComplete;
        }
        case Kind::application: {
            const auto pid = std::int32_t(X11Elements::value(element));
            auto app = readApplication(pid, applicationRootFields, applicationFields);
            if (!app)
                return app.error();
            if (name == AXName::frontmost || name == AXName::hidden) {
                const bool *flag = std::get_if<bool>(&newValue);
                if (!flag)
                    return AXError::illegalArgument;
                if (name == AXName::frontmost) {
                    if (!*flag)
                        return AXError::success;
                    const auto window = focusedWindow(*app);
                    return window ? activate(*window) : AXError::cannotComplete;
                }
                return setHidden(*app, *flag);
            }
            if (name == AXName::focusedWindow) {
                const auto *target = std::get_if<Platform::AXElement>(&newValue);
                if (!target || X11Elements::kind(*target) != Kind::window)
                    return AXError::illegalArgument;
                const bool owned = std::any_of(app->windows.begin(), app->windows.end(), [&](const X11WindowState &w) {
                    return w.window == X11Elements::value(*target);
                });
                return owned ? activate(X11Elements::value(*target)) : AXError::illegalArgument;
            }
            return isApplicationAttribute(name) ? AXError::cannotComplete : AXError::attributeUnsupported;
        }
        case Kind::systemWide:
            return AXError::attributeUnsupported;
        case Kind::closeButton: {
            auto context = readWindow(X11Elements::value(element), 0, Field::allowedActions);
            if (!context)
                return context.error();
            return AXError::attributeUnsupported;
        }
        case Kind::dockList:
        case Kind::dockItem: {
            auto dock = readDock(element, 0);
            return dock ? AXError::attributeUnsupported : dock.error();
        }
        case Kind::menu: {
            auto menu = readMenu(element);
            return menu ? AXError::attributeUnsupported : menu.error();
        }
        case Kind::none:
            break;
        }
        return AXError::invalidUIElement;
    }

    // Hiding an application minimizes its windows; showing it restores them, the frontmost last.
    AXError setHidden(const ApplicationContext &app, bool hide)
    {
        const xcb_atom_t hidden = connection().ewmh()->_NET_WM_STATE_HIDDEN;
        for (auto it = app.windows.rbegin(); it != app.windows.rend(); ++it) {
            if (it->hasState(hidden) == hide)
                continue;
            if (hide)
                X11Requests::iconify(connection(), m_atoms, it->window);
            else
                X11Requests::activate(connection(), it->window);
        }
        connection().flush();
        return connection().isConnected() ? AXError::success : AXError::cannotComplete;
    }

    Platform::AXSettableResult settable(Platform::AXElement element, const QString &name)
    {
        prepare();
        const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
        switch (X11Elements::kind(element)) {
        case Kind::window: {
            auto context =
                readWindow(X11Elements::value(element), 0, Field::allowedActions | Field::normalHints | Field::state);
            if (!context)
                return {context.error(), false};
            if (!isWindowAttribute(name))
                return {AXError::attributeUnsupported, false};
            return {AXError::success, X11WindowTraits::isSettable(ewmh, context->window, name)};
        }
        case Kind::application: {
            auto app = readApplication(std::int32_t(X11Elements::value(element)), 0, 0);
            if (!app)
                return {app.error(), false};
            if (!isApplicationAttribute(name))
                return {AXError::attributeUnsupported, false};
            return {AXError::success,
                    name == AXName::frontmost || name == AXName::hidden || name == AXName::focusedWindow};
        }
        case Kind::systemWide:
            return {name == AXName::role || name == AXName::focusedApplication || name == AXName::focusedUIElement
                        ? AXError::success
                        : AXError::attributeUnsupported,
                    false};
        case Kind::dockList:
        case Kind::dockItem:
        case Kind::menu:
        case Kind::closeButton: {
            AXError error = AXError::success;
            const auto results = read(element, {name}, error);
            if (error != AXError::success)
                return {error, false};
            return {results.front().error == AXError::attributeUnsupported ? AXError::attributeUnsupported
                                                                           : AXError::success,
                    false};
        }
        case Kind::none:
            break;
        }
        return {AXError::invalidUIElement, false};
    }

    AXError perform(Platform::AXElement element, const QString &action)
    {
        prepare();
        switch (X11Elements::kind(element)) {
        case Kind::window: {
            auto context = readWindow(X11Elements::value(element), 0, 0);
            if (!context)
                return context.error();
            if (action != AXName::raiseAction)
                return AXError::actionUnsupported;
            if (keptFrontAndActive(context->window.window)) {
                m_unchanged = true;
                return AXError::success;
            }
            return activate(context->window.window);
        }
        case Kind::closeButton: {
            auto context = readWindow(X11Elements::value(element), 0, Field::allowedActions);
            if (!context)
                return context.error();
            if (!context->window.allows(connection().ewmh()->_NET_WM_ACTION_CLOSE))
                return AXError::invalidUIElement;
            if (action != AXName::pressAction)
                return AXError::actionUnsupported;
            // The application may ask before it closes; nothing to wait for.
            X11Requests::close(connection(), context->window.window);
            connection().flush();
            return connection().isConnected() ? AXError::success : AXError::cannotComplete;
        }
        case Kind::application: {
            auto app = readApplication(std::int32_t(X11Elements::value(element)), 0, 0);
            return app ? AXError::actionUnsupported : app.error();
        }
        case Kind::dockList:
        case Kind::dockItem: {
            auto dock = readDock(element, 0);
            return dock ? AXError::actionUnsupported : dock.error();
        }
        case Kind::menu: {
            auto menu = readMenu(element);
            return menu ? AXError::actionUnsupported : menu.error();
        }
        case Kind::systemWide:
            return AXError::actionUnsupported;
        case Kind::none:
            break;
        }
        return AXError::invalidUIElement;
    }

    Platform::AXElementResult elementAt(Platform::AXElement element, Point point)
    {
        prepare();
        const Kind kind = X11Elements::kind(element);
        std::optional<std::int32_t> onlyProcess;
        if (kind == Kind::application) {
            onlyProcess = std::int32_t(X11Elements::value(element));
            if (*onlyProcess <= 0)
                return {AXError::invalidUIElement, std::nullopt};
        } else if (kind != Kind::systemWide && kind != Kind::none) {
            return {AXError::illegalArgument, std::nullopt};
        } else if (kind != Kind::systemWide) {
            return {AXError::invalidUIElement, std::nullopt};
        }
        const auto snapshot = readClients(Root::monitors | Root::docks, dockFields);
        const Point origin = snapshot.root.origin();
        const Point rootPoint{point.x + origin.x, point.y + origin.y};
        for (const X11WindowState &window : snapshot.windows) {
            if (!window.isViewable() || !window.outerFrame.contains(rootPoint))
                continue;
            if (onlyProcess && window.ownerProcess != onlyProcess)
                break; // another application's window covers the point
            // In the desktop's panel: the task button there, else the panel's list.
            if (!onlyProcess) {
                if (const auto panel = X11DockPanel::of(*m_connection->ewmh(), snapshot.root, window)) {
                    if (const X11WindowState *item = panel->itemAt(snapshot.windows, rootPoint))
                        return {AXError::success, X11Elements::dockItem(item->window)};
                    return {AXError::success, X11Elements::dockList(window.window)};
                }
            }
            return {AXError::success, X11Elements::window(window.window)};
        }
        return {lostOr(AXError::noValue), std::nullopt};
    }

    std::optional<std::int32_t> processOf(Platform::AXElement element)
    {
        prepare();
        switch (X11Elements::kind(element)) {
        case Kind::window:
        case Kind::closeButton: {
            auto context = readWindow(X11Elements::value(element), 0, Field::owner);
            if (!context)
                return std::nullopt;
            return context->window.ownerProcess;
        }
        case Kind::application: {
            const auto pid = std::int32_t(X11Elements::value(element));
            return pid > 0 ? std::optional(pid) : std::nullopt;
        }
        case Kind::dockList:
        case Kind::dockItem: {
            // The panel's process owns its items, as the Dock owns its icons.
            auto dock = readDock(element, Field::owner);
            return dock ? dock->panel->window->ownerProcess : std::nullopt;
        }
        case Kind::menu: {
            auto menu = readMenu(element);
            return menu ? menu->ownerProcess : std::nullopt;
        }
        case Kind::systemWide:
        case Kind::none:
            break;
        }
        return std::nullopt;
    }

    Platform::AXWindowNumberResult windowNumberOf(Platform::AXElement element)
    {
        prepare();
        const Kind kind = X11Elements::kind(element);
        if (kind == Kind::none)
            return {AXError::invalidUIElement, 0};
        if (kind != Kind::window)
            return {AXError::illegalArgument, 0};
        auto context = readWindow(X11Elements::value(element), 0, 0);
        if (!context)
            return {context.error(), 0};
        return {AXError::success, context->window.window};
    }

private:
    static constexpr std::uint32_t ownerWatchMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The root's own structure too: its ConfigureNotify tells of a monitor set or deleted.
    static constexpr std::uint32_t rootWatchMask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    static constexpr std::chrono::milliseconds grabPollInterval{2};

    std::unique_ptr<X11Connection> m_connection;
    Options m_options;
    bool m_prepared = false;
    X11Extensions m_extensions;
    X11Atoms m_atoms;
    QHash<xcb_window_t, std::optional<std::int32_t>> m_owners;
    // Windows whose structure and property changes this connection is sent.
    QSet<xcb_window_t> m_watched;
    X11KeptState m_kept;
    // The window whose frame this connection's last write saw land where it asked, while no
    // event has said otherwise.
    std::optional<xcb_window_t> m_landedWindow;
    // How far a window manager without frame extents lands a frame from the client position
    // asked, taken back from later requests (see writeFrame).
    std::optional<Point> m_clientPositionOffset;
    // The outer origin of each window's last frame request not seen to land, and the frame the
    // window stood at when asked.
    struct AskedPosition {
        Point asked;
        Rect from;
    };
    QHash<xcb_window_t, AskedPosition> m_askedPositions;
    int m_turnWindowMisses = 0;
    // A write of this turn of the main thread's loop waited out the settle time.
    bool m_turnWaitedOut = false;
    bool m_unchanged = false;
    // Window managers (by check window) that went on with their move when asked to end it.
    QSet<xcb_window_t> m_movesKeptBy;
    // An unmapped window of ours that pointerGrabbedElsewhere confines its asking grab to.
    xcb_window_t m_grabProbe = XCB_WINDOW_NONE;
    std::unique_ptr<QObject> m_turnContext;
    bool m_turnClearQueued = false;
};

X11Accessibility::X11Accessibility(std::unique_ptr<X11Connection> connection)
    : X11Accessibility(std::move(connection), Options{})
{
}

X11Accessibility::X11Accessibility(std::unique_ptr<X11Connection> connection, Options options)
    : d(std::make_unique<Private>(std::move(connection), options))
{
}

X11Accessibility::~X11Accessibility() = default;

std::expected<std::unique_ptr<X11Accessibility>, X11ConnectionError> X11Accessibility::open(const QString &displayName,
                                                                                            Options options)
{
    auto connection = X11Connection::connect(displayName);
    if (!connection)
        return std::unexpected(connection.error());
    return std::make_unique<X11Accessibility>(std::move(*connection), options);
}

bool X11Accessibility::isProcessTrusted()
{
    return true; // X11 asks no permission to read or move other clients' windows
}

Platform::AXElement X11Accessibility::systemWideElement() { return X11Elements::systemWide(); }

Platform::AXElement X11Accessibility::applicationElement(std::int32_t processIdentifier)
{
    return X11Elements::application(processIdentifier);
}

std::optional<std::int32_t> X11Accessibility::processIdentifier(Platform::AXElement element)
{
    std::lock_guard lock(d->mutex);
    return d->processOf(element);
}

Platform::AXReadResult X11Accessibility::copyAttributeValue(Platform::AXElement element, const QString &attribute)
{
    std::lock_guard lock(d->mutex);
    AXError error = AXError::success;
    const QList<AXReadResult> results = d->read(element, {attribute}, error);
    if (error != AXError::success)
        return failed(error);
    return results.front();
}

Platform::AXBatchResult X11Accessibility::copyMultipleAttributeValues(Platform::AXElement element,
                                                                      const QStringList &attributes)
{
    std::lock_guard lock(d->mutex);
    AXError error = AXError::success;
    const QList<AXReadResult> results = d->read(element, attributes, error);
    if (error != AXError::success)
        return {error, std::nullopt};
    QList<AXValue> values;
    values.reserve(results.size());
    for (const AXReadResult &result : results) {
        if (result.error != AXError::success)
            values << result.error;
        else
            values << result.value.value_or(Platform::AXNull{});
    }
    return {AXError::success, std::move(values)};
}

Platform::AXError X11Accessibility::setAttributeValue(Platform::AXElement element, const QString &attribute,
                                                      const Platform::AXValue &value)
{
    std::lock_guard lock(d->mutex);
    const AXError error = d->write(element, attribute, value);
    d->forgetWritten(element, attribute);
    return error;
}

Platform::AXSettableResult X11Accessibility::isAttributeSettable(Platform::AXElement element, const QString &attribute)
{
    std::lock_guard lock(d->mutex);
    return d->settable(element, attribute);
}

Platform::AXError X11Accessibility::performAction(Platform::AXElement element, const QString &action)
{
    std::lock_guard lock(d->mutex);
    const AXError error = d->perform(element, action);
    if (!d->takeUnchanged())
        d->forgetWritten(element, action);
    return error;
}

Platform::AXElementResult X11Accessibility::copyElementAtPosition(Platform::AXElement element, Point point)
{
    std::lock_guard lock(d->mutex);
    return d->elementAt(element, point);
}

Platform::AXError X11Accessibility::setMessagingTimeout(Platform::AXElement element, float)
{
    // Requests to the server do not wait on the target application.
    return X11Elements::kind(element) == Kind::none ? AXError::invalidUIElement : AXError::success;
}

std::optional<Platform::AXWindowNumberResult> X11Accessibility::windowNumber(Platform::AXElement element)
{
    std::lock_guard lock(d->mutex);
    return d->windowNumberOf(element);
}

std::optional<Size> X11Accessibility::roundedWindowSize(Platform::AXElement element, Size size)
{
    std::lock_guard lock(d->mutex);
    return d->roundedSize(element, size);
}

std::uint64_t X11Accessibility::unseenWrites() const { return d->unseenWrites; }
std::uint64_t X11Accessibility::unwaitedWrites() const { return d->unwaitedWrites; }

Platform::TileHold X11Accessibility::holdsInTile(Platform::AXElement element)
{
    std::lock_guard lock(d->mutex);
    return d->holdsInTile(element);
}

Platform::InteractiveMoveEnd X11Accessibility::cancelInteractiveMove(Platform::AXElement element)
{
    std::lock_guard lock(d->mutex);
    return d->cancelInteractiveMove(element);
}

void X11Accessibility::resumeInteractiveMove(Platform::AXElement element, Point pointer)
{
    std::lock_guard lock(d->mutex);
    d->requestInteractiveMove(element, XCB_EWMH_WM_MOVERESIZE_MOVE, pointer);
}

} // namespace Vorazar
