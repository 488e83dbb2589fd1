/*
 * Checks how command bindings become the application menu's items and the key sequences shown for
 * them. A binding passes through a policy that weighs it against the system shortcuts and the
 * keyboard layout; what survives becomes a menu shortcut, which keySequence turns into a
 * QKeySequence. An item whose binding is missing or turned down stays in the menu without a
 * shortcut, so the tests read items by position. The second test feeds keySequence directly,
 * without the policy.
 */
#include "Features/Shortcuts/ApplicationMenuCommands.h"

#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Platform/Sim/SimKeyboardLayout.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

constexpr std::uint64_t command = ModifierFlag::command;

TEST(ApplicationMenuCommandsTest, ItemsCarryTheShortcutsThePolicyAllows)
{
    // A local copy that later steps alter. Checks needing untouched bindings call
    // defaultCommandShortcuts() afresh.
    CommandShortcuts bindings = defaultCommandShortcuts();
    const SimKeyboardLayout us;
    const QList<SystemShortcut> none;

    // Turns a missing shortcut into "none" instead of skipping it, so each string keeps its item's
    // position.
    auto shortcuts = [](const QList<ApplicationMenuItem> &items) {
        QStringList result;
        for (const ApplicationMenuItem &item : items)
            result << (item.shortcut ? ApplicationMenuCommands::keySequence(*item.shortcut).toString()
                                     : QStringLiteral("none"));
        return result;
    };
    const auto loaded = ApplicationMenuCommands::items(bindings, none, &us, QStringLiteral("Vorazar"));
    EXPECT_EQ(loaded.at(0).title, QStringLiteral("Settings\u2026"));
    EXPECT_EQ(loaded.at(1).title, QStringLiteral("Search Settings"));
    EXPECT_EQ(loaded.at(2).title, QStringLiteral("Quit Vorazar"));
    EXPECT_EQ(shortcuts(loaded), QStringList({"Meta+,", "Meta+F", "Meta+Q"}));

    // An absent list means the system shortcuts are unknown, which withholds all three; the empty
    // list above means none are in the way.
    EXPECT_EQ(shortcuts(ApplicationMenuCommands::items(bindings, std::nullopt, &us, QStringLiteral("Vorazar"))),
              QStringList({"none", "none", "none"}))
        << "nothing until the system shortcuts are known";

    // Control and Option combinations belong to window commands.
    bindings[ShortcutCommand::searchSettings] = ShortcutDefinition{1, ModifierFlag::control | ModifierFlag::option};
    bindings.erase(ShortcutCommand::quitApp);
    EXPECT_EQ(shortcuts(ApplicationMenuCommands::items(bindings, none, &us, QStringLiteral("Vorazar"))),
              QStringList({"Meta+,", "none", "none"}));

    // Key code 43 with Command is the default for Settings: the US layout gives a comma, shown
    // above as "Meta+,". With the system holding it, the first item loses its shortcut.
    const QList<SystemShortcut> takesComma{
        SystemShortcut{1, ShortcutDefinition{43, command}, QStringLiteral("Spotlight"), std::nullopt, true}};
    EXPECT_EQ(
        shortcuts(ApplicationMenuCommands::items(defaultCommandShortcuts(), takesComma, &us, QStringLiteral("Vorazar")))
            .first(),
        QStringLiteral("none"));

    // With no bindings at all the three items still exist, and the quit title takes the
    // application name passed in.
    EXPECT_EQ(ApplicationMenuCommands::items({}, none, &us, QStringLiteral("Vorazar Dev")).at(2).title,
              QStringLiteral("Quit Vorazar Dev"));

    // One command's sequence, as the menu-bar panel's footer shows it.
    EXPECT_EQ(ApplicationMenuCommands::keySequence(defaultCommandShortcuts(), ShortcutCommand::quitApp, none, &us),
              QKeySequence(Qt::META | Qt::Key_Q));
    // This overload applies the same policy as the items: a combination the system holds gives an
    // empty sequence.
    EXPECT_EQ(
        ApplicationMenuCommands::keySequence(defaultCommandShortcuts(), ShortcutCommand::openSettings, takesComma, &us),
        QKeySequence());
    EXPECT_EQ(ApplicationMenuCommands::keySequence(bindings, ShortcutCommand::quitApp, none, &us), QKeySequence())
        << "unbound";
}

TEST(ApplicationMenuCommandsTest, KeySequencesMapSpecialKeysAndModifiers)
{
    struct Case {
        MenuKeyboardShortcut shortcut;
        QKeySequence expected;
    };
    // Command maps to META and Control to CTRL. The last two rows, a character without a mapping
    // and a key of two characters, must give an empty sequence, not a partial one.
    const Case cases[] = {
        {{QStringLiteral("q"), command}, QKeySequence(Qt::META | Qt::Key_Q)},
        {{QStringLiteral(","), command | ModifierFlag::shift}, QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Comma)},
        {{KeyEquivalent::leftArrow, ModifierFlag::control | ModifierFlag::option},
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
        {{KeyEquivalent::returnKey, command}, QKeySequence(Qt::META | Qt::Key_Return)},
        {{KeyEquivalent::functionKey(12), 0}, QKeySequence(Qt::Key_F12)},
        {{KeyEquivalent::deleteForward, command}, QKeySequence(Qt::META | Qt::Key_Delete)},
        {{QString(QChar(0xF8FF)), command}, QKeySequence()},
        {{QStringLiteral("ab"), command}, QKeySequence()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shortcut.toString().toStdString());
        EXPECT_EQ(ApplicationMenuCommands::keySequence(c.shortcut), c.expected);
    }
}

} // namespace
