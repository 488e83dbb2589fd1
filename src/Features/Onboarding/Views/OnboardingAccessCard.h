#pragma once

#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Preferences/PermissionRequirement.h"
#include "Shared/Interface/AnimationTicker.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;

namespace Vorazar {

class OnboardingSettingsIllustration;
class OnboardingStageModel;
class PermissionService;
class Scheduler;

// One permission in the access card: its symbol (a green check once granted), its title with a
// "Required" or "Optional" badge, its purpose, and at the end "On" once granted or, for an
// optional permission, a "Turn On" button. A change of symbol plays a short replace effect,
// none under Reduce Motion.
class OnboardingPermissionRow : public QWidget {
public:
    static constexpr double symbolChangeDuration = 0.3;

    // The row is `width` wide and as tall as its wrapped purpose needs.
    OnboardingPermissionRow(PermissionRequirement requirement, int width, Scheduler &scheduler,
                            std::function<bool()> reduceMotion, QWidget *parent = nullptr);

    static QString turnOnHelp();

    PermissionRequirement requirement() const { return m_requirement; }
    bool isGranted() const { return m_granted; }
    void setGranted(bool granted);

    // --- what is drawn ---
    QString symbol() const;
    QColor symbolColor() const;
    QString badgeText() const;
    // 0 when a symbol change starts, 1 once done (and without a change).
    double symbolChangeProgress() const;
    // The "Turn On" button and the "On" label, each while it shows; none otherwise.
    QAbstractButton *turnOnButton() const;
    QLabel *stateLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleName();
    void fitHeight();

    PermissionRequirement m_requirement;
    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    bool m_granted = false;
    QWidget *m_symbol = nullptr;
    QLabel *m_on = nullptr;
    OnboardingChapterButton *m_turnOn = nullptr;
    AnimationTicker m_ticker;
};

// The access chapter's dark card: why Accessibility is needed, the miniature settings row, both
// permissions with their state and one main action that follows the state ("Turn On
// Accessibility", then "Open the Desktop's Settings Again" while waiting, then "Start
// Practicing"), beside "Set Up Later". When the model reports the grant, the texts change (the
// title cross-fades) and the card bounces once, unless Reduce Motion is on.
class OnboardingAccessCard : public OnboardingChapterScreen {
public:
    enum class MainAction {
        startPracticing,
        openSettingsAgain,
        turnOnAccessibility,
    };
    static constexpr double contentWidth = 620;
    static constexpr double cornerRadius = 34;
    static constexpr double bouncePeak = 1.03;
    static constexpr double bounceRise = 0.15;
    static constexpr double bounceSettle = 0.5;

    OnboardingAccessCard(OnboardingStageModel &model, PermissionService &permissions, QString applicationName,
                         Scheduler &scheduler, std::function<bool()> reduceMotion, QWidget *parent = nullptr);

    static QString title(bool justGranted);
    static QString explanation(bool justGranted);
    // The one main button, tested in this order: granted, waiting, otherwise.
    static MainAction mainAction(bool accessibilityGranted, bool waitingForAccess);
    static QString text(MainAction action);
    // The bounce's scale at `elapsed` seconds after it began: up to 1.03 and back on a spring.
    static double bounceScale(double elapsed);

    void sync(const OnboardingStageMotion &change) override;
    // Return presses "Start Practicing" and "Turn On Accessibility", nothing while waiting.
    QAbstractButton *defaultButton() const override;

    MainAction shownAction() const { return m_action; }
    OnboardingChapterButton *mainButton() const { return m_main; }
    OnboardingChapterButton *setUpLaterButton() const { return m_setUpLater; }
    OnboardingPermissionRow *row(PermissionRequirement requirement) const;
    OnboardingSettingsIllustration *illustration() const { return m_illustration; }
    QString titleText() const;
    QString explanationText() const;
    // How far the title's last change has cross-faded: 1 once done.
    double titleFade() const;
    // The card's scale now (1 at rest and always under Reduce Motion).
    double scale() const;
    bool isBouncing() const;

private:
    void frame();
    void startTicker(double end);

    OnboardingStageModel &m_model;
    PermissionService &m_permissions;
    QWidget *m_card = nullptr;
    QWidget *m_title = nullptr; // a cross-fading text
    QLabel *m_explanation = nullptr;
    OnboardingSettingsIllustration *m_illustration = nullptr;
    std::array<OnboardingPermissionRow *, permissionRequirementCount> m_rows{};
    OnboardingChapterButton *m_main = nullptr;
    OnboardingChapterButton *m_setUpLater = nullptr;
    MainAction m_action = MainAction::turnOnAccessibility;
    std::optional<bool> m_shownJustGranted;
    std::optional<double> m_bounceStart;
    AnimationTicker m_ticker;
    double m_tickerEnd = 0;
};

} // namespace Vorazar
