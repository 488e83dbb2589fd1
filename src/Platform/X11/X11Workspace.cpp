#include "Platform/X11/X11Workspace.h"

#include "Platform/X11/LogindSleepWatch.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WindowTraits.h"

#include <xcb/randr.h>

#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace Vorazar {

namespace {

namespace Root = X11RootField;
namespace Field = X11WindowField;

// Icons larger than this many longs (a 512 x 512 icon and its header) are not read.
constexpr uint32_t maxIconLongs = 2 + 512 * 512;
constexpr int preferredIconSize = 128;
// Windows read together when one application is asked about.
constexpr std::size_t summaryBatch = 16;

// _NET_WM_ICON holds (width, height, width x height ARGB pixels) repeated: the largest icon
// within the preferred size, else the smallest above it.
QImage iconFromProperty(std::span<const uint32_t> values)
{
    std::optional<std::pair<size_t, uint32_t>> best; // offset of the pixels, edge
    size_t at = 0;
    while (at + 2 <= values.size()) {
        const uint32_t width = values[at], height = values[at + 1];
        const uint64_t count = uint64_t(width) * height;
        if (width == 0 || height == 0 || count > values.size() - at - 2)
            break;
        const uint32_t edge = std::max(width, height);
        const bool better = !best
            || (edge <= preferredIconSize ? (best->second > preferredIconSize || edge > best->second)
                                          : (best->second > preferredIconSize && edge < best->second));
        if (better)
            best = {at, edge};
        at += 2 + size_t(count);
    }
    if (!best)
        return {};
    const uint32_t width = values[best->first], height = values[best->first + 1];
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(values.data() + best->first + 2 + size_t(y) * width, width,
                    reinterpret_cast<uint32_t *>(image.scanLine(int(y))));
    return image;
}

} // namespace

class X11Workspace::Private {
public:
    explicit Private(std::unique_ptr<X11Connection> connection)
        : m_connection(std::move(connection))
    {
    }

    struct Application {
        std::int32_t pid = 0;
        QString windowClass;
        bool regular = false;
        bool active = false;
        bool allHidden = true;
        std::vector<xcb_window_t> windows; // in _NET_CLIENT_LIST order
        std::vector<X11WindowState> states; // of the windows read

        // The state of one of its windows; null for another window or one not read.
        const X11WindowState *state(xcb_window_t window) const
        {
            const auto at = std::find_if(states.begin(), states.end(),
                                         [&](const X11WindowState &state) { return state.window == window; });
            return at == states.end() ? nullptr : &*at;
        }

        // Counts one of its windows, as read, into what the application is.
        void add(const X11WindowState &window, const xcb_ewmh_connection_t &ewmh)
        {
            if (windowClass.isEmpty())
                windowClass = window.windowClass;
            // Docks and desktop windows alone make a background helper, not an application.
            if (X11WindowTraits::layer(ewmh, window) != X11WindowTraits::dockLayer
                && !X11WindowTraits::isDesktopElement(ewmh, window))
                regular = true;
            allHidden = allHidden && window.hasState(ewmh._NET_WM_STATE_HIDDEN);
            states.push_back(window);
        }
    };

    X11Connection &connection() { return *m_connection; }
    const X11Extensions &extensions()
    {
        prepare();
        return m_extensions;
    }
    const X11Atoms &atoms()
    {
        prepare();
        return m_atoms;
    }

    void prepare()
    {
        if (m_prepared)
            return;
        m_prepared = true;
        m_extensions = X11Extensions::probe(*m_connection);
        m_atoms = X11Atoms::intern(*m_connection);
    }

    // The application of the process, as applications() reads it; none when it has no client.
    std::optional<Application> application(std::int32_t pid, std::vector<xcb_window_t> *frontToBack = nullptr)
    {
        auto apps = applications(frontToBack, pid);
        const auto app = std::find_if(apps.begin(), apps.end(), [&](const auto &a) { return a.pid == pid; });
        if (app == apps.end())
            return std::nullopt;
        return std::move(*app);
    }

    // The application of the process as application() answers it: its windows are read a batch
    // at a time, only until the answer is known (a class, a window that is not a dock or the
    // desktop, a window not minimized), so a process of hundreds of windows usually costs one
    // batch. `windows` holds all its listed windows (for the icon), `states` those read.
    std::optional<Application> summary(std::int32_t pid)
    {
        prepare();
        X11StateReader reader(*m_connection, m_extensions);
        const X11RootState root = reader.readRoot(Root::clientList | Root::activeWindow);
        const auto clients = root.clients.value_or(std::vector<xcb_window_t>{});
        readOwners(reader, clients);
        forgetIconsOfWindowsGone(clients);
        std::vector<xcb_window_t> listed;
        for (const xcb_window_t window : clients)
            if (m_owners.value(window) == pid)
                listed.push_back(window);
        const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
        std::optional<Application> app;
        for (std::size_t next = 0; next < listed.size();) {
            const std::size_t count = std::min(summaryBatch, listed.size() - next);
            const auto snapshot = reader.read(0, std::span(listed).subspan(next, count),
                                              Field::windowClass | Field::state | Field::windowType | Field::owner);
            next += count;
            for (const X11WindowState &window : snapshot.windows) {
                if (!window.exists || window.ownerProcess != pid)
                    continue;
                if (!app)
                    app = Application{pid};
                app->add(window, ewmh);
            }
            if (app && !app->windowClass.isEmpty() && app->regular && !app->allHidden)
                break;
        }
        if (!app)
            return std::nullopt;
        app->active = std::find(listed.begin(), listed.end(), root.active) != listed.end();
        app->windows = std::move(listed);
        return app;
    }

    // Sends the requests made; false when the connection is gone.
    bool send()
    {
        connection().flush();
        return connection().isConnected();
    }

    // The applications in the order their first client was adopted; the stacking order is
    // kept in `frontToBack` for the requests.
    // With `only`, just that process's clients are read.
    std::vector<Application> applications(std::vector<xcb_window_t> *frontToBack = nullptr,
                                          std::optional<std::int32_t> only = std::nullopt)
    {
        prepare();
        X11StateReader reader(*m_connection, m_extensions);
        const X11RootState root =
            reader.readRoot(Root::clientList | Root::activeWindow | (frontToBack ? Root::stacking : 0));
        if (frontToBack)
            *frontToBack = root.stackingFrontToBack.value_or(std::vector<xcb_window_t>{});
        const auto clients = root.clients.value_or(std::vector<xcb_window_t>{});
        std::vector<xcb_window_t> asked;
        if (only) {
            readOwners(reader, clients);
            for (const xcb_window_t window : clients)
                if (m_owners.value(window) == only)
                    asked.push_back(window);
        }
        const auto snapshot =
            reader.read(0, only ? asked : clients,
                        Field::windowClass | Field::state | Field::windowType | Field::owner | Field::protocols);
        const xcb_ewmh_connection_t &ewmh = *m_connection->ewmh();
        std::vector<Application> list;
        for (const X11WindowState &window : snapshot.windows) {
            if (!window.exists || !window.ownerProcess)
                continue;
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const Application &a) { return a.pid == *window.ownerProcess; });
            if (it == list.end()) {
                list.push_back({*window.ownerProcess});
                it = list.end() - 1;
            }
            it->add(window, ewmh);
            it->active = it->active || window.window == root.active;
            it->windows.push_back(window.window);
        }
        forgetIconsOfWindowsGone(clients);
        return list;
    }

    void forgetIconsOfWindowsGone(const std::vector<xcb_window_t> &clients)
    {
        if (m_icons.isEmpty())
            return;
        const QSet<xcb_window_t> listed(clients.begin(), clients.end());
        for (auto icon = m_icons.begin(); icon != m_icons.end();)
            icon = listed.contains(icon.key()) ? std::next(icon) : m_icons.erase(icon);
    }

    // The processes with a listed client and the active window's process, for the launch and
    // activation signals. A window's owner never changes, so a window is asked about once while
    // it stays listed: a client mapped and unmapped in a loop costs the list's read, not a read
    // of every client.
    struct Processes {
        QSet<std::int32_t> all;
        std::optional<std::int32_t> active;
    };
    Processes processes()
    {
        prepare();
        X11StateReader reader(*m_connection, m_extensions);
        const X11RootState root = reader.readRoot(Root::clientList | Root::activeWindow);
        readOwners(reader, root.clients.value_or(std::vector<xcb_window_t>{}));
        Processes result;
        for (const auto &owner : std::as_const(m_owners))
            if (owner)
                result.all.insert(*owner);
        if (const auto active = m_owners.constFind(root.active); active != m_owners.constEnd())
            result.active = *active;
        return result;
    }

    // Brings m_owners to the listed clients, asking the server only about windows new to it.
    void readOwners(X11StateReader &reader, const std::vector<xcb_window_t> &clients)
    {
        std::vector<xcb_window_t> unknown;
        for (const xcb_window_t window : clients)
            if (!m_owners.contains(window))
                unknown.push_back(window);
        std::sort(unknown.begin(), unknown.end());
        unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
        QHash<xcb_window_t, std::optional<std::int32_t>> owners;
        owners.reserve(qsizetype(clients.size()));
        for (const X11WindowState &window : reader.read(0, unknown, Field::owner).windows)
            if (window.exists)
                owners.insert(window.window, window.ownerProcess);
        for (const xcb_window_t window : clients)
            if (const auto known = m_owners.constFind(window); known != m_owners.constEnd())
                owners.insert(window, *known);
        m_owners = std::move(owners);
    }

    void forgetOwners() { m_owners.clear(); }

    QImage icon(xcb_window_t window)
    {
        if (auto it = m_icons.constFind(window); it != m_icons.constEnd())
            return *it;
        QImage image;
        if (auto reply =
                m_connection->property(window, m_connection->ewmh()->_NET_WM_ICON, XCB_ATOM_CARDINAL, maxIconLongs);
            reply && (*reply)->type == XCB_ATOM_CARDINAL && (*reply)->format == 32 && (*reply)->bytes_after == 0)
            image = iconFromProperty(X11Property::values32(**reply));
        m_icons.insert(window, image);
        return image;
    }

    Platform::RunningApplication running(const Application &app)
    {
        Platform::RunningApplication result;
        result.processIdentifier = app.pid;
        if (!app.windowClass.isEmpty()) {
            result.bundleIdentifier = app.windowClass.toLower();
            result.localizedName = app.windowClass;
        }
        // The process's own folder: the owner is verified (X-Resource), so two instances of one
        // program stay apart.
        result.bundleURL = QUrl::fromLocalFile(QStringLiteral("/proc/%1").arg(app.pid));
        result.activationPolicy =
            app.regular ? Platform::ActivationPolicy::regular : Platform::ActivationPolicy::accessory;
        result.isActive = app.active;
        result.isHidden = app.allHidden;
        for (const xcb_window_t window : app.windows) {
            result.icon = icon(window);
            if (!result.icon.isNull())
                break;
        }
        return result;
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    bool m_prepared = false;
    X11Extensions m_extensions;
    X11Atoms m_atoms;
    QHash<xcb_window_t, QImage> m_icons;
    // The owners of the listed clients as last read; a window the server no longer knows is left out.
    QHash<xcb_window_t, std::optional<std::int32_t>> m_owners;
};

X11Workspace::X11Workspace(std::unique_ptr<X11Connection> connection, QDBusConnection sleepBus, QObject *parent)
    : Platform::Workspace(parent)
    , d(std::make_unique<Private>(std::move(connection)))
    , m_sleepBus(std::move(sleepBus))
{
}

X11Workspace::~X11Workspace() { stop(); }

bool X11Workspace::start()
{
    if (m_started)
        return true;
    X11Connection &x = d->connection();
    // The root's ConfigureNotify tells of RandR monitors set or deleted, which send no RandR event.
    if (!x.selectInput(x.root(), XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY))
        return false;
    const X11Extensions &extensions = d->extensions();
    if (extensions.randrMonitors)
        xcb_randr_select_input(x.xcb(), x.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);

    const xcb_ewmh_connection_t &ewmh = *x.ewmh();
    const xcb_atom_t active = ewmh._NET_ACTIVE_WINDOW, clients = ewmh._NET_CLIENT_LIST;
    const xcb_atom_t current = ewmh._NET_CURRENT_DESKTOP, number = ewmh._NET_NUMBER_OF_DESKTOPS;
    const xcb_atom_t workArea = ewmh._NET_WORKAREA;
    const std::uint8_t randrBase = extensions.randrFirstEvent;
    const bool randr = extensions.randrMonitors;
    const xcb_window_t root = x.root();
    m_pump = std::make_unique<X11EventPump>(x);
    m_pump->addHandler([=, this](const xcb_generic_event_t &event) {
        const std::uint8_t type = x11EventType(event);
        bool queue = false;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
            if (notify.window != root)
                return;
            if (notify.atom == active || notify.atom == clients)
                queue = m_activeChanged = true;
            if (notify.atom == current || notify.atom == number)
                queue = m_spaceChanged = true;
            if (notify.atom == workArea)
                queue = m_workAreaWritten = true;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            if (reinterpret_cast<const xcb_configure_notify_event_t &>(event).window == root)
                queue = m_screensChanged = true;
        } else if (randr
                   && (type == randrBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrBase + XCB_RANDR_NOTIFY)) {
            queue = m_screensChanged = true;
        }
        // A burst of changes is read once, after the burst.
        if (queue && !m_refreshQueued) {
            m_refreshQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_refreshQueued = false;
                refresh();
            });
        }
    });
    m_pump->start();

    m_workArea = readWorkArea();
    auto processes = d->processes();
    m_knownProcesses = std::move(processes.all);
    m_activeProcess = processes.active;
    m_sleepWatch = std::make_unique<LogindSleepWatch>(m_sleepBus, [this] {
        emit didWake();
        // logind announces no separate display wake: the screens come back with the system.
        emit screensDidWake();
    });
    m_started = true;
    return true;
}

void X11Workspace::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_pump.reset();
    m_sleepWatch.reset();
    X11Connection &x = d->connection();
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x.xcb(), x.root(), XCB_CW_EVENT_MASK, &none);
    x.flush();
    m_knownProcesses.clear();
    m_activeProcess.reset();
    d->forgetOwners();
}

std::optional<std::vector<std::uint32_t>> X11Workspace::readWorkArea()
{
    X11Connection &x = d->connection();
    auto values = x.property32(x.root(), x.ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL, 1024);
    return values ? std::optional(std::move(*values)) : std::nullopt;
}

void X11Workspace::refresh()
{
    if (!m_started)
        return;
    // A server another client holds (a window manager taking the display grabs it while it
    // manages the windows) is read again a little later, not waited for; what changed stays
    // marked meanwhile.
    if (!d->connection().answersWithin(X11Connection::serverAnswerBound)) {
        if (!std::exchange(m_refreshQueued, true))
            QTimer::singleShot(X11Connection::readAgainAfter, this, [this] {
                m_refreshQueued = false;
                refresh();
            });
        return;
    }
    auto [processes, activeProcess] = d->processes();
    const QSet<std::int32_t> launched = processes - m_knownProcesses;
    const QSet<std::int32_t> terminated = m_knownProcesses - processes;
    m_knownProcesses = processes;
    const bool activated = activeProcess && activeProcess != m_activeProcess;
    m_activeProcess = activeProcess;
    m_activeChanged = false;
    bool screens = std::exchange(m_screensChanged, false);
    if (std::exchange(m_workAreaWritten, false)) {
        auto workArea = readWorkArea();
        screens = screens || workArea != m_workArea;
        m_workArea = std::move(workArea);
    }
    const bool space = std::exchange(m_spaceChanged, false);

    for (const std::int32_t pid : terminated)
        emit applicationTerminated(pid);
    for (const std::int32_t pid : launched)
        emit applicationLaunched(pid);
    if (activated)
        emit applicationActivated(*activeProcess);
    if (space)
        emit activeSpaceChanged();
    if (screens)
        emit screensChanged();
}

std::int32_t X11Workspace::currentProcessIdentifier() const { return std::int32_t(::getpid()); }

QList<Platform::RunningApplication> X11Workspace::runningApplications() const
{
    QList<Platform::RunningApplication> list;
    for (const auto &app : d->applications())
        list << d->running(app);
    return list;
}

std::optional<Platform::RunningApplication> X11Workspace::application(std::int32_t processIdentifier) const
{
    if (const auto app = d->summary(processIdentifier))
        return d->running(*app);
    return std::nullopt;
}

std::optional<std::int32_t> X11Workspace::frontmostApplication() const
{
    // While the notifications run, the active process they keep answers unless an event
    // that has arrived says it changed.
    if (m_started && m_pump->dispatchPending() && !m_activeChanged)
        return m_activeProcess;
    for (const auto &app : d->applications())
        if (app.active)
            return app.pid;
    return std::nullopt;
}

bool X11Workspace::activate(std::int32_t processIdentifier)
{
    std::vector<xcb_window_t> frontToBack;
    const auto app = d->application(processIdentifier, &frontToBack);
    if (!app)
        return false;
    const xcb_atom_t hidden = d->connection().ewmh()->_NET_WM_STATE_HIDDEN;
    // Its frontmost window that is not minimized, else its frontmost one.
    std::optional<xcb_window_t> target;
    for (const xcb_window_t window : frontToBack) {
        const X11WindowState *state = app->state(window);
        if (!state)
            continue;
        if (!state->hasState(hidden)) {
            target = window;
            break;
        }
        if (!target)
            target = window;
    }
    if (!target)
        target = app->windows.front();
    X11Requests::activate(d->connection(), *target);
    return d->send();
}

bool X11Workspace::hide(std::int32_t processIdentifier)
{
    const auto app = d->application(processIdentifier);
    if (!app)
        return false;
    const xcb_atom_t hidden = d->connection().ewmh()->_NET_WM_STATE_HIDDEN;
    for (const X11WindowState &state : app->states)
        if (!state.hasState(hidden))
            X11Requests::iconify(d->connection(), d->atoms(), state.window);
    return d->send();
}

bool X11Workspace::unhide(std::int32_t processIdentifier)
{
    std::vector<xcb_window_t> frontToBack;
    const auto app = d->application(processIdentifier, &frontToBack);
    if (!app)
        return false;
    const xcb_atom_t hidden = d->connection().ewmh()->_NET_WM_STATE_HIDDEN;
    // Back to front, so the frontmost ends on top.
    for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) {
        const X11WindowState *state = app->state(*it);
        if (state && state->hasState(hidden))
            X11Requests::activate(d->connection(), *it);
    }
    return d->send();
}

bool X11Workspace::terminate(std::int32_t processIdentifier)
{
    const auto app = d->application(processIdentifier);
    if (!app)
        return false;
    const xcb_atom_t deleteWindow = d->atoms().wmDeleteWindow;
    for (const X11WindowState &state : app->states) {
        if (std::find(state.protocols.begin(), state.protocols.end(), deleteWindow) != state.protocols.end())
            X11Requests::deleteWindow(d->connection(), d->atoms(), state.window);
        else
            X11Requests::close(d->connection(), state.window); // the window manager decides
    }
    return d->send();
}

} // namespace Vorazar
