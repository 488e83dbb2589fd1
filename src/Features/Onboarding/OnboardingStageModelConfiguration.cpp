/*
 * Carries changed settings into the practice stage and runs single actions there on request. New
 * targeting is first cut down to what is available, then passed to the island, the flow and the
 * sample workspace, and key capture restarts when the bound shortcuts differ from those last
 * applied. Actions tried here take the same route as practice key presses, so they leave the same
 * kind of activity text.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Preferences/PreferencesStore.h"

#include <cmath>

// Configuration mode: trying the current settings of one feature on the sample windows.
namespace Vorazar {

void OnboardingStageModel::showConfigurationFeature(PracticeConfigurationFeature feature)
{
    if (!isConfiguring() || configurationFeature.value() == feature)
        return;
    cancelTransientState();
    configurationActivity = std::nullopt;
    configurationFeature = feature;
}

void OnboardingStageModel::applyConfigurationTargeting(const OnboardingDragTargeting &newTargeting)
{
    if (!isConfiguring() || isLeaving.value())
        return;
    const auto available = availableTargeting(newTargeting, m_featureAvailability, m_masterEnabled.value());
    const bool targetingChanged = available != targeting.value();
    const double gap = m_preferences.snapGap.value();
    const int limit = tilingLimit();
    const auto &current = workspace.value();
    // A NaN gap on either side counts as a change, so it cannot slip through the early return
    // below.
    const bool workspaceChanged =
        std::isnan(current.gap) || std::isnan(gap) || current.gap != gap || current.tilingLimit != limit;
    const PracticeShortcutSnapshot shortcuts{m_preferences.shortcuts.value(), m_preferences.commandShortcuts.value()};
    const bool shortcutsUnchanged = m_appliedShortcuts == shortcuts;
    // Keeps the unfiltered targeting, even when nothing visible changes, because
    // reconcilePracticeAvailability filters it again when availability changes.
    m_configuredTargeting = newTargeting;
    if (!targetingChanged && !workspaceChanged && shortcutsUnchanged)
        return;

    if (targetingChanged) {
        // A drag in progress was aimed with the old zones, so it is dropped before they are
        // replaced.
        if (drag.value())
            cancelTransientState();
        targeting = available;
        applyTargetingToIsland(available);
        const bool hasMultipleDisplays = available.displays.size() > 1;
        auto updated = flow.value();
        updated.hasMultipleDisplays = hasMultipleDisplays;
        // The displays step has no meaning with one display, so the flow moves on to the finale
        // and keeps its access chapter setting.
        if (!hasMultipleDisplays && updated.step == OnboardingStep::displays)
            updated = OnboardingFlowState(OnboardingStep::finale, false, updated.hasAccessChapter);
        withMotion(std::nullopt, [&] { flow = updated; }); // no chapter is entered
    }

    const int previousLimit = workspace.value().tilingLimit;
    const auto lists = workspaceDisplays(targeting.value());
    auto resized = workspace.value();
    resized.resize(lists.desktops, lists.displayIDs, lists.frames, gap);
    workspace = std::move(resized);
    if (limit != previousLimit)
        placeWindows([&](OnboardingWorkspace &changed) { changed.updateTilingLimit(limit); });

    // The snapshot is stored even while the stage is inactive; startListening reads the bindings
    // afresh from the preferences when it next runs.
    m_appliedShortcuts = shortcuts;
    if (!shortcutsUnchanged && m_isActive)
        restartListening();
}

bool OnboardingStageModel::canTryConfigurationAction(WindowAction action) const
{
    return isConfiguring() && acceptsPracticeShortcuts() && workspaceAccepts(action);
}

void OnboardingStageModel::tryConfigurationAction(WindowAction action)
{
    if (!canTryConfigurationAction(action))
        return;
    cancelTransientState();
    applyPracticeAction(action);
}

void OnboardingStageModel::resetConfigurationWindows()
{
    if (!isConfiguring() || isLeaving.value() || m_isRecordingShortcut)
        return;
    cancelTransientState();
    placeWindows([](OnboardingWorkspace &changed) { changed.scatter(); });
    configurationActivity = QStringLiteral("Sample windows reset");
}

void OnboardingStageModel::previewConfigurationSwitcher()
{
    if (!canPreviewConfigurationSwitcher())
        return;
    if (switcher.value()) {
        switcher = std::nullopt;
        m_isPreviewingSwitcher = false;
        return;
    }
    // Set before the session exists, so that modifiersChanged does not commit the preview when a
    // modifier is released. A second call while the switcher is open closes it again.
    m_isPreviewingSwitcher = true;
    switcher = OnboardingSwitcherSession::make(workspace.value().stackingOrder(),
                                               OnboardingKeyboardMonitor::defaultSwitchShortcut(), false);
}

} // namespace Vorazar
