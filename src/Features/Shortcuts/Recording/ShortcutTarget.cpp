/*
 * Lets a recorder treat window actions and commands alike. A target holds one of the two in a
 * variant, and its methods either visit it, so that an overload for the held type does the work,
 * or ask for one kind and fall back to the other. The bindings themselves stay in the preferences
 * store, in one table per kind.
 */
#include "Features/Shortcuts/Recording/ShortcutTarget.h"

#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Preferences/PreferencesStore.h"

#include <QHash>

#include <ostream>

namespace Vorazar {

std::optional<WindowAction> ShortcutTarget::windowAction() const
{
    if (const auto *action = std::get_if<WindowAction>(&m_value))
        return *action;
    return std::nullopt;
}

std::optional<ShortcutCommand> ShortcutTarget::shortcutCommand() const
{
    if (const auto *command = std::get_if<ShortcutCommand>(&m_value))
        return *command;
    return std::nullopt;
}

QString ShortcutTarget::title() const
{
    return std::visit([](auto value) { return Vorazar::title(value); }, m_value);
}

bool ShortcutTarget::allowsUnmodified() const
{
    const auto command = shortcutCommand();
    // A window action has no command, so it ends as false.
    return command && Vorazar::allowsUnmodified(*command);
}

std::optional<ShortcutDefinition> ShortcutTarget::shortcut(const PreferencesStore &preferences) const
{
    if (const auto action = windowAction()) {
        const auto &table = preferences.shortcuts.value();
        const auto found = table.find(*action);
        return found == table.end() ? std::nullopt : std::optional(found->second);
    }
    const auto &table = preferences.commandShortcuts.value();
    // The command has a value here: the variant holds one of two kinds, and the action was ruled
    // out above.
    const auto found = table.find(*shortcutCommand());
    return found == table.end() ? std::nullopt : std::optional(found->second);
}

void ShortcutTarget::assign(const std::optional<ShortcutDefinition> &shortcut, PreferencesStore &preferences) const
{
    std::visit([&](auto value) { preferences.setShortcut(shortcut, value); }, m_value);
}

std::optional<QString> ShortcutTarget::rejectionMessage(const ShortcutDefinition &shortcut,
                                                        const SystemShortcutsLoader &load,
                                                        const Platform::KeyboardLayout *layout) const
{
    const auto command = shortcutCommand();
    // Window actions and commands of another scope are accepted before the loader runs.
    if (!command || scope(*command) != ShortcutCommandScope::application)
        return std::nullopt;
    // An empty loader counts like unreadable tables: nothing is refused.
    const auto systemShortcuts = load ? load() : std::nullopt;
    if (!systemShortcuts)
        return std::nullopt;
    return ShortcutRecordingPolicy::systemReservation(shortcut, *command, *systemShortcuts, layout);
}

size_t qHash(const ShortcutTarget &target, size_t seed) noexcept
{
    // The leading 0 or 1 keeps an action and a command with the same raw value apart in the hash.
    if (const auto action = target.windowAction())
        return qHashMulti(seed, 0, rawValue(*action));
    return qHashMulti(seed, 1, rawValue(*target.shortcutCommand()));
}

void PrintTo(const ShortcutTarget &target, std::ostream *os)
{
    if (const auto action = target.windowAction())
        *os << "window(" << rawValue(*action).toStdString() << ")";
    else
        *os << "command(" << rawValue(*target.shortcutCommand()).toStdString() << ")";
}

} // namespace Vorazar
