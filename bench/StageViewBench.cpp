// One 1280 × 900 practice stage view painting a glide of its four sample windows at 60 Hz, in
// focus (a tiling tried in configuration mode, played with the model's placement curve) and out
// of focus (the welcome chapter, windows blurred at quarter size), against a plain QPainter paint
// of the same four window images along a glide. Targets: at most 1.5× in focus and 3× out
// of focus, and every frame under 16.7 ms.
#include "BenchMedians.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingStageDesktop.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimModifierState.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSounds.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <functional>
#include <memory>

using namespace Vorazar;

namespace {

constexpr double benchFrame = 1.0 / 60;

// A stage model and one view of it on the simulated desktop and a virtual clock.
struct BenchStage {
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    PreferencesStore preferences{defaults, notifications};
    std::unique_ptr<PermissionService> permissions;
    SimSounds sounds;
    SimModifierState modifiers;
    SimKeyboardLayout keyLayout;
    KeyboardLayoutMonitor keyboardLayout{keyLayout};
    std::unique_ptr<OnboardingStageModel> model;
    std::unique_ptr<OnboardingStageView> view;
    int glides = 0;

    explicit BenchStage(bool inFocus)
    {
        desktop.setAccessibilityTrusted(true);
        permissions = std::make_unique<PermissionService>(simPermissions, scheduler, notifications);
        OnboardingDisplay display{Rect(0, 0, 1280, 900), 24};
        const OnboardingDragTargeting targeting({display}, {}, {}, true, true, false, true);
        model = std::make_unique<OnboardingStageModel>(
            OnboardingStageModel::Environment{.preferences = preferences,
                                              .permissions = *permissions,
                                              .scheduler = scheduler,
                                              .sounds = sounds,
                                              .keyboard = {.modifierState = &modifiers}},
            targeting, OnboardingStep::welcome,
            inFocus ? std::optional(PracticeConfigurationFeature::tiling) : std::nullopt, ProductFeatureAvailability{},
            2.6, [](bool) {}, [](bool) {});
        model->activate();
        view = std::make_unique<OnboardingStageView>(
            OnboardingStageView::Environment{
                .model = *model, .permissions = *permissions, .scheduler = scheduler, .keyboardLayout = keyboardLayout},
            std::nullopt, 0);
        view->show();
        scheduler.advance(2);
    }
    ~BenchStage()
    {
        view.reset();
        model.reset();
    }

    // The next step of a glide: in focus a tiling played on the model's curve; out of focus the
    // windows set one frame further along.
    void step(bool inFocus, int frame)
    {
        if (inFocus) {
            if (!view->desktop().isAnimating(scheduler.mediaTime()))
                model->tryConfigurationAction(++glides % 2 ? WindowAction::tileRows : WindowAction::tileColumns);
        } else {
            auto workspace = model->workspace.value();
            const double t = (frame % 60) / 60.0;
            for (qsizetype i = 0; i < workspace.windows.size(); ++i)
                workspace.windows[i].frame =
                    Rect(80 + 120 * i + 300 * t, 80 + 60 * i + 120 * t, 640 - 160 * t, 440 - 80 * t);
            model->workspace = workspace;
        }
        scheduler.advance(benchFrame);
    }
};

// Times each frame of `paint` on a 1280 × 900 canvas.
void timeFrames(benchmark::State &state, const std::string &name, const std::function<void(int, QImage &)> &paint)
{
    QImage canvas(1280, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    int frame = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        paint(frame++, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        samples.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["p99_ms"] = percentile99(samples) * 1e3;
    state.counters["budget_ms"] = 16.7;
    recordMedian(name, std::move(samples));
}

void stageViewGlide(benchmark::State &state, bool inFocus, const std::string &name)
{
    BenchStage stage(inFocus);
    timeFrames(state, name, [&](int frame, QImage &canvas) {
        stage.step(inFocus, frame);
        stage.view->render(&canvas);
    });
}

// The floor: the four window images painted along a glide, nothing else.
void plainGlide(benchmark::State &state, const std::string &name)
{
    BenchStage stage(true);
    QList<QImage> images;
    for (const auto &w : stage.model->workspace.value().windows)
        images.append(stage.view->sampleWindow(w.app)->grab().toImage());
    timeFrames(state, name, [&](int frame, QImage &canvas) {
        const double t = (frame % 60) / 60.0;
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (qsizetype i = 0; i < images.size(); ++i)
            painter.drawImage(QRectF(80 + 120 * i + 300 * t, 80 + 60 * i + 120 * t, 640 - 160 * t, 440 - 80 * t),
                              images[i]);
    });
}

} // namespace

static void StageViewInFocus(benchmark::State &state) { stageViewGlide(state, true, "in_focus"); }
static void StageViewOutOfFocus(benchmark::State &state) { stageViewGlide(state, false, "out_of_focus"); }
static void StageViewPlainPaint(benchmark::State &state) { plainGlide(state, "plain"); }
BENCHMARK(StageViewPlainPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(240);
BENCHMARK(StageViewInFocus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(240);
BENCHMARK(StageViewOutOfFocus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(240);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio("in focus vs plain window images", "in_focus", "plain", 1.5);
    printRatio("out of focus vs plain window images", "out_of_focus", "plain", 3);
    return 0;
}
