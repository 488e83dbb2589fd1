#pragma once

#include "App/AppController.h"

namespace Vorazar {

class KeyboardLayoutMonitor;
class SwitcherIconColorCache;

// Builds the practice desktop over the environment's stage presentation; empty where the platform
// has none (the controller then keeps its stand-in). Its key labels follow `keyboardLayout`.
// The practice switcher takes its icon colours from `iconColors` (none: its own defaults).
OnboardingStageFactory practiceDesktopFactory(const AppControllerEnvironment &environment,
                                              KeyboardLayoutMonitor &keyboardLayout,
                                              SwitcherIconColorCache *iconColors = nullptr);

} // namespace Vorazar
