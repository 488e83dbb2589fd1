/*
 * Exercises the shortcut recording button from the outside: the tests toggle it, press simulated
 * keys, then read its label, tint, spoken text, stored binding and the capture state it reports to
 * its host. The buttons of a test share one registry, host, scheduler and preferences store, which
 * is how one recorder can end another and how the host learns whether hot keys must stay
 * suspended. Some effects are immediate and others are queued, so most checks follow a call to
 * turn. A press returns false when a recorder swallows the key and true when it passes through.
 */
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"

#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Shortcuts/Recording/ShortcutCaptureFixture.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <utility>
#include <vector>

namespace Vorazar {
namespace {

using namespace RecordingKeys;
namespace Flag = ModifierFlag;

const QString resignActiveName = QStringLiteral("TestApplicationDidResignActive");

// Records every capture state the buttons report.
class RecorderHost : public SettingsPageHost {
public:
    std::vector<bool> captureCalls;
    Signal<> changed;

    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    // The latest report wins, and before the first report nothing is being captured.
    bool capturesShortcut() const override { return !captureCalls.empty() && captureCalls.back(); }
    void setShortcutCaptureActive(bool active) override { captureCalls.push_back(active); }
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }
};

class ShortcutCaptureButtonTest : public ShortcutCaptureFixture {
protected:
    // Every call hands out the same host, registry, scheduler and notifications, so buttons made
    // separately still compete for the one active recording.
    ShortcutRecorderContext context()
    {
        return {host, registry, environment(), scheduler, notifications, resignActiveName, std::nullopt};
    }

    std::unique_ptr<ShortcutCaptureButton> makeButton(ShortcutTarget target,
                                                      ShortcutCaptureButton::Options options = {})
    {
        auto button = std::make_unique<ShortcutCaptureButton>(context(), target, preferences, std::move(options));
        button->show();
        return button;
    }

    // One turn of the loop: queued refreshes and the scheduler's due work.
    void turn()
    {
        // Events are processed on both sides of the scheduler: the first pass delivers refreshes
        // already queued, which may schedule work, and the last one delivers whatever that work
        // queued in turn. Without it, a check could read the button before its final refresh.
        QCoreApplication::processEvents();
        scheduler.runDue();
        QCoreApplication::processEvents();
    }

    RecorderHost host;
    VirtualScheduler scheduler;
};

TEST_F(ShortcutCaptureButtonTest, LabelTintSpokenValueAndHintFollowTheState)
{
    // Removes any binding the action has by default, so the button starts in its unassigned state.
    preferences.setShortcut(std::nullopt, WindowAction::center);
    auto button = makeButton(ShortcutTarget::window(WindowAction::center));
    turn();
    EXPECT_EQ(button->labelText(), QStringLiteral("Add Shortcut"));
    EXPECT_EQ(button->keyCaps(), nullptr);
    EXPECT_TRUE(button->clearButton()->isHidden()) << "no binding: the clear button is out of sight and reach";
    EXPECT_FALSE(button->clearButton()->isEnabled());
    EXPECT_EQ(button->spokenValue(), QStringLiteral("Not assigned"));
    EXPECT_EQ(button->tint(), ShortcutCaptureButton::Tint::none);
    EXPECT_EQ(button->hint(), QStringLiteral("Press to record a new key combination"));
    EXPECT_EQ(button->help(), QStringLiteral("Record a shortcut for Center"));
    EXPECT_EQ(button->recordButton()->accessibleName(), QStringLiteral("Record shortcut for Center"));
    EXPECT_EQ(button->specialKeysButton(), nullptr);

    button->toggleRecording();
    turn();
    EXPECT_EQ(button->labelText(), QStringLiteral("Press keys"));
    EXPECT_EQ(button->statusSymbol(), QStringLiteral("record.circle"));
    EXPECT_EQ(button->tint(), ShortcutCaptureButton::Tint::accent);
    EXPECT_EQ(button->spokenValue(), QStringLiteral("Recording"));
    EXPECT_EQ(button->hint(), QStringLiteral("Press a combination with a modifier. Backspace clears it. Esc cancels."));
    EXPECT_EQ(button->help(), QStringLiteral("Include Ctrl, Alt, Shift, or Super. Backspace clears, Esc cancels."));

    // A bare letter is refused for a window action, but the recording stays open. That is why the
    // next press, with modifiers, is accepted without toggling again.
    press(keyA);
    turn();
    EXPECT_EQ(button->labelText(), QStringLiteral("Include Ctrl, Alt, Shift or Super"));
    EXPECT_EQ(button->statusSymbol(), QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(button->tint(), ShortcutCaptureButton::Tint::orange);
    EXPECT_EQ(button->spokenValue(), QStringLiteral("Include Ctrl, Alt, Shift, or Super with your key"));
    // A missing modifier is explained in the button's own label; the separate rejection label
    // stays hidden, unlike for a reserved combination.
    EXPECT_TRUE(button->rejectionLabel()->isHidden());

    press(keyA, controlOption);
    turn();
    // Stops the test here if the caps are absent, since the next line dereferences the pointer.
    // The caps exist only while there is a binding to show, as the null check at the start of the
    // test demonstrates.
    ASSERT_NE(button->keyCaps(), nullptr);
    EXPECT_EQ(button->keyCaps()->tokens(), (QStringList{"Ctrl", "Alt", "A"}));
    EXPECT_EQ(button->spokenValue(), ShortcutDefinition(keyA, controlOption).displayString(&layout));
    EXPECT_FALSE(button->clearButton()->isHidden());
    EXPECT_TRUE(button->clearButton()->isEnabled());
    EXPECT_EQ(button->tint(), ShortcutCaptureButton::Tint::none);

    button->clearButton()->click();
    turn();
    EXPECT_EQ(button->labelText(), QStringLiteral("Add Shortcut"));
}

TEST_F(ShortcutCaptureButtonTest, ARefusedApplicationCommandShowsTheMessage)
{
    auto button = makeButton(ShortcutTarget::command(ShortcutCommand::quitApp));
    button->toggleRecording();
    // No turn separates the toggle from this press, so recording has to be listening as soon as
    // toggleRecording returns.
    press(keyH, Flag::command);
    turn();
    const QString message = QStringLiteral("This combination is used by a standard application menu command.");
    EXPECT_EQ(button->labelText(), QStringLiteral("Reserved by the system"));
    EXPECT_EQ(button->tint(), ShortcutCaptureButton::Tint::orange);
    EXPECT_EQ(button->spokenValue(), message);
    // The button's label has room for a short reason, while the full message goes to the rejection
    // label and to the spoken value.
    EXPECT_FALSE(button->rejectionLabel()->isHidden());
    EXPECT_EQ(button->rejectionLabel()->text(), message);
}

TEST_F(ShortcutCaptureButtonTest, SwitcherCommandsOfferPlainEscapeAndDelete)
{
    auto button = makeButton(ShortcutTarget::command(ShortcutCommand::switcherCancel));
    ASSERT_NE(button->specialKeysButton(), nullptr);
    EXPECT_EQ(button->actions().size(), 2) << "the context menu's items";
    EXPECT_EQ(button->hint(), QStringLiteral("Press to record a new key combination"));
    // Recording is started first to show that choosing a special key also ends a recording in
    // progress. The tool button is disabled by then, yet its menu action can still be triggered
    // directly.
    button->toggleRecording();
    turn();
    EXPECT_FALSE(button->specialKeysButton()->isEnabled()) << "disabled while recording";
    EXPECT_EQ(button->hint(), QStringLiteral("Press a key or combination. Backspace clears it. Esc cancels."));
    button->specialKeysButton()->menu()->actions().at(1)->trigger(); // Use Backspace
    turn();
    EXPECT_FALSE(button->coordinator().isRecording.value());
    // The key is stored with no modifiers at all, which these switcher commands accept although a
    // window action refuses a bare letter.
    EXPECT_EQ(button->target().shortcut(preferences), (ShortcutDefinition{deleteKey, 0}));
    EXPECT_TRUE(button->specialKeysButton()->isEnabled());
}

TEST_F(ShortcutCaptureButtonTest, HotKeysStaySuspendedUntilNoRecorderIsLeft)
{
    std::vector<bool> reported;
    // This callback writes to reported, which is declared before the button and therefore outlives
    // it.
    auto first = makeButton(ShortcutTarget::window(WindowAction::leftHalf),
                            {.onRecordingChanged = [&](bool active) { reported.push_back(active); }});
    auto second = makeButton(ShortcutTarget::window(WindowAction::rightHalf));
    // Taken before any recording, so the comparison below shows that a recording cut short by
    // another leaves both bindings as they were.
    const auto before = preferences.shortcuts.value();

    first->toggleRecording();
    turn();
    second->toggleRecording();
    EXPECT_FALSE(first->coordinator().isRecording.value()) << "the second recorder ends the first";
    turn();
    EXPECT_EQ(preferences.shortcuts.value(), before) << "ending the first wrote nothing";
    EXPECT_EQ(host.captureCalls, (std::vector<bool>(5, true))) << "at once and a turn later, for each start and stop";
    // The first button is told true even though its own recording has ended, because the second
    // recorder is still active: the value speaks for all the recorders together.
    EXPECT_EQ(reported, (std::vector<bool>{true, true}));

    press(keyA, controlOption);
    turn();
    EXPECT_EQ(host.captureCalls.back(), false);
    // Exactly one false among all the reports means the hot keys were not resumed for a moment
    // during the handover from the first button to the second.
    EXPECT_EQ(std::count(host.captureCalls.begin(), host.captureCalls.end(), false), 1);
    EXPECT_EQ(second->target().shortcut(preferences), (ShortcutDefinition{keyA, controlOption}));
}

TEST_F(ShortcutCaptureButtonTest, AButtonDestroyedWhileRecordingEndsItAndReportsFalse)
{
    std::vector<bool> reported;
    auto button = makeButton(ShortcutTarget::window(WindowAction::leftHalf),
                             {.onRecordingChanged = [&](bool active) { reported.push_back(active); }});
    button->toggleRecording();
    turn();
    // Destroys the button with its recording still open. The checks that follow run without a
    // turn, so the registry entry, the tap and the host's state must all be settled by the time
    // the destructor returns.
    button.reset();
    EXPECT_FALSE(registry.hasActiveRecorder());
    EXPECT_EQ(host.captureCalls.back(), false);
    EXPECT_EQ(reported.back(), false);
    EXPECT_EQ(tap.tapCount(), 0u);
    // Work queued before the destruction gets its chance to run here, where a callback still
    // pointing at the button would do harm.
    turn(); // nothing is left pending
    EXPECT_TRUE(press(keyA, controlOption));
}

TEST_F(ShortcutCaptureButtonTest, AStoreListenerThatDeletesTheButtonMidRecordingEndsItCleanly)
{
    // Through the tap, then through our windows' monitor alone.
    for (const bool withTap : {true, false}) {
        SCOPED_TRACE(withTap ? "tap" : "monitor");
        // With taps refused, the second pass has to receive its keys through the local monitor, so
        // both delivery paths meet the same deletion.
        tap.setRefusesTaps(!withTap);
        // The first pass leaves its combination stored. Going back to the defaults makes the
        // second pass change the binding again, and the listener depends on that change to fire.
        preferences.restoreAllShortcutDefaults();
        auto button = makeButton(ShortcutTarget::window(WindowAction::leftHalf));
        // Subscribing calls the listener once with the current value. The exchange returns true
        // for that call and false from then on, so the button survives until the recorded
        // combination is stored.
        bool initial = true;
        // Declared after the button and the flag, both captured by reference, so the subscription
        // ends before either of them goes out of scope.
        const Subscription deleting = preferences.shortcuts.subscribe([&](const auto &) {
            if (!std::exchange(initial, false))
                button.reset();
        });
        button->toggleRecording();
        turn();
        // The store notifies its listener while this press is still being handled, so the button
        // is deleted beneath its own key handler. The handler must still report the key as
        // swallowed and must not touch the button again.
        EXPECT_FALSE(press(keyA, controlOption));
        EXPECT_EQ(button, nullptr);
        EXPECT_EQ(ShortcutTarget::window(WindowAction::leftHalf).shortcut(preferences),
                  (ShortcutDefinition{keyA, controlOption}));
        EXPECT_FALSE(registry.hasActiveRecorder());
        EXPECT_EQ(host.captureCalls.back(), false);
        EXPECT_EQ(tap.tapCount(), 0u);
        EXPECT_EQ(localKeys.monitorCount(), 0u);
        turn();
        EXPECT_TRUE(press(keyA, controlOption)) << "nothing is swallowed afterwards";
    }
}

TEST_F(ShortcutCaptureButtonTest, AKeyboardAnotherProgramHoldsEndsTheRecordingWithAMessage)
{
    auto button = makeButton(ShortcutTarget::window(WindowAction::leftHalf));
    // The keyboard is taken before recording starts, so the attempt itself fails. The button then
    // has to undo everything it set up: registry entry, host state, tap and monitor.
    localKeys.setKeyboardHeldElsewhere(true);
    button->toggleRecording();
    turn();
    EXPECT_FALSE(button->coordinator().isRecording.value());
    EXPECT_FALSE(registry.hasActiveRecorder());
    EXPECT_EQ(host.captureCalls.back(), false) << "the hot keys resume";
    EXPECT_FALSE(button->rejectionLabel()->isHidden());
    EXPECT_EQ(button->rejectionLabel()->text(),
              QStringLiteral("Another program holds the keyboard, so no keys can be recorded. "
                             "Try again once it lets go."));
    EXPECT_EQ(tap.tapCount(), 0u);
    EXPECT_EQ(localKeys.monitorCount(), 0u);
    EXPECT_FALSE(localKeys.holdsKeyboard());
    // The failed attempt must not leave a handler behind that would swallow this key.
    EXPECT_TRUE(press(keyA, controlOption));

    // Once it lets go, recording works and the message goes.
    localKeys.setKeyboardHeldElsewhere(false);
    button->toggleRecording();
    turn();
    EXPECT_TRUE(localKeys.holdsKeyboard());
    EXPECT_TRUE(button->rejectionLabel()->isHidden());
    EXPECT_FALSE(press(keyA, controlOption));
    EXPECT_FALSE(button->coordinator().isRecording.value());
}

TEST_F(ShortcutCaptureButtonTest, ResigningActiveEndsTheRecording)
{
    auto button = makeButton(ShortcutTarget::window(WindowAction::leftHalf));
    button->toggleRecording();
    turn();
    // The application is marked inactive before the notification goes out, so whoever handles it
    // sees the state that it announces.
    localKeys.setApplicationActive(false);
    notifications.post(resignActiveName, nullptr);
    turn();
    EXPECT_FALSE(button->coordinator().isRecording.value());
    EXPECT_EQ(host.captureCalls.back(), false);
    EXPECT_TRUE(press(keyA, controlOption));
}

TEST_F(ShortcutCaptureButtonTest, PlainSpaceOnTheFocusedButtonStartsRecording)
{
    auto button = makeButton(ShortcutTarget::window(WindowAction::leftHalf));
    QTest::keyClick(button->recordButton(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_FALSE(button->coordinator().isRecording.value()) << "a modified press is not the button's";
    QTest::keyClick(button->recordButton(), Qt::Key_Space);
    // Read without a turn, so the key press itself has to start the recording.
    EXPECT_TRUE(button->coordinator().isRecording.value());
    // Return would normally work a focused button; here it must not toggle the recording off.
    QTest::keyClick(button->recordButton(), Qt::Key_Return);
    EXPECT_TRUE(button->coordinator().isRecording.value()) << "while recording the coordinator owns the keys";
}

TEST_F(ShortcutCaptureButtonTest, AFocusRequestToADisabledButtonIsDeliveredOnceEnabled)
{
    QWidget window;
    // Gives the window another widget that accepts focus, so the button having focus at the end is
    // not simply due to a lack of alternatives. The window owns both children and deletes them.
    auto *plain = new QWidget(&window);
    plain->setFocusPolicy(Qt::StrongFocus);
    window.setEnabled(true);
    std::vector<QUuid> handled;
    const QUuid request = QUuid::createUuid();
    auto *button = new ShortcutCaptureButton(
        context(), ShortcutTarget::window(WindowAction::leftHalf), preferences,
        {.focusRequest = request, .onFocusRequestHandled = [&](QUuid id) { handled.push_back(id); }}, &window);
    button->setEnabled(false);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A full second of virtual time shows that the request is held while the button is disabled,
    // rather than merely being late.
    scheduler.advance(1);
    EXPECT_TRUE(handled.empty());

    button->setEnabled(true);
    scheduler.advance(1);
    EXPECT_EQ(handled, std::vector<QUuid>{request});
    EXPECT_TRUE(button->recordButton()->hasFocus());
    // Enabling is what released the request before, so going through it again would expose a
    // request that was not cleared after its delivery.
    button->setEnabled(false);
    button->setEnabled(true);
    scheduler.advance(1);
    EXPECT_EQ(handled.size(), 1u) << "a handled request is not delivered again";
}

} // namespace
} // namespace Vorazar

namespace Vorazar {
namespace {

TEST_F(ShortcutCaptureButtonTest, TheButtonIsWideEnoughForTheKeyCapsOfALongBinding)
{
    // Four modifiers and a key make a long row of caps, wider than a binding with one or two
    // modifiers would need.
    preferences.setShortcut(
        ShortcutDefinition{8,
                           ModifierFlag::control | ModifierFlag::option | ModifierFlag::shift | ModifierFlag::command},
        WindowAction::tileColumns);
    auto button = makeButton(ShortcutTarget::window(WindowAction::tileColumns));
    turn();
    ASSERT_NE(button->keyCaps(), nullptr);
    EXPECT_GE(button->recordButton()->sizeHint().width(), button->keyCaps()->sizeHint().width() + 16)
        << "the caps and the button's margins";
    // The minimum is checked as well as the preferred size, because a layout short of space may
    // shrink the button to its minimum and cut off the caps.
    EXPECT_GE(button->recordButton()->minimumSizeHint().width(), button->keyCaps()->sizeHint().width() + 16);
}

} // namespace
} // namespace Vorazar
