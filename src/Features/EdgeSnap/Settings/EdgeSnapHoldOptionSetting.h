#pragma once

#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Platform/DesktopWindowManager.h"
#include "Shared/Subscription.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace Vorazar {

class FeatureOptionPicker;
class NotificationCenter;
class PreferencesStore;

// The hold-Alt option of Edge Snap, and under it a warning while the desktop tiles Alt drags
// itself, and one while the window manager tiles windows dropped at a screen edge itself: then
// Edge Snap leaves those drags alone. Both answers are read when the row is shown and whenever
// the application becomes active again.
class EdgeSnapHoldOptionSetting
    : public QWidget
    , public SettingsBoundView {
    Q_OBJECT
public:
    struct Services {
        PreferencesStore &preferences;
        // The desktop tiles Alt drags itself, read afresh.
        std::function<bool()> systemTilesOptionDrags;
        // Opens the desktop's settings where that tiling is switched off.
        std::function<void()> openDesktopSettings;
        NotificationCenter &notifications;
        QString didBecomeActive;
        // The window manager's own edge tiling, read afresh; none: it has none.
        std::function<std::optional<Platform::WindowManagerEdgeTiling>()> windowManagerEdgeTiling = {};
        // Shown in the practice desktop's panel: never warns.
        bool inPractice = false;
    };

    EdgeSnapHoldOptionSetting(const FeatureOption &option, Services services, const SettingsEnvironment &environment,
                              QWidget *parent = nullptr);

    FeatureOptionPicker &picker() const { return *m_picker; }
    // Hidden unless it warns.
    QWidget &warning() const { return *m_warning; }
    bool systemTilesOptionDrags() const { return m_systemTilesOptionDrags; }
    bool showsWarning() const;
    // Hidden unless the window manager tiles at the edges; its label names the window manager.
    QWidget &edgeTilingWarning() const { return *m_edgeTilingWarning; }

    // The option changed: the warning follows.
    void refresh() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readSystemTiling();
    bool warns(bool optionOn) const;

    Services m_services;
    BooleanSetting m_setting;
    bool m_systemTilesOptionDrags = false;
    FeatureOptionPicker *m_picker;
    QWidget *m_warning;
    SettingsEnvironment m_environment;
    QWidget *m_edgeTilingWarning;
    std::optional<Platform::WindowManagerEdgeTiling> m_edgeTiling;
    Subscription m_activation;
    Subscription m_optionChanges; // the store hands the new value before it keeps it
};

} // namespace Vorazar
