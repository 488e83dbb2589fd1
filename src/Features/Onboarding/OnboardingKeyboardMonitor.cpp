/*
 * Watches the keys pressed during the guide, publishes them with the held modifiers, and swallows
 * those the guide wants for itself. Keys reach handleLocal() through a local monitor; when asked,
 * start() also creates a tap whose handleTap() takes the switch combinations, and modifier
 * monitors feed followKeyboard(). The two key handlers share record() and updateModifiers(), and
 * return true to let an event through, false to swallow it. The switch shortcuts must be set
 * before start(), which hands them to the tap just once, and stop() also drops the callbacks.
 */
#include "Features/Onboarding/OnboardingKeyboardMonitor.h"

#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Platform/ModifierFlags.h"
#include "Platform/SymbolicHotKeys.h"

namespace Vorazar {

using Platform::KeyEventRecord;
using Platform::KeyEventType;

namespace {

// Tab with Super: the launch binding when the command table has none.
constexpr std::uint16_t onboardingTabKeyCode = 48;

} // namespace

OnboardingKeyboardMonitor::OnboardingKeyboardMonitor(Environment environment)
    : keyboardLayout(environment.keyboardLayout)
    , m_environment(environment)
{
}

// The sources hold callbacks into this object, so they are removed here even without a stop().
OnboardingKeyboardMonitor::~OnboardingKeyboardMonitor() { releaseSources(); }

ShortcutDefinition OnboardingKeyboardMonitor::defaultSwitchShortcut()
{
    const CommandShortcuts &defaults = defaultCommandShortcuts();
    if (const auto it = defaults.find(ShortcutCommand::switchWindows); it != defaults.end())
        return it->second;
    return {onboardingTabKeyCode, ModifierFlag::command};
}

std::optional<ShortcutDefinition> OnboardingKeyboardMonitor::defaultReverseSwitchShortcut()
{
    const CommandShortcuts &defaults = defaultCommandShortcuts();
    if (const auto it = defaults.find(ShortcutCommand::switchWindowsReverse); it != defaults.end())
        return it->second;
    return std::nullopt;
}

QList<MenuKeyboardShortcut>
OnboardingKeyboardMonitor::applicationMenuShortcutsToCapture(const CommandShortcuts &commands,
                                                             const Platform::KeyboardLayout *layout)
{
    QList<MenuKeyboardShortcut> result;
    for (const auto &[command, binding] : commands) {
        if (auto shortcut = ShortcutRecordingPolicy::applicationMenuShortcut(binding, command, {}, layout))
            result.append(*shortcut);
    }
    return result;
}

void OnboardingKeyboardMonitor::start(bool capturingAppSwitch)
{
    // A second call while listening changes nothing, even if it now asks for the tap. If adding
    // the local monitor failed, m_monitor is empty and a later call tries again.
    if (m_monitor)
        return;
    // Modifiers already down before listening began cause no new event, so they are read once
    // here.
    updateModifiers(m_environment.modifierState ? m_environment.modifierState->currentFlags() : 0);

    const Lifetime::Token alive = m_lifetime;
    if (Platform::LocalKeyMonitor *local = m_environment.localKeys) {
        const auto reference = local->addMonitor(Platform::keyEventMaskBit(KeyEventType::keyDown)
                                                     | Platform::keyEventMaskBit(KeyEventType::flagsChanged),
                                                 [this, alive](KeyEventType type, const KeyEventRecord &event) {
                                                     return alive.expired() ? true : handleLocal(type, event);
                                                 });
        if (reference.isValid())
            m_monitor = reference;
    }
    isListening = m_monitor.has_value();
    if (m_monitor && m_environment.modifierState) {
        // Both scopes: a desktop tells each change to one of them.
        for (const auto scope : {Platform::ModifierMonitorScope::global, Platform::ModifierMonitorScope::local}) {
            const auto reference = m_environment.modifierState->addMonitor(scope, [this, alive](std::uint64_t flags) {
                if (!alive.expired())
                    followKeyboard(flags);
            });
            if (reference)
                m_modifierMonitors.push_back(*reference);
        }
    }
    // A value in m_monitor also proves that localKeys is not null, which the tap's callback relies
    // on when it uses local.
    if (!capturingAppSwitch || !m_monitor || !m_environment.keyboardTap)
        return;

    Platform::KeyboardTap &tap = *m_environment.keyboardTap;
    const std::uint64_t mask = Platform::keyEventMaskBit(KeyEventType::keyDown)
        | Platform::keyEventMaskBit(KeyEventType::keyUp) | Platform::keyEventMaskBit(KeyEventType::flagsChanged);
    Platform::LocalKeyMonitor *local = m_environment.localKeys;
    m_tap = tap.createTap(mask, Platform::TapPlacement::headInsert,
                          [this, alive, local](KeyEventType type, const KeyEventRecord &event) {
                              return alive.expired() ? true : handleTap(type, event, local->isApplicationActive());
                          });
    if (!m_tap)
        return;
    std::vector<Platform::KeyCombination> launchKeys;
    for (const auto &shortcut : {switchShortcut, reverseSwitchShortcut}) {
        if (shortcut)
            launchKeys.push_back({shortcut->keyCode, shortcut->normalizedModifiers()});
    }
    tap.setLaunchKeys(*m_tap, launchKeys);
    // A switch combination another program holds never reaches the tap: as good as no tap.
    if (!tap.refusedLaunchKeys(*m_tap).empty()) {
        tap.invalidateTap(*m_tap);
        m_tap.reset();
        return;
    }
    tap.setTapEnabled(*m_tap, true);
    canCaptureAppSwitch = true;
}

void OnboardingKeyboardMonitor::stop()
{
    // The callbacks go first, so nothing below reports to them; the reset of heldModifiers is not
    // announced through onModifiersChanged. eventNumber keeps its value and goes on counting after
    // a restart.
    shouldCaptureSwitcherNavigation = nullptr;
    onShortcut = nullptr;
    onModifiersChanged = nullptr;
    releaseSources();
    isListening = false;
    canCaptureAppSwitch = false;
    heldModifiers = 0;
    lastKey.reset();
}

void OnboardingKeyboardMonitor::releaseSources()
{
    if (m_monitor) {
        m_environment.localKeys->removeMonitor(*m_monitor);
        m_monitor.reset();
    }
    // The list is emptied before the removals, and the other members are reset after theirs, so a
    // second call finds nothing to remove.
    for (const Platform::ModifierMonitorReference reference : std::exchange(m_modifierMonitors, {}))
        m_environment.modifierState->removeMonitor(reference);
    if (m_tap) {
        m_environment.keyboardTap->setTapEnabled(*m_tap, false);
        m_environment.keyboardTap->invalidateTap(*m_tap);
        m_tap.reset();
    }
    m_swallowedKeyCodes.clear();
}

void OnboardingKeyboardMonitor::record(const ShortcutDefinition &key)
{
    lastKey = key;
    // Pressing the same key twice leaves lastKey equal, but this number still changes. lastKey is
    // set first, so whoever reacts to the number reads the new key.
    eventNumber = eventNumber.value() + 1;
    if (onShortcut)
        onShortcut(key);
}

void OnboardingKeyboardMonitor::updateModifiers(std::uint64_t flags)
{
    heldModifiers = flags & ModifierFlag::shortcutMask;
    if (onModifiersChanged)
        onModifiersChanged(heldModifiers.value());
}

void OnboardingKeyboardMonitor::followKeyboard(std::uint64_t flags)
{
    if (!shouldHandle())
        return;
    const std::uint64_t held = flags & ModifierFlag::shortcutMask;
    const std::uint64_t shown = heldModifiers.value();
    const bool active = !m_environment.localKeys || m_environment.localKeys->isApplicationActive();
    // While another application is active, only releases are followed. With Command and Shift
    // shown and Command and Option held, the result is Command.
    const std::uint64_t next = active ? held : shown & held;
    if (next != shown)
        updateModifiers(next);
}

bool OnboardingKeyboardMonitor::isHeldElsewhere(const ShortcutDefinition &shortcut) const
{
    // False also stands for not known: no source, or a source that gives no list.
    if (!m_environment.hotKeysInForce)
        return false;
    const auto inForce = m_environment.hotKeysInForce->hotKeysInForce();
    if (!inForce)
        return false;
    const ShortcutDefinition key = shortcut.normalized();
    for (const SystemShortcut &held : SystemShortcutCatalog::shortcutsInResolvedHotKeys(*inForce, {})) {
        if (held.shortcut == key)
            return true;
    }
    return false;
}

bool OnboardingKeyboardMonitor::isNavigation(std::uint16_t keyCode) const
{
    // The callback is asked for the two arrow keys alone, and held modifiers play no part.
    return (keyCode == leftArrowKeyCode || keyCode == rightArrowKeyCode) && shouldCaptureSwitcherNavigation
        && shouldCaptureSwitcherNavigation();
}

bool OnboardingKeyboardMonitor::matchesApplicationMenuShortcut(const ShortcutDefinition &key) const
{
    const std::optional<MenuKeyboardShortcut> menu = key.menuShortcut(keyboardLayout);
    if (!menu)
        return false;
    for (const MenuKeyboardShortcut &captured : capturedApplicationMenuShortcuts) {
        if (captured.keyEquivalent == menu->keyEquivalent && captured.modifiers == menu->modifiers)
            return true;
    }
    return false;
}

bool OnboardingKeyboardMonitor::handleLocal(KeyEventType type, const KeyEventRecord &event)
{
    if (!shouldHandle())
        return true;
    updateModifiers(event.flags);
    if (type != KeyEventType::keyDown)
        return true;
    const ShortcutDefinition key{event.keyCode, event.flags & ModifierFlag::shortcutMask};
    // Asked before record(), because onShortcut may change the state the callback answers from.
    const bool navigation = isNavigation(key.keyCode);
    if (!event.isAutorepeat)
        record(key);
    // A swallowed key is still recorded; autorepeats are swallowed alike but not recorded. Escape
    // is swallowed whatever is captured.
    const bool swallow = navigation || capturedShortcuts.contains(key) || matchesApplicationMenuShortcut(key)
        || key.keyCode == escapeKeyCode;
    return !swallow;
}

bool OnboardingKeyboardMonitor::handleTap(KeyEventType type, const KeyEventRecord &event, bool applicationActive)
{
    if (type == KeyEventType::tapDisabledByTimeout) {
        // The release of a swallowed key may go unseen while the tap is off. A code left in the
        // set would swallow a later release whose press was let through.
        m_swallowedKeyCodes.clear();
        if (m_tap)
            m_environment.keyboardTap->setTapEnabled(*m_tap, true);
        return true;
    }
    if (type == KeyEventType::tapDisabledByUserInput) {
        m_swallowedKeyCodes.clear();
        return true;
    }
    if (!applicationActive || !shouldHandle()) {
        m_swallowedKeyCodes.clear();
        return true;
    }
    updateModifiers(event.flags);
    if (type == KeyEventType::keyUp) {
        // Matched by key code alone, so the release of Tab is swallowed even if its modifier was
        // let go first.
        if (m_swallowedKeyCodes.erase(event.keyCode) > 0)
            return false;
        return true;
    }
    if (type != KeyEventType::keyDown)
        return true;
    // updateModifiers() has just masked the flags, so heldModifiers holds this event's modifiers.
    const ShortcutDefinition key{event.keyCode, heldModifiers.value()};
    const auto isSwitch = [&key](const std::optional<ShortcutDefinition> &shortcut) {
        return shortcut && shortcut->normalized() == key;
    };
    // Keys let through here are not recorded, since handleLocal() records those it receives.
    if (!isSwitch(switchShortcut) && !isSwitch(reverseSwitchShortcut) && !isNavigation(key.keyCode))
        return true;
    m_swallowedKeyCodes.insert(event.keyCode);
    if (!event.isAutorepeat)
        record(key);
    return false;
}

} // namespace Vorazar
