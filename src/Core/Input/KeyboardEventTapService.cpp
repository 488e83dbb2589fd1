/*
 * Decides for each key event whether it goes on, and runs the resulting commands later from the
 * scheduler. handle feeds the event to the switcher state machine, queues the action it returns
 * and, for a key down the switcher let through, tries the Mission Control bindings. Queued work
 * carries the generation current at that moment; stopping, suspending or losing the feature raises
 * it, so work still waiting does nothing. Settings are checked again when the work runs, because
 * they may change in between. The launch keys and the session state are passed to the tap only
 * while start has one in place.
 */
#include "Core/Input/KeyboardEventTapService.h"

#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/Shortcuts/HeldShortcutMessage.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerInterface.h"
#include "Platform/Displays.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Permissions.h"
#include "Platform/Workspace.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Logging.h"
#include "Shared/NotificationCenter.h"

namespace Vorazar {

using Action = SwitcherActivationState::Action;
using Platform::KeyEventRecord;
using Platform::KeyEventType;

namespace {

const QString category = QStringLiteral("keyboard");

} // namespace

MissionControlWindowCommands MissionControlWindowCommands::of(std::weak_ptr<WindowManagerService> windowManager)
{
    const auto command = [windowManager](bool (WindowManagerService::*method)(const WindowDescriptor &)) {
        return [windowManager, method](const WindowDescriptor &window) {
            // Locked on each call, so the commands do not keep the service alive between calls,
            // yet it cannot go away during one.
            const auto service = windowManager.lock();
            return service && (service.get()->*method)(window);
        };
    };
    return {command(&WindowManagerService::close), command(&WindowManagerService::minimize),
            command(&WindowManagerService::quitApplication)};
}

KeyboardEventTapService::KeyboardEventTapService(PreferencesStore &preferences,
                                                 WindowSwitcherControllerInterface &switcher,
                                                 MissionControlWindowCommands windowCommands,
                                                 DockHitTesterInterface &dockHitTester, System system)
    : m_preferences(preferences)
    , m_switcher(switcher)
    , m_windowCommands(std::move(windowCommands))
    , m_dockHitTester(dockHitTester)
    , m_system(system)
{
}

// stop hides the switcher and may cancel timers and close the tap, so the objects passed in by
// reference or pointer must outlive this service.
KeyboardEventTapService::~KeyboardEventTapService() { stop(); }

// --- Conditions --------------------------------------------------------------------------------

bool KeyboardEventTapService::isCommandTabEnabled() const
{
    // A switcher that is only a stand-in opens nothing, so its keys are never taken.
    return m_preferences.masterEnabled.value() && m_preferences.commandTabEnabled.value()
        && m_featureAvailability.isAvailable(ProductFeature::commandTab) && m_switcher.isAvailable();
}

bool KeyboardEventTapService::isMissionControlEnabled() const
{
    return m_preferences.masterEnabled.value() && m_preferences.missionControlEnabled.value()
        && m_featureAvailability.isAvailable(ProductFeature::missionControl);
}

// --- Lifecycle ---------------------------------------------------------------------------------

void KeyboardEventTapService::start()
{
    // A second start changes nothing while a tap exists, so observers are not registered twice.
    if (m_eventTap || !m_system.keyboardTap)
        return;
    const Lifetime::Token alive = m_lifetime;
    const auto tap = m_system.keyboardTap->createTap(eventMask, Platform::TapPlacement::headInsert,
                                                     [this, alive](KeyEventType type, const KeyEventRecord &event) {
                                                         // An event that arrives after the service is gone is
                                                         // let through instead of touching a dead object.
                                                         return alive.expired() ? true : handle(type, event);
                                                     });
    // A refused tap leaves no observers and no reference behind, so start can be tried again.
    if (!tap)
        return;
    m_eventTap = tap;
    m_system.keyboardTap->setTapEnabled(*tap, true);

    // The launch keys follow the bindings and every condition that switches the switcher on or
    // off; subscribers hear a value before it is stored, so the update runs on a later turn.
    const auto changed = [this, alive](const auto &) {
        if (!alive.expired())
            scheduleLaunchKeysUpdate();
    };
    m_observers.push_back(
        m_system.notifications.observe(PreferencesStore::shortcutsDidChangeNotification, &m_preferences, changed));
    m_observers.push_back(m_preferences.masterEnabled.subscribe(changed));
    m_observers.push_back(m_preferences.commandTabEnabled.subscribe(changed));
    m_observers.push_back(m_preferences.commandShortcuts.subscribe(changed));
    // The first update runs directly: the stored values are already current, so there is no need
    // to wait a turn.
    updateLaunchKeys();
}

void KeyboardEventTapService::stop()
{
    // With the observers gone, no setting change can schedule a new launch key update after the
    // cancel below.
    m_observers.clear();
    if (m_launchKeysUpdate) {
        m_system.scheduler.cancel(*m_launchKeysUpdate);
        m_launchKeysUpdate.reset();
    }
    if (m_eventTap) {
        m_system.keyboardTap->setTapEnabled(*m_eventTap, false);
        m_system.keyboardTap->invalidateTap(*m_eventTap);
        m_eventTap.reset();
    }
    // Forgotten so that the next start finds a difference and sends the keys to its new tap, even
    // when the bindings are unchanged.
    m_launchKeys.clear();
    // Must be cleared before interruptSwitcherState. Without a tap updateTapSession computes
    // false, and a flag still true would make it dereference the empty m_eventTap.
    m_tapSessionActive = false;
    interruptSwitcherState();
    invalidatePendingSwitcherActions();
    // Mission Control work keeps no timer id, so it cannot be cancelled; raising the generation is
    // what stops it.
    ++m_missionControlActionGeneration;
    m_switcher.hide();
}

void KeyboardEventTapService::setShortcutCaptureActive(bool active)
{
    // A repeat of the current value must not close a running switcher or drop queued work.
    if (active == m_isSuspended)
        return;
    m_isSuspended = active;
    interruptSwitcherState();
    invalidatePendingSwitcherActions();
    ++m_missionControlActionGeneration;
    m_switcher.hide();
    // While suspended the list comes out empty, so the tap is told to watch no launch keys; on
    // resuming it is rebuilt from the bindings.
    updateLaunchKeys();
}

void KeyboardEventTapService::setFeatureAvailability(const ProductFeatureAvailability &availability)
{
    if (availability == m_featureAvailability)
        return;
    // Stored before updateLaunchKeys, which reads it through isCommandTabEnabled.
    m_featureAvailability = availability;
    m_switcher.setFeatureAvailability(availability);
    if (!availability.isAvailable(ProductFeature::commandTab))
        resetSwitcher();
    // Losing Mission Control alone leaves the switcher session and its queued actions untouched.
    if (!availability.isAvailable(ProductFeature::missionControl))
        ++m_missionControlActionGeneration;
    updateLaunchKeys();
}

void KeyboardEventTapService::setFeatureUsageHandler(FeatureUsageHandler handler)
{
    m_onFeatureUsed = std::move(handler);
}

void KeyboardEventTapService::endSwitcherSessionBeforeModifierRelease()
{
    // Unlike resetSwitcher, this does not hide the switcher; it clears just the state machine and
    // the queue.
    interruptSwitcherState();
    invalidatePendingSwitcherActions();
}

// --- One event ---------------------------------------------------------------------------------

bool KeyboardEventTapService::handle(KeyEventType type, const KeyEventRecord &event)
{
    // While the tap is off, a modifier release can pass unseen. The session and all queued work
    // are dropped here, since going on from the old state could leave a switcher open with no key
    // held.
    if (type == KeyEventType::tapDisabledByTimeout || type == KeyEventType::tapDisabledByUserInput) {
        if (type == KeyEventType::tapDisabledByTimeout)
            qCWarning(lcAppSwitch) << "Keys waited too long for an answer: they went on, and the switcher closed";
        interruptSwitcherState();
        invalidatePendingSwitcherActions();
        ++m_missionControlActionGeneration;
        m_switcher.hide();
        // handle is public and may be called without a tap, so the reference is checked first.
        if (m_eventTap)
            m_system.keyboardTap->setTapEnabled(*m_eventTap, true);
        diagnose(
            QStringLiteral("event_tap_reenabled"),
            {{QStringLiteral("reason"),
              type == KeyEventType::tapDisabledByTimeout ? QStringLiteral("timeout") : QStringLiteral("user_input")}});
        return true;
    }
    // The state machine does not see these keys; setShortcutCaptureActive has already interrupted
    // it, so it does not wait for a release it will miss.
    if (m_isSuspended)
        return true;

    // Worked out anew for each event that gets here, so a changed setting or permission takes
    // effect with the next key.
    const bool isEnabled = isCommandTabEnabled() && m_system.permissions.isAccessibilityTrusted();
    const bool command = event.flags & ModifierFlag::command;
    const bool option = event.flags & ModifierFlag::option;
    const bool control = event.flags & ModifierFlag::control;
    const bool shift = event.flags & ModifierFlag::shift;
    SwitcherActivationState::Decision decision;
    switch (type) {
    case KeyEventType::flagsChanged:
        // Called even while isEnabled is false, so that the state machine itself settles what a
        // disabled switcher does with the event.
        decision = m_switcherState.handleFlagsChanged(command, option, control, shift, isEnabled);
        break;
    case KeyEventType::keyUp:
        decision = m_switcherState.handleKeyUp(command, option, control, shift, isEnabled);
        break;
    case KeyEventType::keyDown:
        decision = m_switcherState.handleKeyDown(event.keyCode, command, option, control, shift, isEnabled,
                                                 m_system.workspace.frontmostApplication(),
                                                 m_preferences.commandShortcuts.value());
        break;
    default:
        break;
    }
    enqueueSwitcherAction(decision.action);
    // The event may have started or ended a session, and the tap is told before the verdict is
    // returned.
    updateTapSession();
    // A key the switcher took is not offered to Mission Control as well, so one press cannot do
    // two things.
    if (type != KeyEventType::keyDown || !decision.passesThrough)
        return decision.passesThrough;
    return handleMissionControlKey(event);
}

// Lets the key go on unless a binding matches, the feature is on, the pointer position is known
// and a Mission Control window lies under it. The window lookup comes last, so typing that matches
// no binding does not reach it.
bool KeyboardEventTapService::handleMissionControlKey(const KeyEventRecord &event)
{
    const CommandShortcuts &bindings = m_preferences.commandShortcuts.value();
    const ShortcutDefinition pressed{event.keyCode, event.flags};
    std::optional<MissionControlSurface::Command> action;
    for (const ShortcutCommand command : missionControlCommands) {
        const auto binding = bindings.find(command);
        if (binding != bindings.end() && matches(command, pressed, binding->second, 0)) {
            action = missionControlAction(command);
            // If two commands share a binding, the earlier one in missionControlCommands wins.
            break;
        }
    }
    if (!action)
        return true;
    const auto pointer = m_system.displays.pointerLocation();
    if (!isMissionControlEnabled() || !pointer)
        return true;
    const auto window = m_dockHitTester.missionControlWindowDescriptor(*pointer);
    if (!window)
        return true;
    // Compared again when the work runs: captured as 4 and found to be 5, it means a reset came in
    // between, and the command is dropped.
    const std::int64_t generation = m_missionControlActionGeneration;
    // Window, action and pointer are copied, so the command applies to what was under the pointer
    // at the key press, even if the pointer moves before the work runs.
    m_system.scheduler.after(
        0,
        [this, alive = Lifetime::Token(m_lifetime), generation, window = *window, action = *action, point = *pointer] {
            if (alive.expired())
                return;
            KeyboardEventTapService &service = *this;
            if (service.m_isSuspended || !service.isMissionControlEnabled()
                || service.m_missionControlActionGeneration != generation)
                return;
            service.handleMissionControlAction(window, action, point);
        });
    // The key is swallowed once the work is queued, even if that work later finds itself out of
    // date and does nothing.
    return false;
}

// --- Switcher actions --------------------------------------------------------------------------

void KeyboardEventTapService::enqueueSwitcherAction(const std::optional<Action> &action)
{
    if (!action)
        return;
    // The state machine has already advanced for this action. Dropping the action alone would
    // leave it ahead of the switcher, so both are reset together.
    if (!isCommandTabEnabled() || m_isSuspended) {
        resetSwitcher();
        return;
    }
    if (action->kind == Action::Kind::show || action->kind == Action::Kind::showCurrentApplication) {
        // Set now, while activeModifier still belongs to the event that opens the session; the
        // show itself runs on a later turn. Without an active modifier, 0 is passed.
        m_switcher.setSwitcherShortcuts(SwitcherActivationState::sessionShortcuts(
            m_preferences.commandShortcuts.value(), m_switcherState.activeModifier.value_or(0)));
        m_switcher.prepareForPresentation();
    }
    // Work items run in the order they were queued, each after the one before has finished; a
    // changed generation stops every one still waiting.
    const std::int64_t generation = m_switcherActionGeneration;
    // The work needs its own timer id, which is known only after the scheduler returns it, so both
    // sides share this slot. This relies on the work not running inside the call to after.
    const auto id = std::make_shared<TimerId>();
    *id = m_system.scheduler.after(0, [this, alive = Lifetime::Token(m_lifetime), generation, id, action = *action] {
        if (alive.expired())
            return;
        KeyboardEventTapService &service = *this;
        // The field holds the newest item's id. With A and then B queued, A finds B's id when it
        // runs and must leave it, or B could no longer be cancelled.
        if (service.m_switcherActionTask == *id)
            service.m_switcherActionTask.reset();
        if (service.m_isSuspended || !service.isCommandTabEnabled() || service.m_switcherActionGeneration != generation)
            return;
        service.performSwitcherAction(action);
    });
    // Replaces the id of an earlier item that may still be waiting; from here on that item is
    // stopped by the generation alone.
    m_switcherActionTask = *id;
}

void KeyboardEventTapService::performSwitcherAction(const Action &action)
{
    diagnose(QStringLiteral("switcher_action"), {{QStringLiteral("action"), diagnosticName(action)}});
    switch (action.kind) {
    case Action::Kind::show:
    case Action::Kind::showCurrentApplication: {
        const bool presented = action.kind == Action::Kind::show
            ? m_switcher.show(action.reverse)
            : m_switcher.showCurrentApplication(action.processIdentifier, action.reverse);
        // A state machine left active would go on producing actions for a switcher that did not
        // open. For the same reason usage is reported only after a successful show.
        if (!presented)
            cancelSwitcherAfterFailedPresentation(action);
        else if (m_onFeatureUsed)
            m_onFeatureUsed(ProductFeature::commandTab);
        break;
    }
    case Action::Kind::moveSelection:
        m_switcher.select(action.offset);
        break;
    case Action::Kind::selectNumber:
        m_switcher.selectNumber(action.number);
        break;
    case Action::Kind::closeSelection:
        m_switcher.closeSelection();
        break;
    case Action::Kind::quitSelection:
        m_switcher.quitSelection();
        break;
    case Action::Kind::activateSelection:
        m_switcher.activateSelection();
        break;
    case Action::Kind::hide:
        m_switcher.hide();
        break;
    }
}

void KeyboardEventTapService::cancelSwitcherAfterFailedPresentation(const Action &action)
{
    diagnose(QStringLiteral("switcher_presentation_failed"), {{QStringLiteral("action"), diagnosticName(action)}});
    resetSwitcher();
}

// A session lives in the state machine, the queue and the visible switcher; it is ended in all
// three so that they cannot disagree.
void KeyboardEventTapService::resetSwitcher()
{
    interruptSwitcherState();
    invalidatePendingSwitcherActions();
    m_switcher.hide();
}

void KeyboardEventTapService::invalidatePendingSwitcherActions()
{
    // The cancel reaches just the newest item; the generation stops the others. With three items
    // queued at generation 7, the third is cancelled and the first two find 8 and return.
    ++m_switcherActionGeneration;
    if (m_switcherActionTask) {
        m_system.scheduler.cancel(*m_switcherActionTask);
        m_switcherActionTask.reset();
    }
}

void KeyboardEventTapService::interruptSwitcherState()
{
    // interrupt is for a running session; the tap update below runs either way and does nothing
    // when the tap already has the right state.
    if (m_switcherState.isActive())
        m_switcherState.interrupt();
    updateTapSession();
}

QString KeyboardEventTapService::diagnosticName(const Action &action)
{
    const auto direction = [&action] { return action.reverse ? QStringLiteral("reverse") : QStringLiteral("forward"); };
    switch (action.kind) {
    case Action::Kind::show:
        return QStringLiteral("show_") + direction();
    case Action::Kind::showCurrentApplication:
        return QStringLiteral("show_current_application_") + direction();
    case Action::Kind::moveSelection:
        return QStringLiteral("move_selection_%1").arg(action.offset);
    case Action::Kind::selectNumber:
        return QStringLiteral("select_number_%1").arg(action.number);
    case Action::Kind::closeSelection:
        return QStringLiteral("close_selection");
    case Action::Kind::quitSelection:
        return QStringLiteral("quit_selection");
    case Action::Kind::activateSelection:
        return QStringLiteral("activate_selection");
    case Action::Kind::hide:
        return QStringLiteral("hide");
    }
    return QString();
}

// --- Mission Control ---------------------------------------------------------------------------

void KeyboardEventTapService::handleMissionControlAction(const WindowDescriptor &window,
                                                         MissionControlSurface::Command action, Point pointer)
{
    if (m_isSuspended || !isMissionControlEnabled())
        return;
    if (m_onFeatureUsed)
        m_onFeatureUsed(ProductFeature::missionControl);
    diagnose(QStringLiteral("mission_control_action"),
             {{QStringLiteral("action"), MissionControlSurface::toString(action)},
              {QStringLiteral("app"), window.bundleIdentifier.value_or(window.appName)},
              {QStringLiteral("window_id"),
               window.windowID ? QString::number(*window.windowID) : QStringLiteral("unknown")}});
    switch (action) {
    case MissionControlSurface::Command::quit:
        if (m_windowCommands.quitApplication)
            m_windowCommands.quitApplication(window);
        break;
    case MissionControlSurface::Command::minimize:
        if (m_windowCommands.minimize)
            m_windowCommands.minimize(window);
        break;
    case MissionControlSurface::Command::close:
        // The window's own close control in Mission Control is pressed when there is no close
        // command or it answers false. Quit and minimize have no such second way.
        if (!m_windowCommands.close || !m_windowCommands.close(window))
            m_dockHitTester.pressMissionControlCloseControl(pointer);
        break;
    }
}

void KeyboardEventTapService::diagnose(const QString &name, const QMap<QString, QString> &details)
{
    if (diagnosticEventHandler)
        diagnosticEventHandler(IssueDemoEvent{category, name, details});
}

// --- What a grabbing tap watches ---------------------------------------------------------------

void KeyboardEventTapService::updateLaunchKeys()
{
    // setShortcutCaptureActive and setFeatureAvailability may come before start, which then sends
    // the current keys itself.
    if (!m_eventTap)
        return;
    std::vector<Platform::KeyCombination> keys;
    if (isCommandTabEnabled() && !m_isSuspended) {
        const CommandShortcuts &bindings = m_preferences.commandShortcuts.value();
        for (const ShortcutCommand command : launchCommands) {
            const auto binding = bindings.find(command);
            if (binding == bindings.end())
                continue;
            // Bits outside the shortcut mask are dropped, so bindings that differ only in those
            // give one combination, which the search below keeps from being added twice.
            const Platform::KeyCombination key{binding->second.keyCode,
                                               binding->second.modifiers & ModifierFlag::shortcutMask};
            if (std::ranges::find(keys, key) == keys.end())
                keys.push_back(key);
        }
    }
    // launchCommands sets the order of the list, so unchanged bindings compare equal and the tap
    // is not called for nothing.
    if (keys != m_launchKeys) {
        m_launchKeys = keys;
        m_system.keyboardTap->setLaunchKeys(*m_eventTap, m_launchKeys);
        // Asked right after the list is set, so that the refusals concern the new keys.
        reportHeldLaunchKeys();
    }
    // A setting that switches the switcher off also ends a session that is running.
    if (!isCommandTabEnabled() && m_switcherState.isActive())
        resetSwitcher();
}

void KeyboardEventTapService::reportHeldLaunchKeys()
{
    const CommandShortcuts &bindings = m_preferences.commandShortcuts.value();
    for (const Platform::KeyCombination &key : m_system.keyboardTap->refusedLaunchKeys(*m_eventTap)) {
        if (std::ranges::find(m_reportedHeldKeys, key) != m_reportedHeldKeys.end())
            continue;
        // stop does not clear this list, so a restart does not repeat the message.
        m_reportedHeldKeys.push_back(key);
        for (const ShortcutCommand command : launchCommands) {
            const auto binding = bindings.find(command);
            if (binding == bindings.end() || binding->second.keyCode != key.keyCode
                || (binding->second.modifiers & ModifierFlag::shortcutMask) != key.modifierFlags)
                continue;
            const QString message = heldShortcutMessage(binding->second.displayString(nullptr), title(command));
            qCWarning(lcAppSwitch).noquote() << message;
            postHeldShortcut(m_system.notifications, this, message);
            // One message is enough for a combination; if launch commands share it, the first in
            // launchCommands is named.
            break;
        }
    }
}

void KeyboardEventTapService::scheduleLaunchKeysUpdate()
{
    // Several settings changed in one turn share a single update.
    if (m_launchKeysUpdate)
        return;
    m_launchKeysUpdate = m_system.scheduler.after(0, [this, alive = Lifetime::Token(m_lifetime)] {
        if (!alive.expired()) {
            // Cleared before the update, so that a change made during it can schedule another.
            m_launchKeysUpdate.reset();
            updateLaunchKeys();
        }
    });
}

void KeyboardEventTapService::updateTapSession()
{
    const bool active = m_eventTap && m_switcherState.isActive();
    // Just the transitions are passed on; further keys within a session cause no call to the tap.
    if (active == m_tapSessionActive)
        return;
    m_tapSessionActive = active;
    m_system.keyboardTap->setSessionActive(*m_eventTap, active);
}

} // namespace Vorazar
