/*
 * Checks the content behind the feature walkthroughs as plain data, without building a widget:
 * which items a feature id leads to, the texts of the gesture example, and how shortcuts are put
 * into words. The shortcut texts are worked out from the bindings passed in, so the tests hand
 * over small maps of their own and look for the changes in the text. The key cap's command comes
 * from the demo's frame at a given time.
 */
#include "Features/Settings/FeatureDemoTimeline.h"
#include "Features/Settings/FeatureWalkthroughContent.h"
#include "Features/Shortcuts/ShortcutDefinition.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Reduces the items to the names of their kinds, so a whole walkthrough compares as one list. An
// id without a walkthrough gives an empty list.
QStringList walkthroughKinds(const QString &featureID)
{
    QStringList kinds;
    for (const auto &item : featureWalkthroughItems(featureID))
        kinds << toString(item.kind);
    return kinds;
}

TEST(FeatureWalkthroughContent, ItemsPerFeatureID)
{
    // The ids are matched exactly: "aeroShake" has an example and "AeroShake" has none. Empty and
    // unknown ids give no items and no failure.
    const struct {
        const char *featureID;
        QStringList kinds;
    } cases[] = {
        {"snapIsland", {"snapIslandExample", "text"}},
        {"commandTab",
         {"switcherShortcutRow", "switcherShortcutRow", "switcherShortcutRow", "switcherShortcutRow", "text"}},
        {"dockPreview", {"windowOverlayExample", "text"}},
        {"aeroShake", {"gestureExample"}},
        {"flickDock", {"gestureExample"}},
        {"missionControl", {"missionControlExample", "text"}},
        {"edgeSnap", {}},
        {"", {}},
        {"AeroShake", {}},
        {"someFutureFeature", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(walkthroughKinds(QString::fromUtf8(c.featureID)), c.kinds) << c.featureID;

    // Both features use the same kind of item, so the kinds above cannot tell them apart; this
    // flag does.
    EXPECT_TRUE(featureWalkthroughItems("aeroShake").front().isShake);
    EXPECT_FALSE(featureWalkthroughItems("flickDock").front().isShake);
    EXPECT_TRUE(featureWalkthroughItems("dockPreview")
                    .back()
                    .title.startsWith("Rest the pointer on an app's panel button to see its windows. "));
    EXPECT_TRUE(featureWalkthroughItems("dockPreview").back().title.contains("Hover the file manager to eject "));
}

TEST(FeatureWalkthroughContent, SwitcherRowsInOrder)
{
    const auto items = featureWalkthroughItems("commandTab");
    // Stops on a wrong count, since the items are indexed up to 4 below.
    ASSERT_EQ(items.size(), 5);
    // The position counts as well as the pairing: each forward command is followed by its backward
    // one, first for all windows and then for the current app.
    const std::pair<const char *, ShortcutCommand> expected[] = {
        {"Switch between windows", ShortcutCommand::switchWindows},
        {"Switch backward between windows", ShortcutCommand::switchWindowsReverse},
        {"Switch within the current app", ShortcutCommand::switchApplication},
        {"Switch backward within the current app", ShortcutCommand::switchApplicationReverse},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].title, expected[i].first);
        EXPECT_EQ(items[i].command, expected[i].second);
    }
    EXPECT_EQ(items[4].title, "Release the held modifier to select a window.");
}

TEST(FeatureWalkthroughContent, GestureTextsFollowTheVariant)
{
    EXPECT_EQ(FeatureWalkthroughText::gestureAccessibilityLabel(false),
              "Example: both Notes windows minimize into the panel; the file manager window stays open");
    EXPECT_EQ(FeatureWalkthroughText::gestureExplanation(false),
              "Click the active app's panel button again. Its windows minimize into the panel; windows from other "
              "apps stay open.");
    // Guards against one variant's wording being returned for both.
    EXPECT_NE(FeatureWalkthroughText::gestureExplanation(true), FeatureWalkthroughText::gestureExplanation(false));
    EXPECT_NE(FeatureWalkthroughText::gestureAccessibilityLabel(true),
              FeatureWalkthroughText::gestureAccessibilityLabel(false));
}

TEST(ExampleShortcutLabel, NotAssignedWithoutFallbackAndOnlyTheFourFlags)
{
    constexpr std::uint16_t keyW = 13;
    // Only control, option, command and shift may show in a label. The other flags here, such as
    // caps lock and help, must be dropped: the second binding has four flags and reads "Super+W",
    // and the third has only help and reads "W".
    const CommandShortcuts shortcuts{
        {ShortcutCommand::missionControlClose, {keyW, ModifierFlag::control | ModifierFlag::option}},
        {ShortcutCommand::missionControlMinimize,
         {keyW, ModifierFlag::command | ModifierFlag::capsLock | ModifierFlag::function | ModifierFlag::numericPad}},
        {ShortcutCommand::switchWindows, {keyW, ModifierFlag::help}},
    };
    // The last two commands are not in the map above. They must read "Not assigned" and not fall
    // back to a default binding.
    const struct {
        ShortcutCommand command;
        const char *expected;
    } cases[] = {
        {ShortcutCommand::missionControlClose, "Ctrl+Alt+W"},
        {ShortcutCommand::missionControlMinimize, "Super+W"},
        {ShortcutCommand::switchWindows, "W"},
        {ShortcutCommand::missionControlQuit, "Not assigned"}, // has a default, shown all the same
        {ShortcutCommand::switchWindowsReverse, "Not assigned"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exampleShortcutLabel(shortcuts, c.command, nullptr), c.expected) << toString(c.command).toStdString();
}

TEST(MissionControlLegend, ThreeLinesFollowTheBindings)
{
    // Not const, because the binding is taken out again below. Key 12 is the Q in the expected
    // text.
    CommandShortcuts shortcuts{{ShortcutCommand::missionControlQuit, {12, ModifierFlag::command}}};
    const auto legend = missionControlLegend();
    // Each line is indexed below, so a wrong count must stop the test first.
    ASSERT_EQ(legend.size(), 3);
    EXPECT_EQ(legend[0].symbol, "xmark.rectangle");
    EXPECT_EQ(legend[0].text(shortcuts, nullptr), "Not assigned closes the hovered window");
    EXPECT_EQ(legend[1].text(shortcuts, nullptr), "Not assigned minimizes it");
    EXPECT_EQ(legend[2].text(shortcuts, nullptr), "Super+Q quits its app and closes all its windows");
    // The legend is not fetched again: the same line must give the new text, because it reads the
    // bindings handed to it on each call.
    shortcuts.erase(ShortcutCommand::missionControlQuit);
    EXPECT_EQ(legend[2].text(shortcuts, nullptr), "Not assigned quits its app and closes all its windows");
}

TEST(MissionControlLegend, KeyCapCommandPerHalfCycle)
{
    // The times sit on both sides of the switch. From 0 up to 6 seconds the key cap belongs to
    // closing, from 6 up to 12 to quitting, and at 12 the cycle starts again with closing. At 2.9
    // the key is up, yet the command stays the same.
    const struct {
        double elapsed;
        ShortcutCommand command;
    } cases[] = {
        {0, ShortcutCommand::missionControlClose},    {2.9, ShortcutCommand::missionControlClose}, // key already up
        {5.99, ShortcutCommand::missionControlClose}, {6, ShortcutCommand::missionControlQuit},
        {8, ShortcutCommand::missionControlQuit},     {11.99, ShortcutCommand::missionControlQuit},
        {12, ShortcutCommand::missionControlClose},
    };
    for (const auto &c : cases)
        EXPECT_EQ(missionControlKeyCapCommand(MissionControlDemoFrame(c.elapsed).quitsApp), c.command) << c.elapsed;
}

} // namespace
