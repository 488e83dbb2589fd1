#pragma once

#include "Features/Onboarding/OnboardingFlow.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Vorazar {

class OnboardingStageView;

// One chapter of the guide in the menu bar: its symbol (a check once done) and, while current,
// its label, in a capsule; pressing it jumps to the chapter.
class OnboardingChapterPill : public QAbstractButton {
public:
    static constexpr double pillHeight = 20;
    static constexpr double unavailableOpacity = 0.45;

    OnboardingChapterPill(OnboardingStep step, QWidget *parent = nullptr);

    OnboardingStep step() const { return m_step; }
    bool isCurrent() const { return m_current; }
    bool isDone() const { return m_done; }
    bool isAvailable() const { return m_available; }
    // The pill's state against the current chapter; pressable only when available, not current
    // and not paused.
    void setState(OnboardingStep current, bool accessibilityGranted, bool paused);
    double opacity() const { return m_available ? 1 : unavailableOpacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    OnboardingStep m_step;
    bool m_current = false;
    bool m_done = false;
    bool m_available = true;
};

// The menu bar's Pause/Resume control: an "esc" keycap before the word.
class OnboardingPauseButton : public QAbstractButton {
public:
    explicit OnboardingPauseButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF keycapRect() const;
};

// The practice desktop's own menu bar on one display.
class OnboardingStageMenuBar : public QWidget {
public:
    static constexpr double iconSide = 18;

    explicit OnboardingStageMenuBar(OnboardingStageView &stage);

    void sync();

    QString title() const;
    QList<OnboardingChapterPill *> pills() const { return m_pills; }
    // None while hidden.
    QAbstractButton *pauseButton() const;
    QAbstractButton *controlsButton() const;
    QAbstractButton *doneButton() const;
    QImage icon() const;

    // The application's icon, else a drawn tile.
    static QImage applicationIcon(int side, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildPills(const QList<OnboardingStep> &chapters);

    OnboardingStageView &m_stage;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_pillRow = nullptr;
    QList<OnboardingChapterPill *> m_pills;
    QList<OnboardingStep> m_pillSteps;
    OnboardingPauseButton *m_pause = nullptr;
    QPushButton *m_controls = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace Vorazar
