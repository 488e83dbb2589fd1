/*
 * Keeps two published permission flags in step with the platform by reading them again at moments
 * when they may have changed. Activation and permission requests lead to refresh through the
 * scheduler, and each deferred call first checks a lifetime token. Requests also publish the
 * platform's immediate answer, which the later reads then replace.
 */
#include "Preferences/PermissionService.h"

#include "Platform/Permissions.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/NotificationCenter.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {

// Runs work later on the main thread when the service still exists.
void refreshLater(Scheduler &scheduler, double delay, PermissionService *service, Lifetime::Token alive)
{
    // The token is tested when the work runs, not when it is scheduled, and the raw service
    // pointer is used only after that test.
    scheduler.after(delay, [service, alive] {
        if (!alive.expired())
            service->refresh();
    });
}

} // namespace

PermissionService::PermissionService(Platform::Permissions &permissions, Scheduler &scheduler,
                                     NotificationCenter &notifications)
    : m_permissions(permissions)
    , m_scheduler(scheduler)
{
    refresh();
    // The notification is handled on a later turn, never inside the post.
    m_activationObserver =
        notifications.observe(ApplicationNotifications::didBecomeActive,
                              [this](const Notification &) { refreshLater(m_scheduler, 0, this, m_lifetime); });
}

PermissionService::~PermissionService()
{
    m_activationObserver.cancel();
    m_lifetime.end();
}

void PermissionService::refresh()
{
    // Both values are read before either is assigned, because an assignment notifies listeners,
    // and their code would otherwise run between the two reads.
    const bool accessibility = m_permissions.isAccessibilityTrusted();
    const bool screenRecording = m_permissions.isScreenCaptureAllowed();
    accessibilityGranted = accessibility;
    screenRecordingGranted = screenRecording;
}

bool PermissionService::userGrantsPermissions() const { return m_permissions.userGrantsPermissions(); }

// Where the user grants nothing, this turns false as soon as a read finds screen capture allowed.
bool PermissionService::showsPermissions() const { return userGrantsPermissions() || !screenRecordingGranted.value(); }

PermissionSnapshot PermissionService::snapshot() const
{
    return PermissionSnapshot{accessibilityGranted.value(), screenRecordingGranted.value()};
}

void PermissionService::requestAccessibility()
{
    accessibilityGranted = m_permissions.requestAccessibility();
    scheduleRefresh();
}

void PermissionService::requestScreenRecording()
{
    screenRecordingGranted = m_permissions.requestScreenCapture();
    scheduleRefresh();
}

bool PermissionService::openAccessibilitySettings()
{
    return m_permissions.openPrivacySettings(accessibilitySettingsAnchor);
}

bool PermissionService::openScreenRecordingSettings()
{
    return m_permissions.openPrivacySettings(screenRecordingSettingsAnchor);
}

void PermissionService::scheduleRefresh()
{
    // Each delay counts from the request itself, not from the previous read. Two requests in quick
    // succession therefore give six reads, which is harmless since a refresh only reads and
    // assigns.
    for (const double delay : refreshDelays)
        refreshLater(m_scheduler, delay, this, m_lifetime);
}

} // namespace Vorazar
