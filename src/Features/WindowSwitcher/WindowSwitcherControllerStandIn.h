#pragma once

#include "Features/WindowSwitcher/WindowSwitcherControllerInterface.h"

namespace Vorazar {

// Stands in for the window switcher until it exists: it never shows, so it never ends a session
// and never calls its hook.
class WindowSwitcherControllerStandIn final : public WindowSwitcherControllerInterface {
public:
    bool isShowing() const override { return false; }
};

} // namespace Vorazar
