#pragma once

// Internal to the X11 backend (and its tests): this header brings in xcb. Other folders reach
// X11 through xcb-free headers such as X11ClientList.h.

#include "Platform/X11/X11Error.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vorazar {

class MainThreadWaits;

// xcb hands out replies, events and errors allocated with malloc.
struct X11FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using X11Reply = std::unique_ptr<T, X11FreeDeleter>;
using X11Event = X11Reply<xcb_generic_event_t>;

template <typename T>
using X11Result = std::expected<T, X11Error>;

X11Error x11Error(const xcb_generic_error_t &error);

// The event's type with the "sent by SendEvent" bit cleared; 0 is an error.
inline quint8 x11EventType(const xcb_generic_event_t &event) { return event.response_type & 0x7f; }

// Whether the server made the event after it had handled this connection's request `sequence`:
// an event carries the low 16 bits of the last request the server handled for this connection
// when it made the event, so this holds for events read within 32768 requests of it.
inline bool x11EventFollows(const xcb_generic_event_t &event, unsigned int sequence)
{
    return std::uint16_t(event.sequence - std::uint16_t(sequence)) < 0x8000;
}

// What the checks of the root's client lists found, kept so that a list read again costs checks
// only for ids it did not name before, and a list read unchanged costs no check and no lookup
// (X11LiveClients). Connections to one display used on one thread may share it: what a read on
// one found, a read on another takes as kept.
struct X11ListedLiveness {
    // Each id the lists named and that was checked: a live top-level window or not, and the
    // read of a changed list that last saw it named.
    struct Answer {
        bool live = false;
        std::uint32_t named = 0;
    };
    std::unordered_map<xcb_window_t, Answer> answers;
    // Reads that found a list changed.
    std::uint32_t reads = 0;
    // Which ids of a list wait for a check: none; only ids the other list does not name,
    // looked at again once a list changes; or others too, looked at again at the next read.
    enum class Waiting { none, untilAListChanges, nextRead };
    // Per list property: the list as last read and its live windows, in its order, each once.
    struct List {
        std::vector<xcb_window_t> listed;
        std::vector<xcb_window_t> live;
        Waiting waiting = Waiting::none;
    };
    std::unordered_map<xcb_atom_t, List> lists;
};

// One connection to an X server: its screen, root window, EWMH atoms and an atom cache.
// Not thread-safe beyond what xcb itself guarantees; a worker thread opens its own.
class X11Connection {
public:
    // An empty name means $DISPLAY.
    static std::expected<std::unique_ptr<X11Connection>, X11ConnectionError> connect(const QString &displayName = {});

    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    xcb_connection_t *xcb() const { return m_connection; }
    xcb_ewmh_connection_t *ewmh() { return &m_ewmh; }
    const xcb_ewmh_connection_t *ewmh() const { return &m_ewmh; }
    xcb_screen_t *screen() const { return m_screen; }
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t root() const { return m_screen->root; }
    QString displayName() const { return m_displayName; }
    int fileDescriptor() const;
    // False once the connection broke; every later request fails with connectionLost.
    bool isConnected() const;

    // Waits for the reply of `cookie`:
    //   auto geometry = connection.reply(xcb_get_geometry(c, window), xcb_get_geometry_reply);
    // A window that vanished answers with a protocol error (isWindowGone()), not a crash.
    // Each wait is noted in the waits this connection tells of (noteWaitsIn), by its caller.
    template <typename R, typename Cookie>
    X11Result<X11Reply<R>> reply(Cookie cookie, R *(*replyFunction)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
                                 std::source_location where = std::source_location::current()) const
    {
        const Waiting waiting(*this, where);
        xcb_generic_error_t *error = nullptr;
        X11Reply<R> result(replyFunction(m_connection, cookie, &error));
        if (result)
            return result;
        return std::unexpected(takeError(error));
    }

    // Waits for the outcome of a request sent with its *_checked variant.
    X11Result<void> check(xcb_void_cookie_t cookie, std::source_location where = std::source_location::current()) const;

    // The waits of this connection's round trips and event waits made on the thread that owns
    // `waits` are noted there, each by the function that waited.
    void noteWaitsIn(std::shared_ptr<MainThreadWaits> waits) { m_waits = std::move(waits); }
    const std::shared_ptr<MainThreadWaits> &waits() const { return m_waits; }

    // While one lives, the waits on this connection are noted by the function that asked it
    // (`where`) rather than by the reader inside; the outermost names them.
    class Asking {
    public:
        Asking(X11Connection &connection, const std::source_location &where);
        ~Asking();
        Asking(const Asking &) = delete;
        Asking &operator=(const Asking &) = delete;

    private:
        X11Connection &m_connection;
        bool m_outermost;
    };

    // Times one wait for the waits noted, by `where`'s function (or by the Asking that lives).
    class Waiting {
    public:
        Waiting(const X11Connection &connection, const std::source_location &where);
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

    private:
        MainThreadWaits *m_waits;
        const char *m_what;
        std::chrono::steady_clock::time_point m_start;
    };

    // Interned once, then served from the cache. XCB_ATOM_NONE when the server refuses.
    xcb_atom_t atom(std::string_view name);
    // Interns several names in one round trip, so later atom() calls hit the cache.
    void prefetchAtoms(std::initializer_list<std::string_view> names);
    QString atomName(xcb_atom_t atom) const;

    // Properties. `maxLongs` caps the length read, in 32-bit units.
    static constexpr uint32_t defaultMaxLongs = 1u << 16;
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type = XCB_ATOM_ANY,
                                              uint32_t maxLongs = defaultMaxLongs) const;
    X11Result<X11Reply<xcb_get_property_reply_t>>
    property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type = XCB_ATOM_ANY,
             uint32_t maxLongs = defaultMaxLongs, std::source_location where = std::source_location::current()) const;
    // A format-32 list such as _NET_CLIENT_LIST or _NET_FRAME_EXTENTS; propertyMissing when
    // the property is absent or of another type or format.
    X11Result<std::vector<uint32_t>> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                uint32_t maxLongs = defaultMaxLongs,
                                                std::source_location where = std::source_location::current()) const;
    // A text property (_NET_WM_NAME, WM_NAME, ...) decoded by its type; nullopt when absent.
    X11Result<std::optional<QString>> textProperty(xcb_window_t window, xcb_atom_t property,
                                                   std::source_location where = std::source_location::current());

    // Replaces this connection's event mask on `window` (other clients keep theirs).
    X11Result<void> selectInput(xcb_window_t window, uint32_t eventMask) const;
    // Adds to this connection's event mask on `window`, keeping what it selected there before.
    X11Result<void> widenInput(xcb_window_t window, uint32_t eventMask) const;

    using ListedLiveness = X11ListedLiveness;
    // Per connection unless shared: shareListedLiveness() takes another connection's.
    ListedLiveness &listedLiveness() { return *m_listedLiveness; }
    std::shared_ptr<ListedLiveness> sharedListedLiveness() const { return m_listedLiveness; }
    void shareListedLiveness(std::shared_ptr<ListedLiveness> shared) { m_listedLiveness = std::move(shared); }

    void flush() const;
    // One round trip: every request sent before has been handled by the server, and every
    // event it caused is queued here.
    X11Result<void> sync(std::source_location where = std::source_location::current()) const;

    // Whether the server answers a round trip within `bound`: false where another client holds
    // it (a window manager taking the display grabs it while it manages the windows) or it is too
    // busy. A late answer is dropped when it comes. Noted as a wait, by the caller.
    bool answersWithin(std::chrono::milliseconds bound,
                       std::source_location where = std::source_location::current()) const;
    // How long a read the main thread makes on an event of its own (a list changed) waits for
    // the server to answer before it is made again later, and how much later.
    static constexpr std::chrono::milliseconds serverAnswerBound{25};
    static constexpr std::chrono::milliseconds readAgainAfter{100};

    // Next event without blocking; null when none. pollEvent() reads the socket,
    // pollQueuedEvent() only drains what earlier replies already pulled in.
    X11Event pollEvent() const;
    X11Event pollQueuedEvent() const;
    // Blocks up to `timeout` for the next event (protocol errors of unchecked requests arrive
    // here too, with type 0).
    X11Result<X11Event> waitForEvent(std::chrono::milliseconds timeout,
                                     std::source_location where = std::source_location::current()) const;

private:
    X11Connection(xcb_connection_t *connection, int screenNumber, xcb_screen_t *screen, QString displayName);
    X11Error takeError(xcb_generic_error_t *error) const;

    xcb_connection_t *m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_screen_t *m_screen = nullptr;
    QString m_displayName;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
    std::map<std::string, xcb_atom_t, std::less<>> m_atoms;
    std::shared_ptr<ListedLiveness> m_listedLiveness = std::make_shared<ListedLiveness>();
    std::shared_ptr<MainThreadWaits> m_waits;
    // The function of the outermost Asking alive; only the thread that notes waits sets it.
    std::atomic<const char *> m_askedBy = nullptr;
};

// Decoding of property replies; all of them check type and format, since any client may write
// anything into its own properties.
namespace X11Property {
std::span<const uint32_t> values32(const xcb_get_property_reply_t &reply);
// The first `count` values of a format-32 property of `type`, whatever follows them: window
// managers write more than the one value a reader needs (xfwm4's _NET_ACTIVE_WINDOW carries a
// second). Absent when the property is missing, of another type or format, or shorter.
std::optional<std::vector<uint32_t>> leading32(const xcb_get_property_reply_t &reply, xcb_atom_t type, size_t count);
QByteArray bytes(const xcb_get_property_reply_t &reply); // empty unless format 8
// UTF8_STRING as UTF-8; STRING (and anything else of format 8) as Latin-1.
QString text(const xcb_get_property_reply_t &reply, xcb_atom_t utf8StringAtom);
} // namespace X11Property

} // namespace Vorazar
