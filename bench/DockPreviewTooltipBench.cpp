// The Dock preview as a user sees it, against tint2's own task tooltip in the same run, on a real
// X server (Xvfb with openbox, xcompmgr and a tint2 panel along the bottom, an xterm), Qt on the
// xcb platform; the root is read back every half millisecond on a connection of its own.
//   - tint2: the pointer moved onto the xterm's task button through XTest, to the tooltip on the
//     root, less tint2's show delay (0.45 s, the Dock preview's hover delay).
//   - Ours: the controller's show (what the pointer service calls once its 0.45 s hover delay
//     has passed) for three windows whose thumbnails are kept, beside that button, to the first
//     card's thumbnail on the root: first visible (the fade in has begun) and complete.
// Ratios (target: visible beyond the delay <= 2x tint2's) and the load are printed at the end.

#include "Core/Windows/ScreenGeometry.h"
#include "Features/DockPreviews/Controller/DockPreviewController.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/Views/DockPreviewCard.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"

#include "BenchAwait.h"
#include "BenchMedians.h"
#include "BenchOverlays.h"
#include "BenchRootWatch.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <xcb/xtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;
// In seconds. It must equal tooltip_show_timeout in the panel configuration below, because
// tooltipOnce subtracts it from the measured time.
constexpr double hoverDelay = 0.45;
// Opaque magenta. The preview counts as complete when the watched pixel equals this value exactly,
// so a half-faded card does not match.
constexpr QRgb dockBenchColour = 0xffff00ff;
constexpr std::int32_t dockBenchProcess = 500;

// The tests' bottom panel with task tooltips shown after the Dock preview's hover delay.
QString tooltipPanelConfig()
{
    // Static, so the directory and the configuration in it outlast this call; QTemporaryDir
    // deletes its contents when destroyed.
    static QTemporaryDir directory;
    QFile base(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/tint2-dock-bottom.rc"));
    if (!base.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = base.readAll();
    // The leading newline keeps the first setting on a line of its own even if the base file does
    // not end in one.
    text += QByteArrayLiteral("\ntask_tooltip = 1\ntooltip_show_timeout = 0.45\ntooltip_hide_timeout = 0\n"
                              "tooltip_padding = 4 4\ntooltip_background_id = 1\ntooltip_font_color = #ffffff 100\n");
    const QString path = directory.filePath(QStringLiteral("tint2-tooltip.rc"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) <= 0)
        return {};
    // The file closes as the function returns, which flushes the text before the caller hands the
    // path to tint2. The failures above return an empty string, which main checks for.
    return path;
}

// The state both benchmarks share. main sets the desktop and the button, opens the overlays, then
// calls make; tooltipOnce and previewOnce rely on all of that and each take one sample.
struct DockBench : BenchOverlays {
    // Borrowed from main, where the desktop is declared outside the scope of this object and so
    // outlives it.
    X11TestDesktop *desktop = nullptr;
    X11TestClient term;
    Rect button; // the xterm's task button, root coordinates
    std::unique_ptr<BenchRootWatch> watch;
    std::unique_ptr<DockPreviewController> controller;
    QList<WindowDescriptor> windows;
    QHash<QString, QImage> thumbnails;

    // Benchmark functions receive nothing but their state, so they reach the bench through this
    // pointer. It returns a reference so that main can set it before the run and clear it
    // afterwards.
    static DockBench *&current()
    {
        static DockBench *bench = nullptr;
        return bench;
    }

    // Needs the desktop set and the overlays open, since it dereferences the backend and the
    // overlays. It returns false when the root watch cannot open its connection.
    bool make()
    {
        watch = std::make_unique<BenchRootWatch>(desktop->displayName());
        if (!watch->isOpen())
            return false;
        for (int i = 0; i < 3; ++i) {
            WindowDescriptor window;
            window.processIdentifier = dockBenchProcess;
            // Made-up windows, numbered 0x7100 to 0x7102. The id built from process and number is
            // also the thumbnail's key, so the two must be derived alike.
            window.windowID = std::uint32_t(0x7100 + i);
            window.id = WindowDescriptor::identifier(dockBenchProcess, *window.windowID);
            window.appName = QStringLiteral("Application");
            window.title = QStringLiteral("Document %1").arg(i);
            window.frame = {100.0 + 30 * i, 100, 600, 400};
            windows.append(window);
            QImage thumbnail(416, 256, QImage::Format_ARGB32_Premultiplied);
            // All three get the same colour, so the check holds whichever window the first card
            // stands for.
            thumbnail.fill(dockBenchColour);
            thumbnails.insert(window.id, thumbnail);
        }
        const Platform::Displays *displays = &backend->displays();
        DockPreviewController::Environment environment;
        environment.windowsForProcess = [this](std::int32_t) { return windows; };
        environment.closeWindow = [](const WindowDescriptor &) { return false; };
        environment.activate = [](const WindowDescriptor &, WindowActivationSpace, std::optional<Platform::Screen>) {
            return false;
        };
        // Delays and uptime come from the same scheduler, so the controller measures elapsed time
        // on the clock it waits on.
        environment.refreshDelay = [this](double seconds, std::stop_token token) {
            return scheduler.sleep(seconds, std::move(token));
        };
        environment.uptime = [this] { return scheduler.uptime(); };
        environment.isFinderProcess = [](std::int32_t) { return false; };
        // With capture unavailable, the colour watched for on the root can come only from the kept
        // thumbnails.
        environment.capture = [](WindowDescriptor) -> QCoro::Task<WindowThumbnailCaptureResult> {
            co_return WindowThumbnailCaptureResult::unavailable();
        };
        environment.thumbnailRefreshDelay = [this](std::stop_token token) {
            return scheduler.sleep(2, std::move(token));
        };
        environment.cachedThumbnails = [this](const QList<WindowDescriptor> &) { return thumbnails; };
        environment.prefetch = [](QList<WindowDescriptor>) -> QCoro::Task<> { co_return; };
        // The geometry is built anew on each call from the displays. A point outside every screen
        // falls back to the first one, and without screens the result is empty.
        environment.screenAt = [displays](Point point) {
            const ScreenGeometry geometry(*displays);
            if (auto screen = geometry.screenContainingCocoaPoint(point))
                return screen;
            const auto screens = geometry.screens();
            return screens.isEmpty() ? std::optional<Platform::Screen>() : std::optional(screens.front());
        };
        environment.dockPosition = [] { return DockPosition::bottom; };
        auto presentation = std::make_unique<DockPreviewPresentation>(
            nullptr, DockPreviewPresentation::System{scheduler, 60, [] { return false; }},
            DockPreviewPresentation::defaultPanelFactory(*overlays));
        // Takes over the presentation and the environment. The environment's lambdas hold this
        // object's address, so the bench must stay where it is while the controller lives.
        controller = std::make_unique<DockPreviewController>(nullptr, std::move(presentation), std::move(environment));
        return true;
    }

    // Sends an absolute motion on the root window and flushes, so the request leaves at once and
    // does not wait in the output buffer. Fractions of a pixel are dropped.
    void pointerTo(Point at)
    {
        X11Connection &x = desktop->connection();
        xcb_test_fake_input(x.xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), std::int16_t(at.x),
                            std::int16_t(at.y), 0);
        x.flush();
    }

    // Points of the strip above the button where tint2 puts the tooltip.
    std::vector<QPoint> tooltipPoints() const
    {
        std::vector<QPoint> points;
        // Seven rows, 6 to 42 pixels above the button's top, with a point every 8 pixels across. A
        // button 100 wide starting at x 0 gives 13 columns (2 to 98), so 91 points.
        for (int dy = 4; dy <= 40; dy += 6)
            for (double x = button.minX() + 2; x < button.maxX(); x += 8)
                points.push_back(QPoint(int(x), int(button.minY()) - 2 - dy));
        return points;
    }

    // Seconds beyond tint2's show delay from the pointer's arrival on the button to the tooltip.
    std::optional<double> tooltipOnce()
    {
        // Parks the pointer away from the button, so that the later move is a fresh arrival.
        pointerTo({700, 300});
        const auto points = tooltipPoints();
        // No tooltip left: the strip as it is without one, read until it stays so.
        std::vector<QRgb> before = watch->read(points);
        for (int i = 0; i < 40; ++i) {
            // A condition that is never true turns the pump into a plain wait that still handles
            // events.
            pumpUntil([] { return false; }, 25);
            // Two equal reads in a row end the loop; otherwise it gives up after 40 rounds and
            // goes on with the latest read.
            const auto now = watch->read(points);
            if (now == before)
                break;
            before = now;
        }
        pumpUntil([] { return false; }, 100);
        before = watch->read(points);
        // Started before the pointer moves, so an early tooltip is not missed. One changed pixel
        // among the points is enough.
        watch->start(
            points, [before](const std::vector<QRgb> &pixels) { return pixels != before; },
            std::chrono::milliseconds(3000));
        // Taken before the motion is sent, so the time includes its way through the server to
        // tint2.
        const auto sent = Clock::now();
        pointerTo({button.midX(), button.midY()});
        pumpUntil([&] { return watch->isDone(); }, 4000);
        const auto shownAt = watch->finish();
        // The pointer leaves before the result is checked, so a failed sample also ends with it
        // off the button.
        pointerTo({700, 300});
        if (!shownAt)
            return std::nullopt;
        // A tooltip seen 0.47 s after the motion gives 0.02 s. The result can fall below zero if
        // it shows before the nominal delay is up.
        return std::chrono::duration<double>(*shownAt - sent).count() - hoverDelay;
    }

    // The button is kept in root coordinates, while the controller's show is given a Cocoa
    // rectangle.
    Rect cocoaButton() const { return ScreenGeometry(backend->displays()).cocoaRect(button); }

    // Seconds from the controller's show to the first card's thumbnail on the root: first
    // visible, and complete.
    std::optional<std::pair<double, double>> previewOnce()
    {
        controller->prepare(dockBenchProcess);
        pumpUntil([] { return false; }, 50);
        // The first call makes one unmeasured show to learn where the first card's thumbnail
        // lands. Later calls reuse that point, so the card must come up in the same place each
        // time.
        if (thumbnailPoint.isNull()) {
            controller->show(dockBenchProcess, cocoaButton());
            pumpUntil(
                [&] {
                    return controller->presentation().view() && !controller->presentation().view()->cards().isEmpty();
                },
                3000);
            // Gives the panel time to settle before the card's position is read.
            pumpUntil([] { return false; }, 300);
            const DockPreviewCard *card = controller->presentation().view()->cards().front();
            thumbnailPoint = card->mapToGlobal(card->previewRect().center().toPoint());
            // Hidden and waited out, so that the colour read next is the background and not the
            // preview.
            controller->hide(false, false);
            pumpUntil([] { return false; }, 300);
        }
        const std::vector<QPoint> points{thumbnailPoint};
        // The background colour serves twice: a change from it means visible, and its return after
        // the hide means gone.
        const QRgb before = watch->read(points).front();
        std::optional<Clock::time_point> visibleAt;
        // Notes the time of the first change, then reports done only at the full colour. Over
        // black, a read of 0xff400040 sets visibleAt and a later 0xffff00ff completes it. If one
        // read jumps straight to the full colour, it does both.
        watch->start(points, [&visibleAt, before](const std::vector<QRgb> &pixels) {
            if (!visibleAt && pixels.front() != before)
                visibleAt = Clock::now();
            return pixels.front() == dockBenchColour;
        });
        const auto sent = Clock::now();
        controller->show(dockBenchProcess, cocoaButton());
        pumpUntil([&] { return watch->isDone(); }, 4000);
        // The watch is finished before visibleAt is read, as its condition writes to that
        // variable.
        const auto completeAt = watch->finish();
        controller->hide(false, false);
        // Waits for the background to return, so the next sample does not start on a preview still
        // fading out. The outcome is ignored.
        watch->start(points, [before](const std::vector<QRgb> &pixels) { return pixels.front() == before; });
        pumpUntil([&] { return watch->isDone(); }, 3000);
        (void)watch->finish();
        if (!completeAt || !visibleAt)
            return std::nullopt;
        return std::pair(std::chrono::duration<double>(*visibleAt - sent).count(),
                         std::chrono::duration<double>(*completeAt - sent).count());
    }

    // In global coordinates; null until the first previewOnce has found it.
    QPoint thumbnailPoint;
};

void BM_Tint2TooltipBeyondDelay(benchmark::State &state)
{
    auto &bench = *DockBench::current();
    // Both registrations of this benchmark use the same key, so the second adds to the first's
    // samples and the median is recorded again over all of them.
    auto &samples = benchSamples()["tint2_tooltip_beyond_delay"];
    for (auto _ : state) {
        const auto seconds = bench.tooltipOnce();
        // The break keeps the empty optional from being dereferenced below.
        if (!seconds) {
            state.SkipWithError("tint2's tooltip never showed");
            break;
        }
        // Only the reported time is held at zero or above; the sample keeps its sign for the
        // median.
        state.SetIterationTime(std::max(0.0, *seconds));
        samples.push_back(*seconds);
    }
    recordMedian("tint2_tooltip_beyond_delay", samples);
}

void BM_DockPreviewShowToScreen(benchmark::State &state)
{
    auto &bench = *DockBench::current();
    auto &visible = benchSamples()["dock_preview_visible"];
    auto &complete = benchSamples()["dock_preview_complete"];
    for (auto _ : state) {
        const auto seconds = bench.previewOnce();
        if (!seconds) {
            state.SkipWithError("the preview never showed");
            break;
        }
        // The benchmark reports the time to first visible; the time to complete goes into the
        // samples alone.
        state.SetIterationTime(seconds->first);
        visible.push_back(seconds->first);
        complete.push_back(seconds->second);
    }
    recordMedian("dock_preview_visible", visible);
    recordMedian("dock_preview_complete", complete);
}

} // namespace

// The peer and ours alternate within the run, so load changes hit both.
BENCHMARK(BM_Tint2TooltipBeyondDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// Manual time, because each pass also spends long waits on settling and hiding that must not
// count.
BENCHMARK(BM_DockPreviewShowToScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Tint2TooltipBeyondDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DockPreviewShowToScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "DockPreviewTooltipBench", true))
        return 1;
    const QString config = tooltipPanelConfig();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x10+20+20")});
    // Evaluated left to right, so the panel is started only once there is a configuration and an
    // xterm.
    if (config.isEmpty() || !term || !desktop.startPanel(config)) {
        std::fprintf(stderr, "DockPreviewTooltipBench: no xterm or no tint2\n");
        return 1;
    }
    const std::string loadBefore = loadAverage();
    {
        // This scope destroys the bench before the application, and both before the desktop they
        // are connected to.
        QApplication application(argc, argv);
        DockBench bench;
        bench.desktop = &desktop;
        bench.term = *term;
        X11Connection &x = desktop.connection();
        const bool buttoned = pumpUntil(
            [&] {
                // Polled until the property has four values and a width above zero, which tells
                // that the task button has been laid out.
                const auto values = x.property32(term->window, x.ewmh()->_NET_WM_ICON_GEOMETRY, XCB_ATOM_CARDINAL);
                if (!values || values->size() != 4 || (*values)[2] == 0)
                    return false;
                // Property values arrive unsigned, so the position goes through a signed type:
                // 0xfffffff6 becomes -10.
                bench.button = Rect(double(std::int32_t((*values)[0])), double(std::int32_t((*values)[1])),
                                    double((*values)[2]), double((*values)[3]));
                return true;
            },
            10000);
        // The order matters: make uses the backend and the overlays that openOverlays sets up.
        if (!buttoned || !bench.openOverlays(desktop.displayName(), true) || !bench.make()) {
            std::fprintf(stderr, "DockPreviewTooltipBench: the preview could not be set up\n");
            return 1;
        }
        DockBench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        DockBench::current() = nullptr;
        // Reset by hand because windows and thumbnails are declared after the controller and would
        // be destroyed before it, while its environment still refers to them.
        bench.controller.reset();
    }
    benchmark::Shutdown();
    printSampleTable("To the screen, same run");
    std::printf("\nMedians, same run:\n");
    printRatio("preview visible vs tint2's tooltip", "dock_preview_visible", "tint2_tooltip_beyond_delay", 2.0);
    printRatio("preview complete vs tint2's tooltip", "dock_preview_complete", "tint2_tooltip_beyond_delay", 0);
    std::printf("load average: %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    // The ratios are only printed; a missed target does not change the exit status.
    return 0;
}
