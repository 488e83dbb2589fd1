/*
 * Turns key events into switcher actions, with activeModifier as the one piece of state that
 * outlives a call. A launch shortcut in handleKeyDown() sets it; until it is cleared, key presses
 * move, pick, close, quit, confirm or cancel. Key-up and modifier events both go through
 * finishIfNeeded(), which ends the session once the holding modifier is up. Every decision that
 * hides the switcher or activates a window clears activeModifier first, so a later release finds
 * no session and activates nothing a second time.
 */
#include "Features/WindowSwitcher/SwitcherActivationState.h"

#include <ostream>

namespace Vorazar {

using Action = SwitcherActivationState::Action;
using Decision = SwitcherActivationState::Decision;

namespace {

// An action may travel with an event that still goes on to the system, as when a modifier release
// activates the selection.
Decision passThrough(std::optional<Action> action = std::nullopt) { return {action, true}; }

Decision swallow(std::optional<Action> action = std::nullopt) { return {action, false}; }

// The binding agrees with the pressed modifiers on the four shortcut bits, less `ignored`.
bool bindingMatches(const std::optional<ShortcutDefinition> &binding, std::uint16_t keyCode, std::uint64_t flags,
                    std::uint64_t ignored)
{
    if (!binding || binding->keyCode != keyCode)
        return false;
    // Ignored bits are dropped from both sides. With Alt held, a key bound as plain W and one
    // bound as Alt+W both match Alt+W, while an extra Shift still makes a difference.
    const std::uint64_t mask = ModifierFlag::shortcutMask & ~ignored;
    return (binding->modifiers & mask) == (flags & mask);
}

std::optional<ShortcutDefinition> bindingOf(const CommandShortcuts &bindings, ShortcutCommand command)
{
    if (const auto it = bindings.find(command); it != bindings.end())
        return it->second;
    return std::nullopt;
}

bool isReverse(ShortcutCommand command)
{
    return command == ShortcutCommand::switchWindowsReverse || command == ShortcutCommand::switchApplicationReverse;
}

bool isApplicationLaunch(ShortcutCommand command)
{
    return command == ShortcutCommand::switchApplication || command == ShortcutCommand::switchApplicationReverse;
}

} // namespace

std::uint64_t SwitcherActivationState::flags(bool command, bool option, bool control, bool shift)
{
    return (command ? ModifierFlag::command : 0) | (option ? ModifierFlag::option : 0)
        | (control ? ModifierFlag::control : 0) | (shift ? ModifierFlag::shift : 0);
}

bool SwitcherActivationState::holdingModifierReleased(std::uint64_t flags) const
{
    // True as soon as one held bit is missing, so if two modifiers were held, letting go of either
    // ends the session.
    return activeModifier && (*activeModifier & ~flags) != 0;
}

// The order of checks matters: a session that must end is ended before any binding is looked at,
// then launch commands are tried, then switcher commands. The key that reveals the end of a
// session passes through to the system rather than being read as a command.
Decision SwitcherActivationState::handleKeyDown(std::uint16_t keyCode, bool isCommandDown, bool isOptionDown,
                                                bool isControlDown, bool isShiftDown, bool isEnabled,
                                                std::optional<std::int32_t> currentApplicationPID,
                                                const CommandShortcuts &bindings)
{
    const std::uint64_t pressed = flags(isCommandDown, isOptionDown, isControlDown, isShiftDown);

    if (isActive() && !isEnabled) {
        activeModifier.reset();
        return passThrough(Action::hide());
    }
    // The holding modifier went up without a modifier event reaching us.
    if (holdingModifierReleased(pressed)) {
        activeModifier.reset();
        return passThrough(Action::activateSelection());
    }
    if (!isActive() && !isEnabled)
        return passThrough();

    // Zero without a session, so opening needs an exact modifier match. During a session the held
    // bits are ignored.
    const std::uint64_t held = activeModifier.value_or(0);
    for (const ShortcutCommand command : launchCommands) {
        const auto binding = bindingOf(bindings, command);
        if (!bindingMatches(binding, keyCode, pressed, held))
            continue;
        // With launch keys Alt+Tab and Alt+Shift+Tab and Alt held, Tab again moves by +1 and
        // Shift+Tab by -1. Since this loop runs first, a launch key wins over a switcher command
        // on the same key.
        if (isActive())
            return swallow(Action::moveSelection(isReverse(command) ? -1 : +1));
        const std::uint64_t holding = holdingModifier(*binding);
        if (holding == 0)
            return passThrough(); // nothing would keep the switcher open
        Action action = Action::show(isReverse(command));
        if (isApplicationLaunch(command)) {
            // Returning before activeModifier is set leaves the state inactive, and the key
            // reaches the application as if unbound.
            if (!currentApplicationPID)
                return passThrough();
            action = Action::showCurrentApplication(isReverse(command), *currentApplicationPID);
        }
        // Set only once the show action is certain; from here on isActive() is true and the
        // release of these bits is watched for.
        activeModifier = holding;
        return swallow(action);
    }

    if (!isActive())
        return passThrough();

    for (const ShortcutCommand command : allShortcutCommands) {
        // Commands of other scopes are skipped, so their keys fall to the final swallow while the
        // switcher is open.
        if (scope(command) != ShortcutCommandScope::switcher)
            continue;
        if (!bindingMatches(bindingOf(bindings, command), keyCode, pressed, held))
            continue;
        switch (command) {
        case ShortcutCommand::switcherPrevious:
        case ShortcutCommand::switcherUp:
        case ShortcutCommand::switcherBacktick:
            return swallow(Action::moveSelection(-1));
        case ShortcutCommand::switcherNext:
        case ShortcutCommand::switcherDown:
            return swallow(Action::moveSelection(+1));
        case ShortcutCommand::switcherClose:
            return swallow(Action::closeSelection());
        case ShortcutCommand::switcherQuit:
            return swallow(Action::quitSelection());
        case ShortcutCommand::switcherConfirm:
            // The modifier is still physically down here. Clearing the state now makes its later
            // release pass through without another activation.
            activeModifier.reset();
            return swallow(Action::activateSelection());
        case ShortcutCommand::switcherCancel:
            activeModifier.reset();
            return swallow(Action::hide());
        default:
            // Commands that stand for a number select that entry; one without a number leaves the
            // switch and the search goes on.
            if (const auto n = number(command))
                return swallow(Action::selectNumber(*n));
            break;
        }
    }
    // While the switcher is open every other key is eaten.
    return swallow();
}

Decision SwitcherActivationState::handleKeyUp(bool isCommandDown, bool isOptionDown, bool isControlDown,
                                              bool isShiftDown, bool isEnabled)
{
    return finishIfNeeded(flags(isCommandDown, isOptionDown, isControlDown, isShiftDown), isEnabled);
}

Decision SwitcherActivationState::handleFlagsChanged(bool isCommandDown, bool isOptionDown, bool isControlDown,
                                                     bool isShiftDown, bool isEnabled)
{
    return finishIfNeeded(flags(isCommandDown, isOptionDown, isControlDown, isShiftDown), isEnabled);
}

Decision SwitcherActivationState::interrupt()
{
    // Hide is returned even when no session was active, so callers must accept a hide for a
    // switcher that is already closed.
    activeModifier.reset();
    return passThrough(Action::hide());
}

CommandShortcuts SwitcherActivationState::sessionShortcuts(const CommandShortcuts &bindings, std::uint64_t holding)
{
    CommandShortcuts result = bindings;
    for (auto &[command, binding] : result) {
        // Only modifiers beyond the held ones count as the key's own. With Alt held, Super+W
        // becomes Alt+Super+W, whereas plain W and Alt+W have none of their own and stay
        // unchanged.
        const std::uint64_t own = binding.modifiers & ModifierFlag::shortcutMask & ~holding;
        if (scope(command) == ShortcutCommandScope::switcher && own != 0)
            binding.modifiers |= holding;
    }
    return result;
}

// Shared end check for key-up and modifier events. Being disabled is tested before the release, so
// a disabled switcher hides instead of activating a window. Ending events pass through, which lets
// the system see the modifier go up; other events during a session are swallowed.
Decision SwitcherActivationState::finishIfNeeded(std::uint64_t pressed, bool isEnabled)
{
    if (!isActive())
        return passThrough();
    if (!isEnabled) {
        activeModifier.reset();
        return passThrough(Action::hide());
    }
    if (holdingModifierReleased(pressed)) {
        activeModifier.reset();
        return passThrough(Action::activateSelection());
    }
    return swallow();
}

QString toString(Action::Kind kind)
{
    switch (kind) {
    case Action::Kind::show:
        return QStringLiteral("show");
    case Action::Kind::showCurrentApplication:
        return QStringLiteral("showCurrentApplication");
    case Action::Kind::moveSelection:
        return QStringLiteral("moveSelection");
    case Action::Kind::selectNumber:
        return QStringLiteral("selectNumber");
    case Action::Kind::closeSelection:
        return QStringLiteral("closeSelection");
    case Action::Kind::quitSelection:
        return QStringLiteral("quitSelection");
    case Action::Kind::activateSelection:
        return QStringLiteral("activateSelection");
    case Action::Kind::hide:
        return QStringLiteral("hide");
    }
    // Reached only for a value outside the enumerators; the result is then a null string.
    return {};
}

QString toString(const Action &action)
{
    const QString reverse = action.reverse ? QStringLiteral("true") : QStringLiteral("false");
    switch (action.kind) {
    case Action::Kind::show:
        return QStringLiteral("show(reverse: %1)").arg(reverse);
    case Action::Kind::showCurrentApplication:
        return QStringLiteral("showCurrentApplication(reverse: %1, processIdentifier: %2)")
            .arg(reverse)
            .arg(action.processIdentifier);
    case Action::Kind::moveSelection:
        // A negative number brings its own sign, so only positive offsets get a prefix: 1 gives
        // "+1" and -1 gives "-1".
        return QStringLiteral("moveSelection(%1%2)").arg(action.offset > 0 ? "+" : "").arg(action.offset);
    case Action::Kind::selectNumber:
        return QStringLiteral("selectNumber(%1)").arg(action.number);
    default:
        return toString(action.kind);
    }
}

QString toString(const Decision &decision)
{
    return QStringLiteral("(%1, %2)")
        .arg(decision.action ? toString(*decision.action) : QStringLiteral("nothing"),
             decision.passesThrough ? QStringLiteral("passes through") : QStringLiteral("swallowed"));
}

// GoogleTest finds PrintTo() through the argument's namespace and uses it to show values in failed
// assertions, so it has to stay in this namespace.
void PrintTo(const Action &action, std::ostream *os) { *os << toString(action).toStdString(); }

void PrintTo(const Decision &decision, std::ostream *os) { *os << toString(decision).toStdString(); }

} // namespace Vorazar
