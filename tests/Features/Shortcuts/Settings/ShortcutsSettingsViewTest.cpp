/*
 * Drives the shortcuts settings page through clicks, typing and key presses, then checks the rows,
 * notes, counts and stored bindings that result. The fixture owns everything the page is built on,
 * among it a system shortcut catalogue and a list of rival app snapshots that reach the code
 * through callbacks. A test can therefore edit either list at any time, but the page shows the
 * edit only after a reload. Time is virtual, so work handed to the scheduler has run only after
 * settle(). Data meant for the first load is set before open(), and the page helpers work only
 * after it.
 */
#include "Features/Shortcuts/Settings/ShortcutsSettingsView.h"

#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Shortcuts/Recording/ShortcutCaptureFixture.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Shortcuts/RivalApp.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Platform/Sim/SimSymbolicHotKeys.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/UserDefaultsDomains.h"
#include "Shared/VirtualScheduler.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace Vorazar {
namespace {

using namespace RecordingKeys;
namespace Flag = ModifierFlag;

// Both the system shortcut monitor and the page are given pageActivated, so posting this one name
// reloads the system's list and the rivals alike.
const QString pageActivated = QStringLiteral("PageTestDidBecomeActive");
const QString pageResigned = QStringLiteral("PageTestDidResignActive");

// The recorders' host: a change of the capture state is announced as the controller does.
class ShortcutsPageHost : public SettingsPageHost {
public:
    bool capturing = false;
    bool hasMissionControl = true;
    Signal<> changed;

    bool desktopHasMissionControl() const override { return hasMissionControl; }
    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return capturing; }
    // The state is stored before the signal goes out, so a listener that asks capturesShortcut()
    // in its handler reads the new value.
    void setShortcutCaptureActive(bool active) override
    {
        capturing = active;
        changed.send();
    }
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }
};

// Matches the exact name and throws when there is none, so a changed catalogue fails the calling
// test at once instead of letting it run on with another app's data.
const RivalApp &rectangleApp()
{
    for (const RivalApp &app : RivalAppCatalog::apps()) {
        if (app.name == QStringLiteral("Rectangle"))
            return app;
    }
    throw std::logic_error("no Rectangle in the catalog");
}

// Member order matters here. The monitor takes the scheduler and reads the catalogue, hotKeys
// takes domains, and the page comes last because it is built from the services and the settings
// environment declared above it.
class ShortcutsSettingsViewTest : public ShortcutCaptureFixture {
protected:
    ShortcutsSettingsViewTest()
    {
        // The layout monitor runs before any page exists, so a later layout.setLayout() in a test
        // can reach the page through it.
        layoutMonitor.start();
        // The rivals are passed as a callback that returns the member's current value, not as a
        // fixed list. A test can replace them after open() and the page's next reload picks that
        // up.
        services = std::make_unique<SettingsPageServices>(
            SettingsPageServices{{host, registry, environment(), scheduler, notifications, pageResigned, std::nullopt},
                                 monitor,
                                 &layoutMonitor,
                                 &hotKeys,
                                 [this] { return rivals; },
                                 pageActivated});
    }

    ~ShortcutsSettingsViewTest() override
    {
        // The page goes first, while the host, monitor and services it refers to are still alive.
        // Events still queued are then delivered before the members they might touch are
        // destroyed.
        page.reset();
        QCoreApplication::processEvents();
    }

    // Builds and shows the page, then lets its first load finish. Preferences, the catalogue, the
    // rivals and the host flags set before this call are what that first load sees.
    ShortcutsSettingsView &open()
    {
        page = std::make_unique<ShortcutsSettingsView>(host, preferences, *services, settingsEnvironment);
        page->resize(900, 700);
        page->show();
        settle();
        return *page;
    }

    // The advance of 1 is well past the monitor's delay of 0.06, so a pending reload runs. Events
    // are processed before it, so that they can still schedule work, and after it, to deliver what
    // that work posted.
    void settle()
    {
        QCoreApplication::processEvents();
        scheduler.advance(1);
        QCoreApplication::processEvents();
    }

    // The keys go straight to the line edit and add to the text already there; nothing is cleared
    // first.
    void type(const QString &text) { QTest::keyClicks(&page->searchField().lineEdit(), text); }
    QString count() const { return page->countLabel().text(); }
    // A hidden group counts as 0 whatever the page reports for its rows. The loop expects all
    // groupCount groups to be built, so it does not fit a page without the Mission Control group.
    std::vector<int> shownRows() const
    {
        std::vector<int> rows;
        for (int index = 0; index < ShortcutsSettingsView::groupCount; ++index)
            rows.push_back(page->group(index).isHidden() ? 0 : page->shownRows(index));
        return rows;
    }
    // Gives an empty string both for a row without a note label and for a label that is hidden, so
    // an empty result means that the user sees no note.
    QString note(const QString &title) const
    {
        QLabel *label = page->rowNote(title);
        return label && !label->isHidden() ? label->text() : QString();
    }
    // Needs an open preset dialog, as its pointer is used unchecked. The match is on the exact
    // text, and null means there is no such button.
    QAbstractButton *presetButton(const QString &text) const
    {
        for (QAbstractButton *button : page->presetDialog()->buttons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    // Rectangle installed with a saved combination for its own "Left Half".
    void rectangleSaves(const ShortcutDefinition &shortcut)
    {
        RivalAppSnapshot snapshot{rectangleApp(), true, true, false, {{QStringLiteral("Left Half"), shortcut, true}}};
        // Only the source list changes here; a page that is already open shows it after its next
        // reload.
        rivals = {snapshot};
    }

    ShortcutsPageHost host;
    VirtualScheduler scheduler;
    // The monitor's callback returns this list as it stands at each load, so an edit stays unseen
    // until the monitor reloads.
    QList<SystemShortcut> catalogue;
    SystemShortcutMonitor monitor{scheduler, notifications, {pageActivated}, 0.06, [this] { return catalogue; }};
    InMemoryUserDefaultsDomains domains;
    SimSymbolicHotKeys hotKeys{domains, QStringLiteral("vorazar")};
    QList<RivalAppSnapshot> rivals;
    KeyboardLayoutMonitor layoutMonitor{layout};
    std::unique_ptr<SettingsPageServices> services;
    SettingsEnvironment settingsEnvironment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<ShortcutsSettingsView> page;
};

// This is also the default binding of Left Half, so a system or rival entry with it conflicts
// without a change to the preferences.
const ShortcutDefinition controlOptionLeft{123, controlOption};

TEST_F(ShortcutsSettingsViewTest, TheDefaultFilterShowsSevenGroupsOfFiftyNineRows)
{
    open();
    // The groups add up to the count below: 22 + 5 + 4 + 4 + 18 + 3 + 3 = 59.
    EXPECT_EQ(shownRows(), (std::vector<int>{22, 5, 4, 4, 18, 3, 3}));
    EXPECT_EQ(count(), QStringLiteral("59 of 59 shortcuts"));
    EXPECT_TRUE(page->emptyState().isHidden());
    // The feature groups name their features by the sections' titles, so a renamed section renames them.
    const QStringList titles{"Window layouts",
                             "Multi-window tiling",
                             "Displays & Workspace",
                             "Open the switcher",
                             "Inside the " + title(SettingsSection::commandTab),
                             title(SettingsSection::missionControl),
                             "Vorazar app"};
    for (int index = 0; index < ShortcutsSettingsView::groupCount; ++index)
        EXPECT_EQ(page->groupTitle(index), titles[index]);
    // Each row is its own search anchor, by its exact title, with a recorder of its own.
    for (const QString title : {"Left Half", "Tile in a Grid", "Hide Other Windows", "Switch windows",
                                "Select window 9", "Quit hovered app", "Quit Vorazar"}) {
        SCOPED_TRACE(title.toStdString());
        // Stops the test on a missing row, because the recorder of the same title is dereferenced
        // two lines on.
        ASSERT_NE(page->row(title), nullptr);
        EXPECT_EQ(page->anchors().anchor(title), page->row(title));
        EXPECT_EQ(page->recorder(title)->target().title(), title);
    }
    // A window action that the page does not list has no row, and row() answers null for it.
    EXPECT_EQ(page->row(QStringLiteral("Cycle Left Split")), nullptr);
}

TEST_F(ShortcutsSettingsViewTest, ADesktopWithoutMissionControlHasNoMissionControlGroup)
{
    // Has to be set before open(), since the page decides which groups to build as it is created.
    host.hasMissionControl = false;
    open();
    ASSERT_EQ(page->builtGroupCount(), ShortcutsSettingsView::groupCount - 1);
    for (int index = 0; index < page->builtGroupCount(); ++index)
        EXPECT_NE(page->groupTitle(index), title(SettingsSection::missionControl));
    EXPECT_EQ(page->row(QStringLiteral("Quit hovered app")), nullptr);
    // The three Mission Control rows leave the total as well as the shown count: 59 - 3 = 56.
    EXPECT_EQ(count(), QStringLiteral("56 of 56 shortcuts"));
    // findChildren goes through all levels and returns hidden labels too, so a mention in a note
    // or in the empty state would also be caught.
    for (const QLabel *label : page->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("Mission Control"))) << label->text().toStdString();
}

TEST_F(ShortcutsSettingsViewTest, AQueryNarrowsTheGroupsAndClearFiltersBringsEveryRowBack)
{
    open();
    // Kept to compare with the row found after filtering: the same pointer shows that filtering
    // only hides and shows widgets.
    QWidget *const nextDisplay = page->row(QStringLiteral("Next Display"));
    type(QStringLiteral("next disp"));
    // The query ignores case and matches part of a title, so "next disp" leaves one row in the
    // third group, and the six groups without a match are hidden whole.
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 0, 1, 0, 0, 0, 0}));
    // isVisibleTo() checks the widget and its parents up to the page, so a row or group hidden
    // around the divider would fail this too.
    EXPECT_TRUE(page->rowDivider(QStringLiteral("Next Display"))->isVisibleTo(page.get()))
        << "a divider precedes the row";
    EXPECT_EQ(page->row(QStringLiteral("Next Display")), nextDisplay) << "rows are shown again, not rebuilt";
    EXPECT_EQ(count(), QStringLiteral("1 of 59 shortcuts"));

    // The filters combine: Next Display matches the query but has a binding, so asking for
    // unassigned rows as well leaves nothing and brings up the empty state.
    page->unassignedTitle().click();
    EXPECT_EQ(count(), QStringLiteral("0 of 59 shortcuts"));
    EXPECT_FALSE(page->emptyState().isHidden());
    EXPECT_EQ(shownRows(), (std::vector<int>(7, 0)));

    // One click has to reset the filter and also the widgets that show it, so the search field and
    // the switch are checked separately from filter().
    page->clearFiltersButton().click();
    EXPECT_EQ(page->filter(), ShortcutListFilter());
    EXPECT_TRUE(page->searchField().text().isEmpty());
    EXPECT_FALSE(page->unassignedToggle().isChecked());
    EXPECT_EQ(count(), QStringLiteral("59 of 59 shortcuts"));
    EXPECT_TRUE(page->emptyState().isHidden());
}

TEST_F(ShortcutsSettingsViewTest, EscapeClearsTheQueryOnlyAndTheTitlesFlipTheirSwitchesWithoutFocus)
{
    open();
    page->activateWindow();
    page->searchField().lineEdit().setFocus();
    // The title is a button of its own beside the checkbox. It takes no focus, so a click on it
    // leaves the focus in the search field.
    page->conflictsTitle().click();
    EXPECT_TRUE(page->conflictsToggle().isChecked());
    EXPECT_EQ(page->conflictsTitle().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(page->conflictsToggle().accessibleName(), QStringLiteral("Conflicts only"));
    page->conflictsToggle().click();
    EXPECT_FALSE(page->filter().conflictsOnly) << "the checkbox and its title flip the same switch";

    page->unassignedToggle().click();
    // Center becomes the only row without a binding. The query "cen" with the switch on gives 1
    // row, and so does the switch alone after Escape, so the count cannot tell the two states
    // apart and the filter's fields are checked as well.
    preferences.setShortcut(std::nullopt, WindowAction::center);
    type(QStringLiteral("cen"));
    EXPECT_EQ(count(), QStringLiteral("1 of 59 shortcuts"));
    QTest::keyClick(&page->searchField().lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(page->filter().query.isEmpty());
    EXPECT_TRUE(page->filter().unassignedOnly);
    EXPECT_TRUE(page->unassignedToggle().isChecked());
    EXPECT_EQ(count(), QStringLiteral("1 of 59 shortcuts")) << "only Center is unbound";
}

// The settings window ends its search on Escape for any widget inside it, popups included: the
// help popup takes its Escape first and closes, so the next click goes where it is aimed.
TEST_F(ShortcutsSettingsViewTest, EscapeClosesTheRecordingHelpBeforeTheWindowsOwnEscape)
{
    open();
    int windowEscapes = 0;
    // Stands in for the window's own Escape handling. With this context the shortcut fires while
    // the page or a child of it has the focus, so an Escape that the popup let through would be
    // counted.
    auto *windowEscape = new QShortcut(QKeySequence(Qt::Key_Escape), page.get());
    windowEscape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(windowEscape, &QShortcut::activated, [&windowEscapes] { ++windowEscapes; });
    page->activateWindow();
    page->helpButton().setFocus();
    page->helpButton().click();
    // A QPointer turns null if closing the popup also deletes it, so the check below can accept a
    // popup that is deleted or merely hidden.
    QPointer<QFrame> popover = page->helpPopover();
    ASSERT_TRUE(popover);
    ASSERT_EQ(QApplication::activePopupWidget(), popover.data());

    QTest::keyClick(popover.data(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(!popover || !popover->isVisible());
    EXPECT_EQ(windowEscapes, 0);
}

TEST_F(ShortcutsSettingsViewTest, RestoreIsOffAtTheDefaultAndWhileRecordingAndAssignsTheDefault)
{
    // Center is left unbound before the page opens, which makes it the one row here that differs
    // from its default.
    preferences.setShortcut(std::nullopt, WindowAction::center);
    open();
    QToolButton *center = page->restoreButton(QStringLiteral("Center"));
    EXPECT_TRUE(center->isEnabled()) << "no binding differs from the default";
    EXPECT_FALSE(page->restoreButton(QStringLiteral("Left Half"))->isEnabled());
    EXPECT_FALSE(page->restoreButton(QStringLiteral("Switch windows"))->isEnabled());
    EXPECT_EQ(center->accessibleName(), QStringLiteral("Restore default shortcut for Center"));
    EXPECT_EQ(center->toolTip(), QStringLiteral("Restore default shortcut"));

    // Another row records, not Center, to show that the lock covers every restore button and the
    // presets button.
    page->recorder(QStringLiteral("Top Half"))->toggleRecording();
    settle();
    EXPECT_FALSE(center->isEnabled()) << "every restore waits while a recorder records";
    EXPECT_FALSE(page->presetsButton().isEnabled());
    page->helpButton().click();
    ASSERT_NE(page->helpPopover(), nullptr) << "the help still opens";
    EXPECT_EQ(page->helpPopover()->width(), ShortcutsSettingsView::helpWidth);
    EXPECT_EQ(page->helpPopover()->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    page->helpPopover()->close();
    // The second toggle ends the recording without a new combination, and the buttons come back.
    page->recorder(QStringLiteral("Top Half"))->toggleRecording();
    settle();
    EXPECT_TRUE(page->presetsButton().isEnabled());
    // The practice desktop's key capture holds the shortcuts too, but no recorder of ours records.
    host.capturing = true;
    host.changed.send();
    EXPECT_TRUE(page->presetsButton().isEnabled());
    EXPECT_TRUE(center->isEnabled());
    // A click on a disabled button does nothing, so the test stops here instead of failing later
    // on an unchanged preference.
    ASSERT_TRUE(center->isEnabled());

    center->click();
    settle();
    EXPECT_EQ(preferences.shortcuts.value().at(WindowAction::center),
              PreferencesStore::defaultShortcuts().at(WindowAction::center));
    // The binding equals its default again, so there is nothing left to restore.
    EXPECT_FALSE(center->isEnabled());
}

TEST_F(ShortcutsSettingsViewTest, NotesNameTheSystemAndRivalMatchesOfEachScope)
{
    // Each entry covers one case: a named match for Left Half, a match without a name for Switch
    // windows, and a match for Next window, whose binding is contextual and so gets no note.
    catalogue << SystemShortcut{1, controlOptionLeft, QStringLiteral("Mission Control"), std::nullopt, true}
              << SystemShortcut{-1, {keyA, Flag::control | Flag::shift}, std::nullopt, std::nullopt, true}
              << SystemShortcut{-2, {rightArrow, Flag::command}, std::nullopt, std::nullopt, true};
    rectangleSaves(controlOptionLeft);
    preferences.setShortcut(ShortcutDefinition{keyA, Flag::control | Flag::shift}, ShortcutCommand::switchWindows);
    preferences.setShortcut(ShortcutDefinition{rightArrow, Flag::command}, ShortcutCommand::switcherNext);
    // This combination is in neither list. The note on Open Settings comes from the combination
    // itself.
    preferences.setShortcut(ShortcutDefinition{keyQ, controlOption}, ShortcutCommand::openSettings);
    open();

    // A row matched by both lists gets one note with both sentences, the system's first.
    EXPECT_EQ(note(QStringLiteral("Left Half")),
              QStringLiteral("The system uses this combination for Mission Control. Saved shortcut match with "
                             "Rectangle. Review Shortcut checks for details."));
    EXPECT_EQ(note(QStringLiteral("Switch windows")),
              QStringLiteral("The system uses this combination for a built-in system shortcut."));
    EXPECT_EQ(note(QStringLiteral("Next window")), QString()) << "contextual bindings are never reported";
    EXPECT_EQ(note(QStringLiteral("Open Settings")),
              QStringLiteral("Ctrl and Alt combinations are reserved for text editing and focus navigation."));
    EXPECT_EQ(note(QStringLiteral("Right Half")), QString());

    // The system count covers window layouts only. Switch windows matches a system entry too and
    // has a note, yet the title says 1.
    EXPECT_EQ(page->checksTitle(), QStringLiteral("Shortcut checks: 1 system layout match \u00B7 1 app to review"));
    EXPECT_FALSE(page->checksDisclosure().isExpanded());
    EXPECT_TRUE(page->checksEntries().contains(QStringLiteral("Rectangle")));

    // The conflicts filter keeps every kind of note, the reserved combination included, so it
    // shows 3 rows where the title above counts 1 and 1.
    page->conflictsTitle().click();
    EXPECT_EQ(count(), QStringLiteral("3 of 59 shortcuts")) << "Left Half, Switch windows and Open Settings";
    EXPECT_FALSE(page->row(QStringLiteral("Next window"))->isVisibleTo(page.get()));

    // Neither match left: plural words and zero counts.
    catalogue.clear();
    rivals.clear();
    page->refreshChecksButton().click();
    settle();
    // An empty list differs from no value: the monitor has loaded and found nothing.
    EXPECT_EQ(monitor.shortcuts.value(), QList<SystemShortcut>{});
    EXPECT_EQ(page->checksTitle(), QStringLiteral("Shortcut checks: 0 system layout matches \u00B7 0 apps to review"));
    // The filter is still on, so the row leaves the list by itself once its conflict is gone.
    EXPECT_FALSE(page->row(QStringLiteral("Left Half"))->isVisibleTo(page.get()));
    // The second click turns the filter off, so the row is listed again and must now be without a
    // note.
    page->conflictsTitle().click();
    EXPECT_EQ(note(QStringLiteral("Left Half")), QString());
}

TEST_F(ShortcutsSettingsViewTest, ShowingAndRefreshingAskTheSystemAgain)
{
    open();
    // Showing the page invalidates the hot keys once; the refresh button below adds the second
    // time.
    EXPECT_EQ(hotKeys.invalidations(), 1);
    ASSERT_TRUE(monitor.shortcuts.value().has_value()) << "shown: the monitor started and loaded";

    catalogue << SystemShortcut{1, controlOptionLeft, QStringLiteral("Mission Control"), std::nullopt, true};
    rectangleSaves(controlOptionLeft);
    page->refreshChecksButton().click();
    EXPECT_EQ(hotKeys.invalidations(), 2);
    // The click reads the rivals directly, while the system's list waits for the monitor's delay.
    // The two results are therefore checked before and after settle().
    EXPECT_EQ(page->rivalConflicts().size(), 1) << "the rivals at once";
    EXPECT_TRUE(page->systemConflicts().isEmpty()) << "the system list once the monitor reloads";
    settle();
    EXPECT_EQ(page->systemConflicts().size(), 1);

    // Activation reloads the rivals.
    rivals.clear();
    notifications.post(pageActivated);
    // No settle() is needed, because the page reads the rivals while the notification is being
    // posted.
    EXPECT_TRUE(page->rivalConflicts().isEmpty());

    // So does another keyboard layout, which also has the system's list loaded again.
    rectangleSaves(controlOptionLeft);
    settle(); // the activation's own reload of the system's list
    ASSERT_FALSE(monitor.isRefreshPending());
    layout.setLayout(SimKeyboardLayout::Layout::german);
    EXPECT_TRUE(monitor.isRefreshPending());
    // The activation had emptied the conflicts, so the 1 here shows that the list was read again.
    EXPECT_EQ(page->rivalConflicts().size(), 1);
}

TEST_F(ShortcutsSettingsViewTest, ANewTargetResetsTheFilterSoItsRowShows)
{
    open();
    type(QStringLiteral("left"));
    page->conflictsTitle().click();
    // Makes sure the row starts hidden; otherwise its showing after setTarget() would prove
    // nothing.
    ASSERT_FALSE(page->row(QStringLiteral("Next Display"))->isVisibleTo(page.get()));
    page->setTarget(QStringLiteral("Next Display"));
    EXPECT_EQ(page->filter(), ShortcutListFilter());
    EXPECT_FALSE(page->conflictsToggle().isChecked());
    EXPECT_TRUE(page->row(QStringLiteral("Next Display"))->isVisibleTo(page.get()));
}

TEST_F(ShortcutsSettingsViewTest, APresetAppliesOnlyOnceConfirmed)
{
    open();
    // Counts change notifications: a cancelled dialog must leave this at 0, and a preset must post
    // 1 for the whole table, not one for each action.
    int changes = 0;
    const Subscription counting = notifications.observe(PreferencesStore::shortcutsDidChangeNotification,
                                                        [&](const Notification &) { ++changes; });
    const WindowActionShortcuts before = preferences.shortcuts.value();
    QMenu *menu = page->presetsButton().menu();
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles,
              (QStringList{"Vorazar Defaults", "Rectangle (Spectacle Classic)", "Rectangle (Recommended)", "Magnet",
                           "Vim Navigation (HJKL)"}));
    EXPECT_EQ(page->presetsButton().text(), QStringLiteral("Layout presets\u2026"));

    // Index 3 is Magnet in the titles checked above. The trigger returns with the dialog still
    // open, which is what lets the test look at it and press its buttons.
    menu->actions().at(3)->trigger();
    EXPECT_EQ(page->pendingPreset(), ShortcutPreset::magnet);
    ASSERT_NE(page->presetDialog(), nullptr);
    EXPECT_EQ(page->presetDialog()->text(), QStringLiteral("Apply Magnet shortcuts?"));
    EXPECT_EQ(preferences.shortcuts.value(), before) << "nothing changes before the choice";
    presetButton(QStringLiteral("Cancel"))->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->pendingPreset().has_value());
    EXPECT_EQ(preferences.shortcuts.value(), before);
    EXPECT_EQ(changes, 0);

    menu->actions().at(3)->trigger();
    QMessageBox *dialog = page->presetDialog();
    ASSERT_NE(dialog, nullptr);
    QAbstractButton *apply = presetButton(QStringLiteral("Apply Preset"));
    ASSERT_NE(apply, nullptr);
    // Applying replaces the whole table of layout shortcuts, so the button must carry the
    // destructive role.
    EXPECT_EQ(dialog->buttonRole(apply), QMessageBox::DestructiveRole);
    apply->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->pendingPreset().has_value());
    // The table equals the preset exactly, so no earlier binding outside the preset is left over.
    EXPECT_EQ(preferences.shortcuts.value(), PreferencesStore::presetShortcuts(ShortcutPreset::magnet));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(preferences.lastShortcutChange.value().has_value());
    EXPECT_EQ(preferences.lastShortcutChange.value()->preset, ShortcutPreset::magnet);
}

} // namespace
} // namespace Vorazar
