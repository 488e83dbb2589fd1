#pragma once

#include "App/AppController.h"
#include "Shared/Lifetime.h"
#include "Shared/Signal.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Vorazar {

class ApplicationShell;
class IssueDemoRecorderInterface;
class Scheduler;

// The application's delegate: launch, reopen and the deferred termination. The controller links
// itself and the recorder when it starts; both links are weak, so the delegate never keeps them
// alive.
//
// Termination is deferred: the first quit request starts one sequence (the controller's
// preparation, else a restore of every application whose enhanced user interface was suspended
// for frame writes; then the recorder's stop() when it is recording) and answers later; the
// sequence ends
// with replyToApplicationShouldTerminate(true). Each step has a time bound, so an application that
// never answers cannot keep the process alive: a preparation that runs out is followed by a
// restore attempt of its own, and whatever runs out is logged.
class AppDelegate {
public:
    enum class TerminateReply {
        terminateNow,
        terminateCancel,
        terminateLater,
    };

    struct TerminationBounds {
        // The controller's preparation: stopping the services and restoring suspended applications.
        double preparationSeconds = 5.0;
        // The restore attempt made when the preparation ran out or no controller was linked.
        double restoreSeconds = 5.0;
        // Finishing and archiving a running recording, which may take long for a long recording.
        double recordingStopSeconds = 60.0;
    };

    // What termination does beyond the controller's preparation and the recorder's stop. Empty
    // members are skipped.
    struct TerminationSteps {
        // Gives every application whose enhanced user interface was suspended for frame writes
        // its setting back (the frame-write session shutdown).
        std::function<QCoro::Task<>()> restoreSuspendedApplications;
    };

    // The bounds are timed on the scheduler.
    AppDelegate(Scheduler &scheduler, TerminationSteps steps, TerminationBounds bounds);
    // No steps; the bounds are timed on a real-time scheduler of the delegate's own.
    AppDelegate();
    virtual ~AppDelegate();
    AppDelegate(const AppDelegate &) = delete;
    AppDelegate &operator=(const AppDelegate &) = delete;

    void link(std::weak_ptr<IssueDemoRecorderInterface> recorder, AppController *controller)
    {
        m_issueDemoRecorder = std::move(recorder);
        m_appController = controller;
    }
    std::shared_ptr<IssueDemoRecorderInterface> issueDemoRecorder() const { return m_issueDemoRecorder.lock(); }
    AppController *appController() const { return m_appController.get(); }

    // --- Application callbacks ---

    // Before launching finishes: no task-bar presence until a window shows.
    void applicationWillFinishLaunching(ApplicationShell &shell);
    // With no window visible, brings the settings window back. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Closing the settings window never quits.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // The deferred termination: later, or cancel while the recorder is busy; never now.
    TerminateReply applicationShouldTerminate();

    bool isTerminationPending() const { return m_terminationPending; }
    const TerminationBounds &terminationBounds() const { return m_bounds; }

    // The application's icon resource for the copy.
    static QString applicationIconName(bool isDevelopment);

    // The answer to a terminate-later reply: true when the application may end.
    Signal<bool> replyToApplicationShouldTerminate;

protected:
    // The controller's own preparation; tests stand in for it.
    virtual QCoro::Task<> prepareControllerForTermination(AppController &controller);

    std::weak_ptr<IssueDemoRecorderInterface> m_issueDemoRecorder;
    QPointer<AppController> m_appController;

private:
    static QCoro::Task<> runTermination(AppDelegate *delegate, Lifetime::Token alive);
    QCoro::Task<bool> restoreSuspendedApplications(Lifetime::Token alive);

    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler &m_scheduler;
    TerminationSteps m_steps;
    TerminationBounds m_bounds;
    bool m_terminationPending = false;
    // Expires with the delegate, so the termination task can tell it is gone.
    Lifetime m_lifetime;
};

} // namespace Vorazar
