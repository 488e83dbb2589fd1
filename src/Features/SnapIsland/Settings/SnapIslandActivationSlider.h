#pragma once

#include "Features/SnapIsland/Settings/SnapIslandEditing.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"

#include <QWidget>

class QPushButton;
class QSlider;

namespace Vorazar {

class SettingsSliderHeader;

// One dimension of the island's activation area ("Width" or "Depth"): header, "Reset" and a
// stepped slider. A drag is a draft, stored once on release or when the slider is hidden.
class SnapIslandActivationSlider
    : public QWidget
    , public SettingsBoundView {
public:
    SnapIslandActivationSlider(const QString &title, SettingsBinding<double> value, double step,
                               const SettingsEnvironment &environment, QWidget *parent = nullptr);
    ~SnapIslandActivationSlider() override;

    // Notices a change of the stored value from anywhere: the draft goes.
    void refresh() override;

    QSlider &slider() const { return *m_slider; }
    QPushButton &resetButton() const { return *m_reset; }
    QString headerValue() const;
    const SnapIslandActivationDraft &draft() const { return m_draft; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void store(double value);
    void sliderWrote(int position);
    // The knob stays under the pointer while held, unless `moveHeldKnob`.
    void updateView(bool moveHeldKnob = false);
    double valueAt(int position) const;
    int positionOf(double value) const;

    QString m_title;
    SettingsBinding<double> m_value;
    double m_step;
    SnapIslandActivationDraft m_draft;
    double m_lastStored;
    bool m_updatingSlider = false;
    SettingsSliderHeader *m_header;
    QPushButton *m_reset;
    QSlider *m_slider;
};

} // namespace Vorazar
