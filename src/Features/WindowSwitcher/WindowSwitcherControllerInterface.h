#pragma once

#include <functional>

namespace Vorazar {

// The window switcher as its owner and the keyboard event tap see it.
class WindowSwitcherControllerInterface {
public:
    virtual ~WindowSwitcherControllerInterface() = default;
    virtual bool isShowing() const = 0;

    // Called when a session ends before the user released its modifier key.
    std::function<void()> sessionDidEndBeforeModifierRelease;
};

} // namespace Vorazar
