/*
 * Paints a three-row checklist whose look follows from one stage number. Changing the stage keeps
 * the old number beside the new one and runs a progress value from 0 to 1, while a ticker asks for
 * repaints until the spring ends. Painting works out each row's state at both stages and blends
 * the badge colours by that progress; the badge's content and the title's style take the new state
 * at once. Progress is read from the scheduler's media time, the same clock that starts the
 * change.
 */
#include "Features/Onboarding/Views/OnboardingIslandSteps.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Scheduler.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

namespace StepsKit = OnboardingDrawingKit;

QColor islandStepBadgeColor(OnboardingIslandSteps::StepState state, const QPalette &palette)
{
    switch (state) {
    case OnboardingIslandSteps::StepState::done:
        return StepsKit::namedColor(StepsKit::NamedColor::green, true);
    case OnboardingIslandSteps::StepState::current:
        return SemanticColors::accent(palette);
    case OnboardingIslandSteps::StepState::upcoming:
        break;
    }
    return SemanticColors::quaternary(palette);
}

// Blends each channel, alpha included, in a straight line: red 0.2 to 0.6 at progress 0.5 gives
// 0.4. Clamping keeps the result between the two colours.
QColor islandStepMix(const QColor &from, const QColor &to, double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * p),
                            float(from.greenF() + (to.greenF() - from.greenF()) * p),
                            float(from.blueF() + (to.blueF() - from.blueF()) * p),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * p));
}

} // namespace

const QStringList &OnboardingIslandSteps::titles()
{
    static const QStringList list{QStringLiteral("Grab the title bar"), QStringLiteral("Drag to the top"),
                                  QStringLiteral("Let go on a tile")};
    return list;
}

// At stage 2 the rows are done, current and upcoming. A stage of 4 or more shows all three as
// done, and one below 1 shows them all as upcoming.
OnboardingIslandSteps::StepState OnboardingIslandSteps::state(int number, int stage)
{
    if (number < stage)
        return StepState::done;
    return number == stage ? StepState::current : StepState::upcoming;
}

OnboardingIslandSteps::OnboardingIslandSteps(Scheduler &scheduler, std::function<bool()> reduceMotion, int stage,
                                             QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_reduceMotion(std::move(reduceMotion))
    , m_stage(stage)
    , m_previousStage(stage)
    , m_ticker(scheduler, [this] { update(); })
{
    // Starts settled, with both stages equal, so the first paint shows the given stage without an
    // animation.
    m_change.jump(1);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Step %1 of 3").arg(stage));
}

void OnboardingIslandSteps::setStage(int stage)
{
    if (stage == m_stage)
        return;
    // Saved before m_stage is overwritten, since painting needs the stage being left. A change
    // made during a running blend starts from the full colours of that stage, not from the colours
    // on screen.
    m_previousStage = m_stage;
    m_stage = stage;
    setAccessibleName(QStringLiteral("Step %1 of 3").arg(stage));
    // Asked at each change, so a new setting applies from the next one. An empty function counts
    // as motion allowed.
    if (m_reduceMotion && m_reduceMotion()) {
        m_change.jump(1);
    } else {
        const double now = m_scheduler.mediaTime();
        // The value must go back to 0 first; it rests at 1 after the last change, and setting 1
        // again would leave nothing to animate.
        m_change.jump(0);
        m_change.set(1, {OnboardingTransaction::spring(0.2, 0.85), now}, now);
        m_ticker.start(m_change.motion.end() - now);
    }
    update();
}

double OnboardingIslandSteps::changeProgress() const
{
    // A spring can run past its target, so the value is held to 0 to 1 for callers.
    return std::clamp(m_change.value(m_scheduler.mediaTime()), 0.0, 1.0);
}

double OnboardingIslandSteps::rowHeight() const
{
    const QFontMetricsF metrics(StepsKit::font(StepsKit::TextStyle::callout, QFont::DemiBold));
    return std::max(badgeSize, metrics.height());
}

// Measures titles in the demi-bold font because any of them can become the current one, so the
// size stays the same from stage to stage. Three rows of height 20 need 3 * 20 + 2 * 8 = 76
// points.
QSize OnboardingIslandSteps::sizeHint() const
{
    const QFontMetricsF bold(StepsKit::font(StepsKit::TextStyle::callout, QFont::DemiBold));
    double widest = 0;
    for (const auto &title : titles())
        widest = std::max(widest, bold.horizontalAdvance(title));
    const double rows = double(titles().size());
    return QSize(int(std::ceil(badgeSize + spacing + widest + 1)),
                 int(std::ceil(rows * rowHeight() + (rows - 1) * spacing)));
}

void OnboardingIslandSteps::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double progress = changeProgress();
    const double row = rowHeight();
    for (qsizetype index = 0; index < titles().size(); ++index) {
        const int number = int(index) + 1;
        const StepState now = state(number, m_stage);
        const StepState before = state(number, m_previousStage);
        const double top = double(index) * (row + spacing);
        // Centres the badge when the text is taller: in a row of 24 it starts 2 points down.
        const QRectF badge(0, top + (row - badgeSize) / 2, badgeSize, badgeSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            islandStepMix(islandStepBadgeColor(before, palette()), islandStepBadgeColor(now, palette()), progress));
        painter.drawEllipse(badge);
        if (now == StepState::done) {
            StepsKit::drawSymbol(painter, QStringLiteral("checkmark"), badge.center() - QPointF(5, 5), 10, Qt::white);
        } else {
            painter.setPen(Qt::white);
            painter.setFont(StepsKit::font(11, QFont::Bold));
            painter.drawText(badge, Qt::AlignCenter, QString::number(number));
        }
        const bool current = now == StepState::current;
        painter.setFont(StepsKit::font(StepsKit::TextStyle::callout, current ? QFont::DemiBold : QFont::Normal));
        painter.setPen(current ? SemanticColors::primary(palette()) : SemanticColors::secondary(palette()));
        painter.drawText(QRectF(badgeSize + spacing, top, width() - badgeSize - spacing, row),
                         Qt::AlignLeft | Qt::AlignVCenter, titles()[index]);
    }
}

} // namespace Vorazar
