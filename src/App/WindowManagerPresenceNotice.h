#pragma once

#include "Features/Diagnostics/PlacementRefusal.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QList>

#include <functional>

namespace Vorazar {

namespace Platform {
class DesktopWindowManager;
}
class NotificationCenter;

// Tells the user once, after a layout key or a placement that placed nothing, that no window
// manager runs or that the one there does not answer (a layout places windows through it); told
// again only once the window manager may have changed (its selection or check window changed
// hands, it answered, or a placement was carried out). A key whose placement is carried out
// within lookAfterSeconds costs nothing here; one still waiting then has the window manager
// looked at beside it, so a stopped one is told before a slow placement gives up. The probe
// ends as its answer arrives, or unanswered at answerSeconds; an answer after that withdraws
// "Window manager not answering" and re-arms the notice. Main thread only; the window manager's
// view and the scheduler outlive it.
class WindowManagerPresenceNotice {
public:
    // How long the window manager has to answer the probe.
    static constexpr double answerSeconds = 1;
    // How long a key waits for a placement carried out before the window manager is looked at.
    static constexpr double lookAfterSeconds = 0.25;

    WindowManagerPresenceNotice(Platform::DesktopWindowManager *windowManager, Scheduler &scheduler,
                                NotificationCenter &notifications);
    ~WindowManagerPresenceNotice();
    WindowManagerPresenceNotice(const WindowManagerPresenceNotice &) = delete;
    WindowManagerPresenceNotice &operator=(const WindowManagerPresenceNotice &) = delete;

    // A layout key was pressed; notCarriedOut() follows when it placed nothing.
    void keyPressed();
    // A key, or a placement of any kind (`refusals` tells of those), that placed nothing.
    void notCarriedOut();
    // A placement the window manager carried out.
    void carriedOut();
    // `landedLate` tells the refusal of a window that then landed at its target after all; it is
    // matched to the refusal by its identity (its window and move), never by its words.
    void followPlacements(Signal<PlacementRefusal> &refusals, Signal<> &carriedOut,
                          Signal<PlacementRefusal> &landedLate);
    // `tookCharge` is called each time another window manager may have taken charge (its
    // selection or check window changed hands), as this notice reads it.
    void followWindowManagerChanges(std::function<void()> tookCharge) { m_tookCharge = std::move(tookCharge); }

    // The refusals this notice does not explain, passed on once the look at the window manager
    // ended: a refusal while "No window manager" or "Window manager not answering" holds is
    // told by that notice alone, and so is the failure of a key that waited on a window manager
    // that had not answered yet, whether it then answers within answerSeconds or not. A late
    // answer ends what the notice explained: a refusal after it is passed on. A refusal that came
    // before the key had waited, whose look went unanswered, is passed on when the window
    // manager answers late.
    Signal<PlacementRefusal> unexplainedRefusals;
    // A refusal passed on whose window landed at its target after all: the note that says it
    // comes down. One still held is dropped and never passed on; others stay as they are.
    Signal<PlacementRefusal> refusalsLandedLate;

private:
    struct HeldRefusal {
        PlacementRefusal refusal;
        bool keyFailure = false; // the failure of a key that had waited lookAfterSeconds
        // It came while the probe that key's wait had out was not answered yet.
        bool keyWaitUnanswered = false;
    };

    void lookAtWindowManager();
    // Whether the window manager may have changed since the last look; m_tookCharge hears it.
    bool windowManagerMayHaveChanged();
    // The server sent something: the probe's answer, a late one, or another window manager.
    void heard();
    // The probe's answer is in, however it was read: the probe ends now.
    void endProbeIfAnswered();
    void probeEnded();
    void probeAnswered(bool windowManagerAnswers);
    // The window manager answered a probe that had ended unanswered: it runs again.
    void answeredLate();
    // The refusals held meanwhile, unless a notice of the window manager holds.
    void passOnRefusals();
    void tell(bool windowManagerRuns);
    void withdrawNotAnswering();

    Platform::DesktopWindowManager *m_windowManager;
    Scheduler &m_scheduler;
    NotificationCenter &m_notifications;
    bool m_told = false;
    bool m_showsNotAnswering = false; // "Window manager not answering" was told and stands
    bool m_probing = false;
    bool m_probeForKey = false; // the probe out is the one a key's wait looked with
    TimerId m_deadline;
    bool m_unanswered = false; // the last probe ended unanswered; its answer may still come
    bool m_keyWaited = false; // the last key still waited at lookAfterSeconds
    bool m_keyExplained = false; // that key's failure is what the notice told
    // What happened while the probe waits.
    struct Meanwhile {
        bool changed = false; // the window manager may have changed
        bool carriedOut = false; // a placement was carried out
        bool notCarriedOut = false; // a key or a placement placed nothing, or a key still waits
    };
    Meanwhile m_meanwhile;
    TimerId m_look;
    QList<HeldRefusal> m_heldRefusals; // while the probe waits
    QList<PlacementRefusal> m_lateRefusals; // held by a probe that ended unanswered
    Subscription m_refusals;
    Subscription m_carriedOut;
    Subscription m_landedLate;
    std::function<void()> m_tookCharge;
    Lifetime m_lifetime;
};

} // namespace Vorazar
