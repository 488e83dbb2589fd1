/*
 * Wraps one xcb connection and turns its cookies, replies and errors into result values. connect()
 * is the way in: it resolves the display, finds the screen and loads the EWMH atoms before handing
 * out an object. Property reads build on each other, from requestProperty(), which only sends,
 * through property(), which waits, to property32() and textProperty(), which check the format and
 * decode with the X11Property functions. Blocking calls time themselves with a Waiting, and an
 * Asking around several of them has their time noted under one name.
 */
#include "Platform/X11/X11Connection.h"

#include "Shared/MainThreadWaits.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>

#include <cerrno>

namespace Vorazar {

// Copies the fields and leaves the error itself to its owner; takeError() is the variant that also
// frees it.
X11Error x11Error(const xcb_generic_error_t &error)
{
    return {X11ErrorKind::protocol, error.error_code, error.major_code, error.minor_code, error.resource_id};
}

static X11ConnectionError connectionError(int xcbError)
{
    switch (xcbError) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        return X11ConnectionError::invalidDisplayName;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return X11ConnectionError::invalidScreen;
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return X11ConnectionError::unsupportedExtension;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return X11ConnectionError::outOfMemory;
    // Also takes XCB_CONN_ERROR, the general socket failure.
    default:
        return X11ConnectionError::connectionRefused;
    }
}

std::expected<std::unique_ptr<X11Connection>, X11ConnectionError> X11Connection::connect(const QString &displayName)
{
    QString name = displayName;
    if (name.isEmpty())
        name = qEnvironmentVariable("DISPLAY");
    if (name.isEmpty())
        return std::unexpected(X11ConnectionError::noDisplayName);

    int screenNumber = 0;
    const QByteArray encoded = name.toLocal8Bit();
    // xcb_connect returns an object even when it fails, so the error has to be asked for
    // separately and the failed connection still needs xcb_disconnect.
    xcb_connection_t *connection = xcb_connect(encoded.constData(), &screenNumber);
    if (const int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::unexpected(connectionError(error));
    }

    xcb_screen_t *screen = nullptr;
    // The display name's screen part counts the roots from 0: ":0.1" gives screenNumber 1 and so
    // the second root. The screen data belongs to the connection and is valid until it is closed.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            screen = it.data;
            break;
        }
    }
    if (!screen) {
        xcb_disconnect(connection);
        return std::unexpected(X11ConnectionError::invalidScreen);
    }

    // From here on the unique_ptr owns the connection, so the returns below must not disconnect by
    // hand; the destructor does it.
    std::unique_ptr<X11Connection> result(new X11Connection(connection, screenNumber, screen, name));
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(connection, &result->m_ewmh);
    xcb_generic_error_t *error = nullptr;
    // The call returns nonzero on success. The error pointer stays null then, which std::free
    // accepts.
    result->m_ewmhReady = xcb_ewmh_init_atoms_replies(&result->m_ewmh, cookies, &error) != 0;
    std::free(error);
    if (!result->m_ewmhReady)
        return std::unexpected(X11ConnectionError::ewmhUnavailable);
    return result;
}

X11Connection::X11Connection(xcb_connection_t *connection, int screenNumber, xcb_screen_t *screen, QString displayName)
    : m_connection(connection)
    , m_screenNumber(screenNumber)
    , m_screen(screen)
    , m_displayName(std::move(displayName))
{
}

X11Connection::~X11Connection()
{
    // m_ewmh is wiped only when connect() filled it completely; the destructor also runs for an
    // object whose atoms failed to load.
    if (m_ewmhReady)
        xcb_ewmh_connection_wipe(&m_ewmh);
    xcb_disconnect(m_connection);
}

int X11Connection::fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }

// The error state is permanent in xcb: a connection that once broke never recovers and has to be
// replaced.
bool X11Connection::isConnected() const { return xcb_connection_has_error(m_connection) == 0; }

// Takes ownership of the error, which xcb allocated with malloc, and frees it after copying.
X11Error X11Connection::takeError(xcb_generic_error_t *error) const
{
    // No reply and no error: the connection broke under the request.
    if (!error)
        return X11Error::connectionLost();
    X11Error result = x11Error(*error);
    std::free(error);
    return result;
}

X11Connection::Asking::Asking(X11Connection &connection, const std::source_location &where)
    : m_connection(connection)
    , m_outermost(connection.m_askedBy.load() == nullptr)
{
    // Only the outermost Asking sets and clears the name, so a function that asks on behalf of
    // another does not replace the caller's name or clear it too early. The pointer may be stored
    // because function_name() refers to a string with static lifetime.
    if (m_outermost)
        m_connection.m_askedBy = where.function_name();
}

X11Connection::Asking::~Asking()
{
    if (m_outermost)
        m_connection.m_askedBy = nullptr;
}

// With no m_waits the clock is not read at all. m_what and m_start depend on m_waits, so it must
// be declared before them: members are initialised in declaration order.
X11Connection::Waiting::Waiting(const X11Connection &connection, const std::source_location &where)
    : m_waits(connection.m_waits.get())
    , m_what(m_waits && connection.m_askedBy.load() ? connection.m_askedBy.load() : where.function_name())
    , m_start(m_waits ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point())
{
}

X11Connection::Waiting::~Waiting()
{
    // The duration is noted in seconds, on every way out of the waiting function.
    if (m_waits)
        m_waits->note(m_what, std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
}

// The cookie must come from a _checked request; the error of an unchecked one goes to the event
// queue instead.
X11Result<void> X11Connection::check(xcb_void_cookie_t cookie, std::source_location where) const
{
    const Waiting waiting(*this, where);
    if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie))
        return std::unexpected(takeError(error));
    // xcb_request_check returns null for success and for a broken connection alike, so the
    // connection has to be asked as well.
    if (!isConnected())
        return std::unexpected(X11Error::connectionLost());
    return {};
}

xcb_atom_t X11Connection::atom(std::string_view name)
{
    if (auto it = m_atoms.find(name); it != m_atoms.end())
        return it->second;
    // The 0 lets the server create an atom that does not exist yet. A failure is not cached, so
    // the next call for the same name asks again.
    auto interned = reply(xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.data()), xcb_intern_atom_reply);
    if (!interned)
        return XCB_ATOM_NONE;
    m_atoms.emplace(std::string(name), (*interned)->atom);
    return (*interned)->atom;
}

void X11Connection::prefetchAtoms(std::initializer_list<std::string_view> names)
{
    std::vector<std::pair<std::string_view, xcb_intern_atom_cookie_t>> pending;
    for (std::string_view name : names) {
        if (!m_atoms.contains(name))
            pending.emplace_back(name, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.data()));
    }
    // The requests are all sent by now, so the unknown names share one round trip. A name given
    // twice is requested twice, but emplace() keeps the first entry. One that fails is left out,
    // and atom() asks for it when needed.
    for (const auto &[name, cookie] : pending) {
        if (auto interned = reply(cookie, xcb_intern_atom_reply))
            m_atoms.emplace(std::string(name), (*interned)->atom);
    }
}

QString X11Connection::atomName(xcb_atom_t atom) const
{
    auto named = reply(xcb_get_atom_name(m_connection, atom), xcb_get_atom_name_reply);
    if (!named)
        return {};
    // The name in the reply has no terminating NUL, so its length must be passed along.
    return QString::fromLatin1(xcb_get_atom_name_name(named->get()), xcb_get_atom_name_name_length(named->get()));
}

xcb_get_property_cookie_t X11Connection::requestProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                         uint32_t maxLongs) const
{
    // The first 0 keeps the property on the server after reading and the last is the offset. The
    // limit counts 32-bit units whatever the format: 4096 allows 16384 bytes.
    return xcb_get_property(m_connection, 0, window, property, type, 0, maxLongs);
}

X11Result<X11Reply<xcb_get_property_reply_t>> X11Connection::property(xcb_window_t window, xcb_atom_t property,
                                                                      xcb_atom_t type, uint32_t maxLongs,
                                                                      std::source_location where) const
{
    return reply(requestProperty(window, property, type, maxLongs), xcb_get_property_reply, where);
}

X11Result<std::vector<uint32_t>> X11Connection::property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                           uint32_t maxLongs, std::source_location where) const
{
    auto value = this->property(window, property, type, maxLongs, where);
    if (!value)
        return std::unexpected(value.error());
    // An unset property has type None and ends here, as does one of another type or format. A
    // property of the right type with no values is a success with an empty vector. `type` must
    // name a real type, since the reply carries the actual one and XCB_ATOM_ANY would not match
    // it.
    if ((*value)->type != type || (*value)->format != 32)
        return std::unexpected(X11Error::propertyMissing(window));
    const auto values = X11Property::values32(**value);
    return std::vector<uint32_t>(values.begin(), values.end());
}

X11Result<std::optional<QString>> X11Connection::textProperty(xcb_window_t window, xcb_atom_t property,
                                                              std::source_location where)
{
    auto value = this->property(window, property, XCB_ATOM_ANY, defaultMaxLongs, where);
    if (!value)
        return std::unexpected(value.error());
    // An absent or non-text property is a success holding no string, which lets callers tell it
    // from a failed request and from an empty text.
    if ((*value)->type == XCB_ATOM_NONE || (*value)->format != 8)
        return std::optional<QString>();
    return std::optional<QString>(X11Property::text(**value, m_ewmh.UTF8_STRING));
}

// Replaces this connection's whole event mask on the window, so bits selected earlier are lost
// unless they are passed again. Other clients' masks are not touched.
X11Result<void> X11Connection::selectInput(xcb_window_t window, uint32_t eventMask) const
{
    return check(xcb_change_window_attributes_checked(m_connection, window, XCB_CW_EVENT_MASK, &eventMask));
}

X11Result<void> X11Connection::widenInput(xcb_window_t window, uint32_t eventMask) const
{
    if (auto attributes = reply(xcb_get_window_attributes(m_connection, window), xcb_get_window_attributes_reply))
        eventMask |= (*attributes)->your_event_mask;
    return selectInput(window, eventMask);
}

void X11Connection::flush() const { xcb_flush(m_connection); }

X11Result<void> X11Connection::sync(std::source_location where) const
{
    // The server handles a connection's requests in order, so this reply shows that the earlier
    // ones were processed. The focus itself is not used.
    auto focus = reply(xcb_get_input_focus(m_connection), xcb_get_input_focus_reply, where);
    if (!focus)
        return std::unexpected(focus.error());
    return {};
}

bool X11Connection::answersWithin(std::chrono::milliseconds bound, std::source_location where) const
{
    const Waiting waiting(*this, where);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + bound;
    const unsigned int sequence = xcb_get_input_focus(m_connection).sequence;
    // Polling does not send what is buffered, so without this the server might not see the request
    // before the deadline.
    flush();
    for (;;) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        // Reads the socket unless another thread is reading it, whose reads queue the reply too.
        if (xcb_poll_for_reply(m_connection, sequence, &reply, &error)) {
            // Polling also ends with no reply, on an error or a broken connection; that does not
            // count as an answer.
            const bool answered = reply != nullptr;
            std::free(reply);
            std::free(error);
            return answered;
        }
        // Rounded up, because 0.4 ms cut to 0 would give up before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !isConnected()) {
            // Tells xcb to drop the reply when it comes late; nobody would collect it otherwise.
            xcb_discard_reply(m_connection, sequence);
            return false;
        }
        // In slices: another thread may take the reply off the socket while this one sleeps.
        pollfd descriptor{fileDescriptor(), POLLIN, 0};
        // With 12 ms left the sleeps are at most 5, 5 and 2 ms. An interrupted poll is no failure
        // and goes round the loop again.
        if (::poll(&descriptor, 1, int(std::min<std::int64_t>(left.count(), 5))) < 0 && errno != EINTR) {
            xcb_discard_reply(m_connection, sequence);
            return false;
        }
    }
}

X11Event X11Connection::pollEvent() const { return X11Event(xcb_poll_for_event(m_connection)); }

// Returns only events xcb has already read and leaves the socket alone, unlike pollEvent().
X11Event X11Connection::pollQueuedEvent() const { return X11Event(xcb_poll_for_queued_event(m_connection)); }

X11Result<X11Event> X11Connection::waitForEvent(std::chrono::milliseconds timeout, std::source_location where) const
{
    const Waiting waiting(*this, where);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    flush();
    for (;;) {
        // Has to come before the sleep: an event may already sit in xcb's queue with nothing left
        // on the socket, and poll() would then sleep through it. It also comes before the
        // connection check, so events read before a break are still delivered, and a zero timeout
        // still gets one look.
        if (X11Event event = pollEvent())
            return event;
        if (!isConnected())
            return std::unexpected(X11Error::connectionLost());
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::unexpected(X11Error::timedOut());
        pollfd descriptor{fileDescriptor(), POLLIN, 0};
        if (::poll(&descriptor, 1, int(left.count())) < 0 && errno != EINTR)
            return std::unexpected(X11Error::connectionLost());
    }
}

namespace X11Property {

// The span points into the reply and is valid only as long as the reply is. The const_cast is
// there because xcb's accessors take a non-const pointer. The length is in bytes, so 16 bytes give
// four values.
std::span<const uint32_t> values32(const xcb_get_property_reply_t &reply)
{
    if (reply.format != 32)
        return {};
    auto *reply_ = const_cast<xcb_get_property_reply_t *>(&reply);
    const int length = xcb_get_property_value_length(reply_) / 4;
    return {static_cast<const uint32_t *>(xcb_get_property_value(reply_)), size_t(length)};
}

std::optional<std::vector<uint32_t>> leading32(const xcb_get_property_reply_t &reply, xcb_atom_t type, size_t count)
{
    if (reply.type != type || reply.format != 32)
        return std::nullopt;
    const auto values = values32(reply);
    // Too few values yield nothing, while extra ones are ignored: five values with a count of 4
    // return the first four. The result is a copy and may outlive the reply.
    if (values.size() < count)
        return std::nullopt;
    return std::vector<uint32_t>(values.begin(), values.begin() + std::ptrdiff_t(count));
}

// Copies the data, so the result does not depend on the reply. Values that are not made of 8-bit
// units give an empty array.
QByteArray bytes(const xcb_get_property_reply_t &reply)
{
    if (reply.format != 8)
        return {};
    auto *reply_ = const_cast<xcb_get_property_reply_t *>(&reply);
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply_)), xcb_get_property_value_length(reply_));
}

QString text(const xcb_get_property_reply_t &reply, xcb_atom_t utf8StringAtom)
{
    QByteArray value = bytes(reply);
    // Some clients count the terminating NUL in the length.
    while (value.endsWith('\0'))
        value.chop(1);
    // The chopping above removes trailing NULs only, so one inside the text stays. Types other
    // than UTF8_STRING are read as Latin-1.
    if (reply.type == utf8StringAtom)
        return QString::fromUtf8(value);
    return QString::fromLatin1(value);
}

} // namespace X11Property

} // namespace Vorazar
