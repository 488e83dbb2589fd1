#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/SystemShortcut.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

class PreferencesStore;

// What one recorder edits: the binding of a window action or of a command.
class ShortcutTarget {
public:
    // The system's shortcuts read afresh; none when their tables cannot be opened.
    using SystemShortcutsLoader = std::function<std::optional<QList<SystemShortcut>>()>;

    static ShortcutTarget window(WindowAction action) { return ShortcutTarget(action); }
    static ShortcutTarget command(ShortcutCommand command) { return ShortcutTarget(command); }

    std::optional<WindowAction> windowAction() const;
    std::optional<ShortcutCommand> shortcutCommand() const;

    QString title() const;
    // Only the switcher's own keys may be bound without a modifier.
    bool allowsUnmodified() const;
    std::optional<ShortcutDefinition> shortcut(const PreferencesStore &preferences) const;
    // Through the store, which takes the combination from every other binding and keeps the
    // change for undo. None clears the binding.
    void assign(const std::optional<ShortcutDefinition> &shortcut, PreferencesStore &preferences) const;
    // Why `shortcut` may not be bound here: only application-menu commands refuse, by the
    // recording policy against the system's shortcuts, loaded for each question.
    std::optional<QString> rejectionMessage(const ShortcutDefinition &shortcut, const SystemShortcutsLoader &load,
                                            const Platform::KeyboardLayout *layout) const;

    bool operator==(const ShortcutTarget &) const = default;

private:
    explicit ShortcutTarget(std::variant<WindowAction, ShortcutCommand> value)
        : m_value(value)
    {
    }

    std::variant<WindowAction, ShortcutCommand> m_value;
};

size_t qHash(const ShortcutTarget &target, size_t seed = 0) noexcept;
void PrintTo(const ShortcutTarget &target, std::ostream *os);

} // namespace Vorazar
