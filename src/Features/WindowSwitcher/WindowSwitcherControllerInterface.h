#pragma once

#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Features/Shortcuts/ShortcutCommand.h"

#include <cstdint>
#include <functional>

namespace Vorazar {

// The window switcher as its owner and the keyboard event tap see it.
class WindowSwitcherControllerInterface {
public:
    virtual ~WindowSwitcherControllerInterface() = default;
    virtual bool isShowing() const = 0;
    // Whether a real switcher stands behind this interface; the keys that open it are watched
    // only then.
    virtual bool isAvailable() const = 0;

    // Cancels pending work, resets the session and hides the panel; fine when nothing shows.
    virtual void hide() = 0;
    // Starts preparing captures for a show that is about to be queued.
    virtual void prepareForPresentation() = 0;
    // Overwrites the overlay model's switcher shortcuts before a show.
    virtual void setSwitcherShortcuts(const CommandShortcuts &shortcuts) = 0;
    // Hides the switcher when the switcher feature is switched off.
    virtual void setFeatureAvailability(const ProductFeatureAvailability &availability) = 0;
    // False when nothing was presented (the switcher is then hidden) or the feature is off.
    virtual bool show(bool reverse) = 0;
    virtual bool showCurrentApplication(std::int32_t processIdentifier, bool reverse) = 0;
    // Only while the panel is visible.
    virtual void select(int offset) = 0;
    virtual void selectNumber(int number) = 0;
    virtual void closeSelection() = 0;
    virtual void activateSelection() = 0;
    virtual void quitSelection() = 0;

    // Called when a session ends before the user released its modifier key.
    std::function<void()> sessionDidEndBeforeModifierRelease;
};

} // namespace Vorazar
