#pragma once

#include "Features/Analytics/ProductFeature.h"
#include "Features/Settings/SettingsOperationalStatus.h"
#include "Platform/DesktopWindowManager.h"
#include "Preferences/PracticeConfigurationFeature.h"
#include "Shared/Signal.h"

namespace Vorazar {

// What the settings views need of the application controller, which implements it.
class SettingsPageHost {
public:
    virtual ~SettingsPageHost() = default;

    virtual SettingsOperationalStatus operationalStatus() const = 0;
    virtual bool isFeatureAvailable(ProductFeature feature) const = 0;
    // A shortcut recorder holds the global shortcuts.
    virtual bool capturesShortcut() const = 0;
    // Whether any shortcut recorder records now: the global shortcuts and the switcher's keys
    // stay suspended while one does.
    virtual void setShortcutCaptureActive(bool active) = 0;
    virtual void presentConfiguration(PracticeConfigurationFeature feature) = 0;
    // The permissions as last read, and the desktop's settings where each is granted. A desktop
    // without privacy permissions answers granted.
    virtual bool accessibilityGranted() const { return true; }
    virtual bool screenRecordingGranted() const { return true; }
    virtual void openAccessibilitySettings() {}
    virtual void openScreenRecordingSettings() {}
    // Whether the user grants these permissions at all. False: the desktop decides them (X11
    // grants Accessibility, and screen capture where the X server composites), so no page offers
    // a prompt or a privacy pane.
    virtual bool userGrantsPermissions() const { return true; }
    // Whether the desktop has Mission Control, which the Mission Control keys act in.
    virtual bool desktopHasMissionControl() const { return true; }
    // Whether any display of this desktop can have a notch (X11 reports none).
    virtual bool displaysCanHaveNotch() const { return true; }
    // Whether the desktop tiles Alt drags itself (Edge Snap then leaves them alone), read afresh.
    virtual bool systemTilesOptionDrags() const { return false; }
    virtual void openSystemOptionDragTilingSettings() {}
    // The window manager's own tiling of windows dropped at a screen edge, read afresh; none where
    // it has no such setting or it cannot be read.
    virtual std::optional<Platform::WindowManagerEdgeTiling> windowManagerEdgeTiling() const { return std::nullopt; }
    // Sent a turn after any change of the host or of the preferences, once for many changes.
    virtual Signal<> &settingsPageHostChanged() = 0;
};

} // namespace Vorazar
