#include "App/AppDelegate.h"

#include "App/ApplicationShell.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Shared/Deadline.h"
#include "Shared/Logging.h"
#include "Shared/QtScheduler.h"

namespace Vorazar {

AppDelegate::AppDelegate(Scheduler &scheduler, TerminationSteps steps, TerminationBounds bounds)
    : m_scheduler(scheduler)
    , m_steps(std::move(steps))
    , m_bounds(bounds)
{
}

AppDelegate::AppDelegate()
    : m_ownScheduler(std::make_unique<QtScheduler>())
    , m_scheduler(*m_ownScheduler)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationWillFinishLaunching(ApplicationShell &shell)
{
    shell.setActivationPolicy(Platform::ActivationPolicy::accessory);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows) {
        if (AppController *controller = appController())
            controller->showMainWindow();
    }
    return true;
}

QString AppDelegate::applicationIconName(bool isDevelopment)
{
    return isDevelopment ? QStringLiteral("AppIconDev") : QStringLiteral("AppIcon");
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // A second request while the first is handled starts nothing.
    if (m_terminationPending)
        return TerminateReply::terminateLater;
    // A recording being prepared or written out would be lost; the user may quit again later.
    if (const auto recorder = issueDemoRecorder(); recorder && recorder->isBusy())
        return TerminateReply::terminateCancel;
    m_terminationPending = true;
    runTermination(this, m_lifetime);
    return TerminateReply::terminateLater;
}

QCoro::Task<> AppDelegate::prepareControllerForTermination(AppController &controller)
{
    return controller.prepareForTermination();
}

QCoro::Task<bool> AppDelegate::restoreSuspendedApplications(Lifetime::Token alive)
{
    if (!m_steps.restoreSuspendedApplications)
        co_return true;
    auto race = Deadline::run(m_scheduler, m_bounds.restoreSeconds, {},
                              [restore = m_steps.restoreSuspendedApplications] { return restore(); });
    const auto outcome = co_await race;
    if (alive.expired())
        co_return false;
    if (outcome.missed()) {
        qCWarning(lcWindowing).noquote()
            << QStringLiteral("termination: restoring suspended applications did not finish within %1 s")
                   .arg(m_bounds.restoreSeconds);
        co_return false;
    }
    co_return true;
}

// Holds the delegate only weakly: it answers nothing once the delegate is gone.
QCoro::Task<> AppDelegate::runTermination(AppDelegate *delegate, Lifetime::Token alive)
{
    bool prepared = false;
    if (QPointer<AppController> controller = delegate->m_appController) {
        auto race =
            Deadline::run(delegate->m_scheduler, delegate->m_bounds.preparationSeconds, {},
                          // Called at once, while the controller is known to exist.
                          [delegate, controller] { return delegate->prepareControllerForTermination(*controller); });
        const auto outcome = co_await race;
        if (alive.expired())
            co_return;
        prepared = outcome.hasValue();
        if (!prepared) {
            qCWarning(lcWindowing).noquote()
                << QStringLiteral("termination: the preparation did not finish within %1 s; restoring suspended "
                                  "applications and quitting")
                       .arg(delegate->m_bounds.preparationSeconds);
        }
    }
    // Without a controller, or when its preparation ran out, suspended applications still get
    // their enhanced user interface back.
    if (!prepared) {
        auto restore = delegate->restoreSuspendedApplications(alive);
        co_await restore;
        if (alive.expired())
            co_return;
    }

    // A running recording is finished and archived before the reply; the race keeps the
    // recorder alive while it stops.
    const auto recorder = delegate->issueDemoRecorder();
    if (recorder && recorder->isRecording()) {
        auto race = Deadline::run(delegate->m_scheduler, delegate->m_bounds.recordingStopSeconds, {},
                                  [recorder] { return recorder->stop(); });
        const auto outcome = co_await race;
        if (alive.expired())
            co_return;
        if (outcome.missed()) {
            qCWarning(lcIssueDemo).noquote()
                << QStringLiteral("termination: the recording did not finish within %1 s; quitting without it")
                       .arg(delegate->m_bounds.recordingStopSeconds);
        }
    }
    delegate->replyToApplicationShouldTerminate.send(true);
}

} // namespace Vorazar
