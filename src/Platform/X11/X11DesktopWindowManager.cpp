/*
 * Answers over one X connection what the desktop's window manager does at the screen edges,
 * whether one runs and still answers, and whether another took its place. The tiling answer goes
 * from the name the window manager gives itself to a settings program and then to the printed
 * value. The other answers come from round trips and from events, which readEvents() turns into
 * flags that later calls take. Each round trip may queue events unseen, so the reading functions
 * nest inside a counter whose last release drains the queue and posts a notice to the listener.
 */
#include "Platform/X11/X11DesktopWindowManager.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowState.h"

#include <QProcess>
#include <QSocketNotifier>

#include <xcb/xfixes.h>

#include <string>

namespace Vorazar {

// Names are compared whole and in lower case, save for marco's suffix: "Metacity (Marco)" becomes
// "metacity (marco)", which does not equal "metacity", so it gets the MATE schema and not the
// GNOME one. An unknown name gives none, and readEdgeTiling() then answers none as well.
std::optional<X11EdgeTilingSource> edgeTilingSource(const QString &windowManagerName)
{
    // The workspace fields left out stay empty and false: no second switch is read for these, and
    // a program that fails leaves the tiling unknown.
    const auto gsettings = [](const QString &schema, const QString &key) {
        return X11EdgeTilingSource{QStringLiteral("gsettings"),
                                   {QStringLiteral("get"), schema, key},
                                   schema + QLatin1Char(' ') + key,
                                   std::nullopt};
    };
    const QString name = windowManagerName.toLower();
    // marco names itself "Metacity (Marco)".
    if (name == QLatin1String("marco") || name.endsWith(QLatin1String("(marco)")))
        return gsettings(QStringLiteral("org.mate.Marco.general"), QStringLiteral("allow-tiling"));
    if (name == QLatin1String("metacity"))
        return gsettings(QStringLiteral("org.gnome.metacity"), QStringLiteral("edge-tiling"));
    if (name == QLatin1String("mutter") || name == QLatin1String("gnome shell"))
        return gsettings(QStringLiteral("org.gnome.mutter"), QStringLiteral("edge-tiling"));
    // Both settings count as on when they cannot be read. With neither readable, one workspace
    // gives tiling and two give none, since the wrap then takes the edges.
    if (name == QLatin1String("xfwm4"))
        return X11EdgeTilingSource{QStringLiteral("xfconf-query"),
                                   {QStringLiteral("-c"), QStringLiteral("xfwm4"), QStringLiteral("-p"),
                                    QStringLiteral("/general/tile_on_move")},
                                   QStringLiteral("xfwm4 /general/tile_on_move"),
                                   true,
                                   {QStringLiteral("-c"), QStringLiteral("xfwm4"), QStringLiteral("-p"),
                                    QStringLiteral("/general/wrap_windows")},
                                   true};
    return std::nullopt;
}

// Trimming takes off the newline after the printed value, so "true\n" matches. Any other text, an
// empty one included, gives none and not false: the caller has to tell unknown from off.
std::optional<bool> edgeTilingValue(const QString &printed)
{
    const QString value = printed.trimmed();
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// Sends no request: the watch starts with the first windowManagerChanged(), the notifier with
// setHeard().
X11DesktopWindowManager::X11DesktopWindowManager(std::unique_ptr<X11Connection> connection, Reader reader)
    : m_connection(std::move(connection))
    , m_reader(std::move(reader))
{
}

X11DesktopWindowManager::~X11DesktopWindowManager() = default;

// Each function that reads the connection holds one while it does: when the outermost ends, what
// its reads (round trips included, whose replies pull the events before them into xcb's queue
// without the socket staying readable) left queued is read and, where it tells something, told on
// the next turn of the loop.
class X11DesktopWindowManager::Reading {
public:
    explicit Reading(X11DesktopWindowManager &watch)
        : m_watch(watch)
    {
        ++m_watch.m_readings;
    }
    ~Reading()
    {
        // windowManagerRuns() calling checkWindow() counts 1, 2, 1, 0, and the queue is drained at
        // 0. By then the return value is made, so an event found here sets m_changed or m_answered
        // for the next call, not for the one that ends.
        if (--m_watch.m_readings == 0)
            m_watch.tellQueued();
    }
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

private:
    X11DesktopWindowManager &m_watch;
};

void X11DesktopWindowManager::setHeard(std::function<void()> heard)
{
    m_heard = std::move(heard);
    if (!m_heard || !m_connection || m_notifier)
        return;
    // The member is declared after the connection and so destroyed before it: the notifier stops
    // watching the descriptor before the connection goes.
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection->xcb()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        readEvents();
        // A lost connection stays readable: nothing more comes on it.
        if (xcb_connection_has_error(m_connection->xcb()))
            m_notifier->setEnabled(false);
        // Cleared before the call, so that what m_heard itself reads can set it again.
        if (std::exchange(m_unheard, false) && m_heard)
            m_heard();
    });
}

void X11DesktopWindowManager::tellQueued()
{
    readEvents();
    // m_tellPending is exchanged last, so it becomes true only when a call is posted below. Set
    // earlier, it could stay true with nothing under way and hold back later notices.
    if (!m_unheard || !m_heard || !m_notifier || std::exchange(m_tellPending, true))
        return;
    // Queued, so the listener does not run inside the function whose read found the event. The
    // notifier is the context: a call still waiting is dropped when the notifier is destroyed.
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [this] {
            m_tellPending = false;
            // The notifier's own handler may have told it in the meantime, hence the second look
            // at the flag.
            if (std::exchange(m_unheard, false) && m_heard)
                m_heard();
        },
        Qt::QueuedConnection);
}

std::optional<std::uint32_t> X11DesktopWindowManager::checkWindow()
{
    const Reading reading(*this);
    if (!m_connection)
        return std::nullopt;
    return x11WindowManagerCheck(*m_connection);
}

std::optional<QString> X11DesktopWindowManager::windowManagerName()
{
    const Reading reading(*this);
    if (!m_connection)
        return std::nullopt;
    return x11WindowManagerName(*m_connection);
}

// None means the question could not be put (no connection, or no reply about the owner), false
// that it was answered with no. On screen 0 the selection is WM_S0.
std::optional<bool> X11DesktopWindowManager::windowManagerRuns()
{
    const Reading reading(*this);
    if (!m_connection)
        return std::nullopt;
    X11Connection &c = *m_connection;
    const xcb_atom_t selection = c.atom("WM_S" + std::to_string(c.screenNumber()));
    if (selection != XCB_ATOM_NONE) {
        const auto owner = c.reply(xcb_get_selection_owner(c.xcb(), selection), xcb_get_selection_owner_reply);
        if (!owner)
            return std::nullopt;
        if ((*owner)->owner != XCB_WINDOW_NONE)
            return true;
    }
    // Some window managers take no selection but keep the check window.
    return checkWindow().has_value();
}

std::optional<Platform::WindowManagerProbe> X11DesktopWindowManager::probeWindowManager()
{
    const Reading reading(*this);
    using Platform::WindowManagerProbe;
    const auto runs = windowManagerRuns();
    if (!runs)
        return std::nullopt;
    if (!*runs)
        return WindowManagerProbe::none;
    // windowManagerRuns() gives a value only with a connection, so the pointer is set here.
    X11Connection &c = *m_connection;
    const auto root = c.reply(xcb_get_window_attributes(c.xcb(), c.root()), xcb_get_window_attributes_reply);
    if (!root)
        return std::nullopt;
    // A client that took the selection (or left a check window) without the redirect places
    // nothing.
    if (!((*root)->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT))
        return WindowManagerProbe::managesNothing;
    // One window serves all probes. It is made without override-redirect, since the server would
    // carry out a configure request for such a window itself instead of passing it to the window
    // manager. The structure mask brings the ConfigureNotify that readEvents() takes as the
    // answer.
    if (m_probeWindow == XCB_WINDOW_NONE) {
        m_probeWindow = xcb_generate_id(c.xcb());
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c.xcb(), 0, m_probeWindow, c.root(), -100, -100, m_probeWidth, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    readEvents(); // an answer to an earlier probe is not this one's
    // The window starts at width 1, so the first probe asks for 2 and the second for 1 again. An
    // answer to the first that arrives after the second was sent carries 2, differs from
    // m_probeWidth and does not count as answered.
    m_probeWidth = m_probeWidth == 1 ? 2 : 1;
    const std::uint32_t width = m_probeWidth;
    xcb_configure_window(c.xcb(), m_probeWindow, XCB_CONFIG_WINDOW_WIDTH, &width);
    m_answered = false;
    // No reply is waited for here, so the request has to be pushed out of xcb's buffer.
    c.flush();
    return WindowManagerProbe::asked;
}

// True before the first probe as well, since m_answered starts true and only a probe clears it.
bool X11DesktopWindowManager::windowManagerAnswered()
{
    const Reading reading(*this);
    readEvents();
    return m_answered;
}

bool X11DesktopWindowManager::windowManagerChanged()
{
    const Reading reading(*this);
    if (!m_connection)
        return false;
    // The first call sets the state that later calls compare with, so it reports no change.
    if (!m_watching) {
        m_watching = true;
        watchSelection();
        followCheckWindow();
        return false;
    }
    readEvents();
    // Its round trips can queue further events, which the second readEvents() takes. It runs
    // before the return expression, where a set m_changed would skip it and leave the old check
    // window followed.
    const bool checkWindowChanged = followCheckWindow();
    readEvents();
    return std::exchange(m_changed, false) || checkWindowChanged;
}

void X11DesktopWindowManager::watchSelection()
{
    const Reading reading(*this);
    X11Connection &c = *m_connection;
    const auto *xfixes = xcb_get_extension_data(c.xcb(), &xcb_xfixes_id);
    if (!xfixes || !xfixes->present
        || !c.reply(xcb_xfixes_query_version(c.xcb(), 5, 0), xcb_xfixes_query_version_reply))
        return;
    m_selection = c.atom("WM_S" + std::to_string(c.screenNumber()));
    if (m_selection == XCB_ATOM_NONE)
        return;
    // An owner set, its window destroyed or its client gone: each may be another window manager.
    xcb_xfixes_select_selection_input(c.xcb(), c.root(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    c.flush();
    // Set last, once the events are selected. On each early return it stays 0 and only the check
    // window is followed.
    m_xfixesFirstEvent = xfixes->first_event;
}

bool X11DesktopWindowManager::followCheckWindow()
{
    const Reading reading(*this);
    const std::uint32_t check = checkWindow().value_or(XCB_WINDOW_NONE);
    if (check == m_checkWindow)
        return false;
    m_checkWindow = check;
    // Its destruction is told even where a new one comes back under the same id.
    if (check != XCB_WINDOW_NONE && !m_connection->selectInput(check, XCB_EVENT_MASK_STRUCTURE_NOTIFY))
        m_checkWindow = XCB_WINDOW_NONE; // gone meanwhile
    // Losing the window counts too: from one id to none is a change, and from none to a new id is
    // another.
    return true;
}

void X11DesktopWindowManager::readEvents()
{
    if (!m_connection)
        return;
    while (const X11Event event = m_connection->pollEvent()) {
        const quint8 type = x11EventType(*event);
        if (type == XCB_CONFIGURE_NOTIFY) {
            // An earlier probe's answer tells as much: the window manager runs.
            const auto &notify = reinterpret_cast<const xcb_configure_notify_event_t &>(*event);
            if (notify.window == m_probeWindow) {
                m_unheard = true;
                if (notify.width == m_probeWidth)
                    m_answered = true;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto &notify = reinterpret_cast<const xcb_destroy_notify_event_t &>(*event);
            if (notify.window != XCB_WINDOW_NONE && notify.window == m_checkWindow)
                m_changed = m_unheard = true;
        } else if (m_xfixesFirstEvent != 0 && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            // The base is tested for 0 because XCB_XFIXES_SELECTION_NOTIFY is itself 0: without
            // XFixes, an error, which has type 0, would be read as a selection event.
            const auto &notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t &>(*event);
            if (notify.selection == m_selection)
                m_changed = m_unheard = true;
        }
    }
}

// Needs a connection: readEdgeTiling() gets here only after a name was read over it.
std::optional<std::uint32_t> X11DesktopWindowManager::numberOfDesktops()
{
    const Reading reading(*this);
    X11Connection &c = *m_connection;
    const auto desktops = c.property32(c.root(), c.ewmh()->_NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL, 1);
    return desktops && !desktops->empty() ? std::optional(desktops->front()) : std::nullopt;
}

std::optional<Platform::WindowManagerEdgeTiling> X11DesktopWindowManager::edgeTiling()
{
    const Reading reading(*this);
    return readEdgeTiling();
}

std::optional<Platform::WindowManagerEdgeTiling> X11DesktopWindowManager::readEdgeTiling()
{
    const auto name = windowManagerName();
    if (!name)
        return std::nullopt;
    const auto source = edgeTilingSource(*name);
    if (!source)
        return std::nullopt;
    // The reader waits for another program: noted with the main thread's waits.
    const auto read = [&](const QStringList &arguments) -> std::optional<QString> {
        if (!m_reader)
            return std::nullopt;
        const X11Connection::Waiting waiting(*m_connection, std::source_location::current());
        return m_reader(source->program, arguments);
    };
    const auto printed = read(source->arguments);
    // `unreadable` stands in only when the program gave no output at all. Output that is neither
    // "true" nor "false" leaves the tiling unknown, for xfwm4 too.
    const auto enabled = printed ? edgeTilingValue(*printed) : source->unreadable;
    if (!enabled)
        return std::nullopt;
    bool tiles = *enabled;
    // With the wrap on and another workspace to go to, xfwm4 wraps a window pushed against any
    // edge and tiles at none.
    if (tiles && !source->workspaceWrapArguments.isEmpty() && numberOfDesktops().value_or(1) > 1) {
        const auto wrap = read(source->workspaceWrapArguments);
        // Here both a failed read and an odd value fall back to workspaceWrapUnreadable. With two
        // workspaces, "false" keeps the tiling and "true" ends it.
        tiles = !(wrap ? edgeTilingValue(*wrap) : std::nullopt).value_or(source->workspaceWrapUnreadable);
    }
    return Platform::WindowManagerEdgeTiling{*name, source->setting, tiles};
}

// Blocks the calling thread, for up to about two seconds when the program has to be killed. A
// program that cannot be started gives none as well.
X11DesktopWindowManager::Reader X11DesktopWindowManager::processReader()
{
    return [](const QString &program, const QStringList &arguments) -> std::optional<QString> {
        QProcess process;
        process.start(program, arguments, QIODevice::ReadOnly);
        if (!process.waitForFinished(1000)) {
            process.kill();
            process.waitForFinished(1000);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput());
    };
}

} // namespace Vorazar
