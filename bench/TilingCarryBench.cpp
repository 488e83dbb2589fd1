// A live tiling stage carried to a second request of the same windows on a real X server (Xvfb,
// openbox, xcompmgr), Qt on the xcb platform, for 2, 4 and 8 xterms and motions of 0.45 s: from
// the second request (Tile in Rows while the columns move) to the carried stage's retarget,
// against, in the same iterations,
//  - the fresh path: the first request (Tile in Columns) to its new stage's motion;
// both as the transitions' own reports give them (submission: request to motion start).
//  - the floor: one display frame, one event-loop turn for the predecessor to end, and 4n frame
//    reads (two eligibility passes and two source reads a window) by a bare loop; measured on
//    an idle desktop, and again while another tiling's stage moves (the frame then runs the
//    event loop, which paints the stage, and the reads wait behind the compositing, as the
//    carried path's do).
// Ratios are printed at the end: carried vs floor (target <= 1.3) and carried vs fresh (<= 0.2).

#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include "BenchMedians.h"
#include "BenchTilingStaging.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Bench : BenchTilingX11 {
    X11TestDesktop *desktop = nullptr;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    std::unique_ptr<WindowManagerService> service;
    QList<X11TestClient> terminals;

    static Bench *&current()
    {
        static Bench *bench = nullptr;
        return bench;
    }

    bool useTerminals(int count)
    {
        for (const X11TestClient &term : std::as_const(terminals))
            (void)desktop->killClient(term);
        terminals.clear();
        for (int i = 0; i < count; ++i) {
            auto term = desktop->startXterm(
                {QStringLiteral("-geometry"), QStringLiteral("60x18+%1+%2").arg(40 + 90 * i).arg(40 + 50 * i)});
            if (!term)
                return false;
            terminals << *term;
        }
        const Platform::Screen screen = backend->displays().screens().value(0);
        return pumpUntil([&] { return service->tiling().tileableWindows(screen).size() == count; });
    }

    std::shared_ptr<WindowTilingOverlayStage> stage() const
    {
        return std::dynamic_pointer_cast<WindowTilingOverlayStage>(service->tiling().tilingAnimation().stage());
    }

    // The stage of the tiling just asked for, once the screen was confirmed to show it moving.
    std::shared_ptr<WindowTilingOverlayStage> confirmedStage()
    {
        std::shared_ptr<WindowTilingOverlayStage> shown;
        pumpUntil([&] {
            shown = stage();
            return shown && shown->hasConfirmedPresentation() && shown->motionCompletion();
        });
        return shown && shown->hasConfirmedPresentation() && shown->motionCompletion() ? shown : nullptr;
    }

    // As a hot key would: inside a turn of the event loop.
    void perform(WindowAction action)
    {
        bool performed = false;
        QTimer::singleShot(0, [&] {
            service->perform(action, WindowTransitionFallbackMode::immediateAX);
            performed = true;
        });
        pumpUntil([&] { return performed; });
    }

    bool settle()
    {
        return pumpUntil([&] { return !service->tiling().isTilingAnimation(); }, 20000);
    }
};

void BM_CarriedStageRetarget(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    const int count = int(state.range(0));
    if (!bench.useTerminals(count)) {
        state.SkipWithError("xterms did not start");
        return;
    }
    const Platform::Screen screen = bench.backend->displays().screens().value(0);
    const QList<WindowDescriptor> windows = bench.service->tiling().tileableWindows(screen);
    // One arrangement first: the capture catalog is loaded and the windows start from rows.
    bench.perform(WindowAction::tileRows);
    pumpUntil([&] { return bench.service->tiling().isTilingAnimation(); }, 2000);
    if (!bench.settle()) {
        state.SkipWithError("the first tiling did not end");
        return;
    }
    std::vector<double> carried, fresh, floors, movingFloors;
    // One display frame, then two eligibility passes and two source reads a window.
    const auto floor = [&](bool withEvents) {
        const auto started = Clock::now();
        if (withEvents) {
            pumpUntil([&] { return since(started) >= 1.0 / 60; });
        } else {
            QThread::usleep(16'667);
            QCoreApplication::processEvents();
        }
        for (int pass = 0; pass < 4; ++pass)
            for (const WindowDescriptor &window : windows)
                if (window.element)
                    (void)bench.backend->accessibility().copyMultipleAttributeValues(
                        *window.element, {QStringLiteral("AXPosition"), QStringLiteral("AXSize")});
        return since(started);
    };
    QList<WindowTransitionReport> reports;
    bench.service->setOnTransitionCompleted([&](const WindowTransitionReport &report) { reports << report; });
    // Every way out, an error's early return included, stops the reports reaching the list,
    // which a run still going after it would otherwise write over.
    struct Unhook {
        WindowManagerService &service;
        ~Unhook() { service.setOnTransitionCompleted({}); }
    } unhook{*bench.service};
    // A tiling that goes on without a stage is counted with its reason, the windows go back to
    // rows, and the next iteration tries again: left in columns, its Tile in Columns would move
    // nothing.
    int asked = 0, staged = 0;
    // Tilings without a stage and carries without a motion, by reason.
    std::map<QString, int> unstaged;
    const auto noteUnstaged = [&] {
        (void)bench.settle();
        pumpUntil([&] { return !reports.isEmpty(); }, 2000);
        QString why = QStringLiteral("no report");
        if (!reports.isEmpty()) {
            const WindowTransitionReport &last = reports.back();
            const auto reason = last.failureReason();
            why = QStringLiteral("no stage: ") + last.animation.name() + u' '
                + (reason ? rawValue(*reason) : QStringLiteral("(no reason)"));
        }
        ++unstaged[why];
        bench.perform(WindowAction::tileRows);
        pumpUntil([&] { return bench.service->tiling().isTilingAnimation(); }, 2000);
        (void)bench.settle();
        reports.clear();
    };
    for (auto _ : state) {
        reports.clear();
        // The fresh path: a new stage for the columns.
        bench.perform(WindowAction::tileColumns);
        ++asked;
        const std::shared_ptr<WindowTilingOverlayStage> stage = bench.confirmedStage();
        if (!stage) {
            noteUnstaged();
            continue;
        }
        ++staged;
        // The carried path: rows while the columns move, once the screen shows them moving.
        pumpUntil([] { return false; }, 60);

        const auto first = stage->motionCompletion();
        bench.perform(WindowAction::tileRows);
        if (!pumpUntil([&] { return stage->motionCompletion() && stage->motionCompletion() != first; })) {
            state.SkipWithError("the stage was not carried");
            return;
        }
        if (!bench.settle() || !pumpUntil([&] { return reports.size() >= 2; })) {
            state.SkipWithError("the tiling did not end");
            return;
        }
        // The carried transition names the fresh one it superseded.
        std::optional<double> carriedSeconds, freshSeconds;
        for (const WindowTransitionReport &report : std::as_const(reports)) {
            if (!report.transition.supersedes)
                continue;
            carriedSeconds = report.timings.animationSubmission;
            for (const WindowTransitionReport &earlier : std::as_const(reports))
                if (earlier.transition.id == *report.transition.supersedes)
                    freshSeconds = earlier.timings.animationSubmission;
        }
        if (!carriedSeconds || !freshSeconds) {
            // A carry that ended without a motion counts with its reason.
            QString why = QStringLiteral("not carried: no report");
            for (const WindowTransitionReport &report : std::as_const(reports))
                if (report.transition.supersedes) {
                    const auto reason = report.failureReason();
                    why = QStringLiteral("not carried: ") + report.animation.name() + u' ' + rawValue(report.placement)
                        + u' ' + (reason ? rawValue(*reason) : QStringLiteral("(no reason)"));
                }
            ++unstaged[why];
            continue;
        }
        carried.push_back(*carriedSeconds);
        fresh.push_back(*freshSeconds);
        state.SetIterationTime(*carriedSeconds);

        // The floor on the same windows, on an idle desktop.
        floors.push_back(floor(false));

        // The floor again while a stage moves, as the carried path runs: the same frame and
        // reads, behind the painting and compositing of a moving stage.
        reports.clear();
        bench.perform(WindowAction::tileColumns);
        ++asked;
        if (!bench.confirmedStage()) {
            noteUnstaged();
            continue;
        }
        ++staged;
        pumpUntil([] { return false; }, 60);
        movingFloors.push_back(floor(true));
        bench.perform(WindowAction::tileRows);
        if (!bench.settle()) {
            state.SkipWithError("the tilings around the floor did not end");
            return;
        }
    }
    state.counters["staged"] = staged;
    state.counters["asked"] = asked;
    benchMedians()["staged_ratio_" + std::to_string(count)] = asked > 0 ? double(staged) / asked : 0;
    for (const auto &[why, times] : unstaged)
        std::printf("%d windows: %d times %s\n", count, times, qPrintable(why));
    recordMedian("carried_" + std::to_string(count), carried);
    recordMedian("fresh_" + std::to_string(count), fresh);
    recordMedian("floor_" + std::to_string(count), floors);
    recordMedian("moving_floor_" + std::to_string(count), movingFloors);
}

BENCHMARK(BM_CarriedStageRetarget)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "TilingCarryBench", true))
        return 1;
    {
        QApplication application(argc, argv);
        Bench bench;
        bench.desktop = &desktop;
        if (!bench.start(desktop.displayName()))
            return 1;
        bench.preferences.windowAnimationDuration = 0.45;
        bench.preferences.snapGap = 0;
        bench.preferences.maximumTiledWindows = 8;
        WindowManagerService::Collaborators collaborators;
        collaborators.interactionBackend = WindowInteractionBackend::live(
            bench.backend->accessibility(), [] { return true; }, [] { return false; });
        collaborators.pointerLocation = [] { return std::optional(Point{600, 450}); };
        collaborators.tilingStaging = std::make_shared<WindowTilingCaptureStaging>(bench.stagingSystem());
        bench.service = std::make_unique<WindowManagerService>(
            bench.preferences,
            WindowManagerService::System{bench.backend->accessibility(), bench.backend->workspace(),
                                         bench.backend->windowServer(), bench.backend->displays(), bench.scheduler},
            std::move(collaborators));
        bench.service->start();
        Bench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        Bench::current() = nullptr;
        bench.service->stop();
        bench.service.reset();
        bench.stop();
    }
    benchmark::Shutdown();
    std::printf("\nMedians, same run, load %s:\n", loadAverage().c_str());
    for (const char *n : {"2", "4", "8"}) {
        const std::string count(n);
        if (const auto ratio = benchMedians().find("staged_ratio_" + count); ratio != benchMedians().end())
            std::printf("%-44s %8.3f\n", ("tilings staged / asked, " + count + " windows").c_str(), ratio->second);
        printRatio(("carried vs floor, " + count + " windows").c_str(), "carried_" + count, "floor_" + count, 1.3);
        printRatio(("carried vs floor under a moving stage, " + count + " windows").c_str(), "carried_" + count,
                   "moving_floor_" + count, 1.3);
        printRatio(("carried vs fresh, " + count + " windows").c_str(), "carried_" + count, "fresh_" + count, 0.2);
    }
    return 0;
}
