#include "App/WindowManagerPresenceNotice.h"

#include "Platform/DesktopWindowManager.h"
#include "Shared/UserNotice.h"

namespace Vorazar {

using Platform::WindowManagerProbe;

WindowManagerPresenceNotice::WindowManagerPresenceNotice(Platform::DesktopWindowManager *windowManager,
                                                         Scheduler &scheduler, NotificationCenter &notifications)
    : m_windowManager(windowManager)
    , m_scheduler(scheduler)
    , m_notifications(notifications)
{
}

void WindowManagerPresenceNotice::followPlacements(Signal<QString> &refusals, Signal<> &carriedOut)
{
    m_refusals = refusals.connect([this](const QString &refusal) {
        m_heldRefusals << refusal;
        notCarriedOut();
        if (!m_probing)
            passOnRefusals();
    });
    m_carriedOut = carriedOut.connect([this] { this->carriedOut(); });
}

void WindowManagerPresenceNotice::keyPressed()
{
    if (!m_windowManager)
        return;
    m_scheduler.cancel(m_look);
    m_look = m_scheduler.after(lookAfterSeconds, [this, alive = Lifetime::Token(m_lifetime)] {
        if (alive.expired())
            return;
        m_look = {};
        notCarriedOut();
    });
}

void WindowManagerPresenceNotice::carriedOut()
{
    m_scheduler.cancel(m_look);
    m_look = {};
    m_told = false;
    if (m_probing)
        m_meanwhile.carriedOut = true;
}

void WindowManagerPresenceNotice::notCarriedOut()
{
    if (!m_windowManager)
        return;
    // This look serves a key that waits for one.
    m_scheduler.cancel(m_look);
    m_look = {};
    const bool changed = m_windowManager->windowManagerChanged();
    if (changed)
        m_told = false;
    if (m_probing) {
        m_meanwhile.changed = m_meanwhile.changed || changed;
        m_meanwhile.notCarriedOut = true;
        return;
    }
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
    m_meanwhile = {};
    m_scheduler.after(answerSeconds, [this, alive = Lifetime::Token(m_lifetime)] {
        if (alive.expired())
            return;
        m_probing = false;
        if (m_windowManager->windowManagerChanged()) {
            m_told = false;
            m_meanwhile.changed = true;
        }
        // One that took the display meanwhile is not the one that was asked, and one that placed
        // a window may have gone since: what failed meanwhile has the one there now looked at.
        const Meanwhile meanwhile = std::exchange(m_meanwhile, {});
        if (meanwhile.notCarriedOut && (meanwhile.changed || meanwhile.carriedOut)) {
            notCarriedOut();
            if (!m_probing)
                passOnRefusals();
            return;
        }
        probeEnded(meanwhile.changed || meanwhile.carriedOut || m_windowManager->windowManagerAnswered());
    });
}

void WindowManagerPresenceNotice::probeEnded(bool windowManagerAnswers)
{
    if (windowManagerAnswers)
        m_told = false;
    else
        tell(true);
    passOnRefusals();
}

void WindowManagerPresenceNotice::passOnRefusals()
{
    const QStringList refusals = std::exchange(m_heldRefusals, {});
    if (m_told)
        return;
    for (const QString &refusal : refusals)
        unexplainedRefusals.send(refusal);
}

void WindowManagerPresenceNotice::tell(bool windowManagerRuns)
{
    if (std::exchange(m_told, true))
        return;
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
