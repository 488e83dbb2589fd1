#pragma once

#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Shared/Interface/AnimationTicker.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace Vorazar {

class Scheduler;

// The Snap Island lesson's three-step checklist inside the coach card: a numbered badge and a
// title per step, done steps checked in green, the current one in the accent colour. A change
// of stage springs between the two looks, or switches at once under reduced motion.
// Accessibility reads it as one sentence, "Step 2 of 3".
class OnboardingIslandSteps : public QWidget {
public:
    enum class StepState {
        done,
        current,
        upcoming,
    };
    static constexpr double badgeSize = 20;
    static constexpr double spacing = 8;

    static const QStringList &titles();
    // How step `number` (1-based) shows at `stage`.
    static StepState state(int number, int stage);

    OnboardingIslandSteps(Scheduler &scheduler, std::function<bool()> reduceMotion, int stage,
                          QWidget *parent = nullptr);

    int stage() const { return m_stage; }
    void setStage(int stage);
    // How far the last change of stage has played (1 when settled).
    double changeProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double rowHeight() const;

    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    int m_stage = 1;
    int m_previousStage = 1;
    OnboardingAnimated<double> m_change;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
