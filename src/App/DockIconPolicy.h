#pragma once

#include "Platform/Workspace.h"

namespace Vorazar {

class ApplicationWindow;

// Which of the process's windows count for its Dock (task-bar) icon, and the activation policy
// that follows.
namespace DockIconPolicy {

// A titled window that is not a panel: overlays and floating panels never count.
bool isSettingsWindow(const ApplicationWindow &window);
// Open: visible or miniaturized.
bool isOpen(bool isVisible, bool isMiniaturized);
bool isOpen(const ApplicationWindow &window);
// Regular (an icon) while a settings window is open, accessory otherwise.
Platform::ActivationPolicy activationPolicy(bool isSettingsWindowOpen);

} // namespace DockIconPolicy

} // namespace Vorazar
