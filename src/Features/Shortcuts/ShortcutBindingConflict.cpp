/*
 * Decides whether two bindings would answer to the same key press. overlaps() first rules out
 * command pairs that may share a key, then compares the keys through keysMatch(), and last tries
 * the modifiers under each holding modifier.
 */
#include "Features/Shortcuts/ShortcutBindingConflict.h"

namespace Vorazar::ShortcutBindingConflict {

namespace {

bool isApplicationCommand(std::optional<ShortcutCommand> command)
{
    return command && scope(*command) == ShortcutCommandScope::application;
}

bool inSwitcherSession(std::optional<ShortcutCommand> command)
{
    return command && runsDuringSwitcherSession(*command);
}

bool keysMatch(const ShortcutDefinition &a, std::optional<ShortcutCommand> commandA, const ShortcutDefinition &b,
               std::optional<ShortcutCommand> commandB, const Platform::KeyboardLayout *layout)
{
    if (isApplicationCommand(commandA) || isApplicationCommand(commandB)) {
        const auto menuA = a.menuShortcut(layout);
        const auto menuB = b.menuShortcut(layout);
        // With only one menu form there is nothing to compare it with, so the key codes decide.
        if (menuA && menuB)
            return menuA->keyEquivalent == menuB->keyEquivalent;
    }
    return a.keyCode == b.keyCode;
}

} // namespace

bool overlaps(const ShortcutDefinition &a, std::optional<ShortcutCommand> commandA, const ShortcutDefinition &b,
              std::optional<ShortcutCommand> commandB, const HoldingModifiers &holding,
              const Platform::KeyboardLayout *layout)
{
    if (commandA && commandB && !conflicts(*commandA, *commandB))
        return false;
    if (!keysMatch(a, commandA, b, commandB, layout))
        return false;
    const std::uint64_t modifiersA = a.normalizedModifiers();
    const std::uint64_t modifiersB = b.normalizedModifiers();
    const bool holdsA = inSwitcherSession(commandA);
    const bool holdsB = inSwitcherSession(commandB);
    for (const std::uint64_t h : holding) {
        // Example: switcherConfirm on plain Return against a window action on Command+Return. With
        // h as Command the first side gains Command and the second stays as it is, so they
        // collide; with h as 0 they differ.
        if ((holdsA ? modifiersA | h : modifiersA) == (holdsB ? modifiersB | h : modifiersB))
            return true;
    }
    return false;
}

} // namespace Vorazar::ShortcutBindingConflict
