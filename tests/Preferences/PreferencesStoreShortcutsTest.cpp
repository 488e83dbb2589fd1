/*
 * Shortcut bindings live in two tables, one for window actions and one for commands, each stored
 * beside a list of the names already known. The tests cover both directions: changing bindings on
 * a fresh store, with the collisions, the notification and the undo that follow, and loading
 * seeded tables through launch(). The known lists decide what a missing binding means on load: a
 * known name was cleared by the user and stays unbound, an unknown one is new and gets its default
 * if the combination is free. Seeds must therefore be in place before launch(), as the store reads
 * them while it is constructed.
 */
#include "PreferencesStoreFixture.h"

#include "Features/Shortcuts/ShortcutJson.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Shared/NotificationCenter.h"

#include <gtest/gtest.h>

namespace Vorazar::Testing {
namespace {

using enum WindowAction;
using C = ShortcutCommand;
namespace Flag = ModifierFlag;

// Turns actions into their stored names, so expected lists can be written as plain strings and a
// failure prints names instead of enumerators.
QStringList rawValues(const QList<WindowAction> &actions)
{
    QStringList names;
    for (const WindowAction action : actions)
        names.append(rawValue(action));
    return names;
}

QStringList rawValues(const QList<ShortcutCommand> &commands)
{
    QStringList names;
    for (const ShortcutCommand command : commands)
        names.append(rawValue(command));
    return names;
}

QByteArray table(const QList<ShortcutJson::Entry> &entries) { return ShortcutJson::encodeTable(entries); }

// Sorted, because callers compare it directly with the stored list of known commands, where order
// counts.
QStringList allCommandNames()
{
    QStringList names;
    for (const ShortcutCommand command : allShortcutCommands)
        names.append(rawValue(command));
    names.sort();
    return names;
}

// A fresh store on an in-memory domain, with the US layout, counting its notifications.
class ShortcutStore : public ::testing::Test {
protected:
    // The observer is registered after the store exists, so anything posted during construction is
    // not counted, and it is limited to this store as sender.
    ShortcutStore()
        : m_store(std::make_unique<PreferencesStore>(m_domain, m_notifications, &m_layout))
        , m_observer(m_notifications.observe(PreferencesStore::shortcutsDidChangeNotification, m_store.get(),
                                             [this](const Notification &) { ++posted; }))
    {
    }

    PreferencesStore &store() { return *m_store; }
    InMemoryUserDefaults &domain() { return m_domain; }

    // Notifications seen so far; tests reset it to 0 after their preparation, since restoring
    // defaults posts too.
    int posted = 0;

private:
    // Declaration order matters: the domain, center and layout are built before the store that is
    // given them and destroyed after it, and the observer goes first of all.
    InMemoryUserDefaults m_domain;
    NotificationCenter m_notifications;
    SimKeyboardLayout m_layout;
    std::unique_ptr<PreferencesStore> m_store;
    Subscription m_observer;
};

// Setting one binding on the default tables: what it takes from whom.
TEST_F(ShortcutStore, SettingABindingTakesItFromEveryCollidingBinding)
{
    // One change and what it must take away. The two displaced lists are compared in order, not as
    // sets.
    struct Case {
        const char *name;
        // A binding made before the measured change, for collisions that the default tables do not
        // contain.
        std::optional<std::pair<ShortcutDefinition, WindowAction>> setup;
        std::variant<WindowAction, ShortcutCommand> target;
        // Empty means the target's binding is cleared.
        std::optional<ShortcutDefinition> shortcut;
        QStringList displaced;
        QStringList displacedCommands;
    };
    // A switcher key is pressed while the modifier of a launch combination is held, so it is
    // compared with that modifier added. Key 124 alone belongs to switcherNext; an action on
    // Option or Command with 124 therefore takes it, while Control with 124 takes nothing. Once
    // switchApplication moves to Control-Tab, Control holds as well, and leftHalf on Control with
    // 123 is lost.
    const Case cases[] = {
        {"Right Arrow is pressed while the switcher is open",
         {},
         leftHalf,
         ShortcutDefinition{124, 0},
         {},
         {"switcherNext"}},
        {"Option holds the switcher open", {}, leftHalf, ShortcutDefinition{124, Flag::option}, {}, {"switcherNext"}},
        {"Command holds the switcher open", {}, leftHalf, ShortcutDefinition{124, Flag::command}, {}, {"switcherNext"}},
        {"Control holds nothing by default", {}, leftHalf, ShortcutDefinition{124, Flag::control}, {}, {}},
        {"a launch combination", {}, center, ShortcutDefinition{48, Flag::command}, {}, {"switchWindows"}},
        {"two launch combinations at once",
         {},
         center,
         ShortcutDefinition{48, Flag::command | Flag::option},
         {},
         {"switchApplication", "switchWindows"}},
        {"an action takes from every scope",
         {},
         center,
         ShortcutDefinition{12, Flag::command},
         {},
         {"missionControlQuit", "quitApp", "switcherQuit"}},
        {"an action's combination moves",
         {},
         leftHalf,
         ShortcutDefinition{124, 0xC0000 | Flag::capsLock},
         {"rightHalf"},
         {}},
        {"clearing takes nothing", {}, leftHalf, std::nullopt, {}, {}},
        {"commands of other scopes share Command-Q",
         {},
         C::switcherQuit,
         ShortcutDefinition{12, Flag::command},
         {},
         {}},
        {"Control-Tab makes Control a holding modifier",
         std::pair{ShortcutDefinition{123, Flag::control}, leftHalf},
         C::switchApplication,
         ShortcutDefinition{48, Flag::control},
         {"leftHalf"},
         {}},
        {"two switcher keys", {}, C::switcherConfirm, ShortcutDefinition{124, 0}, {}, {"switcherNext"}},
        {"a switcher key and an action's own modifiers",
         {},
         C::switcherConfirm,
         ShortcutDefinition{126, 0xC0000},
         {"maximize"},
         {}},
        {"Control-Up meets Control-Option-Up while Option holds",
         {},
         C::switcherConfirm,
         ShortcutDefinition{126, Flag::control},
         {"maximize"},
         {}},
        {"Shift is no holding modifier", {}, C::switcherConfirm, ShortcutDefinition{126, Flag::shift}, {}, {}},
        {"a switcher key against an action under Command",
         std::pair{ShortcutDefinition{36, Flag::command}, center},
         C::switcherCancel,
         ShortcutDefinition{36, 0},
         {"center"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the cases independent: bindings displaced by the previous case are back and no
        // change is pending.
        store().restoreAllShortcutDefaults();
        if (c.setup)
            store().setShortcut(c.setup->first, c.setup->second);
        // Copies, not references: the tables change below, and the undo has to be measured against
        // their earlier state.
        const WindowActionShortcuts before = store().shortcuts;
        const CommandShortcuts commandsBefore = store().commandShortcuts;
        const std::set<QString> knownBefore = store().knownCommandNames();
        // The restore and the optional setup have posted already; from here on only the measured
        // change counts.
        posted = 0;

        // The generic lambda is instantiated for each alternative of the variant, which selects
        // the setShortcut() overload for an action or for a command.
        std::visit([&](auto target) { store().setShortcut(c.shortcut, target); }, c.target);

        // One notification per change, however many bindings were displaced, and also when the
        // change only clears a binding.
        EXPECT_EQ(posted, 1);
        const auto &change = store().lastShortcutChange.value();
        ASSERT_TRUE(change);
        EXPECT_EQ(rawValues(change->displaced), c.displaced);
        EXPECT_EQ(rawValues(change->displacedCommands), c.displacedCommands);
        // The change carries both tables as they were before it, even if only one was altered; the
        // undo is checked against the same copies.
        EXPECT_EQ(change->previousShortcuts, before);
        EXPECT_EQ(change->previousCommandShortcuts, commandsBefore);
        // Being reported as displaced is not enough: the binding must be gone from its table.
        for (const WindowAction action : change->displaced)
            EXPECT_FALSE(store().shortcuts.value().contains(action));
        for (const ShortcutCommand command : change->displacedCommands)
            EXPECT_FALSE(store().commandShortcuts.value().contains(command));
        if (const auto *action = std::get_if<WindowAction>(&c.target)) {
            // A cleared action has no entry at all, rather than an entry with an empty binding.
            EXPECT_EQ(store().shortcuts.value().contains(*action), c.shortcut.has_value());
            if (c.shortcut) {
                // Actions are stored normalized: leftHalf is given 0xC0000 with Caps Lock, and the
                // Caps Lock flag must not reach the table.
                EXPECT_EQ(store().shortcuts.value().at(*action), c.shortcut->normalized());
            }
        } else {
            // Every command case sets a shortcut, so at() finds an entry here; a case that clears
            // a command would need the contains() check used for actions.
            EXPECT_EQ(store().commandShortcuts.value().at(std::get<ShortcutCommand>(c.target)), c.shortcut);
        }

        // Undo restores both tables exactly; a second undo does nothing at all.
        store().undoLastShortcutChange();
        EXPECT_EQ(store().shortcuts.value(), before);
        EXPECT_EQ(store().commandShortcuts.value(), commandsBefore);
        // The known names are part of what is undone. If they were not, a command could count as
        // known without the binding that went with it.
        EXPECT_EQ(store().knownCommandNames(), knownBefore);
        EXPECT_EQ(store().lastShortcutChange.value(), std::nullopt);
        // The change posted once and the undo once more. The second undo finds no pending change
        // and leaves the count at 2.
        EXPECT_EQ(posted, 2);
        store().undoLastShortcutChange();
        EXPECT_EQ(posted, 2);
    }
}

// Uses its own recording domain and center instead of the fixture's store, because the order of
// writes against the notification is what is measured.
TEST_F(ShortcutStore, BothTablesAreWrittenBeforeTheNotificationAndDismissWritesNothing)
{
    QStringList storedWhenPosted;
    NotificationCenter center;
    RecordingUserDefaults recording;
    PreferencesStore recorded(recording, center);
    // Takes its snapshot inside the notification, so keys written only afterwards would be missing
    // from it.
    const auto observer = center.observe(PreferencesStore::shortcutsDidChangeNotification, &recorded,
                                         [&](const Notification &) { storedWhenPosted = recording.writtenKeys(); });
    recording.writes.clear();
    recorded.setShortcut(ShortcutDefinition{0, Flag::command | Flag::control}, hideAll);
    // All four keys are written although only an action was bound, so an observer that reads the
    // domain finds both tables and both known lists up to date.
    EXPECT_EQ(storedWhenPosted,
              (QStringList{"shortcuts", "shortcutsKnownActions", "commandShortcuts", "shortcutKnownCommands"}));
    // Still 31 entries, as many as the defaults: hideAll had a binding that was replaced, and no
    // other action lost its own.
    EXPECT_EQ(ShortcutJson::decodeTable(*storedJson(recording, QStringLiteral("shortcuts")))->size(), 31);

    recording.writes.clear();
    storedWhenPosted.clear();
    // Dismissing gives up the undo and keeps the bindings, so there is nothing to store and
    // nothing to announce.
    recorded.dismissLastShortcutChange();
    EXPECT_EQ(recorded.lastShortcutChange.value(), std::nullopt);
    EXPECT_TRUE(recording.writes.isEmpty());
    EXPECT_TRUE(storedWhenPosted.isEmpty());
    // With the change dismissed nothing is pending, and the undo must not reach back to the
    // earlier tables.
    recorded.undoLastShortcutChange();
    EXPECT_TRUE(recording.writes.isEmpty());
}

TEST_F(ShortcutStore, ApplicationCommandsCompareMenuKeysOfTheLayout)
{
    // Command-keypad-1 types the same character as Command-1: the menu cannot tell them apart.
    store().setShortcut(ShortcutDefinition{18, Flag::command}, C::openSettings);
    // Key codes 18 and 83 differ, so comparing codes alone would let both bindings stand. The
    // match comes from the character each key types in the layout the fixture passes to the store.
    store().setShortcut(ShortcutDefinition{83, Flag::command}, C::searchSettings);
    EXPECT_EQ(rawValues(store().lastShortcutChange.value()->displacedCommands), QStringList{"openSettings"});
}

TEST_F(ShortcutStore, EveryPresetAppliesAndTheResetRestoresTheDefaults)
{
    // Each preset starts from the default tables, so what is expected of it does not depend on the
    // preset before.
    for (const ShortcutPreset preset : allShortcutPresets) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        store().restoreAllShortcutDefaults();
        posted = 0;
        store().applyShortcutPreset(preset);
        EXPECT_EQ(store().shortcuts.value(), PreferencesStore::presetShortcuts(preset));
        // Holds for the default commands only; bindings the user moved can be cleared by a preset,
        // as a later test shows.
        EXPECT_EQ(store().commandShortcuts.value(), defaultCommandShortcuts()); // no preset collides with them
        if (preset == ShortcutPreset::vorazar) {
            // Already in force, nothing to clear, nothing awaiting: no change at all.
            EXPECT_EQ(posted, 0);
            EXPECT_EQ(store().lastShortcutChange.value(), std::nullopt);
        } else {
            EXPECT_EQ(posted, 1);
            ASSERT_TRUE(store().lastShortcutChange.value());
            EXPECT_EQ(store().lastShortcutChange.value()->preset, preset);
            EXPECT_EQ(store().lastShortcutChange.value()->message(nullptr), title(preset) + " applied.");
            // The id tells one change from another: applying the same preset again must keep it,
            // along with the undo it offers, and must not post.
            const auto again = store().lastShortcutChange.value()->id;
            store().applyShortcutPreset(preset); // a pending change stays pending
            EXPECT_EQ(store().lastShortcutChange.value()->id, again);
            EXPECT_EQ(posted, 1);
        }

        store().restoreAllShortcutDefaults();
        // This restore posts even when it changes nothing: the Vorazar preset posted 0 times,
        // which gives 1 in all, and the others posted once, which gives 2.
        EXPECT_EQ(posted, preset == ShortcutPreset::vorazar ? 1 : 2);
        EXPECT_EQ(store().shortcuts.value(), PreferencesStore::defaultShortcuts());
        EXPECT_EQ(store().commandShortcuts.value(), defaultCommandShortcuts());
        // Unlike restoreDefaultShortcuts(), this reset leaves no change behind to undo.
        EXPECT_EQ(store().lastShortcutChange.value(), std::nullopt);
        EXPECT_EQ(storedNames(domain(), QStringLiteral("shortcutKnownCommands")), allCommandNames());
    }
}

TEST_F(ShortcutStore, RestoringTheDefaultShortcutsIsTheVorazarPresetWithUndo)
{
    store().applyShortcutPreset(ShortcutPreset::magnet);
    // Drops the first preset's change, so the one examined below can only come from the restore.
    store().dismissLastShortcutChange();
    store().restoreDefaultShortcuts();
    EXPECT_EQ(store().shortcuts.value(), PreferencesStore::defaultShortcuts());
    ASSERT_TRUE(store().lastShortcutChange.value());
    EXPECT_EQ(store().lastShortcutChange.value()->preset, ShortcutPreset::vorazar);
    EXPECT_EQ(store().lastShortcutChange.value()->message(nullptr), QStringLiteral("Vorazar Defaults applied."));
    // Goes back to the bindings in force just before the restore, although the change that
    // introduced them was dismissed.
    store().undoLastShortcutChange();
    EXPECT_EQ(store().shortcuts.value(), PreferencesStore::presetShortcuts(ShortcutPreset::magnet));
}

TEST_F(ShortcutStore, PresetsClearCommandsDirectlyOrWhileTheSwitcherIsHeldAndUndo)
{
    // A command moved onto a combination that the preset then claims for an action.
    struct Case {
        const char *name;
        ShortcutCommand command;
        ShortcutDefinition binding;
        ShortcutPreset preset;
    };
    // In the first case the preset uses the command's combination as it stands. In the second,
    // switcherNext on Control with 124 becomes Control-Option with 124 while Option holds the
    // switcher open, and it meets the preset only in that form.
    const Case cases[] = {
        {"first pass", C::missionControlMinimize, {36, Flag::option | Flag::command}, ShortcutPreset::rectangleClassic},
        {"second pass: Option holds Control-Right",
         C::switcherNext,
         {124, Flag::control},
         ShortcutPreset::rectangleRecommended},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store().restoreAllShortcutDefaults();
        store().setShortcut(c.binding, c.command);
        const WindowActionShortcuts before = store().shortcuts;
        const CommandShortcuts commandsBefore = store().commandShortcuts;
        store().applyShortcutPreset(c.preset);
        // A copy, so it stays valid whatever the store does with its pending change.
        const auto change = store().lastShortcutChange.value();
        ASSERT_TRUE(change);
        EXPECT_EQ(change->displacedCommands, QList<ShortcutCommand>{c.command});
        // A preset replaces the action table as a whole, so actions that lose their binding this
        // way are not listed as displaced.
        EXPECT_TRUE(change->displaced.isEmpty());
        EXPECT_FALSE(store().commandShortcuts.value().contains(c.command));
        // When a command was cleared, the message names it instead of saying that the preset was
        // applied.
        EXPECT_EQ(change->message(nullptr),
                  QStringLiteral("Applying the layout preset cleared the shortcut for %1.").arg(title(c.command)));
        store().undoLastShortcutChange();
        EXPECT_EQ(store().shortcuts.value(), before);
        EXPECT_EQ(store().commandShortcuts.value(), commandsBefore);
    }
}

// --- Load, on memory and on an INI file ---

TEST_P(PreferencesStoreBackends, FreshStoreBindsEveryDefaultAndPostsNothing)
{
    int posted = 0;
    // Registered before the store exists, and so without a sender to filter by; a notification
    // posted during construction would be counted.
    const auto observer = notifications().observe(PreferencesStore::shortcutsDidChangeNotification,
                                                  [&](const Notification &) { ++posted; });
    const PreferencesStore &store = launch();
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(store.shortcuts.value(), PreferencesStore::defaultShortcuts());
    EXPECT_EQ(store.commandShortcuts.value(), defaultCommandShortcuts());
    EXPECT_TRUE(store.actionsAwaitingDefault().empty());
    EXPECT_EQ(store.lastShortcutChange.value(), std::nullopt);

    // The defaults were written during construction, without any change by the user, and the next
    // launch reads them as stored bindings.
    const auto actions = ShortcutJson::decodeTable(*storedJson(domain(), QStringLiteral("shortcuts")));
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->size(), 31);
    EXPECT_EQ(ShortcutJson::decodeTable(*storedJson(domain(), QStringLiteral("commandShortcuts")))->size(), 28);
    EXPECT_EQ(storedNames(domain(), QStringLiteral("shortcutsKnownActions"))->size(), 31);
    EXPECT_EQ(storedNames(domain(), QStringLiteral("shortcutKnownCommands")), allCommandNames());

    // The second launch loads those tables instead of starting empty. The first store can still be
    // read, because the fixture keeps every store it launched.
    const PreferencesStore &again = launch();
    EXPECT_EQ(again.shortcuts.value(), store.shortcuts.value());
    EXPECT_EQ(again.commandShortcuts.value(), store.commandShortcuts.value());
}

TEST_P(PreferencesStoreBackends, ClearedBindingsStayClearedAcrossLaunches)
{
    PreferencesStore &store = launch();
    // The action disappears from the table but its name stays in the known list, which is what
    // keeps the next launch from giving the default back.
    store.setShortcut(std::nullopt, leftHalf);
    store.setShortcut(std::nullopt, C::quitApp);
    store.setShortcut(ShortcutDefinition{0, 0x1E0000 | Flag::function}, rightHalf);
    const PreferencesStore &again = launch();
    EXPECT_FALSE(again.shortcuts.value().contains(leftHalf));
    EXPECT_FALSE(again.commandShortcuts.value().contains(C::quitApp));
    // The function flag is dropped when the binding is set, so what loads is 0x1E0000 alone.
    EXPECT_EQ(again.shortcuts.value().at(rightHalf), (ShortcutDefinition{0, 0x1E0000}));
}

TEST_P(PreferencesStoreBackends, StoredBindingsLoadAsStoredAndSplitCyclesAreDropped)
{
    // Every action with a default is marked known, so those absent from the seeded table count as
    // cleared and must not come back.
    QStringList known;
    for (const auto &[action, binding] : PreferencesStore::defaultShortcuts())
        known.append(rawValue(action));
    seed("shortcutsKnownActions", known);
    seed("shortcuts",
         table({{"leftHalf", {0, Flag::command | Flag::capsLock}},
                {"cycleLeftSplit", {1, Flag::command}},
                {"noSuchAction", {2, 0}}}));
    seed("commandShortcuts", table({{"quitApp", {12, Flag::command | Flag::function}}, {"nope", {3, 0}}}));
    seed("shortcutKnownCommands", allCommandNames());
    const PreferencesStore &store = launch();
    // A binding with flags the recorder drops is not one it records: its default where it is free.
    const ShortcutDefinition leftHalfDefault = PreferencesStore::defaultShortcuts().at(leftHalf);
    // One entry remains: leftHalf falls back to its default because of the Caps Lock flag,
    // cycleLeftSplit and noSuchAction are dropped, and the known actions without an entry stay
    // unbound.
    EXPECT_EQ(store.shortcuts.value(), (WindowActionShortcuts{{leftHalf, leftHalfDefault}}));
    EXPECT_EQ(store.commandShortcuts.value(), (CommandShortcuts{{C::quitApp, defaultShortcut(C::quitApp)}}));
    // The cleaned table is written back during the load, so the dropped names are gone from
    // storage too.
    EXPECT_EQ(ShortcutJson::decodeTable(*storedJson(domain(), QStringLiteral("shortcuts"))),
              (QList<ShortcutJson::Entry>{{"leftHalf", leftHalfDefault}}));
}

// A stored binding passes the recorder's rule for its target, or it is damage of that binding: a
// window action or a command outside the switcher takes no key without Shift, Ctrl, Alt or Super
// (904 is what 917504 becomes with three digits lost) nor flags the recorder drops. Such a binding
// goes back to its default where no binding of the user's holds that key, and is left unbound
// where one does. A table that does not read at all sends every action the same way, and a
// known list's names from a newer version mark nothing as known.
TEST_P(PreferencesStoreBackends, StoredBindingsPassTheRecordersRuleAndDefaultsGoOnlyWhereFree)
{
    const ShortcutDefinition leftHalfDefault = PreferencesStore::defaultShortcuts().at(leftHalf);
    const ShortcutDefinition centerDefault = PreferencesStore::defaultShortcuts().at(center);
    QStringList allKnown;
    for (const auto &[action, binding] : PreferencesStore::defaultShortcuts())
        allKnown.append(rawValue(action));
    // The four stored values to seed, and the bindings expected for a few watched targets.
    struct Case {
        const char *name;
        // A QVariant rather than bytes, so that one case can store text that is no table.
        QVariant actions;
        QByteArray commands;
        QStringList knownActions;
        WindowActionShortcuts expectedActions; // of leftHalf, center, tileRows and hideAll
        CommandShortcuts expectedCommands; // of switcherNext, missionControlClose, missionControlMinimize
    };
    // In the first case 904 shares no bit with 917504, so leftHalf returns to its default, as does
    // center with its plain key; switcherNext may keep a plain key. In the second, tileRows holds
    // leftHalf's default and leftHalf stays unbound. In the third, only center goes without, its
    // default being taken by missionControlMinimize. In the last, hideAll is missing from the
    // known list and so receives its default, while center and tileRows are known and stay
    // cleared.
    const QList<Case> cases{
        {"modifier digits lost, a plain key on an action and on a Mission Control command",
         table({{"leftHalf", {0, 904}}, {"center", {7, 0}}, {"tileRows", {15, 917504}}}),
         table({{"switcherNext", {124, 0}}, {"missionControlClose", {13, 0}}}),
         allKnown,
         {{leftHalf, leftHalfDefault}, {center, centerDefault}, {tileRows, {15, 917504}}},
         {{C::switcherNext, {124, 0}}, {C::missionControlClose, defaultShortcut(C::missionControlClose)}}},
        {"the default held by another action",
         table({{"leftHalf", {0, 904}}, {"tileRows", leftHalfDefault}}),
         table({}),
         allKnown,
         {{tileRows, leftHalfDefault}},
         {}},
        {"a table that does not read, a default held by a command",
         QVariant(QStringLiteral("text")),
         table({{"missionControlMinimize", centerDefault}}),
         allKnown,
         {{leftHalf, leftHalfDefault},
          {tileRows, PreferencesStore::defaultShortcuts().at(tileRows)},
          {hideAll, PreferencesStore::defaultShortcuts().at(hideAll)}},
         {{C::missionControlMinimize, centerDefault}}},
        {"a known list with a name of a newer version",
         table({{"leftHalf", leftHalfDefault}}),
         table({}),
         {QStringLiteral("leftHalf"), QStringLiteral("center"), QStringLiteral("tileRows"),
          QStringLiteral("actionOfANewerVersion")},
         {{leftHalf, leftHalfDefault}, {hideAll, PreferencesStore::defaultShortcuts().at(hideAll)}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All four keys are seeded in every round, because the domain still holds what the
        // previous round's launches stored.
        seed("shortcuts", c.actions);
        seed("shortcutsKnownActions", c.knownActions);
        seed("commandShortcuts", c.commands);
        seed("shortcutKnownCommands", allCommandNames());
        const PreferencesStore &store = launch();
        // Narrowed to the watched actions: in the last case the known list is short, so other
        // actions receive defaults that are not the subject here.
        WindowActionShortcuts actions;
        for (const WindowAction action : {leftHalf, center, tileRows, hideAll}) {
            if (const auto found = store.shortcuts.value().find(action); found != store.shortcuts.value().end())
                actions.insert(*found);
        }
        CommandShortcuts commands;
        for (const C command : {C::switcherNext, C::missionControlClose, C::missionControlMinimize}) {
            if (const auto found = store.commandShortcuts.value().find(command);
                found != store.commandShortcuts.value().end())
                commands.insert(*found);
        }
        EXPECT_EQ(actions, c.expectedActions);
        EXPECT_EQ(commands, c.expectedCommands);
        // Damage of a file: kept aside with it.
        EXPECT_EQ(domain().storedValuesDamaged(), GetParam() == Backend::iniFile);
        // The next launch holds the same.
        const PreferencesStore &next = launch();
        // The repair has to be stable: loading the tables it stored must give the same bindings
        // again.
        EXPECT_EQ(next.shortcuts.value(), store.shortcuts.value());
        EXPECT_EQ(next.commandShortcuts.value(), store.commandShortcuts.value());
    }
}

// A default that would take a combination in use is withheld, left out of the known lists, and
// given at a later launch once the combination is free.
TEST_P(PreferencesStoreBackends, CollidingNewDefaultsAreWithheldUntilTheCombinationIsFree)
{
    // hideAll is left out, which makes it an action this installation has not seen yet, due for
    // its default.
    QStringList known;
    for (const auto &[action, binding] : PreferencesStore::defaultShortcuts())
        if (action != hideAll)
            known.append(rawValue(action));
    QStringList knownCommands = allCommandNames();
    // These two commands are new in the same way; the remaining ones are known, so without an
    // entry in the table they count as cleared.
    knownCommands.removeAll("quitApp");
    knownCommands.removeAll("switcherNext");
    seed("shortcutsKnownActions", known);
    seed("shortcutKnownCommands", knownCommands);
    // leftHalf holds hideAll's default and Command-Q; leftThird holds Command-Right Arrow, which
    // the switcher's Right Arrow is while Command-Tab holds it open.
    seed("shortcuts",
         table({{"leftHalf", {46, 0x1C0000}}, {"center", {12, Flag::command}}, {"leftThird", {124, Flag::command}}}));
    seed("commandShortcuts", table({{"switchWindows", {48, Flag::command}}}));

    PreferencesStore &store = launch();
    EXPECT_FALSE(store.shortcuts.value().contains(hideAll));
    // A withheld default is reported as awaiting, which tells it apart from a binding the user
    // cleared.
    EXPECT_EQ(store.actionsAwaitingDefault(), std::set<WindowAction>{hideAll});
    // Once its name were in the stored list, the next launch would take hideAll for cleared and
    // never offer the default again.
    EXPECT_FALSE(storedNames(domain(), QStringLiteral("shortcutsKnownActions"))->contains("hideAll"));
    // quitApp is blocked by center on key 12 with Command, and switcherNext by leftThird on 124
    // with Command, so the one stored binding is all that remains.
    EXPECT_EQ(store.commandShortcuts.value(), (CommandShortcuts{{C::switchWindows, {48, Flag::command}}}));
    EXPECT_FALSE(storedNames(domain(), QStringLiteral("shortcutKnownCommands"))->contains("quitApp"));
    EXPECT_FALSE(storedNames(domain(), QStringLiteral("shortcutKnownCommands"))->contains("switcherNext"));

    // Still colliding at the next launch.
    EXPECT_FALSE(launch().shortcuts.value().contains(hideAll));

    PreferencesStore &freed = launch();
    // Removes the three blockers in turn: leftHalf for hideAll, center for quitApp and leftThird
    // for switcherNext.
    freed.setShortcut(std::nullopt, leftHalf);
    freed.setShortcut(std::nullopt, center);
    freed.setShortcut(std::nullopt, leftThird);
    // The defaults are looked for after another launch, since it is the load that compares the
    // known lists with the bindings in use.
    const PreferencesStore &after = launch();
    EXPECT_EQ(after.shortcuts.value().at(hideAll), PreferencesStore::defaultShortcuts().at(hideAll));
    EXPECT_EQ(after.commandShortcuts.value().at(C::quitApp), defaultShortcut(C::quitApp));
    EXPECT_EQ(after.commandShortcuts.value().at(C::switcherNext), defaultShortcut(C::switcherNext));
    EXPECT_TRUE(after.actionsAwaitingDefault().empty());
}

// An unreadable command table does not leave the commands the stored list names unbound for
// good: each default goes through the checks and the table is written back.
TEST_P(PreferencesStoreBackends, UnreadableCommandTableGivesEachDefaultThatDoesNotCollide)
{
    // Two ways of not reading: JSON that breaks off, and text that is no JSON at all.
    const QVariant unreadable[] = {QByteArray("{\"quitApp\": 5"), QStringLiteral("text")};
    for (const QVariant &stored : unreadable) {
        SCOPED_TRACE(stored.toString().toStdString());
        seed("shortcuts", table({{"center", {12, Flag::command}}}));
        // Only center is known, so the other actions count as new and go through the checks for
        // their defaults.
        seed("shortcutsKnownActions", QStringList{"center"});
        seed("commandShortcuts", stored);
        // With a readable table this list would mean that every command without an entry was
        // cleared; an unreadable one must not be taken that way.
        seed("shortcutKnownCommands", allCommandNames());
        const PreferencesStore &store = launch();
        CommandShortcuts expected = defaultCommandShortcuts();
        // These three share key 12 with Command, which center holds, so each of their defaults is
        // withheld.
        for (const ShortcutCommand withheld : {C::switcherQuit, C::missionControlQuit, C::quitApp})
            expected.erase(withheld);
        EXPECT_EQ(store.commandShortcuts.value(), expected);
        const auto written = ShortcutJson::decodeTable(*storedJson(domain(), QStringLiteral("commandShortcuts")));
        ASSERT_TRUE(written);
        // 28 default commands less the 3 withheld.
        EXPECT_EQ(written->size(), 25);
        EXPECT_FALSE(storedNames(domain(), QStringLiteral("shortcutKnownCommands"))->contains("quitApp"));
    }

    // A readable empty table with every command known means the user cleared them all.
    seed("commandShortcuts", table({}));
    // The known list is the one the last launch stored, without quitApp. It stays unbound all the
    // same, because center still holds its combination.
    EXPECT_EQ(launch().commandShortcuts.value(), CommandShortcuts());

    // Of a table read in part, the commands whose binding does not read go back through the
    // checks; the others the user cleared stay cleared.
    seed("commandShortcuts",
         table({{"quitApp", {12, Flag::command}}, {"switcherNext", {124, 0}}}).replace("12,", "-12,"));
    // The replacement above turns key code 12 into -12 and leaves 124 alone, where a 4 follows the
    // 12. One entry of the table therefore fails to read while the other one does read.
    seed("shortcutKnownCommands", allCommandNames());
    EXPECT_EQ(launch().commandShortcuts.value(), (CommandShortcuts{{C::switcherNext, {124, 0}}})) << "quitApp collides";
    // Withheld once more and not marked as known, so a later launch can still bind it.
    EXPECT_FALSE(storedNames(domain(), QStringLiteral("shortcutKnownCommands"))->contains("quitApp"));
}

TEST_P(PreferencesStoreBackends, APresetLeavesUnlistedActionsUnboundAcrossLaunches)
{
    PreferencesStore &store = launch();
    store.applyShortcutPreset(ShortcutPreset::rectangleClassic);
    const PreferencesStore &again = launch();
    EXPECT_EQ(again.shortcuts.value(), PreferencesStore::presetShortcuts(ShortcutPreset::rectangleClassic));
    // leftThird is absent from this preset. Applying the preset must leave it known as well as
    // unbound, or the launch would hand it a default.
    EXPECT_FALSE(again.shortcuts.value().contains(leftThird));
}

TEST_P(PreferencesStoreBackends, APresetEqualToTheBindingsStillHandsOutAwaitedDefaults)
{
    QStringList known;
    for (const auto &[action, binding] : PreferencesStore::defaultShortcuts())
        if (action != hideAll)
            known.append(rawValue(action));
    WindowActionShortcuts rectangle = PreferencesStore::presetShortcuts(ShortcutPreset::rectangleRecommended);
    // Puts hideAll's default combination in use, so that the launch has to withhold it. The action
    // chosen must not be bound by the preset itself, or emplace() would leave its binding as it
    // is.
    rectangle.emplace(centerTwoThirds, PreferencesStore::defaultShortcuts().at(hideAll));
    QList<ShortcutJson::Entry> entries;
    for (const auto &[action, binding] : rectangle)
        entries.append({rawValue(action), binding});
    seed("shortcuts", table(entries));
    seed("shortcutsKnownActions", known);
    PreferencesStore &store = launch();
    ASSERT_EQ(store.actionsAwaitingDefault(), std::set<WindowAction>{hideAll});

    store.setShortcut(std::nullopt, centerTwoThirds); // now equal to the preset, hideAll still waiting
    // Clears the pending change, so the one asserted below can only come from applying the preset.
    store.dismissLastShortcutChange();
    store.applyShortcutPreset(ShortcutPreset::rectangleRecommended);
    // A preset already in force is normally no change. Here it is one, because a default is still
    // awaited.
    ASSERT_TRUE(store.lastShortcutChange.value());
    EXPECT_TRUE(store.actionsAwaitingDefault().empty());
    // The 30 seeded names plus hideAll.
    EXPECT_EQ(storedNames(domain(), QStringLiteral("shortcutsKnownActions"))->size(), 31);
    store.undoLastShortcutChange();
    // Undo also brings back the waiting state, not just the tables, so the default is still owed
    // to hideAll.
    EXPECT_EQ(store.actionsAwaitingDefault(), std::set<WindowAction>{hideAll});
}

} // namespace
} // namespace Vorazar::Testing
