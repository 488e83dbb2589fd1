// A layout shortcut on a real X server (Xvfb at 1440x900, openbox, an xterm), animations off:
// from the key press sent through XTest until the server shows the xterm's outer frame at the
// target. Ours: Control+Option+Left/Right through the hot-key service and the window service,
// whose frame writes wait on the executor's worker (a connection of its own), as the application's
// do.
// The peer, in the same run: openbox's own MoveResizeTo key binding to the same frames. Both
// alternate between the left and the right half, 30 presses each.
//
// Beside it, against each window manager's own time to apply a request: on openbox and on xfwm4
// (composited, under its stock key bindings), our shortcut (Control+Option+J/K, keys xfwm4 leaves
// free) against a _NET_MOVERESIZE_WINDOW the benchmark sends itself to the same frames, until
// the server shows the frame there. The ratio is printed per window manager.
//
// Ours runs beside what the application has by each key: the window manager's notice (told of the
// key, on a watch of its own connection) and a keyboard-state monitor added and removed once, as
// the guide's keycaps do while it shows.
//
// Time: from the press until the server shows the frame. Round trips (below): every reply our
// path had to fetch from the server, on any of its connections and threads, from the press
// through the completion of its action (the write's check and the raise included), wherever the
// frame shows meanwhile; the benchmark's own reads are not counted.

#include "App/WindowManagerPresenceNotice.h"
#include "Preferences/PreferencesStore.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DesktopWindowManager.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11ModifierState.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchMedians.h"
#include "BenchKeyboard.h"
#include "BenchOpenbox.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace Vorazar;

// Counts round trips. A round trip is a wait for a reply that is not in yet, for a request its
// connection had not sent when it last waited: requests sent together and then awaited one by one
// (a pipelined batch) cost one, however their replies trickle in. Waits on the benchmark's own
// connections (the harness's and the frame watcher's) are not the path's and are not counted.
// VORAZAR_TRIP_TRACE=1 prints where each counted wait came from, press by press.
namespace {

class TripCounter {
public:
    void sent(xcb_connection_t *c, std::uint64_t sequence)
    {
        std::lock_guard lock(m_mutex);
        std::uint64_t &issued = m_connections[c].issued;
        issued = std::max(issued, sequence);
    }

    // A wait for `sequence` on `c` that found no reply in; true when it is a new round trip.
    bool waiting(xcb_connection_t *c, std::uint64_t sequence)
    {
        std::lock_guard lock(m_mutex);
        Connection &connection = m_connections[c];
        const bool fresh = sequence > connection.frontier;
        // Everything sent so far goes out with this wait.
        connection.frontier = std::max({connection.frontier, connection.issued, sequence});
        if (!fresh || connection.harness)
            return false;
        ++m_count;
        if (m_tracing) {
            Trace trace;
            trace.thread = gettid();
            trace.connection = c;
            trace.depth = ::backtrace(trace.frames.data(), int(trace.frames.size()));
            m_traces.push_back(trace);
        }
        return true;
    }

    void excludeConnection(xcb_connection_t *c)
    {
        std::lock_guard lock(m_mutex);
        m_connections[c].harness = true;
    }

    long count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

    // Prints the traces of the waits counted since the last call (tracing only).
    void printTraces(const char *label)
    {
        std::vector<Trace> traces;
        {
            std::lock_guard lock(m_mutex);
            traces.swap(m_traces);
        }
        if (!m_tracing)
            return;
        std::fprintf(stderr, "== %s: %zu round trips\n", label, traces.size());
        for (const Trace &trace : traces) {
            std::fprintf(stderr, "-- thread %d connection %p\n", trace.thread, static_cast<void *>(trace.connection));
            ::backtrace_symbols_fd(trace.frames.data(), trace.depth, 2);
        }
    }

private:
    struct Connection {
        std::uint64_t issued = 0;
        std::uint64_t frontier = 0;
        bool harness = false;
    };
    struct Trace {
        pid_t thread = 0;
        xcb_connection_t *connection = nullptr;
        std::array<void *, 24> frames{};
        int depth = 0;
    };

    std::mutex m_mutex;
    std::unordered_map<xcb_connection_t *, Connection> m_connections;
    long m_count = 0;
    const bool m_tracing = qEnvironmentVariableIntValue("VORAZAR_TRIP_TRACE") != 0;
    std::vector<Trace> m_traces;
};

TripCounter &tripCounter()
{
    static TripCounter counter;
    return counter;
}

template <typename Function>
Function realFunction(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" unsigned int xcb_send_request(xcb_connection_t *c, int flags, struct iovec *vector,
                                         const xcb_protocol_request_t *request)
{
    using Send = unsigned int (*)(xcb_connection_t *, int, struct iovec *, const xcb_protocol_request_t *);
    static const auto real = realFunction<Send>("xcb_send_request");
    const unsigned int sequence = real(c, flags, vector, request);
    tripCounter().sent(c, sequence);
    return sequence;
}

extern "C" std::uint64_t xcb_send_request64(xcb_connection_t *c, int flags, struct iovec *vector,
                                            const xcb_protocol_request_t *request)
{
    using Send = std::uint64_t (*)(xcb_connection_t *, int, struct iovec *, const xcb_protocol_request_t *);
    static const auto real = realFunction<Send>("xcb_send_request64");
    const std::uint64_t sequence = real(c, flags, vector, request);
    tripCounter().sent(c, sequence);
    return sequence;
}

extern "C" unsigned int xcb_send_request_with_fds(xcb_connection_t *c, int flags, struct iovec *vector,
                                                  const xcb_protocol_request_t *request, unsigned int count, int *fds)
{
    using Send =
        unsigned int (*)(xcb_connection_t *, int, struct iovec *, const xcb_protocol_request_t *, unsigned int, int *);
    static const auto real = realFunction<Send>("xcb_send_request_with_fds");
    const unsigned int sequence = real(c, flags, vector, request, count, fds);
    tripCounter().sent(c, sequence);
    return sequence;
}

extern "C" std::uint64_t xcb_send_request_with_fds64(xcb_connection_t *c, int flags, struct iovec *vector,
                                                     const xcb_protocol_request_t *request, unsigned int count,
                                                     int *fds)
{
    using Send =
        std::uint64_t (*)(xcb_connection_t *, int, struct iovec *, const xcb_protocol_request_t *, unsigned int, int *);
    static const auto real = realFunction<Send>("xcb_send_request_with_fds64");
    const std::uint64_t sequence = real(c, flags, vector, request, count, fds);
    tripCounter().sent(c, sequence);
    return sequence;
}

// Every xcb reply function ends here; a reply already read is handed back without waiting.
extern "C" void *xcb_wait_for_reply(xcb_connection_t *c, unsigned int request, xcb_generic_error_t **e)
{
    using Wait = void *(*)(xcb_connection_t *, unsigned int, xcb_generic_error_t **);
    static const auto real = realFunction<Wait>("xcb_wait_for_reply");
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (xcb_poll_for_reply(c, request, &reply, &error)) {
        if (e)
            *e = error;
        else
            std::free(error);
        return reply;
    }
    tripCounter().waiting(c, request);
    return real(c, request, e);
}

// A checked request's outcome: a wait unless a later reply has come in already.
extern "C" xcb_generic_error_t *xcb_request_check(xcb_connection_t *c, xcb_void_cookie_t cookie)
{
    using Check = xcb_generic_error_t *(*)(xcb_connection_t *, xcb_void_cookie_t);
    static const auto real = realFunction<Check>("xcb_request_check");
    tripCounter().waiting(c, cookie.sequence);
    return real(c, cookie);
}

namespace {

using Clock = std::chrono::steady_clock;

// The peer's bindings to the left and the right half.
constexpr std::uint16_t peerLeftKey = moveResizeToF9Key;
constexpr std::uint16_t peerRightKey = moveResizeToF10Key;
// The 1 ms our write sequence waits before each write into the window; the net ratio leaves it out.
constexpr double writePauseSeconds = 0.001;

struct Press {
    double seconds = 0;
    long roundTrips = 0;
};

// A client's top-level (the window manager's frame) watched on a connection of its own: each
// ConfigureNotify tells where the frame now is, so the watcher learns it without asking the
// server. Asking on every turn of a loop that never slept cost our path three round trips a
// turn, which the window manager's own binding never paid, and kept a processor busy.
class FrameWatch {
public:
    bool open(const QString &displayName, xcb_window_t client)
    {
        auto connected = X11Connection::connect(displayName);
        if (!connected)
            return false;
        m_connection = std::move(*connected);
        X11Connection &x = *m_connection;
        tripCounter().excludeConnection(x.xcb());
        m_topLevel = client;
        for (;;) {
            auto tree = x.reply(xcb_query_tree(x.xcb(), m_topLevel), xcb_query_tree_reply);
            if (!tree)
                return false;
            if ((*tree)->parent == x.root())
                break;
            m_topLevel = (*tree)->parent;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x.xcb(), m_topLevel, XCB_CW_EVENT_MASK, &mask);
        return x.sync().has_value();
    }

    int fileDescriptor() const { return m_connection->fileDescriptor(); }

    // The outer frame the last ConfigureNotify in told; nothing when none came since last asked.
    std::optional<Rect> told()
    {
        std::optional<Rect> frame;
        while (X11Event event = m_connection->pollEvent()) {
            if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
                continue;
            const auto &configured = reinterpret_cast<const xcb_configure_notify_event_t &>(*event);
            if (configured.window != m_topLevel)
                continue;
            const double border = configured.border_width;
            frame = Rect{double(configured.x), double(configured.y), configured.width + 2 * border,
                         configured.height + 2 * border};
        }
        return frame;
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    xcb_window_t m_topLevel = XCB_WINDOW_NONE;
};

// Runs `send`, then runs the event loop (dispatching `keys` and the application) for at most five
// seconds, until the frame is at `target`, as `watch` tells it or, should its events not say so,
// as `frame` reads it every five milliseconds: the press's time. With `completedAt` (the round
// trip count when the press's action reported its completion, once it has), the loop also runs
// until then, however early the frame shows: the press's round trips are those of all its work,
// from the key event through the write, its check and the completion report. The loop sleeps
// while nothing happens, so the watcher takes no processor from the window manager, the server
// or the path.
std::optional<Press> pressUntilFrame(X11Connection &connection, BenchKeyboard &keys, FrameWatch &watch,
                                     const std::function<Rect()> &frame, const Rect &target,
                                     const std::function<void()> &send,
                                     const std::function<std::optional<long>()> &completedAt = {})
{
    (void)watch.told(); // what came before the press
    tripCounter().printTraces("before the press");
    const long before = tripCounter().count();
    const auto sent = Clock::now();
    send();
    connection.flush();
    const auto deadline = sent + std::chrono::seconds(5);
    std::optional<double> seconds;
    bool quitting = false;
    // Inside a running event loop, as in the application: what the backend keeps for one turn
    // of the loop is kept here too.
    QEventLoop loop;
    QSocketNotifier told(watch.fileDescriptor(), QSocketNotifier::Read);
    QTimer check;
    check.setInterval(5);
    const auto evaluate = [&](bool read) {
        if (quitting)
            return;
        keys.pump->dispatchPending();
        if (!seconds) {
            bool there = false;
            if (const auto frameTold = watch.told())
                there = *frameTold == target;
            else if (read)
                there = frame() == target;
            if (there)
                seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        }
        if ((seconds && (!completedAt || completedAt())) || Clock::now() >= deadline) {
            quitting = true;
            loop.quit();
        }
    };
    QObject::connect(&told, &QSocketNotifier::activated, &loop, [&] { evaluate(false); });
    QObject::connect(&check, &QTimer::timeout, &loop, [&] { evaluate(true); });
    check.start();
    loop.exec();
    tripCounter().printTraces("the press");
    if (!seconds)
        return std::nullopt;
    if (!completedAt)
        return Press{*seconds, tripCounter().count() - before};
    const std::optional<long> completed = completedAt();
    if (!completed)
        return std::nullopt;
    return Press{*seconds, *completed - before};
}

class ShortcutDesktop {
public:
    static ShortcutDesktop *instance() { return sharedBenchDesktop<ShortcutDesktop>("ShortcutPlacementBench"); }

    ShortcutDesktop()
        : m_desktop(X11TestDesktopOptions{.windowManagerConfig = initialMoveResizeToConfig()})
    {
    }

    ~ShortcutDesktop()
    {
        m_service.reset();
        m_modifiers.reset();
        m_presence.reset();
        m_windowManagerWatch.reset();
        m_windows.close();
        m_keys.close();
        m_desktop.stop();
    }

    // Our shortcut: Control+Option and the arrow toward the half the window is not on.
    std::optional<Press> oursOnce()
    {
        const bool toLeft = !m_onLeft;
        xcb_connection_t *c = m_desktop.connection().xcb();
        fakeKey(c, XCB_KEY_PRESS, m_half.control);
        fakeKey(c, XCB_KEY_PRESS, m_half.alt);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        const auto press = measure(toLeft ? m_left : m_right, toLeft ? m_half.left : m_half.right, true);
        fakeKey(c, XCB_KEY_RELEASE, m_half.alt);
        fakeKey(c, XCB_KEY_RELEASE, m_half.control);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        settle();
        return press;
    }

    // The peer's binding toward the half the window is not on.
    std::optional<Press> peerOnce()
    {
        const bool toLeft = !m_onLeft;
        const auto press = measure(toLeft ? m_left : m_right, toLeft ? m_peerLeft : m_peerRight, false);
        settle();
        return press;
    }

    bool start()
    {
        if (auto started = m_desktop.start(); !started) {
            qWarning("%s", qPrintable(started.error()));
            return false;
        }
        tripCounter().excludeConnection(m_desktop.connection().xcb());
        // An xterm stands in for the xlogo: the harness finds a client's window by the
        // _NET_WM_PID it sets, which xlogo does not, and openbox's binding acts on the focused
        // window, which an xclock never is.
        auto logo = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x20+400+200")});
        if (!logo) {
            qWarning("%s", qPrintable(logo.error()));
            return false;
        }
        m_logo = *logo;
        if (!m_watch.open(m_desktop.displayName(), m_logo.window) || !m_keys.open(m_desktop.displayName(), true))
            return false;

        m_preferences.masterEnabled = true;
        m_preferences.windowAnimationsEnabled = false;
        useHalfShortcuts(m_preferences);
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler,
                            {.withExecutor = true,
                             .onTransitionCompleted = [this](const WindowTransitionReport &) { ++m_reports; }}))
            return false;
        // What the application has beside the key path: the window manager's notice on a watch
        // of its own connection, told of each key; and the guide's keycaps, whose keyboard
        // state was followed once (a guide shown, then closed).
        auto watchConnection = X11Connection::connect(m_desktop.displayName());
        if (!watchConnection)
            return false;
        m_windowManagerWatch =
            std::make_unique<X11DesktopWindowManager>(std::move(*watchConnection), X11DesktopWindowManager::Reader());
        m_presence =
            std::make_unique<WindowManagerPresenceNotice>(m_windowManagerWatch.get(), m_scheduler, m_notifications);
        m_presence->followPlacements(m_windows.service->placementRefused, m_windows.service->placementCarriedOut,
                                     m_windows.service->placementLandedLate);
        m_modifiers = std::make_unique<X11ModifierState>(*m_keys.connection, *m_keys.pump);
        if (const auto guide = m_modifiers->addMonitor(Platform::ModifierMonitorScope::global, [](std::uint64_t) {}))
            m_modifiers->removeMonitor(*guide);
        m_service = std::make_unique<HotKeyService>(
            m_preferences, m_notifications, *m_keys.hotKeys, m_scheduler, [this](WindowAction action) {
                m_presence->keyPressed();
                m_windows.service->perform(action, WindowTransitionFallbackMode::immediateAX, [this](bool succeeded) {
                    m_completedAt = tripCounter().count();
                    if (!succeeded)
                        m_presence->notCarriedOut();
                });
            });
        m_service->start();
        const auto half = m_keys.halfShortcutKeys();
        const auto peerLeft = m_keys.layout->keycode(peerLeftKey), peerRight = m_keys.layout->keycode(peerRightKey);
        if (!half || !peerLeft || !peerRight) {
            qWarning("a key has no keycode");
            return false;
        }
        m_half = *half;
        m_peerLeft = *peerLeft;
        m_peerRight = *peerRight;

        // Learn both halves from our own shortcut, then give the peer the same frames.
        m_left = m_right = Rect::null();
        m_onLeft = false;
        for (Rect *half : {&m_left, &m_right}) {
            const int reports = m_reports;
            xcb_connection_t *c = m_desktop.connection().xcb();
            fakeKey(c, XCB_KEY_PRESS, m_half.control);
            fakeKey(c, XCB_KEY_PRESS, m_half.alt);
            fakeKey(c, XCB_KEY_PRESS, half == &m_left ? m_half.left : m_half.right);
            fakeKey(c, XCB_KEY_RELEASE, half == &m_left ? m_half.left : m_half.right);
            fakeKey(c, XCB_KEY_RELEASE, m_half.alt);
            fakeKey(c, XCB_KEY_RELEASE, m_half.control);
            m_desktop.connection().flush();
            if (!m_keys.spinUntil([&] { return m_reports > reports; })) {
                qWarning("the shortcut placed nothing: %s", qPrintable(m_desktop.describeWindows()));
                return false;
            }
            *half = frame();
            m_onLeft = half == &m_left;
        }
        if (m_left == m_right || !bindMoveResizeTo(m_desktop, m_left, m_right))
            return false;
        if (peerOnce() && peerOnce())
            return true;
        qWarning("openbox did not move the xterm to %s and %s: %s", qPrintable(toString(m_left)),
                 qPrintable(toString(m_right)), qPrintable(m_desktop.describeWindows()));
        return false;
    }

private:
    // Sends `key`, then watches the server until the outer frame is `target` and, for `ours`,
    // until our action reports its completion.
    std::optional<Press> measure(const Rect &target, std::uint8_t key, bool ours)
    {
        xcb_connection_t *c = m_desktop.connection().xcb();
        m_completedAt.reset();
        const auto press = pressUntilFrame(
            m_desktop.connection(), m_keys, m_watch, [this] { return frame(); }, target,
            [&] { fakeKey(c, XCB_KEY_PRESS, key); },
            ours ? std::function<std::optional<long>()>([this] { return m_completedAt; }) : nullptr);
        fakeKey(c, XCB_KEY_RELEASE, key);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        if (press)
            m_onLeft = target == m_left;
        return press;
    }

    // Lets the run that placed the window finish its checks before the next press.
    void settle() { m_keys.spinFor(150); }

    Rect frame() { return outerFrame(m_desktop.connection(), m_logo.window); }

    X11TestDesktop m_desktop;
    X11TestClient m_logo;
    FrameWatch m_watch;
    BenchKeyboard m_keys;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    BenchWindowService m_windows;
    std::unique_ptr<X11DesktopWindowManager> m_windowManagerWatch;
    std::unique_ptr<WindowManagerPresenceNotice> m_presence;
    std::unique_ptr<X11ModifierState> m_modifiers;
    std::unique_ptr<HotKeyService> m_service;
    BenchKeyboard::HalfShortcutKeys m_half;
    std::uint8_t m_peerLeft = 0, m_peerRight = 0;
    Rect m_left, m_right;
    bool m_onLeft = false;
    int m_reports = 0;
    std::optional<long> m_completedAt;
};

// Both sides in one run, so they see the same server; the ratios are printed after the run.
void BM_ShortcutAgainstOpenboxMoveResizeTo(benchmark::State &state)
{
    ShortcutDesktop *desktop = ShortcutDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    std::vector<double> ours, peer, trips;
    for (auto _ : state) {
        const auto mine = desktop->oursOnce();
        const auto theirs = desktop->peerOnce();
        if (!mine || !theirs) {
            state.SkipWithError("a press did not place the window");
            return;
        }
        ours.push_back(mine->seconds);
        peer.push_back(theirs->seconds);
        trips.push_back(double(mine->roundTrips));
    }
    const double oursMedian = median(ours), peerMedian = median(peer);
    state.counters["ours_median_ms"] = 1000 * oursMedian;
    state.counters["openbox_median_ms"] = 1000 * peerMedian;
    state.counters["ratio"] = oursMedian / peerMedian;
    state.counters["ratio_net_of_pause"] = (oursMedian - writePauseSeconds) / peerMedian;
    state.counters["round_trips_per_press"] = median(trips);
}

BENCHMARK(BM_ShortcutAgainstOpenboxMoveResizeTo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// Our shortcut and the window manager's own _NET_MOVERESIZE_WINDOW on one desktop of `kind`.
class MoveResizeDesktop {
public:
    // The keys of the half shortcuts here: J and K (key positions 38 and 40) with Control+Option.
    static constexpr std::uint16_t leftKey = 38, rightKey = 40;

    static MoveResizeDesktop *instance(X11WindowManager kind)
    {
        // One application for the program: the other benchmark's desktop may have made it.
        static int argc = 1;
        static char name[] = "ShortcutPlacementBench";
        static char *argv[] = {name, nullptr};
        static std::unique_ptr<QCoreApplication> application =
            QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
        static std::map<X11WindowManager, std::unique_ptr<MoveResizeDesktop>> desktops;
        auto &slot = desktops[kind];
        if (!slot) {
            slot = std::make_unique<MoveResizeDesktop>(kind);
            if (!slot->start())
                slot.reset();
        }
        return slot.get();
    }

    explicit MoveResizeDesktop(X11WindowManager kind)
        : m_desktop(X11TestDesktopOptions{.windowManagerKind = kind})
    {
    }

    ~MoveResizeDesktop()
    {
        m_service.reset();
        m_windows.close();
        m_keys.close();
        m_desktop.stop();
    }

    std::optional<Press> oursOnce()
    {
        const bool toLeft = !m_onLeft;
        xcb_connection_t *c = m_desktop.connection().xcb();
        fakeKey(c, XCB_KEY_PRESS, m_control);
        fakeKey(c, XCB_KEY_PRESS, m_alt);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        const auto press = measure(
            toLeft ? m_left : m_right,
            [&] {
                fakeKey(c, XCB_KEY_PRESS, toLeft ? m_leftKey : m_rightKey);
                fakeKey(c, XCB_KEY_RELEASE, toLeft ? m_leftKey : m_rightKey);
            },
            true);
        fakeKey(c, XCB_KEY_RELEASE, m_alt);
        fakeKey(c, XCB_KEY_RELEASE, m_control);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        m_keys.spinFor(150);
        return press;
    }

    // The window manager alone: one _NET_MOVERESIZE_WINDOW to the other half's frame.
    std::optional<Press> windowManagerOnce()
    {
        const bool toLeft = !m_onLeft;
        const Rect &target = toLeft ? m_left : m_right;
        X11StateReader reader(m_desktop.connection(), m_extensions);
        const X11WindowState window = reader.readWindow(m_window.window, X11WindowField::geometry);
        const Size client{
            target.width() - window.frameExtents.left - window.frameExtents.right - 2 * window.borderWidth,
            target.height() - window.frameExtents.top - window.frameExtents.bottom - 2 * window.borderWidth};
        const auto press = measure(
            target, [&] { X11Requests::moveResize(m_desktop.connection(), m_window.window, target.origin, client); },
            false);
        m_keys.spinFor(150);
        return press;
    }

    bool start()
    {
        if (auto started = m_desktop.start(); !started) {
            qWarning("%s", qPrintable(started.error()));
            return false;
        }
        tripCounter().excludeConnection(m_desktop.connection().xcb());
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x20+400+200")});
        if (!term) {
            qWarning("%s", qPrintable(term.error()));
            return false;
        }
        m_window = *term;
        m_extensions = X11Extensions::probe(m_desktop.connection());
        if (!m_watch.open(m_desktop.displayName(), m_window.window) || !m_keys.open(m_desktop.displayName(), true))
            return false;
        m_preferences.masterEnabled = true;
        m_preferences.windowAnimationsEnabled = false;
        m_preferences.cycleSplitWidthsWithArrowShortcuts = false;
        const std::uint64_t controlOption = ModifierFlag::control | ModifierFlag::option;
        m_preferences.shortcuts = WindowActionShortcuts{{WindowAction::leftHalf, {leftKey, controlOption}},
                                                        {WindowAction::rightHalf, {rightKey, controlOption}}};
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler,
                            {.withExecutor = true,
                             .onTransitionCompleted = [this](const WindowTransitionReport &) { ++m_reports; }}))
            return false;
        m_service = std::make_unique<HotKeyService>(
            m_preferences, m_notifications, *m_keys.hotKeys, m_scheduler, [this](WindowAction action) {
                m_windows.service->perform(action, WindowTransitionFallbackMode::immediateAX,
                                           [this](bool) { m_completedAt = tripCounter().count(); });
            });
        m_service->start();
        if (m_service->actionsByID().size() != 2) {
            qWarning("the window manager holds a half shortcut");
            return false;
        }
        const auto control = m_keys.layout->keycode(59), alt = m_keys.layout->keycode(58);
        const auto left = m_keys.layout->keycode(leftKey), right = m_keys.layout->keycode(rightKey);
        if (!control || !alt || !left || !right) {
            qWarning("a key has no keycode");
            return false;
        }
        m_control = *control;
        m_alt = *alt;
        m_leftKey = *left;
        m_rightKey = *right;
        // Learn both halves from our own shortcut.
        m_left = m_right = Rect::null();
        m_onLeft = false;
        for (Rect *half : {&m_left, &m_right}) {
            const int reports = m_reports;
            xcb_connection_t *c = m_desktop.connection().xcb();
            const std::uint8_t key = half == &m_left ? m_leftKey : m_rightKey;
            for (const std::uint8_t down : {m_control, m_alt, key})
                fakeKey(c, XCB_KEY_PRESS, down);
            for (const std::uint8_t up : {key, m_alt, m_control})
                fakeKey(c, XCB_KEY_RELEASE, up);
            m_desktop.connection().flush();
            if (!m_keys.spinUntil([&] { return m_reports > reports; })) {
                qWarning("the shortcut placed nothing: %s", qPrintable(m_desktop.describeWindows()));
                return false;
            }
            *half = frame();
            m_onLeft = half == &m_left;
        }
        return m_left != m_right && windowManagerOnce() && windowManagerOnce();
    }

private:
    // `ours`: also until our action reports its completion.
    std::optional<Press> measure(const Rect &target, const std::function<void()> &send, bool ours)
    {
        m_completedAt.reset();
        const auto press = pressUntilFrame(
            m_desktop.connection(), m_keys, m_watch, [this] { return frame(); }, target, send,
            ours ? std::function<std::optional<long>()>([this] { return m_completedAt; }) : nullptr);
        if (press)
            m_onLeft = target == m_left;
        return press;
    }

    Rect frame() { return outerFrame(m_desktop.connection(), m_window.window); }

    X11TestDesktop m_desktop;
    X11TestClient m_window;
    FrameWatch m_watch;
    X11Extensions m_extensions;
    BenchKeyboard m_keys;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    BenchWindowService m_windows;
    std::unique_ptr<HotKeyService> m_service;
    std::uint8_t m_control = 0, m_alt = 0, m_leftKey = 0, m_rightKey = 0;
    Rect m_left, m_right;
    bool m_onLeft = false;
    int m_reports = 0;
    std::optional<long> m_completedAt;
};

// Argument: 0 openbox, 1 xfwm4. Both run in one program, so they see the same machine.
void BM_ShortcutAgainstMoveResizeWindow(benchmark::State &state)
{
    const X11WindowManager kind = state.range(0) == 0 ? X11WindowManager::openbox : X11WindowManager::xfwm4;
    state.SetLabel(toString(kind).toStdString());
    MoveResizeDesktop *desktop = MoveResizeDesktop::instance(kind);
    if (!desktop) {
        state.SkipWithError("no X test desktop with this window manager (see the log)");
        return;
    }
    std::vector<double> ours, theirs, trips;
    for (auto _ : state) {
        const auto mine = desktop->oursOnce();
        const auto own = desktop->windowManagerOnce();
        if (!mine || !own) {
            state.SkipWithError("a press or a request did not place the window");
            return;
        }
        ours.push_back(mine->seconds);
        theirs.push_back(own->seconds);
        trips.push_back(double(mine->roundTrips));
    }
    const double oursMedian = median(ours), theirMedian = median(theirs);
    state.counters["ours_median_ms"] = 1000 * oursMedian;
    state.counters["wm_moveresize_median_ms"] = 1000 * theirMedian;
    state.counters["ratio"] = oursMedian / theirMedian;
    state.counters["round_trips_per_press"] = median(trips);
}

BENCHMARK(BM_ShortcutAgainstMoveResizeWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

} // namespace
