/*
 * Connects captured key presses to the sample windows, the practice switcher and the lesson
 * progress. startListening gathers the bindings to capture and installs callbacks on the keyboard
 * monitor; presses then arrive in receive and modifier changes in modifiersChanged. A switcher
 * session opens or steps through switchKey and ends through commitSwitch, while other bindings are
 * applied to the workspace. Accepted events pass through record, which advances the lesson and
 * finishes it when complete. Bindings are compared in normalized form, so both sides need that
 * step.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Platform/ModifierFlags.h"
#include "Platform/ModifierState.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"

#include <array>

namespace Vorazar {

namespace {

constexpr std::uint16_t practiceReturnKeyCode = 36;
constexpr std::uint16_t practiceTabKeyCode = 48;
constexpr std::uint16_t practiceSpaceKeyCode = 49;
constexpr std::uint16_t practiceKeypadEnterKeyCode = 76;

// The stage lists these learned shortcuts, in this order.
constexpr std::array practiceLearnedActions{WindowAction::leftHalf, WindowAction::rightHalf, WindowAction::maximize,
                                            WindowAction::tileColumns, WindowAction::tileGrid};

std::optional<ShortcutDefinition> practiceCommandShortcut(const CommandShortcuts &commands, ShortcutCommand command)
{
    const auto found = commands.find(command);
    return found == commands.end() ? std::nullopt : std::optional(found->second);
}

} // namespace

// --- what key capture takes ---

CommandShortcuts OnboardingStageModel::keyboardCommands(bool switcherEnabled) const
{
    // An empty result leaves the switch shortcuts to the system, which happens while practice is
    // not accepting shortcuts or the switcher is off or unavailable.
    if (!acceptsPracticeShortcuts() || !switcherEnabled
        || !m_featureAvailability.isAvailable(ProductFeature::commandTab))
        return {};
    CommandShortcuts commands;
    for (const auto &[command, shortcut] : m_preferences.commandShortcuts.value()) {
        if (command == ShortcutCommand::switchWindows || command == ShortcutCommand::switchWindowsReverse)
            commands.emplace(command, shortcut);
    }
    return commands;
}

// The block applies in configuration mode alone, and an unset callback counts as not blocked.
bool OnboardingStageModel::shouldHandlePracticeInput() const
{
    if (!isConfiguring())
        return true;
    return !m_configurationInputBlocked || !m_configurationInputBlocked();
}

bool OnboardingStageModel::capturesSwitcherNavigation() const
{
    return acceptsPracticeShortcuts() && practiceTargets().switcherEnabled && switcher.value().has_value();
}

// Rebuilds the whole capture setup from the current preferences, so it has to run again after
// bindings, availability or the state of the stage change. A value passed in overrides the stored
// switcher preference for this call; availability is still required.
void OnboardingStageModel::startListening(std::optional<bool> appSwitchEnabled)
{
    if (!m_isActive || isLeaving.value() || !m_isApplicationActive || !applicationReportsActive()
        || m_isRecordingShortcut)
        return;
    const bool switcherEnabled = acceptsPracticeShortcuts()
        && appSwitchEnabled.value_or(m_preferences.commandTabEnabled.value())
        && m_featureAvailability.isAvailable(ProductFeature::commandTab);
    const auto commands = keyboardCommands(switcherEnabled);
    const auto layouts = acceptsPracticeShortcuts() ? keyboardLayouts() : WindowActionShortcuts{};

    // Being a set, it holds a shortcut once even when a layout and a command share it, or when the
    // switch shortcuts are added a second time below.
    QSet<ShortcutDefinition> captured;
    for (const auto &[action, shortcut] : layouts)
        captured.insert(shortcut.normalized());
    for (const auto &[command, shortcut] : commands)
        captured.insert(shortcut.normalized());
    m_keyboard.capturedApplicationMenuShortcuts =
        OnboardingKeyboardMonitor::applicationMenuShortcutsToCapture(commands, m_keyboard.keyboardLayout);

    const auto &allCommands = m_preferences.commandShortcuts.value();
    m_keyboard.switchShortcut =
        switcherEnabled ? practiceCommandShortcut(allCommands, ShortcutCommand::switchWindows) : std::nullopt;
    m_keyboard.reverseSwitchShortcut =
        switcherEnabled ? practiceCommandShortcut(allCommands, ShortcutCommand::switchWindowsReverse) : std::nullopt;
    for (const auto &shortcut : {m_keyboard.switchShortcut, m_keyboard.reverseSwitchShortcut}) {
        if (shortcut)
            captured.insert(shortcut->normalized());
    }
    m_keyboard.capturedShortcuts = std::move(captured);

    QPointer<OnboardingStageModel> self(this);
    // The callbacks hold the model weakly because the monitor may call them late. Once the model
    // is gone, this one answers true and the next answers false.
    m_keyboard.shouldHandlePracticeInput = [self] { return !self || self->shouldHandlePracticeInput(); };
    m_keyboard.shouldCaptureSwitcherNavigation = [self] { return self && self->capturesSwitcherNavigation(); };
    m_keyboard.onShortcut = [self](const ShortcutDefinition &shortcut) {
        if (self)
            self->receive(shortcut);
    };
    m_keyboard.onModifiersChanged = [self](std::uint64_t flags) {
        if (self)
            self->modifiersChanged(flags);
    };

    // Asking for app switching needs more than the preference: the desktop must be interactive and
    // the snapshot must permit the core features.
    m_keyboard.start(switcherEnabled && desktopIsInteractive() && !m_isRecordingShortcut
                     && snapshot().canRunCoreFeatures());
    // Read after the start, since the monitor's answer can differ from what was asked for. focus
    // relies on it to decide whether a click may stand in for the shortcut.
    canCaptureAppSwitch = m_keyboard.canCaptureAppSwitch.value();
}

QList<OnboardingStageModel::LearnedShortcut> OnboardingStageModel::learnedShortcuts() const
{
    if (!m_masterEnabled.value())
        return {};
    QList<LearnedShortcut> learned;
    if (practiceTargets().switcherEnabled) {
        if (const auto shortcut =
                practiceCommandShortcut(m_preferences.commandShortcuts.value(), ShortcutCommand::switchWindows))
            learned.append({QStringLiteral("Switch windows"), *shortcut});
    }
    const auto &shortcuts = m_preferences.shortcuts.value();
    for (const WindowAction action : practiceLearnedActions) {
        // Tiling and layout actions belong to different features, so one group can be listed while
        // the other is left out.
        const bool tiling = action == WindowAction::tileColumns || action == WindowAction::tileGrid;
        if (!m_featureAvailability.isAvailable(tiling ? ProductFeature::tiling : ProductFeature::layouts))
            continue;
        // An action without a binding is left out and not shown blank.
        if (const auto found = shortcuts.find(action); found != shortcuts.end())
            learned.append({title(action), found->second});
    }
    return learned;
}

// --- acting on the sample windows ---

bool OnboardingStageModel::applyPracticeAction(WindowAction action)
{
    // Filled in by the callback, so the result is known once placeWindows returns. Outside
    // configuration mode it goes straight back to the caller, without activity text.
    bool applied = false;
    placeWindows([&](OnboardingWorkspace &changed) { applied = changed.apply(action, std::nullopt, std::nullopt); });
    if (!isConfiguring())
        return applied;
    if (!applied) {
        configurationActivity = QStringLiteral("These windows need more room. Try a smaller gap.");
    } else if (isWindowTiling(action)) {
        configurationActivity = title(action) + QStringLiteral(" applied to sample windows");
    } else {
        // A layout names the window it acted on, so the front app is read after the action; a
        // tiling above concerns the windows together and names none.
        const auto front = workspace.value().frontApp();
        const QString app = front ? title(*front) : QStringLiteral("Window");
        configurationActivity = app + QStringLiteral(": ") + title(action);
    }
    return applied;
}

void OnboardingStageModel::receive(const ShortcutDefinition &shortcut)
{
    if (isLeaving.value() || m_isRecordingShortcut)
        return;
    const auto key = shortcut.normalized();
    // Plain Escape is handled before the test for accepted shortcuts, so it still works while
    // practice takes no others. With a modifier held it is treated as an ordinary key.
    if (key.keyCode == OnboardingKeyboardMonitor::escapeKeyCode && key.modifiers == 0) {
        handleEscape();
        return;
    }
    if (!acceptsPracticeShortcuts())
        return;

    const auto &commands = m_preferences.commandShortcuts.value();
    const auto forward = practiceCommandShortcut(commands, ShortcutCommand::switchWindows);
    const auto reverse = practiceCommandShortcut(commands, ShortcutCommand::switchWindowsReverse);
    // If both directions share one binding, the press counts as reverse.
    const bool isReverse = reverse && reverse->normalized() == key;
    if ((forward && forward->normalized() == key) || isReverse) {
        if (!practiceTargets().switcherEnabled)
            return;
        // The user's own key press takes over from a running demonstration, and the switcher then
        // responds to it.
        if (demo.value())
            stopDemo();
        switchKey(isReverse, key);
        return;
    }

    if (demo.value())
        stopDemo();

    if (auto session = switcher.value()) {
        // The modifiers are ignored here because the launcher's are normally still held while the
        // arrows move the selection.
        if (key.keyCode == OnboardingKeyboardMonitor::rightArrowKeyCode
            || key.keyCode == OnboardingKeyboardMonitor::leftArrowKeyCode) {
            if (key.keyCode == OnboardingKeyboardMonitor::rightArrowKeyCode)
                session->advance();
            else
                session->retreat();
            switcher = session; // re-syncs the list
            return;
        }
    }

    // The map iterates in action order: of two actions sharing a shortcut, the first wins.
    for (const auto &[action, bound] : m_preferences.shortcuts.value()) {
        if (bound.normalized() != key)
            continue;
        // Leaving the loop, unlike the return below, lets a binding that is not accepted at this
        // point go on to the mistake check.
        if (!workspaceAccepts(action))
            break;
        // A refused action (tiles too small for the gap) is neither done nor a mistake.
        if (applyPracticeAction(action))
            record(OnboardingEvent::applied(action), std::nullopt);
        return;
    }

    // Bare Return, Tab, Space and keypad Enter are ordinary interface keys, so pressing them is
    // not counted as a mistake. Without an expected shortcut nothing is counted either.
    if (key.modifiers == 0
        && (key.keyCode == practiceReturnKeyCode || key.keyCode == practiceTabKeyCode
            || key.keyCode == practiceSpaceKeyCode || key.keyCode == practiceKeypadEnterKeyCode))
        return;
    if (!expectedShortcut())
        return;
    mistakeCount = mistakeCount.value() + 1;
}

void OnboardingStageModel::modifiersChanged(std::uint64_t flags)
{
    // Taken before the new flags are stored, so the two results show whether Option changed the
    // reach. A drag at rest sends no movement, so it is retargeted here from its last location.
    const auto reachBefore = practiceReach();
    heldModifiers = flags;
    // A live drag switches between edge and whole-display reach at once.
    if (!demo.value() && practiceReach() != reachBefore && drag.value() && drag.value()->location)
        retargetDrag(*drag.value()->location);
    const auto &session = switcher.value();
    // Letting go of the launcher's modifiers chooses the selected window. A preview opened from
    // the configuration page is exempt, as it was opened without holding them.
    if (!m_isPreviewingSwitcher && practiceTargets().switcherEnabled && !introducing.value() && !isPaused.value()
        && session && session->commitsOnRelease(flags))
        commitSwitch(*session);
}

void OnboardingStageModel::switchKey(bool reverse, const ShortcutDefinition &launcher)
{
    // A real key press takes over an open preview, which from now on commits on release like a
    // normal session.
    m_isPreviewingSwitcher = false;
    if (auto session = switcher.value()) {
        if (reverse)
            session->retreat();
        else
            session->advance();
        switcher = session;
    } else {
        switcher = OnboardingSwitcherSession::make(workspace.value().stackingOrder(), launcher, reverse);
    }
    // The modifiers may already be up by the time this key arrives, in which case no later change
    // would commit the session. Without a modifier source the flags count as released.
    const std::uint64_t current = m_modifierState ? m_modifierState->currentFlags() : 0;
    if (const auto session = switcher.value(); session && session->commitsOnRelease(current))
        commitSwitch(*session);
}

void OnboardingStageModel::commitSwitch(const OnboardingSwitcherSession &session)
{
    // Read before the switcher is cleared, since the session passed in may refer to the value
    // stored there.
    const auto app = session.selectedApp();
    switcher = std::nullopt;
    m_isPreviewingSwitcher = false;
    auto focused = workspace.value();
    focused.focus(app);
    workspace = std::move(focused);
    if (isConfiguring())
        configurationActivity = title(app) + QStringLiteral(" is the active sample window");
    record(OnboardingEvent::switchedTo(app), std::nullopt);
}

void OnboardingStageModel::handleEscape()
{
    // Escape undoes one layer per press: first the switcher, then a demonstration, then a drag.
    // With none of these open, it toggles the pause during a lesson or leaves configuration mode.
    if (switcher.value()) {
        switcher = std::nullopt;
    } else if (demo.value()) {
        stopDemo();
    } else if (drag.value()) {
        cancelTransientState();
    } else if (!isConfiguring()) {
        animate(OnboardingTransaction::spring(0.25, 1.0), [this] { togglePause(); });
    } else {
        exit(true);
    }
}

void OnboardingStageModel::selectInSwitcher(const QString &rawValue)
{
    // A name that matches no sample app gives no value, and the call is then ignored.
    const auto app = onboardingSampleAppFromRawValue(rawValue);
    if (demo.value() || isPaused.value() || introducing.value() || !app)
        return;
    if (auto session = switcher.value()) {
        session->select(*app);
        switcher = session;
    }
}

void OnboardingStageModel::activateInSwitcher(const QString &rawValue)
{
    const auto app = onboardingSampleAppFromRawValue(rawValue);
    if (demo.value() || isPaused.value() || introducing.value() || !app)
        return;
    if (auto session = switcher.value()) {
        // The clicked app is selected first because commitSwitch takes its app from the session.
        session->select(*app);
        commitSwitch(*session);
    }
}

void OnboardingStageModel::focus(OnboardingSampleApp app)
{
    if (!m_masterEnabled.value() || demo.value() || isPaused.value() || introducing.value())
        return;
    auto focused = workspace.value();
    focused.focus(app);
    workspace = std::move(focused);
    const auto task = progress.value() ? progress.value()->task() : std::nullopt;
    // A click counts as a switch only when the app-switch shortcut cannot be captured; otherwise
    // the task still has to be done with the keys.
    if (task && task->kind == OnboardingTask::Kind::switchTo && !canCaptureAppSwitch.value())
        record(OnboardingEvent::switchedTo(app), std::nullopt);
}

void OnboardingStageModel::record(const OnboardingEvent &event, std::optional<int> displayDragDestination)
{
    if (demo.value() || isPaused.value() || introducing.value() || !progress.value())
        return;
    // The event is tried on a copy, and a refusal leaves the progress, success count and sound
    // untouched. The guard above also keeps actions made during a demonstration or pause from
    // counting.
    auto updated = *progress.value();
    if (!updated.record(event, displayDragDestination))
        return;
    successCount = successCount.value() + 1;
    play(QStringLiteral("Pop"));
    islandMiss = std::nullopt;
    animate(OnboardingTransaction::spring(0.4, 0.75), [&] { progress = updated; });
    // Checked after the new progress is stored, so finishLesson runs with the last task already
    // marked as done.
    if (updated.isComplete())
        finishLesson(updated.lesson, updated.wasPracticedInFull());
}

} // namespace Vorazar
