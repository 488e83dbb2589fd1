#pragma once

#include "Preferences/PermissionRequirement.h"
#include "Shared/Lifetime.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <memory>

namespace Vorazar {

class NotificationCenter;
class Scheduler;
namespace Platform {
class Permissions;
}

// The Accessibility and Screen Recording flags as last read, for every view and service that
// shows or needs them. The flags are read at construction, whenever the application becomes
// active, when a caller asks (refresh) and 0.5, 2 and 5 seconds after each request, since the
// user answers the platform's prompt some time after it was shown. Between reads the flags keep
// their last value. Main thread only.
class PermissionService {
public:
    static constexpr double refreshDelays[] = {0.5, 2.0, 5.0};
    static inline const QString accessibilitySettingsAnchor = QStringLiteral("Privacy_Accessibility");
    static inline const QString screenRecordingSettingsAnchor = QStringLiteral("Privacy_ScreenCapture");

    // Reads the flags once and starts observing activation. Neither read prompts the user.
    PermissionService(Platform::Permissions &permissions, Scheduler &scheduler, NotificationCenter &notifications);
    ~PermissionService();
    PermissionService(const PermissionService &) = delete;
    PermissionService &operator=(const PermissionService &) = delete;

    // Sent before either flag is assigned.
    Signal<> objectWillChange;
    // False until the first read. Every refresh assigns both, also when nothing changed.
    Published<bool> accessibilityGranted{false, &objectWillChange};
    Published<bool> screenRecordingGranted{false, &objectWillChange};

    void refresh();
    PermissionSnapshot snapshot() const;
    // False where the platform decides both permissions (X11): nothing is asked, no privacy pane
    // exists, and a missing screen capture means the X server does not composite.
    bool userGrantsPermissions() const;
    // General shows its permissions group: where nothing is granted, only while capture is missing.
    bool showsPermissions() const;

    // Shows the platform's prompt where access is missing, publishes the answer, then schedules
    // the three re-reads. Earlier re-reads stay scheduled.
    void requestAccessibility();
    void requestScreenRecording();

    // No re-read follows: the next activation brings one.
    // False when the desktop has no settings to open for it.
    bool openAccessibilitySettings();
    bool openScreenRecordingSettings();

private:
    void scheduleRefresh();

    Platform::Permissions &m_permissions;
    Scheduler &m_scheduler;
    // Deferred work holds a token of it and does nothing once the service is gone.
    Lifetime m_lifetime;
    Subscription m_activationObserver;
};

} // namespace Vorazar
