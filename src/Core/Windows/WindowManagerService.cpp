#include "Core/Windows/WindowManagerService.h"

#include "Platform/Accessibility.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {

// Set on the system-wide element, it bounds every accessibility request of the process that
// sets no timeout of its own.
constexpr float accessibilityMessagingTimeout = 0.25f;

WindowInteractionBackend defaultInteractionBackend(Platform::Accessibility &accessibility)
{
    return WindowInteractionBackend::live(accessibility, [] { return false; }, [] { return false; });
}

} // namespace

WindowManagerService::WindowManagerService(PreferencesStore &preferences, System system, Collaborators collaborators,
                                           QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_accessibility(system.accessibility)
    , m_workspace(system.workspace)
    , m_windowServer(system.windowServer)
    , m_displays(system.displays)
    , m_scheduler(system.scheduler)
    , m_screenGeometry(system.displays, &system.windowServer)
    , m_spaceMembership(system.windowServer, system.displays)
    , m_windowServerOrdering(system.windowServer)
    , m_interactionBackend(collaborators.interactionBackend ? std::move(*collaborators.interactionBackend)
                                                            : defaultInteractionBackend(system.accessibility))
{
}

WindowManagerService::~WindowManagerService() = default;

void WindowManagerService::start()
{
    if (m_started)
        return;
    m_started = true;
    m_accessibility.setMessagingTimeout(m_accessibility.systemWideElement(), accessibilityMessagingTimeout);
}

void WindowManagerService::stop()
{
    if (!m_started)
        return;
    m_started = false;
}

std::optional<std::int32_t> WindowManagerService::excludedProcessIdentifier() const
{
    if (!m_excludesOwnProcess)
        return std::nullopt;
    return m_workspace.currentProcessIdentifier();
}

} // namespace Vorazar
