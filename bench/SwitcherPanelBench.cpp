// The window switcher on a real X server (Xvfb with openbox, no compositing manager), Qt on the
// xcb platform: show(reverse: false) over eight windows whose thumbnails are all cached, to the
// first paint of the panel with the cards' thumbnails on the screen (read back from the root);
// against a plain QPainter drawing of the same eight images at the panel's size, in the same run.
// Ratios are printed at the end.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"
#include "Features/WindowSwitcher/Views/SwitcherCard.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include "BenchAwait.h"
#include "BenchMedians.h"
#include "BenchOverlays.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int switcherBenchWindows = 8;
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

QCoro::Task<> switcherBenchNothing()
{
    co_return;
}

// Batches that never answer: every thumbnail shown comes from the cache.
QCoro::Task<QHash<QString, QImage>> switcherBenchPendingBatch(Completion<QHash<QString, QImage>> answer)
{
    co_return co_await answer;
}

QCoro::Task<> switcherBenchRun(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

struct SwitcherBench : BenchOverlays {
    X11TestDesktop *desktop = nullptr;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    SimKeyboardLayout keyboardLayout;
    std::unique_ptr<PreferencesStore> preferences;
    std::shared_ptr<WindowThumbnailCaptureCache> cache;
    std::unique_ptr<WindowManagerService> windowManager;
    std::unique_ptr<WindowSwitcherController> switcher;
    QList<WindowDescriptor> windows;
    std::vector<Completion<QHash<QString, QImage>>> pending;

    static SwitcherBench *&current()
    {
        static SwitcherBench *bench = nullptr;
        return bench;
    }

    void make()
    {
        preferences = std::make_unique<PreferencesStore>(defaults, notifications);
        cache = std::make_shared<WindowThumbnailCaptureCache>(switcherBenchCapture, switcherBenchNothing,
                                                              std::make_shared<ScreenCaptureActivityCoordinator>(scheduler),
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
        WindowSwitcherController::Environment environment;
        environment.initialWindows = [this](std::optional<std::int32_t>) { return windows; };
        environment.candidates = [](std::int32_t) { return QList<WindowDescriptor>(); };
        environment.activate = environment.close = environment.quit = [](const WindowDescriptor &) { return false; };
        environment.isAvailable = [](const WindowDescriptor &) { return true; };
        environment.snapshot = [](WindowDescriptor, Size) {
            return switcherBenchPendingBatchImage();
        };
        environment.snapshots = [this](QList<WindowDescriptor>, Size) {
            pending.emplace_back();
            return switcherBenchPendingBatch(pending.back());
        };
        environment.prepareCapture = [] { return switcherBenchNothing(); };
        environment.sleep = [this](double seconds, std::stop_token token) { return scheduler.sleep(seconds, token); };
        environment.reduceMotion = [] { return true; };
        environment.thumbnailRefreshDelay = [this](std::stop_token token) { return scheduler.sleep(2, token); };
        switcher = std::make_unique<WindowSwitcherController>(
            *windowManager, *preferences,
            WindowSwitcherController::System{.overlays = *overlays, .displays = backend->displays(),
                                             .scheduler = scheduler, .keyboardLayout = keyboardLayout},
            nullptr, std::move(environment));
    }

    static QCoro::Task<std::optional<QImage>> switcherBenchPendingBatchImage()
    {
        co_return std::nullopt;
    }

    // Every image cached within its time to live, outside the measured time.
    bool fillCache()
    {
        bool done = false;
        switcherBenchRun(cache->prefetch(windows, WindowSwitcherController::thumbnailSize, 2), &done);
        return pumpUntil([&] { return done; });
    }

    QRgb rootPixel(QPoint point)
    {
        X11Connection &x = desktop->connection();
        auto reply = x.reply(xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), std::int16_t(point.x()),
                                           std::int16_t(point.y()), 1, 1, ~0u),
                             xcb_get_image_reply);
        if (!reply || xcb_get_image_data_length(reply->get()) < 4)
            return 0;
        const std::uint8_t *d = xcb_get_image_data(reply->get());
        return qRgb(d[2], d[1], d[0]);
    }

    // The centres of the first and the fifth (last unscrolled) card's thumbnails, on the root.
    std::vector<QPoint> thumbnailCentres() const
    {
        std::vector<QPoint> centres;
        const auto &cards = switcher->view().cards();
        for (const qsizetype index : {qsizetype(0), qsizetype(4)}) {
            if (index >= cards.size())
                return {};
            const SwitcherCard *card = cards[index];
            centres.push_back(card->mapToGlobal(card->thumbnailRect().center().toPoint()));
        }
        return centres;
    }
};

void BM_ShowToFirstPaint(benchmark::State &state)
{
    auto &bench = *SwitcherBench::current();
    std::vector<double> samples, calls, cardsMade;
    for (auto _ : state) {
        if (!bench.fillCache()) {
            state.SkipWithError("the cache did not fill");
            break;
        }
        const auto started = Clock::now();
        if (!bench.switcher->show(false)) {
            state.SkipWithError("nothing shown");
            break;
        }
        calls.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        pumpUntil([&] { return bench.switcher->view().cards().size() == switcherBenchWindows; }, 5000);
        cardsMade.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        const bool painted = pumpUntil(
            [&] {
                const auto centres = bench.thumbnailCentres();
                if (centres.empty())
                    return false;
                for (const QPoint &centre : centres)
                    if (bench.rootPixel(centre) != switcherBenchColour)
                        return false;
                return true;
            },
            5000);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!painted) {
            state.SkipWithError("the thumbnails never reached the screen");
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        const auto centres = bench.thumbnailCentres();
        bench.switcher->hide();
        pumpUntil([&] { return bench.rootPixel(centres.front()) != switcherBenchColour; }, 2000);
    }
    recordMedian("switcher_show_first_paint", samples);
    recordMedian("switcher_show_call", calls);
    recordMedian("switcher_show_cards_made", cardsMade);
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
    recordMedian("plain_painter_eight_images", samples);
}

} // namespace

BENCHMARK(BM_ShowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PlainPainterDrawing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "SwitcherPanelBench", false))
        return 1;
    {
        QApplication application(argc, argv);
        SwitcherBench bench;
        bench.desktop = &desktop;
        if (!bench.openOverlays(desktop.displayName(), true))
            return 1;
        bench.make();
        SwitcherBench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        SwitcherBench::current() = nullptr;
        bench.switcher.reset();
    }
    benchmark::Shutdown();
    std::printf("\nMedians, same run:\n");
    printRatio("switcher show to first paint vs plain QPainter", "switcher_show_first_paint",
               "plain_painter_eight_images", 3.0);
    for (const char *part : {"switcher_show_call", "switcher_show_cards_made"})
        if (const auto found = benchMedians().find(part); found != benchMedians().end())
            std::printf("%-44s %8.3f ms\n", part, found->second * 1e3);
    return 0;
}
