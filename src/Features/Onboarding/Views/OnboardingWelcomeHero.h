#pragma once

#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Shared/Interface/AnimationTicker.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;

namespace Vorazar {

class OnboardingChapterButton;
class OnboardingStageModel;
class Scheduler;

// The welcome chapter's screen: the application icon, "Try Vorazar." with its line, "Let’s Go"
// (the next chapter; Return) and "Set Up Later" (leaves the guide). It reveals itself once when
// it first comes on screen: the icon grows from 0.6, the text rises 24 points and everything
// fades in, along one spring after 0.25 s; under Reduce Motion only the fade plays, over 0.2 s.
class OnboardingWelcomeHero : public OnboardingChapterScreen {
public:
    static constexpr double iconSide = 128;
    static constexpr double hiddenIconScale = 0.6;
    static constexpr double hiddenTextOffset = 24;
    static constexpr double revealDelay = 0.25;

    OnboardingWelcomeHero(OnboardingStageModel &model, Scheduler &scheduler, std::function<bool()> reduceMotion,
                          QWidget *parent = nullptr);

    static QString title();
    static QString subtitle();

    void sync(const OnboardingStageMotion &change) override;
    QAbstractButton *defaultButton() const override;

    // Set once, when the screen first shows.
    bool isRevealed() const { return m_revealed; }
    // --- what is drawn now ---
    double iconScale() const;
    double iconOpacity() const { return revealProgress(); }
    double textOffset() const;
    double textOpacity() const { return revealProgress(); }
    double buttonsOpacity() const { return revealProgress(); }
    bool isAnimating() const { return m_ticker.isRunning(); }

    OnboardingChapterButton *letsGoButton() const { return m_letsGo; }
    OnboardingChapterButton *setUpLaterButton() const { return m_setUpLater; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double revealProgress() const;
    void frame();
    void rebuildShadow();

    OnboardingStageModel &m_model;
    bool m_revealed = false;
    OnboardingAnimated<double> m_reveal;
    QImage m_shadow; // the stack's and the icon's shadows at rest, over the stack's rectangle
    QWidget *m_stack = nullptr;
    QWidget *m_icon = nullptr;
    QWidget *m_text = nullptr;
    QWidget *m_buttons = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    OnboardingChapterButton *m_letsGo = nullptr;
    OnboardingChapterButton *m_setUpLater = nullptr;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
