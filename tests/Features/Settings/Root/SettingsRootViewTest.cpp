// The settings window's root view over small fakes of its services: the search and its keys, the
// stored selection and the sidebar, the badges and the power switch, the shortcut-change banner
// and the search request. Each page is a plain widget named after its section; the pages
// themselves and what the application wires in are tested in tests/App.

#include "Features/Settings/Root/SettingsRootView.h"

#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRestoreMenu.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/SettingsSearchResultsPage.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"
#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <set>

using namespace Vorazar;

namespace {

// Plain fields that a test overwrites directly. Writing one announces nothing: a value the view
// reads on a change of the application needs changed() afterwards, while featureEnabledLabel()
// picks up unavailable at the moment it is called.
class RootTestHost final : public SettingsPageHost {
public:
    SettingsOperationalStatus operationalStatus() const override { return status; }
    bool isFeatureAvailable(ProductFeature feature) const override { return !unavailable.contains(feature); }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    bool desktopHasMissionControl() const override { return hasMissionControl; }
    Signal<> &settingsPageHostChanged() override { return changed; }

    SettingsOperationalStatus status = SettingsOperationalStatus::running;
    // Holds what is missing, so the empty set means every feature is available.
    std::set<ProductFeature> unavailable;
    bool hasMissionControl = true;
    Signal<> changed;
};

// Needed only because the restore menu takes an update service; starting or stopping it has no
// effect.
class IdleUpdates final : public AppUpdateServiceInterface {
public:
    void start() override {}
    void stop() override {}
};

class SettingsRootViewTest : public ::testing::Test {
protected:
    // The body runs once all the members below exist, so the permission service has been refreshed
    // before a view can be handed it.
    SettingsRootViewTest() { permissions.refresh(); }

    ~SettingsRootViewTest() override
    {
        // The view was given the members below and lambdas over this fixture, so it has to go
        // before they are destroyed; a destructor's body runs ahead of its members' destructors.
        // Deleting null is harmless for a test that made no view.
        delete root;
        // Lets posted events run while the fakes they may reach still exist.
        QCoreApplication::processEvents();
    }

    // The lambdas capture the fixture and read its fields when called, so a test can replace
    // sidebarVisibility after open() and the next query returns the new value. The designated
    // initializers have to follow the order in which Services declares its fields.
    SettingsRootView::Services services()
    {
        return {.host = host,
                .preferences = preferences,
                .permissions = permissions,
                .applicationWillChange = applicationWillChange,
                .sidebarVisibility = [this] { return sidebarVisibility; },
                .hasCounterpart = [] { return false; },
                .restoreMenu = {preferences, updates, recorderActive, [](bool) {}, false},
                .makeSectionPage =
                    [this](SettingsSection section, const SettingsEnvironment &) {
                        // The log keeps the order of builds, which tells a page that was kept from
                        // one built again under the same name.
                        pagesBuilt.push_back(section);
                        auto *page = new QWidget;
                        // shownPage() reads this name back, which is how a test knows the section
                        // on screen.
                        page->setObjectName(rawValue(section));
                        return page;
                    },
                .searchRequest = searchRequest,
                .consumeSearchRequest =
                    [this](const QUuid &id) {
                        // Clears only the request that was served: a newer one with another id
                        // stays, and an empty request equals no id.
                        if (searchRequest.value() == id)
                            searchRequest = std::nullopt;
                    },
                .presentUserFacingError = [this](QWidget *) { ++errorPresentations; },
                .userFacingErrorAlert = [] { return nullptr; }};
    }

    // The root view as the window's content, shown and active.
    SettingsRootView &open()
    {
        // A test that needs a stored selection writes it to the defaults before this call. The
        // view has no parent, so the fixture owns it, and a second call in one test would lose the
        // first view.
        root = new SettingsRootView(services(), false);
        root->resize(1000, 700);
        root->show();
        root->activateWindow();
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this method
        // has to return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        return *root;
    }

    // A change of the application, which the view reads a turn later.
    void changed()
    {
        // The signal carries no data, so the fakes must hold their new values before the event
        // loop turns.
        applicationWillChange.send();
        QCoreApplication::processEvents();
    }

    // The keys go to the line edit itself, so root must exist, and the text is added to whatever
    // the field already holds.
    void type(const QString &text) { QTest::keyClicks(&root->searchField().lineEdit(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Arrows, Return and Escape are sent to the field too, so the tests cover their way from
        // there to the result list.
        QTest::keyClick(&root->searchField().lineEdit(), key, modifiers);
    }
    // Null while a section page shows or there is no content, since casting a null pointer gives
    // null. Tests use it both as a check and as the way to the page.
    SettingsSearchResultsPage *results() const { return dynamic_cast<SettingsSearchResultsPage *>(root->content()); }
    // The section whose page is shown; empty while the results show.
    QString shownPage() const { return results() || !root->content() ? QString() : root->content()->objectName(); }
    // A missing key and an empty value both read as an empty string here.
    QString stored() const { return defaults.stringForKey(SettingsRootView::selectionKey).value_or(QString()); }

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse. For example, desktop takes the scheduler's address, simPermissions is built on
    // desktop, and permissions on simPermissions, scheduler and notifications.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    PermissionService permissions{simPermissions, scheduler, notifications};
    RootTestHost host;
    IdleUpdates updates;
    Published<bool> recorderActive{false};
    Signal<> applicationWillChange;
    ProductFeatureSidebarVisibility sidebarVisibility;
    Published<std::optional<QUuid>> searchRequest{std::nullopt};
    std::vector<SettingsSection> pagesBuilt;
    int errorPresentations = 0;
    // Null until open() or the test itself creates the view; the destructor deletes it.
    SettingsRootView *root = nullptr;
};

// The stages share one window, so each relies on the text, highlight and focus that the one before
// left behind.
TEST_F(SettingsRootViewTest, ArrowKeysAndReturnFollowTheResultList)
{
    open();
    auto &field = root->searchField().lineEdit();
    field.setFocus();

    type(QStringLiteral("   "));
    EXPECT_FALSE(root->isSearching()) << "spaces only are no search";
    EXPECT_EQ(shownPage(), QStringLiteral("general"));
    ASSERT_TRUE(root->restoreMenu().pageAction());
    EXPECT_TRUE(root->restoreMenu().pageAction()->isEnabled());
    press(Qt::Key_Return);
    EXPECT_EQ(root->selection(), SettingsSection::general) << "Return without a query opens nothing";
    EXPECT_EQ(shownPage(), QStringLiteral("general"));

    // The three spaces are still in the field and would otherwise stand in front of the next
    // query.
    field.clear();
    type(QStringLiteral("snap"));
    ASSERT_TRUE(results());
    EXPECT_EQ(root->sidebarList().currentItem(), nullptr) << "no sidebar row is highlighted while searching";
    const auto all = root->matchingSections();
    // With a single result the first and last would be the same entry, and the checks below could
    // not tell a move from none.
    ASSERT_GE(all.size(), 2);
    press(Qt::Key_Up);
    EXPECT_EQ(root->highlightedResult(), all.front()) << "up from the first does nothing";
    // From the first of n results, n - 1 presses reach the last, so n + 2 presses push against the
    // end three more times.
    for (int i = 0; i < all.size() + 2; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(root->highlightedResult(), all.back()) << "down at the last does nothing";

    field.setCursorPosition(0);
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(root->highlightedResult(), all.back()) << "Shift+Down is the field's";

    // Puts the cursor at the end with nothing selected, so the x is appended and backspace removes
    // just that x.
    field.end(false);
    type(QStringLiteral("x"));
    field.backspace();
    // The text is "snap" again, so the snapshot in all still describes the list; only the
    // highlight has moved, from the last entry to the first.
    EXPECT_EQ(root->highlightedResult(), all.front()) << "editing the query returns the highlight to the first";

    press(Qt::Key_Escape);
    EXPECT_FALSE(root->isSearching());
    EXPECT_FALSE(field.hasFocus());

    // Escape took the focus away. It is given back so that losing it to the next key is a real
    // change and not a leftover.
    field.setFocus();
    type(QStringLiteral("gap"));
    press(Qt::Key_Period, Qt::MetaModifier);
    EXPECT_FALSE(root->isSearching()) << "Super+. ends the search like Escape";
    EXPECT_FALSE(field.hasFocus());

    // Return opens the highlighted result's page, the search ended and its anchor the target.
    field.setFocus();
    type(QStringLiteral("gap"));
    // Moves off the first result, so a Return that opened the first entry instead of the
    // highlighted one would be noticed.
    press(Qt::Key_Down);
    // A copy taken before Return ends the search; the checks below compare the page, the stored
    // value and the target with it.
    const auto chosen = root->highlightedResult();
    ASSERT_TRUE(chosen);
    press(Qt::Key_Return);
    EXPECT_TRUE(root->searchField().text().isEmpty());
    EXPECT_FALSE(field.hasFocus());
    EXPECT_EQ(shownPage(), rawValue(chosen->section));
    EXPECT_EQ(stored(), rawValue(chosen->section));
    EXPECT_EQ(root->target(), chosen->anchor);
    EXPECT_EQ(root->sidebarList().currentItem(), root->sidebarItem(chosen->section));
}

// Follows a query without matches: the results page still replaces the section page, only without
// rows, and its button leads back to General.
TEST_F(SettingsRootViewTest, NoResultsShowsTheEmptyStateAndClearSearchKeepsTheFocus)
{
    open();
    auto &field = root->searchField().lineEdit();
    field.setFocus();
    type(QStringLiteral("zzqx"));
    ASSERT_TRUE(results());
    EXPECT_TRUE(results()->rows().isEmpty());
    auto *clear = results()->findChild<QPushButton *>(QStringLiteral("ClearSearch"));
    ASSERT_TRUE(clear);
    // The sentence is looked for among all labels of the page by its full text, with the typed
    // query inside curly quotes.
    const auto description = results()->findChildren<QLabel *>();
    const bool mentionsQuery = std::ranges::any_of(description, [](QLabel *label) {
        return label->text()
            == QStringLiteral("No matches for \u201Czzqx\u201D. Try a feature name or a setting such "
                              "as gap, shortcut, or login.");
    });
    EXPECT_TRUE(mentionsQuery);
    press(Qt::Key_Return); // nothing to open
    EXPECT_TRUE(root->isSearching());
    // Unlike Escape, which ends the search and drops the focus, the button leaves the cursor in
    // the field for another query.
    clear->click();
    EXPECT_FALSE(root->isSearching());
    EXPECT_TRUE(field.hasFocus());
    EXPECT_EQ(shownPage(), QStringLiteral("general"));

    EXPECT_EQ(SettingsSearchResultsPage::countText(1), QStringLiteral("1 matching setting"));
    EXPECT_EQ(SettingsSearchResultsPage::countText(2), QStringLiteral("2 matching settings"));
}

// Builds the view by hand, because open() would show it at once and the hidden state is what is
// tested first.
TEST_F(SettingsRootViewTest, ASearchRequestMadeWhileHiddenFocusesTheFieldWhenShown)
{
    searchRequest = std::optional<QUuid>(QUuid::createUuid());
    root = new SettingsRootView(services(), false);
    // Gives the hidden view a turn of the event loop in which it could wrongly consume the
    // request.
    QCoreApplication::processEvents();
    EXPECT_TRUE(searchRequest.value().has_value()) << "kept until the window shows";
    EXPECT_EQ(errorPresentations, 0) << "a hidden window leaves the error to another";
    root->show();
    root->activateWindow();
    // Waits for the window to be active and not just exposed, since a widget has the keyboard
    // focus only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    EXPECT_FALSE(searchRequest.value().has_value()) << "consumed at once";
    // A lower bound, so the check holds however often the view asks for the error while it is
    // shown and activated.
    EXPECT_GE(errorPresentations, 1) << "a pending error shows over the window";
    // Polled, as the focus may come some turns after the request was consumed.
    QTRY_VERIFY(root->searchField().lineEdit().hasFocus());
}

TEST_F(SettingsRootViewTest, TheSameSectionKeepsItsPageAndLeavingItDismissesThePendingShortcutChange)
{
    open();
    ASSERT_EQ(pagesBuilt, std::vector{SettingsSection::general});
    // Written straight into the preferences with nothing but an id; the test needs a pending
    // change, not a real conflict.
    preferences.lastShortcutChange = ShortcutChange{QUuid::createUuid()};
    root->openSection(SettingsSection::general);
    EXPECT_TRUE(preferences.lastShortcutChange.value().has_value()) << "the same page keeps it";
    EXPECT_EQ(pagesBuilt.size(), 1u) << "and its page";

    root->openSection(SettingsSection::layouts);
    EXPECT_FALSE(preferences.lastShortcutChange.value().has_value());
    EXPECT_EQ(pagesBuilt.back(), SettingsSection::layouts);
    // A QPointer turns null when its widget is deleted. It watches the Layouts page, and no event
    // loop runs before the check, so the old page has to be deleted within openSection() and not
    // later.
    QPointer<QWidget> first = root->content();
    root->openSection(SettingsSection::tiling);
    EXPECT_FALSE(first) << "another section builds a fresh page";
    EXPECT_EQ(shownPage(), QStringLiteral("tiling"));
}

TEST_F(SettingsRootViewTest, TheBannerShowsWhileTheShortcutChangeNeedsAttention)
{
    open();
    // The virtual scheduler runs first and the Qt event loop second, so events posted by scheduled
    // work are delivered before the checks.
    const auto settle = [this] {
        scheduler.runUntilIdle();
        QCoreApplication::processEvents();
    };
    preferences.setShortcut(ShortcutDefinition{6, ModifierFlag::control | ModifierFlag::option}, WindowAction::center);
    settle();
    EXPECT_EQ(root->shortcutConflictBanner(), nullptr) << "nothing was displaced";
    EXPECT_TRUE(root->bannerSlot().isHidden());

    // A copy, because the next line gives this shortcut to another action and Undo is later
    // measured against it.
    const auto taken = preferences.shortcuts.value().at(WindowAction::rightHalf);
    // Takes the shortcut that the right half holds, so this time an action is displaced and the
    // banner has something to report.
    preferences.setShortcut(taken, WindowAction::leftHalf);
    settle();
    ShortcutConflictBanner *banner = root->shortcutConflictBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(root->bannerSlot().isHidden());
    EXPECT_EQ(banner->change(), *preferences.lastShortcutChange.value());

    // The click and settle() remove the banner, so the pointer must not be used after this.
    banner->undoButton()->click();
    settle();
    EXPECT_EQ(root->shortcutConflictBanner(), nullptr);
    EXPECT_TRUE(root->bannerSlot().isHidden());
    EXPECT_EQ(preferences.shortcuts.value().at(WindowAction::rightHalf), taken);
}

// A stored page that does not exist is damage of its line: the General page shows.
TEST_F(SettingsRootViewTest, AStoredPageThatDoesNotExistIsDamage)
{
    // The value begins with the valid name "layouts" but runs on into other text, so matching by
    // prefix would wrongly accept it.
    EXPECT_TRUE(defaults.set(SettingsRootView::selectionKey, QStringLiteral("layoutswindowAnimationDuration=0.3")));
    open();
    EXPECT_EQ(root->selection(), SettingsSection::general);
    EXPECT_EQ(defaults.damageReported(), QStringList{SettingsRootView::selectionKey});
}

TEST_F(SettingsRootViewTest, StoredSelectionsAreReconciledWithTheSidebar)
{
    // "features" is not the name of a section, yet it restores Edge Snap, is rewritten as
    // "edgeSnap" and is not reported as damage, unlike an unknown value.
    EXPECT_TRUE(defaults.set(SettingsRootView::selectionKey, QStringLiteral("features")));
    open();
    EXPECT_EQ(root->selection(), SettingsSection::edgeSnap);
    EXPECT_EQ(stored(), QStringLiteral("edgeSnap"));
    EXPECT_EQ(defaults.damageReported(), QStringList());

    root->openSection(SettingsSection::tiling);
    root->searchField().lineEdit().setFocus();
    type(QStringLiteral("windows to arrange"));
    press(Qt::Key_Down);
    ASSERT_TRUE(root->highlightedResult());
    // Hides the selected section in the middle of a search. Both the selection and the result list
    // have to follow in the same change, although the page is not visible at that moment.
    sidebarVisibility = ProductFeatureSidebarVisibility{{ProductFeature::tiling}};
    changed();
    EXPECT_EQ(root->selection(), SettingsSection::general);
    EXPECT_EQ(stored(), QStringLiteral("general"));
    EXPECT_EQ(root->sidebarItem(SettingsSection::tiling), nullptr);
    for (const auto &result : root->matchingSections())
        EXPECT_NE(result.section, SettingsSection::tiling);

    // Emptying the text ends the search and uncovers the page that was chosen while the results
    // were showing.
    root->searchField().setText(QString());
    EXPECT_EQ(shownPage(), QStringLiteral("general"));
    root->openSection(SettingsSection::tiling);
    EXPECT_EQ(stored(), QStringLiteral("general")) << "a hidden section opens General";

    // Nothing on a desktop without Mission Control would use its keys.
    EXPECT_NE(root->sidebarItem(SettingsSection::missionControl), nullptr);
    // The row depends on the host's answer here and not on sidebarVisibility, which still hides
    // only tiling.
    host.hasMissionControl = false;
    changed();
    EXPECT_EQ(root->sidebarItem(SettingsSection::missionControl), nullptr);
}

TEST_F(SettingsRootViewTest, SidebarShowsFiveGroupsWithStateBadges)
{
    open();
    QStringList headings;
    for (int row = 0; row < root->sidebarList().count(); ++row) {
        QListWidgetItem *item = root->sidebarList().item(row);
        // A group heading is the row without any item flags, so it can be neither selected nor
        // clicked like a section.
        if (item->flags() == Qt::NoItemFlags)
            headings << item->text();
    }
    EXPECT_EQ(headings, (QStringList{"App", "Arrange", "Navigate", "Focus", "Support"}));

    // One feature on and one off: the first has to show the application's state, while the second
    // reads "Off" in all three cases.
    preferences.edgeSnapEnabled = true;
    preferences.flickDockEnabled = false;
    struct Case {
        bool master;
        SettingsOperationalStatus status;
        const char *edgeSnap;
        const char *flickDock;
    };
    // The fake host does not derive its status from the master switch, so each case sets both to
    // values that belong together. The badge says "Setup" where the status itself is titled "Setup
    // required".
    const Case cases[] = {
        {false, SettingsOperationalStatus::paused, "Paused", "Off"},
        {true, SettingsOperationalStatus::setupRequired, "Setup", "Off"},
        {true, SettingsOperationalStatus::running, "On", "Off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(title(c.status).toStdString());
        preferences.masterEnabled = c.master;
        host.status = c.status;
        changed();
        EXPECT_EQ(root->featureEnabledLabel(SettingsSection::edgeSnap), QString::fromUtf8(c.edgeSnap));
        // The row keeps its badge text under this role, and it has to agree with the label the
        // view computes.
        EXPECT_EQ(root->sidebarItem(SettingsSection::edgeSnap)->data(Qt::UserRole + 2).toString(),
                  QString::fromUtf8(c.edgeSnap));
        EXPECT_EQ(root->featureEnabledLabel(SettingsSection::flickDock), QString::fromUtf8(c.flickDock));
        EXPECT_EQ(root->statusIndicator().status(), c.status);
        EXPECT_EQ(root->powerSwitch().isChecked(), c.master);
        // No changed() follows, as the label asks the host each time. The set is emptied
        // afterwards, or the next case would read "Temporarily unavailable" instead of its own
        // state.
        host.unavailable = {ProductFeature::edgeSnap};
        EXPECT_EQ(root->featureEnabledLabel(SettingsSection::edgeSnap), QStringLiteral("Temporarily unavailable"));
        host.unavailable.clear();
    }
    EXPECT_EQ(root->featureEnabledLabel(SettingsSection::layouts), std::nullopt) << "no catalog switch, no badge";
    EXPECT_EQ(root->featureEnabledLabel(SettingsSection::general), std::nullopt);

    // The last case left the master switch on, so a single click turns it off.
    root->powerSwitch().click();
    EXPECT_FALSE(preferences.masterEnabled.value()) << "the switch writes the master switch";
}

} // namespace
