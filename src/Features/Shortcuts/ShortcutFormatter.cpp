/*
 * Builds the display text of a key combination by testing one modifier bit after another and
 * letting ShortcutKeyLabels name the key; without a layout it passes on no character.
 */
#include "Features/Shortcuts/ShortcutFormatter.h"

#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/ShortcutKeyLabels.h"
#include "Platform/KeyboardLayout.h"

namespace Vorazar::ShortcutFormatter {

QStringList tokens(std::uint16_t keyCode, std::uint64_t modifiers, const Platform::KeyboardLayout *layout)
{
    QStringList result;
    if (modifiers & ModifierFlag::control)
        result.append(QStringLiteral("Ctrl"));
    if (modifiers & ModifierFlag::option)
        result.append(QStringLiteral("Alt"));
    if (modifiers & ModifierFlag::shift)
        result.append(QStringLiteral("Shift"));
    if (modifiers & ModifierFlag::command)
        result.append(QStringLiteral("Super"));
    // The label shows what the key types without modifiers, a dead key's accent included.
    result.append(ShortcutKeyLabels::label(keyCode, layout ? layout->capLabel(keyCode) : std::nullopt));
    return result;
}

QString string(std::uint16_t keyCode, std::uint64_t modifiers, const Platform::KeyboardLayout *layout)
{
    // Joined for reading only: where the key's own label is "+", Ctrl with it reads "Ctrl++", so
    // splitting at "+" does not give the tokens back.
    return tokens(keyCode, modifiers, layout).join(QLatin1Char('+'));
}

} // namespace Vorazar::ShortcutFormatter
