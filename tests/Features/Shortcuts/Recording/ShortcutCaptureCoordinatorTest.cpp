/*
 * Checks the recorder that listens for the next key combination and stores it for a shortcut
 * target. Recording listens through an event tap placed ahead of others and a local key monitor
 * that holds the keyboard while the application is active; a key is judged once, by whichever gets
 * it first. A judged key either ends the recording, by clearing, cancelling or storing, or is
 * turned down with a beep and leaves it open. The registry allows one recorder at a time, and
 * however a recording ends, its tap, monitor and keyboard hold must be released. In these tests
 * press() returns false when the key was swallowed and true when it passed on.
 */
#include "Features/Shortcuts/Recording/ShortcutCaptureFixture.h"

#include <memory>
#include <sstream>

namespace Vorazar {
namespace {

using namespace RecordingKeys;
namespace Flag = ModifierFlag;

class ShortcutCaptureCoordinatorTest : public ShortcutCaptureFixture {
protected:
    // A member of the derived fixture, so it is destroyed before the registry and simulated
    // devices in the base class that it refers to.
    ShortcutCaptureCoordinator coordinator{registry, environment()};
};

// cleared, cancelled and recorded end the recording. needsModifier and refused keep it open for
// another key and sound one beep.
enum class Outcome { cleared, cancelled, needsModifier, recorded, refused };

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::cleared:
        return "cleared";
    case Outcome::cancelled:
        return "cancelled";
    case Outcome::needsModifier:
        return "needsModifier";
    case Outcome::recorded:
        return "recorded";
    case Outcome::refused:
        return "refused";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new outcome has no name.
    return "?";
}

TEST_F(ShortcutCaptureCoordinatorTest, EachTargetJudgesEachKeyByItsRules)
{
    const ShortcutTarget windowAction = ShortcutTarget::window(WindowAction::leftHalf);
    const ShortcutTarget global = ShortcutTarget::command(ShortcutCommand::switchWindows);
    const ShortcutTarget switcher = ShortcutTarget::command(ShortcutCommand::switcherNext);
    const ShortcutTarget menu = ShortcutTarget::command(ShortcutCommand::openSettings);
    const ShortcutDefinition commandDelete{deleteKey, Flag::command};
    const ShortcutDefinition controlOptionRight{rightArrow, controlOption};
    const QString controlAndAlt =
        QStringLiteral("Ctrl and Alt combinations are reserved for text editing and focus navigation.");
    const QString editingKey = QStringLiteral("This key is reserved for text editing and focus navigation.");

    // The message stays empty for rows that expect no rejection text; the check below turns an
    // absent message into an empty string to match.
    struct Case {
        ShortcutTarget target;
        ShortcutDefinition key;
        Outcome outcome;
        QString message = {};
    };
    // A bare Delete clears and a bare Escape cancels, whatever the target. Other bare keys need a
    // modifier, except for the switcher, which takes them as they are. The menu target is the
    // strictest: it refuses Command with Delete and Control with Option, which the other three
    // accept.
    const Case cases[] = {
        {windowAction, {deleteKey, 0}, Outcome::cleared},
        {global, {deleteKey, 0}, Outcome::cleared},
        {switcher, {deleteKey, 0}, Outcome::cleared},
        {menu, {deleteKey, 0}, Outcome::cleared},
        {windowAction, {escapeKey, 0}, Outcome::cancelled},
        {switcher, {escapeKey, 0}, Outcome::cancelled},
        {menu, {escapeKey, 0}, Outcome::cancelled},
        {windowAction, {returnKey, 0}, Outcome::needsModifier},
        {global, {returnKey, 0}, Outcome::needsModifier},
        {switcher, {returnKey, 0}, Outcome::recorded},
        {menu, {returnKey, 0}, Outcome::needsModifier},
        {windowAction, {keyA, 0}, Outcome::needsModifier},
        {switcher, {keyA, 0}, Outcome::recorded},
        {menu, {keyA, 0}, Outcome::needsModifier},
        {windowAction, commandDelete, Outcome::recorded},
        {global, commandDelete, Outcome::recorded},
        {switcher, commandDelete, Outcome::recorded},
        {menu, commandDelete, Outcome::refused, editingKey},
        {windowAction, controlOptionRight, Outcome::recorded},
        {global, controlOptionRight, Outcome::recorded},
        {switcher, controlOptionRight, Outcome::recorded},
        {menu, controlOptionRight, Outcome::refused, controlAndAlt},
    };
    for (const Case &c : cases) {
        std::ostringstream trace;
        PrintTo(c.target, &trace);
        trace << " " << c.key.toString().toStdString() << " -> " << outcomeName(c.outcome);
        SCOPED_TRACE(trace.str());
        // Resets the store for each row, then gives rightHalf the combination that a later row
        // records for leftHalf, so that row has a conflict to resolve. The earlier value is read
        // after this setup, or the unchanged check would compare with the wrong state.
        preferences.restoreAllShortcutDefaults();
        preferences.setShortcut(ShortcutDefinition{rightArrow, controlOption}, WindowAction::rightHalf);
        const auto before = c.target.shortcut(preferences);
        const int beepsBefore = alertSound.count();

        coordinator.start(c.target, preferences);
        EXPECT_FALSE(press(c.key.keyCode, c.key.modifiers)) << "the tap swallows every key while recording";

        // Both outcomes that turn a key down share the same visible state: still recording, still
        // registered, one beep. Just the reason shown to the user differs.
        const bool stillRecording = c.outcome == Outcome::needsModifier || c.outcome == Outcome::refused;
        EXPECT_EQ(coordinator.isRecording.value(), stillRecording);
        EXPECT_EQ(registry.hasActiveRecorder(), stillRecording);
        EXPECT_EQ(coordinator.needsModifier.value(), c.outcome == Outcome::needsModifier);
        EXPECT_EQ(coordinator.rejectionMessage.value().value_or(QString()), c.message);
        // The sound counter runs on across rows, so the difference is compared and not the total.
        EXPECT_EQ(alertSound.count() - beepsBefore, stillRecording ? 1 : 0);
        switch (c.outcome) {
        case Outcome::cleared:
            EXPECT_EQ(c.target.shortcut(preferences), std::nullopt);
            break;
        case Outcome::recorded:
            EXPECT_EQ(c.target.shortcut(preferences), c.key);
            break;
        default:
            EXPECT_EQ(c.target.shortcut(preferences), before);
        }
        // Recording a combination another window action holds takes it away from that action. The
        // store reports the loser in displaced, so the change can be shown to the user.
        if (c.target == windowAction && c.outcome == Outcome::recorded && c.key == controlOptionRight) {
            EXPECT_EQ(ShortcutTarget::window(WindowAction::rightHalf).shortcut(preferences), std::nullopt)
                << "the store moved it";
            ASSERT_TRUE(preferences.lastShortcutChange.value());
            EXPECT_EQ(preferences.lastShortcutChange.value()->displaced, QList{WindowAction::rightHalf});
        }
        // Ends the rows that are still recording; the others have already ended. Tap and monitor
        // must be gone in both cases.
        coordinator.stop();
        EXPECT_EQ(tap.tapCount(), 0u);
        EXPECT_EQ(localKeys.monitorCount(), 0u);
    }
}

TEST_F(ShortcutCaptureCoordinatorTest, ApplicationCommandsRefuseReservedCombinationsAndLockAndFunctionAreDropped)
{
    coordinator.start(ShortcutTarget::command(ShortcutCommand::quitApp), preferences);
    press(keyH, Flag::command);
    EXPECT_EQ(coordinator.rejectionMessage.value(),
              QStringLiteral("This combination is used by a standard application menu command."));
    // No new start() is needed, since a refusal leaves the recording open. The new message
    // replaces the earlier one, and each refusal beeps, hence a count of two.
    press(keyQ, Flag::control | Flag::command);
    EXPECT_EQ(coordinator.rejectionMessage.value(),
              QStringLiteral("Ctrl and Alt combinations are reserved for text editing and focus navigation."));
    EXPECT_FALSE(coordinator.needsModifier.value());
    EXPECT_EQ(alertSound.count(), 2);

    // A letter alone asks for a modifier, never with the typing message.
    coordinator.start(ShortcutTarget::command(ShortcutCommand::openSettings), preferences);
    press(keyA);
    EXPECT_TRUE(coordinator.needsModifier.value());
    EXPECT_EQ(coordinator.rejectionMessage.value(), std::nullopt);

    coordinator.start(ShortcutTarget::window(WindowAction::maximize), preferences);
    // Lock, Function and numeric pad flags are removed before storing. The saved shortcut
    // therefore equals one with Control and Option alone.
    press(keyA, controlOption | Flag::capsLock | Flag::function | Flag::numericPad);
    EXPECT_EQ(ShortcutTarget::window(WindowAction::maximize).shortcut(preferences),
              (ShortcutDefinition{keyA, controlOption}));
}

TEST_F(ShortcutCaptureCoordinatorTest, ASystemShortcutThatReservesTheCommandRefusesIt)
{
    systemShortcuts = QList<SystemShortcut>{SystemShortcut{
        .identifier = 1, .shortcut = {keyA, Flag::command | Flag::shift}, .name = QStringLiteral("Show the launcher")}};
    coordinator.start(ShortcutTarget::command(ShortcutCommand::searchSettings), preferences);
    // Caps Lock is on in the press but absent from the system's entry; the two still match because
    // the flag is dropped before comparing.
    press(keyA, Flag::command | Flag::shift | Flag::capsLock);
    EXPECT_EQ(coordinator.rejectionMessage.value(),
              QStringLiteral("The system uses this combination for Show the launcher."));

    // The tables cannot be read: nothing is refused for them.
    systemShortcuts.reset();
    press(keyA, Flag::command | Flag::shift);
    EXPECT_FALSE(coordinator.isRecording.value());
    EXPECT_EQ(ShortcutTarget::command(ShortcutCommand::searchSettings).shortcut(preferences),
              (ShortcutDefinition{keyA, Flag::command | Flag::shift}));
}

TEST_F(ShortcutCaptureCoordinatorTest, ASecondRecorderEndsTheFirstWithoutWriting)
{
    ShortcutCaptureCoordinator second{registry, environment()};
    const auto before = preferences.shortcuts.value();
    coordinator.start(ShortcutTarget::window(WindowAction::leftHalf), preferences);
    // Starting the second recorder makes the registry end the first. One tap and one monitor
    // remain, so the first gave up its own, and the store shows no change because an ended
    // recording writes nothing.
    second.start(ShortcutTarget::window(WindowAction::rightHalf), preferences);
    EXPECT_FALSE(coordinator.isRecording.value());
    EXPECT_TRUE(second.isRecording.value());
    EXPECT_EQ(registry.listening(), &second);
    EXPECT_EQ(tap.tapCount(), 1u);
    EXPECT_EQ(localKeys.monitorCount(), 1u);
    EXPECT_EQ(preferences.shortcuts.value(), before);
    EXPECT_EQ(preferences.lastShortcutChange.value(), std::nullopt);

    press(keyA, controlOption);
    EXPECT_EQ(ShortcutTarget::window(WindowAction::rightHalf).shortcut(preferences),
              (ShortcutDefinition{keyA, controlOption}));
    EXPECT_EQ(ShortcutTarget::window(WindowAction::leftHalf).shortcut(preferences), before.at(WindowAction::leftHalf));
    EXPECT_FALSE(registry.hasActiveRecorder());
}

TEST_F(ShortcutCaptureCoordinatorTest, KeysTypedInAnotherApplicationPassUntouched)
{
    coordinator.start(ShortcutTarget::window(WindowAction::leftHalf), preferences);
    EXPECT_TRUE(localKeys.holdsKeyboard());
    // Recording stays open while another application is in front, but keys meant for that
    // application must reach it: they are neither judged nor swallowed, and cause no beep.
    localKeys.setApplicationActive(false);
    EXPECT_FALSE(localKeys.holdsKeyboard()) << "the keyboard goes with the activation";
    EXPECT_TRUE(press(keyA, controlOption));
    EXPECT_TRUE(press(keyA));
    EXPECT_TRUE(coordinator.isRecording.value());
    EXPECT_FALSE(coordinator.needsModifier.value());
    EXPECT_EQ(alertSound.count(), 0);
    EXPECT_EQ(localKeys.deliveredCount(), 0);
}

TEST_F(ShortcutCaptureCoordinatorTest, AKeyboardRefusedOnActivationEndsTheRecordingAndReleasesEverything)
{
    // Started while another program is active; on coming back, another client holds the keyboard.
    localKeys.setApplicationActive(false);
    // Starting in the background succeeds because the keyboard is not taken yet. The attempt comes
    // with the activation below, and its failure has to end the recording, not leave it open
    // without keys.
    coordinator.start(ShortcutTarget::window(WindowAction::leftHalf), preferences);
    localKeys.setKeyboardHeldElsewhere(true);
    localKeys.setApplicationActive(true);
    EXPECT_FALSE(coordinator.isRecording.value());
    EXPECT_TRUE(coordinator.failureMessage.value());
    EXPECT_FALSE(registry.hasActiveRecorder());
    EXPECT_EQ(tap.tapCount(), 0u);
    EXPECT_EQ(localKeys.monitorCount(), 0u);
    EXPECT_FALSE(localKeys.holdsKeyboard());
    // Even Escape passes through, which shows that nothing of the ended recording still listens.
    EXPECT_TRUE(press(keyA, controlOption));
    EXPECT_TRUE(press(escapeKey));
}

TEST_F(ShortcutCaptureCoordinatorTest, ADisabledTapIsEnabledAgainAndRecordingGoesOn)
{
    coordinator.start(ShortcutTarget::window(WindowAction::leftHalf), preferences);
    const auto *created = tap.tap();
    // Stops the test here if no tap was created, because the checks below dereference it.
    ASSERT_NE(created, nullptr);
    // The system can switch a tap off, either for answering too slowly or because of user input,
    // and reports each through its own event type. The recorder must answer both by enabling the
    // tap again, or it would silently stop hearing keys.
    tap.disableTaps(Platform::KeyEventType::tapDisabledByTimeout);
    EXPECT_TRUE(tap.tap()->enabled);
    tap.disableTaps(Platform::KeyEventType::tapDisabledByUserInput);
    EXPECT_TRUE(tap.tap()->enabled);
    EXPECT_FALSE(press(keyA, controlOption));
    EXPECT_EQ(ShortcutTarget::window(WindowAction::leftHalf).shortcut(preferences),
              (ShortcutDefinition{keyA, controlOption}));
    EXPECT_EQ(localKeys.deliveredCount(), 0) << "the tap took it; the monitor never saw it";
}

TEST_F(ShortcutCaptureCoordinatorTest, WithoutATapTheLocalMonitorRecordsAlone)
{
    // A refused tap is not a failure: the local monitor judges and swallows keys by the same
    // rules, so both a turned-down and an accepted key are tried.
    tap.setRefusesTaps(true);
    coordinator.start(ShortcutTarget::window(WindowAction::leftHalf), preferences);
    EXPECT_FALSE(coordinator.hasTap());
    EXPECT_FALSE(press(keyA));
    EXPECT_TRUE(coordinator.needsModifier.value());
    EXPECT_EQ(alertSound.count(), 1) << "each key is judged once";
    EXPECT_FALSE(press(keyA, controlOption));
    EXPECT_EQ(ShortcutTarget::window(WindowAction::leftHalf).shortcut(preferences),
              (ShortcutDefinition{keyA, controlOption}));
    EXPECT_EQ(localKeys.monitorCount(), 0u);
    EXPECT_TRUE(press(keyA)) << "after the recording keys reach their controls";
}

TEST_F(ShortcutCaptureCoordinatorTest, TheRecorderTapGoesBeforeTapsAlreadyThere)
{
    int heardByEarlierTap = 0;
    // Stands for another program's tap, itself inserted at the head. Returning true passes the key
    // on, so the press below is swallowed by the recorder and not by this one.
    const auto earlier = tap.createTap(Platform::keyEventMaskBit(Platform::KeyEventType::keyDown),
                                       Platform::TapPlacement::headInsert, [&](auto, const auto &) {
                                           ++heardByEarlierTap;
                                           return true;
                                       });
    ASSERT_TRUE(earlier);
    tap.setTapEnabled(*earlier, true);
    coordinator.start(ShortcutTarget::window(WindowAction::leftHalf), preferences);
    // The newer tap sits in front and swallows the key, so the earlier one hears nothing. After
    // stop() the same key reaches it, which proves that it was working all along.
    EXPECT_FALSE(press(keyA));
    EXPECT_EQ(heardByEarlierTap, 0);
    coordinator.stop();
    EXPECT_TRUE(press(keyA));
    EXPECT_EQ(heardByEarlierTap, 1);
}

TEST_F(ShortcutCaptureCoordinatorTest, ACoordinatorDestroyedWhileRecordingReleasesEverything)
{
    // Held by pointer so that the test decides when it is destroyed. No stop() is called: the
    // destructor alone must leave the registry and release the tap, the monitor and the keyboard.
    auto doomed = std::make_unique<ShortcutCaptureCoordinator>(registry, environment());
    doomed->start(ShortcutTarget::window(WindowAction::leftHalf), preferences);
    EXPECT_TRUE(registry.hasActiveRecorder());
    doomed.reset();
    EXPECT_FALSE(registry.hasActiveRecorder());
    EXPECT_EQ(tap.tapCount(), 0u);
    EXPECT_EQ(localKeys.monitorCount(), 0u);
    EXPECT_FALSE(localKeys.holdsKeyboard());
    EXPECT_TRUE(press(keyA, controlOption));
}

} // namespace
} // namespace Vorazar
