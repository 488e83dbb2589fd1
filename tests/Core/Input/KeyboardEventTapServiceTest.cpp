/*
 * Runs a KeyboardEventTapService against a simulated desktop and keyboard tap, and checks which
 * key events it lets through, which it swallows and what follows from them. Posting an event
 * answers at once: true when it passes, false when it is swallowed. The actions it causes are
 * mostly queued on a virtual scheduler, so they reach the recording fakes once the test runs that
 * scheduler until idle. The fakes log switcher calls, dock queries and window commands, while two
 * lists collect diagnostic events and used features. Tests that loop over cases share one service,
 * so each round has to undo what the previous one left behind.
 */
#include "Core/Input/KeyboardEventTapService.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/Shortcuts/HeldShortcutMessage.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerInterface.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimKeyboardTap.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/Logging.h"
#include "Shared/VirtualScheduler.h"
#include "support/CapturedLogMessages.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <vector>

using namespace Vorazar;

namespace {

using Platform::KeyCombination;
using Platform::KeyEventRecord;
using enum Platform::KeyEventType;
namespace Flag = ModifierFlag;

constexpr std::uint16_t tab = 48;
constexpr std::uint16_t rightArrow = 124;
constexpr std::uint16_t keyW = 13;
constexpr std::uint16_t keyM = 46;
// Zero is a real key code here. The tests also pass 0 with flagsChanged events, where they vary
// only the flags.
constexpr std::uint16_t keyA = 0;
constexpr std::uint16_t keyQ = 12;

// Records every call in order; show() answers as told.
class RecordingSwitcher final : public WindowSwitcherControllerInterface {
public:
    bool isShowing() const override { return shown; }
    bool isAvailable() const override { return available; }
    // Clears shown after logging, so isShowing() answers false from then on.
    void hide() override { record("hide"), shown = false; }
    void prepareForPresentation() override { record("prepare"); }
    void setSwitcherShortcuts(const CommandShortcuts &shortcuts) override
    {
        record("shortcuts");
        switcherShortcuts = shortcuts;
    }
    void setFeatureAvailability(const ProductFeatureAvailability &) override { record("availability"); }
    bool show(bool reverse) override
    {
        record(QStringLiteral("show(%1)").arg(reverse));
        // The assignment is intended: the answer is both stored and returned. With presents set to
        // false, the show fails and isShowing() stays false too.
        return shown = presents;
    }
    bool showCurrentApplication(std::int32_t processIdentifier, bool reverse) override
    {
        // The flag is logged as 0 or 1, so process 7 in reverse reads "showApp(7,1)".
        record(QStringLiteral("showApp(%1,%2)").arg(processIdentifier).arg(reverse));
        return shown = presents;
    }
    void select(int offset) override { record(QStringLiteral("select(%1)").arg(offset)); }
    void selectNumber(int number) override { record(QStringLiteral("number(%1)").arg(number)); }
    void closeSelection() override { record("close"); }
    void activateSelection() override { record("activate"); }
    void quitSelection() override { record("quit"); }

    void record(const QString &call) { calls.append(call); }

    QStringList calls;
    bool available = true;
    bool presents = true;
    bool shown = false;
    // The table handed over last; the footer test reads its chords from here.
    CommandShortcuts switcherShortcuts;
};

// Answers thumbnail lookups with whatever the test has set, and remembers where it was asked and
// where a close control was pressed.
class RecordingDockHitTester final : public DockHitTesterInterface {
public:
    std::optional<DockApplicationHit> dockApplication(Point) override { return std::nullopt; }
    bool isShowingContextMenu() override { return false; }
    std::optional<WindowDescriptor> missionControlWindowDescriptor(Point point) override
    {
        // Counted even when no thumbnail is set, so a count of zero proves that the service never
        // asked.
        ++queries;
        queriedAt = point;
        return thumbnail;
    }
    bool pressMissionControlCloseControl(Point point) override
    {
        pressedAt.push_back(point);
        return true;
    }

    std::optional<WindowDescriptor> thumbnail;
    mutable int queries = 0;
    mutable std::optional<Point> queriedAt;
    std::vector<Point> pressedAt;
};

// These values come back in the diagnostic events: the bundle identifier as "app" and 42 as the
// text "42". The application name serves when the identifier is absent.
WindowDescriptor hoveredWindow()
{
    WindowDescriptor window;
    window.appName = QStringLiteral("Editor");
    window.bundleIdentifier = QStringLiteral("org.example.editor");
    window.windowID = 42;
    return window;
}

// Wires the service to simulators and fakes. Members are built in the order they are declared, so
// everything handed to the service has to be declared above it. The constructor body runs after
// all of them, which lets it install handlers that write to the lists declared below the service.
class KeyboardEventTapServiceTest : public ::testing::Test {
protected:
    KeyboardEventTapServiceTest()
    {
        // Trust has to be there before a test presses a launch key, because without it Tab passes
        // and no session opens.
        desktop.setAccessibilityTrusted(true);
        auto &editor = desktop.addApplication(QStringLiteral("org.example.editor"));
        // Kept so that a test can check which process the current-application switcher was asked
        // to show.
        frontmost = editor.processIdentifier();
        desktop.activate(editor);
        // The Mission Control tests expect exactly this point back, both in the thumbnail lookup
        // and in the close-control press.
        static_cast<SimDisplays &>(desktop.displays()).setPointerLocation(Point{300, 200});
        preferences.masterEnabled = true;
        preferences.commandTabEnabled = true;
        preferences.missionControlEnabled = true;
        service.diagnosticEventHandler = [this](const IssueDemoEvent &event) { events.push_back(event); };
        service.setFeatureUsageHandler([this](ProductFeature feature) { used.push_back(feature); });
        service.start();
        // Drops what was recorded during start-up, so a test compares only the calls it causes
        // itself.
        switcher.calls.clear();
    }

    // Returns true when the event goes on to other programs and false when the service swallows
    // it.
    bool post(Platform::KeyEventType type, std::uint16_t keyCode, std::uint64_t flags)
    {
        return keyboardTap.post(type, KeyEventRecord{keyCode, flags});
    }
    // Command goes down, Tab is pressed and released: the switcher opens.
    void openSwitcher()
    {
        // The Command press passes, while both halves of the Tab press are swallowed. Command is
        // left held: the session stays open until the caller posts flags of 0, and the show stays
        // queued until the scheduler runs. A failed assertion here ends only this helper, not the
        // calling test.
        ASSERT_TRUE(post(flagsChanged, 0, Flag::command));
        ASSERT_FALSE(post(keyDown, tab, Flag::command));
        ASSERT_FALSE(post(keyUp, tab, Flag::command));
    }
    QStringList eventNames() const
    {
        QStringList names;
        // Joins each event's name with its action and reason, if it has them, as in
        // "switcher_action:hide". The contains() checks keep an absent detail from adding a bare
        // colon.
        for (const auto &event : events)
            names.append(event.name + (event.details.contains("action") ? ":" + event.details["action"] : QString())
                         + (event.details.contains("reason") ? ":" + event.details["reason"] : QString()));
        return names;
    }
    // Needs an installed tap. After service.stop() there is none, so tests ask
    // keyboardTap.tapCount() instead.
    const SimKeyboardTap::Tap &tap() const { return *keyboardTap.tap(); }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimPermissions permissions{desktop};
    SimKeyboardTap keyboardTap;
    InMemoryUserDefaults defaults;
    // Shared by the preferences and the service; the held-shortcut test observes it as well.
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    RecordingSwitcher switcher;
    RecordingDockHitTester dockHitTester;
    std::vector<QString> windowCommands;
    // One switch for all three window commands: when false, each still logs its name but reports
    // failure.
    bool windowCommandsSucceed = true;
    // Each command logs its name first and then yields windowCommandsSucceed through the comma
    // operator, so a failed attempt is recorded too.
    MissionControlWindowCommands commands{
        [this](const WindowDescriptor &) { return windowCommands.push_back("close"), windowCommandsSucceed; },
        [this](const WindowDescriptor &) { return windowCommands.push_back("minimize"), windowCommandsSucceed; },
        [this](const WindowDescriptor &) { return windowCommands.push_back("quit"), windowCommandsSucceed; }};
    // Declared after its collaborators, so it is also destroyed before them and never outlives
    // what it refers to.
    KeyboardEventTapService service{preferences, switcher, commands, dockHitTester,
                                    KeyboardEventTapService::System{&keyboardTap, permissions, desktop.workspace(),
                                                                    desktop.displays(), scheduler, notifications}};
    std::vector<IssueDemoEvent> events;
    std::vector<ProductFeature> used;
    std::int32_t frontmost = 0;
};

// --- The switcher's keys ---------------------------------------------------------------------

TEST_F(KeyboardEventTapServiceTest, ASessionSwallowsItsKeysRunsItsActionsInOrderAndEndsOnTheModifierRelease)
{
    ASSERT_TRUE(service.hasTap());
    openSwitcher();
    // Prepared at once, before any work item runs.
    EXPECT_EQ(switcher.calls, QStringList({"shortcuts", "prepare"}));
    // With Command held, the switcher gets the user's table unchanged. An Option session gets
    // different chords, as the footer test shows.
    EXPECT_EQ(switcher.switcherShortcuts, preferences.commandShortcuts.value());
    EXPECT_TRUE(tap().sessionActive);

    EXPECT_FALSE(post(keyDown, rightArrow, Flag::command));
    EXPECT_FALSE(post(keyUp, rightArrow, Flag::command));
    // Within a session, Shift+Tab moves the selection back by one instead of opening the switcher
    // again.
    EXPECT_FALSE(post(keyDown, tab, Flag::command | Flag::shift));
    EXPECT_FALSE(post(flagsChanged, 0, Flag::command | Flag::shift)) << "a modifier change within the session";
    EXPECT_TRUE(post(flagsChanged, 0, 0)) << "the release of the holding modifier passes";
    // The session ends as soon as the release is seen, although the actions it collected have yet
    // to run.
    EXPECT_FALSE(tap().sessionActive);
    EXPECT_EQ(switcher.calls.size(), 2) << "nothing runs inside the tap";

    scheduler.runUntilIdle();
    // The queue keeps the order of the keys: Tab gives show(0), the right arrow select(1),
    // Shift+Tab select(-1) and the release of Command activate.
    EXPECT_EQ(switcher.calls, QStringList({"shortcuts", "prepare", "show(0)", "select(1)", "select(-1)", "activate"}));
    EXPECT_EQ(eventNames(),
              QStringList({"switcher_action:show_forward", "switcher_action:move_selection_1",
                           "switcher_action:move_selection_-1", "switcher_action:activate_selection"}));
    // The four actions of one session count as a single use of the feature.
    EXPECT_EQ(used, std::vector<ProductFeature>{ProductFeature::commandTab});
    for (const auto &event : events)
        EXPECT_EQ(event.category, "keyboard");
}

TEST_F(KeyboardEventTapServiceTest, TheApplicationLaunchNamesTheFrontmostApplication)
{
    ASSERT_TRUE(post(flagsChanged, 0, Flag::option));
    // Option picks the current application's windows, and Shift on the launch key makes the first
    // show a reverse one.
    EXPECT_FALSE(post(keyDown, tab, Flag::option | Flag::shift));
    scheduler.runUntilIdle();
    // Only the last call is compared, since the shortcut table and the preparation are recorded
    // ahead of it.
    EXPECT_EQ(switcher.calls.last(), QStringLiteral("showApp(%1,1)").arg(frontmost));
    EXPECT_EQ(eventNames(), QStringList({"switcher_action:show_current_application_reverse"}));
}

// The footer names the keys that act in the session: with Alt holding the switcher open, Super+W
// closes only with Alt still down, so the footer says Alt+Super+W; plain keys read as they stand.
// Each named chord does what its hint says, and W without Super does nothing.
TEST_F(KeyboardEventTapServiceTest, TheFooterKeysOfAnAltSessionAreTheChordsThatActInIt)
{
    const SimKeyboardLayout us;
    struct Case {
        std::uint64_t holding;
        const char *close;
        const char *quit;
    };
    const Case cases[] = {{Flag::option, "Alt+Super+W", "Alt+Super+Q"}, {Flag::command, "Super+W", "Super+Q"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.close);
        switcher.calls.clear();
        ASSERT_TRUE(post(flagsChanged, 0, c.holding));
        ASSERT_FALSE(post(keyDown, tab, c.holding));
        // Read after Tab has opened the session, because that is when the switcher receives the
        // chords for the modifier being held.
        const CommandShortcuts &keys = switcher.switcherShortcuts;
        const auto named = [&](ShortcutCommand command) { return keys.at(command).displayString(&us); };
        EXPECT_EQ(named(ShortcutCommand::switcherConfirm), "Enter");
        EXPECT_EQ(named(ShortcutCommand::switcherClose), c.close);
        EXPECT_EQ(named(ShortcutCommand::switcherQuit), c.quit);
        EXPECT_EQ(named(ShortcutCommand::switcherCancel), "Esc");

        // Swallowed like the other keys of the session, but it must not close anything; a stray
        // close would show up in the filtered list below.
        EXPECT_FALSE(post(keyDown, keyW, c.holding | Flag::shift)) << "not a chord of the footer";
        // The flags come from the delivered table, so the Option round really presses Alt+Super+W
        // and the Command round Super+W.
        EXPECT_FALSE(post(keyDown, keyW, keys.at(ShortcutCommand::switcherClose).modifiers));
        EXPECT_FALSE(post(keyDown, keyQ, keys.at(ShortcutCommand::switcherQuit).modifiers));
        scheduler.runUntilIdle();
        // The filter leaves out show, prepare and the like, so exactly one close followed by one
        // quit must remain.
        EXPECT_EQ(switcher.calls.filter(QRegularExpression("^(close|quit)$")), QStringList({"close", "quit"}));
        // Releasing the modifier ends the session and queues an activation. That has to run off
        // here, or it would leak into the next round.
        ASSERT_TRUE(post(flagsChanged, 0, 0));
        scheduler.runUntilIdle();
    }
}

TEST_F(KeyboardEventTapServiceTest, WhileSuspendedEveryEventPassesAndTheSwitcherIsNotConsulted)
{
    service.setShortcutCaptureActive(true);
    // Cleared after suspending, so that calls made by the suspension itself do not count.
    switcher.calls.clear();
    EXPECT_TRUE(post(flagsChanged, 0, Flag::command));
    EXPECT_TRUE(post(keyDown, tab, Flag::command));
    EXPECT_TRUE(post(keyUp, tab, Flag::command));
    scheduler.runUntilIdle();
    EXPECT_FALSE(service.switcherState().isActive());
    EXPECT_TRUE(switcher.calls.isEmpty());
    EXPECT_TRUE(tap().launchKeys.empty()) << "no launch key is watched while a shortcut is recorded";

    service.setShortcutCaptureActive(false);
    // The four are Tab with Command and Tab with Option, each with and without Shift. They are
    // back at once, before the scheduler runs.
    EXPECT_EQ(tap().launchKeys.size(), 4u);
}

// Each way of switching the switcher off, applied in the middle of a session: the next key
// passes, its action is not queued and the switcher is hidden instead.
TEST_F(KeyboardEventTapServiceTest, SwitchedOffTheStateStillDecidesButNoActionIsQueued)
{
    const std::vector<std::pair<const char *, std::function<void()>>> cases{
        {"master switch", [this] { preferences.masterEnabled = false; }},
        {"setting", [this] { preferences.commandTabEnabled = false; }},
        {"stand-in switcher", [this] { switcher.available = false; }},
    };
    for (const auto &[name, switchOff] : cases) {
        SCOPED_TRACE(name);
        // The switcher's availability never changes while the application runs.
        const bool preferencesSwitchOff = std::string_view(name) != "stand-in switcher";
        openSwitcher();
        // Lets the show finish first, so the calls and events checked below stem only from
        // switching off.
        scheduler.runUntilIdle();
        switcher.calls.clear();
        events.clear();
        switchOff();
        EXPECT_TRUE(post(keyDown, rightArrow, Flag::command));
        // The hide is already recorded although the scheduler has not run: it is called directly
        // from within the key event, not queued.
        EXPECT_EQ(switcher.calls, QStringList({"hide"}));
        EXPECT_FALSE(service.switcherState().isActive());
        EXPECT_FALSE(tap().sessionActive);
        scheduler.runUntilIdle();
        EXPECT_TRUE(events.empty()) << "no switcher action ran";
        EXPECT_TRUE(post(keyDown, tab, Flag::command)) << "the launch key passes while off";
        if (preferencesSwitchOff) {
            EXPECT_TRUE(tap().launchKeys.empty());
        }
        // Command is released while the switcher is still off, so the next round starts with no
        // modifier held and no session.
        ASSERT_TRUE(post(flagsChanged, 0, 0));
        preferences.masterEnabled = true;
        preferences.commandTabEnabled = true;
        switcher.available = true;
        scheduler.runUntilIdle();
        EXPECT_EQ(tap().launchKeys.size(), 4u);
    }
}

TEST_F(KeyboardEventTapServiceTest, TheRemoteSwitchOffEndsTheSessionAndUngrabsTheLaunchKeys)
{
    openSwitcher();
    // The set names the features that are turned off; an empty value turns none off. The show from
    // openSwitcher() is still queued at this moment, which is what makes the check for a dropped
    // show meaningful.
    service.setFeatureAvailability(ProductFeatureAvailability{{ProductFeature::commandTab}});
    EXPECT_FALSE(service.switcherState().isActive());
    EXPECT_FALSE(tap().sessionActive);
    EXPECT_TRUE(tap().launchKeys.empty());
    scheduler.runUntilIdle();
    EXPECT_FALSE(switcher.calls.contains("show(0)")) << "the queued show was dropped";
    EXPECT_EQ(switcher.calls.last(), "hide");
}

TEST_F(KeyboardEventTapServiceTest, WithoutAccessibilityTrustNothingOpensButASessionsActionsStillQueue)
{
    desktop.setAccessibilityTrusted(false);
    // Tab arrives with the Command flag already set, so only the absence of trust can keep the
    // session from opening.
    EXPECT_TRUE(post(keyDown, tab, Flag::command));
    EXPECT_FALSE(service.switcherState().isActive());

    desktop.setAccessibilityTrusted(true);
    openSwitcher();
    desktop.setAccessibilityTrusted(false);
    // The arrow passes, yet it still queues something: a hide in place of the selection move. The
    // earlier show stays in the queue, so the events read show_forward and then hide.
    EXPECT_TRUE(post(keyDown, rightArrow, Flag::command));
    scheduler.runUntilIdle();
    EXPECT_EQ(eventNames(), QStringList({"switcher_action:show_forward", "switcher_action:hide"}));
}

TEST_F(KeyboardEventTapServiceTest, AShowThatPresentsNothingFailsAndDropsTheActionsBehindIt)
{
    switcher.presents = false;
    openSwitcher();
    // Still swallowed, because the show has only been queued and its failure is not known yet.
    EXPECT_FALSE(post(keyDown, rightArrow, Flag::command));
    scheduler.runUntilIdle();
    // The action is reported before its outcome is, so a failed show leaves two events. There is
    // no move_selection_1, as the arrow's action was dropped.
    EXPECT_EQ(eventNames(), QStringList({"switcher_action:show_forward", "switcher_presentation_failed:show_forward"}));
    EXPECT_FALSE(service.switcherState().isActive());
    EXPECT_FALSE(tap().sessionActive);
    EXPECT_EQ(switcher.calls.last(), "hide");
    EXPECT_FALSE(switcher.calls.contains("select(1)"));
    // A use is counted only when the switcher was actually presented.
    EXPECT_TRUE(used.empty());
}

TEST_F(KeyboardEventTapServiceTest, EveryResetDropsTheQueuedSwitcherActions)
{
    const std::vector<std::pair<const char *, std::function<void()>>> cases{
        {"stop", [this] { service.stop(); }},
        {"suspension", [this] { service.setShortcutCaptureActive(true); }},
        {"session ended by the switcher", [this] { service.endSwitcherSessionBeforeModifierRelease(); }},
        {"tap disabled", [this] { keyboardTap.disableTaps(tapDisabledByTimeout); }},
    };
    for (const auto &[name, reset] : cases) {
        SCOPED_TRACE(name);
        // Undoes the suspension of an earlier round, as start() below undoes the stop. In other
        // rounds start() is called with the tap already in place and must do no harm.
        service.setShortcutCaptureActive(false);
        service.start();
        openSwitcher();
        // Now both a show and a selection move are waiting, so the reset has more than one action
        // to drop.
        ASSERT_FALSE(post(keyDown, rightArrow, Flag::command));
        events.clear();
        switcher.calls.clear();
        reset();
        EXPECT_FALSE(service.switcherState().isActive());
        scheduler.runUntilIdle();
        // A hide is allowed but not demanded, since the ways of resetting differ: a session ended
        // by the switcher itself does not hide it.
        for (const auto &call : switcher.calls)
            EXPECT_TRUE(call == "hide") << call.toStdString();
        for (const auto &event : events)
            EXPECT_NE(event.name, "switcher_action");
        // Passes in each round, because no session is left to claim the release; after stop()
        // there is not even a tap.
        ASSERT_TRUE(post(flagsChanged, 0, 0));
    }
}

TEST_F(KeyboardEventTapServiceTest, EndingTheSessionBeforeTheReleaseDoesNotHideTheSwitcher)
{
    openSwitcher();
    scheduler.runUntilIdle();
    switcher.calls.clear();
    service.endSwitcherSessionBeforeModifierRelease();
    EXPECT_FALSE(service.switcherState().isActive());
    EXPECT_FALSE(tap().sessionActive);
    // The scheduler has run already, so nothing is pending and an empty list means that ending the
    // session made no call at all.
    EXPECT_TRUE(switcher.calls.isEmpty());
    EXPECT_TRUE(post(flagsChanged, 0, 0));
}

TEST_F(KeyboardEventTapServiceTest, ATapTheSystemSwitchedOffIsEnabledAgainAndReported)
{
    for (const auto &[reason, detail] :
         {std::pair{tapDisabledByTimeout, "timeout"}, std::pair{tapDisabledByUserInput, "user_input"}}) {
        SCOPED_TRACE(detail);
        events.clear();
        openSwitcher();
        keyboardTap.disableTaps(reason);
        // Builds the reference from the number of taps, which relies on the installed tap being
        // numbered by that count.
        EXPECT_TRUE(keyboardTap.isEnabled(Platform::KeyboardTapReference{keyboardTap.tapCount()}));
        EXPECT_FALSE(service.switcherState().isActive());
        EXPECT_FALSE(tap().sessionActive);
        EXPECT_EQ(switcher.calls.last(), "hide");
        // The one event is the re-enabling, reported before the scheduler runs. The show queued by
        // openSwitcher() has not run and so adds none.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(eventNames(), QStringList({QStringLiteral("event_tap_reenabled:") + detail}));
        EXPECT_TRUE(post(flagsChanged, 0, 0));
        scheduler.runUntilIdle();
    }
}

TEST_F(KeyboardEventTapServiceTest, DiagnosticNamesOfTheSwitcherActions)
{
    using Action = SwitcherActivationState::Action;
    // The process identifier 7 does not appear in the names, while the sign of an offset does,
    // giving "move_selection_-1".
    const std::vector<std::pair<Action, QString>> cases{
        {Action::show(false), "show_forward"},
        {Action::show(true), "show_reverse"},
        {Action::showCurrentApplication(false, 7), "show_current_application_forward"},
        {Action::showCurrentApplication(true, 7), "show_current_application_reverse"},
        {Action::moveSelection(1), "move_selection_1"},
        {Action::moveSelection(-1), "move_selection_-1"},
        {Action::selectNumber(3), "select_number_3"},
        {Action::closeSelection(), "close_selection"},
        {Action::quitSelection(), "quit_selection"},
        {Action::activateSelection(), "activate_selection"},
        {Action::hide(), "hide"},
    };
    for (const auto &[action, name] : cases)
        EXPECT_EQ(KeyboardEventTapService::diagnosticName(action), name);
}

// --- What a grabbing tap is told -----------------------------------------------------------------

TEST_F(KeyboardEventTapServiceTest, TheLaunchKeysFollowTheBindings)
{
    // The comparison includes the order: the Command pair for switching windows comes before the
    // Option pair for the current application, and forward before reverse.
    const std::vector<KeyCombination> defaults{{tab, Flag::command},
                                               {tab, Flag::shift | Flag::command},
                                               {tab, Flag::option},
                                               {tab, Flag::shift | Flag::option}};
    EXPECT_EQ(tap().launchKeys, defaults);

    // Caps Lock is dropped from the grabbed combination, so only Control remains. The new key
    // takes the first place in the list, and the cleared reverse binding removes the fourth entry,
    // leaving three.
    preferences.setShortcut(ShortcutDefinition{keyA, Flag::control | Flag::capsLock}, ShortcutCommand::switchWindows);
    preferences.setShortcut(std::nullopt, ShortcutCommand::switchApplicationReverse);
    scheduler.runUntilIdle();
    EXPECT_EQ(
        tap().launchKeys,
        (std::vector<KeyCombination>{{keyA, Flag::control}, {tab, Flag::shift | Flag::command}, {tab, Flag::option}}));
    service.stop();
    EXPECT_EQ(keyboardTap.tapCount(), 0u);
}

// A launch combination the window manager holds is named once, with what it would do, however
// often the keys are grabbed again.
TEST_F(KeyboardEventTapServiceTest, ALaunchKeyAnotherProgramHoldsIsNamedOnce)
{
    Testing::CapturedLogMessages log(lcAppSwitch());
    QStringList posted;
    const Subscription observer = notifications.observe(shortcutHeldNotification, [&](const Notification &n) {
        posted << n.userInfo.value(QStringLiteral("message")).toString();
    });
    // Option+Tab is the launch key for switching within the current application. Neither binding
    // change below touches it, so it is found held each time the keys are grabbed.
    keyboardTap.setHeldElsewhere({{tab, Flag::option}});
    preferences.setShortcut(std::nullopt, ShortcutCommand::switchApplicationReverse);
    scheduler.runUntilIdle();
    preferences.setShortcut(ShortcutDefinition{keyA, Flag::control}, ShortcutCommand::switchWindows);
    scheduler.runUntilIdle();
    // Has to be a fatal check, because the lines after it read the first warning.
    ASSERT_EQ(log.warnings.size(), 1) << log.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.warnings[0],
              heldShortcutMessage(ShortcutDefinition{tab, Flag::option}.displayString(nullptr),
                                  title(ShortcutCommand::switchApplication)));
    // Checks the wording itself, since the expectation above is built with the same helper and
    // would follow any change to it.
    EXPECT_TRUE(log.warnings[0].startsWith(QStringLiteral("The shortcut Alt+"))) << log.warnings[0].toStdString();
    EXPECT_EQ(posted, log.warnings) << "the user is told once, in the log's words";
}

TEST_F(KeyboardEventTapServiceTest, ARefusedTapLeavesTheServiceWithoutOne)
{
    service.stop();
    keyboardTap.setRefusesTaps(true);
    service.start();
    EXPECT_FALSE(service.hasTap());
    // With no tap installed, nothing can swallow the key, so even a launch combination passes.
    EXPECT_TRUE(keyboardTap.post(keyDown, {tab, Flag::command}));
    keyboardTap.setRefusesTaps(false);
    // A refusal is not remembered: the next start() asks for a tap again.
    service.start();
    EXPECT_TRUE(service.hasTap());
}

// --- Mission Control ---------------------------------------------------------------------------

struct MissionControlCase {
    const char *name;
    CommandShortcuts bindings; // replaces the Mission Control bindings
    std::uint16_t keyCode;
    std::uint64_t flags;
    // Whether a window thumbnail lies under the pointer.
    bool thumbnail;
    // The value given to the Mission Control setting.
    bool enabled;
    // The expected answer for the key down; the key up passes in every case.
    bool passes;
    // The window commands expected once the scheduler has run; empty in the cases where the key
    // passes.
    std::vector<QString> commands;
};

TEST_F(KeyboardEventTapServiceTest, MissionControlKeysActOnTheThumbnailUnderThePointer)
{
    using enum ShortcutCommand;
    // The 12 used for quit is the same code as keyQ.
    const CommandShortcuts standard{{missionControlClose, {keyW, Flag::command}},
                                    {missionControlMinimize, {keyM, Flag::command}},
                                    {missionControlQuit, {12, Flag::command}}};
    // The shared-key cases write quit first and close last, and close still wins. Priority
    // therefore comes from the commands, close before minimize before quit, and not from the order
    // in which the bindings are written.
    const std::vector<MissionControlCase> cases{
        {"close", standard, keyW, Flag::command, true, true, false, {"close"}},
        {"minimize", standard, keyM, Flag::command, true, true, false, {"minimize"}},
        {"quit", standard, 12, Flag::command, true, true, false, {"quit"}},
        {"Caps Lock and other bits do not matter",
         standard,
         keyW,
         Flag::command | Flag::capsLock | Flag::numericPad,
         true,
         true,
         false,
         {"close"}},
        {"an extra modifier passes", standard, keyW, Flag::command | Flag::shift, true, true, true, {}},
        {"no thumbnail passes", standard, keyW, Flag::command, false, true, true, {}},
        {"switched off passes", standard, keyW, Flag::command, true, false, true, {}},
        {"close wins a shared key",
         {{missionControlQuit, {keyW, Flag::command}},
          {missionControlMinimize, {keyW, Flag::command}},
          {missionControlClose, {keyW, Flag::command}}},
         keyW,
         Flag::command,
         true,
         true,
         false,
         {"close"}},
        {"then minimize",
         {{missionControlQuit, {keyW, Flag::command}}, {missionControlMinimize, {keyW, Flag::command}}},
         keyW,
         Flag::command,
         true,
         true,
         false,
         {"minimize"}},
        {"unbound passes", {}, keyW, Flag::command, true, true, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the current table to keep the switcher's bindings. The Mission Control
        // entries must be erased first: insert() does not overwrite a key that is present, and the
        // unbound case would otherwise keep its old binding.
        CommandShortcuts bindings = preferences.commandShortcuts.value();
        for (const auto command : missionControlCommands)
            bindings.erase(command);
        bindings.insert(c.bindings.begin(), c.bindings.end());
        preferences.commandShortcuts = bindings;
        preferences.missionControlEnabled = c.enabled;
        dockHitTester.thumbnail = c.thumbnail ? std::optional(hoveredWindow()) : std::nullopt;
        windowCommands.clear();
        events.clear();
        used.clear();

        EXPECT_EQ(post(keyDown, c.keyCode, c.flags), c.passes);
        EXPECT_TRUE(post(keyUp, c.keyCode, c.flags)) << "the key up is never swallowed";
        EXPECT_TRUE(windowCommands.empty()) << "commands run later";
        scheduler.runUntilIdle();
        EXPECT_EQ(windowCommands, c.commands);
        // A command that ran must have looked at the pointer's position and must leave exactly one
        // use and one diagnostic event.
        if (!c.commands.empty()) {
            EXPECT_EQ(dockHitTester.queriedAt, (Point{300, 200}));
            EXPECT_EQ(used, std::vector<ProductFeature>{ProductFeature::missionControl});
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, "mission_control_action");
            EXPECT_EQ(events[0].details,
                      (QMap<QString, QString>{
                          {"action", c.commands[0]}, {"app", "org.example.editor"}, {"window_id", "42"}}));
        }
    }
}

TEST_F(KeyboardEventTapServiceTest, AFailedCloseFallsBackToTheThumbnailsCloseControlAndNamesWithoutIdentifiers)
{
    WindowDescriptor window = hoveredWindow();
    window.bundleIdentifier.reset();
    window.windowID.reset();
    dockHitTester.thumbnail = window;
    // The close command is still called but reports failure, which is what triggers the fallback.
    windowCommandsSucceed = false;
    EXPECT_FALSE(post(keyDown, keyW, Flag::command));
    scheduler.runUntilIdle();
    // The fallback presses the thumbnail's own close control at the pointer's position.
    EXPECT_EQ(dockHitTester.pressedAt, std::vector<Point>{(Point{300, 200})});
    ASSERT_EQ(events.size(), 1u);
    // Without a bundle identifier the application name is reported, and without a window number
    // the word "unknown".
    EXPECT_EQ(events[0].details["app"], "Editor");
    EXPECT_EQ(events[0].details["window_id"], "unknown");

    // Minimize and quit have no fallback.
    EXPECT_FALSE(post(keyDown, keyM, Flag::command));
    scheduler.runUntilIdle();
    // Still one press, the one from the close above, so the failed minimize added none.
    EXPECT_EQ(dockHitTester.pressedAt.size(), 1u);
}

TEST_F(KeyboardEventTapServiceTest, AKeyTheSwitcherTakesIsNeverAMissionControlKey)
{
    CommandShortcuts bindings = preferences.commandShortcuts.value();
    // Binds closing to the switcher's own launch combination. A thumbnail is set as well, so the
    // key would act on it if the switcher did not come first.
    bindings[ShortcutCommand::missionControlClose] = {tab, Flag::command};
    preferences.commandShortcuts = bindings;
    dockHitTester.thumbnail = hoveredWindow();
    openSwitcher();
    scheduler.runUntilIdle();
    // The hit tester was not even asked, so the switcher's claim on the key is settled before any
    // thumbnail lookup.
    EXPECT_EQ(dockHitTester.queries, 0);
    EXPECT_TRUE(windowCommands.empty());
}

TEST_F(KeyboardEventTapServiceTest, AQueuedMissionControlCommandIsDroppedByEveryReset)
{
    const std::vector<std::pair<const char *, std::function<void()>>> cases{
        {"stop", [this] { service.stop(); }},
        {"suspension", [this] { service.setShortcutCaptureActive(true); }},
        {"remote switch",
         [this] { service.setFeatureAvailability(ProductFeatureAvailability{{ProductFeature::missionControl}}); }},
        {"setting", [this] { preferences.missionControlEnabled = false; }},
    };
    dockHitTester.thumbnail = hoveredWindow();
    for (const auto &[name, reset] : cases) {
        SCOPED_TRACE(name);
        // These four lines undo whichever reset the previous round applied: suspension, remote
        // switch, setting or stop.
        service.setShortcutCaptureActive(false);
        service.setFeatureAvailability({});
        preferences.missionControlEnabled = true;
        service.start();
        // The swallowed key shows that a command has been accepted and is waiting when the reset
        // comes.
        ASSERT_FALSE(post(keyDown, keyW, Flag::command));
        reset();
        scheduler.runUntilIdle();
        // Neither list is cleared between rounds, so a command that slipped through in one round
        // would also fail the later ones.
        EXPECT_TRUE(windowCommands.empty());
        EXPECT_TRUE(used.empty());
    }
}

} // namespace
