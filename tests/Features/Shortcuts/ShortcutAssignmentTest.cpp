/*
 * Checks the data rules behind shortcut editing without any user interface. Assigning a
 * combination takes it from other actions, a change record turns what was taken into a message,
 * and each preset has a fixed title, table size and raw value.
 */
#include "Features/Shortcuts/ShortcutAssignment.h"
#include "Features/Shortcuts/ShortcutChange.h"
#include "Features/Shortcuts/ShortcutPreset.h"
#include "Platform/Sim/SimKeyboardLayout.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using enum WindowAction;
namespace Flag = ModifierFlag;

// 0xC0000 is Control and Option together, written as Ctrl+Alt in the messages below.
const ShortcutDefinition controlOptionLeft{123, 0xC0000};

TEST(ShortcutAssignment, TakesTheExactCombinationFromOtherActions)
{
    // Two actions share one combination on purpose: the assignment must clear both, not just the
    // first it finds.
    const WindowActionShortcuts table{
        {rightHalf, controlOptionLeft}, {bottomHalf, controlOptionLeft}, {center, {8, 0xC0000}}};

    // Clearing an action that has no binding gives the table back unchanged and displaces nothing.
    auto outcome = ShortcutAssignment::apply(std::nullopt, maximize, table);
    EXPECT_EQ(outcome, (ShortcutAssignmentOutcome{table, {}}));

    outcome = ShortcutAssignment::apply(controlOptionLeft, leftHalf, table);
    // QList compares by position, so the order of the displaced actions is checked too.
    EXPECT_EQ(outcome.displaced, (QList<WindowAction>{bottomHalf, rightHalf}));
    EXPECT_EQ(outcome.shortcuts, (WindowActionShortcuts{{leftHalf, controlOptionLeft}, {center, {8, 0xC0000}}}));

    // Stored extra bits do not hide a combination; the assigned one is stored normalised.
    const WindowActionShortcuts capsLocked{{rightHalf, {123, 0xC0000 | Flag::capsLock}},
                                           {topHalf, {123, Flag::control}}};
    // Caps Lock on the stored side and Function on the new side are both ignored, which leaves 123
    // with 0xC0000 on each, so rightHalf loses its binding. topHalf has the same key with Control
    // alone and keeps it.
    outcome = ShortcutAssignment::apply(ShortcutDefinition{123, 0xC0000 | Flag::function}, leftHalf, capsLocked);
    EXPECT_EQ(outcome.displaced, QList<WindowAction>{rightHalf});
    EXPECT_EQ(outcome.shortcuts,
              (WindowActionShortcuts{{leftHalf, controlOptionLeft}, {topHalf, {123, Flag::control}}}));

    // The target is never listed, also when it already had the combination.
    outcome = ShortcutAssignment::apply(controlOptionLeft, leftHalf, {{leftHalf, controlOptionLeft}});
    EXPECT_FALSE(outcome.didDisplace());
}

TEST(ShortcutChange, MessageNamesWhatWasTakenOrThePreset)
{
    const SimKeyboardLayout us;
    const ShortcutDefinition controlOptionReturn{36, 0xC0000};
    ShortcutChange change{QUuid::createUuid()};
    EXPECT_EQ(change.message(&us), "");

    change.shortcut = controlOptionReturn;
    // The first action is named and the others are only counted, so two give "and 1 more".
    change.displaced = {topHalf, maximize};
    EXPECT_EQ(change.message(&us), "Ctrl+Alt+Enter was taken from Top Half and 1 more.");
    change.displaced = {topHalf};
    EXPECT_EQ(change.message(&us), "Ctrl+Alt+Enter was taken from Top Half.");
    // Displaced commands add to the count: one action and two commands make three, one named and 2
    // more.
    change.displacedCommands = {ShortcutCommand::switcherQuit, ShortcutCommand::quitApp};
    EXPECT_EQ(change.message(&us), "Ctrl+Alt+Enter was taken from Top Half and 2 more.");

    change.shortcut.reset();
    change.displaced.clear();
    change.preset = ShortcutPreset::magnet;
    EXPECT_EQ(change.message(&us),
              "Applying the layout preset cleared the shortcut for Quit selected app, Quit Vorazar.");
    // With nothing cleared, the message falls back to the preset's title.
    change.displacedCommands.clear();
    EXPECT_EQ(change.message(&us), "Magnet applied.");

    // Equality looks at the id alone: the copy without its preset still equals the change, and a
    // new id does not.
    ShortcutChange same = change;
    same.preset.reset();
    EXPECT_EQ(same, change);
    EXPECT_NE(ShortcutChange{QUuid::createUuid()}, change);
}

TEST(ShortcutPreset, TablesAndTitles)
{
    struct Case {
        ShortcutPreset preset;
        const char *title;
        std::size_t size;
    };
    const Case cases[] = {
        {ShortcutPreset::vorazar, "Vorazar Defaults", 31},
        {ShortcutPreset::rectangleClassic, "Rectangle (Spectacle Classic)", 14},
        {ShortcutPreset::rectangleRecommended, "Rectangle (Recommended)", 15},
        {ShortcutPreset::magnet, "Magnet", 17},
        {ShortcutPreset::vimHJKL, "Vim Navigation (HJKL)", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(title(c.preset), c.title);
        EXPECT_EQ(presetShortcuts(c.preset).size(), c.size);
        // Going to the raw value and back must give the same preset.
        EXPECT_EQ(shortcutPresetFromRawValue(rawValue(c.preset)), c.preset);
    }
    // The defaults put topHalf on Return and maximize on Up; the Rectangle and Magnet sets swap them.
    EXPECT_EQ(presetShortcuts(ShortcutPreset::vorazar).at(topHalf).keyCode, 36);
    EXPECT_EQ(presetShortcuts(ShortcutPreset::magnet).at(topHalf).keyCode, 126);
    EXPECT_EQ(presetShortcuts(ShortcutPreset::magnet).at(leftTwoThirds), (ShortcutDefinition{17, 0xC0000}));
    // The defaults leave this action without a binding.
    EXPECT_FALSE(defaultWindowActionShortcuts().contains(cycleLeftSplit));
}

} // namespace
} // namespace Vorazar
