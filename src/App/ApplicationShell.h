#pragma once

#include "Platform/Workspace.h"

#include <QList>

#include <memory>

namespace Vorazar {

class AppDelegate;

// One top-level window of this process, as the controller's window policies see it.
class ApplicationWindow {
public:
    virtual ~ApplicationWindow() = default;
    // Has a title bar (a settings-like window), as opposed to a borderless overlay.
    virtual bool isTitled() const = 0;
    // A panel: overlays, floating panels, the launcher. Panels never count as user-facing.
    virtual bool isPanel() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMiniaturized() const = 0;
    // Hides the window; it stays alive and can be shown again.
    virtual void orderOut() = 0;
    // Shows the window, raised and focused.
    virtual void makeKeyAndOrderFront() = 0;
};

// The running application object of this process: its activation policy, its windows and its
// delegate. The Qt implementation answers for the process's top-level widgets; tests use a
// recording fake. Main thread only.
class ApplicationShell {
public:
    virtual ~ApplicationShell() = default;
    // Regular: shows in the task bar/Dock; accessory: only the menu-bar extra.
    virtual Platform::ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(Platform::ActivationPolicy policy) = 0;
    // Every top-level window of the process, in the application's order.
    virtual QList<ApplicationWindow *> windows() const = 0;
    // Brings the application to the front, ignoring other applications.
    virtual void activateIgnoringOtherApps() = 0;
    // The delegate that handles reopen and termination; none when the shell has none.
    virtual AppDelegate *delegate() const = 0;
};

} // namespace Vorazar
