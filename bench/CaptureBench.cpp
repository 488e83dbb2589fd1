// Stills on a real X server (Xvfb with openbox): an xterm window at 700×880, the 1440×900
// display, each through MIT-SHM and through plain GetImage; beside them, in the same run, the
// peers: `xwd -root` (a whole other process, for scale) and a memcpy of as many bytes into a
// fresh buffer, the floor any still must pay. Then a display still that excludes the xterm with
// 30 windows mapped against the plain root still, a 194×132 thumbnail and a 30-window listing.
// The floor any X client pays for the same pixels: one raw xcb_shm_get_image of the same area
// into a segment attached beforehand (the xterm's frame pixmap named once, the root's area).
// The MIT-SHM stills are timed twice: with the event loop turning without sleep while the still
// runs (a thread busy on a core beside the worker and the server), and with it asleep until the
// answer's event arrives, as the application's loop waits. The ratios are printed at the end.

#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "x11/X11TestDesktop.h"

#include "BenchAwait.h"
#include "BenchDesktop.h"
#include "BenchMedians.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Vorazar;
using Platform::ContentFilter;

namespace {

// Takes screen stills of one test desktop by several routes and compares their median times.
// CaptureDesktop owns that desktop, two capture sessions and the last listing, from which the
// benchmarks take a window or display entry to build a filter and, with canvasFor, a canvas.
// Stills that go through a session are timed by runStills; the direct, raw, xwd and memcpy
// benchmarks run loops of their own. Samples are in seconds, and their median is recorded under a
// name that main later pairs into ratios. Clocks mapped for the thirty-window runs stay, so
// benchmarks that run after them see a fuller desktop.
class CaptureDesktop {
public:
    static CaptureDesktop *instance() { return sharedBenchDesktop<CaptureDesktop>("CaptureBench"); }

    // The captures are clients of the desktop's X server, so they stop before it does. A slot is
    // still null when start() returned early, hence the test.
    ~CaptureDesktop()
    {
        for (auto &capture : m_captures)
            if (capture)
                capture->stop();
        m_desktop.stop();
    }

    bool start()
    {
        auto started = m_desktop.start();
        if (!started)
            return fail(started.error());
        // 700×880 outer frame: the client asks for a little less, openbox adds its decoration.
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("115x66+10+10")});
        if (!term)
            return fail(term.error());
        m_xterm = *term;
        // The index doubles as the useSharedMemory flag: slot 0 uses plain GetImage and slot 1
        // MIT-SHM, and capture(bool) relies on that order. Both slots are given the same
        // exclusions object.
        for (int shm = 0; shm < 2; ++shm) {
            m_captures[shm] = std::make_unique<X11ScreenCapture>(
                X11ScreenCapture::Options{.displayName = m_desktop.displayName(), .useSharedMemory = shm == 1},
                &m_exclusions);
            if (!m_captures[shm]->start() || !m_captures[shm]->isAvailable())
                return fail(QStringLiteral("no Composite on the test server"));
        }
        return refreshListing();
    }

    // Maps clocks until 30 windows are listed (the xterm among them).
    bool mapThirtyWindows()
    {
        // Starts one clock per pass and lists again, so the count is what the capture reports and
        // not what was launched. The count also picks a cell in a grid ten wide: n = 12 gives x =
        // 40 + 2 × 120 = 280 and y = 40 + 1 × 200 = 240. Once 30 are listed, a further call does
        // nothing.
        while (m_listing.windows.size() < 30) {
            const int n = int(m_listing.windows.size());
            auto clock = m_desktop.startXclock({double(40 + (n % 10) * 120), double(40 + (n / 10) * 200), 100, 100});
            if (!clock)
                return fail(clock.error());
            if (!refreshListing())
                return false;
        }
        return true;
    }

    bool refreshListing()
    {
        // The outer optional is empty when no answer came, the inner value when the answer was a
        // failure. In both cases the previous listing is kept.
        auto content = await(m_captures[1]->shareableContent({}));
        if (!content || !content->has_value())
            return fail(QStringLiteral("no listing"));
        m_listing = **content;
        return true;
    }

    std::optional<Platform::ShareableWindow> xtermEntry() const
    {
        // Searches the stored listing and does not ask the server, so the frame is the one seen by
        // the last refreshListing(). The entry is a copy and outlives a later refresh.
        for (const auto &window : m_listing.windows)
            if (window.windowID == m_xterm.window)
                return window;
        return std::nullopt;
    }

    X11ScreenCapture &capture(bool sharedMemory) { return *m_captures[sharedMemory ? 1 : 0]; }
    const Platform::ShareableContent &listing() const { return m_listing; }
    QString displayName() const { return m_desktop.displayName(); }
    QString error() const { return m_error; }

private:
    bool fail(const QString &message)
    {
        m_error = message;
        std::fprintf(stderr, "CaptureBench: %s\n", qPrintable(message));
        return false;
    }

    X11TestDesktop m_desktop;
    Platform::CaptureExclusions m_exclusions;
    X11TestClient m_xterm;
    std::unique_ptr<X11ScreenCapture> m_captures[2];
    Platform::ShareableContent m_listing;
    QString m_error;
};

// Without a width the canvas has the content's own size, fractions cut off, and no scaling: a 700
// × 880 frame gives 700 × 880. With a width, as for the 194 × 132 thumbnail, scalesToFit is set.
// Width and height fall back separately, but scaling follows the width alone.
Platform::StreamConfiguration canvasFor(const Rect &content, int width = 0, int height = 0)
{
    Platform::StreamConfiguration configuration;
    configuration.width = width > 0 ? width : int(content.width());
    configuration.height = height > 0 ? height : int(content.height());
    configuration.scalesToFit = width > 0;
    return configuration;
}

// The task's result, the event loop asleep until an event comes (the answer's, or ten seconds'
// timeout: none then).
template <typename T>
std::optional<T> awaitSleeping(QCoro::Task<T> task)
{
    struct Wait {
        std::optional<T> result;
        QEventLoop *loop = nullptr;
    };
    // Shared with the coroutine below, because after a timeout this function returns while the
    // task may still be pending. A late answer is then written to memory that is still alive.
    auto wait = std::make_shared<Wait>();
    // The lambda captures nothing and takes its inputs as parameters: parameters live in the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    [](QCoro::Task<T> task, std::shared_ptr<Wait> wait) -> QCoro::Task<> {
        wait->result.emplace(co_await std::move(task));
        if (wait->loop)
            wait->loop->quit();
    }(std::move(task), wait);
    // A task that finished without suspending has already set the result. Entering the loop then
    // would sleep until the timeout, as no quit would follow.
    if (!wait->result) {
        QEventLoop loop;
        // Set before exec() so the coroutine can quit the loop, and cleared afterwards so a late
        // answer does not touch a loop that is gone. The timer has the loop as its context and is
        // dropped with it.
        wait->loop = &loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        wait->loop = nullptr;
    }
    return std::move(wait->result);
}

enum class Wait { turning, asleep };

// Times one still per iteration; fails the benchmark when a still fails.
void runStills(benchmark::State &state, const std::string &name, X11ScreenCapture &capture, const ContentFilter &filter,
               const Platform::StreamConfiguration &configuration, Wait wait = Wait::turning)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto still = capture.captureImage(filter, configuration, Platform::CapturePriority::userInitiated, {});
        auto image = wait == Wait::asleep ? awaitSleeping(std::move(still)) : await(std::move(still));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A still can fail in three ways: no answer, an answer that is an error, or a null image.
        // The return skips recordMedian, so a failed run records no median under this name.
        if (!image || !image->has_value() || (*image)->isNull()) {
            state.SkipWithError("the still failed");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian(name, std::move(samples));
}

// Returns null after marking the benchmark as skipped; the caller must then return before it uses
// the desktop or enters its loop.
CaptureDesktop *desktopOrSkip(benchmark::State &state)
{
    CaptureDesktop *desktop = CaptureDesktop::instance();
    if (!desktop)
        state.SkipWithError("no X test desktop (needs Xvfb, openbox, xterm, xclock)");
    return desktop;
}

// The canvas is as large as the listed frame, so no scaling enters the time. The counters report
// the frame's real size, since openbox's decoration decides how close it comes to 700 × 880.
void BM_XtermStill(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    const auto term = desktop->xtermEntry();
    if (!term) {
        state.SkipWithError("the xterm is not listed");
        return;
    }
    const bool shm = state.range(0) == 1;
    state.counters["width"] = term->frame.width();
    state.counters["height"] = term->frame.height();
    runStills(state, shm ? "xterm_shm" : "xterm_plain", desktop->capture(shm),
              ContentFilter::desktopIndependentWindow(*term, 1), canvasFor(term->frame));
}
BENCHMARK(BM_XtermStill)
    ->ArgName("shm")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The MIT-SHM stills with the loop asleep while they run.
void BM_StillLoopAsleep(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    const bool window = state.range(0) == 1;
    const auto term = desktop->xtermEntry();
    // Checks the entry this run needs: the xterm for argument 1, a display for argument 0. The
    // uses of *term and first() below depend on it.
    if (window ? !term : desktop->listing().displays.isEmpty()) {
        state.SkipWithError("the xterm or the display is not listed");
        return;
    }
    if (window) {
        runStills(state, "xterm_shm_asleep", desktop->capture(true), ContentFilter::desktopIndependentWindow(*term, 1),
                  canvasFor(term->frame), Wait::asleep);
        return;
    }
    const auto display = desktop->listing().displays.first();
    runStills(state, "display_shm_asleep", desktop->capture(true), ContentFilter::displayExcludingWindows(display, {}),
              canvasFor(display.frame), Wait::asleep);
}
BENCHMARK(BM_StillLoopAsleep)
    ->ArgName("window")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The same window still taken on the calling thread through a session of its own: the still
// without the worker's hops.
void BM_XtermStillDirect(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    const auto term = desktop->xtermEntry();
    // Opened before the loop, so connecting is not timed. Its capture() hands back the image
    // itself and not a task, so there is nothing to await.
    auto stills = X11DisplayStills::open(desktop->displayName());
    if (!term || !stills) {
        state.SkipWithError("no xterm or no connection");
        return;
    }
    const auto filter = ContentFilter::desktopIndependentWindow(*term, 1);
    const auto configuration = canvasFor(term->frame);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto image = stills->capture(filter, configuration);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!image || image->isNull()) {
            state.SkipWithError("the still failed");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("xterm_direct", std::move(samples));
}
BENCHMARK(BM_XtermStillDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_DisplayStill(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop || desktop->listing().displays.isEmpty()) {
        if (desktop)
            state.SkipWithError("no display listed");
        return;
    }
    const auto display = desktop->listing().displays.first();
    const bool shm = state.range(0) == 1;
    runStills(state, shm ? "display_shm" : "display_plain", desktop->capture(shm),
              ContentFilter::displayExcludingWindows(display, {}), canvasFor(display.frame));
}
BENCHMARK(BM_DisplayStill)
    ->ArgName("shm")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The floor: copying as many bytes as a still holds into a fresh buffer.
void BM_MemcpyFloor(benchmark::State &state)
{
    // Four bytes a pixel: 700 × 880 makes 2,464,000 bytes and 1440 × 900 makes 5,184,000.
    const std::size_t bytes = std::size_t(state.range(0)) * std::size_t(state.range(1)) * 4;
    std::vector<char> source(bytes, 7);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        // new char[] leaves the buffer unwritten, so the copy also pays for first touching
        // whatever fresh pages the allocator hands out. The buffer is freed at the end of the
        // iteration, after the clock has stopped.
        std::unique_ptr<char[]> target(new char[bytes]);
        std::memcpy(target.get(), source.data(), bytes);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    // The width alone tells the two argument pairs apart, so a further size would need a name of
    // its own here.
    recordMedian(state.range(0) == 1440 ? "memcpy_display" : "memcpy_xterm", std::move(samples));
}
BENCHMARK(BM_MemcpyFloor)
    ->Args({700, 880})
    ->Args({1440, 900})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The floor: one xcb_shm_get_image of the still's area into a segment attached before timing,
// on a connection of the benchmark's own: the xterm's frame (its pixmap named once), or the
// display's area of the root.
void BM_RawShmFloor(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    const bool window = state.range(0) == 1;
    auto opened = X11Connection::connect(desktop->displayName());
    if (!opened) {
        state.SkipWithError("no connection");
        return;
    }
    X11Connection &x = **opened;
    xcb_connection_t *c = x.xcb();
    // These defaults suit the root. The window run switches to the pixmap and keeps left and top
    // at 0, because a pixmap's coordinates start at its own corner.
    xcb_drawable_t drawable = x.root();
    int left = 0, top = 0, width = 0, height = 0;
    xcb_pixmap_t pixmap = XCB_NONE;
    if (window) {
        const auto term = desktop->xtermEntry();
        if (!term) {
            state.SkipWithError("the xterm is not listed");
            return;
        }
        xcb_window_t frame = term->windowID;
        // Climbs from the client window to its ancestor directly under the root, which is the
        // window manager's frame. With client, frame and root that is one step up, and the second
        // pass breaks. The walk is bounded at 16 passes, and a failed reply ends it at the window
        // reached so far.
        for (int depth = 0; depth < 16; ++depth) {
            auto tree = x.reply(xcb_query_tree(c, frame), xcb_query_tree_reply);
            if (!tree || (*tree)->parent == x.root())
                break;
            frame = (*tree)->parent;
        }
        auto geometry = x.reply(xcb_get_geometry(c, frame), xcb_get_geometry_reply);
        if (!geometry) {
            state.SkipWithError("no frame geometry");
            return;
        }
        // A window's pixmap can be named only while the window is redirected. In automatic mode
        // the server keeps painting the window to the screen, and several clients may hold that
        // mode at once, unlike manual mode.
        xcb_composite_redirect_subwindows(c, x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        pixmap = xcb_generate_id(c);
        if (!x.check(xcb_composite_name_window_pixmap_checked(c, frame, pixmap))) {
            state.SkipWithError("no frame pixmap");
            return;
        }
        drawable = pixmap;
        // The named pixmap includes the border, which the geometry's width and height leave out: a
        // width of 700 with a border of 1 makes 702.
        width = (*geometry)->width + 2 * (*geometry)->border_width;
        height = (*geometry)->height + 2 * (*geometry)->border_width;
    } else {
        if (desktop->listing().displays.isEmpty()) {
            state.SkipWithError("no display listed");
            return;
        }
        const Rect frame = desktop->listing().displays.first().frame;
        left = int(frame.minX());
        top = int(frame.minY());
        width = int(frame.width());
        height = int(frame.height());
    }
    const std::size_t bytes = std::size_t(width) * height * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    // shmat reports failure as -1, not null. The same value stands for a failed shmget, so one
    // comparison below covers both.
    void *address = id < 0 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // The checked attach waits for the server's verdict, so a server that cannot reach the segment
    // shows up here and not in the timed loop. The final 0 asks for a writable attachment, as the
    // server stores the pixels there.
    const bool attached = address != reinterpret_cast<void *>(-1)
        && x.check(xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0)).has_value();
    // Marks the segment for removal once the attach attempts are over. The kernel keeps it until
    // the last side detaches, so it does not stay behind if the program ends early.
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        state.SkipWithError("no shared memory");
        return;
    }
    // Touches the pages beforehand, so that allocating them is not part of the first sample.
    std::memset(address, 0, bytes);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        // The mask ~0u selects all planes, and offset 0 puts the image at the segment's start. The
        // reply carries no pixels: they are already in the segment when it arrives, so waiting for
        // it times the whole transfer.
        auto reply = x.reply(xcb_shm_get_image(c, drawable, std::int16_t(left), std::int16_t(top), std::uint16_t(width),
                                               std::uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                             xcb_shm_get_image_reply);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Breaks instead of returning, because the segment and the pixmap still have to be
        // released below.
        if (!reply) {
            state.SkipWithError("xcb_shm_get_image failed");
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    xcb_shm_detach(c, segment);
    if (pixmap != XCB_NONE)
        xcb_free_pixmap(c, pixmap);
    x.flush();
    shmdt(address);
    recordMedian(window ? "raw_shm_xterm" : "raw_shm_display", std::move(samples));
}
BENCHMARK(BM_RawShmFloor)
    ->ArgName("window")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The peer program: `xwd -root` into /dev/null, process start included.
void BM_XwdRoot(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    // The child has to reach the test server, so DISPLAY is replaced in a copy of the environment
    // and the rest, such as PATH, is kept.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), desktop->displayName());
    std::vector<double> samples;
    for (auto _ : state) {
        QProcess xwd;
        xwd.setProcessEnvironment(environment);
        xwd.setStandardOutputFile(QProcess::nullDevice());
        const auto started = std::chrono::steady_clock::now();
        xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
        if (!xwd.waitForFinished(10000) || xwd.exitCode() != 0) {
            state.SkipWithError("xwd failed (is x11-apps installed?)");
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("xwd_root", std::move(samples));
}
BENCHMARK(BM_XwdRoot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// With 30 windows mapped: the plain root still, then one that leaves the xterm out (composed).
void BM_DisplayStillThirtyWindows(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    if (!desktop->mapThirtyWindows()) {
        state.SkipWithError("could not map 30 windows");
        return;
    }
    const auto display = desktop->listing().displays.first();
    const bool excluding = state.range(0) == 1;
    // Stays empty for the plain run, so both runs use the same kind of filter and canvas and
    // differ in this list alone.
    QList<std::uint32_t> excluded;
    if (excluding)
        if (const auto term = desktop->xtermEntry())
            excluded << term->windowID;
    runStills(state, excluding ? "display30_excluding" : "display30_plain", desktop->capture(true),
              ContentFilter::displayExcludingWindows(display, excluded), canvasFor(display.frame));
}
BENCHMARK(BM_DisplayStillThirtyWindows)
    ->ArgName("excluding")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The canvas is far smaller than the frame, 194 × 132 against about 700 × 880, so this time
// includes the scaling that the other xterm stills do without.
void BM_Thumbnail(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    const auto term = desktop->xtermEntry();
    if (!term) {
        state.SkipWithError("the xterm is not listed");
        return;
    }
    runStills(state, "thumbnail", desktop->capture(true), ContentFilter::desktopIndependentWindow(*term, 1),
              canvasFor(term->frame, 194, 132));
}
BENCHMARK(BM_Thumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Mapping happens before the loop and is not timed. The answers are checked and dropped, so the
// listing stored in CaptureDesktop stays as it was; the windows counter shows how many entries the
// last answer held.
void BM_Listing(benchmark::State &state)
{
    CaptureDesktop *desktop = desktopOrSkip(state);
    if (!desktop)
        return;
    if (!desktop->mapThirtyWindows()) {
        state.SkipWithError("could not map 30 windows");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto content = await(desktop->capture(true).shareableContent({}));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!content || !content->has_value()) {
            state.SkipWithError("the listing failed");
            return;
        }
        state.counters["windows"] = double((*content)->windows.size());
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("listing30", std::move(samples));
}
BENCHMARK(BM_Listing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

// Unknown flags end the program before a desktop is started, since the benchmarks ask for it when
// they run. The ratios come last because they need the recorded medians, and their names must
// match those given to recordMedian letter for letter.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nMedians, same run:\n");
    printRatio("xterm still, MIT-SHM vs memcpy", "xterm_shm", "memcpy_xterm", 4);
    printRatio("xterm still, MIT-SHM vs raw xcb_shm_get_image", "xterm_shm", "raw_shm_xterm", 2);
    printRatio("display still, MIT-SHM vs raw xcb_shm_get_image", "display_shm", "raw_shm_display", 2);
    printRatio("xterm still, loop asleep, vs raw xcb_shm_get_image", "xterm_shm_asleep", "raw_shm_xterm", 2);
    printRatio("display still, loop asleep, vs raw xcb_shm_get_image", "display_shm_asleep", "raw_shm_display", 2);
    printRatio("xterm still on the calling thread vs raw xcb_shm_get_image", "xterm_direct", "raw_shm_xterm", 0);
    printRatio("xterm still, GetImage vs memcpy", "xterm_plain", "memcpy_xterm", 0);
    printRatio("display still, MIT-SHM vs memcpy", "display_shm", "memcpy_display", 4);
    printRatio("display still, GetImage vs memcpy", "display_plain", "memcpy_display", 0);
    printRatio("display still, MIT-SHM vs xwd -root", "display_shm", "xwd_root", 0);
    printRatio("30 windows: excluding the xterm vs plain", "display30_excluding", "display30_plain", 2);
    return 0;
}
