/*
 * Drives the priority-apps editor as a real widget over an in-memory store, a fake workspace and
 * simulated application files. A test changes one side, such as the store, the running apps or a
 * button, and reads the result on the other: rows, menu titles, selection, import message or
 * stored order. Store changes reach the view by themselves, whereas running apps assigned directly
 * need refreshRunningApps() before menu titles are checked. The fixture owns the services the view
 * works with, so a view can be destroyed and rebuilt over the same data.
 */
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppsSettingsView.h"

#include "Platform/Sim/SimApplicationFiles.h"
#include "Platform/Workspace.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// Running applications exactly as a test lists them, terminated ones included.
class PriorityAppsTestWorkspace final : public Platform::Workspace {
public:
    // Assigning this list emits no signal, so the view learns of it only when told to refresh;
    // launch() appends and signals.
    QList<Platform::RunningApplication> apps;
    // A listed application with this pid counts as the editor's own process, which the add menu
    // leaves out.
    std::int32_t ownProcess = 1;

    std::int32_t currentProcessIdentifier() const override { return ownProcess; }
    QList<Platform::RunningApplication> runningApplications() const override { return apps; }
    // Searches terminated entries too, and the first match wins if two share a pid.
    std::optional<Platform::RunningApplication> application(std::int32_t pid) const override
    {
        for (const auto &app : apps)
            if (app.processIdentifier == pid)
                return app;
        return std::nullopt;
    }
    // From here on the answers are fixed: nothing is frontmost and each request to control an
    // application is refused.
    std::optional<std::int32_t> frontmostApplication() const override { return std::nullopt; }
    bool activate(std::int32_t) override { return false; }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }
    bool terminate(std::int32_t) override { return false; }

    // Appends before emitting, so a slot that reads runningApplications() during the signal
    // already finds the new application.
    void launch(Platform::RunningApplication app)
    {
        apps.append(app);
        emit applicationLaunched(app.processIdentifier);
    }
};

Platform::RunningApplication runningApp(std::int32_t pid, std::optional<QString> id, std::optional<QString> name,
                                        QColor iconColor = {})
{
    Platform::RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = std::move(id);
    app.localizedName = std::move(name);
    // A default QColor is invalid, so leaving out the argument keeps the icon as constructed. The
    // 64-pixel image is larger than the 16 and 28 pixels the tests expect, so those sizes prove
    // that it was scaled.
    if (iconColor.isValid()) {
        app.icon = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        app.icon.fill(iconColor);
    }
    return app;
}

SwitcherPriorityApp priorityApp(const QString &id, const QString &name) { return {id, name}; }

// Keeps the list order, so a comparison checks priority as well as membership.
QStringList ids(const QList<SwitcherPriorityApp> &apps)
{
    QStringList result;
    for (const auto &app : apps)
        result << app.bundleIdentifier;
    return result;
}

// GoogleTest constructs a new fixture for each test, so no stored list, running app or selection
// carries over. The constructor body runs after all members are initialised, which lets makeView()
// use those declared further down.
class SwitcherPriorityAppsViewTest : public ::testing::Test {
protected:
    SwitcherPriorityAppsViewTest() { makeView(); }

    void makeView()
    {
        // The lambda reads the flag at each call, so a test can flip it after the view exists and
        // then call refresh().
        view = std::make_unique<SwitcherPriorityAppsSettingsView>(
            SwitcherPriorityAppsSettingsView::Services{store, workspace, &files, [this] { return available; }},
            settings);
        view->resize(600, 500);
    }

    // Goes through the store and never calls the view, so each test that uses it also relies on
    // the view following the store.
    void setApps(QList<SwitcherPriorityApp> apps) { store.switcherPriorityApps = std::move(apps); }

    // The menu as the user sees it: titles, with disabled items marked "(off)".
    QStringList menuTitles()
    {
        // The menu is read without being popped up, so it has to be prepared explicitly first.
        view->prepareAddMenu();
        QStringList titles;
        for (QAction *action : view->addMenu().actions()) {
            // In Qt a section heading is a separator that carries text, so only a separator
            // without text becomes "---" and a heading keeps its title.
            if (action->isSeparator() && action->text().isEmpty())
                titles << QStringLiteral("---");
            else
                titles << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return titles;
    }
    // Needs the exact text and returns the first match, or null if there is none.
    QAction *menuAction(const QString &title)
    {
        view->prepareAddMenu();
        for (QAction *action : view->addMenu().actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    QStringList shownIdentifiers() const
    {
        QStringList shown;
        // Visibility is not checked, so a row that should show no identifier must have no label of
        // this name at all.
        for (auto *label : view->list().findChildren<QLabel *>(QStringLiteral("priorityAppIdentifier")))
            shown << label->text();
        // Sorted so that the result does not depend on the order in which the row widgets are
        // found.
        shown.sort();
        return shown;
    }
    // Looks the box up afresh on each call; null means that no alert exists.
    QMessageBox *alert() const { return view->findChild<QMessageBox *>(QStringLiteral("priorityAppImportAlert")); }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Built from the two members above, so it must stay declared after them.
    PreferencesStore store{defaults, notifications};
    PriorityAppsTestWorkspace workspace;
    SimApplicationFiles files;
    bool available = true;
    // Widgets and the application font need a QApplication, which must exist before a fixture is
    // constructed.
    SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};
    // Declared last so that it is destroyed first, while the store, workspace and files it works
    // with are still alive.
    std::unique_ptr<SwitcherPriorityAppsSettingsView> view;
};

TEST_F(SwitcherPriorityAppsViewTest, EmptyListShowsItsHintAndDisablesEveryRowControl)
{
    // With this setting off, only the empty list can be the reason that the other-spaces line is
    // hidden at the end.
    store.switcherIncludesOtherSpaces = false;
    EXPECT_EQ(view->list().height(), 60);
    // The view has not been shown, so isVisible() would be false for every child; isHidden() tells
    // whether the widget itself was hidden.
    EXPECT_FALSE(view->emptyOverlay().isHidden());
    const auto texts = view->emptyOverlay().findChildren<QLabel *>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("No priority apps"));
    EXPECT_EQ(texts[1]->text(), QStringLiteral("For a game with a launcher, start the game first, then add it here."));
    EXPECT_FALSE(view->removeButton().isEnabled());
    EXPECT_FALSE(view->moveUpButton().isEnabled());
    EXPECT_FALSE(view->moveDownButton().isEnabled());
    EXPECT_TRUE(view->otherSpacesInfo().isHidden());
}

TEST_F(SwitcherPriorityAppsViewTest, ListIsFortyPointsARowUpToSixThenScrolls)
{
    // The height is 40 times the count, capped at six rows: 3 gives 120, while 7 and 12 both stay
    // at 6 * 40 = 240.
    struct Case {
        int count;
        int height;
    };
    for (const Case c : {Case{1, 40}, Case{3, 120}, Case{6, 240}, Case{7, 240}, Case{12, 240}}) {
        SCOPED_TRACE(c.count);
        QList<SwitcherPriorityApp> apps;
        for (int i = 0; i < c.count; ++i)
            apps << priorityApp(QStringLiteral("org.example.app%1").arg(i), QStringLiteral("App %1").arg(i));
        setApps(apps);
        EXPECT_EQ(view->list().count(), c.count);
        EXPECT_EQ(view->list().height(), c.height);
        EXPECT_TRUE(view->emptyOverlay().isHidden());
    }
    // Shown in a taller window, the list keeps its height.
    view->resize(600, 900);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The last case left 12 rows, 480 points of content in a list 240 high, so there must be
    // something to scroll.
    EXPECT_GT(view->list().verticalScrollBar()->maximum(), 0);
    setApps({priorityApp("org.example.one", "One")});
    // Lets pending layout events run, so the heights below are those after the list shrank from
    // twelve rows to one.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->list().height(), 40);
    // The container must shrink with the list, or a gap would remain where the other rows were.
    EXPECT_EQ(view->list().parentWidget()->height(), 40);
}

TEST_F(SwitcherPriorityAppsViewTest, OtherSpacesLineShowsWithEntriesWhileThatSettingIsOff)
{
    setApps({priorityApp("org.example.game", "Game")});
    // Relies on the setting being on in a fresh store.
    EXPECT_TRUE(view->otherSpacesInfo().isHidden());
    store.switcherIncludesOtherSpaces = false;
    EXPECT_FALSE(view->otherSpacesInfo().isHidden());
    store.switcherIncludesOtherSpaces = true;
    EXPECT_TRUE(view->otherSpacesInfo().isHidden());
    // Off with an entry present would show the line, so the check after emptying the list proves
    // that entries are needed as well.
    store.switcherIncludesOtherSpaces = false;
    setApps({});
    EXPECT_TRUE(view->otherSpacesInfo().isHidden());
}

TEST_F(SwitcherPriorityAppsViewTest, NamesDifferingOnlyInCaseShowTheirIdentifiers)
{
    // "Notes" and "notes" are equal when case is ignored, so both rows need their identifiers;
    // "Mail" is unique and gets none.
    setApps({priorityApp("org.one.notes", "Notes"), priorityApp("org.two.notes", "notes"),
             priorityApp("org.example.mail", "Mail")});
    EXPECT_EQ(shownIdentifiers(), (QStringList{"org.one.notes", "org.two.notes"}));
    // Each row reads as its name, with the drag hint.
    EXPECT_EQ(view->list().item(2)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Mail"));
    EXPECT_EQ(view->list().item(2)->data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Drag to change its priority"));
}

TEST_F(SwitcherPriorityAppsViewTest, MenuOffersOnlyOtherRegularRunningAppsNotYetListed)
{
    // Each application here is left out for its own reason: accessory policy, prohibited policy,
    // terminated, the editor's own pid 1, no bundle identifier, or already in the priority list.
    auto accessory = runningApp(11, "org.example.helper", "Helper");
    accessory.activationPolicy = Platform::ActivationPolicy::accessory;
    auto background = runningApp(12, "org.example.daemon", "Daemon");
    background.activationPolicy = Platform::ActivationPolicy::prohibited;
    auto terminated = runningApp(13, "org.example.gone", "Gone");
    terminated.isTerminated = true;
    workspace.apps = {runningApp(1, "app.vorazar.vorazar", "Vorazar"),
                      accessory,
                      background,
                      terminated,
                      runningApp(14, std::nullopt, "Nameless"),
                      runningApp(15, "org.example.listed", "Listed")};
    setApps({priorityApp("org.example.listed", "Listed")});
    view->refreshRunningApps();
    // With nothing to offer, a disabled line stands in for the applications, and "Other App…"
    // stays available.
    EXPECT_EQ(menuTitles(), (QStringList{"Running apps", "No other apps running (off)", "---", "Other App…"}));

    // Launched applications show at once; one without a name is listed under its identifier.
    workspace.launch(runningApp(16, "org.example.zeta", "Zeta"));
    // No refresh call is needed because launch() emits the signal. The order is by shown title,
    // not launch time: "org.example.bare" comes before "Zeta" although it started later.
    workspace.launch(runningApp(17, "org.example.bare", std::nullopt));
    EXPECT_EQ(menuTitles(), (QStringList{"Running apps", "org.example.bare", "Zeta", "---", "Other App…"}));
}

TEST_F(SwitcherPriorityAppsViewTest, RunningAppsNamedAlikeShowTheirIdentifiersInTheMenu)
{
    // "Term" and "term" clash when case is ignored, so both titles carry their identifiers. The
    // org.a entry comes first although it is second in the workspace, and the unique "Clock" stays
    // bare.
    workspace.apps = {runningApp(20, "org.b.term", "Term"), runningApp(21, "org.a.term", "term"),
                      runningApp(22, "org.example.clock", "Clock")};
    view->refreshRunningApps();
    EXPECT_EQ(menuTitles(),
              (QStringList{"Running apps", "Clock", "term (org.a.term)", "Term (org.b.term)", "---", "Other App…"}));
}

TEST_F(SwitcherPriorityAppsViewTest, MenuChoiceAppendsAndSelectsIt)
{
    setApps({priorityApp("org.example.mail", "Mail")});
    // The mixed-case identifier is deliberate: the entry must reach the store as
    // "org.example.clock".
    workspace.apps = {runningApp(30, "Org.Example.Clock", "Clock", Qt::red)};
    view->refreshRunningApps();
    QAction *clock = menuAction(QStringLiteral("Clock"));
    ASSERT_TRUE(clock);
    // The 64-pixel source has to arrive in the menu at 16 by 16.
    EXPECT_EQ(clock->icon().availableSizes().value(0), QSize(16, 16));
    clock->trigger();
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"org.example.mail", "org.example.clock"}));
    // The new entry, not the one that was there before, becomes the selection. It is row 1 of 2,
    // so it can move up but not down.
    EXPECT_EQ(view->selection(), QStringLiteral("org.example.clock"));
    EXPECT_EQ(view->list().currentRow(), 1);
    EXPECT_TRUE(view->list().item(1)->isSelected());
    EXPECT_TRUE(view->removeButton().isEnabled());
    EXPECT_TRUE(view->moveUpButton().isEnabled());
    EXPECT_FALSE(view->moveDownButton().isEnabled());
}

TEST_F(SwitcherPriorityAppsViewTest, ImportAddsTheValidEntriesAndNamesOnlyTheRejected)
{
    const QUrl good = QUrl::fromLocalFile("/apps/clock.desktop");
    // This file is never added to the simulated files, so it has no details to read and the
    // message falls back on its base name, "broken".
    const QUrl broken = QUrl::fromLocalFile("/apps/broken.desktop");
    const QUrl blank = QUrl::fromLocalFile("/apps/blank.desktop");
    files.addFile(good, {QStringLiteral("Clock"), QStringLiteral("XClock")});
    // An identifier of nothing but whitespace counts as missing, but the name is known, so the
    // message says "Blank" and not the file name.
    files.addFile(blank, {QStringLiteral("Blank"), QStringLiteral("  \n")});
    setApps({priorityApp("org.example.mail", "Mail")});
    // Set before the import so that a change of selection would show at the end.
    view->setSelection(QStringLiteral("org.example.mail"));

    // Triggering only opens the chooser; the request stays pending until answer() delivers the
    // files.
    menuAction(QStringLiteral("Other App…"))->trigger();
    EXPECT_TRUE(view->showsAppFiles());
    EXPECT_TRUE(files.isChoosing());
    // The unusable file comes first to prove that it does not stop the good one after it. Rejected
    // names appear in the order given.
    ASSERT_TRUE(files.answer(QList<QUrl>{broken, good, blank}));
    EXPECT_FALSE(view->showsAppFiles());
    // "XClock" is stored in lower case, like an identifier taken from the running apps.
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"org.example.mail", "xclock"}));
    EXPECT_EQ(view->importMessage(),
              QStringLiteral("These apps have no app identifier and could not be added: broken, Blank"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->windowTitle(), QStringLiteral("Couldn’t add app"));
    EXPECT_EQ(alert()->text(), *view->importMessage());
    // An import leaves the selection alone.
    EXPECT_EQ(view->selection(), QStringLiteral("org.example.mail"));

    // "OK" clears the message.
    alert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(view->importMessage());
}

TEST_F(SwitcherPriorityAppsViewTest, ChooserOutcomesThatAddNothing)
{
    const QUrl clock = QUrl::fromLocalFile("/apps/clock.desktop");
    // The file's identifier equals the one already listed, so importing it would make a duplicate.
    files.addFile(clock, {QStringLiteral("Clock"), QStringLiteral("xclock")});
    setApps({priorityApp("xclock", "Clock")});
    const auto before = store.switcherPriorityApps.value();

    // Already listed: nothing added, no alert.
    view->importApps(QList<QUrl>{clock});
    EXPECT_EQ(store.switcherPriorityApps.value(), before);
    EXPECT_FALSE(view->importMessage());

    // Cancelled, whatever its wording: nothing.
    view->importApps(std::unexpected(Platform::ApplicationFileChooserError{3072, QStringLiteral("any")}));
    EXPECT_FALSE(view->importMessage());
    // Takes the same cancellation through the chooser itself, where the lines above hand the
    // result straight to importApps().
    view->showAppFiles();
    ASSERT_TRUE(files.cancel());
    EXPECT_FALSE(view->importMessage());
    EXPECT_FALSE(alert());

    // Any other error asks for a readable file.
    view->importApps(std::unexpected(Platform::ApplicationFileChooserError{257, QStringLiteral("unreadable")}));
    EXPECT_EQ(view->importMessage(), QStringLiteral("Choose a readable application file and try again."));
    EXPECT_EQ(store.switcherPriorityApps.value(), before);
    // Clears the message without going through the alert's button.
    view->dismissImportMessage();
    EXPECT_FALSE(view->importMessage());
}

TEST_F(SwitcherPriorityAppsViewTest, MoveEnablingAtTheEndsAndMovingDown)
{
    setApps({priorityApp("a", "A"), priorityApp("b", "B"), priorityApp("c", "C")});
    struct Case {
        QString selected;
        bool up;
        bool down;
    };
    for (const Case &c : {Case{"a", false, true}, Case{"b", true, true}, Case{"c", true, false}}) {
        SCOPED_TRACE(c.selected.toStdString());
        view->setSelection(c.selected);
        // The method and the button are checked side by side because they must agree: the first
        // row cannot go up, the last cannot go down, and the middle one can do both.
        EXPECT_EQ(view->canMoveSelection(-1), c.up);
        EXPECT_EQ(view->moveUpButton().isEnabled(), c.up);
        EXPECT_EQ(view->canMoveSelection(1), c.down);
        EXPECT_EQ(view->moveDownButton().isEnabled(), c.down);
    }
    view->setSelection(QStringLiteral("a"));
    view->moveDownButton().click();
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"b", "a", "c"}));
    // The selection follows the entry.
    EXPECT_EQ(view->list().currentRow(), 1);
    view->moveUpButton().click();
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"a", "b", "c"}));
    // Past an end nothing moves.
    view->move(priorityApp("a", "A"), -1);
    // The buttons are disabled at the ends, so only a direct call shows that move() checks the
    // range itself.
    view->move(priorityApp("c", "C"), 1);
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"a", "b", "c"}));
}

TEST_F(SwitcherPriorityAppsViewTest, RemovingTheSelectionSelectsItsNeighbour)
{
    // The selection goes to the entry that takes the removed one's place, or to the one before it
    // if the last was removed. Removing "b" from a, b, c selects "c"; removing "c" selects "b";
    // removing the only entry leaves no selection.
    struct Case {
        QStringList before;
        QString removed;
        std::optional<QString> selectedAfter;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, "c", QStringLiteral("b")},
        {{"a"}, "a", std::nullopt},
        {{"a", "b", "c"}, "b", QStringLiteral("c")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.removed.toStdString());
        QList<SwitcherPriorityApp> apps;
        for (const QString &id : c.before)
            apps << priorityApp(id, id.toUpper());
        setApps(apps);
        view->setSelection(c.removed);
        view->removeButton().click();
        EXPECT_FALSE(ids(store.switcherPriorityApps.value()).contains(c.removed));
        EXPECT_EQ(view->selection(), c.selectedAfter);
        EXPECT_EQ(view->removeButton().isEnabled(), c.selectedAfter.has_value());
    }
}

TEST_F(SwitcherPriorityAppsViewTest, DeleteKeyRemovesTheSelectionAndRowDeleteLeavesItDangling)
{
    setApps({priorityApp("a", "A"), priorityApp("b", "B"), priorityApp("c", "C")});
    view->setSelection(QStringLiteral("a"));
    // Sent to the list, not the view, as the list is the widget that the user's keys go to. Row 0
    // is removed and "b" moves into its place.
    QTest::keyClick(&view->list(), Qt::Key_Delete);
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"b", "c"}));
    EXPECT_EQ(view->selection(), QStringLiteral("b"));

    // Unlike the key and the button, this does not choose a neighbour. "b" is removed while
    // selected, so selection() still names it, but it has no index, no highlighted row and no
    // enabled control.
    view->deleteRows({0});
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"c"}));
    EXPECT_EQ(view->selection(), QStringLiteral("b"));
    EXPECT_FALSE(view->selectedAppIndex());
    EXPECT_TRUE(view->list().selectedItems().isEmpty());
    EXPECT_FALSE(view->removeButton().isEnabled());
    EXPECT_FALSE(view->moveUpButton().isEnabled());
    EXPECT_FALSE(view->moveDownButton().isEnabled());
    // Until the user selects a row.
    view->list().setCurrentRow(0);
    EXPECT_EQ(view->selection(), QStringLiteral("c"));
    EXPECT_TRUE(view->removeButton().isEnabled());
}

TEST_F(SwitcherPriorityAppsViewTest, TheRowMenuActsOnItsEntryAndGoesWithTheEditor)
{
    setApps({priorityApp("a", "A"), priorityApp("b", "B"), priorityApp("c", "C")});
    // Shown so that the rows have real positions for visualItemRect() and the menu can become
    // visible.
    view->show();
    const auto openRowMenu = [&](int row) -> QMenu * {
        QListWidget &list = view->list();
        const QPoint at = list.visualItemRect(list.item(row)).center();
        // The position is in viewport coordinates, as visualItemRect() gives them, so the event
        // must go to the viewport and not to the list.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event); // returns at once: no nested loop
        return view->findChild<QMenu *>(QStringLiteral("priorityAppRowMenu"));
    };
    const auto action = [](QMenu *menu, const QString &text) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };

    QMenu *menu = openRowMenu(1);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    // The menu was opened for "b" in row 1. Inserting "x" moves "b" to row 2 and puts "a" in row
    // 1, so a menu that remembered its row would delete the wrong entry.
    setApps({priorityApp("x", "X"), priorityApp("a", "A"), priorityApp("b", "B"), priorityApp("c", "C")});
    action(menu, QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"x", "a", "c"})) << "the entry, where it is now";
    menu->close();

    // A QPointer turns null when its object is destroyed, which makes the checks after
    // view.reset() possible; a raw pointer would dangle.
    QPointer<QMenu> open = openRowMenu(0);
    ASSERT_TRUE(open);
    QPointer<QAction> remove = action(open, QStringLiteral("Delete"));
    view.reset(); // the page goes while the menu is open
    EXPECT_FALSE(open) << "the menu went with the editor";
    EXPECT_FALSE(remove);
    // Closing the page must not run the pending "Delete", so "x" is still there.
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"x", "a", "c"}));
    // A second editor can be built over the same store and services once the first is gone.
    makeView();
}

TEST_F(SwitcherPriorityAppsViewTest, DraggedRowsGoStraightToTheStore)
{
    struct Case {
        // The row under the pointer, whether the drop is on its lower side, and the resulting
        // insertion index for three rows. After row 1 means index 2; no row at all means the end,
        // 3.
        std::optional<qsizetype> row;
        bool after;
        qsizetype destination;
    };
    for (const Case c : {Case{0, false, 0}, Case{1, true, 2}, Case{2, true, 3}, Case{std::nullopt, false, 3}}) {
        EXPECT_EQ(switcherPriorityDropDestination(c.row, c.after, 3), c.destination);
    }
    setApps({priorityApp("a", "A"), priorityApp("b", "B"), priorityApp("c", "C")});
    view->setSelection(QStringLiteral("a"));
    // The destination counts positions before the row is taken out: 3 is past "c", and once "a"
    // has left row 0 it lands in row 2. The selection moves along with it.
    view->moveRows({0}, 3);
    EXPECT_EQ(ids(store.switcherPriorityApps.value()), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(view->list().currentRow(), 2);
}

TEST_F(SwitcherPriorityAppsViewTest, ChangesMadeElsewhereShowAtOnce)
{
    setApps({priorityApp("a", "A")});
    // Adds through the store's own method instead of assigning the list, and the view must notice
    // this too.
    store.addSwitcherPriorityApps({priorityApp("b", "B")});
    ASSERT_EQ(view->list().count(), 2);
    // Each item keeps its identifier under Qt::UserRole.
    EXPECT_EQ(view->list().item(1)->data(Qt::UserRole).toString(), QStringLiteral("b"));
    setApps({});
    EXPECT_EQ(view->list().count(), 0);
    EXPECT_EQ(view->list().height(), 60);
}

TEST_F(SwitcherPriorityAppsViewTest, DisabledWhileTheFeatureIsSwitchedOff)
{
    EXPECT_TRUE(view->isEnabled());
    // Changing the flag signals nothing; the view asks for it again in refresh().
    available = false;
    view->refresh();
    EXPECT_FALSE(view->isEnabled());
    available = true;
    view->refresh();
    EXPECT_TRUE(view->isEnabled());
}

TEST_F(SwitcherPriorityAppsViewTest, IconsComeFromTheRunningAppThenTheInstalledOneThenTheGenericIcon)
{
    // Each source has its own colour, so the colour of the drawn icon tells which one was used.
    QImage installed(32, 32, QImage::Format_ARGB32_Premultiplied);
    installed.fill(Qt::blue);
    files.install(QStringLiteral("org.example.installed"), installed);
    // The case differs from the entry looked up below, so matching must ignore it.
    workspace.apps = {runningApp(40, "Org.Example.Running", "Running", Qt::red)};
    const SwitcherPriorityAppIconSources sources = SwitcherPriorityAppIconSources::read(workspace, &files);
    struct Case {
        QString id;
        QColor color;
    };
    for (const Case &c : {Case{"org.example.running", Qt::red}, Case{"org.example.installed", Qt::blue},
                          Case{"org.example.unknown", SimApplicationFiles::genericIconColor()}}) {
        SCOPED_TRACE(c.id.toStdString());
        const QImage icon = SwitcherPriorityAppLabel::icon(priorityApp(c.id, "X"), 28, sources);
        EXPECT_EQ(icon.size(), QSize(28, 28));
        // The centre is sampled because scaling can blend colours near the edges.
        EXPECT_EQ(icon.pixelColor(14, 14).rgb(), c.color.rgb());
    }
    // The running application's own image keeps its size.
    EXPECT_EQ(workspace.apps[0].icon.size(), QSize(64, 64));
}

TEST_F(SwitcherPriorityAppsViewTest, TheInstalledAppsAreReadOncePerShowingForEveryIcon)
{
    for (const char *id : {"org.example.one", "org.example.two", "org.example.three"}) {
        QImage installed(32, 32, QImage::Format_ARGB32_Premultiplied);
        installed.fill(Qt::blue);
        files.install(QString::fromLatin1(id), installed);
    }
    // "Five" runs without an icon of its own, so the add menu also has reason to consult the
    // installed applications, not only the rows.
    workspace.apps = {runningApp(40, "org.example.four", "Four", Qt::red), runningApp(41, "org.example.five", "Five")};
    // Counts from here, so readings made while the view was constructed do not matter.
    const int before = files.installedIconReadings();
    view->show();
    // Two list changes and two menu preparations follow within one showing, and together they may
    // cost a single reading.
    setApps({priorityApp("org.example.one", "One"), priorityApp("org.example.two", "Two"),
             priorityApp("org.example.three", "Three")});
    setApps({priorityApp("org.example.three", "Three"), priorityApp("org.example.one", "One")});
    view->prepareAddMenu();
    view->prepareAddMenu();
    EXPECT_EQ(files.installedIconReadings() - before, 1) << "rows and menus of one showing share one index";
    ASSERT_EQ(view->list().count(), 2);
    for (int row = 0; row < view->list().count(); ++row) {
        auto *icon =
            view->list().itemWidget(view->list().item(row))->findChild<QLabel *>(QStringLiteral("priorityAppIcon"));
        ASSERT_TRUE(icon);
        // The converted image is measured in its own pixels, so the centre is right at any screen
        // scale.
        const QImage drawn = icon->pixmap().toImage();
        // Blue shows that the shared index really supplied the installed icons, also after the
        // rows were replaced.
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).rgb(), QColor(Qt::blue).rgb());
    }

    view->hide();
    // Installed while the view is hidden, so an index kept from the first showing would not
    // contain it.
    files.install(QStringLiteral("org.example.five"), QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
    view->show();
    view->prepareAddMenu();
    EXPECT_EQ(files.installedIconReadings() - before, 2) << "the next showing reads what is installed then";
}

} // namespace
} // namespace Vorazar
