#pragma once

#include "Shared/Lifetime.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QString>

namespace Vorazar {

namespace Platform {
class WindowManagerTiling;
}
class NotificationCenter;
class Scheduler;

// Tells the user once, after a layout key or a placement that placed nothing, that no window manager runs or
// that the one there does not answer (a layout places windows through it); told again only
// after a window manager took the display in between. A key that was carried out costs nothing
// here. Main thread only; the window manager's view and the scheduler outlive it.
class WindowManagerPresenceNotice {
public:
    // How long the window manager has to answer the probe.
    static constexpr double answerSeconds = 1;

    WindowManagerPresenceNotice(Platform::WindowManagerTiling *windowManager, Scheduler &scheduler,
                                NotificationCenter &notifications);

    // A key, or a placement of any kind (`refusals` tells of those), that placed nothing.
    void notCarriedOut();
    void followRefusals(Signal<QString> &refusals);

private:
    void tell(bool windowManagerRuns);

    Platform::WindowManagerTiling *m_windowManager;
    Scheduler &m_scheduler;
    NotificationCenter &m_notifications;
    bool m_told = false;
    bool m_probing = false;
    Subscription m_refusals;
    Lifetime m_lifetime;
};

} // namespace Vorazar
