/*
 * Stateless functions that decide from a window's flags whether it counts, and from one resulting
 * flag which activation policy applies.
 */
#include "App/DockIconPolicy.h"

#include "App/ApplicationShell.h"

namespace Vorazar {

bool DockIconPolicy::isSettingsWindow(const ApplicationWindow &window)
{
    return window.isTitled() && !window.isPanel();
}

// A miniaturized window counts even while it reports itself as not visible.
bool DockIconPolicy::isOpen(bool isVisible, bool isMiniaturized) { return isVisible || isMiniaturized; }

bool DockIconPolicy::isOpen(const ApplicationWindow &window)
{
    return isOpen(window.isVisible(), window.isMiniaturized());
}

Platform::ActivationPolicy DockIconPolicy::activationPolicy(bool isSettingsWindowOpen)
{
    return isSettingsWindowOpen ? Platform::ActivationPolicy::regular : Platform::ActivationPolicy::accessory;
}

} // namespace Vorazar
