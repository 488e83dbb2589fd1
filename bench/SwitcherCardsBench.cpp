// The switcher's cards: the icon colour looked up from the cache against a plain hash lookup of
// the icon's key (target at most 2×), and painting a five-card panel with thumbnails and tints
// against drawing the same five images with a plain painter (target at most 3×). Both sides of a
// ratio are timed in the same iterations.
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/WindowSwitcher/Views/SwitcherIconColor.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>

using namespace Vorazar;

namespace {

// Premultiplied ARGB is also the format of the render target below, so the plain painter draws
// these images without converting them.
QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

static void SwitcherCachedColorAgainstHash(benchmark::State &state)
{
    SwitcherIconColorCache cache;
    const QImage icon = filled(128, 128, QColor(30, 120, 220));
    // cacheKey() identifies the image's contents and the icon is not changed afterwards, so each
    // plain lookup finds its entry.
    QHash<qint64, QColor> plain{{icon.cacheKey(), QColor(30, 120, 220)}};
    // Looked up once before the timing, so that working out the colour on a first request is not
    // counted.
    benchmark::DoNotOptimize(cache.cachedColor(icon));
    // A thousand lookups per reading keep the cost of the timer itself small against what it
    // times.
    constexpr int lookups = 1000;
    double cached = 0;
    double hashed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lookups; ++i)
            benchmark::DoNotOptimize(cache.cachedColor(icon));
        cached += double(timer.nsecsElapsed());
        timer.restart();
        for (int i = 0; i < lookups; ++i)
            benchmark::DoNotOptimize(plain.value(icon.cacheKey()));
        hashed += double(timer.nsecsElapsed());
    }
    // Nanoseconds per lookup: 5,000,000 ns over 100 iterations of 1000 lookups gives 50.
    state.counters["cached_ns"] = cached / double(state.iterations() * lookups);
    state.counters["hash_ns"] = hashed / double(state.iterations() * lookups);
    // Both totals cover the same number of lookups, so they divide directly; 0 stands for a hash
    // time too short to measure.
    state.counters["ratio"] = hashed > 0 ? cached / hashed : 0;
    state.counters["target_ratio"] = 2;
}
BENCHMARK(SwitcherCachedColorAgainstHash)->UseRealTime();

static void SwitcherPanelPaintAgainstPlainImages(benchmark::State &state)
{
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences(defaults, notifications);
    SwitcherIconColorCache colours;
    WindowListOverlayModel model;
    const QColor tints[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow, Qt::magenta};
    QList<WindowDescriptor> windows;
    WindowListOverlayModel::Thumbnails thumbnails;
    QList<QImage> images;
    for (int i = 0; i < 5; ++i) {
        WindowDescriptor window;
        window.id = QStringLiteral("w%1").arg(i);
        window.appName = QStringLiteral("Application %1").arg(i);
        window.title = QStringLiteral("Document %1").arg(i);
        window.icon = filled(64, 64, tints[i]);
        window.windowID = std::uint32_t(i + 1);
        windows.append(window);
        // Twice the 194 by 132 at which the plain painter draws it; the red part runs from 0 to
        // 160, within a colour's range.
        const QImage thumbnail = filled(388, 264, QColor(40 * i, 90, 160));
        // Keyed by the descriptor's id, so the two must stay the same for a card to find its
        // image.
        thumbnails.insert(window.id, thumbnail);
        images.append(thumbnail);
    }
    model.windows = windows;
    model.thumbnails = thumbnails;
    const SimKeyboardLayout layout;
    SwitcherCardEnvironment environment{layout};
    // A plain pointer: the cache is declared before the view and so outlives it.
    environment.iconColors = &colours;
    WindowSwitcherView view(model, preferences, {}, environment);
    view.resize(1144, 256);
    view.show();
    // Delivers the events already posted by resizing and showing, so they do not fall into the
    // first timed render.
    QCoreApplication::processEvents();

    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    double panel = 0;
    double plain = 0;
    for (auto _ : state) {
        // Cleared outside the timed part, here and before the plain drawing, so both sides start
        // from the same empty target.
        target.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        view.render(&target);
        panel += double(timer.nsecsElapsed());
        target.fill(Qt::transparent);
        timer.restart();
        {
            // The inner scope ends the painter before the timer is read, so finishing the drawing
            // is counted too.
            QPainter painter(&target);
            // The images are halved as they are drawn, so filtering is part of the plain side's
            // cost.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The left edges run 30, 252, 474, 696, 918; the last image ends at 1112, inside the
            // 1144 wide target.
            for (int i = 0; i < images.size(); ++i)
                painter.drawImage(QRectF(30 + 222 * i, 30, 194, 132), images[i]);
        }
        plain += double(timer.nsecsElapsed());
    }
    state.counters["panel_ms"] = panel / double(state.iterations()) / 1e6;
    state.counters["plain_ms"] = plain / double(state.iterations()) / 1e6;
    state.counters["ratio"] = plain > 0 ? panel / plain : 0;
    state.counters["target_ratio"] = 3;
}
BENCHMARK(SwitcherPanelPaintAgainstPlainImages)->Unit(benchmark::kMillisecond)->UseRealTime();
