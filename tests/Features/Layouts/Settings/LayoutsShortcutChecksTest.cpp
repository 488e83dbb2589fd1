/*
 * Checks how shortcut conflicts are shown and resolved in the layouts settings, and how the menu
 * of presets and defaults behaves while features are off or a recorder is active. The row tests
 * build a conflict by hand and pass it to a single row; the others open whole pages on a shared
 * services object. Its loaders return lists the test fills and count their calls. With the number
 * of desktop probes, those counts show what a binding change, an activation, a menu change or a
 * keyboard layout change sets off. Pages are destroyed before the services and monitors they use.
 */
#include "Features/Layouts/Settings/LayoutsSettingsView.h"

#include "Features/Layouts/Settings/LayoutsSettingsFixture.h"
#include "Features/Layouts/Settings/RivalAppConflictRow.h"
#include "Features/Layouts/Settings/SelectionDetail.h"
#include "Features/Layouts/Settings/SystemShortcutConflictRow.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Shortcuts/RivalApp.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Features/Shortcuts/Views/ShortcutConfirmationDialog.h"
#include "Platform/Sim/SimSymbolicHotKeys.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/UserDefaultsDomains.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace Vorazar {
namespace {

using Scope = LayoutsSettingsView::Scope;
namespace Flag = ModifierFlag;

// The services object carries both names, and a test posts them itself to imitate an activation or
// a menu change.
const QString checksActivated = QStringLiteral("ChecksTestDidBecomeActive");
const QString checksMenuChanged = QStringLiteral("ChecksTestMenuDidChangeItem");
constexpr std::uint64_t checksControlOption = Flag::control | Flag::option;
// Magnet binds Left Two Thirds to Control-Option-T.
const ShortcutDefinition controlOptionT{17, checksControlOption};

// Returns the catalog's own entry, not a copy, so it relies on apps() handing out a list that
// outlives the call. An unknown name throws, so a misspelt one ends the test at once.
const RivalApp &checksRivalApp(const QString &name)
{
    for (const RivalApp &app : RivalAppCatalog::apps()) {
        if (app.name == name)
            return app;
    }
    throw std::logic_error("no such application in the catalog");
}

// Declaration order matters: members are destroyed in reverse, so pages go first, then services,
// then the monitors and hot keys that services was built from.
class LayoutsShortcutChecksTest : public LayoutsSettingsFixture {
protected:
    // Both loaders capture the fixture and return a copy of its list on each call. A test can
    // therefore change catalogue or rivals at any time, but a page sees the change only after the
    // next load.
    LayoutsShortcutChecksTest()
    {
        layoutMonitor.start();
        services =
            std::make_unique<SettingsPageServices>(SettingsPageServices{recorders(), monitor, &layoutMonitor, &hotKeys,
                                                                        [this] {
                                                                            ++rivalLoads;
                                                                            return rivals;
                                                                        },
                                                                        checksActivated,
                                                                        [this] {
                                                                            ++systemLoads;
                                                                            return catalogue;
                                                                        },
                                                                        checksMenuChanged});
    }

    // Closes the pages while every other member is still alive, then runs the events they left
    // queued, so that no late event meets a destroyed store or host.
    ~LayoutsShortcutChecksTest() override
    {
        pages.clear();
        QCoreApplication::processEvents();
    }

    // Shows the page, since being shown is what starts the checks, and runs one turn. The page is
    // held through a unique_ptr, so the returned reference stays valid when a later open() makes
    // the vector grow.
    LayoutsSettingsView &open(Scope scope = Scope::layouts)
    {
        auto page = std::make_unique<LayoutsSettingsView>(
            LayoutsSettingsView::Services{preferences, scheduler, layout, recorders(), {}, services.get()}, settings,
            scope);
        page->resize(900, 700);
        page->show();
        turn();
        pages.push_back(std::move(page));
        return *pages.back();
    }

    // Looks only at the direct entries of the given menu, so a preset has to be searched in the
    // presets submenu. The text must match exactly, including the ellipsis character; callers use
    // the result without a null check.
    static QAction *menuItem(const QMenu &menu, const QString &text)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    // Finds a button by its exact label, whatever its role in the dialog. Null means that no
    // button has that label.
    static QAbstractButton *dialogButton(QMessageBox *dialog, const QString &text)
    {
        for (QAbstractButton *button : dialog->buttons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // Makes an entry such as the system list would hold. A conflict arises from the equal
    // shortcut; the name only says who owns it.
    SystemShortcut systemTakes(const ShortcutDefinition &shortcut, const QString &name = QStringLiteral("Terminal"))
    {
        return SystemShortcut{-1, shortcut, name, std::nullopt, true};
    }

    // What the two loaders hand out. Changing a list does nothing by itself until some event
    // causes a load.
    QList<SystemShortcut> catalogue;
    QList<RivalAppSnapshot> rivals;
    int systemLoads = 0;
    int rivalLoads = 0;
    // Its own loader yields an empty list, so the system matches on a page come from catalogue.
    SystemShortcutMonitor monitor{scheduler, notifications, {}, 0.06, [] { return QList<SystemShortcut>{}; }};
    InMemoryUserDefaultsDomains domains;
    // Built from domains, which therefore has to be declared above it. Its invalidations() is the
    // count of probes that the tests compare.
    SimSymbolicHotKeys hotKeys{domains, QStringLiteral("vorazar")};
    KeyboardLayoutMonitor layoutMonitor{layout};
    std::unique_ptr<SettingsPageServices> services;
    std::vector<std::unique_ptr<LayoutsSettingsView>> pages;
};

// --- Rows ------------------------------------------------------------------------------------------

TEST_F(LayoutsShortcutChecksTest, ASystemConflictOfATilingActionIsReadOnlyWhileTilingIsOff)
{
    // The shortcut saved for tileGrid serves as the binding and as the system's entry, so there is
    // a real binding for remove() to keep or delete.
    const ShortcutDefinition grid = preferences.shortcuts.value().at(WindowAction::tileGrid);
    host.switchedOff = {ProductFeature::tiling};
    SystemShortcutConflictRow row({WindowAction::tileGrid, grid, systemTakes(grid)}, preferences, recorders(),
                                  settings);
    EXPECT_EQ(row.title(), QStringLiteral("Tile in a Grid"));
    EXPECT_EQ(row.detail(), row.conflict().message());
    EXPECT_FALSE(row.canEdit());
    EXPECT_FALSE(row.controls().isEnabled());
    // isEnabledTo asks about the widgets between the button and the row, leaving aside the state
    // of the row and anything above it.
    EXPECT_FALSE(row.recorder().isEnabledTo(&row));
    EXPECT_FALSE(row.removeButton().isEnabledTo(&row));
    row.remove(); // as if the button had been pressed before the switch went off
    EXPECT_EQ(preferences.shortcuts.value().at(WindowAction::tileGrid), grid);

    host.switchedOff.clear();
    // A QPointer turns null when its object is destroyed. No turn runs before the check, so
    // refresh must destroy the old recorder at once and not leave it to the event loop.
    QPointer<ShortcutCaptureButton> before = &row.recorder();
    row.refresh();
    EXPECT_EQ(before, nullptr) << "the recorder starts over when editability changes";
    EXPECT_TRUE(row.removeButton().isEnabledTo(&row));
    row.removeButton().click();
    // Removing a binding erases its key from the map; no empty shortcut is left behind.
    EXPECT_FALSE(preferences.shortcuts.value().contains(WindowAction::tileGrid));
}

// The certainty decides the summary, the flag after it decides between "Running" and "Not
// running", and the collisions decide whether there is anything to review.
TEST_F(LayoutsShortcutChecksTest, RivalRowsShowEvidenceRunningStateAndTheirCollisions)
{
    const RivalApp &rectangle = checksRivalApp(QStringLiteral("Rectangle"));
    // The last argument says whether the match was read from the app's saved settings. True gives
    // "Read from saved settings", false gives "App default; may have changed".
    auto collision = [](WindowAction action, const char *name, bool read) {
        return RivalShortcutCollision{action, ShortcutDefinition{0, checksControlOption}, QString::fromUtf8(name),
                                      read};
    };
    struct Case {
        const char *name;
        RivalAppConflict conflict;
        QStringList texts;
        // Empty means that the row has no review group at all, as in the first case, which has no
        // collisions.
        std::optional<QString> review;
    };
    const Case cases[] = {
        {"possible: header, summary and footer only",
         {rectangle, RivalAppConflict::Certainty::possible, true, true, {}},
         {rectangle.name, QStringLiteral("Possible interference"), QStringLiteral("Running"),
          QStringLiteral("This app can intercept key presses. No matching shortcuts were found, but Vorazar can\u2019t "
                         "check every shortcut this app uses."),
          QStringLiteral("Check Rectangle settings"), rectangle.guidance},
         std::nullopt},
        {"installed, not running, confirmed",
         {rectangle,
          RivalAppConflict::Certainty::confirmed,
          false,
          false,
          {collision(WindowAction::leftHalf, "Left Half", true)}},
         {QStringLiteral("Saved shortcut match"), QStringLiteral("Not running"),
          QStringLiteral("Saved shortcuts in this app overlap with Vorazar. Review the matches below."),
          QStringLiteral("Rectangle: Left Half"), QStringLiteral("Read from saved settings")},
         QStringLiteral("Review matching shortcuts (1)")},
        {"three collisions",
         {rectangle,
          RivalAppConflict::Certainty::likely,
          true,
          false,
          {collision(WindowAction::leftHalf, "Left Half", false),
           collision(WindowAction::rightHalf, "Right Half", false), collision(WindowAction::tileGrid, "Grid", false)}},
         {QStringLiteral("Default shortcut match"),
          QStringLiteral("This app's default shortcuts overlap with Vorazar. Your assignments may differ."),
          QStringLiteral("App default; may have changed"),
          QStringLiteral("Record a new Vorazar shortcut, or clear it with Backspace while recording.")},
         QStringLiteral("Review matching shortcuts (3)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RivalAppConflictRow row(c.conflict, preferences, recorders(), settings);
        const QStringList texts = row.texts();
        // Only containment is checked, so a case lists just the texts that matter to it and the
        // row may show more.
        for (const QString &text : c.texts)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        EXPECT_EQ(row.review() != nullptr, c.review.has_value());
        if (row.review()) {
            EXPECT_EQ(row.reviewTitle(), *c.review);
            EXPECT_FALSE(row.review()->isExpanded()) << "collapsed at first";
            // One recorder per collision: one in the second case, three in the third.
            EXPECT_EQ(row.recorders().size(), c.conflict.collisions.size());
        }
    }
}

// Each recorder follows the feature of its own action, in the order of the collisions. With
// layouts off, recorder 0 for leftHalf is disabled while recorder 1 for tileGrid stays usable.
TEST_F(LayoutsShortcutChecksTest, ACollisionRecorderIsOffWhileItsFeatureIsOffAndTheTextsStay)
{
    const RivalApp &rectangle = checksRivalApp(QStringLiteral("Rectangle"));
    RivalAppConflict conflict{rectangle,
                              RivalAppConflict::Certainty::likely,
                              true,
                              false,
                              {{WindowAction::leftHalf, {0, checksControlOption}, QStringLiteral("Left Half"), false},
                               {WindowAction::tileGrid, {1, checksControlOption}, QStringLiteral("Grid"), false}}};
    host.switchedOff = {ProductFeature::layouts};
    RivalAppConflictRow row(conflict, preferences, recorders(), settings);
    EXPECT_FALSE(row.recorders()[0]->isEnabled());
    EXPECT_TRUE(row.recorders()[1]->isEnabled()) << "tiling is on";
    const QStringList texts = row.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Left Half")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Rectangle: Left Half")));

    host.switchedOff.clear();
    // Taken before the refresh, because a change of editability replaces the recorder; the row has
    // to be asked again for the new one.
    QPointer<ShortcutCaptureButton> before = row.recorders()[0];
    row.refresh();
    EXPECT_EQ(before, nullptr);
    EXPECT_TRUE(row.recorders()[0]->isEnabled());
}

// --- Options ---------------------------------------------------------------------------------------

TEST_F(LayoutsShortcutChecksTest, MissionControlOffDisablesTheMenuOnBothPages)
{
    // A preset reaches beyond the page's own feature, so one related feature being off blocks the
    // menu in both scopes while the page itself remains available.
    host.switchedOff = {ProductFeature::missionControl};
    for (const Scope scope : {Scope::layouts, Scope::tiling}) {
        LayoutsSettingsView &page = open(scope);
        EXPECT_TRUE(page.isAvailable());
        EXPECT_FALSE(page.canEditShortcutPresets());
        EXPECT_FALSE(page.shortcutOptions().isEnabled());
        EXPECT_EQ(page.shortcutOptions().toolTip(), QStringLiteral("Temporarily unavailable"));
    }
    host.switchedOff.clear();
    // Only the first page, the one with the layouts scope, is refreshed; both are still open
    // because pages holds them.
    pages.front()->refresh();
    EXPECT_TRUE(pages.front()->shortcutOptions().isEnabled());
    EXPECT_EQ(pages.front()->shortcutOptions().toolTip(), QStringLiteral("Shortcut presets and defaults"));
}

// Recording on the page blocks the menu, but the host's capture flag alone must not, since the
// practice desktop sets it too. The tooltip stays the usual one during recording; "Temporarily
// unavailable" is for features that are off.
TEST_F(LayoutsShortcutChecksTest, ARecorderOfOursDisablesTheMenuButPracticeCaptureDoesNot)
{
    LayoutsSettingsView &page = open();
    const QMenu &menu = page.shortcutOptionsMenu();
    EXPECT_EQ(page.shortcutOptions().text(), QStringLiteral("Shortcut options"));
    // The separator counts as an action: presets submenu, separator, restore.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->menu(), &page.shortcutPresetsMenu());
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Shortcut Presets\u2026"));
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("Restore Default Shortcuts\u2026"));
    QStringList presets;
    for (const QAction *action : page.shortcutPresetsMenu().actions())
        presets << action->text();
    EXPECT_EQ(presets,
              (QStringList{"Vorazar Defaults", "Rectangle (Spectacle Classic)", "Rectangle (Recommended)", "Magnet",
                           "Vim Navigation (HJKL)"}));

    // The click has to return while the menu is open. A menu run in a blocking loop would hold the
    // test here.
    page.shortcutOptions().click();
    EXPECT_TRUE(page.shortcutOptionsMenu().isVisible()) << "the button pops the menu up";
    page.shortcutOptionsMenu().hide();

    page.compactInspector()->recorder().toggleRecording();
    turn();
    page.refresh(); // the controller announces the capture state
    EXPECT_FALSE(page.shortcutOptions().isEnabled());
    EXPECT_EQ(page.shortcutOptions().toolTip(), QStringLiteral("Shortcut presets and defaults"));
    page.compactInspector()->recorder().toggleRecording();
    turn();
    // Set by hand after the second toggle has ended the recording, so this flag is the only sign
    // of capture left.
    host.capturing = true; // the practice desktop captures keys, no recorder of ours
    page.refresh();
    EXPECT_TRUE(page.shortcutOptions().isEnabled());
}

// Choosing a preset only opens a dialog and remembers the choice. Cancel must drop both and leave
// the bindings as they were; only the confirming button writes to the store.
TEST_F(LayoutsShortcutChecksTest, APresetDialogCancelsOrApplies)
{
    LayoutsSettingsView &page = open();
    const WindowActionShortcuts before = preferences.shortcuts.value();
    menuItem(page.shortcutPresetsMenu(), QStringLiteral("Vim Navigation (HJKL)"))->trigger();
    ASSERT_NE(page.presetDialog(), nullptr);
    EXPECT_EQ(page.pendingPreset(), ShortcutPreset::vimHJKL);
    EXPECT_EQ(page.presetDialog()->text(), QStringLiteral("Apply Vim Navigation (HJKL) shortcuts?"));
    EXPECT_EQ(page.presetDialog()->informativeText(),
              QStringLiteral("Custom layout combinations will be replaced with this preset. Any command bindings "
                             "that conflict will be cleared. Use Undo in the banner to restore the previous "
                             "bindings."));
    dialogButton(page.presetDialog(), QStringLiteral("Cancel"))->click();
    turn();
    EXPECT_EQ(page.presetDialog(), nullptr);
    EXPECT_EQ(page.pendingPreset(), std::nullopt);
    EXPECT_EQ(preferences.shortcuts.value(), before);

    menuItem(page.shortcutPresetsMenu(), QStringLiteral("Vim Navigation (HJKL)"))->trigger();
    dialogButton(page.presetDialog(), QStringLiteral("Apply Preset"))->click();
    turn();
    EXPECT_EQ(page.presetDialog(), nullptr);
    EXPECT_EQ(page.pendingPreset(), std::nullopt);
    // The whole map is compared, so a binding left over from before the preset would fail here.
    EXPECT_EQ(preferences.shortcuts.value(), PreferencesStore::presetShortcuts(ShortcutPreset::vimHJKL));
    EXPECT_EQ(preferences.lastShortcutChange.value()->preset, ShortcutPreset::vimHJKL);
}

TEST_F(LayoutsShortcutChecksTest, RestoreDefaultsAppliesTheVorazarPresetAndChecksAgainOnPress)
{
    // Starts from another preset so that a restore can be told from no change; with the defaults
    // in place both would look alike.
    preferences.applyShortcutPreset(ShortcutPreset::magnet);
    LayoutsSettingsView &page = open();
    menuItem(page.shortcutOptionsMenu(), QStringLiteral("Restore Default Shortcuts\u2026"))->trigger();
    ASSERT_NE(page.restoreDialog(), nullptr);
    EXPECT_TRUE(page.showsRestoreConfirmation());
    EXPECT_EQ(page.restoreDialog()->text(), QStringLiteral("Restore the default shortcuts?"));

    // Switched off while the dialog is open: its button goes off and the action changes nothing.
    host.switchedOff = {ProductFeature::commandTab};
    page.refresh();
    EXPECT_FALSE(dialogButton(page.restoreDialog(), QStringLiteral("Restore Defaults"))->isEnabled());
    // Called directly, past the disabled button, to check that the action itself looks at the
    // switches again.
    page.confirmRestore();
    EXPECT_EQ(preferences.shortcuts.value(), PreferencesStore::presetShortcuts(ShortcutPreset::magnet));

    host.switchedOff.clear();
    page.refresh();
    dialogButton(page.restoreDialog(), QStringLiteral("Restore Defaults"))->click();
    turn();
    EXPECT_FALSE(page.showsRestoreConfirmation());
    EXPECT_EQ(preferences.shortcuts.value(), PreferencesStore::defaultShortcuts());
    // Restoring is recorded as applying the vorazar preset, not as a change of a separate kind.
    EXPECT_EQ(preferences.lastShortcutChange.value()->preset, ShortcutPreset::vorazar);
}

// The dialog is opened from the tiling page while layouts is the feature switched off, so the
// switch that matters need not be the one of the page's scope.
TEST_F(LayoutsShortcutChecksTest, APendingPresetIsNotAppliedOnceTheSwitchIsOff)
{
    LayoutsSettingsView &page = open(Scope::tiling);
    menuItem(page.shortcutPresetsMenu(), QStringLiteral("Magnet"))->trigger();
    host.switchedOff = {ProductFeature::layouts};
    page.refresh();
    EXPECT_FALSE(shortcutConfirmationButton(*page.presetDialog())->isEnabled());
    // Refused, so the defaults stay and the dialog remains open with its preset pending until it
    // is rejected.
    page.confirmPreset();
    EXPECT_EQ(preferences.shortcuts.value(), PreferencesStore::defaultShortcuts());
    page.presetDialog()->reject(); // closing clears the pending preset
    turn();
    EXPECT_EQ(page.pendingPreset(), std::nullopt);
}

// --- Checks ----------------------------------------------------------------------------------------

TEST_F(LayoutsShortcutChecksTest, BindingASystemCombinationShowsTheGroupAtOnce)
{
    // The system already holds the combination when the page opens, but no action is bound to it
    // yet, so there is no conflict to show.
    catalogue << systemTakes(controlOptionT);
    LayoutsSettingsView &page = open();
    EXPECT_EQ(hotKeys.invalidations(), 1) << "shown: the desktop is probed again";
    EXPECT_EQ(systemLoads, 1);
    EXPECT_TRUE(page.shortcutChecksSlot().isHidden()) << "nothing to show";

    preferences.setShortcut(controlOptionT, WindowAction::leftTwoThirds);
    // No turn runs after the binding changes: the page compares the new bindings with the list it
    // already holds and shows the group within the call.
    EXPECT_FALSE(page.shortcutChecksSlot().isHidden());
    EXPECT_EQ(page.shortcutChecksCount(), QStringLiteral("1 system match \u00B7 0 apps to review"));
    EXPECT_FALSE(page.shortcutChecks().isExpanded());
    ASSERT_EQ(page.systemConflictRows().size(), 1u);
    EXPECT_EQ(page.systemConflictRows()[0]->title(), QStringLiteral("Left Two Thirds"));
    EXPECT_EQ(systemLoads, 1) << "the kept list, not a reload";
    EXPECT_TRUE(page.shortcutChecksNote().text().startsWith(
        QStringLiteral("Checks cover the system and supported window apps. Unlisted apps may still use the same "
                       "shortcut.")));

    // Whatever the search.
    page.searchField().setText(QStringLiteral("nothing matches this"));
    // The group isn't part of what a search filters, so a conflict stays in view even when no tile
    // matches.
    EXPECT_FALSE(page.shortcutChecksSlot().isHidden());

    // Removing the binding takes away the only match, and a count of zero on both sides hides the
    // group.
    page.systemConflictRows()[0]->removeButton().click();
    turn();
    EXPECT_FALSE(preferences.shortcuts.value().contains(WindowAction::leftTwoThirds));
    EXPECT_TRUE(page.shortcutChecksSlot().isHidden()) << "the resolved conflict goes, and the group with it";
}

TEST_F(LayoutsShortcutChecksTest, AConflictALaterActivationFindsShowsTheGroupCollapsed)
{
    LayoutsSettingsView &page = open();
    EXPECT_TRUE(page.shortcutChecksSlot().isHidden());
    rivals = {{checksRivalApp(QStringLiteral("Rectangle")), true, true, true, {}}};
    // Uses the shortcut that center has at this moment, so the next load yields one match. Until
    // the activation is posted, the page knows nothing of either list.
    catalogue << systemTakes(preferences.shortcuts.value().at(WindowAction::center));
    notifications.post(checksActivated);
    // Probe one came from showing the page, probe two from the activation.
    EXPECT_EQ(hotKeys.invalidations(), 2) << "probed again on activation";
    EXPECT_FALSE(page.shortcutChecksSlot().isHidden());
    EXPECT_FALSE(page.shortcutChecks().isExpanded());
    EXPECT_EQ(page.shortcutChecksCount(), QStringLiteral("1 system match \u00B7 1 app to review"));
    // The rival has no collisions and still gets a row, and it counts as an app to review.
    ASSERT_EQ(page.rivalConflictRows().size(), 1u);

    // A menu change reloads from the kept probe, without probing again; an empty list hides the
    // group again.
    catalogue.clear();
    rivals.clear();
    const int loads = systemLoads;
    for (int change = 0; change < 3; ++change)
        notifications.post(checksMenuChanged);
    EXPECT_EQ(hotKeys.invalidations(), 2) << "menu changes never probe again";
    EXPECT_EQ(systemLoads, loads + 3);
    EXPECT_TRUE(page.shortcutChecksSlot().isHidden());

    // A keyboard layout change does.
    layout.setLayout(SimKeyboardLayout::Layout::german);
    EXPECT_EQ(hotKeys.invalidations(), 3) << "probed again on a layout change";
}

// A keyboard layout change reloads both lists. A binding change asks only the rivals again,
// because the system list is kept and merely compared with the new bindings.
TEST_F(LayoutsShortcutChecksTest, ALayoutChangeReloadsBothListsAShortcutChangeOnlyTheRivals)
{
    open();
    // Both baselines are read after opening, so the loads that opening causes aren't counted.
    const int system = systemLoads;
    const int rival = rivalLoads;
    layout.setLayout(SimKeyboardLayout::Layout::german);
    EXPECT_EQ(systemLoads, system + 1);
    EXPECT_EQ(rivalLoads, rival + 1);

    preferences.setShortcut(controlOptionT, WindowAction::center);
    EXPECT_EQ(systemLoads, system + 1);
    // One load from the layout change above plus one from the new binding makes two; the system
    // count stays at one.
    EXPECT_EQ(rivalLoads, rival + 2);
}

} // namespace
} // namespace Vorazar
