#pragma once

#include "Core/Windows/Activation/WindowActivationRetryPolicy.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowServiceSettings.h"
#include "Platform/AXValue.h"
#include "Platform/Displays.h"
#include "Shared/Lifetime.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;
class WindowActivationHost;
class WindowActivationRetryController;
class WindowSpaceMembership;

namespace Platform {
class Accessibility;
class WindowServer;
class Workspace;
} // namespace Platform

// Window activation of the window service: bringing one window of another application to the
// front, its retries, and the window it names to the switcher history once its application has
// come forward. It owns the activation state and reaches the service through its host. Main
// thread only. Its operations live in WindowActivation.cpp.
class WindowActivationCoordinator {
public:
    // What activation reads and writes windows with; each must outlive it.
    struct System {
        Platform::Accessibility &accessibility;
        Platform::Workspace &workspace;
        Platform::WindowServer &windowServer;
        Platform::Displays &displays;
        // The waits of the retries; the turn after an application's activation.
        Scheduler &scheduler;
        WindowSpaceMembership &spaceMembership;
        const WindowServiceSettings &preferences;
    };

    // `lifetime` expires when the host's destruction begins; retries and the work queued for a
    // later turn touch nothing from then on.
    WindowActivationCoordinator(WindowActivationHost &host, System system, Lifetime::Token lifetime);
    ~WindowActivationCoordinator();
    WindowActivationCoordinator(const WindowActivationCoordinator &) = delete;
    WindowActivationCoordinator &operator=(const WindowActivationCoordinator &) = delete;

    // Brings the window forward: un-minimised (into the Space of `screen`, else the main
    // screen, for `current`), main and focused, its application active. True when that
    // happened at once or retries were scheduled; false when nothing was done (master switch
    // off, window gone, the move into the current Space impossible).
    bool activate(const WindowDescriptor &descriptor, WindowActivationSpace minimizedWindowSpace,
                  std::optional<Platform::Screen> screen = std::nullopt);
    // Ends the retries of the activation under way.
    void cancelWindowActivation();
    // An application became frontmost: records it, and the window an activation is bringing
    // forward (else the application's front window), in the switcher history.
    void noteApplicationActivation(std::int32_t processIdentifier);

    std::optional<ActivatingWindow> activatingWindow() const { return m_activatingWindow; }
    WindowActivationRetryController &activationRetry();

private:
    bool retryWindowActivation(const WindowDescriptor &descriptor, int attempt,
                               std::optional<std::int64_t> requiredSpace, std::optional<std::uint32_t> displayID);
    bool performWindowActivationAttempt(const WindowDescriptor &current, int attempt,
                                        std::optional<std::int64_t> requiredSpace,
                                        std::optional<std::uint32_t> displayID);
    bool activateSpaceCarrying(const WindowDescriptor &current, Platform::AXElement applicationElement, int attempt);
    void showSpaceOf(const WindowDescriptor &current);
    void diagnoseWindowUnavailable(const WindowDescriptor &descriptor, int attempt);
    std::optional<Platform::AXElement> focusedWindowOf(Platform::AXElement application);

    WindowActivationHost &m_host;
    Platform::Accessibility &m_accessibility;
    Platform::Workspace &m_workspace;
    Platform::WindowServer &m_windowServer;
    Platform::Displays &m_displays;
    Scheduler &m_scheduler;
    WindowSpaceMembership &m_spaceMembership;
    const WindowServiceSettings &m_preferences;
    Lifetime::Token m_lifetime;

    // Made on first use; holds the retries of the activation under way.
    std::shared_ptr<WindowActivationRetryController> m_activationRetry;
    std::optional<ActivatingWindow> m_activatingWindow;
};

} // namespace Vorazar
