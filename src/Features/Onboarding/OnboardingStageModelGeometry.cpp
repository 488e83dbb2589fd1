/*
 * Keeps the practice stage in step with the displays and the available features. A geometry change
 * is filtered, stored as the targeting and passed to the island and workspace, and then the
 * current lesson is entered again if its tasks are no longer the same. The remaining methods
 * derive answers from that targeting and the window positions, such as the next display in the
 * cycle and the title bar to highlight.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Preferences/PreferencesStore.h"

// Following screen and availability changes, and the display- and drag-related answers the
// stage views ask for.
namespace Vorazar {

void OnboardingStageModel::applyTargetingToIsland(const OnboardingDragTargeting &applied)
{
    island.setConfiguration(applied.island);
    const auto display = applied.islandLessonDisplay().value_or(0);
    // An index beyond the list falls back to the primary display's presentation.
    island.setPresentation(applied.displays.value(display, applied.primary()).islandPresentation);
}

OnboardingStageModel::WorkspaceDisplays OnboardingStageModel::workspaceDisplays(const OnboardingDragTargeting &from)
{
    WorkspaceDisplays lists;
    for (const auto &display : from.displays) {
        lists.desktops.append(display.desktop());
        lists.displayIDs.append(display.displayID);
        lists.frames.append(display.frame);
    }
    return lists;
}

void OnboardingStageModel::updateGeometry(const OnboardingDragTargeting &newTargeting)
{
    // Stored unfiltered and before the early return, so a later availability change can bring back
    // what is filtered out now.
    m_configuredTargeting = newTargeting;
    const auto available = availableTargeting(newTargeting, m_featureAvailability, m_masterEnabled.value());
    if (available == targeting.value())
        return;
    // Copied before the targeting changes and transient state is cancelled, so the comparison
    // below sees the tasks the user was working on.
    const auto rememberedTasks =
        progress.value() ? std::optional(progress.value()->tasks) : std::optional<QList<OnboardingTask>>();

    targeting = available;
    cancelTransientState();
    applyTargetingToIsland(available);

    const auto lists = workspaceDisplays(available);
    auto resized = workspace.value();
    resized.resize(lists.desktops, lists.displayIDs, lists.frames, m_preferences.snapGap.value());
    workspace = std::move(resized);

    const bool hasMultipleDisplays = available.displays.size() > 1;
    if (!hasMultipleDisplays && step() == OnboardingStep::displays) {
        // With a single display left, the displays step ends at the finale. In configuration mode
        // just the flow changes and the step is not entered.
        animate(OnboardingTransaction::spring(0.45, 1.0),
                [&] { flow = OnboardingFlowState(OnboardingStep::finale, false, flow.value().hasAccessChapter); });
        if (!isConfiguring())
            enter(OnboardingStep::finale);
        return;
    }
    auto updated = flow.value();
    updated.hasMultipleDisplays = hasMultipleDisplays;
    withMotion(std::nullopt, [&] { flow = updated; });
    if (isConfiguring())
        return;
    if (const auto current = lesson(step())) {
        // An unchanged task list keeps the lesson's progress; a different one starts the step
        // again.
        if (!rememberedTasks || *rememberedTasks != tasks(*current, practiceTargets()))
            enter(step());
    } else if (rememberedTasks) {
        // Tasks were remembered although this step has no lesson, so the step is entered again.
        enter(step());
    }
}

void OnboardingStageModel::reconcilePracticeAvailability()
{
    cancelTransientState();
    updateGeometry(m_configuredTargeting);
    if (!isConfiguring()) {
        // updateGeometry returns early when the filtered targeting is equal, so the tasks are
        // compared here as well.
        if (const auto current = lesson(step())) {
            const auto &lessonProgress = progress.value();
            if (!lessonProgress || lessonProgress->tasks != tasks(*current, practiceTargets()))
                enter(step()); // skips the lesson when no task is left
        }
    }
    restartListening();
}

// Walks the cycle order by offset and wraps at both ends: with three displays, position 0 and
// offset -1 give (0 - 1 + 3) % 3 = 2. Adding the count keeps the remainder from going negative. An
// index missing from the order is returned unchanged.
int OnboardingStageModel::cycleNeighbor(int index, int offset) const
{
    const auto order = workspace.value().displayCycleOrder();
    const auto position = order.indexOf(qsizetype(index));
    if (position < 0)
        return index;
    const auto count = order.size();
    return int(order.at(((position + offset % count) + count) % count));
}

int OnboardingStageModel::dragDestination(int display) const { return display != 0 ? 0 : cycleNeighbor(0, 1); }

std::optional<OnboardingDisplayGuidance> OnboardingStageModel::displayDragGuidance() const
{
    const auto &displays = targeting.value().displays;
    if (displays.size() < 2)
        return std::nullopt;
    const auto browser = workspace.value().window(OnboardingSampleApp::browser);
    if (!browser)
        return std::nullopt;
    OnboardingDisplayGuidance guidance;
    guidance.app = OnboardingSampleApp::browser;
    guidance.from = int(browser->display);
    guidance.to = dragDestination(guidance.from);
    const auto valid = [&](int index) { return index >= 0 && index < displays.size(); };
    // The direction is filled in only for two different, existing displays; otherwise the guidance
    // is returned without setting one here.
    if (valid(guidance.from) && valid(guidance.to) && guidance.from != guidance.to)
        guidance.direction = OnboardingDisplayGuidance::directionBetween(displays.at(guidance.from).frame,
                                                                         displays.at(guidance.to).frame);
    return guidance;
}

std::optional<QString> OnboardingStageModel::otherDisplayDirection() const
{
    const auto &displays = targeting.value().displays;
    if (displays.size() < 2)
        return std::nullopt;
    // The hint follows the shortcut being taught: one place forward from display 0 for the
    // next-display action, otherwise one place back.
    const int target = cycleNeighbor(0, displayShortcutAction() == WindowAction::nextDisplay ? 1 : -1);
    if (target < 0 || target >= displays.size())
        return std::nullopt;
    return OnboardingDisplayGuidance::directionBetween(displays.at(0).frame, displays.at(target).frame);
}

std::optional<OnboardingSampleApp> OnboardingStageModel::highlightedTitleBar() const
{
    // The highlight invites a grab, so it is withheld while a drag, demonstration, introduction or
    // completed lesson is showing.
    if (!isLesson(step()) || drag.value() || demo.value() || introducing.value() || completedLesson.value())
        return std::nullopt;
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    if (!task || task->kind == OnboardingTask::Kind::switchTo || shortcutAction(*task))
        return std::nullopt; // keyboard and switch tasks have no window to grab
    return task->suggestedApp();
}

std::optional<OnboardingIslandCoaching> OnboardingStageModel::islandCoaching() const
{
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    if (!task)
        return std::nullopt;
    return OnboardingIslandCoaching::make(*task, isDragging(), dropTarget.value(), islandMiss.value());
}

} // namespace Vorazar
