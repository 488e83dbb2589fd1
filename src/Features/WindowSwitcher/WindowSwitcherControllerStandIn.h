#pragma once

#include "Features/WindowSwitcher/WindowSwitcherControllerInterface.h"

namespace Vorazar {

// Stands in for the window switcher until it exists: it is not available and never shows, so it
// never ends a session and never calls its hook.
class WindowSwitcherControllerStandIn final : public WindowSwitcherControllerInterface {
public:
    bool isShowing() const override { return false; }
    bool isAvailable() const override { return false; }
    void hide() override {}
    void prepareForPresentation() override {}
    void setSwitcherShortcuts(const CommandShortcuts &) override {}
    void setFeatureAvailability(const ProductFeatureAvailability &) override {}
    bool show(bool) override { return false; }
    bool showCurrentApplication(std::int32_t, bool) override { return false; }
    void select(int) override {}
    void selectNumber(int) override {}
    void closeSelection() override {}
    void activateSelection() override {}
    void quitSelection() override {}
};

} // namespace Vorazar
