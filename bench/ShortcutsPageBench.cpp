// The Shortcuts page as the user types in its search field: one typed character to the list
// repainted (the filter and the notes over all 59 rows, rows shown and hidden) against a plain
// repaint of the unchanged page, in the same run. Targets: at most 2x, and within a 16.7 ms frame.
// Ratios are printed by wall clock and by this thread's processor time (steadier under load).
#include "BenchMedians.h"
#include "BenchSettingsPageHost.h"

#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Shortcuts/RivalApp.h"
#include "Features/Shortcuts/Settings/ShortcutsSettingsView.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimKeyboardTap.h"
#include "Platform/Sim/SimLocalKeyMonitor.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <ctime>
#include <memory>

using namespace Vorazar;

namespace {

// The page shown at the settings window's size, with a system match and a rival for its notes.
struct ShortcutsBenchPage {
    ShortcutsBenchPage()
    {
        tap.setLocalKeyMonitor(&localKeys);
        const ShortcutDefinition controlAltLeft{123, ModifierFlag::control | ModifierFlag::option};
        catalogue << SystemShortcut{1, controlAltLeft, QStringLiteral("another program's shortcut"), std::nullopt,
                                    true};
        for (const RivalApp &app : RivalAppCatalog::apps()) {
            if (app.name == QStringLiteral("Rectangle"))
                rivals << RivalAppSnapshot{
                    app, true, true, false, {{QStringLiteral("Left Half"), controlAltLeft, true}}};
        }
        services =
            std::make_unique<SettingsPageServices>(SettingsPageServices{{host,
                                                                         registry,
                                                                         {&tap, &localKeys, &alertSound, layout, {}},
                                                                         scheduler,
                                                                         notifications,
                                                                         QStringLiteral("BenchResignActive"),
                                                                         std::nullopt},
                                                                        monitor,
                                                                        nullptr,
                                                                        nullptr,
                                                                        [this] { return rivals; },
                                                                        QString()});
        page = std::make_unique<ShortcutsSettingsView>(host, preferences, *services, environment);
        page->resize(1010, 780);
        page->show();
        scheduler.advance(1);
        QCoreApplication::processEvents();
    }

    BenchSettingsPageHost host;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    VirtualScheduler scheduler;
    SimKeyboardTap tap;
    SimLocalKeyMonitor localKeys;
    SimAlertSound alertSound;
    SimKeyboardLayout layout;
    ShortcutCaptureRegistry registry;
    QList<SystemShortcut> catalogue;
    QList<RivalAppSnapshot> rivals;
    SystemShortcutMonitor monitor{scheduler, notifications, {}, 0.06, [this] { return catalogue; }};
    std::unique_ptr<SettingsPageServices> services;
    SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<ShortcutsSettingsView> page;
};

// This thread's processor time: on a shared machine the wall clock also counts other programs'
// turns, while painting off screen is all this thread's work.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

// Types "hide other windows" one character at a time, then clears it. Each iteration takes two
// samples in turn, so both see the same load of a shared machine: one character from the
// field's edit to the page painted, then a plain repaint of the page as it now stands.
static void ShortcutsPageTypedCharacterToRepaint(benchmark::State &state)
{
    ShortcutsBenchPage bench;
    QLineEdit &field = bench.page->searchField().lineEdit();
    const QString phrase = QStringLiteral("hide other windows");
    qsizetype typed = 0;
    std::vector<double> typedWall, typedCpu, plainWall, plainCpu;
    for (auto _ : state) {
        if (typed == phrase.size()) {
            state.PauseTiming();
            field.clear();
            QCoreApplication::processEvents();
            typed = 0;
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        double cpuStart = threadCpuSeconds();
        field.insert(phrase.mid(typed++, 1));
        QCoreApplication::sendPostedEvents(); // the layout requests of the rows shown and hidden
        bench.page->repaint();
        typedWall.push_back(double(timer.nsecsElapsed()) / 1e9);
        typedCpu.push_back(threadCpuSeconds() - cpuStart);

        timer.restart();
        cpuStart = threadCpuSeconds();
        QCoreApplication::sendPostedEvents();
        bench.page->repaint();
        plainWall.push_back(double(timer.nsecsElapsed()) / 1e9);
        plainCpu.push_back(threadCpuSeconds() - cpuStart);
    }
    state.counters["typed_median_ms"] = median(typedWall) * 1e3;
    state.counters["typed_p95_ms"] = percentile95(typedWall) * 1e3;
    state.counters["plain_median_ms"] = median(plainWall) * 1e3;
    state.counters["target_ms"] = 16.7;
    recordMedian("typed", typedWall);
    recordMedian("typed_cpu", typedCpu);
    recordMedian("plain", plainWall);
    recordMedian("plain_cpu", plainCpu);
}
BENCHMARK(ShortcutsPageTypedCharacterToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page left alone: repaints of the settled, unchanged page, with nothing typed in between.
static void ShortcutsPageSettledRepaint(benchmark::State &state)
{
    ShortcutsBenchPage bench;
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuSeconds();
        QCoreApplication::sendPostedEvents();
        bench.page->repaint();
        wall.push_back(double(timer.nsecsElapsed()) / 1e9);
        cpu.push_back(threadCpuSeconds() - cpuStart);
    }
    state.counters["median_ms"] = median(wall) * 1e3;
    recordMedian("settled", wall);
    recordMedian("settled_cpu", cpu);
}
BENCHMARK(ShortcutsPageSettledRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio("typed / plain repaint, interleaved (wall)", "typed", "plain", 2.0);
    printRatio("typed / plain repaint, interleaved (CPU)", "typed_cpu", "plain_cpu", 2.0);
    printRatio("typed / settled page repaint (wall)", "typed", "settled", 2.0);
    printRatio("typed / settled page repaint (CPU)", "typed_cpu", "settled_cpu", 2.0);
    const auto typed = benchMedians().find("typed");
    if (typed != benchMedians().end())
        std::printf("%-44s %8.3f ms  (target <= 16.7 ms: %s)\n", "typed character to repaint", typed->second * 1e3,
                    typed->second * 1e3 <= 16.7 ? "met" : "missed");
    return 0;
}
