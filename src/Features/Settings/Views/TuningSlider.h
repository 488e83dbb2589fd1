#pragma once

#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QSlider;

namespace Vorazar {

class SettingsSliderHeader;

// The slider of one numeric setting. While it is dragged the value lives in a draft that the
// preview action sees; the setting is written when the drag ends, on "Reset", or when the slider
// goes away mid-drag.
class TuningSlider
    : public QWidget
    , public SettingsBoundView {
public:
    TuningSlider(TuningControl control, SettingsBinding<double> value,
                 std::function<void(std::optional<double>)> onPreviewChanged, const SettingsEnvironment &environment,
                 QWidget *parent = nullptr);
    ~TuningSlider() override;

    QSlider &slider() const { return *m_slider; }
    QPushButton &resetButton() const { return *m_reset; }
    SettingsSliderHeader &header() const { return *m_header; }
    std::optional<double> draft() const { return m_draft; }
    double displayedValue() const;

    // Notices a change of the committed value from anywhere: the draft and the preview end.
    void refresh() override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void editingChanged(bool editing);
    void commitDraft();
    void sliderWrote(int position);
    void restoreDefault();
    void endPreview();
    void updateView();
    double valueAt(int position) const;
    int positionOf(double value) const;

    TuningControl m_control;
    SettingsBinding<double> m_value;
    std::function<void(std::optional<double>)> m_onPreviewChanged;
    std::optional<double> m_draft;
    bool m_isEditing = false;
    double m_lastCommitted = 0;
    int m_positions = 1000;
    bool m_updatingSlider = false;
    SettingsSliderHeader *m_header;
    QPushButton *m_reset;
    QSlider *m_slider;
};

} // namespace Vorazar
