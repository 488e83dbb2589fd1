#include "App/WindowManagerPresenceNotice.h"

#include "Platform/WindowManagerTiling.h"
#include "Shared/Scheduler.h"
#include "Shared/UserNotice.h"

namespace Vorazar {

using Platform::WindowManagerProbe;

WindowManagerPresenceNotice::WindowManagerPresenceNotice(Platform::WindowManagerTiling *windowManager,
                                                         Scheduler &scheduler, NotificationCenter &notifications)
    : m_windowManager(windowManager)
    , m_scheduler(scheduler)
    , m_notifications(notifications)
{
}

void WindowManagerPresenceNotice::followRefusals(Signal<QString> &refusals)
{
    m_refusals = refusals.connect([this](const QString &) { notCarriedOut(); });
}

void WindowManagerPresenceNotice::notCarriedOut()
{
    if (!m_windowManager)
        return;
    if (m_windowManager->windowManagerChanged())
        m_told = false;
    if (m_told || m_probing)
        return;
    const auto probe = m_windowManager->probeWindowManager();
    if (!probe)
        return;
    switch (*probe) {
    case WindowManagerProbe::none:
        tell(false);
        return;
    case WindowManagerProbe::managesNothing:
        tell(true);
        return;
    case WindowManagerProbe::asked:
        break;
    }
    m_probing = true;
    m_scheduler.after(answerSeconds, [this, alive = Lifetime::Token(m_lifetime)] {
        if (alive.expired())
            return;
        m_probing = false;
        // One that took the display meanwhile is not the one that was asked.
        if (m_windowManager->windowManagerChanged() || m_windowManager->windowManagerAnswered())
            return;
        tell(true);
    });
}

void WindowManagerPresenceNotice::tell(bool windowManagerRuns)
{
    m_told = true;
    if (windowManagerRuns)
        postUserNotice(m_notifications, this, QStringLiteral("Window manager not answering"),
                       QStringLiteral("The window manager on this display does not answer, so layouts and tiling "
                                      "cannot place windows. Restart it and try again."));
    else
        postUserNotice(m_notifications, this, QStringLiteral("No window manager"),
                       QStringLiteral("No window manager answers on this display, so layouts and tiling cannot place "
                                      "windows. Start a window manager and try again."));
}

} // namespace Vorazar
