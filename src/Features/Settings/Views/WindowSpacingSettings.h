#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsGroup.h"

#include <optional>

namespace Vorazar {

class DisplayPreview;
class PreferencesStore;
class Scheduler;
class TuningSlider;

// The shared "Window spacing" group: a miniature display tiled as a grid of four windows with the
// gap, and the gap's slider. The preview follows the slider while it is dragged.
class WindowSpacingSettings
    : public SettingsGroup
    , public SettingsBoundView {
public:
    static constexpr double previewHeight = 130;

    WindowSpacingSettings(PreferencesStore &preferences, Scheduler &scheduler, const SettingsEnvironment &environment,
                          QWidget *parent = nullptr);

    DisplayPreview &preview() const { return *m_preview; }
    TuningSlider &slider() const { return *m_slider; }

    void refresh() override;

private:
    double shownGap() const;

    PreferencesStore &m_preferences;
    std::optional<double> m_previewGap;
    DisplayPreview *m_preview;
    TuningSlider *m_slider;
};

} // namespace Vorazar
