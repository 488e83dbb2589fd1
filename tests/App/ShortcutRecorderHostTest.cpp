/*
 * Drives shortcut recorders through a simulated keyboard tap and reads the effect in two places:
 * the controller's isCapturingShortcut and the fixture's log, filtered to its capture calls. Each
 * recorder gets its host and its registry from the same controller, so two of them can share one
 * suspension. Work is scheduled and queued, so the tests call settle() after a toggle or a key
 * before they read results.
 */
#include "AppControllerFixture.h"

#include "Shared/ApplicationNotifications.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimKeyboardTap.h"
#include "Platform/Sim/SimLocalKeyMonitor.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Recorders with the controller as their host: the global hot keys and the switcher's keys
// stay suspended from the first recorder's start to the last one's end.
class ShortcutRecorderHostTest : public AppControllerFixture {
protected:
    ShortcutRecorderHostTest()
    {
        recorderTap.setLocalKeyMonitor(&recorderKeys);
        recorderKeys.setApplicationActive(true);
    }

    std::unique_ptr<ShortcutCaptureButton> recorderFor(WindowAction action)
    {
        ShortcutCaptureEnvironment capture{&recorderTap, &recorderKeys, &recorderBeeps, recorderLayout, {}};
        return std::make_unique<ShortcutCaptureButton>(
            ShortcutRecorderContext{controller(), controller().shortcutCaptureRegistry(), capture, scheduler,
                                    notifications, ApplicationNotifications::didResignActive, std::nullopt},
            ShortcutTarget::window(action), controller().preferences());
    }

    // The filter keeps the log's order, so comparing whole lists also fixes that the hot keys are
    // switched before the keyboard.
    QStringList captureCalls() const { return log.filter(QStringLiteral(".capture.")); }

    // Runs the scheduler first and Qt's queue second; what those Qt events schedule anew waits for
    // the next call.
    void settle()
    {
        scheduler.runUntilIdle();
        QCoreApplication::processEvents();
    }

    SimKeyboardTap recorderTap;
    SimLocalKeyMonitor recorderKeys;
    SimAlertSound recorderBeeps;
    SimKeyboardLayout recorderLayout;
};

TEST_F(ShortcutRecorderHostTest, ASecondRecorderKeepsTheHotKeysSuspendedUntilNoneIsLeft)
{
    auto first = recorderFor(WindowAction::leftHalf);
    auto second = recorderFor(WindowAction::rightHalf);
    // Drops whatever was logged while the recorders were built, as the lists below are compared
    // entry by entry.
    log.clear();
    first->toggleRecording();
    settle();
    second->toggleRecording();
    settle();
    EXPECT_TRUE(controller().isCapturingShortcut.value());
    // Two recorders have started, yet there is one pair of calls: the second start adds none.
    EXPECT_EQ(captureCalls(), (QStringList{"hotKeys.capture.true", "keyboard.capture.true"}));

    // Control-Option-Right, a live hot key of Right Half, is recorded for Left Half.
    const ShortcutDefinition controlOptionRight{124, ModifierFlag::control | ModifierFlag::option};
    EXPECT_FALSE(
        recorderTap.post(Platform::KeyEventType::keyDown, {controlOptionRight.keyCode, controlOptionRight.modifiers}));
    settle();
    EXPECT_EQ(ShortcutTarget::window(WindowAction::rightHalf).shortcut(controller().preferences()), controlOptionRight);
    // One key press ends the capture for both recorders, and the resume is logged once.
    EXPECT_FALSE(controller().isCapturingShortcut.value());
    EXPECT_EQ(captureCalls(),
              (QStringList{"hotKeys.capture.true", "keyboard.capture.true", "hotKeys.capture.false",
                           "keyboard.capture.false"}));
}

TEST_F(ShortcutRecorderHostTest, ARecorderDestroyedWhileRecordingResumesTheHotKeys)
{
    auto recorder = recorderFor(WindowAction::leftHalf);
    recorder->toggleRecording();
    settle();
    EXPECT_TRUE(controller().isCapturingShortcut.value());
    recorder.reset();
    // Read without settle(): the hot keys must be back by the time the recorder's destructor
    // returns.
    EXPECT_FALSE(controller().isCapturingShortcut.value());
    EXPECT_EQ(captureCalls().last(), QStringLiteral("keyboard.capture.false"));
}

} // namespace
