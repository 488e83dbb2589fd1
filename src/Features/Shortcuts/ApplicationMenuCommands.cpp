/*
 * Builds the application menu's items and converts menu shortcuts to Qt key sequences. The item
 * list and the lookup by command share one local helper, so an unbound command or a binding the
 * recording policy refuses ends up without a shortcut in both. The conversion turns the single key
 * character into a Qt key first and then adds the modifiers.
 */
#include "Features/Shortcuts/ApplicationMenuCommands.h"

#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"

#include <array>

namespace Vorazar {

namespace ApplicationMenuCommands {

namespace {

// Empty in two cases: the command has no binding, or the policy does not allow the binding as a
// menu shortcut.
std::optional<MenuKeyboardShortcut> shortcut(const CommandShortcuts &bindings, ShortcutCommand command,
                                             const QList<SystemShortcut> &systemShortcuts,
                                             const Platform::KeyboardLayout *layout)
{
    const auto binding = bindings.find(command);
    if (binding == bindings.end())
        return std::nullopt;
    return ShortcutRecordingPolicy::applicationMenuShortcut(binding->second, command, systemShortcuts, layout);
}

} // namespace

QList<ApplicationMenuItem> items(const CommandShortcuts &bindings,
                                 const std::optional<QList<SystemShortcut>> &systemShortcuts,
                                 const Platform::KeyboardLayout *layout, const QString &applicationName)
{
    QList<ApplicationMenuItem> result{
        {QStringLiteral("Settings\u2026"), ShortcutCommand::openSettings, std::nullopt},
        {QStringLiteral("Search Settings"), ShortcutCommand::searchSettings, std::nullopt},
        {QStringLiteral("Quit ") + applicationName, ShortcutCommand::quitApp, std::nullopt},
    };
    if (!systemShortcuts)
        return result; // a binding the system owns is never installed, not even briefly
    for (ApplicationMenuItem &item : result)
        item.shortcut = shortcut(bindings, item.command, *systemShortcuts, layout);
    return result;
}

QKeySequence keySequence(const MenuKeyboardShortcut &shortcut)
{
    // Exactly one UTF-16 unit is accepted, so an empty string or a surrogate pair gives an empty
    // sequence.
    if (shortcut.keyEquivalent.size() != 1)
        return {};
    const char16_t character = shortcut.keyEquivalent.at(0).unicode();
    struct Special {
        char16_t character;
        Qt::Key key;
    };
    // These must be matched before the range check below, which rejects the control and
    // private-use characters that are not listed here.
    static constexpr std::array specials{
        Special{u'\r', Qt::Key_Return},   Special{u'\t', Qt::Key_Tab},       Special{u' ', Qt::Key_Space},
        Special{0x08, Qt::Key_Backspace}, Special{0x1B, Qt::Key_Escape},     Special{0xF739, Qt::Key_Clear},
        Special{0xF729, Qt::Key_Home},    Special{0xF72C, Qt::Key_PageUp},   Special{0xF728, Qt::Key_Delete},
        Special{0xF72B, Qt::Key_End},     Special{0xF72D, Qt::Key_PageDown}, Special{0xF700, Qt::Key_Up},
        Special{0xF701, Qt::Key_Down},    Special{0xF702, Qt::Key_Left},     Special{0xF703, Qt::Key_Right},
    };
    int key = 0;
    for (const Special &special : specials) {
        if (special.character == character)
            key = special.key;
    }
    // Relies on Qt numbering its function keys consecutively: 0xF706 is 2 past the start and gives
    // F3, and the last one, 0xF717, is 19 past it and gives F20.
    if (key == 0 && character >= 0xF704 && character <= 0xF717)
        key = Qt::Key_F1 + (character - 0xF704);
    // Zero means that no special key matched. A printable character is its own key code once in
    // upper case: 'k' becomes 'K', 0x4B, which is Qt::Key_K.
    if (key == 0) {
        if (character < 0x20 || (character >= 0xE000 && character <= 0xF8FF))
            return {}; // another control or private-use character: no Qt key
        key = QChar(character).toUpper().unicode(); // Qt names printable keys by their upper case
    }
    int modifiers = 0;
    if (shortcut.modifiers & ModifierFlag::shift)
        modifiers |= Qt::SHIFT;
    if (shortcut.modifiers & ModifierFlag::control)
        modifiers |= Qt::CTRL;
    if (shortcut.modifiers & ModifierFlag::option)
        modifiers |= Qt::ALT;
    if (shortcut.modifiers & ModifierFlag::command)
        modifiers |= Qt::META;
    // Qt keeps modifiers in bits above the key codes, so they combine without overlap: command and
    // shift with 'k' give META, SHIFT and Key_K.
    return QKeySequence(key | modifiers);
}

// Takes the system list itself, not an optional as items does, so the caller needs a loaded list
// first.
QKeySequence keySequence(const CommandShortcuts &bindings, ShortcutCommand command,
                         const QList<SystemShortcut> &systemShortcuts, const Platform::KeyboardLayout *layout)
{
    const auto found = shortcut(bindings, command, systemShortcuts, layout);
    return found ? keySequence(*found) : QKeySequence();
}

} // namespace ApplicationMenuCommands

} // namespace Vorazar
