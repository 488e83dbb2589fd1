#pragma once

#include "Core/Input/LifecycleServiceStandIn.h"

namespace Vorazar {

// Stands in for the keyboard event tap service (the switcher's keys) until it exists.
class KeyboardEventTapServiceStandIn final : public LifecycleServiceStandIn<AppControllerKeyboardLifecycleService> {
public:
    void endSwitcherSessionBeforeModifierRelease() override { ++m_switcherSessionEndRequests; }

    // How often it was asked to end a switcher session; it has none to end.
    int switcherSessionEndRequests() const { return m_switcherSessionEndRequests; }

private:
    int m_switcherSessionEndRequests = 0;
};

} // namespace Vorazar
