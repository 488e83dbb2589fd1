// The Dock preview's show: a prepared list of three windows whose thumbnails are all kept, from
// the controller's show to the panel's first paint, against drawing the same three images with a
// plain painter (target at most 3×). Both sides are timed in the same iterations, on Sim panels.
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/Controller/DockPreviewController.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/DockPreviewAnimationDriving.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

using namespace Vorazar;

namespace {

// A solid fill in the same premultiplied format as the render target, so neither side pays for
// converting pixel formats.
QImage showBenchImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

// Each pass prepares untimed, then times the first show, a repaint and the plain drawing in turn,
// and hides again. The first three sums are readings of one running timer, so each includes the
// one before it.
static void DockPreviewShowAgainstPlainImages(benchmark::State &state)
{
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    QList<WindowDescriptor> windows;
    QHash<QString, QImage> thumbnails;
    QList<QImage> images;
    for (int i = 0; i < 3; ++i) {
        WindowDescriptor window;
        window.processIdentifier = 500;
        window.windowID = std::uint32_t(i + 1);
        window.id = WindowDescriptor::identifier(500, *window.windowID);
        window.appName = QStringLiteral("Application");
        window.title = QStringLiteral("Document %1").arg(i);
        window.icon = showBenchImage(64, 64, Qt::darkCyan);
        windows.append(window);
        // Red is 0, 40 and 80, so the three images differ. At 416x256 they are about twice the
        // size the plain painter draws them.
        const QImage thumbnail = showBenchImage(416, 256, QColor(40 * i, 90, 160));
        thumbnails.insert(window.id, thumbnail);
        images.append(thumbnail);
    }
    Platform::Screen screen;
    screen.displayID = 1;
    screen.frame = Rect(0, 0, 1440, 900);
    // Leaves out y 0 to 80, the strip that holds the item below (y 10 to 70), and 25 at the far
    // end (900 - 875).
    screen.visibleFrame = Rect(0, 80, 1440, 795);

    // The lambdas refer to locals declared above the controller, which therefore outlive it.
    DockPreviewController::Environment environment;
    environment.windowsForProcess = [&](std::int32_t) { return windows; };
    environment.refreshDelay = [&](double seconds, std::stop_token token) {
        return scheduler.sleep(seconds, std::move(token));
    };
    environment.uptime = [&] { return scheduler.now(); };
    // Capture yields no image, so the pictures come from cachedThumbnails.
    environment.capture = [](WindowDescriptor) -> QCoro::Task<WindowThumbnailCaptureResult> {
        co_return WindowThumbnailCaptureResult::unavailable();
    };
    environment.cachedThumbnails = [&](const QList<WindowDescriptor> &) { return thumbnails; };
    environment.prefetch = [](QList<WindowDescriptor>) -> QCoro::Task<> { co_return; };
    environment.screenAt = [&](Point) { return std::optional<Platform::Screen>(screen); };
    auto presentation = std::make_unique<DockPreviewPresentation>(
        nullptr, DockPreviewPresentation::System{scheduler, 60, [] { return true; }},
        DockPreviewPresentation::defaultPanelFactory(overlays));
    DockPreviewController controller(nullptr, std::move(presentation), std::move(environment));

    const Rect item{700, 10, 60, 60};
    QImage target;
    double shown = 0;
    double presented = 0;
    double laidOut = 0;
    double repainted = 0;
    double plain = 0;
    std::int64_t cards = 0;
    for (auto _ : state) {
        // Preparation and the work it makes due run before the timer starts.
        controller.prepare(500);
        scheduler.runDue();
        QElapsedTimer timer;
        timer.start();
        controller.show(500, item);
        presented += double(timer.nsecsElapsed());
        // Asked for again on each pass, after show has returned, and not kept across the hide
        // below.
        DockPreviewView *view = controller.presentation().view();
        const Rect frame = controller.frame();
        view->resize(int(frame.width()), int(frame.height()));
        // Delivers the events the resize posted, so their cost counts as layout and not as paint.
        QCoreApplication::processEvents();
        laidOut += double(timer.nsecsElapsed());
        // The null image differs in size on the first pass; later passes reuse the buffer while
        // the size holds.
        if (target.size() != view->size())
            target = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        view->render(&target);
        shown += double(timer.nsecsElapsed());
        cards += view->cards().size();
        timer.restart();
        target.fill(Qt::transparent);
        view->render(&target);
        repainted += double(timer.nsecsElapsed());

        // Cleared before the restart, so the plain time covers just the painter and its draws.
        target.fill(Qt::transparent);
        timer.restart();
        {
            // The inner scope ends the painter before the timer is read.
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Left edges fall at 12, 230 and 448: 208 wide with gaps of 10.
            for (int i = 0; i < images.size(); ++i)
                painter.drawImage(QRectF(12 + 218 * i, 49, 208, 126), images[i]);
        }
        plain += double(timer.nsecsElapsed());
        // Puts the preview away and runs what that made due, so the next pass shows it afresh.
        controller.hide(false, false);
        scheduler.runDue();
    }
    // At least 1, so a run without iterations does not divide by zero.
    const double iterations = double(std::max<std::int64_t>(state.iterations(), 1));
    // Cards painted a show: three, or the measurement shows nothing.
    state.counters["cards"] = double(cards) / iterations;
    state.counters["show_ms"] = shown / iterations / 1e6;
    // Its parts: the controller's show (the view built), then the layout, then the paint.
    state.counters["present_ms"] = presented / iterations / 1e6;
    // The readings are cumulative: 2 ms at present and 5 ms at layout give 3 ms of layout.
    state.counters["layout_ms"] = (laidOut - presented) / iterations / 1e6;
    // The same panel painted a second time, its caches warm.
    state.counters["repaint_ms"] = repainted / iterations / 1e6;
    state.counters["plain_ms"] = plain / iterations / 1e6;
    // First show over plain drawing: 6 ms against 2 ms gives 3. It is 0 if no plain time was
    // measured.
    state.counters["ratio"] = plain > 0 ? shown / plain : 0;
    state.counters["target_ratio"] = 3;
}
// The benchmark's own time spans the whole loop body, repaint and hide included; the counters hold
// the separate parts.
BENCHMARK(DockPreviewShowAgainstPlainImages)->Unit(benchmark::kMillisecond)->UseRealTime();
