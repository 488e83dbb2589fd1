#pragma once

#include "Features/Settings/Views/SettingsPage.h"

#include <functional>

class QLabel;

namespace Vorazar {

class PermissionService;
class PreferencesStore;
class SettingsChoicePicker;
class SettingsLabel;
class TuningSlider;

// The Motion page: whether placements animate, how long a layout animation lasts and what
// happens when the usual animation cannot start, with the notes on Reduce Motion and a missing
// Screen Recording permission. Reduce Motion is the window service's reading. No state of its own.
class AppearanceSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    struct Services {
        SettingsPageHost &host;
        PreferencesStore &preferences;
        // Whether screen capture is available, and whether the user grants it.
        PermissionService &permissions;
        // The window service's reading of the desktop's reduce-motion setting.
        std::function<bool()> reduceMotion;
    };

    // With `practice` the page takes the practice panel's form.
    AppearanceSettingsView(Services services, const SettingsEnvironment &environment, QWidget *parent = nullptr,
                           std::optional<PracticeSettingsContext> practice = std::nullopt);

    SettingsChoicePicker &motionPicker() const;
    TuningSlider &durationSlider() const;
    // Shown under the slider while Reduce Motion is on or Instant is chosen.
    QLabel &durationNote() const;
    SettingsLabel &screenRecordingWarning() const;
    SettingsChoicePicker &fallbackPicker() const;
    QLabel &fallbackNote() const;

private:
    class Content;
    AppearanceSettingsView(SettingsPageHost &host, const SettingsEnvironment &environment, Content *content,
                           QWidget *parent, std::optional<PracticeSettingsContext> practice);

    Content *m_content;
};

} // namespace Vorazar
