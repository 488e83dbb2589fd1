// The window inventory: part of WindowManagerService. Which manageable windows exist, front to
// back, joined from the accessibility trees of their applications and the window server's list.

#include "Core/Windows/WindowManagerService.h"

#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {

// How long a read may be reused, in seconds of uptime. Nothing else invalidates the caches but
// the explicit invalidate calls.
constexpr double runningApplicationsMaximumAge = 1.0;

} // namespace

QList<Platform::RunningApplication> WindowManagerService::regularRunningApplications()
{
    const double now = m_scheduler.uptime();
    if (m_cachedRegularRunningApplications
        && now - m_cachedRegularRunningApplications->timestamp <= runningApplicationsMaximumAge)
        return m_cachedRegularRunningApplications->applications;

    QList<Platform::RunningApplication> regular;
    for (Platform::RunningApplication &application : m_workspace.runningApplications()) {
        if (application.activationPolicy == Platform::ActivationPolicy::regular && !application.isTerminated)
            regular << std::move(application);
    }
    m_cachedRegularRunningApplications = CachedRunningApplications{now, regular};
    return regular;
}

void WindowManagerService::invalidateCachedRunningApplications()
{
    m_cachedRegularRunningApplications.reset();
}

} // namespace Vorazar
