/*
 * Checks the rules that decide which key combinations a command may have, when two of them clash,
 * and which ones the system already claims. The tests pass literal key codes and modifier bits to
 * the rule functions and compare the answer with a table row or a fixed value; they share no
 * state. A command's scope limits what it can clash with, and a held modifier joins the switcher's
 * keys. Caps Lock is ignored when a key press is matched, although the recorder's rule refuses to
 * store it. Where a menu is involved, a simulated US layout turns key codes into characters.
 */
#include "Features/Shortcuts/ShortcutBindingConflict.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutPreset.h"
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Platform/Sim/SimKeyboardLayout.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using enum ShortcutCommand;
namespace Flag = ModifierFlag;

// The recorder's rule, which a stored binding passes too: a key alone only for the switcher's own
// keys, and only the four modifiers it keeps. Every default and preset binding passes it.
TEST(ShortcutCommand, TheRecordersRuleTakesEveryDefaultAndPresetAndRefusesAPlainKeyElsewhere)
{
    // The two results are separate, because a binding can have enough modifiers and still be
    // refused: Control with Caps Lock on key 7 needs no further modifier, yet the extra flag makes
    // it unrecordable. A null command means that the binding belongs to an action, as with the
    // presets below.
    struct Case {
        ShortcutDefinition binding;
        std::optional<ShortcutCommand> command;
        bool needsModifier;
        bool recordable;
    };
    // The command decides, not just the key: 124 alone passes for switcherNext, while 13, 48 and
    // 43 alone fail for commands that are not the switcher's own keys.
    const Case cases[] = {
        {{15, 904}, std::nullopt, true, false}, // 917504 with digits lost: no modifier left
        {{7, 0}, std::nullopt, true, false},
        {{7, Flag::control | Flag::capsLock}, std::nullopt, false, false}, // a flag the recorder drops
        {{7, Flag::control | Flag::option}, std::nullopt, false, true},
        {{124, 0}, switcherNext, false, true},
        {{13, 0}, missionControlClose, true, false},
        {{48, 0}, switchWindows, true, false},
        {{43, 0}, openSettings, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.binding.toString().toStdString());
        EXPECT_EQ(ShortcutRecordingPolicy::needsModifier(c.binding, c.command), c.needsModifier);
        EXPECT_EQ(!ShortcutRecordingPolicy::notRecordable(c.binding, c.command), c.recordable);
    }
    for (const auto &[command, binding] : defaultCommandShortcuts())
        EXPECT_FALSE(ShortcutRecordingPolicy::notRecordable(binding, command)) << rawValue(command).toStdString();
    // Preset bindings belong to actions, so they are checked without a command and get no
    // exemption for a key alone.
    for (const ShortcutPreset preset : allShortcutPresets) {
        for (const auto &[action, binding] : presetShortcuts(preset))
            EXPECT_FALSE(ShortcutRecordingPolicy::notRecordable(binding, std::nullopt))
                << rawValue(action).toStdString();
    }
}

TEST(ShortcutCommand, VocabularyScopesAndDefaults)
{
    // A new command has to raise both counts, and its raw value must read back to the same
    // command, which the loop checks.
    EXPECT_EQ(allShortcutCommands.size(), 28u);
    EXPECT_EQ(defaultCommandShortcuts().size(), 28u);
    for (const ShortcutCommand command : allShortcutCommands)
        EXPECT_EQ(shortcutCommandFromRawValue(rawValue(command)), command);
    // Text that is no raw value gives an empty result, not some default command.
    EXPECT_EQ(shortcutCommandFromRawValue(u"SwitchWindows"), std::nullopt);
    EXPECT_EQ(scope(switchApplicationReverse), ShortcutCommandScope::global);
    EXPECT_EQ(scope(switcher9), ShortcutCommandScope::switcher);
    EXPECT_EQ(scope(missionControlQuit), ShortcutCommandScope::missionControl);
    EXPECT_EQ(scope(searchSettings), ShortcutCommandScope::application);
    EXPECT_EQ(number(switcher5), 5);
    EXPECT_EQ(number(switcherCancel), std::nullopt);
    EXPECT_EQ(title(switcher9), "Select window 9");
    EXPECT_EQ(title(quitApp), "Quit Vorazar");
    EXPECT_TRUE(allowsUnmodified(switcherConfirm));
    EXPECT_FALSE(allowsUnmodified(missionControlClose));
    EXPECT_EQ(missionControlAction(missionControlMinimize), MissionControlSurface::Command::minimize);
    EXPECT_EQ(missionControlAction(switcherClose), std::nullopt);
    // The menu title takes the application's name from the caller, while title() has a fixed one:
    // "Vorazar Dev" gives "Quit Vorazar Dev" here and plain "Quit Vorazar" above. switcherQuit is
    // no application menu command, so it gets no title.
    EXPECT_EQ(applicationMenuTitle(quitApp, "Vorazar Dev"), "Quit Vorazar Dev");
    EXPECT_EQ(applicationMenuTitle(openSettings, "Vorazar"), "Settings…");
    EXPECT_EQ(applicationMenuTitle(switcherQuit, "Vorazar"), std::nullopt);
    // 0xA0000 is 0x80000 for Option plus 0x20000 for Shift.
    EXPECT_EQ(defaultShortcut(switchApplicationReverse), (ShortcutDefinition{48, 0xA0000}));
    EXPECT_EQ(defaultShortcut(switcher6), (ShortcutDefinition{22, 0}));
}

TEST(ShortcutCommand, ConflictsHoldingModifierAndMatching)
{
    // The switcher and Mission Control scopes are kept apart, so their close commands may share a
    // key. Two application commands may not, and switchWindows conflicts with the whole list,
    // itself included.
    EXPECT_FALSE(conflicts(switcherClose, missionControlClose));
    EXPECT_TRUE(conflicts(openSettings, quitApp));
    for (const ShortcutCommand command : allShortcutCommands)
        EXPECT_TRUE(conflicts(switchWindows, command)) << rawValue(command).toStdString();

    // One modifier is picked out of the combination. Shift gives way to Option and to Control and
    // is taken when it stands alone, Command goes before Control, and Caps Lock is no candidate,
    // which leaves 0.
    EXPECT_EQ(holdingModifier({48, Flag::shift | Flag::option}), Flag::option);
    EXPECT_EQ(holdingModifier({48, Flag::control | Flag::shift}), Flag::control);
    EXPECT_EQ(holdingModifier({48, Flag::command | Flag::control}), Flag::command);
    EXPECT_EQ(holdingModifier({48, Flag::shift}), Flag::shift);
    EXPECT_EQ(holdingModifier({48, Flag::capsLock}), 0u);

    // The last argument is the modifier being held, which is discounted for a switcher key. A
    // press of 124 with Command matches the bare binding {124, 0} while Command is the held one;
    // with Option as the held one, Command is an extra modifier and the match fails.
    EXPECT_TRUE(matches(switcherNext, {124, Flag::command}, ShortcutDefinition{124, 0}, Flag::command));
    EXPECT_FALSE(matches(switcherNext, {124, Flag::command}, ShortcutDefinition{124, 0}, Flag::option));
    // With nothing held, the modifiers of press and binding must agree: an extra Shift breaks the
    // match, an extra Caps Lock does not. A command without a binding does not match either.
    EXPECT_FALSE(
        matches(missionControlClose, {13, Flag::command | Flag::shift}, ShortcutDefinition{13, Flag::command}, 0));
    EXPECT_TRUE(
        matches(missionControlClose, {13, Flag::command | Flag::capsLock}, ShortcutDefinition{13, Flag::command}, 0));
    EXPECT_FALSE(matches(missionControlClose, {13, Flag::command}, std::nullopt, 0));
}

TEST(ShortcutBindingConflict, OverlapsByScopeKeyAndHeldModifiers)
{
    const SimKeyboardLayout us;
    // These are the held modifiers to try. The 0 entry is needed for the comparison with nothing
    // held: with an empty set, even two identical bindings count as not overlapping.
    const HoldingModifiers defaults{0, Flag::command, Flag::option};
    struct Case {
        const char *name;
        ShortcutDefinition a;
        std::optional<ShortcutCommand> commandA;
        ShortcutDefinition b;
        std::optional<ShortcutCommand> commandB;
        HoldingModifiers holding;
        bool expected;
    };
    const ShortcutDefinition commandQ{12, Flag::command};
    // Two bindings overlap if some held modifier, added to the switcher's keys, makes them the
    // same combination. With Command held, {50, 0} for switcherBacktick becomes {50, Command} and
    // meets an action stored that way; {124, Control} is not met, as Control is not in the set. An
    // application menu command is also compared by character: 36 and 76 both type a return, and 18
    // and 83 both type 1, so they clash despite different key codes. Two actions on 36 and 76 do
    // not.
    const Case cases[] = {
        {"quit commands of different scopes", commandQ, switcherQuit, commandQ, missionControlQuit, defaults, false},
        {"switcher and application quit", commandQ, switcherQuit, commandQ, quitApp, defaults, false},
        {"an action against any scope", commandQ, std::nullopt, commandQ, quitApp, defaults, true},
        {"two actions", commandQ, std::nullopt, commandQ, std::nullopt, defaults, true},
        {"held Command joins a switcher key",
         {50, Flag::command},
         std::nullopt,
         {50, 0},
         switcherBacktick,
         defaults,
         true},
        {"both switcher keys held", {50, 0}, switcherNext, {50, Flag::command}, switcherBacktick, defaults, true},
        {"Control is no holding modifier", {124, Flag::control}, std::nullopt, {124, 0}, switcherNext, defaults, false},
        {"empty holding set", commandQ, std::nullopt, commandQ, std::nullopt, {}, false},
        {"Return and keypad Enter in the menu",
         {36, Flag::command},
         openSettings,
         {76, Flag::command},
         quitApp,
         defaults,
         true},
        {"Return and keypad Enter with an action",
         {36, Flag::command},
         openSettings,
         {76, Flag::command},
         std::nullopt,
         defaults,
         true},
        {"Return and keypad Enter with a launch command",
         {36, Flag::command},
         quitApp,
         {76, Flag::command},
         switchWindows,
         defaults,
         true},
        {"Return and keypad Enter without the menu",
         {36, Flag::command},
         std::nullopt,
         {76, Flag::command},
         std::nullopt,
         defaults,
         false},
        {"Return and keypad Enter, other scope",
         {36, Flag::command},
         openSettings,
         {76, Flag::command},
         switcherConfirm,
         defaults,
         false},
        {"keys typing the same character",
         {18, Flag::command},
         openSettings,
         {83, Flag::command},
         std::nullopt,
         defaults,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortcutBindingConflict::overlaps(c.a, c.commandA, c.b, c.commandB, c.holding, &us), c.expected);
        // The sides are swapped because the answer must not depend on which binding is passed
        // first.
        EXPECT_EQ(ShortcutBindingConflict::overlaps(c.b, c.commandB, c.a, c.commandA, c.holding, &us), c.expected);
    }
}

TEST(ShortcutRecordingPolicy, SystemReservationGivesTheFirstReasonThatApplies)
{
    const SimKeyboardLayout us;
    const QString editing = "This combination is used for standard text editing.";
    const QString menu = "This combination is used by a standard application menu command.";
    // The last two fields are a menu item's title and whether that item reserves its combination.
    // A hot key, which has no title, reserves even with false there; the titled entry on key 4 has
    // false and reserves nothing.
    const QList<SystemShortcut> system{
        {1, {1, Flag::command | Flag::shift}, std::nullopt, std::nullopt, false}, // hot key, no name
        {2, {2, Flag::command | Flag::shift}, "Screenshot", std::nullopt, false}, // named hot key
        {3, {4, Flag::command | Flag::shift}, "Other", "Some Item", false}, // menu item
        {4, {5, Flag::command | Flag::shift | Flag::capsLock}, "Keep", "Item", true}, // reserving item
    };
    struct Case {
        ShortcutCommand command;
        ShortcutDefinition definition;
        std::optional<QString> expected;
    };
    // The expected text shows which check answered first. Scope matters: bare key 1 is refused as
    // typing for openSettings but accepted for missionControlQuit. The function bit pressed with
    // key 2 and the Caps Lock bit stored for key 5 are both dropped before the catalog is
    // compared.
    const Case cases[] = {
        {openSettings, {48, Flag::command}, "This combination is used for keyboard focus or application switching."},
        {openSettings,
         {1, Flag::command | Flag::option},
         "Ctrl and Alt combinations are reserved for text editing and focus navigation."},
        {openSettings, {1, 0}, "Typing shortcuts are reserved for text input."},
        {openSettings, {123, Flag::command}, "This key is reserved for text editing and focus navigation."},
        {openSettings, {8, Flag::command}, editing},
        {openSettings, {4, Flag::command}, menu},
        {quitApp, {6, Flag::command | Flag::shift}, editing},
        {quitApp, {50, Flag::command | Flag::shift}, menu},
        {quitApp, {0, Flag::command | Flag::shift}, std::nullopt},
        {quitApp, {102, Flag::command}, "This key cannot be delivered as an application menu shortcut."},
        {quitApp, {1, Flag::command | Flag::shift}, "The system uses this combination for a built-in system shortcut."},
        {quitApp,
         {2, Flag::command | Flag::shift | Flag::function},
         "The system uses this combination for Screenshot."},
        {quitApp, {4, Flag::command | Flag::shift}, std::nullopt},
        {quitApp, {5, Flag::command | Flag::shift}, "The system uses this combination for Keep."},
        {switcherNext, {48, 0}, std::nullopt},
        {missionControlQuit, {1, 0}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.definition.toString().toStdString());
        EXPECT_EQ(ShortcutRecordingPolicy::systemReservation(c.definition, c.command, system, &us), c.expected);
    }
    // A menu form exists for an application command whose combination is free. Command with key 48
    // is refused in the table above, and switcherClose is not in the application menu, so both
    // give nothing; key 43 gives the character that the layout types.
    EXPECT_EQ(ShortcutRecordingPolicy::applicationMenuShortcut({48, Flag::command}, openSettings, {}, &us),
              std::nullopt);
    EXPECT_EQ(ShortcutRecordingPolicy::applicationMenuShortcut({43, Flag::command}, openSettings, {}, &us),
              (MenuKeyboardShortcut{",", Flag::command}));
    EXPECT_EQ(ShortcutRecordingPolicy::applicationMenuShortcut({43, Flag::command}, switcherClose, {}, &us),
              std::nullopt);
}

} // namespace
} // namespace Vorazar
