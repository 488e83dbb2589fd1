// One practice-drag step on the Edge Snap zone map: the pointer moves, the target under it is
// resolved and the 400 x 250 map is repainted offscreen. Target: at most a quarter of a 16.7-ms
// frame. Beside it, in the same iterations, a plain painter fills the same rectangles (the map,
// its menu bar, the practice window, the previewed layout and the trigger regions).
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <vector>

using namespace Vorazar;

namespace {

constexpr double frameMilliseconds = 16.7;
constexpr double targetFrameFraction = 0.25;

// The pointer's path: from the window's middle to the left edge, the top-left corner, the top
// edge and back, in map points (some steps past the map).
std::vector<Point> zoneMapBenchPath()
{
    std::vector<Point> path;
    const Point stops[] = {{200, 125}, {-10, 125}, {2, 2}, {200, -5}, {398, 3}, {405, 248}, {200, 125}};
    for (std::size_t i = 0; i + 1 < std::size(stops); ++i) {
        for (int k = 0; k < 24; ++k) {
            const double t = k / 24.0;
            path.push_back(
                {stops[i].x + (stops[i + 1].x - stops[i].x) * t, stops[i].y + (stops[i + 1].y - stops[i].y) * t});
        }
    }
    return path;
}

} // namespace

static void SnapZoneMapPracticeDragStep(benchmark::State &state)
{
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences(defaults, notifications);
    SnapZoneMap map(QList<EdgeSnapZone>(edgeSnapZoneSettingsOrder.begin(), edgeSnapZoneSettingsOrder.end()),
                    preferences, 250);
    map.resize(900, 700);
    map.show();
    QCoreApplication::processEvents();
    QWidget &display = map.display();
    if (display.size() != QSize(400, 250)) {
        state.SkipWithError("the map is not 400 x 250");
        return;
    }

    const auto path = zoneMapBenchPath();
    const Point grab{200, 125};
    map.practiceDragChanged({203, 125}, grab);
    QImage image(display.size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t step = 0;
    double mapNs = 0;
    double dragNs = 0;
    double plainNs = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        const Point pointer = path[step++ % path.size()];
        QElapsedTimer timer;
        timer.start();
        map.practiceDragChanged(pointer, grab);
        const double moved = double(timer.nsecsElapsed());
        display.render(&image);
        const double painted = double(timer.nsecsElapsed());
        dragNs += moved;
        mapNs += painted;

        // The same rectangles, filled plainly.
        const auto preview = map.presentedPreview();
        const Rect window = map.presentedWindowMapFrame();
        const auto &regions = map.presentedTriggerRegions();
        timer.restart();
        {
            QPainter painter(&image);
            painter.fillRect(QRectF(0, 0, 400, 250), QColor(40, 110, 220, 30));
            painter.fillRect(QRectF(0, 0, 400, 24 * 400 / 1440.0), QColor(0, 0, 0, 30));
            if (preview.action)
                painter.fillRect(preview.frame.toQRectF(), QColor(40, 110, 220, 120));
            painter.fillRect(window.toQRectF(), Qt::white);
            for (const auto &region : regions)
                painter.fillRect(region.frame.toQRectF(), QColor(40, 110, 220, 80));
        }
        plainNs += double(timer.nsecsElapsed());
        ++steps;
    }
    map.cancelPracticeDrag();
    const double stepMs = mapNs / double(steps) / 1e6;
    const double plainMs = plainNs / double(steps) / 1e6;
    state.counters["step_ms"] = stepMs;
    state.counters["move_and_target_ms"] = dragNs / double(steps) / 1e6;
    state.counters["plain_fill_ms"] = plainMs;
    state.counters["ratio_to_plain"] = plainMs > 0 ? stepMs / plainMs : 0;
    state.counters["frame_fraction"] = stepMs / frameMilliseconds;
    state.counters["target_frame_fraction"] = targetFrameFraction;
    state.counters["meets_target"] = stepMs / frameMilliseconds <= targetFrameFraction ? 1 : 0;
}
BENCHMARK(SnapZoneMapPracticeDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();
