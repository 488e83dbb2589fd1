/*
 * Moves the guide from chapter to chapter and sets each one up. advance and jump work out the new
 * flow on a copy, publish it, then call enter, which clears what the last chapter left, places the
 * windows and starts a lesson's introduction. A finished lesson moves on after a short delay. That
 * delay and the introduction's dismissal share m_chapterTask, so entering a chapter stops
 * whichever is pending. If the guide is paused or the application inactive when a move falls due,
 * advanceUnlessPaused records it instead. showMe and stopDemo bracket a demonstration and put the
 * windows back afterwards.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Preferences/PreferencesStore.h"

// Moving between chapters, entering one, and a lesson's introduction, completion and skips,
// with the "Show Me" demonstration of the current task.
namespace Vorazar {

void OnboardingStageModel::advance()
{
    if (step() == OnboardingStep::finale) {
        exit(false);
        return;
    }
    auto moved = flow.value();
    if (!moved.advance(snapshot()))
        return;
    // Published before enter runs, since skipEmptyLessonIfNeeded reads step() to find the lesson.
    animate(OnboardingTransaction::spring(0.45, 1.0), [&] { flow = moved; });
    enter(step());
}

void OnboardingStageModel::jump(OnboardingStep target)
{
    auto moved = flow.value();
    if (!moved.jump(target, snapshot()))
        return;
    animate(OnboardingTransaction::spring(0.45, 1.0), [&] { flow = moved; });
    enter(target);
}

void OnboardingStageModel::enter(OnboardingStep entered)
{
    cancelTransientState();
    m_chapterTask.stop();
    m_advancePendingResume = false;
    m_introductionPendingResume = false;
    completedLesson = std::nullopt;
    introducing = std::nullopt;
    accessJustGranted = false;
    if (entered == OnboardingStep::permissions)
        watchForAccess();
    // Stored before the empty-lesson check; if that moves on, the nested enter overwrites it with
    // the chapter reached.
    m_preferences.onboardingResumeChapter = storageName(entered);

    const auto enteredLesson = lesson(entered);
    if (!enteredLesson) {
        progress = std::nullopt;
        if (entered == OnboardingStep::welcome || entered == OnboardingStep::finale)
            placeWindows([](OnboardingWorkspace &windows) { windows.scatter(); });
        restartListening();
        return;
    }
    // The advance inside the skip runs enter for the next chapter, so going on here would put this
    // lesson's windows and progress over it.
    if (skipEmptyLessonIfNeeded())
        return;
    placeWindows([&](OnboardingWorkspace &windows) {
        windows.scatter();
        const auto stacking = initialStacking(*enteredLesson);
        for (auto it = stacking.crbegin(); it != stacking.crend(); ++it)
            windows.focus(*it); // the first of the stacking ends in front
    });
    islandMiss = std::nullopt;
    animate(OnboardingTransaction::spring(0.4, 1.0), [&] {
        progress = OnboardingLessonProgress(*enteredLesson, practiceTargets());
        introducing = *enteredLesson;
    });
    restartListening();
    scheduleIntroductionDismissal();
}

// Returns true when the lesson had no tasks. Several empty lessons in a row are passed by
// recursion: advance calls enter, and enter calls this again.
bool OnboardingStageModel::skipEmptyLessonIfNeeded()
{
    const auto current = lesson(step());
    if (!current || !tasks(*current, practiceTargets()).isEmpty())
        return false;
    progress = std::nullopt;
    advance();
    return true;
}

void OnboardingStageModel::scheduleIntroductionDismissal()
{
    m_chapterTask.stop();
    if (!isPaused.value() && m_isApplicationActive) {
        dismissIntroductionLater(QPointer<OnboardingStageModel>(this), m_sleep, m_introductionDuration,
                                 m_chapterTask.replace());
    } else {
        // No wait starts now; the flag notes that the dismissal is still owed.
        m_introductionPendingResume = true;
    }
}

QCoro::Task<> OnboardingStageModel::dismissIntroductionLater(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                             double seconds, std::stop_token token)
{
    co_await sleep(seconds, token);
    if (token.stop_requested() || !self)
        co_return;
    if (self->isPaused.value() || !self->m_isApplicationActive)
        co_return;
    self->animate(OnboardingTransaction::spring(0.4, 1.0), [&] { self->introducing = std::nullopt; });
}

void OnboardingStageModel::finishLesson(OnboardingLesson finished, bool practiced)
{
    if (practiced)
        play(QStringLiteral("Glass"));
    animate(OnboardingTransaction::easeOut(0.2), [&] { completedLesson = finished; });
    // A practised lesson stays on show for 1.7 seconds, a skipped one for 0.5.
    advanceAfterLesson(QPointer<OnboardingStageModel>(this), m_sleep, practiced ? 1.7 : 0.5, finished,
                       m_chapterTask.replace());
}

QCoro::Task<> OnboardingStageModel::advanceAfterLesson(QPointer<OnboardingStageModel> self, Sleep sleep, double seconds,
                                                       OnboardingLesson finished, std::stop_token token)
{
    co_await sleep(seconds, token);
    if (token.stop_requested() || !self)
        co_return;
    // A chapter entered meanwhile holds another lesson's progress, or none.
    const auto &current = self->progress.value();
    if (!current || current->lesson != finished)
        co_return;
    self->advanceUnlessPaused();
}

void OnboardingStageModel::advanceUnlessPaused()
{
    // Only notes the move; enter clears the flag, so a chapter change in between cancels it.
    if (isPaused.value() || !m_isApplicationActive)
        m_advancePendingResume = true;
    else
        advance();
}

void OnboardingStageModel::skipTask()
{
    if (introducing.value() || isPaused.value() || !progress.value())
        return;
    cancelTransientState();
    auto skipped = *progress.value();
    skipped.skip();
    progress = skipped;
    // When the skip completes the lesson, it counts as not practised: no sound and the shorter
    // delay.
    if (skipped.isComplete())
        finishLesson(skipped.lesson, false);
}

void OnboardingStageModel::skipLesson()
{
    // Still paused, the next lesson's introduction would wait for a resume instead of timing out.
    isPaused = false;
    cancelTransientState();
    advance();
}

std::optional<OnboardingStep> OnboardingStageModel::nextChapter() const
{
    const auto targets = practiceTargets();
    const auto current = step();
    for (const OnboardingStep candidate : flow.value().chapters()) {
        if (candidate <= current)
            continue;
        if (candidate == OnboardingStep::permissions || candidate == OnboardingStep::finale)
            return candidate;
        // The same test as in skipEmptyLessonIfNeeded, so a lesson that would be skipped on entry
        // is not named as the next chapter.
        if (const auto candidateLesson = lesson(candidate);
            candidateLesson && !tasks(*candidateLesson, targets).isEmpty())
            return candidate;
    }
    return std::nullopt;
}

void OnboardingStageModel::showMe()
{
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    if (!m_masterEnabled.value() || !task || demo.value() || isPaused.value() || introducing.value()
        || isMissingTaskShortcut())
        return;
    // QCoro tasks start running at once, so the saved windows and demo must be set before
    // runDemoTask is called.
    m_preDemoWorkspace = workspace.value();
    demo = Demo{.task = *task};
    runDemoTask(QPointer<OnboardingStageModel>(this), m_sleep, *task, m_demoTask.replace());
}

QCoro::Task<> OnboardingStageModel::runDemoTask(QPointer<OnboardingStageModel> self, Sleep sleep, OnboardingTask task,
                                                std::stop_token token)
{
    co_await runDemo(self, sleep, task, token);
    // A stopped task must not clean up: another demonstration may be running by now, and stopDemo
    // would end it.
    if (token.stop_requested() || !self)
        co_return;
    self->stopDemo();
}

void OnboardingStageModel::stopDemo()
{
    m_demoTask.stop();
    // The user's own practice also uses drag, switcher and the drop state, so without a
    // demonstration they are left alone.
    if (!demo.value())
        return;
    drag = std::nullopt;
    demo = std::nullopt;
    switcher = std::nullopt;
    dropTarget = std::nullopt;
    islandOpenDisplay = std::nullopt;
    island.setSelectedAction(std::nullopt);
    if (m_preDemoWorkspace) {
        const auto saved = *m_preDemoWorkspace;
        placeWindows([&](OnboardingWorkspace &windows) { windows = saved; });
    }
    m_preDemoWorkspace.reset();
}

} // namespace Vorazar
