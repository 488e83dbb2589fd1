#pragma once

#include "Features/Onboarding/Views/OnboardingPulse.h"
#include "Features/WindowSwitcher/Views/SwitcherCard.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QShortcut;

namespace Vorazar {

class OnboardingChapterButton;
class OnboardingStageModel;
class PreferencesStore;
class Scheduler;
class WindowListOverlayModel;
class WindowSwitcherView;

// The practice switcher: the sample windows in the real switcher's panel, without close
// buttons, sized by the switcher's own width rule for the width it is given and centred in it.
class OnboardingSwitcherOverlay : public QWidget {
public:
    using Callback = std::function<void(const QString &id)>;
    static constexpr double shadowMargin = 40; // room above and below the panel for its shadow

    // `cards.preferences` is replaced by `preferences`.
    OnboardingSwitcherOverlay(WindowListOverlayModel &list, PreferencesStore &preferences,
                              SwitcherCardEnvironment cards, Callback select, Callback activate,
                              QWidget *parent = nullptr);

    WindowSwitcherView &panel() const { return *m_panel; }
    // Sizes the panel for the list's windows now.
    void sync();
    // The width the panel may use: the overlay's own width.
    double visibleWidth() const { return width(); }
    // The panel's rectangle in the overlay.
    QRectF panelRect() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanel();

    WindowListOverlayModel &m_list;
    WindowSwitcherView *m_panel = nullptr;
};

// The card of a paused guide: Resume (also Return), Skip to Next Chapter in a lesson, and
// Leave the Guide, titled Set Up Later without Accessibility. Follows the model through sync().
class OnboardingPauseOverlay : public QWidget {
public:
    static constexpr double buttonWidth = 260;

    explicit OnboardingPauseOverlay(OnboardingStageModel &model, QWidget *parent = nullptr);

    void sync();
    // Return presses Resume only while the card is shown.
    void setCurrent(bool current);

    OnboardingChapterButton *resumeButton() const { return m_resume; }
    // None outside lesson chapters.
    OnboardingChapterButton *skipChapterButton() const;
    OnboardingChapterButton *leaveButton() const { return m_leave; }
    // The buttons that show now, top to bottom.
    QList<OnboardingChapterButton *> buttons() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    OnboardingStageModel &m_model;
    OnboardingChapterButton *m_resume = nullptr;
    OnboardingChapterButton *m_skipChapter = nullptr;
    OnboardingChapterButton *m_leave = nullptr;
    QShortcut *m_returnKey = nullptr;
};

// The pointer a demonstration moves over the stage: a black arrow with a white rim and a soft
// shadow, under an accent halo at its tip. The image sits in the middle of the widget.
class OnboardingDemoPointer : public QWidget {
public:
    static constexpr double symbolSize = 30;
    static constexpr double haloSize = 34;
    static constexpr double haloShift = 14; // the room left around the image

    explicit OnboardingDemoPointer(QWidget *parent = nullptr);

    // The arrow image's rectangle, the arrow's tip and the halo centred on it, in the widget.
    QRectF imageRect() const;
    QPointF tip() const;
    QRectF haloRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The glowing accent frame with a "Grab here" tag over the title bar the task wants grabbed. It
// fills whatever frame it is given and pulses while shown.
class OnboardingTitleBarHighlight : public QWidget {
public:
    static constexpr double cornerRadius = 14;
    static constexpr double lineWidth = 3;

    OnboardingTitleBarHighlight(Scheduler &scheduler, std::function<bool()> reduceMotion, QWidget *parent = nullptr);

    static QString tagText() { return QStringLiteral("Grab here"); }
    // The tag's capsule in the widget.
    QRectF tagRect() const;
    const OnboardingPulse &pulse() const { return m_pulse; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    OnboardingPulse m_pulse;
};

} // namespace Vorazar
