#include "Platform/X11/X11PointerEvents.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ModifierFlags.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/Logging.h"

#include <xcb/record.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <expected>
#include <cstring>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace Vorazar {

using Platform::PointerEventRecord;
using Platform::PointerEventType;
using Platform::PointerTapReference;

namespace {

// A recorded event's bytes as the event they hold.
template <typename Event>
Event recorded(const std::uint8_t *bytes)
{
    Event event;
    std::memcpy(&event, bytes, sizeof event);
    return event;
}

constexpr std::uint16_t button1Mask = XCB_BUTTON_MASK_1;
constexpr std::uint16_t anyButtonMask =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
constexpr std::uint64_t doubleClickMilliseconds = 500;
// Categories of the replies an enabled context streams (xcb names none of them).
constexpr std::uint8_t fromServerCategory = 0;
constexpr std::uint8_t startOfDataCategory = 4;
constexpr std::uint8_t endOfDataCategory = 5;
constexpr double doubleClickDistance = 4;

// Server time is 32-bit milliseconds and wraps after about 49.7 days.
class ServerTimeUnwrapper {
public:
    std::uint64_t milliseconds(std::uint32_t raw)
    {
        if (m_seen && raw < m_last && m_last - raw > 0x80000000u)
            m_high += std::uint64_t(1) << 32;
        m_seen = true;
        m_last = raw;
        return m_high + raw;
    }

private:
    bool m_seen = false;
    std::uint32_t m_last = 0;
    std::uint64_t m_high = 0;
};

struct ButtonPress {
    std::uint64_t milliseconds = 0;
    double x = 0;
    double y = 0;
    std::int64_t count = 0;
};

} // namespace

// One tap: its recording context, the three connections and the reader thread. A recording
// that ended by itself is replaced on the same session.
class X11PointerEvents::Session {
public:
    std::unique_ptr<X11Connection> control; // context requests, QueryPointer and frame reads
    std::unique_ptr<X11Connection> data; // the enabled context streams its replies here
    // Hears the root's motion, so that every move makes the server flush (see open). Never the
    // recording connection: an event written to the recording client can make the server flush
    // the recorded data into that same client's output while it is being written (Xvfb then
    // crashes in WriteToClient).
    std::unique_ptr<X11Connection> wake;
    X11Extensions extensions;
    xcb_record_context_t context = 0;
    std::uint64_t mask = 0;
    Callback callback;
    bool enabled = false;
    // Main thread: the current recording ended by itself and was reported.
    bool broken = false;
    int reopenFailures = 0;
    // Raised by each recording, so that a late report of an earlier one is recognised.
    std::uint64_t recording = 0;
    // Set before this process ends the recording itself: the reader then reports nothing.
    std::atomic<bool> ending{false};
    // The server has enabled the context (its start-of-data reply came): events are recorded.
    std::atomic<bool> started{false};
    std::thread reader;

    // Reader thread state.
    ServerTimeUnwrapper time;
    // Where each of the root's children stands, as of the recorded event the reader is at: read
    // once the recording starts, then kept by the structure events recorded in order with the
    // pointer's, so a press finds its window where it stood at the press, though the window
    // manager moved it for the motions after it before the reader looked.
    std::unordered_map<xcb_window_t, Point> topLevels;
    std::optional<ButtonPress> lastPress[4]; // buttons 1 and 3 are used
    std::int64_t button1Count = 0;

    // Connects, creates and enables a recording context and starts the reader.
    std::expected<void, QString> open(const QString &displayName, X11PointerEvents *owner, std::uint64_t tap);
    // Ends the recording (if it has not ended) and joins the reader. Main thread.
    void close();

    void read(X11PointerEvents *owner, std::uint64_t tap, std::uint64_t recording,
              xcb_record_enable_context_cookie_t cookie);
    void handle(X11PointerEvents *owner, std::uint64_t tap, const std::uint8_t *bytes);
    // Reads where the root's children stand now (the recording has started).
    void readTopLevels();
    // Keeps topLevels by a recorded structure event; false for any other event.
    bool followStructure(const std::uint8_t *bytes);
    // The top-level under a root position, its client and the client's outer frame at the
    // press: read now, and moved back by as much as the top-level moved since the press.
    Pressed windowAt(std::int16_t x, std::int16_t y) const;
    // The client's outer frame now, and where its top-level stood as it was read (none where the
    // top-level moved under every read).
    struct FrameRead {
        Rect frame;
        std::optional<Point> topLevel;
    };
    std::optional<FrameRead> readFrame(xcb_window_t client, xcb_window_t topLevel) const;
};

std::expected<void, QString> X11PointerEvents::Session::open(const QString &displayName, X11PointerEvents *owner,
                                                             std::uint64_t tap)
{
    auto openedControl = X11Connection::connect(displayName);
    auto openedData = X11Connection::connect(displayName);
    auto openedWake = X11Connection::connect(displayName);
    if (!openedControl || !openedData || !openedWake)
        return std::unexpected(QStringLiteral("the display cannot be opened"));
    xcb_connection_t *c = (*openedControl)->xcb();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_record_id);
    if (!extension || !extension->present)
        return std::unexpected(QStringLiteral("the X server has no RECORD extension"));
    const xcb_record_context_t created = xcb_generate_id(c);
    // The pointer's device events (ButtonPress, ButtonRelease, MotionNotify), and the structure
    // events the server delivers (CreateNotify to GravityNotify), for where top-levels stand.
    xcb_record_range_t range{};
    range.device_events.first = XCB_BUTTON_PRESS;
    range.device_events.last = XCB_MOTION_NOTIFY;
    range.delivered_events.first = XCB_CREATE_NOTIFY;
    range.delivered_events.last = XCB_GRAVITY_NOTIFY;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    const auto checked =
        (*openedControl)->check(xcb_record_create_context_checked(c, created, 0, 1, 1, &clients, &range));
    if (!checked)
        return std::unexpected(QStringLiteral("the X server refused a recording context: ")
                               + toString(checked.error()));

    control = std::move(*openedControl);
    data = std::move(*openedData);
    wake = std::move(*openedWake);
    extensions = X11Extensions::probe(*control);
    context = created;
    ending = false;
    started = false;
    // The server sends recorded data only when it flushes output to some client, so motion over
    // windows that listen to none would wait in its buffer. Motion on the root, for a connection
    // of its own, gives every such move an addressee; the reader drops those events.
    // Its root's structure events are delivered, so every top-level's move is recorded.
    wake->selectInput(wake->root(), XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    wake->flush();
    const auto cookie = xcb_record_enable_context(data->xcb(), context);
    data->flush();
    const std::uint64_t current = ++recording;
    reader = std::thread([this, owner, tap, current, cookie] { read(owner, tap, current, cookie); });
    return {};
}

void X11PointerEvents::Session::close()
{
    if (!control)
        return;
    ending = true;
    // Disabling ends the stream with an end-of-data reply, which ends the reader; a recording
    // that ended by itself has no reader left to end.
    xcb_connection_t *c = control->xcb();
    xcb_record_disable_context(c, context);
    control->flush();
    if (reader.joinable())
        reader.join();
    xcb_record_free_context(c, context);
    control->flush();
    control.reset();
    data.reset();
    wake.reset();
    context = 0;
}

void X11PointerEvents::Session::read(X11PointerEvents *owner, std::uint64_t tap, std::uint64_t current,
                                     xcb_record_enable_context_cookie_t cookie)
{
    for (;;) {
        xcb_generic_error_t *error = nullptr;
        X11Reply<xcb_record_enable_context_reply_t> reply(xcb_record_enable_context_reply(data->xcb(), cookie, &error));
        if (!reply) {
            if (!ending)
                qCWarning(lcPointer) << "the recording ended without data:" << (error ? int(error->error_code) : -1)
                                     << xcb_connection_has_error(data->xcb());
            std::free(error);
            break;
        }
        std::free(error);
        if (reply->category == endOfDataCategory)
            break;
        if (reply->category == startOfDataCategory) {
            // Read after the recording started: a move before the read and recorded after it
            // only tells again where the window stands.
            readTopLevels();
            started = true;
        }
        // The root's motion events that wake the server's flush (see open) are not needed.
        while (X11Event event{xcb_poll_for_event(wake->xcb())})
            continue;
        if (reply->category != fromServerCategory)
            continue;
        const std::uint8_t *bytes = xcb_record_enable_context_data(reply.get());
        const int length = xcb_record_enable_context_data_length(reply.get());
        // Without element headers the data is a run of 32-byte core events.
        for (int offset = 0; offset + 32 <= length; offset += 32)
            handle(owner, tap, bytes + offset);
    }
    // Ended by the server or a broken connection, not by this process: the main thread hears it.
    if (!ending)
        QMetaObject::invokeMethod(
            owner, [owner, tap, current] { owner->recordingEnded(tap, current); }, Qt::QueuedConnection);
}

std::optional<X11PointerEvents::Session::FrameRead> X11PointerEvents::Session::readFrame(xcb_window_t client,
                                                                                         xcb_window_t topLevel) const
{
    X11Connection &c = *control;
    const auto standsAt = [&]() -> std::optional<Point> {
        auto geometry = c.reply(xcb_get_geometry(c.xcb(), topLevel), xcb_get_geometry_reply);
        if (!geometry)
            return std::nullopt;
        return Point{double((*geometry)->x), double((*geometry)->y)};
    };
    // The frame goes with the place read before and after it, the same both times: a window
    // moving under the reads is read again, a few times at most.
    constexpr int attempts = 3;
    std::optional<Rect> frame;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto before = standsAt();
        X11StateReader reader(c, extensions);
        const X11WindowState state = reader.readWindow(client, X11WindowField::geometry);
        if (!state.exists)
            return std::nullopt;
        frame = state.outerFrame;
        const auto after = standsAt();
        if (before && after && *before == *after)
            return FrameRead{*frame, after};
    }
    return FrameRead{*frame, std::nullopt};
}

X11PointerEvents::Pressed X11PointerEvents::Session::windowAt(std::int16_t x, std::int16_t y) const
{
    X11Connection &c = *control;
    // Where the event happened, not where the pointer is now: events recorded while another
    // client's synchronous grab freezes the pointer arrive before the pointer moves.
    auto found = c.reply(xcb_translate_coordinates(c.xcb(), c.root(), c.root(), x, y), xcb_translate_coordinates_reply);
    if (!found || (*found)->child == XCB_WINDOW_NONE)
        return {};
    const xcb_window_t frame = (*found)->child;
    // The client is the window with WM_STATE: the top-level itself, or one inside the window
    // manager's frame.
    const auto pressed = [&](xcb_window_t client) {
        // Read now, on this thread, and moved back to where the top-level stood at the press:
        // the window manager may already have moved it for the motions after the press.
        const auto read = readFrame(client, frame);
        if (!read)
            return Pressed{frame, client, std::nullopt};
        const auto atPress = topLevels.find(frame);
        if (atPress == topLevels.end() || !read->topLevel)
            return Pressed{frame, client, read->frame};
        return Pressed{
            frame, client,
            read->frame.offsetBy(atPress->second.x - read->topLevel->x, atPress->second.y - read->topLevel->y)};
    };
    const xcb_atom_t wmState = c.atom("WM_STATE");
    std::vector<xcb_window_t> level{frame};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            auto state = c.property(window, wmState, XCB_ATOM_ANY, 0);
            if (state && (*state)->type != XCB_ATOM_NONE)
                return pressed(window);
            auto tree = c.reply(xcb_query_tree(c.xcb(), window), xcb_query_tree_reply);
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree->get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree->get()));
        }
        level = std::move(next);
    }
    return pressed(frame);
}

void X11PointerEvents::Session::readTopLevels()
{
    X11Connection &c = *control;
    topLevels.clear();
    auto tree = c.reply(xcb_query_tree(c.xcb(), c.root()), xcb_query_tree_reply);
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree->get());
    const int count = xcb_query_tree_children_length(tree->get());
    std::vector<xcb_get_geometry_cookie_t> cookies;
    cookies.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_geometry(c.xcb(), children[i]));
    for (int i = 0; i < count; ++i) {
        if (auto geometry = c.reply(cookies[std::size_t(i)], xcb_get_geometry_reply))
            topLevels[children[i]] = Point{double((*geometry)->x), double((*geometry)->y)};
    }
}

bool X11PointerEvents::Session::followStructure(const std::uint8_t *bytes)
{
    const std::uint8_t kind = bytes[0] & 0x7f;
    // Sent events tell what a client claims, not what the server did.
    if (bytes[0] & 0x80)
        return kind >= XCB_CREATE_NOTIFY && kind <= XCB_GRAVITY_NOTIFY;
    const xcb_window_t root = control->root();
    // Where a child of the root stands now.
    const auto stands = [this](xcb_window_t window, Point at) { topLevels[window] = at; };
    switch (kind) {
    case XCB_CREATE_NOTIFY:
        if (const auto event = recorded<xcb_create_notify_event_t>(bytes); event.parent == root)
            stands(event.window, Point{double(event.x), double(event.y)});
        return true;
    case XCB_DESTROY_NOTIFY:
        topLevels.erase(recorded<xcb_destroy_notify_event_t>(bytes).window);
        return true;
    case XCB_REPARENT_NOTIFY:
        if (const auto event = recorded<xcb_reparent_notify_event_t>(bytes); event.parent == root)
            stands(event.window, Point{double(event.x), double(event.y)});
        else
            topLevels.erase(event.window);
        return true;
    // Told to the root's listeners: a child of the root.
    case XCB_CONFIGURE_NOTIFY:
        if (const auto event = recorded<xcb_configure_notify_event_t>(bytes); event.event == root)
            stands(event.window, Point{double(event.x), double(event.y)});
        return true;
    case XCB_GRAVITY_NOTIFY:
        if (const auto event = recorded<xcb_gravity_notify_event_t>(bytes); event.event == root)
            stands(event.window, Point{double(event.x), double(event.y)});
        return true;
    default:
        return kind > XCB_MOTION_NOTIFY;
    }
}

void X11PointerEvents::Session::handle(X11PointerEvents *owner, std::uint64_t tap, const std::uint8_t *bytes)
{
    if (followStructure(bytes))
        return;
    // Button and motion events share one layout.
    const auto event = recorded<xcb_button_press_event_t>(bytes);
    const std::uint8_t kind = event.response_type & 0x7f;
    const std::uint64_t milliseconds = time.milliseconds(event.time);
    const double x = event.root_x;
    const double y = event.root_y;

    std::optional<PointerEventType> type;
    std::int64_t clickCount = 0;
    if (kind == XCB_BUTTON_PRESS && (event.detail == 1 || event.detail == 3)) {
        auto &previous = lastPress[event.detail];
        const bool repeated = previous && milliseconds - previous->milliseconds <= doubleClickMilliseconds
            && std::hypot(x - previous->x, y - previous->y) <= doubleClickDistance;
        clickCount = repeated ? previous->count + 1 : 1;
        previous = ButtonPress{milliseconds, x, y, clickCount};
        if (event.detail == 1)
            button1Count = clickCount;
        type = event.detail == 1 ? PointerEventType::leftMouseDown : PointerEventType::rightMouseDown;
    } else if (kind == XCB_BUTTON_RELEASE && event.detail == 1) {
        type = PointerEventType::leftMouseUp;
        clickCount = button1Count;
    } else if (kind == XCB_MOTION_NOTIFY) {
        if (event.state & button1Mask) {
            type = PointerEventType::leftMouseDragged;
            clickCount = button1Count;
        } else if (!(event.state & anyButtonMask)) {
            type = PointerEventType::mouseMoved;
        }
    }
    if (!type)
        return;

    Pressed pressed;
    if (*type == PointerEventType::leftMouseDown || *type == PointerEventType::rightMouseDown)
        pressed = windowAt(event.root_x, event.root_y);

    const PointerEventRecord record{
        .location = {x, y},
        .timestampNanoseconds = milliseconds * 1'000'000,
        .clickCount = clickCount,
        .flags = X11ModifierFlags::fromX(event.state),
        .targetsOwnProcess = false,
    };
    const PointerEventType eventType = *type;
    QMetaObject::invokeMethod(
        owner, [owner, tap, eventType, record, pressed] { owner->receive(tap, eventType, record, pressed); },
        Qt::QueuedConnection);
}

X11PointerEvents::X11PointerEvents(QString displayName, RootOrigin rootOrigin, WindowOwnership ownsWindow,
                                   QObject *parent)
    : QObject(parent)
    , m_displayName(std::move(displayName))
    , m_rootOrigin(std::move(rootOrigin))
    , m_ownsWindow(std::move(ownsWindow))
{
}

X11PointerEvents::~X11PointerEvents()
{
    while (!m_sessions.empty())
        invalidateTap(PointerTapReference{m_sessions.begin()->first});
}

std::optional<PointerTapReference> X11PointerEvents::createTap(std::uint64_t eventMask, Callback callback)
{
    if (!callback)
        return std::nullopt;
    auto session = std::make_unique<Session>();
    session->mask = eventMask;
    session->callback = std::move(callback);
    const std::uint64_t reference = ++m_lastReference;
    if (auto opened = session->open(m_displayName, this, reference); !opened) {
        qCWarning(lcPointer) << opened.error();
        return std::nullopt;
    }
    m_sessions.emplace(reference, std::move(session));
    return PointerTapReference{reference};
}

void X11PointerEvents::setTapEnabled(PointerTapReference tap, bool enabled)
{
    const auto it = m_sessions.find(tap.value);
    if (it == m_sessions.end())
        return;
    it->second->enabled = enabled;
    if (enabled && it->second->broken) {
        it->second->reopenFailures = 0;
        reopen(tap.value);
    }
}

void X11PointerEvents::invalidateTap(PointerTapReference tap)
{
    const auto it = m_sessions.find(tap.value);
    if (it == m_sessions.end())
        return;
    std::unique_ptr<Session> session = std::move(it->second);
    m_sessions.erase(it);
    session->close();
    // Events the reader already posted find no session and are dropped.
}

std::vector<std::uint32_t> X11PointerEvents::recordingContexts() const
{
    std::vector<std::uint32_t> contexts;
    for (const auto &[reference, session] : m_sessions)
        if (!session->broken && session->control && session->started)
            contexts.push_back(session->context);
    return contexts;
}

void X11PointerEvents::recordingEnded(std::uint64_t tap, std::uint64_t recording)
{
    const auto it = m_sessions.find(tap);
    if (it == m_sessions.end() || it->second->recording != recording || it->second->broken)
        return;
    Session &session = *it->second;
    qCWarning(lcPointer) << "the pointer recording ended; it records anew once the tap is enabled again";
    session.broken = true;
    const bool wasEnabled = session.enabled;
    session.enabled = false;
    if (!wasEnabled)
        return;
    // The owner hears the tap switched off, as the system reports it, and enables it again.
    const Callback callback = session.callback;
    callback(PointerEventType::tapDisabledByTimeout, PointerEventRecord{});
}

void X11PointerEvents::reopen(std::uint64_t tap)
{
    const auto it = m_sessions.find(tap);
    if (it == m_sessions.end())
        return;
    Session &session = *it->second;
    if (!session.broken || !session.enabled)
        return;
    session.close();
    const auto opened = session.open(m_displayName, this, tap);
    if (opened) {
        session.broken = false;
        session.reopenFailures = 0;
        qCInfo(lcPointer) << "the pointer recording started anew";
        return;
    }
    if (++session.reopenFailures >= reopenAttempts) {
        qCWarning(lcPointer) << "the pointer recording could not start anew:" << opened.error();
        return;
    }
    const int pause = firstReopenPauseMilliseconds << (session.reopenFailures - 1);
    QTimer::singleShot(pause, this, [this, tap] { reopen(tap); });
}

void X11PointerEvents::receive(std::uint64_t tap, PointerEventType type, PointerEventRecord record, Pressed pressed)
{
    // References are never reused: a post of an ended tap finds nothing.
    const auto it = m_sessions.find(tap);
    if (it == m_sessions.end())
        return;
    Session &session = *it->second;
    if (!session.enabled || !(session.mask & Platform::pointerEventMaskBit(type)))
        return;
    // Records are y-down like the accessibility space: only the origin moves.
    const Point origin = m_rootOrigin ? m_rootOrigin() : Point{};
    record.location = Point{record.location.x - origin.x, record.location.y - origin.y};
    if (pressed.frame != XCB_WINDOW_NONE) {
        record.targetsOwnProcess = ownsWindow(pressed.client) || ownsWindow(pressed.frame);
        if (pressed.outerFrame)
            record.pressTarget =
                Platform::PointerPressTarget{pressed.client, pressed.outerFrame->offsetBy(-origin.x, -origin.y)};
    }
    const Callback callback = session.callback;
    callback(type, record);
}

bool X11PointerEvents::ownsWindow(std::uint32_t window) const
{
    if (window == XCB_WINDOW_NONE)
        return false;
    if (m_ownsWindow)
        return m_ownsWindow(window);
    for (QWindow *own : QGuiApplication::topLevelWindows()) {
        if (own->handle() && own->winId() == window)
            return true;
    }
    return false;
}

} // namespace Vorazar
