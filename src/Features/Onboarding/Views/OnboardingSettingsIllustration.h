#pragma once

#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Scheduler.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace Vorazar {

// A miniature of the desktop settings' Accessibility row: our icon, our name and a switch under
// the caption "Privacy & Security › Accessibility". Until access is granted the switch flips by
// itself every 1.4 seconds to show what to do; once granted it stays on. Under Reduce Motion it
// never flips by itself and jumps instead of sliding.
class OnboardingSettingsIllustration : public QWidget {
public:
    static constexpr double flipInterval = 1.4;
    static constexpr double rowWidth = 360;
    static constexpr double rowHeight = 52;
    static constexpr double captionRise = 20;

    OnboardingSettingsIllustration(bool granted, QString applicationName, Scheduler &scheduler,
                                   std::function<bool()> reduceMotion, QWidget *parent = nullptr);
    ~OnboardingSettingsIllustration() override;

    static QString caption();
    static QString accessibilityLabel(const QString &applicationName);

    bool isGranted() const { return m_granted; }
    // A change restarts the demonstration.
    void setGranted(bool granted);
    bool demoOn() const { return m_demoOn; }
    bool isOn() const { return m_granted || m_demoOn; }
    // The demonstration waits for its next flip.
    bool isDemonstrating() const { return m_flipTimer.isValid(); }
    // The knob's place now: 0 at the leading end, 1 at the trailing end.
    double knobPosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startDemonstration();
    void stopDemonstration();
    void flip();
    void moveKnob();
    bool reducesMotion() const { return m_reduceMotion && m_reduceMotion(); }

    bool m_granted;
    QString m_applicationName;
    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    bool m_demoOn = false;
    bool m_running = false;
    TimerId m_flipTimer;
    OnboardingAnimated<double> m_knob;
    AnimationTicker m_ticker;
    QImage m_icon;
};

} // namespace Vorazar
