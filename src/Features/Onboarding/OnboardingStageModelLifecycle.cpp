/*
 * Drives the practice stage through activation, pause, the application gaining or losing focus,
 * and leaving. Pausing and losing focus both drop whatever interaction is in progress and suspend
 * the introduction. The two conditions can overlap, so a pending introduction or a pending advance
 * continues only once the stage is unpaused and the application is active, whichever comes last.
 * Leaving just asks the host to finish; teardown then stops the tasks and listening.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"

// The session lifecycle: activation, pause and resume, the application's activation, leaving,
// and the helpers every other operation uses.
namespace Vorazar {

void OnboardingStageModel::cancelTransientState()
{
    if (demo.value())
        stopDemo();
    drag = std::nullopt;
    switcher = std::nullopt;
    m_isPreviewingSwitcher = false;
    dropTarget = std::nullopt;
    islandOpenDisplay = std::nullopt;
    island.setSelectedAction(std::nullopt);
    m_dragSamples.clear();
    configurationPreviewAction = std::nullopt;
}

void OnboardingStageModel::activate()
{
    // A repeated call changes nothing until teardown clears the flag, so listening and the resume
    // note are not started twice.
    if (m_isActive)
        return;
    m_isActive = true;
    m_setPracticeActive(true);
    // The refresh comes before the read, so the reconciliation works with the current permission
    // rather than the one from the last check.
    m_permissions.refresh();
    reconcileAccessibility(m_permissions.accessibilityGranted.value());
    startListening(std::nullopt);
    if (step() == OnboardingStep::permissions)
        watchForAccess();
    if (m_isResuming) {
        animate(OnboardingTransaction::spring(0.3, 1.0), [this] { showsResumeNote = true; });
        hideResumeNoteLater(QPointer<OnboardingStageModel>(this), m_sleep, m_lifetime.get_token());
    }
}

// The model can be destroyed during the 3.5 second wait, so the coroutine works only on its own
// parameters and checks the guarded pointer before touching the model again.
QCoro::Task<> OnboardingStageModel::hideResumeNoteLater(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                        std::stop_token token)
{
    co_await sleep(3.5, token);
    // A cancelled sleep counts as finished; only the model's end stops this one.
    if (token.stop_requested() || !self)
        co_return;
    self->animate(OnboardingTransaction::spring(0.3, 1.0), [&] { self->showsResumeNote = false; });
}

void OnboardingStageModel::teardown()
{
    // The handles stay set: no watch or timer starts again on a torn-down model.
    m_demoTask.stopAndKeep();
    m_chapterTask.stopAndKeep();
    m_accessWatch.stopAndKeep();
    stopListening();
    m_setPracticeActive(false);
    m_isActive = false;
}

void OnboardingStageModel::pause()
{
    cancelTransientState();
    isPaused = true;
    suspendIntroduction();
}

void OnboardingStageModel::resume()
{
    isPaused = false;
    startListening(std::nullopt);
    resumeIntroductionIfPossible();
    // The flag is cleared before the call, so one pending advance runs once. If the application is
    // still inactive the flag stays set, and applicationDidBecomeActive picks it up.
    if (m_advancePendingResume && m_isApplicationActive) {
        m_advancePendingResume = false;
        advance();
    }
}

void OnboardingStageModel::resumeIntroductionIfPossible()
{
    if (m_introductionPendingResume && !isPaused.value() && m_isApplicationActive) {
        m_introductionPendingResume = false;
        scheduleIntroductionDismissal();
    }
}

void OnboardingStageModel::applicationDidBecomeActive()
{
    m_isApplicationActive = true;
    m_permissions.refresh();
    reconcileAccessibility(m_permissions.accessibilityGranted.value());
    startListening(std::nullopt);
    resumeIntroductionIfPossible();
    if (m_advancePendingResume && !isPaused.value()) {
        m_advancePendingResume = false;
        advance();
    }
}

void OnboardingStageModel::applicationDidResignActive()
{
    m_isApplicationActive = false;
    cancelTransientState();
    stopListening();
    suspendIntroduction();
}

void OnboardingStageModel::exit(bool openSettings)
{
    // Once leaving has begun, further requests return here and do not call the host's finish
    // callback again.
    if (isLeaving.value())
        return;
    cancelTransientState();
    isPaused = false;
    animate(OnboardingTransaction::spring(0.5, 1.0), [this] { isLeaving = true; });
    stopListening();
    m_finish(openSettings); // the host closes the stage and tears the model down
}

void OnboardingStageModel::masterEnabledChanged(bool enabled)
{
    m_masterEnabled = enabled;
    reconcilePracticeAvailability();
}

void OnboardingStageModel::commandTabEnabledChanged(bool enabled)
{
    // Turning the feature off closes an open practice switcher and stops a demo of switching;
    // demos of other tasks keep running.
    if (!enabled) {
        switcher = std::nullopt;
        if (demo.value() && demo.value()->task.kind == OnboardingTask::Kind::switchTo)
            stopDemo();
    }
    // Listening is restarted with the new value handed over explicitly, where the other callers
    // pass none.
    stopListening();
    startListening(enabled);
}

} // namespace Vorazar
