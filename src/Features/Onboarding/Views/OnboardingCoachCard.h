#pragma once

#include "Features/Onboarding/OnboardingLesson.h"
#include "Features/Onboarding/Views/OnboardingPulse.h"
#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Shared/Interface/AnimationTicker.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class OnboardingChapterButton;
class OnboardingIslandSteps;
class OnboardingKeycaps;
class OnboardingStageModel;
class Scheduler;

// The symbol of a drag task's gesture, in the accent colour. While `holding` (Alt held in the
// anywhere task) it grows to 1.15 with an accent glow; it pulses while neither a window is
// dragged nor the key held, and never under reduced motion.
class OnboardingCoachGesture : public QWidget {
public:
    static constexpr double symbolSize = 40;
    static constexpr double frameWidth = 80;
    static constexpr double holdingScale = 1.15;

    OnboardingCoachGesture(Scheduler &scheduler, std::function<bool()> reduceMotion, QString symbol,
                           QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setState(bool holding, bool dragging);
    bool isHolding() const { return m_holding; }
    // What shows now.
    double scale() const;
    double glowOpacity() const;
    bool isPulsing() const { return m_pulse.isPulsing(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double holdProgress() const;

    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    QString m_symbol;
    bool m_holding = false;
    bool m_dragging = false;
    OnboardingAnimated<double> m_hold;
    AnimationTicker m_ticker;
    OnboardingPulse m_pulse;
};

// The progress of a lesson as dots: done tasks green, the current one a wider accent capsule,
// the rest faint. Accessibility reads "Task 2 of 3".
class OnboardingCoachDots : public QWidget {
public:
    enum class Dot {
        done,
        current,
        upcoming,
    };
    static constexpr double dotSize = 8;
    static constexpr double currentWidth = 26;
    static constexpr double spacing = 6;

    explicit OnboardingCoachDots(QWidget *parent = nullptr);

    void setProgress(int index, int count);
    QList<Dot> dots() const;
    // The dot's rectangle in the widget.
    QRectF dotRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index = 0;
    int m_count = 0;
};

// The floating card that coaches the current task of a lesson: its title, one instruction
// sentence that follows the live practice, the means (keycaps, the island checklist or the
// gesture's symbol), the progress dots and the buttons Show Me (Stop Demo while a demonstration
// runs) and Skip. It follows the model through sync(), keeps no practice state of its own, and
// shows nothing without a current task. A new task slides in from the trailing edge (fades
// under reduced motion); each success pops the card.
class OnboardingCoachCard : public QWidget {
public:
    enum class Visual {
        none,
        keycaps,
        islandSteps,
        gesture,
    };
    static constexpr double cardWidth = 600;
    static constexpr double margin = 22;
    static constexpr double rowSpacing = 14;
    static constexpr double cornerRadius = 24;
    static constexpr double bodyMinimumHeight = 84;
    // Room around the card for its shadow (30 points of blur, 14 down): the widget is the card and
    // these margins, kept small on top and at the sides, where they would take clicks.
    static constexpr double shadowSide = 30;
    static constexpr double shadowTop = 16;
    static constexpr double shadowBottom = 44;

    // The layout spells the keys; it must outlive the card.
    OnboardingCoachCard(OnboardingStageModel &model, Scheduler &scheduler, const Platform::KeyboardLayout &layout,
                        std::function<bool()> reduceMotion, QWidget *parent = nullptr);
    ~OnboardingCoachCard() override;

    // --- what the card says, from the model ---
    // How a shortcut token is spoken: Control, Alt, Shift, Super and Tab for their symbols and
    // names; any other token as it is.
    static QString modifierName(const QString &token);
    // None without a current task.
    static std::optional<QString> title(const OnboardingStageModel &model);
    static std::optional<QString> instruction(const OnboardingStageModel &model,
                                              const Platform::KeyboardLayout *layout);
    static Visual visual(const OnboardingStageModel &model);
    // The card's scale `elapsed` seconds after a success: up to 1.025 in 0.12 s, then a spring
    // back to 1 over 0.35 s.
    static double popScale(double elapsed);

    void sync();

    // --- what shows now ---
    bool hasTask() const { return m_task.has_value(); }
    QLabel *titleLabel() const { return m_title; }
    QLabel *instructionLabel() const { return m_instruction; }
    OnboardingCoachDots *dots() const { return m_dots; }
    // The trailing visual of each kind; none when another (or nothing) shows.
    OnboardingKeycaps *keycaps() const { return m_keycaps; }
    OnboardingIslandSteps *islandSteps() const { return m_islandSteps; }
    OnboardingCoachGesture *gesture() const { return m_gesture; }
    // Show Me, or Stop Demo while a demonstration runs; and Skip.
    OnboardingChapterButton *demoButton() const { return m_demoButton; }
    OnboardingChapterButton *skipButton() const { return m_skipButton; }
    QWidget *body() const { return m_body; }
    // The replaced task's body while it leaves (an image of it); none otherwise.
    QWidget *leavingBody() const { return m_leavingBody; }
    // The card itself, inside the shadow's margin.
    QWidget *panel() const { return m_content; }
    // The pop's scale now, and the body's slide (0 settled).
    double scale() const;
    double bodySlide() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void rebuildBody();
    void updateVisual();
    void frame();
    bool reducesMotion() const { return m_reduceMotion && m_reduceMotion(); }

    OnboardingStageModel &m_model;
    Scheduler &m_scheduler;
    const Platform::KeyboardLayout &m_layout;
    std::function<bool()> m_reduceMotion;

    std::optional<OnboardingTask> m_task;
    std::optional<std::pair<OnboardingLesson, int>> m_bodyFor;
    std::optional<int> m_successCount;
    std::optional<int> m_mistakeCount;
    int m_keycapShakes = 0; // the count the caps were given
    QWidget *m_content = nullptr;
    OnboardingCoachDots *m_dots = nullptr;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_leavingBody;
    QLabel *m_title = nullptr;
    QLabel *m_instruction = nullptr;
    OnboardingKeycaps *m_keycaps = nullptr;
    OnboardingIslandSteps *m_islandSteps = nullptr;
    OnboardingCoachGesture *m_gesture = nullptr;
    OnboardingChapterButton *m_demoButton = nullptr;
    OnboardingChapterButton *m_skipButton = nullptr;
    double m_popStart = -1;
    OnboardingAnimated<double> m_slide;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
