// The finale's confetti on a 1440 × 900 stage, one frame per 60 Hz refresh along the burst:
// the view's paint (the motion formulas over 140 pieces, then the pieces) against a plain
// QPainter paint of the same 140 rounded rectangles at positions worked out beforehand. Targets:
// at most 1.5× the plain paint (a frame only evaluates the formulas), and every frame under
// 16.7 ms.
#include "BenchMedians.h"

#include "Features/Onboarding/Views/OnboardingConfetti.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cmath>
#include <functional>
#include <vector>

using namespace Vorazar;

namespace {

constexpr double confettiBenchFrame = 1.0 / 60;
// The frames of the burst while every piece still flies: 2 seconds from 0.1 s on.
constexpr int confettiBenchFrames = 120;

// Times each frame of `paint` on a cleared 1440 × 900 canvas.
void timeConfettiFrames(benchmark::State &state, const std::string &name,
                        const std::function<void(int, QImage &)> &paint)
{
    QImage canvas(1440, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    int frame = 0;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        paint(frame++ % confettiBenchFrames, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        samples.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["p99_ms"] = percentile99(samples) * 1e3;
    state.counters["budget_ms"] = 16.7;
    recordMedian(name, std::move(samples));
}

void confettiView(benchmark::State &state)
{
    VirtualScheduler scheduler;
    OnboardingConfetti confetti(scheduler, 60);
    confetti.resize(1440, 900);
    timeConfettiFrames(state, "view", [&](int frame, QImage &canvas) {
        if (frame == 0) { // the burst again from its start
            confetti.hide();
            confetti.show();
        }
        scheduler.advance(confetti.start() + 0.1 + frame * confettiBenchFrame - scheduler.mediaTime());
        confetti.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    });
}

// The floor: the same rectangles, their places and paths ready beforehand.
void plainRectangles(benchmark::State &state)
{
    const QList<OnboardingConfetti::Piece> pieces = OnboardingConfetti::makePieces();
    struct Drawn {
        QPointF centre;
        double degrees;
        double opacity;
        QPainterPath path;
        QColor color;
    };
    std::vector<std::vector<Drawn>> frames(confettiBenchFrames);
    for (int frame = 0; frame < confettiBenchFrames; ++frame) {
        for (const auto &p :
             OnboardingConfetti::placements(pieces, 0.1 + frame * confettiBenchFrame, QSizeF(1440, 900))) {
            const auto &piece = pieces[p.index];
            frames[std::size_t(frame)].push_back(
                {p.centre, p.angle * 180 / M_PI, p.opacity,
                 ContinuousCornerPath::roundedRect(
                     QRectF(-piece.width / 2, -piece.height / 2, piece.width, piece.height), 2),
                 OnboardingConfetti::paletteColor(piece.color)});
        }
    }
    timeConfettiFrames(state, "plain", [&](int frame, QImage &canvas) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Drawn &drawn : frames[std::size_t(frame)]) {
            painter.save();
            painter.translate(drawn.centre);
            painter.rotate(drawn.degrees);
            painter.setOpacity(drawn.opacity);
            painter.fillPath(drawn.path, drawn.color);
            painter.restore();
        }
    });
}

} // namespace

static void ConfettiPlainPaint(benchmark::State &state) { plainRectangles(state); }
static void ConfettiViewFrame(benchmark::State &state) { confettiView(state); }
BENCHMARK(ConfettiPlainPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(360);
BENCHMARK(ConfettiViewFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(360);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio("confetti view vs plain rectangles", "view", "plain", 1.5);
    return 0;
}
