/*
 * Judges a combination against fixed rules and a list of system shortcuts, returning a reason to
 * refuse it or none. needsModifier and notRecordable look at modifier flags alone and serve any
 * target. systemReservation concerns application-scope commands: its checks run in order and the
 * first reason found wins, with the fixed menu tables of standardMenuReservation tried before the
 * system's list. applicationMenuShortcut depends on that verdict, so a refused binding gives no
 * menu shortcut.
 */
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"

#include "Platform/KeyboardLayout.h"

namespace Vorazar::ShortcutRecordingPolicy {

namespace {

namespace Flag = ModifierFlag;

const QString textEditingReason = QStringLiteral("This combination is used for standard text editing.");
const QString menuCommandReason = QStringLiteral("This combination is used by a standard application menu command.");

} // namespace

bool needsModifier(const ShortcutDefinition &binding, std::optional<ShortcutCommand> command)
{
    return binding.normalizedModifiers() == 0 && !(command && allowsUnmodified(*command));
}

std::optional<QString> notRecordable(const ShortcutDefinition &binding, std::optional<ShortcutCommand> command)
{
    // A binding that breaks both rules is given this reason.
    if (needsModifier(binding, command))
        return QStringLiteral("a key without Shift, Ctrl, Alt or Super, which only the switcher's own keys take");
    if (binding.modifiers != binding.normalizedModifiers())
        return QStringLiteral("modifier flags beyond Shift, Ctrl, Alt and Super");
    return std::nullopt;
}

const std::set<std::uint16_t> &navigationKeyCodes()
{
    static const std::set<std::uint16_t> codes{51, 115, 116, 117, 119, 121, 123, 124, 125, 126};
    return codes;
}

std::optional<QString> standardMenuReservation(const MenuKeyboardShortcut &shortcut)
{
    static const QStringList editingKeys{"a", "z", "x", "c", "v", "b", "u", "i"};
    static const QStringList menuKeys{"h", "w", "m", "`"};
    const QString &key = shortcut.keyEquivalent;
    // The exact comparisons below need flags outside the mask gone. They also keep extra modifiers
    // apart: Command-Shift-A equals neither tested set, so it is not refused here.
    const std::uint64_t modifiers = shortcut.modifiers & Flag::shortcutMask;
    if (modifiers == Flag::command && editingKeys.contains(key))
        return textEditingReason;
    if (modifiers == (Flag::command | Flag::shift) && key == QLatin1String("z"))
        return textEditingReason;
    if (modifiers == Flag::command && menuKeys.contains(key))
        return menuCommandReason;
    if (modifiers == (Flag::command | Flag::shift) && key == QLatin1String("`"))
        return menuCommandReason;
    return std::nullopt;
}

std::optional<QString> systemReservation(const ShortcutDefinition &definition, ShortcutCommand command,
                                         const QList<SystemShortcut> &systemShortcuts,
                                         const Platform::KeyboardLayout *layout)
{
    if (scope(command) != ShortcutCommandScope::application)
        return std::nullopt;
    // Normalized once, so that the mask tests and the comparison with system entries see the same
    // flags.
    const ShortcutDefinition normalized = definition.normalized();
    const auto menuShortcut = normalized.menuShortcut(layout);
    if (!menuShortcut)
        return QStringLiteral("This key cannot be delivered as an application menu shortcut.");
    // Key code 48 is Tab, refused whatever its modifiers.
    if (normalized.keyCode == 48)
        return QStringLiteral("This combination is used for keyboard focus or application switching.");
    // Past this point only Shift and Command can still matter.
    if (normalized.modifiers & (Flag::control | Flag::option))
        return QStringLiteral("Ctrl and Alt combinations are reserved for text editing and focus navigation.");
    // Without Command, a key that types a character would be swallowed while the user writes, with
    // or without Shift. With no layout this test is skipped.
    if (!(normalized.modifiers & Flag::command) && layout && layout->character(normalized.keyCode, 0))
        return QStringLiteral("Typing shortcuts are reserved for text input.");
    if (navigationKeyCodes().contains(normalized.keyCode))
        return QStringLiteral("This key is reserved for text editing and focus navigation.");
    if (auto reason = standardMenuReservation(*menuShortcut))
        return reason;
    // A match that does not reserve the command is passed over rather than ending the search,
    // since a later entry may hold the same combination and reserve it.
    for (const SystemShortcut &system : systemShortcuts) {
        if (system.shortcut.keyCode != normalized.keyCode
            || system.shortcut.normalizedModifiers() != normalized.modifiers)
            continue;
        if (system.reservesApplicationCommand(command))
            return QStringLiteral("The system uses this combination for %1.").arg(system.describedName());
    }
    return std::nullopt;
}

std::optional<MenuKeyboardShortcut> applicationMenuShortcut(const ShortcutDefinition &definition,
                                                            ShortcutCommand command,
                                                            const QList<SystemShortcut> &systemShortcuts,
                                                            const Platform::KeyboardLayout *layout)
{
    if (scope(command) != ShortcutCommandScope::application)
        return std::nullopt;
    // Asked with the same layout as the conversion below, so a binding with no menu form is
    // already turned away here.
    if (systemReservation(definition, command, systemShortcuts, layout))
        return std::nullopt;
    return definition.menuShortcut(layout);
}

} // namespace Vorazar::ShortcutRecordingPolicy
