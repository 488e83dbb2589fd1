/*
 * Checks the service that registers window actions as global hot keys and runs the action when its
 * key is pressed. A pass numbers the bound actions from 1 in action order, registers those that
 * are available, and keeps a map from id to action. A press is queued on the scheduler and runs on
 * a later turn, provided its registration is still current. Starting, ending a shortcut capture, a
 * changed binding or a changed feature availability leads to a new pass, so the tests drive the
 * virtual scheduler by hand to place presses before or after it.
 */
#include "Features/Shortcuts/HeldShortcutMessage.h"
#include "Features/Shortcuts/HotKeyService.h"

#include "Platform/Sim/SimHotKeys.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/Logging.h"
#include "support/CapturedLogMessages.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace Vorazar {
namespace {

using enum WindowAction;
namespace Flag = ModifierFlag;
namespace Mask = Platform::HotKeyModifier;

constexpr std::uint16_t leftArrow = 123;
constexpr std::uint16_t rightArrow = 124;
constexpr std::uint16_t upArrow = 126;
constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t keyG = 5;
// Bindings hold modifiers as 64-bit flags, while the platform takes a 32-bit mask. These two
// constants are the same combination in both forms: the first goes into bind(), the second into
// hotKeys.press() and the expected registrations.
constexpr std::uint64_t controlOption = Flag::control | Flag::option;
constexpr std::uint32_t controlOptionMask = Mask::control | Mask::option;

// What one registration asked of the platform.
struct Registered {
    std::uint32_t id;
    std::uint32_t keyCode;
    std::uint32_t modifiers;
    bool operator==(const Registered &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. std::hex
// stays set on a stream, so std::dec restores it before anything else is printed.
void PrintTo(const Registered &r, std::ostream *os)
{
    *os << "{id " << r.id << ", key " << r.keyCode << ", mask 0x" << std::hex << r.modifiers << std::dec << "}";
}

class HotKeyServiceTest : public ::testing::Test {
protected:
    // Fixes the two preferences that change what a press does: the master switch must be on, and
    // split cycling off, or leftHalf would run as cycleLeftSplit. Tests that need other values set
    // them themselves.
    HotKeyServiceTest()
    {
        preferences.masterEnabled = true;
        preferences.cycleSplitWidthsWithArrowShortcuts = false;
        service.setFeatureUsageHandler([this](ProductFeature feature) { used.push_back(feature); });
    }

    // Replaces the bindings without a notification, as a store loaded with them would hold.
    void bind(WindowActionShortcuts bindings) { preferences.shortcuts = std::move(bindings); }

    // Lists the live registrations in the order the platform took them, and checks on the way that
    // each carries the service's signature.
    std::vector<Registered> registered() const
    {
        std::vector<Registered> result;
        for (const auto &r : hotKeys.registrations()) {
            EXPECT_EQ(r.identity.signature, 0x5152564Cu);
            result.push_back({r.identity.id, r.keyCode, r.modifiers});
        }
        return result;
    }

    // Presses a combination and lets the deferred work run; true when the key was registered.
    bool pressAndRun(std::uint32_t keyCode, std::uint32_t mask)
    {
        const bool delivered = hotKeys.press(keyCode, mask);
        scheduler.runDue();
        return delivered;
    }

    // Order matters here: the service keeps using the objects above it and its callbacks write to
    // performed and used. Declared last, it is built after them and destroyed before them, while
    // its destructor can still release its keys.
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimHotKeys hotKeys;
    VirtualScheduler scheduler;
    std::vector<WindowAction> performed;
    std::vector<ProductFeature> used;
    HotKeyService service{preferences, notifications, hotKeys, scheduler,
                          [this](WindowAction action) { performed.push_back(action); }};
};

TEST(HotKeyServicePolicy, modifierFlagsBecomeTheFourHotKeyBits)
{
    struct Case {
        std::uint64_t flags;
        std::uint32_t mask;
    };
    // The row with all four flags compares against a literal, so it also pins the bits of the
    // combined mask and not just the agreement of the named constants.
    const Case cases[] = {
        {Flag::command, Mask::command},
        {Flag::option, Mask::option},
        {Flag::control, Mask::control},
        {Flag::shift, Mask::shift},
        {Flag::command | Flag::option | Flag::control | Flag::shift, 0x1B00},
        // Caps Lock, Function, the numeric pad and Help never reach the mask.
        {Flag::capsLock | Flag::function | Flag::numericPad | Flag::help, 0},
        {Flag::capsLock | Flag::function | controlOption, controlOptionMask},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(HotKeyService::hotKeyModifiers(c.flags), c.mask);
    }
}

TEST(HotKeyServicePolicy, tilingsBelongToTilingEverythingElseToLayouts)
{
    // Walks through all actions, not a sample. A tiling action added later has to be listed here
    // too, or the test expects it to count as a layout.
    for (const WindowAction action : allWindowActions) {
        SCOPED_TRACE(toString(action).toStdString());
        const bool tiling = action == tileColumns || action == tileRows || action == tileGrid || action == tileMainLeft
            || action == tileMainRight;
        EXPECT_EQ(HotKeyService::feature(action), tiling ? ProductFeature::tiling : ProductFeature::layouts);
    }
}

TEST_F(HotKeyServiceTest, registrationTable)
{
    struct Case {
        const char *name;
        WindowActionShortcuts bindings;
        QSet<ProductFeature> disabled;
        std::set<std::pair<std::uint32_t, std::uint32_t>> refused;
        std::vector<Registered> expected;
        std::map<std::uint32_t, WindowAction> actions;
    };
    // Ids belong to bound actions, not to successful registrations. In the second row leftHalf,
    // tileGrid and nextDisplay get 1, 2 and 3; with tiling off, id 2 is skipped and nextDisplay
    // still has 3. Ids also ignore the order in which bindings are written: in the first row
    // topHalf comes first but gets 2.
    const Case cases[] = {
        {"ids are ordinals among the bound actions; unbound rightHalf takes none",
         {{topHalf, {upArrow, controlOption}}, {leftHalf, {leftArrow, controlOption}}},
         {},
         {},
         {{1, leftArrow, controlOptionMask}, {2, upArrow, controlOptionMask}},
         {{1, leftHalf}, {2, topHalf}}},
        {"a switched-off tiling still consumes its id",
         {{leftHalf, {leftArrow, controlOption}},
          {tileGrid, {keyG, controlOption}},
          {nextDisplay, {rightArrow, controlOption | Flag::command}}},
         {ProductFeature::tiling},
         {},
         {{1, leftArrow, controlOptionMask}, {3, rightArrow, controlOptionMask | Mask::command}},
         {{1, leftHalf}, {3, nextDisplay}}},
        {"layouts switched off leave only the tilings",
         {{leftHalf, {leftArrow, controlOption}},
          {hideAll, {returnKey, controlOption}},
          {tileColumns, {keyG, controlOption}}},
         {ProductFeature::layouts},
         {},
         {{2, keyG, controlOptionMask}},
         {{2, tileColumns}}},
        {"a refused combination is left out and keeps its id",
         {{leftHalf, {leftArrow, controlOption}}, {rightHalf, {rightArrow, controlOption}}},
         {},
         {{leftArrow, controlOptionMask}},
         {{2, rightArrow, controlOptionMask}},
         {{2, rightHalf}}},
        {"only the four modifiers are registered",
         {{maximize, {returnKey, controlOption | Flag::capsLock | Flag::function | Flag::numericPad}}},
         {},
         {},
         {{1, returnKey, controlOptionMask}},
         {{1, maximize}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One service serves all rows, so it is stopped before anything changes. Bindings,
        // refusals and availability are then in place before start() makes a single pass over
        // them.
        service.stop();
        for (const auto &[key, mask] : c.refused)
            hotKeys.refuse(key, mask);
        bind(c.bindings);
        service.setFeatureAvailability({c.disabled});
        service.start();
        EXPECT_EQ(registered(), c.expected);
        EXPECT_EQ(service.actionsByID(), c.actions);
        // Lifts the row's refusals again, so they do not carry over into the rows after it.
        for (const auto &[key, mask] : c.refused)
            hotKeys.allow(key, mask);
    }
}

TEST_F(HotKeyServiceTest, aRefusedCombinationWarnsOnceNamingTheActionAndIsListedUntilFreed)
{
    Testing::CapturedLogMessages log(lcWindowing());
    QStringList posted;
    const Subscription observer = notifications.observe(shortcutHeldNotification, [&](const Notification &n) {
        posted << n.userInfo.value(QStringLiteral("message")).toString();
    });
    // The refusal has to be in place before start(), since the first pass is what meets it and
    // warns.
    hotKeys.refuse(leftArrow, controlOptionMask);
    bind({{leftHalf, {leftArrow, controlOption}}, {rightHalf, {rightArrow, controlOption}}});
    service.start();
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_EQ(posted, log.warnings) << "the user is told what the log says";
    // The warning must name both the combination, as the user would read it, and the quoted title
    // of the action, so that it is clear which binding to change.
    const QString display = ShortcutDefinition{leftArrow, controlOption}.displayString(nullptr);
    EXPECT_TRUE(log.warnings.front().contains(display)) << log.warnings.front().toStdString();
    EXPECT_TRUE(log.warnings.front().contains(QStringLiteral("\"%1\"").arg(title(leftHalf))))
        << log.warnings.front().toStdString();
    EXPECT_EQ(service.refusedShortcuts(),
              (std::map<WindowAction, ShortcutDefinition>{{leftHalf, {leftArrow, controlOption}}}));

    // Every later pass still meets the refusal; the log hears of it once.
    service.setShortcutCaptureActive(true);
    service.setShortcutCaptureActive(false);
    preferences.setShortcut(ShortcutDefinition{upArrow, controlOption}, topHalf);
    scheduler.runDue();
    EXPECT_EQ(log.warnings.size(), 1);
    EXPECT_EQ(service.refusedShortcuts().size(), 1u);

    // The window manager lets go: the next pass registers it and the list empties.
    hotKeys.allow(leftArrow, controlOptionMask);
    service.setShortcutCaptureActive(true);
    service.setShortcutCaptureActive(false);
    EXPECT_TRUE(service.refusedShortcuts().empty());
    EXPECT_TRUE(pressAndRun(leftArrow, controlOptionMask));
    EXPECT_EQ(performed, std::vector{leftHalf});
    EXPECT_EQ(log.warnings.size(), 1);
    EXPECT_EQ(posted.size(), 1);
}

// A refused combination is tried again while the service runs, so a holder that lets go (another
// copy killed) hands it over without a pass: it takes the id it kept, and a press of another key
// waiting to run still runs.
TEST_F(HotKeyServiceTest, aRefusedCombinationIsTakenSoonAfterItsHolderLetsGo)
{
    Testing::CapturedLogMessages log(lcWindowing());
    hotKeys.refuse(leftArrow, controlOptionMask);
    bind({{leftHalf, {leftArrow, controlOption}}, {rightHalf, {rightArrow, controlOption}}});
    service.start();
    // The waits double: with one retry interval as the unit, tries fall at 1, 3 and 7. Advancing
    // by 3 covers two failed tries, and the further 4 below lands exactly on the third.
    scheduler.advance(3 * HotKeyService::refusedRetrySeconds);
    EXPECT_EQ(service.refusedShortcuts().size(), 1u) << "still held";

    hotKeys.allow(leftArrow, controlOptionMask);
    // This press is still queued when the retry takes leftHalf. The retry adds one registration
    // and leaves the others alone, so the press must survive, unlike one queued behind a full
    // pass.
    ASSERT_TRUE(hotKeys.press(rightArrow, controlOptionMask));
    scheduler.advance(4 * HotKeyService::refusedRetrySeconds); // the third try waits twice the second
    EXPECT_EQ(performed, std::vector{rightHalf});
    EXPECT_TRUE(service.refusedShortcuts().empty());
    // leftHalf comes second because it was registered later, but it holds id 1, reserved for it by
    // the pass that was refused.
    EXPECT_EQ(registered(),
              (std::vector<Registered>{{2, rightArrow, controlOptionMask}, {1, leftArrow, controlOptionMask}}));
    EXPECT_TRUE(pressAndRun(leftArrow, controlOptionMask));
    EXPECT_EQ(performed, (std::vector{rightHalf, leftHalf}));
    EXPECT_EQ(log.warnings.size(), 1);

    // Stopped, nothing is tried.
    service.stop();
    // Sets up a pending retry and then stops the service. The key is free again afterwards, so any
    // call counted later could come only from a retry that outlived stop().
    hotKeys.refuse(leftArrow, controlOptionMask);
    service.start();
    service.stop();
    hotKeys.allow(leftArrow, controlOptionMask);
    const int calls = hotKeys.registerCalls();
    scheduler.advance(3 * HotKeyService::refusedRetrySeconds);
    EXPECT_EQ(hotKeys.registerCalls(), calls);
}

// Refuses every registration with the scripted error, or takes it once there is none; counts the
// tries.
class ScriptedHotKeys final : public Platform::HotKeys {
public:
    std::optional<Platform::HotKeyHandlerReference> installHandler(Handler) override
    {
        return Platform::HotKeyHandlerReference{1};
    }
    void removeHandler(Platform::HotKeyHandlerReference) override {}
    std::expected<Platform::HotKeyReference, Platform::HotKeyError> registerHotKey(std::uint32_t, std::uint32_t,
                                                                                   Platform::HotKeyIdentity) override
    {
        ++tries;
        if (refusal)
            return std::unexpected(*refusal);
        return Platform::HotKeyReference{std::uint64_t(tries)};
    }
    void unregisterHotKey(Platform::HotKeyReference) override {}

    std::optional<Platform::HotKeyError> refusal;
    int tries = 0;
};

// Only a combination another program holds is tried again, at 2 s, then at doubling delays up to
// a minute, and taken at the first try after its holder lets go. Waiting clears no other refusal.
TEST_F(HotKeyServiceTest, onlyAHeldCombinationIsTriedAgainAtDoublingDelays)
{
    struct Case {
        Platform::HotKeyError refusal;
        std::vector<double> triesAt; // seconds after the pass
    };
    // Times add up from waits of 2, 4, 8, 16 and 32 seconds: 2, 6, 14, 30, 62. The next wait would
    // be 64 but is capped at 60, giving 122 and 182. The other two errors expect no retry at all.
    const Case cases[] = {
        {Platform::HotKeyError::hotKeyExists, {2, 6, 14, 30, 62, 122, 182}},
        {Platform::HotKeyError::invalidKey, {}},
        {Platform::HotKeyError::unavailable, {}},
    };
    bind({{leftHalf, {leftArrow, controlOption}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(Platform::description(c.refusal).toStdString());
        ScriptedHotKeys scripted;
        scripted.refusal = c.refusal;
        VirtualScheduler clock;
        // Uses its own clock and its own platform, so the fixture's service, which is never
        // started here, adds no tries.
        HotKeyService refused(preferences, notifications, scripted, clock, [](WindowAction) {});
        refused.start();
        ASSERT_EQ(scripted.tries, 1);
        double now = 0;
        for (const double at : c.triesAt) {
            const int before = scripted.tries;
            // Checks both sides of each due time. For the try at 6 s, with the last at 2 s, the
            // clock moves 3.5 s and nothing may happen, then 0.5 s and exactly one try must.
            clock.advance(at - now - 0.5);
            EXPECT_EQ(scripted.tries, before) << "tried before " << at << " s";
            clock.advance(0.5);
            EXPECT_EQ(scripted.tries, before + 1) << "not tried at " << at << " s";
            now = at;
        }
        // The waits have reached the cap by now, so ten more minutes bring ten more tries. The
        // first registration and the tries in the table are subtracted: 18 - 1 - 7 = 10 for a held
        // key, 1 - 1 - 0 = 0 for the others.
        clock.advance(10 * HotKeyService::refusedRetryLimitSeconds);
        const int tries = scripted.tries;
        EXPECT_EQ(tries - 1 - int(c.triesAt.size()), c.triesAt.empty() ? 0 : 10) << "a minute apart at most";
        EXPECT_EQ(refused.refusedShortcuts().size(), 1u);

        // Let go of, a held combination is taken at the next try, and nothing is tried after.
        scripted.refusal.reset();
        // One capped wait is long enough to include the next try, wherever the schedule stands.
        // The errors that are not retried stay listed as refused even though the platform would
        // now accept the key.
        clock.advance(HotKeyService::refusedRetryLimitSeconds);
        EXPECT_EQ(refused.refusedShortcuts().empty(), !c.triesAt.empty());
        EXPECT_EQ(refused.actionsByID().size(), c.triesAt.empty() ? 0u : 1u);
        const int afterTaken = scripted.tries;
        clock.advance(10 * HotKeyService::refusedRetryLimitSeconds);
        EXPECT_EQ(scripted.tries, afterTaken);
    }
}

TEST_F(HotKeyServiceTest, theDefaultBindingsTakeOneIdEachInDeclarationOrder)
{
    service.start();
    // The store starts from empty user defaults and so holds the default bindings. Walking the
    // same container while counting up from 1 gives the id each action must have.
    const WindowActionShortcuts &defaults = PreferencesStore::defaultShortcuts();
    ASSERT_EQ(hotKeys.registrations().size(), defaults.size());
    std::uint32_t id = 1;
    for (const auto &[action, binding] : defaults) {
        SCOPED_TRACE(toString(action).toStdString());
        EXPECT_EQ(service.actionsByID().at(id), action);
        ++id;
    }
}

TEST_F(HotKeyServiceTest, aPressRunsOnALaterTurnAndReportsItsFeature)
{
    bind({{leftHalf, {leftArrow, controlOption}}, {tileGrid, {keyG, controlOption}}});
    service.start();

    // Calls press() directly instead of pressAndRun(), to look at the state between delivery and
    // the scheduler's turn.
    ASSERT_TRUE(hotKeys.press(leftArrow, controlOptionMask));
    EXPECT_TRUE(performed.empty()) << "the handler must not act inside the platform's callback";
    scheduler.runDue();
    ASSERT_TRUE(pressAndRun(keyG, controlOptionMask));
    EXPECT_EQ(performed, (std::vector{leftHalf, tileGrid}));
    EXPECT_EQ(used, (std::vector{ProductFeature::layouts, ProductFeature::tiling}));
}

TEST_F(HotKeyServiceTest, splitCyclingMapsOnlyTheHalvesAndStillReportsLayouts)
{
    struct Case {
        WindowAction bound;
        bool cycling;
        WindowAction performed;
    };
    // Cycling replaces just leftHalf and rightHalf; topHalf runs as itself even with the option
    // on. The feature reported is layouts in each row.
    const Case cases[] = {
        {leftHalf, true, cycleLeftSplit}, {rightHalf, true, cycleRightSplit}, {topHalf, true, topHalf},
        {leftHalf, false, leftHalf},      {rightHalf, false, rightHalf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.bound).toStdString() + (c.cycling ? " cycling" : ""));
        service.stop();
        bind({{c.bound, {leftArrow, controlOption}}});
        preferences.cycleSplitWidthsWithArrowShortcuts = c.cycling;
        service.start();
        performed.clear();
        used.clear();
        ASSERT_TRUE(pressAndRun(leftArrow, controlOptionMask));
        EXPECT_EQ(performed, std::vector{c.performed});
        EXPECT_EQ(used, std::vector{ProductFeature::layouts});
    }
}

TEST_F(HotKeyServiceTest, theMasterSwitchGatesPressesButKeepsTheKeys)
{
    bind({{leftHalf, {leftArrow, controlOption}}});
    service.start();
    // The switch is read when a press is handled, not when keys are registered. The press is
    // therefore still delivered and swallowed, but neither an action nor a feature use follows,
    // and switching back on needs no new pass.
    preferences.masterEnabled = false;
    EXPECT_TRUE(pressAndRun(leftArrow, controlOptionMask));
    EXPECT_TRUE(performed.empty());
    EXPECT_TRUE(used.empty());
    EXPECT_EQ(hotKeys.registrations().size(), 1u);

    preferences.masterEnabled = true;
    EXPECT_TRUE(pressAndRun(leftArrow, controlOptionMask));
    EXPECT_EQ(performed, std::vector{leftHalf});
}

TEST_F(HotKeyServiceTest, shortcutCaptureReleasesTheKeysAndResumingTakesThemBack)
{
    bind({{leftHalf, {leftArrow, controlOption}}});
    service.start();

    service.setShortcutCaptureActive(true);
    EXPECT_TRUE(service.isSuspended());
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_FALSE(pressAndRun(leftArrow, controlOptionMask));
    // Calls the handler directly, past the platform that no longer holds the key, to show that a
    // suspended service ignores an id even when one reaches it.
    service.handleHotKey(1);
    EXPECT_TRUE(performed.empty());

    // There is one binding, so a pass costs one registration call. Exactly one more call after two
    // resumes proves that the second made no pass.
    const int calls = hotKeys.registerCalls();
    service.setShortcutCaptureActive(false);
    service.setShortcutCaptureActive(false); // a repeat does nothing
    EXPECT_EQ(hotKeys.registerCalls(), calls + 1);
    EXPECT_TRUE(pressAndRun(leftArrow, controlOptionMask));
    EXPECT_EQ(performed, std::vector{leftHalf});
}

TEST_F(HotKeyServiceTest, aPressDoesNothingWhenCaptureBeginsBeforeItRuns)
{
    bind({{leftHalf, {leftArrow, controlOption}}});
    service.start();
    ASSERT_TRUE(hotKeys.press(leftArrow, controlOptionMask));
    // The capture has ended by the time the press runs, and leftHalf has id 1 again. Neither the
    // suspended state nor the id would stop the press; it is dropped because its registration is
    // gone.
    service.setShortcutCaptureActive(true);
    service.setShortcutCaptureActive(false);
    scheduler.runDue();
    EXPECT_TRUE(performed.empty());
}

// Ids follow the bound ordinal, so removing leftHalf moves topHalf onto rightHalf's id 2. A press
// of rightHalf that waited behind that pass must not perform topHalf.
TEST_F(HotKeyServiceTest, aPressQueuedBehindAReRegistrationPerformsNothing)
{
    bind({{leftHalf, {leftArrow, controlOption}},
          {rightHalf, {rightArrow, controlOption}},
          {topHalf, {upArrow, controlOption}}});
    service.start();

    // The order of these lines is the point: the pass is queued first and the press second, so
    // runDue() renumbers the actions before the press is looked at.
    preferences.setShortcut(std::nullopt, leftHalf); // posts; the pass runs on a later turn
    ASSERT_TRUE(hotKeys.press(rightArrow, controlOptionMask));
    scheduler.runDue();
    EXPECT_EQ(service.actionsByID(), (std::map<std::uint32_t, WindowAction>{{1, rightHalf}, {2, topHalf}}));
    EXPECT_TRUE(performed.empty());

    EXPECT_TRUE(pressAndRun(rightArrow, controlOptionMask));
    EXPECT_EQ(performed, std::vector{rightHalf});
}

TEST_F(HotKeyServiceTest, onlyItsOwnStoresNotificationRegistersAgain)
{
    bind({{leftHalf, {leftArrow, controlOption}}});
    service.start();
    const int calls = hotKeys.registerCalls();

    // Any address other than the store's will do as a foreign sender. The second post has the
    // right sender but the wrong name, so both parts of the filter are tested.
    const int otherStore = 0;
    notifications.post(PreferencesStore::shortcutsDidChangeNotification, &otherStore);
    notifications.post(QStringLiteral("SomethingElse"), &preferences);
    scheduler.runDue();
    EXPECT_EQ(hotKeys.registerCalls(), calls);

    preferences.setShortcut(ShortcutDefinition{rightArrow, controlOption}, rightHalf);
    EXPECT_EQ(registered().size(), 1u) << "the pass runs after the poster has finished";
    scheduler.runDue();
    EXPECT_EQ(registered(),
              (std::vector<Registered>{{1, leftArrow, controlOptionMask}, {2, rightArrow, controlOptionMask}}));
    // The pass released the one earlier registration before registering both bindings anew.
    EXPECT_EQ(hotKeys.unregisterCalls(), 1);
}

TEST_F(HotKeyServiceTest, startTwiceRegistersOnceAndStopReleasesEverything)
{
    bind({{leftHalf, {leftArrow, controlOption}}, {rightHalf, {rightArrow, controlOption}}});
    service.start();
    service.start();
    // Two calls for two bindings: the second start() makes no pass and installs no further
    // handler.
    EXPECT_EQ(hotKeys.registerCalls(), 2);
    EXPECT_EQ(hotKeys.handlerCount(), 1u);

    ASSERT_TRUE(hotKeys.press(leftArrow, controlOptionMask)); // queued when the service stops
    service.stop();
    service.stop();
    EXPECT_FALSE(service.isStarted());
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_EQ(hotKeys.handlerCount(), 0u);
    // The binding is stored although the stopped service does not react. The next start() reads
    // it, which is why three registrations are expected there.
    preferences.setShortcut(ShortcutDefinition{upArrow, controlOption}, topHalf);
    scheduler.runDue();
    EXPECT_TRUE(hotKeys.registrations().empty()) << "a stopped service follows no notification";
    EXPECT_TRUE(performed.empty());

    service.start();
    EXPECT_EQ(hotKeys.handlerCount(), 1u);
    EXPECT_EQ(registered().size(), 3u);
    EXPECT_TRUE(pressAndRun(leftArrow, controlOptionMask));
    EXPECT_EQ(performed, std::vector{leftHalf});
}

TEST_F(HotKeyServiceTest, aFailedHandlerInstallationIsRetriedByTheNextStart)
{
    bind({{leftHalf, {leftArrow, controlOption}}});
    // A missing handler does not keep the keys from being registered; the service counts as
    // started but hears no press. stop() has to come before the next start(), as starting a
    // running service changes nothing.
    hotKeys.setHandlerInstallationFails(true);
    service.start();
    EXPECT_EQ(hotKeys.registrations().size(), 1u);
    EXPECT_EQ(hotKeys.handlerCount(), 0u);

    hotKeys.setHandlerInstallationFails(false);
    service.stop();
    service.start();
    EXPECT_TRUE(pressAndRun(leftArrow, controlOptionMask));
    EXPECT_EQ(performed, std::vector{leftHalf});
}

TEST_F(HotKeyServiceTest, availabilityChangesRegisterAgainOnlyWhenDifferent)
{
    bind({{leftHalf, {leftArrow, controlOption}}, {tileGrid, {keyG, controlOption}}});
    // Availability set before start() is remembered and applied by the first pass, so tileGrid is
    // left out from the beginning.
    service.setFeatureAvailability({{ProductFeature::tiling}}); // stopped: stored, nothing registered
    EXPECT_EQ(hotKeys.registerCalls(), 0);
    service.start();
    EXPECT_EQ(registered(), (std::vector<Registered>{{1, leftArrow, controlOptionMask}}));

    const int calls = hotKeys.registerCalls();
    service.setFeatureAvailability({{ProductFeature::tiling}});
    EXPECT_EQ(hotKeys.registerCalls(), calls);
    // An empty set makes tiling available again, and the running service registers at once,
    // without waiting for the scheduler. tileGrid takes id 2, which was kept for it.
    service.setFeatureAvailability({});
    EXPECT_EQ(registered(), (std::vector<Registered>{{1, leftArrow, controlOptionMask}, {2, keyG, controlOptionMask}}));
}

TEST_F(HotKeyServiceTest, eventsNotOfThisRegistrationAreIgnored)
{
    bind({{leftHalf, {leftArrow, controlOption}}});
    service.start();
    const SimHotKeys::Registration current = hotKeys.registrations().front();

    struct Case {
        const char *name;
        Platform::HotKeyEvent event;
    };
    // An event counts only if signature, id and reference all match. Each row gets one of them
    // wrong and keeps the other two valid.
    const Case cases[] = {
        {"another signature", {{0x41424344, current.identity.id}, current.reference}},
        {"an id never registered", {{HotKeyService::signature, 7}, current.reference}},
        {"a reference of another registration", {{HotKeyService::signature, 1}, {current.reference.value + 100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hotKeys.deliver(c.event);
        scheduler.runDue();
        EXPECT_TRUE(performed.empty());
    }
    hotKeys.deliver({current.identity, current.reference});
    scheduler.runDue();
    EXPECT_EQ(performed, std::vector{leftHalf});

    // After another pass the same id names a new registration; the old one is stale.
    service.setShortcutCaptureActive(true);
    service.setShortcutCaptureActive(false);
    performed.clear();
    hotKeys.deliver({current.identity, current.reference});
    scheduler.runDue();
    EXPECT_TRUE(performed.empty());
}

TEST_F(HotKeyServiceTest, aPressPendingWhenTheServiceIsDestroyedDoesNothing)
{
    bind({{leftHalf, {leftArrow, controlOption}}});
    int calls = 0;
    {
        // A service with a shorter life than the scheduler. The queued press outlives it and must
        // not touch the destroyed object when runDue() reaches it; the destructor also releases
        // the key.
        HotKeyService local(preferences, notifications, hotKeys, scheduler, [&calls](WindowAction) { ++calls; });
        service.stop();
        local.start();
        ASSERT_TRUE(hotKeys.press(leftArrow, controlOptionMask));
    }
    EXPECT_TRUE(hotKeys.registrations().empty());
    scheduler.runDue();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace Vorazar
