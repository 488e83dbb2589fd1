/*
 * Holds the state of the practice desktop and decides what the practice accepts at the moment. The
 * constructor builds that state from the drag targeting, the preferences and the permissions, then
 * subscribes to later changes of them. Questions about shortcuts and targets are worked out from
 * current values on each call, so they follow a changed setting without a cache to refresh.
 * Changes to the pause, completion and introduction properties restart keyboard listening, and
 * window changes are published while a motion transaction is set.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Features/Layouts/WindowTilingCalculator.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sounds.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"

#include <memory>

namespace Vorazar {

namespace {

// Runs `onChange` after an assignment that changed the property's value (a didSet comparing
// old and new). The property publishes every assignment, so the last value is kept beside it.
template <typename T>
void observeStageModelChanges(Published<T> &property, std::function<void()> onChange)
{
    // Held through a shared pointer so that copies of the handler compare against one common last
    // value.
    auto last = std::make_shared<T>(property.value());
    property.setChangeHandler([last, onChange = std::move(onChange)](const T &value) {
        // The new value is stored before onChange runs, so an assignment made from inside onChange
        // is compared with the current value and not the one before it. Assigning true twice to a
        // property that was false runs onChange once.
        const bool changed = !(*last == value);
        *last = value;
        if (changed)
            onChange();
    });
}

OnboardingStageModel::Sleep schedulerSleep(Scheduler &scheduler)
{
    // The returned function keeps only a pointer, so the scheduler has to outlive it.
    return [scheduler = &scheduler](double seconds, std::stop_token token) {
        return scheduler->sleep(seconds, std::move(token));
    };
}

} // namespace

// The order of the numbered steps matters: later ones read members set by earlier ones, and the
// observers go in only after the first values are assigned, so that setting up does not restart
// listening.
OnboardingStageModel::OnboardingStageModel(Environment environment, const OnboardingDragTargeting &targetingArgument,
                                           OnboardingStep startingAt,
                                           std::optional<PracticeConfigurationFeature> configuration,
                                           ProductFeatureAvailability featureAvailability, double introductionDuration,
                                           std::function<void(bool)> setPracticeActive,
                                           std::function<void(bool)> finish, QObject *parent)
    : QObject(parent)
    , m_preferences(environment.preferences)
    , m_permissions(environment.permissions)
    , m_sounds(environment.sounds)
    , m_artwork(environment.artwork)
    , m_applicationIsActive(std::move(environment.applicationIsActive))
    , m_reduceMotion(std::move(environment.reduceMotion))
    , m_configurationInputBlocked(std::move(environment.configurationInputBlocked))
    , m_scheduler(environment.scheduler)
    , m_haptics(environment.haptics)
    , m_modifierState(environment.keyboard.modifierState)
    , m_keyboard(environment.keyboard)
    , m_sleep(environment.sleep ? std::move(environment.sleep) : schedulerSleep(environment.scheduler))
    , m_accessWatch(*this, m_sleep)
{
    // 1. Initial values are those of the declarations.

    // 2.
    m_featureAvailability = std::move(featureAvailability);
    m_masterEnabled = m_preferences.masterEnabled.value();

    // 3.
    m_configuredTargeting = targetingArgument;
    // Reads the availability from the member because the parameter has already been moved from.
    // The unreduced targeting stays in m_configuredTargeting, while this copy has its features
    // switched off where the master switch or the availability forbids them.
    targeting = availableTargeting(targetingArgument, m_featureAvailability, m_preferences.masterEnabled.value());

    // 4.
    m_setPracticeActive = std::move(setPracticeActive);
    m_finish = std::move(finish);
    m_introductionDuration = introductionDuration;
    configurationFeature = configuration;

    // 5. and 6.
    const OnboardingStep start = configuration ? OnboardingStep::welcome : startingAt;
    flow = OnboardingFlowState(start, targetingArgument.displays.size() > 1, m_permissions.userGrantsPermissions());
    // Configuration mode begins at welcome whatever step was passed in, and so does not count as
    // resuming.
    m_isResuming = !configuration && startingAt != OnboardingStep::welcome;

    // 7. The browser is listed last, so it starts in front.
    const auto lists = workspaceDisplays(targetingArgument);
    OnboardingWorkspace initial(lists.desktops, lists.displayIDs, lists.frames, m_preferences.snapGap.value(),
                                {OnboardingSampleApp::mail, OnboardingSampleApp::music, OnboardingSampleApp::notes,
                                 OnboardingSampleApp::browser});
    initial.tilingLimit = tilingLimit();
    workspace = std::move(initial);

    // 8. From the targeting as handed in, before availability.
    applyTargetingToIsland(targetingArgument);

    // 9.
    m_appliedShortcuts =
        PracticeShortcutSnapshot{m_preferences.shortcuts.value(), m_preferences.commandShortcuts.value()};

    // The property observers, before anything below assigns them.
    observeStageModelChanges(isPaused, [this] { restartListening(); });
    observeStageModelChanges(completedLesson, [this] { restartListening(); });
    observeStageModelChanges(introducing, [this] { restartListening(); });
    // Unlike the three observers above, this one runs on each assignment, even when the value is
    // the same.
    switcher.setChangeHandler([this](const auto &) { syncSwitcherList(); });

    // 10.
    if (!configuration && !skipEmptyLessonIfNeeded()) {
        if (const auto startLesson = lesson(flow.value().step)) {
            auto stacked = workspace.value();
            const auto stacking = initialStacking(*startLesson);
            // The stacking lists the front-most app first, so it is walked backwards: for browser,
            // notes the focus goes to notes and then to browser, which leaves browser in front.
            for (auto it = stacking.crbegin(); it != stacking.crend(); ++it)
                stacked.focus(*it);
            workspace = std::move(stacked);
            progress = OnboardingLessonProgress(*startLesson, practiceTargets());
        }
    }

    // 11. Repeats are removed before the current value is dropped, so assigning a setting the
    // value it already holds is never delivered.
    QPointer<OnboardingStageModel> self(this);
    // The callbacks hold a QPointer, which turns null once the model is destroyed, so a late
    // delivery does nothing.
    m_cancellables.push_back(
        m_preferences.masterEnabled.publisher().removeDuplicates().dropFirst().subscribe([self](const bool &enabled) {
            if (self)
                self->masterEnabledChanged(enabled);
        }));
    m_cancellables.push_back(m_preferences.commandTabEnabled.publisher().removeDuplicates().dropFirst().subscribe(
        [self](const bool &enabled) {
            if (self)
                self->commandTabEnabledChanged(enabled);
        }));
    m_cancellables.push_back(m_permissions.accessibilityGranted.publisher().removeDuplicates().dropFirst().subscribe(
        [self](const bool &granted) {
            if (self)
                self->accessibilityChanged(granted);
        }));
}

OnboardingStageModel::~OnboardingStageModel()
{
    // Subscriptions go first, so a changed preference or permission cannot call back into the
    // model while its tasks are being stopped.
    m_cancellables.clear();
    // The waiting tasks resume inside these calls, see their stopped tokens and end.
    m_lifetime.request_stop();
    m_demoTask.stop();
    m_chapterTask.stop();
    m_accessWatch.stop();
}

// --- derived state ---

PermissionSnapshot OnboardingStageModel::snapshot() const
{
    return {m_permissions.accessibilityGranted.value(), m_permissions.screenRecordingGranted.value()};
}

OnboardingPracticeTargets OnboardingStageModel::practiceTargets() const
{
    const auto &current = targeting.value();
    // The island counts as enabled only when the targeting has a display for its lesson. The edge
    // snap flag comes from the already reduced targeting, so the master switch and availability
    // are applied to it before this call.
    return OnboardingPracticeTargets(m_preferences.edgeSnapAssignments.value(), current.island, current.edgeSnapEnabled,
                                     current.islandLessonDisplay().has_value(), m_preferences.commandTabEnabled.value(),
                                     m_masterEnabled.value(), m_featureAvailability,
                                     current.edgeSnapAnywhereWithOption);
}

bool OnboardingStageModel::acceptsPracticeShortcuts() const
{
    // A single failing condition is enough to refuse shortcuts. Recording is among them, so keys
    // pressed to define a shortcut do not count as practice.
    return m_masterEnabled.value() && desktopIsInteractive() && m_isApplicationActive && !isLeaving.value()
        && !isPaused.value() && !introducing.value() && !completedLesson.value() && !m_isRecordingShortcut;
}

bool OnboardingStageModel::canPreviewConfigurationSwitcher() const
{
    return isConfiguring() && acceptsPracticeShortcuts() && practiceTargets().switcherEnabled;
}

bool OnboardingStageModel::workspaceAccepts(WindowAction action) const
{
    if (!m_masterEnabled.value())
        return false;
    const auto feature = isWindowTiling(action) ? ProductFeature::tiling : ProductFeature::layouts;
    if (!m_featureAvailability.isAvailable(feature))
        return false;
    // Display moves are settled here and do not reach the frame checks below: with one display,
    // nextDisplay is refused even if it has a shortcut.
    if (action == WindowAction::nextDisplay || action == WindowAction::previousDisplay)
        return workspace.value().displays.size() > 1;
    if (hasFixedWindowFrame(action))
        return true;
    // What is left is accepted only if it maps to a tiling arrangement; an action with neither a
    // fixed frame nor an arrangement is refused.
    return windowTilingArrangementFromAction(action).has_value();
}

WindowActionShortcuts OnboardingStageModel::keyboardLayouts() const
{
    WindowActionShortcuts accepted;
    for (const auto &[action, shortcut] : m_preferences.shortcuts.value()) {
        if (workspaceAccepts(action))
            accepted.emplace(action, shortcut);
    }
    return accepted;
}

WindowAction OnboardingStageModel::displayShortcutAction() const
{
    const auto &shortcuts = m_preferences.shortcuts.value();
    if (shortcuts.contains(WindowAction::nextDisplay))
        return WindowAction::nextDisplay;
    if (shortcuts.contains(WindowAction::previousDisplay))
        return WindowAction::previousDisplay;
    // With neither display shortcut assigned, nextDisplay is still returned. expectedShortcut then
    // finds nothing for it, and isMissingTaskShortcut reports true instead of treating the task as
    // one without a shortcut.
    return WindowAction::nextDisplay;
}

std::optional<WindowAction> OnboardingStageModel::shortcutAction(const OnboardingTask &task) const
{
    // The display task is resolved here because its action depends on which shortcuts the user has
    // assigned, which the task itself does not know.
    if (task.kind == OnboardingTask::Kind::displayShortcut)
        return displayShortcutAction();
    return task.shortcutAction();
}

// An empty result has several causes: no lesson in progress, a completed lesson, a task that uses
// no shortcut, or a shortcut that is not assigned. isMissingTaskShortcut singles out the last one.
std::optional<ShortcutDefinition> OnboardingStageModel::expectedShortcut() const
{
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    if (!task)
        return std::nullopt;
    // Switching windows is a command, so its shortcut is looked up in the command map and not
    // among the window actions.
    if (task->kind == OnboardingTask::Kind::switchTo) {
        const auto &commands = m_preferences.commandShortcuts.value();
        const auto found = commands.find(ShortcutCommand::switchWindows);
        return found == commands.end() ? std::nullopt : std::optional(found->second);
    }
    const auto action = shortcutAction(*task);
    if (!action)
        return std::nullopt;
    const auto &shortcuts = m_preferences.shortcuts.value();
    const auto found = shortcuts.find(*action);
    return found == shortcuts.end() ? std::nullopt : std::optional(found->second);
}

bool OnboardingStageModel::isMissingTaskShortcut() const
{
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    if (!task)
        return false;
    const bool needsShortcut = task->kind == OnboardingTask::Kind::switchTo || shortcutAction(*task).has_value();
    return needsShortcut && !expectedShortcut();
}

bool OnboardingStageModel::isTaskShortcutHeldElsewhere() const
{
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    if (!task || task->kind == OnboardingTask::Kind::switchTo)
        return false;
    const auto shortcut = expectedShortcut();
    return shortcut && m_keyboard.isHeldElsewhere(*shortcut);
}

bool OnboardingStageModel::isHoldingOption() const
{
    // A running demo decides alone, so keys the user really holds do not disturb what it shows.
    if (demo.value())
        return demo.value()->holdsOption;
    return (heldModifiers.value() & ModifierFlag::option) != 0;
}

// --- operations of the model's plumbing ---

void OnboardingStageModel::updateFeatureAvailability(const ProductFeatureAvailability &availability)
{
    if (availability == m_featureAvailability)
        return;
    // Stored before reconciling, so practiceTargets and workspaceAccepts already answer from the
    // new availability during that call.
    m_featureAvailability = availability;
    reconcilePracticeAvailability();
}

void OnboardingStageModel::setShortcutRecording(bool recording)
{
    // A repeated value is ignored, so a second true does not cancel and stop again, and a false
    // without a recording does not start listening.
    if (recording == m_isRecordingShortcut)
        return;
    m_isRecordingShortcut = recording;
    if (recording) {
        cancelTransientState();
        stopListening();
    } else {
        startListening(std::nullopt);
    }
}

void OnboardingStageModel::togglePause()
{
    if (isPaused.value())
        resume();
    else
        pause();
}

void OnboardingStageModel::waitForAccessibility()
{
    isWaitingForAccess = true;
    watchForAccess();
}

void OnboardingStageModel::openAccessibilitySettings()
{
    // Waiting begins before the settings open, so the watch is already running when the user gets
    // there.
    waitForAccessibility();
    m_permissions.openAccessibilitySettings();
}

void OnboardingStageModel::grantScreenRecording() { m_permissions.requestScreenRecording(); }

void OnboardingStageModel::stopListening()
{
    m_keyboard.stop();
    // Once the keyboard is stopped, the release of a held key may go unseen; without this reset
    // isHoldingOption could stay true.
    heldModifiers = 0;
    canCaptureAppSwitch = false;
}

void OnboardingStageModel::restartListening()
{
    stopListening();
    startListening(std::nullopt);
}

void OnboardingStageModel::suspendIntroduction()
{
    if (!introducing.value())
        return;
    // Only the task is stopped. The introducing property stays true, so practice shortcuts remain
    // refused, and the flag below records that the introduction has still to be resumed.
    m_chapterTask.stop();
    m_introductionPendingResume = true;
}

OnboardingDragTargeting OnboardingStageModel::availableTargeting(OnboardingDragTargeting targeting,
                                                                 const ProductFeatureAvailability &availability,
                                                                 bool masterEnabled)
{
    // Features can only be switched off here: one that arrives disabled stays so even when it is
    // available. To bring a feature back, pass the configured targeting and not an already reduced
    // one.
    targeting.edgeSnapEnabled =
        masterEnabled && targeting.edgeSnapEnabled && availability.isAvailable(ProductFeature::edgeSnap);
    targeting.snapIslandEnabled =
        masterEnabled && targeting.snapIslandEnabled && availability.isAvailable(ProductFeature::snapIsland);
    return targeting;
}

void OnboardingStageModel::withMotion(const std::optional<OnboardingWindowMotion> &motion,
                                      const std::function<void()> &body)
{
    // The earlier transaction is kept and put back after the body, so a nested call does not end
    // the outer one's animation. Without a motion, the body runs under a default transaction.
    const auto previous =
        std::exchange(m_transaction, motion ? OnboardingTransaction::timingCurve(*motion) : OnboardingTransaction{});
    body();
    m_transaction = previous;
}

void OnboardingStageModel::animate(const OnboardingTransaction &animation, const std::function<void()> &body)
{
    // Under reduced motion the requested animation is replaced by a short ease-out, whichever one
    // the caller passed.
    const auto previous =
        std::exchange(m_transaction, systemReducesMotion() ? OnboardingTransaction::easeOut(0.15) : animation);
    body();
    m_transaction = previous;
}

void OnboardingStageModel::play(const QString &name)
{
    m_sounds.play(name, 0.35); // a missing sound plays nothing
}

void OnboardingStageModel::placeWindows(const std::function<void(OnboardingWorkspace &)> &change)
{
    const auto motion =
        OnboardingWindowMotion::placement(m_preferences.windowAnimationDuration.value(),
                                          m_preferences.windowAnimationsEnabled.value(), systemReducesMotion());
    withMotion(motion, [&] {
        // The change works on a copy that is assigned once, so several edits reach observers as a
        // single update. The assignment has to stay inside withMotion, since the transaction is
        // put back as soon as the body ends.
        auto changed = workspace.value();
        change(changed);
        workspace = std::move(changed);
    });
}

bool OnboardingStageModel::systemReducesMotion() const { return m_reduceMotion && m_reduceMotion(); }

bool OnboardingStageModel::applicationReportsActive() const
{
    // With no function supplied the application counts as active, whereas systemReducesMotion
    // treats a missing one as false.
    return !m_applicationIsActive || m_applicationIsActive();
}

int OnboardingStageModel::tilingLimit() const
{
    return WindowTilingCalculator::windowLimit(m_preferences.maximumTiledWindows.value());
}

} // namespace Vorazar
