// The window switcher as a user feels it, against openbox's own window-cycling dialog in the same
// run, on a real X server (Xvfb with openbox and xcompmgr, as scripts/run starts it, two xterms),
// Qt on the xcb platform. Keys go in through XTest; the screen is read back from the root every
// half millisecond on a connection of its own.
//   - Warm: Super+Tab over three windows whose thumbnails are cached, to the complete panel (every
//     card's thumbnail) on the root.
//   - First press: the same with a switcher (and its panel) made just before, as after a start,
//     with no cached thumbnails (captured after the press), and with them captured ahead.
//   - openbox: Alt+F11 bound to NextWindow with its dialog, to the dialog on the root.
// Ratios (targets: warm <= 2x openbox, first press <= 4x) and the load are printed at the end; the
// in-memory drawing of the same thumbnails stays as a secondary figure.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Input/KeyboardEventTapService.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/DockPreviews/DockHitTesterStandIn.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"
#include "Features/WindowSwitcher/Views/SwitcherCard.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/X11/X11KeyboardTap.h"
#include "Platform/X11/X11Permissions.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include "BenchAwait.h"
#include "BenchKeyboard.h"
#include "BenchMedians.h"
#include "BenchOpenbox.h"
#include "BenchOverlays.h"
#include "BenchRootWatch.h"
#include "BenchScreenPress.h"
#include "BenchSwitcherKeys.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <map>
#include <string>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int switcherBenchWindows = 3;
constexpr QRgb switcherBenchColour = 0xffff00ff;

QImage switcherBenchThumbnail()
{
    QImage image(388, 264, QImage::Format_ARGB32_Premultiplied);
    image.fill(switcherBenchColour);
    image.setDevicePixelRatio(2);
    return image;
}

QCoro::Task<std::optional<QImage>> switcherBenchCapture(std::uint32_t, std::int32_t, Size, double)
{
    co_return switcherBenchThumbnail();
}

QCoro::Task<> switcherBenchNothing() { co_return; }

QCoro::Task<> switcherBenchRun(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

struct SwitcherBench
    : BenchOverlays
    , BenchSwitcherKeys {
    X11TestDesktop *desktop = nullptr;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    SimKeyboardLayout keyboardLayout;
    std::unique_ptr<PreferencesStore> preferences;
    std::shared_ptr<WindowThumbnailCaptureCache> cache;
    std::unique_ptr<WindowManagerService> windowManager;
    X11Permissions trusted{true};
    DockHitTesterStandIn dockHitTester;
    // One start of the application: the switcher and the key handling that drives it.
    std::unique_ptr<WindowSwitcherController> switcher;
    std::unique_ptr<KeyboardEventTapService> tapService;
    QList<WindowDescriptor> windows;
    std::vector<Completion<QHash<QString, QImage>>> pending;
    std::vector<QPoint> thumbnailPoints;

    static SwitcherBench *&current()
    {
        static SwitcherBench *bench = nullptr;
        return bench;
    }

    bool make()
    {
        preferences = std::make_unique<PreferencesStore>(defaults, notifications);
        preferences->masterEnabled = true;
        preferences->commandTabEnabled = true;
        cache = std::make_shared<WindowThumbnailCaptureCache>(
            switcherBenchCapture, switcherBenchNothing, std::make_shared<ScreenCaptureActivityCoordinator>(scheduler),
            scheduler);
        windowManager = std::make_unique<WindowManagerService>(
            *preferences,
            WindowManagerService::System{backend->accessibility(), backend->workspace(), backend->windowServer(),
                                         backend->displays(), scheduler},
            WindowManagerService::Collaborators{.thumbnailCaptureCache = cache});
        for (int i = 0; i < switcherBenchWindows; ++i) {
            WindowDescriptor w;
            w.processIdentifier = 9000 + i;
            w.windowID = std::uint32_t(0x7000 + i);
            w.id = WindowDescriptor::identifier(w.processIdentifier, *w.windowID);
            w.appName = QStringLiteral("Application %1").arg(i + 1);
            w.title = QStringLiteral("Window %1").arg(i + 1);
            w.frame = {100.0 + 40 * i, 100, 600, 400};
            windows.append(w);
        }
        if (!openSwitcherKeys(desktop->displayName()))
            return false;
        return restart();
    }

    // A new switcher and key handling, as the application makes them at its start.
    bool restart()
    {
        tapService.reset();
        switcher.reset();
        // The window service's thumbnails; the list is the bench's own and nothing is acted on.
        auto environment = WindowSwitcherController::Environment::live(*windowManager, scheduler, {});
        environment.initialWindows = [this](std::optional<std::int32_t>) { return windows; };
        environment.candidates = [](std::int32_t) { return QList<WindowDescriptor>(); };
        environment.activate = environment.close = environment.quit = [](const WindowDescriptor &) { return false; };
        environment.isAvailable = [](const WindowDescriptor &) { return true; };
        environment.prepareCapture = [] { return switcherBenchNothing(); };
        switcher = std::make_unique<WindowSwitcherController>(
            std::move(environment), *preferences,
            WindowSwitcherController::System{.overlays = *overlays,
                                             .displays = backend->displays(),
                                             .scheduler = scheduler,
                                             .keyboardLayout = keyboardLayout});
        tapService = std::make_unique<KeyboardEventTapService>(
            *preferences, *switcher, MissionControlWindowCommands{}, dockHitTester,
            KeyboardEventTapService::System{tap.get(), trusted, backend->workspace(), backend->displays(), scheduler,
                                            notifications});
        tapService->start();
        return !tap->grabbedKeys().empty();
    }

    // Every image cached within its time to live, outside the measured time.
    bool fillCache()
    {
        bool done = false;
        switcherBenchRun(cache->prefetch(windows, WindowSwitcherController::thumbnailSize, 2), &done);
        return pumpUntil([&] { return done; });
    }

    std::optional<double> press(std::uint8_t held, std::uint8_t key, std::vector<QPoint> points,
                                BenchRootWatch::Condition shown, std::uint8_t cancel = 0)
    {
        return pressUntilShown(desktop->connection(), keys, *watch, held, key, std::move(points), std::move(shown),
                               cancel);
    }

    std::optional<double> switcherPress()
    {
        const auto seconds = press(
            super, tab, thumbnailPoints,
            [](const std::vector<QRgb> &pixels) {
                return std::all_of(pixels.begin(), pixels.end(), [](QRgb p) { return p == switcherBenchColour; });
            },
            escape);
        // Hidden again before the next press.
        pumpUntil([&] { return !switcher->isShowing(); }, 3000);
        (void)awaitOnScreen(*watch, thumbnailPoints, [](const std::vector<QRgb> &pixels) {
            return std::none_of(pixels.begin(), pixels.end(), [](QRgb p) { return p == switcherBenchColour; });
        });
        return seconds;
    }

    std::optional<double> openboxPress()
    {
        const std::vector<QPoint> centre{screenCentre()};
        const QRgb before = watch->read(centre).front();
        const auto seconds =
            press(alt, f11, centre, [before](const std::vector<QRgb> &pixels) { return pixels.front() != before; });
        (void)awaitOnScreen(*watch, centre,
                            [before](const std::vector<QRgb> &pixels) { return pixels.front() == before; });
        return seconds;
    }

    QPoint screenCentre() const { return {720, 450}; }

    // Where the cards' thumbnails lie on the root, from one showing outside the measured time.
    bool findThumbnails()
    {
        if (!fillCache() || !switcher->show(false))
            return false;
        pumpUntil([&] { return switcher->view().cards().size() == switcherBenchWindows; }, 5000);
        for (const SwitcherCard *card : switcher->view().cards())
            thumbnailPoints.push_back(card->mapToGlobal(card->thumbnailRect().center().toPoint()));
        switcher->hide();
        return thumbnailPoints.size() == switcherBenchWindows;
    }
};

void measure(benchmark::State &state, const char *name, const std::function<std::optional<double>()> &once)
{
    auto &samples = benchSamples()[name];
    for (auto _ : state) {
        const auto seconds = once();
        if (!seconds) {
            state.SkipWithError("the screen never showed it");
            break;
        }
        state.SetIterationTime(*seconds);
        samples.push_back(*seconds);
    }
    recordMedian(name, samples);
}

void BM_SwitcherWarmPressToCompletePanel(benchmark::State &state)
{
    auto &bench = *SwitcherBench::current();
    measure(state, "switcher_warm", [&]() -> std::optional<double> {
        if (!bench.fillCache())
            return std::nullopt;
        return bench.switcherPress();
    });
}

void BM_SwitcherFirstPressToCompletePanel(benchmark::State &state)
{
    auto &bench = *SwitcherBench::current();
    measure(state, "switcher_first_press", [&]() -> std::optional<double> {
        // No thumbnail cached: every one is captured after the press.
        bench.cache->invalidateAll();
        if (!bench.restart())
            return std::nullopt;
        // Settled as after a start: the first key comes later.
        bench.keys.spinFor(300);
        return bench.switcherPress();
    });
}

void BM_SwitcherFirstPressCachedToCompletePanel(benchmark::State &state)
{
    auto &bench = *SwitcherBench::current();
    measure(state, "switcher_first_press_cached", [&]() -> std::optional<double> {
        // A new panel, the thumbnails captured ahead of the press.
        if (!bench.fillCache() || !bench.restart())
            return std::nullopt;
        bench.keys.spinFor(300);
        return bench.switcherPress();
    });
}

void BM_OpenboxCyclingDialog(benchmark::State &state)
{
    auto &bench = *SwitcherBench::current();
    measure(state, "openbox_dialog", [&] { return bench.openboxPress(); });
}

void BM_PlainPainterDrawing(benchmark::State &state)
{
    const QImage thumbnail = switcherBenchThumbnail();
    const Rect frame = WindowSwitcherLayout::panelFrame(switcherBenchWindows, Rect(0, 0, 1440, 900));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = Clock::now();
        QImage canvas(int(frame.width() * 2), int(frame.height() * 2), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            for (int i = 0; i < switcherBenchWindows; ++i)
                painter.drawImage(QRectF(22 + 220.0 * i, 30, 194, 132), thumbnail);
        }
        benchmark::DoNotOptimize(canvas.constBits());
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("plain_painter_images", samples);
}

} // namespace

// The peer and ours alternate within the run, so load changes hit both.
BENCHMARK(BM_OpenboxCyclingDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SwitcherWarmPressToCompletePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SwitcherFirstPressToCompletePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SwitcherFirstPressCachedToCompletePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenboxCyclingDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SwitcherWarmPressToCompletePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainPainterDrawing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QString config = openboxCyclingConfig();
    if (config.isEmpty()) {
        std::fprintf(stderr, "SwitcherPanelBench: cannot write the openbox configuration\n");
        return 1;
    }
    X11TestDesktop desktop(X11TestDesktopOptions{.windowManagerConfig = config});
    if (!startBenchX11Desktop(desktop, "SwitcherPanelBench", true))
        return 1;
    // Two xterms, as on scripts/run: openbox's dialog cycles them.
    for (const char *geometry : {"60x10+20+20", "60x10+20+300"})
        if (!desktop.startXterm({QStringLiteral("-geometry"), QString::fromLatin1(geometry)})) {
            std::fprintf(stderr, "SwitcherPanelBench: no xterm\n");
            return 1;
        }
    const std::string loadBefore = loadAverage();
    {
        QApplication application(argc, argv);
        SwitcherBench bench;
        bench.desktop = &desktop;
        if (!bench.openOverlays(desktop.displayName(), true) || !bench.make() || !bench.findThumbnails()) {
            std::fprintf(stderr, "SwitcherPanelBench: the switcher could not be set up\n");
            return 1;
        }
        SwitcherBench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        SwitcherBench::current() = nullptr;
        bench.tapService.reset();
        bench.switcher.reset();
    }
    benchmark::Shutdown();
    printSampleTable("Key press to the screen, same run");
    std::printf("\nMedians, same run:\n");
    printRatio("switcher warm vs openbox's dialog", "switcher_warm", "openbox_dialog", 2.0);
    printRatio("switcher first press vs openbox's dialog", "switcher_first_press", "openbox_dialog", 4.0);
    printRatio("first press, thumbnails cached, vs openbox", "switcher_first_press_cached", "openbox_dialog", 4.0);
    printRatio("switcher warm vs plain QPainter (floor)", "switcher_warm", "plain_painter_images", 0);
    std::printf("load average: %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    return 0;
}
