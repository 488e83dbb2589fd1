#pragma once

#include "App/AppController.h"

namespace Vorazar {

// Builds the practice desktop over the environment's stage presentation; empty where the platform
// has none (the controller then keeps its stand-in).
OnboardingStageFactory practiceDesktopFactory(const AppControllerEnvironment &environment);

} // namespace Vorazar
