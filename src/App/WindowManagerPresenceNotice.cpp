#include "App/WindowManagerPresenceNotice.h"

#include "Platform/DesktopWindowManager.h"
#include "Shared/UserNotice.h"

namespace Vorazar {

using Platform::WindowManagerProbe;

namespace {

const QString notAnsweringTitle = QStringLiteral("Window manager not answering");

} // namespace

WindowManagerPresenceNotice::WindowManagerPresenceNotice(Platform::DesktopWindowManager *windowManager,
                                                         Scheduler &scheduler, NotificationCenter &notifications)
    : m_windowManager(windowManager)
    , m_scheduler(scheduler)
    , m_notifications(notifications)
{
    if (m_windowManager) {
        m_windowManager->setHeard([this, alive = Lifetime::Token(m_lifetime)] {
            if (!alive.expired())
                heard();
        });
        // Watched from now on: a window manager that takes charge before any key is heard.
        (void)m_windowManager->windowManagerChanged();
    }
}

WindowManagerPresenceNotice::~WindowManagerPresenceNotice()
{
    if (m_windowManager)
        m_windowManager->setHeard({});
    m_scheduler.cancel(m_look);
    m_scheduler.cancel(m_deadline);
}

void WindowManagerPresenceNotice::followPlacements(Signal<PlacementRefusal> &refusals, Signal<> &carriedOut,
                                                   Signal<PlacementRefusal> &landedLate)
{
    m_refusals = refusals.connect([this](const PlacementRefusal &refusal) {
        if (!m_windowManager) {
            unexplainedRefusals.send(refusal);
            return;
        }
        // The key's own failure, told already by the notice that said why.
        if (m_keyExplained)
            return;
        m_heldRefusals.append({refusal, m_keyWaited, m_keyWaited && m_probing && m_probeForKey});
        lookAtWindowManager();
        if (!m_probing)
            passOnRefusals();
    });
    m_carriedOut = carriedOut.connect([this] { this->carriedOut(); });
    // Only the refusal of the window and move that landed: another may say the same words.
    m_landedLate = landedLate.connect([this](const PlacementRefusal &refusal) {
        const auto held = [&refusal](const HeldRefusal &h) { return h.refusal.isSameRefusal(refusal); };
        const auto late = [&refusal](const PlacementRefusal &r) { return r.isSameRefusal(refusal); };
        if (m_heldRefusals.removeIf(held) > 0 || m_lateRefusals.removeIf(late) > 0)
            return;
        refusalsLandedLate.send(refusal);
    });
}

void WindowManagerPresenceNotice::keyPressed()
{
    if (!m_windowManager)
        return;
    m_keyWaited = false;
    m_keyExplained = false;
    m_scheduler.cancel(m_look);
    m_look = m_scheduler.after(lookAfterSeconds, [this, alive = Lifetime::Token(m_lifetime)] {
        if (alive.expired())
            return;
        m_look = {};
        m_keyWaited = true;
        lookAtWindowManager();
        m_probeForKey = m_probing;
    });
}

void WindowManagerPresenceNotice::carriedOut()
{
    m_scheduler.cancel(m_look);
    m_look = {};
    m_told = false;
    m_keyWaited = false;
    m_keyExplained = false;
    withdrawNotAnswering();
    if (m_probing)
        m_meanwhile.carriedOut = true;
}

void WindowManagerPresenceNotice::notCarriedOut()
{
    if (!m_windowManager || m_keyExplained)
        return;
    lookAtWindowManager();
}

void WindowManagerPresenceNotice::lookAtWindowManager()
{
    // This look serves a key that waits for one.
    m_scheduler.cancel(m_look);
    m_look = {};
    if (m_unanswered && !m_probing && m_windowManager->windowManagerAnswered())
        answeredLate();
    const bool changed = windowManagerMayHaveChanged();
    if (changed)
        m_told = false;
    if (m_probing) {
        m_meanwhile.changed = m_meanwhile.changed || changed;
        m_meanwhile.notCarriedOut = true;
        // The reads just made may have taken the answer in.
        endProbeIfAnswered();
        return;
    }
    const auto probe = m_windowManager->probeWindowManager();
    if (!probe)
        return;
    switch (*probe) {
    case WindowManagerProbe::none:
        m_keyExplained = m_keyWaited;
        tell(false);
        return;
    case WindowManagerProbe::managesNothing:
        m_keyExplained = m_keyWaited;
        tell(true);
        return;
    case WindowManagerProbe::asked:
        break;
    }
    // Refusals kept for a late answer wait for this one's.
    for (const PlacementRefusal &refusal : std::exchange(m_lateRefusals, {}))
        m_heldRefusals.append({refusal, false});
    m_unanswered = false;
    m_probing = true;
    m_probeForKey = false;
    m_meanwhile = {};
    m_deadline = m_scheduler.after(answerSeconds, [this, alive = Lifetime::Token(m_lifetime)] {
        if (alive.expired())
            return;
        m_deadline = {};
        probeEnded();
    });
}

bool WindowManagerPresenceNotice::windowManagerMayHaveChanged()
{
    if (!m_windowManager->windowManagerChanged())
        return false;
    if (m_tookCharge)
        m_tookCharge();
    return true;
}

void WindowManagerPresenceNotice::heard()
{
    if (windowManagerMayHaveChanged()) {
        m_told = false;
        if (m_probing)
            m_meanwhile.changed = true;
    }
    if (m_probing) {
        endProbeIfAnswered();
        return;
    }
    if (m_unanswered && m_windowManager->windowManagerAnswered())
        answeredLate();
}

void WindowManagerPresenceNotice::endProbeIfAnswered()
{
    if (!m_windowManager->windowManagerAnswered())
        return;
    m_scheduler.cancel(m_deadline);
    m_deadline = {};
    probeEnded();
}

void WindowManagerPresenceNotice::probeEnded()
{
    m_probing = false;
    m_probeForKey = false;
    if (windowManagerMayHaveChanged()) {
        m_told = false;
        m_meanwhile.changed = true;
    }
    // One that took the display meanwhile is not the one that was asked, and one that placed
    // a window may have gone since: what failed meanwhile has the one there now looked at.
    const Meanwhile meanwhile = std::exchange(m_meanwhile, {});
    if (meanwhile.notCarriedOut && (meanwhile.changed || meanwhile.carriedOut)) {
        lookAtWindowManager();
        if (!m_probing)
            passOnRefusals();
        return;
    }
    probeAnswered(meanwhile.changed || meanwhile.carriedOut || m_windowManager->windowManagerAnswered());
}

void WindowManagerPresenceNotice::probeAnswered(bool windowManagerAnswers)
{
    if (windowManagerAnswers) {
        m_told = false;
        withdrawNotAnswering();
        // A key's failure while it went unanswered is the silence's, not a refusal of the window
        // manager: the placement it asked for may still land.
        m_heldRefusals.removeIf([](const HeldRefusal &refusal) { return refusal.keyWaitUnanswered; });
        passOnRefusals();
        return;
    }
    m_unanswered = true;
    m_keyExplained = m_keyWaited;
    tell(true);
    // A key's failure is the notice's to tell; another refusal waits to see whether the window
    // manager answers late after all.
    for (const HeldRefusal &refusal : std::exchange(m_heldRefusals, {})) {
        if (!refusal.keyFailure)
            m_lateRefusals << refusal.refusal;
    }
}

void WindowManagerPresenceNotice::answeredLate()
{
    m_unanswered = false;
    m_told = false;
    m_keyExplained = false;
    withdrawNotAnswering();
    for (const PlacementRefusal &refusal : std::exchange(m_lateRefusals, {}))
        unexplainedRefusals.send(refusal);
}

void WindowManagerPresenceNotice::passOnRefusals()
{
    const QList<HeldRefusal> refusals = std::exchange(m_heldRefusals, {});
    if (m_told)
        return;
    for (const HeldRefusal &refusal : refusals)
        unexplainedRefusals.send(refusal.refusal);
}

void WindowManagerPresenceNotice::tell(bool windowManagerRuns)
{
    if (std::exchange(m_told, true))
        return;
    m_showsNotAnswering = windowManagerRuns;
    if (windowManagerRuns)
        postUserNotice(m_notifications, this, notAnsweringTitle,
                       QStringLiteral("The window manager on this display does not answer, so layouts and tiling "
                                      "cannot place windows. Restart it and try again."));
    else
        postUserNotice(m_notifications, this, QStringLiteral("No window manager"),
                       QStringLiteral("No window manager answers on this display, so layouts and tiling cannot place "
                                      "windows. Start a window manager and try again."));
}

void WindowManagerPresenceNotice::withdrawNotAnswering()
{
    if (std::exchange(m_showsNotAnswering, false))
        withdrawUserNotice(m_notifications, this, notAnsweringTitle);
}

} // namespace Vorazar
