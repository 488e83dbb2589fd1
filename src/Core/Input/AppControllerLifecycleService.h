#pragma once

#include "Features/Analytics/ProductFeature.h"
#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Features/Diagnostics/IssueDemoEvent.h"

#include <functional>

namespace Vorazar {

// How the application controller sees a service it starts and stops: the hot keys, the mouse
// interactions, the keyboard event tap and the App Exposé companion. The controller is the only
// caller of start() and stop().
class AppControllerLifecycleService {
public:
    using FeatureUsageHandler = std::function<void(ProductFeature feature)>;

    virtual ~AppControllerLifecycleService() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    // True holds global handling still while a shortcut is recorded or practised; false resumes it.
    virtual void setShortcutCaptureActive(bool /*active*/) {}
    // The features currently switched off remotely; applied without stopping.
    virtual void setFeatureAvailability(const ProductFeatureAvailability &availability) = 0;
    // Kept and called each time the user uses one of the service's features.
    virtual void setFeatureUsageHandler(FeatureUsageHandler handler) = 0;
};

// A lifecycle service that also reports diagnostic events.
class AppControllerDiagnosticLifecycleService : public AppControllerLifecycleService {
public:
    // Where the service sends its diagnostic events; empty sends none.
    IssueDemoEventHandler diagnosticEventHandler;

    // Whether the service may act on this application's own windows.
    virtual void setOwnProcessWindowInteractionEnabled(bool /*enabled*/) {}
};

// The keyboard event tap, which also owns the keyboard side of a switcher session.
class AppControllerKeyboardLifecycleService : public AppControllerDiagnosticLifecycleService {
public:
    // Ends the keyboard session of a switcher that closed before its modifier key was released.
    virtual void endSwitcherSessionBeforeModifierRelease() = 0;
};

} // namespace Vorazar
