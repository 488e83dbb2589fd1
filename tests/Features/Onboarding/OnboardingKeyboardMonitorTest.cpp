/*
 * Checks how the onboarding practice hears the keyboard: through a session-wide tap that can take
 * the switch shortcut, and through a local monitor for the keys that reach the application's own
 * windows. The fixture joins both simulated sources to one OnboardingKeyboardMonitor, so a posted
 * key meets the tap first and the local monitor only if the tap let it pass. Swallowing and
 * recording are separate results: the helpers return whether the key passed, while recorded and
 * eventNumber show what the practice counted. Held modifiers come from flag changes as well as
 * from the keyboard's own state.
 */
#include "Features/Onboarding/OnboardingKeyboardMonitor.h"

#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimKeyboardTap.h"
#include "Platform/Sim/SimLocalKeyMonitor.h"
#include "Platform/Sim/SimModifierState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vorazar;
using Platform::KeyEventRecord;
using Platform::KeyEventType;

namespace {

constexpr std::uint16_t monitorTabKey = 48;
constexpr std::uint16_t monitorAKey = 0;
constexpr std::uint64_t monitorSuper = ModifierFlag::command;

// Our application in front, keys posted to the session's taps, which hand what passes to our
// windows.
class OnboardingKeyboardMonitorTest : public ::testing::Test {
protected:
    OnboardingKeyboardMonitorTest()
    {
        // Without this link a key that passes the tap would reach no window, and without an active
        // application the monitor would let each key through unrecorded.
        keyboardTap.setLocalKeyMonitor(&localKeys);
        localKeys.setApplicationActive(true);
        monitor.onShortcut = [this](const ShortcutDefinition &key) { recorded.push_back(key); };
    }

    // Returns true when the key passed and false when either the tap or the local monitor
    // swallowed it; the release helper answers the same way.
    bool press(std::uint16_t keyCode, std::uint64_t flags, bool repeat = false)
    {
        return keyboardTap.post(KeyEventType::keyDown, KeyEventRecord{keyCode, flags, repeat});
    }
    bool release(std::uint16_t keyCode, std::uint64_t flags)
    {
        return keyboardTap.post(KeyEventType::keyUp, KeyEventRecord{keyCode, flags});
    }
    bool modifiers(std::uint64_t flags)
    {
        return keyboardTap.post(KeyEventType::flagsChanged, KeyEventRecord{0, flags});
    }

    SimKeyboardTap keyboardTap;
    SimLocalKeyMonitor localKeys;
    SimModifierState modifierState;
    // Built after the three sources it points to, and so destroyed before them, while they are
    // still there to give up its registrations.
    OnboardingKeyboardMonitor monitor{{&localKeys, &keyboardTap, &modifierState}};
    std::vector<ShortcutDefinition> recorded;
};

} // namespace

TEST_F(OnboardingKeyboardMonitorTest, TheSwitchShortcutIsSwallowedAndRecordedOnce)
{
    monitor.switchShortcut = ShortcutDefinition{monitorTabKey, monitorSuper};
    monitor.start(true);
    ASSERT_TRUE(monitor.isListening.value());
    ASSERT_TRUE(monitor.canCaptureAppSwitch.value());
    ASSERT_EQ(keyboardTap.tap()->launchKeys.size(), 2u); // both switch shortcuts

    EXPECT_TRUE(modifiers(monitorSuper));
    EXPECT_EQ(monitor.heldModifiers.value(), monitorSuper);
    EXPECT_FALSE(press(monitorTabKey, monitorSuper));
    // A held key repeats. The repeats are swallowed like the first press, or they would reach the
    // windows, but they are not recorded: three key downs make one entry and an event number of 1.
    EXPECT_FALSE(press(monitorTabKey, monitorSuper, true));
    EXPECT_FALSE(press(monitorTabKey, monitorSuper, true));
    EXPECT_FALSE(release(monitorTabKey, monitorSuper));
    EXPECT_TRUE(release(monitorTabKey, monitorSuper)); // its key down was not swallowed
    EXPECT_EQ(recorded, (std::vector{ShortcutDefinition{monitorTabKey, monitorSuper}}));
    EXPECT_EQ(monitor.eventNumber.value(), 1);
    EXPECT_EQ(localKeys.deliveredCount(), 2); // the flags change and the last key up
}

TEST_F(OnboardingKeyboardMonitorTest, WhileAnotherApplicationIsActiveEverythingPassesAndIsForgotten)
{
    monitor.start(true);
    // The test sets no shortcut, so this is the one the monitor holds by default.
    const ShortcutDefinition launcher = *monitor.switchShortcut;
    EXPECT_FALSE(press(launcher.keyCode, launcher.modifiers));
    localKeys.setApplicationActive(false);
    // This key up belongs to a key down that was swallowed, yet it passes because the application
    // is no longer in front. Holding on to the swallowed key would make the release after the
    // return disappear.
    EXPECT_TRUE(release(launcher.keyCode, launcher.modifiers));
    EXPECT_TRUE(press(launcher.keyCode, launcher.modifiers));
    localKeys.setApplicationActive(true);
    EXPECT_TRUE(release(launcher.keyCode, launcher.modifiers)); // the swallowed key was forgotten
    // The second press was typed while another application was active, so the first is the one
    // that counts.
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(OnboardingKeyboardMonitorTest, OurWindowsKeysAreRecordedAndPractisedOnesSwallowed)
{
    const ShortcutDefinition leftHalf{123, ModifierFlag::control | ModifierFlag::option};
    monitor.capturedShortcuts = {leftHalf};
    // Started without the switch capture, so no tap is placed and the keys below are judged by the
    // local monitor alone.
    monitor.start(false);
    EXPECT_FALSE(monitor.canCaptureAppSwitch.value());
    EXPECT_EQ(keyboardTap.tapCount(), 0u);

    // The first case carries the numeric pad flag, which must not keep it from matching the
    // practised shortcut. Escape is swallowed with and without shift although nobody listed it,
    // while a plain A passes.
    const struct {
        std::uint16_t keyCode;
        std::uint64_t flags;
        bool repeat;
        bool passes;
    } cases[] = {
        {leftHalf.keyCode, leftHalf.modifiers | ModifierFlag::numericPad, false, false},
        {leftHalf.keyCode, leftHalf.modifiers, true, false}, // swallowed, not recorded
        {monitorAKey, 0, false, true},
        {53, 0, false, false}, // Escape
        {53, ModifierFlag::shift, false, false},
        {124, 0, false, true}, // arrows only while navigating the switcher
    };
    for (const auto &c : cases)
        EXPECT_EQ(press(c.keyCode, c.flags, c.repeat), c.passes) << c.keyCode;
    // Six presses give five entries, the repeat being the one left out. Keys that passed are
    // recorded too, since recording does not depend on swallowing.
    EXPECT_EQ(
        recorded,
        (std::vector<ShortcutDefinition>{leftHalf, {monitorAKey, 0}, {53, 0}, {53, ModifierFlag::shift}, {124, 0}}));

    bool navigating = false;
    // Asked again at each key, so flipping the variable changes the very next press without
    // another start.
    monitor.shouldCaptureSwitcherNavigation = [&navigating] { return navigating; };
    EXPECT_TRUE(press(123, 0));
    navigating = true;
    // The arrow is taken with command down as well as without, as a switch shortcut's modifier may
    // still be held while moving through the switcher.
    EXPECT_FALSE(press(123, ModifierFlag::command));
    EXPECT_FALSE(press(124, 0));
}

TEST_F(OnboardingKeyboardMonitorTest, ArrowsGoThroughTheTapOnlyWhileNavigating)
{
    monitor.start(true);
    bool navigating = false;
    monitor.shouldCaptureSwitcherNavigation = [&navigating] { return navigating; };
    localKeys.setApplicationActive(false); // the local monitor hears nothing now
    navigating = true;
    // Navigation is on, but another application is in front, so the tap leaves the arrow to that
    // one.
    EXPECT_TRUE(press(124, 0));
    localKeys.setApplicationActive(true);
    EXPECT_FALSE(press(124, 0));
    EXPECT_FALSE(release(124, 0));
    navigating = false;
    EXPECT_TRUE(press(124, 0)); // and the local monitor records it
    // Counts the arrow swallowed by the tap and the last one, recorded by the local monitor. The
    // one typed while another application was active is not in it.
    EXPECT_EQ(monitor.eventNumber.value(), 2);
}

TEST_F(OnboardingKeyboardMonitorTest, PracticeInputOffLetsEverythingThrough)
{
    // This answer overrides the rest: the launcher's combination and Escape, both swallowed in
    // other tests, now pass and leave no record.
    monitor.shouldHandlePracticeInput = [] { return false; };
    monitor.start(true);
    EXPECT_TRUE(press(monitorTabKey, monitorSuper));
    EXPECT_TRUE(press(53, 0));
    EXPECT_TRUE(recorded.empty());
}

TEST_F(OnboardingKeyboardMonitorTest, ASecondStartChangesNothing)
{
    monitor.start(false);
    // A running monitor ignores the new argument: no tap is added and the local monitor is not
    // registered twice. Changing the choice takes a stop first.
    monitor.start(true);
    EXPECT_EQ(localKeys.monitorCount(), 1u);
    EXPECT_EQ(keyboardTap.tapCount(), 0u);
    EXPECT_FALSE(monitor.canCaptureAppSwitch.value());
}

TEST_F(OnboardingKeyboardMonitorTest, StopForgetsHeldKeysAndReleasesBothSources)
{
    // Held before the start, so the monitor has to read the state as it begins and not wait for
    // the next flag change. Caps lock is left out, and option alone remains.
    modifierState.change(ModifierFlag::option | ModifierFlag::capsLock, true);
    monitor.start(true);
    EXPECT_EQ(monitor.heldModifiers.value(), ModifierFlag::option);
    press(monitorAKey, ModifierFlag::option);
    // Makes sure that there is a last key to forget; otherwise the check after the stop would
    // prove nothing.
    ASSERT_TRUE(monitor.lastKey);

    monitor.stop();
    EXPECT_EQ(monitor.heldModifiers.value(), 0u);
    EXPECT_EQ(monitor.lastKey, std::nullopt);
    EXPECT_FALSE(monitor.isListening.value());
    EXPECT_FALSE(monitor.canCaptureAppSwitch.value());
    EXPECT_EQ(localKeys.monitorCount(), 0u);
    EXPECT_EQ(modifierState.monitorCount(), 0u);
    EXPECT_EQ(keyboardTap.tapCount(), 0u);
    // The callback is dropped as well, so whoever starts the monitor again has to set it anew.
    EXPECT_FALSE(monitor.onShortcut);
    EXPECT_TRUE(press(monitorTabKey, monitorSuper));
}

// The window manager's binding takes Ctrl+Alt+arrow and holds the keyboard while it runs: the
// releases never reach our windows, yet the keyboard's own state puts the keycaps out. Presses
// that state tells while another application is active light nothing.
TEST_F(OnboardingKeyboardMonitorTest, HeldModifiersFollowTheKeyboardOnceTheWindowManagerLetsGo)
{
    monitor.start(false);
    const std::uint64_t ctrlAlt = ModifierFlag::control | ModifierFlag::option;
    modifiers(ctrlAlt);
    modifierState.change(ctrlAlt, true);
    ASSERT_EQ(monitor.heldModifiers.value(), ctrlAlt);
    // No flag change is posted for these releases. The keyboard state alone tells that control
    // went first, which leaves option, and then option too.
    modifierState.change(ModifierFlag::option, true);
    EXPECT_EQ(monitor.heldModifiers.value(), ModifierFlag::option);
    modifierState.change(0, true);
    EXPECT_EQ(monitor.heldModifiers.value(), 0u);

    localKeys.setApplicationActive(false);
    modifierState.change(ModifierFlag::control, false);
    EXPECT_EQ(monitor.heldModifiers.value(), 0u) << "typed elsewhere";
}

TEST_F(OnboardingKeyboardMonitorTest, ARefusedTapOrSwitchCombinationLeavesTheSwitcherToClicks)
{
    keyboardTap.setRefusesTaps(true);
    monitor.start(true);
    // A refused tap does not fail the start: the local monitor still listens, and the missing
    // switch capture is the one thing the practice has to do without.
    EXPECT_TRUE(monitor.isListening.value());
    EXPECT_FALSE(monitor.canCaptureAppSwitch.value());
    monitor.stop();

    keyboardTap.setRefusesTaps(false);
    const ShortcutDefinition launcher = *monitor.switchShortcut;
    // Taps are allowed again, but the forward combination is taken elsewhere. The monitor then
    // keeps no tap at all, so one combination that cannot be had is enough to give up the capture.
    keyboardTap.setHeldElsewhere({{launcher.keyCode, launcher.normalizedModifiers()}});
    monitor.start(true);
    EXPECT_FALSE(monitor.canCaptureAppSwitch.value());
    EXPECT_EQ(keyboardTap.tapCount(), 0u);
}

TEST_F(OnboardingKeyboardMonitorTest, TheSystemSwitchingTheTapOffForgetsSwallowedKeys)
{
    monitor.start(true);
    const ShortcutDefinition launcher = *monitor.switchShortcut;
    EXPECT_FALSE(press(launcher.keyCode, launcher.modifiers));
    // While the tap was off a key up could have gone by unseen, so the memory of swallowed keys is
    // emptied. The release below therefore passes, although its key down was taken.
    keyboardTap.disableTaps(KeyEventType::tapDisabledByTimeout);
    EXPECT_TRUE(keyboardTap.tap()->enabled); // on again at once
    EXPECT_TRUE(release(launcher.keyCode, launcher.modifiers));

    EXPECT_FALSE(press(launcher.keyCode, launcher.modifiers));
    keyboardTap.disableTaps(KeyEventType::tapDisabledByUserInput);
    EXPECT_FALSE(keyboardTap.tap()->enabled); // left as the system put it
}

TEST(OnboardingKeyboardMonitorStaticTest, DefaultsAndApplicationMenuShortcuts)
{
    EXPECT_EQ(OnboardingKeyboardMonitor::defaultSwitchShortcut(), defaultShortcut(ShortcutCommand::switchWindows));
    EXPECT_EQ(OnboardingKeyboardMonitor::defaultReverseSwitchShortcut(),
              defaultShortcut(ShortcutCommand::switchWindowsReverse));
    // One command for each outcome: a menu shortcut worth capturing, a menu shortcut left out
    // because text editing uses its keys, and a command that has no menu item.
    const CommandShortcuts commands{
        {ShortcutCommand::openSettings, {43, ModifierFlag::command}}, // Super-comma
        {ShortcutCommand::quitApp, {0, ModifierFlag::command}}, // Super-A: text editing's
        {ShortcutCommand::switchWindows, {48, ModifierFlag::command}}, // no menu command
    };
    // A menu shortcut names a character and not a key, so the layout has to turn key code 43 into
    // a comma.
    const SimKeyboardLayout layout;
    const QList<MenuKeyboardShortcut> captured =
        OnboardingKeyboardMonitor::applicationMenuShortcutsToCapture(commands, &layout);
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured[0], (MenuKeyboardShortcut{QStringLiteral(","), ModifierFlag::command}));
}

TEST_F(OnboardingKeyboardMonitorTest, CapturedApplicationMenuShortcutsAreSwallowed)
{
    const SimKeyboardLayout layout;
    monitor.keyboardLayout = &layout;
    monitor.capturedApplicationMenuShortcuts = {{QStringLiteral(","), ModifierFlag::command}};
    monitor.start(false);
    // The key is turned into its character through the layout and compared with its exact
    // modifiers: command and comma match, while shift on top makes another shortcut that passes.
    // Both presses are recorded.
    EXPECT_FALSE(press(43, ModifierFlag::command));
    EXPECT_TRUE(press(43, ModifierFlag::command | ModifierFlag::shift));
    EXPECT_EQ(recorded.size(), 2u);
}
