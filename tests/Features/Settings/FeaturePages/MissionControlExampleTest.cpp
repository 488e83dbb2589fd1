/*
 * Checks the scripted Mission Control example against a virtual clock and live shortcut bindings.
 * Elapsed time since the show picks the demo frame, and the frame decides which command's key cap
 * is drawn and whether it is pressed. The key cap and legend texts come from the preferences store
 * and the keyboard layout, so a change to either must reach a widget that already exists.
 */
#include "Features/Settings/FeaturePages/MissionControlExample.h"

#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

struct MissionControlExampleFixture : testing::Test {
    // Two commands get keys and the third is cleared, so the legend has to show both kinds of
    // entry whatever the defaults are.
    MissionControlExampleFixture()
    {
        preferences.setShortcut(ShortcutDefinition{13, ModifierFlag::command}, ShortcutCommand::missionControlClose);
        preferences.setShortcut(ShortcutDefinition{12, ModifierFlag::command}, ShortcutCommand::missionControlQuit);
        preferences.setShortcut(std::nullopt, ShortcutCommand::missionControlMinimize);
    }

    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimKeyboardLayout layout;
};

TEST_F(MissionControlExampleFixture, KeyCapFollowsTheScriptAndRestartsOnShow)
{
    MissionControlExample example(preferences, scheduler, false, &layout);
    example.resize(642, 420);
    example.show();
    EXPECT_TRUE(example.isAnimating());
    // Seconds since the show. The close key is down at 2 s and up again at 3 s, the quit key takes
    // over by 6 s and is down at 8 s, and at 12 s the script is back at its start.
    const struct {
        double elapsed;
        const char *keyCap;
        bool keyDown;
    } steps[] = {
        {0, "Super+W", false},   {2.0, "Super+W", true}, {3.0, "Super+W", false},
        {6.0, "Super+Q", false}, {8.0, "Super+Q", true}, {12.0, "Super+W", false},
    };
    double elapsed = 0;
    for (const auto &step : steps) {
        // advance() takes a difference, not a point in time: going from 3.0 to 6.0 advances by
        // 3.0.
        scheduler.advance(step.elapsed - elapsed);
        elapsed = step.elapsed;
        SCOPED_TRACE(testing::Message() << "elapsed " << elapsed);
        EXPECT_EQ(example.keyCapText().toStdString(), step.keyCap);
        EXPECT_EQ(example.frame().keyIsPressed, step.keyDown);
    }
    EXPECT_FALSE(example.picture()->grab().isNull());

    example.hide();
    EXPECT_FALSE(example.isAnimating());
    scheduler.advance(3);
    example.show();
    EXPECT_EQ(example.frame(), MissionControlDemoFrame(0));
}

TEST_F(MissionControlExampleFixture, LegendFollowsBindingsAndLayoutLive)
{
    MissionControlExample example(preferences, scheduler, false, &layout);
    EXPECT_EQ(example.legendTexts().join(" | ").toStdString(),
              "Super+W closes the hovered window | Not assigned minimizes it | "
              "Super+Q quits its app and closes all its windows");

    // Caps Lock is stored with the shortcut but left out of the text, which reads plain Ctrl+Z.
    preferences.setShortcut(ShortcutDefinition{6, ModifierFlag::control | ModifierFlag::capsLock},
                            ShortcutCommand::missionControlClose);
    EXPECT_EQ(example.legendTexts().front().toStdString(), "Ctrl+Z closes the hovered window");
    // Key code 6 stays the same. The German layout swaps Y and Z, so only the printed letter
    // changes, without a write to the preferences.
    layout.setLayout(SimKeyboardLayout::Layout::german);
    EXPECT_EQ(example.legendTexts().front().toStdString(), "Ctrl+Y closes the hovered window");
    EXPECT_EQ(example.keyCapText().toStdString(), "Ctrl+Y");

    preferences.setShortcut(std::nullopt, ShortcutCommand::missionControlClose);
    EXPECT_EQ(example.legendTexts().front().toStdString(), "Not assigned closes the hovered window");
    EXPECT_EQ(example.keyCapText().toStdString(), "Not assigned");
}

TEST_F(MissionControlExampleFixture, ReduceMotionShowsTheHoverMoment)
{
    MissionControlExample example(preferences, scheduler, true, &layout);
    example.resize(642, 420);
    example.show();
    EXPECT_FALSE(example.isAnimating());
    scheduler.advance(7);
    // With Reduce Motion on, the frame is held at 1.8 s however far the clock runs: the pointer
    // has arrived, and the key press seen at 2.0 s has not come yet.
    EXPECT_EQ(example.frame(), MissionControlDemoFrame(1.8));
    EXPECT_EQ(example.frame().pointerProgress, 1.0);
    EXPECT_TRUE(example.note()->isVisible());
    example.setReduceMotion(false);
    EXPECT_TRUE(example.isAnimating());
    EXPECT_FALSE(example.note()->isVisible());
    EXPECT_TRUE(example.frame().quitsApp); // resumed at 7 s from the stored start
}

} // namespace
