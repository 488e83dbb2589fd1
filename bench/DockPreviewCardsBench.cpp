// The Dock preview's card strip: one paging step of ten cards with thumbnails, each frame of its
// 0.2-s scroll rendered, against drawing the same ten images with a plain painter (target at
// most 3× per frame). Both sides are timed in the same iterations.
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using namespace Vorazar;

namespace {

QImage dockBenchImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

// Both sides share one target and one frame loop, and the results are in the counters. The
// benchmark's own time covers a whole step with both sides and the fills.
static void DockPreviewPagingAgainstPlainImages(benchmark::State &state)
{
    // The view takes the model by reference and the scheduler by pointer, so both are declared
    // before it and destroyed after it.
    VirtualScheduler scheduler;
    WindowListOverlayModel model;
    QList<WindowDescriptor> windows;
    WindowListOverlayModel::Thumbnails thumbnails;
    QList<QImage> images;
    for (int i = 0; i < 10; ++i) {
        WindowDescriptor window;
        window.processIdentifier = 500;
        window.windowID = std::uint32_t(i + 1);
        window.id = WindowDescriptor::identifier(500, *window.windowID);
        window.appName = QStringLiteral("Application");
        window.title = QStringLiteral("Document %1").arg(i);
        window.icon = dockBenchImage(64, 64, Qt::darkCyan);
        windows.append(window);
        const QImage thumbnail = dockBenchImage(416, 256, QColor(20 * i, 90, 160));
        // The key must be the window's own id, since that is the only link between a thumbnail and
        // its window.
        thumbnails.insert(window.id, thumbnail);
        images.append(thumbnail);
    }
    model.windows = windows;
    model.thumbnails = thumbnails;
    DockPreviewCardEnvironment environment;
    environment.scheduler = &scheduler;
    environment.reduceMotion = [] { return false; };
    DockPreviewView view(model, nullptr, {}, {}, {}, std::nullopt, environment);
    // Rendered, not shown: each frame is painted once, into the target.
    view.resize(700, 220);
    view.ensurePolished();
    QCoreApplication::processEvents();

    constexpr double frameInterval = 1.0 / 60;
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    double strip = 0;
    double plain = 0;
    std::int64_t frames = 0;
    double events = 0;
    double travelled = 0;
    double from = 0;
    bool forward = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        view.page(forward ? DockPreviewScrollDirection::forward : DockPreviewScrollDirection::backward);
        // Turning round after each step keeps the strip moving; paging one way only would run out
        // of cards.
        forward = !forward;
        // Time advances before each paint, so the frames at t = 0 to 12/60 already bring the clock
        // to 13/60 s, about 0.217, past the end of a 0.2-s scroll.
        for (double t = 0; t <= DockPreviewView::pagingDuration + frameInterval; t += frameInterval) {
            target.fill(Qt::transparent);
            timer.start();
            scheduler.advance(frameInterval);
            QCoreApplication::processEvents();
            // The timer runs on from here, so the strip's time below includes this share.
            events += double(timer.nsecsElapsed());
            view.render(&target);
            strip += double(timer.nsecsElapsed());
            target.fill(Qt::transparent);
            // Restarted after the fill, so clearing the target counts for neither side.
            timer.restart();
            {
                // The inner block ends the painter before the time is read and before the target
                // is filled again.
                QPainter painter(&target);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // Cards are 208 wide and 218 apart, shifted by the offset the view has just
                // reached. All ten are drawn, even those outside the target: at offset 0 the last
                // starts at 12 + 218 * 9 = 1974, beyond the width of 700.
                for (int i = 0; i < images.size(); ++i)
                    painter.drawImage(QRectF(12 + 218 * i - view.contentOffset(), 49, 208, 126), images[i]);
            }
            plain += double(timer.nsecsElapsed());
            ++frames;
        }
        travelled += std::abs(view.contentOffset() - from);
        from = view.contentOffset();
    }
    state.counters["frames"] = double(frames);
    // Points scrolled a step: each step must move, or nothing was measured.
    state.counters["step_points"] = state.iterations() > 0 ? travelled / double(state.iterations()) : 0;
    state.counters["events_frame_ms"] = frames > 0 ? events / double(frames) / 1e6 : 0;
    state.counters["strip_frame_ms"] = frames > 0 ? strip / double(frames) / 1e6 : 0;
    state.counters["plain_frame_ms"] = frames > 0 ? plain / double(frames) / 1e6 : 0;
    // Both totals cover the same frames, so their quotient is also the ratio per frame.
    state.counters["ratio"] = plain > 0 ? strip / plain : 0;
    // Reported beside the ratio for comparison; a higher ratio does not fail the run.
    state.counters["target_ratio"] = 3;
}
BENCHMARK(DockPreviewPagingAgainstPlainImages)->Unit(benchmark::kMillisecond)->UseRealTime();
