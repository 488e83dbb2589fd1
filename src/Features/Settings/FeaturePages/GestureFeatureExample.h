#pragma once

#include "Features/Settings/FeaturePages/FeatureDemoTicker.h"

#include <QWidget>

class QLabel;

namespace Vorazar {

// The "How it works" picture of window shaking (`isShake`) or of the panel flick: three sample
// windows on a miniature desktop, playing a 4-second loop, with its explanation under it. Under
// Reduce Motion it shows the end state still, with a note.
class GestureFeatureExample : public QWidget {
public:
    GestureFeatureExample(bool isShake, Scheduler &scheduler, bool reduceMotion, QWidget *parent = nullptr);

    bool isShake() const { return m_isShake; }
    void setReduceMotion(bool reduceMotion);
    bool isAnimating() const { return m_ticker.isTicking(); }
    // What the picture draws now: 1 under Reduce Motion, else the loop's progress.
    double progress() const;
    // The desktop's width in the current area.
    double desktopWidth() const;
    QWidget *area() const;
    QLabel *note() const { return m_note; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Area;

    bool m_isShake;
    FeatureDemoTicker m_ticker;
    Area *m_area;
    QLabel *m_note;
};

} // namespace Vorazar
