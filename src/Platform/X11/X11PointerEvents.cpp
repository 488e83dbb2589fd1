#include "Platform/X11/X11PointerEvents.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ModifierFlags.h"
#include "Shared/Logging.h"

#include <xcb/record.h>

#include <QGuiApplication>
#include <QWindow>

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <tuple>

namespace Vorazar {

using Platform::PointerEventRecord;
using Platform::PointerEventType;
using Platform::PointerTapReference;

namespace {

constexpr std::uint16_t button1Mask = XCB_BUTTON_MASK_1;
constexpr std::uint16_t anyButtonMask = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3
    | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
constexpr std::uint64_t doubleClickMilliseconds = 500;
// Categories of the replies an enabled context streams (xcb names none of them).
constexpr std::uint8_t fromServerCategory = 0;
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

// One recording context, its two connections and its reader thread.
class X11PointerEvents::Session {
public:
    std::unique_ptr<X11Connection> control; // context requests and QueryPointer
    std::unique_ptr<X11Connection> data;    // the enabled context streams its replies here
    // Hears the root's motion, so that every move makes the server flush (see createTap). Never
    // the recording connection: an event written to the recording client can make the server
    // flush the recorded data into that same client's output while it is being written (Xvfb
    // then crashes in WriteToClient).
    std::unique_ptr<X11Connection> wake;
    xcb_record_context_t context = 0;
    std::uint64_t mask = 0;
    Callback callback;
    bool enabled = false;
    std::thread reader;

    // Reader thread state.
    ServerTimeUnwrapper time;
    std::optional<ButtonPress> lastPress[4]; // buttons 1 and 3 are used
    std::int64_t button1Count = 0;

    void read(X11PointerEvents *owner, std::uint64_t tap, xcb_record_enable_context_cookie_t cookie);
    void handle(X11PointerEvents *owner, std::uint64_t tap, const std::uint8_t *bytes);
    // The top-level (frame, client) at a root position.
    std::pair<std::uint32_t, std::uint32_t> windowAt(std::int16_t x, std::int16_t y) const;
};

void X11PointerEvents::Session::read(X11PointerEvents *owner, std::uint64_t tap,
                                     xcb_record_enable_context_cookie_t cookie)
{
    for (;;) {
        xcb_generic_error_t *error = nullptr;
        X11Reply<xcb_record_enable_context_reply_t> reply(
            xcb_record_enable_context_reply(data->xcb(), cookie, &error));
        if (!reply) {
            qCWarning(lcPointer) << "the recording ended without data:"
                                 << (error ? int(error->error_code) : -1) << xcb_connection_has_error(data->xcb());
            std::free(error);
            return;
        }
        std::free(error);
        if (reply->category == endOfDataCategory)
            return;
        // The root's motion events that wake the server's flush (see createTap) are not needed.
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
}

std::pair<std::uint32_t, std::uint32_t> X11PointerEvents::Session::windowAt(std::int16_t x, std::int16_t y) const
{
    X11Connection &c = *control;
    // Where the event happened, not where the pointer is now: events recorded while another
    // client's synchronous grab freezes the pointer arrive before the pointer moves.
    auto found = c.reply(xcb_translate_coordinates(c.xcb(), c.root(), c.root(), x, y),
                         xcb_translate_coordinates_reply);
    if (!found || (*found)->child == XCB_WINDOW_NONE)
        return {XCB_WINDOW_NONE, XCB_WINDOW_NONE};
    const xcb_window_t frame = (*found)->child;
    // The client is the window with WM_STATE: the top-level itself, or one inside the window
    // manager's frame.
    const xcb_atom_t wmState = c.atom("WM_STATE");
    std::vector<xcb_window_t> level{frame};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            auto state = c.property(window, wmState, XCB_ATOM_ANY, 0);
            if (state && (*state)->type != XCB_ATOM_NONE)
                return {frame, window};
            auto tree = c.reply(xcb_query_tree(c.xcb(), window), xcb_query_tree_reply);
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree->get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree->get()));
        }
        level = std::move(next);
    }
    return {frame, frame};
}

void X11PointerEvents::Session::handle(X11PointerEvents *owner, std::uint64_t tap, const std::uint8_t *bytes)
{
    // Button and motion events share one layout.
    xcb_button_press_event_t event;
    std::memcpy(&event, bytes, sizeof event);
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

    std::uint32_t frame = XCB_WINDOW_NONE;
    std::uint32_t client = XCB_WINDOW_NONE;
    if (*type == PointerEventType::leftMouseDown || *type == PointerEventType::rightMouseDown)
        std::tie(frame, client) = windowAt(event.root_x, event.root_y);

    const PointerEventRecord record{
        .location = {x, y},
        .timestampNanoseconds = milliseconds * 1'000'000,
        .clickCount = clickCount,
        .flags = X11ModifierFlags::fromX(event.state),
        .targetsOwnProcess = false,
    };
    const PointerEventType eventType = *type;
    QMetaObject::invokeMethod(
        owner,
        [owner, tap, eventType, record, frame, client] { owner->receive(tap, eventType, record, frame, client); },
        Qt::QueuedConnection);
}

X11PointerEvents::X11PointerEvents(QString displayName, WindowOwnership ownsWindow, QObject *parent)
    : QObject(parent)
    , m_displayName(std::move(displayName))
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
    auto control = X11Connection::connect(m_displayName);
    auto data = X11Connection::connect(m_displayName);
    auto wake = X11Connection::connect(m_displayName);
    if (!control || !data || !wake)
        return std::nullopt;
    xcb_connection_t *c = (*control)->xcb();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_record_id);
    if (!extension || !extension->present) {
        qCWarning(lcPointer) << "the X server has no RECORD extension";
        return std::nullopt;
    }
    auto session = std::make_unique<Session>();
    session->control = std::move(*control);
    session->data = std::move(*data);
    session->wake = std::move(*wake);
    session->mask = eventMask;
    session->callback = std::move(callback);
    session->context = xcb_generate_id(c);

    // Device events only, and only the pointer's: ButtonPress, ButtonRelease, MotionNotify.
    xcb_record_range_t range{};
    range.device_events.first = XCB_BUTTON_PRESS;
    range.device_events.last = XCB_MOTION_NOTIFY;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    const auto created = session->control->check(
        xcb_record_create_context_checked(c, session->context, 0, 1, 1, &clients, &range));
    if (!created) {
        qCWarning(lcPointer) << "the X server refused a recording context:" << toString(created.error());
        return std::nullopt;
    }
    // The server sends recorded data only when it flushes output to some client, so motion over
    // windows that listen to none would wait in its buffer. Motion on the root, for a connection
    // of its own, gives every such move an addressee; the reader drops those events.
    session->wake->selectInput(session->wake->root(), XCB_EVENT_MASK_POINTER_MOTION);
    session->wake->flush();
    const auto cookie = xcb_record_enable_context(session->data->xcb(), session->context);
    session->data->flush();

    const std::uint64_t reference = ++m_lastReference;
    Session *raw = session.get();
    raw->reader = std::thread([raw, this, reference, cookie] { raw->read(this, reference, cookie); });
    m_sessions.emplace(reference, std::move(session));
    return PointerTapReference{reference};
}

void X11PointerEvents::setTapEnabled(PointerTapReference tap, bool enabled)
{
    if (const auto it = m_sessions.find(tap.value); it != m_sessions.end())
        it->second->enabled = enabled;
}

void X11PointerEvents::invalidateTap(PointerTapReference tap)
{
    const auto it = m_sessions.find(tap.value);
    if (it == m_sessions.end())
        return;
    std::unique_ptr<Session> session = std::move(it->second);
    m_sessions.erase(it);
    // Disabling ends the stream with an end-of-data reply, which ends the reader.
    xcb_connection_t *c = session->control->xcb();
    xcb_record_disable_context(c, session->context);
    session->control->flush();
    if (session->reader.joinable())
        session->reader.join();
    xcb_record_free_context(c, session->context);
    session->control->flush();
    // Events the reader already posted find no session and are dropped.
}

void X11PointerEvents::receive(std::uint64_t tap, PointerEventType type, PointerEventRecord record,
                               std::uint32_t frame, std::uint32_t client)
{
    // References are never reused: a post of an ended tap finds nothing.
    const auto it = m_sessions.find(tap);
    if (it == m_sessions.end())
        return;
    Session &session = *it->second;
    if (!session.enabled || !(session.mask & Platform::pointerEventMaskBit(type)))
        return;
    if (frame != XCB_WINDOW_NONE)
        record.targetsOwnProcess = ownsWindow(client) || ownsWindow(frame);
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
