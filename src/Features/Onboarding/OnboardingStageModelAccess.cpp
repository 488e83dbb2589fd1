/*
 * Asks for Accessibility and reacts when it is granted or lost. accessibilityChanged is the
 * centre: in the guide, a grant on the permissions step shows success and moves on after 2.2
 * seconds, while a loss in a later chapter leads back to that step through reconcileAccessibility.
 * Configuration mode has no chapters to move through, so there a loss stops key capture and an
 * awaited grant starts it again. Delayed steps check the state again after their wait, because it
 * may have changed.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Preferences/PermissionService.h"

// Asking for Accessibility, watching for the grant, and going back to the Access chapter when
// the permission goes away.
namespace Vorazar {

namespace {
constexpr double stageModelSettingsCheckDelay = 1.2; // after the prompt
constexpr double stageModelAdvanceAfterGrantDelay = 2.2;
} // namespace

void OnboardingStageModel::grantAccessibility()
{
    waitForAccessibility();
    m_permissions.requestAccessibility();
    openSettingsUnlessTrusted(QPointer<OnboardingStageModel>(this), m_sleep, m_lifetime.get_token());
}

QCoro::Task<> OnboardingStageModel::openSettingsUnlessTrusted(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                              std::stop_token token)
{
    co_await sleep(stageModelSettingsCheckDelay, token);
    if (token.stop_requested() || !self)
        co_return;
    // While the platform's prompt (another application) is in front, the user is answering it.
    if (!self->m_isActive || self->isLeaving.value() || !self->applicationReportsActive()
        || self->m_permissions.accessibilityGranted.value())
        co_return;
    self->m_permissions.openAccessibilitySettings();
}

// Configuration mode watches only while a grant is awaited, so clearing isWaitingForAccess turns
// this false there.
bool OnboardingStageModel::shouldWatchForAccess() const
{
    if (step() == OnboardingStep::permissions)
        return true;
    return isConfiguring() && isWaitingForAccess.value();
}

void OnboardingStageModel::refreshAccess() { m_permissions.refresh(); }

bool OnboardingStageModel::accessGranted() const { return m_permissions.accessibilityGranted.value(); }

void OnboardingStageModel::accessGrantedWhileWatching()
{
    if (isConfiguring())
        accessibilityChanged(true);
}

void OnboardingStageModel::accessibilityChanged(bool granted)
{
    if (isLeaving.value())
        return;
    if (!isConfiguring()) {
        if (!granted) {
            stopListening();
            if (step() == OnboardingStep::permissions) {
                // A grant withdrawn within the 2.2 seconds, say after one, would otherwise still
                // try to move the guide on when the old wait ends.
                m_chapterTask.stop();
                accessJustGranted = false;
                watchForAccess();
            }
            // Does nothing on the permissions step, which is why that case is handled above.
            reconcileAccessibility(false);
            return;
        }
        if (step() != OnboardingStep::permissions)
            return;
        isWaitingForAccess = false;
        reclaimFocus();
        play(QStringLiteral("Hero"));
        animate(OnboardingTransaction::spring(0.5, 0.7), [this] { accessJustGranted = true; });
        // Kept in the chapter slot so that entering another chapter stops it.
        advanceAfterGrant(QPointer<OnboardingStageModel>(this), m_sleep, m_chapterTask.replace());
        return;
    }
    if (!granted) {
        cancelTransientState();
        stopListening();
        if (isWaitingForAccess.value())
            watchForAccess();
        return;
    }
    // isWaitingForAccess is cleared below, so a repeated report of the same grant ends here and
    // key capture restarts just once.
    if (!isWaitingForAccess.value())
        return;
    isWaitingForAccess = false;
    reclaimFocus();
    restartListeningLater(QPointer<OnboardingStageModel>(this), m_sleep, m_lifetime.get_token());
}

QCoro::Task<> OnboardingStageModel::advanceAfterGrant(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                      std::stop_token token)
{
    co_await sleep(stageModelAdvanceAfterGrantDelay, token);
    if (token.stop_requested() || !self)
        co_return;
    if (self->step() == OnboardingStep::permissions)
        self->advanceUnlessPaused();
}

QCoro::Task<> OnboardingStageModel::restartListeningLater(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                          std::stop_token token)
{
    co_await sleep(0, token); // the next turn, once the grant has settled
    if (token.stop_requested() || !self)
        co_return;
    if (self->m_isActive && !self->isLeaving.value())
        self->restartListening();
}

void OnboardingStageModel::reconcileAccessibility(bool granted)
{
    if (isLeaving.value() || granted || step() <= OnboardingStep::permissions || !flow.value().hasAccessChapter)
        return;
    // A pause left on would make advanceUnlessPaused hold back the move after the next grant.
    isPaused = false;
    // Sets the step directly rather than through jump, which can refuse a move.
    auto back = flow.value();
    back.step = OnboardingStep::permissions;
    animate(OnboardingTransaction::spring(0.45, 1.0), [&] { flow = back; });
    enter(OnboardingStep::permissions);
}

} // namespace Vorazar
