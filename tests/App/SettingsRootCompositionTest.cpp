// The settings window's root view over the application: the pages each section gets, a search
// result scrolled to on a real page, the application's error alert, the restore menu's restores
// and the window's drawing. The view's own behaviour is tested over fakes of its services beside
// it, in tests/Features/Settings/Root.

#include "AppControllerFixture.h"

#include "Features/Diagnostics/Views/DiagnosticsSettingsView.h"
#include "Features/Animations/Views/AppearanceSettingsView.h"
#include "Features/Settings/General/GeneralSettingsView.h"
#include "Features/Updates/Views/AboutSettingsView.h"
#include "App/SectionPageStandIn.h"
#include "Features/Settings/FeaturePages/FeatureSettingsView.h"
#include "Features/Layouts/Settings/LayoutsSettingsView.h"
#include "Features/Settings/Views/SettingsRestoreMenu.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/SettingsSearchResultsPage.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Features/Settings/Views/WindowSpacingSettings.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/SettingsFileNotice.h"
#include "Features/Shortcuts/Settings/ShortcutsSettingsView.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"
#include "Shared/Interface/SwitchToggle.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The window carries the root view, and root is a plain pointer into it: it dangles once window is
// reset, until open() builds the next pair. The helpers below go through root, so they need an
// open window.
class SettingsRootCompositionTest : public AppControllerFixture {
protected:
    // The window at its default size with the root view, shown and active.
    SettingsRootView &open(bool isDevelopment = false)
    {
        // Opening again destroys the window still held. The controller stays the same, so
        // preferences changed under the earlier window carry over into the new one.
        window = std::make_unique<SettingsWindow>(QStringLiteral("Vorazar"));
        root = new SettingsRootView(settingsRootServices(controller(), isDevelopment), isDevelopment);
        window->setContent(root);
        window->show();
        window->activateWindow();
        // Focus, scrolling and drawing depend on a window that is really on screen, hence the
        // wait. It is an EXPECT because the ASSERT macros return without a value and cannot be
        // used in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *root;
    }

    // The keys go to the line edit itself, wherever the focus is.
    void type(const QString &text) { QTest::keyClicks(&root->searchField().lineEdit(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&root->searchField().lineEdit(), key, modifiers);
    }
    // These helpers ask for the content anew on each call, since the root view swaps it. Each
    // gives null when the content is of another type, so asserting on one also checks which kind
    // of page is up.
    SettingsSearchResultsPage *results() const { return dynamic_cast<SettingsSearchResultsPage *>(root->content()); }
    SectionPageStandIn *page() const { return qobject_cast<SectionPageStandIn *>(root->content()); }
    LayoutsSettingsView *layoutsPage() const { return qobject_cast<LayoutsSettingsView *>(root->content()); }
    SettingsPage *sectionPage() const { return qobject_cast<SettingsPage *>(root->content()); }
    // The section as it is written in the defaults, which lets a test check the saved choice apart
    // from the selection in memory. Nothing stored reads as an empty string.
    QString stored() const { return defaults.stringForKey(SettingsRootView::selectionKey).value_or(QString()); }

    // The window goes first, while the base fixture still stands, and the event pass handles what
    // closing it left in the queue.
    ~SettingsRootCompositionTest() override
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SettingsWindow> window;
    SettingsRootView *root = nullptr;
};

// Follows one search from the typed word to the framed control: the order of the results, the
// keyboard choice, the page and section opened, the stored selection, and last the scroll and the
// highlight, which come later from the event loop.
TEST_F(SettingsRootCompositionTest, GapThenDownAndReturnOpensTheTilingSliderHighlighted)
{
    open();
    // Focus is given first, so that the check after Return shows it being lost.
    root->searchField().lineEdit().setFocus();
    type(QStringLiteral("gap"));
    ASSERT_TRUE(results());
    const auto rows = results()->rows();
    // Guards the indexing below; further results may follow these four.
    ASSERT_GE(rows.size(), 4);
    // The four results share one title and differ by section, so their order decides what the keys
    // open. One Down moves from index 0, Layouts, to index 1, Tiling, and Return opens that one.
    const SettingsSection firstFour[] = {SettingsSection::layouts, SettingsSection::tiling, SettingsSection::edgeSnap,
                                         SettingsSection::snapIsland};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i]->result().section, firstFour[i]);
        EXPECT_EQ(rows[i]->result().title, QStringLiteral("Gap between windows"));
    }
    EXPECT_TRUE(rows[0]->isHighlighted());
    EXPECT_EQ(root->sidebarList().currentItem(), nullptr) << "no sidebar row is highlighted while searching";

    press(Qt::Key_Down);
    EXPECT_TRUE(results()->rows()[1]->isHighlighted());
    press(Qt::Key_Return);

    // The results page is no longer the content from here on, so rows is not used again.
    EXPECT_TRUE(root->searchField().text().isEmpty());
    EXPECT_FALSE(root->searchField().lineEdit().hasFocus());
    ASSERT_TRUE(layoutsPage());
    EXPECT_EQ(layoutsPage()->section(), SettingsSection::tiling);
    EXPECT_EQ(stored(), QStringLiteral("tiling"));
    EXPECT_EQ(root->target(), QStringLiteral("Gap between windows"));
    EXPECT_EQ(root->sidebarList().currentItem(), root->sidebarItem(SettingsSection::tiling));
    // The spy can be set up after Return because the page scrolls later, from the event loop. If
    // the scroll happened within the key press, the signal would be missed and the wait would run
    // out after two seconds.
    QSignalSpy scrolled(layoutsPage(), &SettingsPage::scrolledToTarget);
    ASSERT_TRUE(scrolled.wait(2000));
    EXPECT_EQ(scrolled.front().front().toString(), QStringLiteral("Gap between windows"));
    QWidget &slider = layoutsPage()->windowSpacing().slider();
    // The anchor is the slider itself and not a container around it, so the geometry below is
    // measured on the very widget that was searched for.
    EXPECT_EQ(layoutsPage()->anchors().anchor(QStringLiteral("Gap between windows")), &slider);
    // The highlight frames the slider from beside it, with room for its label's first letter.
    auto *border = slider.window()->findChild<QWidget *>(QStringLiteral("settingsAnchorBorder"));
    ASSERT_TRUE(border);
    EXPECT_TRUE(border->isVisible()) << "the slider draws its highlight";
    // A widget's geometry() is given in its parent's coordinates, so the slider is mapped into the
    // border's parent before the two rectangles are compared.
    const QRect sliderFrame(slider.mapTo(border->parentWidget(), QPoint(0, 0)), slider.size());
    EXPECT_TRUE(border->geometry().contains(sliderFrame));
    // The comparison is strict: with the border's left edge at 100, the slider has to start at 103
    // or further right.
    EXPECT_GT(sliderFrame.left(), border->geometry().left() + 2)
        << "the frame's left edge runs beside the label, not through it";
    // Centred, as far as the page can scroll.
    QScrollArea *area = layoutsPage()->scrollArea();
    // Taken relative to the viewport, so the figure already includes the scroll position and can
    // be compared with half the visible height.
    const int centre = slider.mapTo(area->viewport(), slider.rect().center()).y();
    const int wanted = area->viewport()->height() / 2;
    const auto *bar = area->verticalScrollBar();
    // At either end of its range the bar may have stopped before the slider reached the middle. In
    // a viewport 600 high the middle is 300, but a slider 120 below the top of the page stays at
    // 120 with the bar at its minimum. Only a bar strictly between its ends allows the check.
    if (bar->value() > bar->minimum() && bar->value() < bar->maximum()) {
        EXPECT_NEAR(centre, wanted, 2);
    }
}

TEST_F(SettingsRootCompositionTest, ControllerErrorsShowInAVorazarAlertUntilDismissed)
{
    open();
    controller().userFacingError = QStringLiteral("Could not update Login Items: denied");
    // The alert is brought up to date from the event loop and not within the assignment, so the
    // events have to run before it is looked up.
    QCoreApplication::processEvents();
    QMessageBox *alert = root->errorAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Vorazar"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Could not update Login Items: denied"));
    // The error lives in the controller and the alert only shows it. Pressing OK therefore has to
    // clear the controller's value as well as close the box.
    alert->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller().userFacingError.value().has_value());
}

// The settings file's notices reach the window's alert; settings saved again take back the
// failure and its open alert, but not a file kept aside.
TEST_F(SettingsRootCompositionTest, SettingsFileNoticesShowInTheAlertAndSavingTakesBackTheFailure)
{
    using Kind = SettingsFileNotice::Kind;
    // The kind decides what a notice does, not its wording: the first two put their text into
    // userFacingError, while a saved notice shows nothing and only withdraws an earlier notSaved.
    const SettingsFileNotice notSaved{Kind::notSaved, QStringLiteral("Settings not saved"),
                                      QStringLiteral("Vorazar cannot write its settings to /x.ini: denied.")};
    const SettingsFileNotice kept{Kind::keptAside, QStringLiteral("Settings file kept aside"),
                                  QStringLiteral("The file is kept as /x.damaged-1.ini.")};
    const SettingsFileNotice saved{Kind::saved, QStringLiteral("Settings saved"), QStringLiteral("Saved.")};

    open();
    notSaved.post(notifications);
    QCoreApplication::processEvents();
    ASSERT_TRUE(root->errorAlert());
    EXPECT_EQ(root->errorAlert()->informativeText(), notSaved.text);
    // The controller drops the error within the post, before any event runs, but the open alert
    // goes away only with the next event pass. This is why the value is checked at once and the
    // alert after processEvents().
    saved.post(notifications);
    EXPECT_FALSE(controller().userFacingError.value().has_value());
    QCoreApplication::processEvents();
    EXPECT_FALSE(root->errorAlert()) << "no failure shows once the settings are saved";

    // No events run between these two posts, so the check is on the controller's value alone: a
    // saved notice must leave the text of the file kept aside in place.
    kept.post(notifications);
    saved.post(notifications);
    EXPECT_EQ(controller().userFacingError.value(), kept.text);
}

// A second error arrives while the first one's alert is open, once with time for the alert to
// update and once without. OK may clear only what the alert has shown, so the second error must
// outlive a click made while the box still reads the first.
TEST_F(SettingsRootCompositionTest, TheAlertShowsTheNewestErrorAndLosesNoneUnseen)
{
    open();
    const QString first = QStringLiteral("Could not update Login Items: denied");
    const QString second = QStringLiteral("Could not update Login Items: busy");
    struct Case {
        const char *name;
        bool secondBeforeTheAlertUpdates; // dismissed before the alert could show it
    };
    // Both cases run in the same window. Each ends with no error and no alert, which is the state
    // the next one starts from.
    for (const Case c : {Case{"the open alert is updated", false}, Case{"the next alert follows", true}}) {
        SCOPED_TRACE(c.name);
        controller().userFacingError = first;
        QCoreApplication::processEvents();
        // A QPointer turns null if the box is deleted. In the first case it also shows that the
        // open box is reused, since the new text is read from the pointer taken before the change.
        QPointer<QMessageBox> alert = root->errorAlert();
        ASSERT_TRUE(alert);
        controller().userFacingError = second;
        if (!c.secondBeforeTheAlertUpdates) {
            QCoreApplication::processEvents();
            EXPECT_EQ(alert->informativeText(), second);
        }
        // In the second case the box still shows "denied" here while the controller already holds
        // "busy". The click dismisses "denied", and "busy" has to come up in an alert of its own.
        alert->button(QMessageBox::Ok)->click();
        // Closing one box and raising the next can take a turn of the event loop each, so the
        // events are run twice.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (c.secondBeforeTheAlertUpdates) {
            ASSERT_TRUE(root->errorAlert()) << "the newer error was not seen yet";
            EXPECT_EQ(root->errorAlert()->informativeText(), second);
            EXPECT_EQ(controller().userFacingError.value(), second);
            root->errorAlert()->button(QMessageBox::Ok)->click();
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(controller().userFacingError.value().has_value());
        QCoreApplication::processEvents();
        EXPECT_FALSE(root->errorAlert());
    }
}

// Builds the content of each listed section twice, with its product feature available and then
// disabled, and checks the type of page, its title, its switch and its availability notice. The
// branches take out the sections with a page type of their own, then those with a feature
// descriptor, and leave the rest to SectionPageStandIn.
TEST_F(SettingsRootCompositionTest, EachSectionRoutesToItsPage)
{
    // What the page should carry: spacing is read for the feature pages and SectionPageStandIn,
    // hasSwitch for SectionPageStandIn alone. The other branches state their expectations
    // directly.
    struct Case {
        SettingsSection section;
        bool spacing;
        bool hasSwitch;
    };
    const Case cases[] = {
        {SettingsSection::general, false, false},       {SettingsSection::appearance, false, false},
        {SettingsSection::layouts, true, false},        {SettingsSection::tiling, true, false},
        {SettingsSection::edgeSnap, true, true},        {SettingsSection::snapIsland, true, true},
        {SettingsSection::commandTab, false, true},     {SettingsSection::dockPreview, false, true},
        {SettingsSection::flickDock, false, true},      {SettingsSection::aeroShake, false, true},
        {SettingsSection::missionControl, false, true}, {SettingsSection::shortcuts, false, false},
        {SettingsSection::about, false, false},         {SettingsSection::diagnostics, false, false},
    };
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.section).toStdString());
        for (const bool available : {true, false}) {
            // Starts from a fresh value in each pass, so a feature disabled for one section does
            // not reach the next. A section without a product feature has nothing to disable, and
            // its two passes are the same.
            ProductFeatureAvailability availability;
            if (const auto product = productFeature(c.section); product && !available)
                availability.disabledFeatures.insert(*product);
            controller().featureAvailability = availability;
            // The content has no parent and is never shown, so the unique_ptr owns it and
            // isVisible() would be false throughout. The checks below use isVisibleTo(), which
            // tells whether a child would show if its page did.
            std::unique_ptr<QWidget> content(makeSettingsSectionContent(c.section, controller(), environment));
            if (c.section == SettingsSection::general || c.section == SettingsSection::about) {
                // The two casts give unrelated pointer types, so one is converted to the common
                // base for the conditional to compile. A page of the wrong type comes out of
                // qobject_cast as null, stays null through the static_cast and stops at the
                // assertion.
                SettingsPage *page = c.section == SettingsSection::about
                    ? static_cast<SettingsPage *>(qobject_cast<AboutSettingsView *>(content.get()))
                    : qobject_cast<GeneralSettingsView *>(content.get());
                ASSERT_TRUE(page);
                EXPECT_EQ(page->title(), title(c.section));
                continue;
            }
            if (c.section == SettingsSection::appearance) {
                auto *motion = qobject_cast<AppearanceSettingsView *>(content.get());
                ASSERT_TRUE(motion);
                EXPECT_EQ(motion->title(), QStringLiteral("Motion"));
                continue;
            }
            if (c.section == SettingsSection::layouts || c.section == SettingsSection::tiling) {
                auto *layouts = qobject_cast<LayoutsSettingsView *>(content.get());
                ASSERT_TRUE(layouts);
                EXPECT_EQ(layouts->section(), c.section);
                EXPECT_EQ(layouts->title(), title(c.section));
                EXPECT_EQ(layouts->enableSwitch(), nullptr);
                // Layouts and Tiling have no switch of their own, yet they can be unavailable. The
                // notice is expected in the second pass, so productFeature() has to name a feature
                // for both.
                EXPECT_EQ(layouts->availabilityNotice()->isVisibleTo(layouts), !available);
                continue;
            }
            if (c.section == SettingsSection::diagnostics) {
                auto *diagnostics = qobject_cast<DiagnosticsSettingsView *>(content.get());
                ASSERT_TRUE(diagnostics);
                EXPECT_EQ(diagnostics->title(), title(c.section));
                EXPECT_EQ(diagnostics->enableSwitch(), nullptr);
                continue;
            }
            if (const auto descriptor = feature(c.section)) {
                auto *page = qobject_cast<FeatureSettingsView *>(content.get());
                ASSERT_TRUE(page);
                EXPECT_EQ(page->feature(), *descriptor);
                // The shared window gap belongs to some feature pages only: Edge Snap and Snap
                // Island have the entry, while Command Tab, for one, must not.
                EXPECT_EQ(page->entryView(FeaturePageEntryKind::windowSpacing) != nullptr, c.spacing);
                EXPECT_NE(page->enableSwitch(), nullptr);
                EXPECT_EQ(page->availabilityNotice()->isVisibleTo(page), !available);
                continue;
            }
            auto *stand = qobject_cast<SectionPageStandIn *>(content.get());
            ASSERT_TRUE(stand);
            EXPECT_EQ(stand->section(), c.section);
            EXPECT_EQ(stand->title(), title(c.section));
            EXPECT_EQ(stand->windowSpacing() != nullptr, c.spacing);
            EXPECT_EQ(stand->enableSwitch() != nullptr, c.hasSwitch);
            const auto children = stand->findChildren<QWidget *>();
            // The notice is looked for by type among all descendants, and one that is present but
            // hidden does not count.
            const bool notice = std::ranges::any_of(children, [&](QWidget *child) {
                return dynamic_cast<FeatureAvailabilityNotice *>(child) != nullptr && child->isVisibleTo(stand);
            });
            // Without a product feature nothing was disabled, so no notice may show even in the
            // pass where available is false.
            EXPECT_EQ(notice, !available && productFeature(c.section).has_value());
        }
    }
    // The loop ends on a pass with available false, so the default is put back on the controller.
    controller().featureAvailability = ProductFeatureAvailability{};
}

// Sets up its window by hand because open() passes no page services, and the page checked here is
// the one the root view builds when it is given them.
TEST_F(SettingsRootCompositionTest, WithPageServicesShortcutsShowsItsPageWhereASearchResultClearsAnOldQuery)
{
    SystemShortcutMonitor monitor(scheduler, notifications, {}, 0.06, {});
    const SettingsPageServices services{{controller(), controller().shortcutCaptureRegistry(),
                                         controller().shortcutCaptureEnvironment(), scheduler, notifications,
                                         ApplicationNotifications::didResignActive, std::nullopt},
                                        monitor};
    window = std::make_unique<SettingsWindow>(QStringLiteral("Vorazar"));
    root = new SettingsRootView(settingsRootServices(controller(), false, &services), false);
    window->setContent(root);
    window->show();
    root->openSection(SettingsSection::shortcuts);
    auto *page = qobject_cast<ShortcutsSettingsView *>(root->content());
    ASSERT_TRUE(page);
    // A query that matches nothing hides the row the search result points at. If it stayed in the
    // field, the result would open a page without its target.
    QTest::keyClicks(&page->searchField().lineEdit(), QStringLiteral("zzz"));
    EXPECT_EQ(page->matchingShortcutCount(), 0);

    root->openResult({SettingsSection::shortcuts,
                      QStringLiteral("Next Display"),
                      QStringLiteral("Window action shortcut"),
                      QStringLiteral("Next Display"),
                      {}});
    ASSERT_EQ(root->content(), page) << "the same page, its query cleared";
    // With the query cleared every shortcut matches, so 59 is tied to the number of shortcuts and
    // has to change when one is added or removed.
    EXPECT_EQ(page->matchingShortcutCount(), 59);
    EXPECT_EQ(page->target(), QStringLiteral("Next Display"));
}

TEST_F(SettingsRootCompositionTest, RestoreMenuTitlesMessagesAndEnabling)
{
    open();
    SettingsRestoreMenu &menu = root->restoreMenu();
    EXPECT_EQ(menu.text(), QStringLiteral("Restore defaults"));
    EXPECT_EQ(menu.toolTip(), QStringLiteral("Restore page or app defaults"));
    // A null item marks a section with no restore of its own; its title and message are then not
    // read.
    struct Case {
        SettingsSection section;
        const char *item;
        const char *title;
        const char *message;
    };
    // Three rows share this text. Snap Island is named in it as a user of the gap but has its own
    // message, because restoring Snap Island keeps the shared gap.
    const char *sharedGap = "Restore this page's options, including the shared window gap used by layouts, tiling, "
                            "Edge Snap, and Snap Island. Keyboard shortcuts are kept.";
    const char *other = "Restore this page's preferences. Other pages and system permissions are kept.";
    const Case cases[] = {
        {SettingsSection::appearance, "Restore Motion Defaults\u2026", "Restore Motion defaults?", other},
        {SettingsSection::layouts, "Restore Layouts Defaults\u2026", "Restore Layouts defaults?", sharedGap},
        {SettingsSection::tiling, "Restore Multi-window Tiling Defaults\u2026", "Restore Multi-window Tiling defaults?",
         sharedGap},
        {SettingsSection::edgeSnap, "Restore Edge Snap Defaults\u2026", "Restore Edge Snap defaults?", sharedGap},
        {SettingsSection::snapIsland, "Restore Snap Island Defaults\u2026", "Restore Snap Island defaults?",
         "Restore Snap Island's options, layout selection, and order. The shared window gap and keyboard shortcuts "
         "are kept."},
        {SettingsSection::shortcuts, "Restore Shortcuts Defaults\u2026", "Restore Shortcuts defaults?",
         "Replace every keyboard binding with Vorazar's defaults."},
        {SettingsSection::about, "Restore App Information Defaults\u2026", "Restore App Information defaults?", other},
        {SettingsSection::diagnostics, nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.section).toStdString());
        root->openSection(c.section);
        EXPECT_EQ(menu.allAction()->text(), QStringLiteral("Restore All Settings\u2026"));
        if (!c.item) {
            EXPECT_EQ(menu.pageAction(), nullptr);
            EXPECT_EQ(menu.menu()->actions().size(), 1);
            continue;
        }
        ASSERT_TRUE(menu.pageAction());
        // The table holds narrow strings, so the ellipsis is a sequence of UTF-8 bytes and has to
        // be decoded as such to equal the action's text.
        EXPECT_EQ(menu.pageAction()->text(), QString::fromUtf8(c.item));
        // This confirmation is left unanswered on purpose: the page request that follows has to
        // replace its texts.
        menu.allAction()->trigger();
        menu.pageAction()->trigger(); // the page item after the all item shows the page texts
        ASSERT_TRUE(menu.confirmation());
        EXPECT_EQ(menu.confirmation()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(menu.confirmation()->informativeText(), QString::fromUtf8(c.message));
        menu.confirmation()->button(QMessageBox::Cancel)->click();
    }
    menu.allAction()->trigger();
    EXPECT_EQ(menu.confirmation()->text(), QStringLiteral("Restore all settings?"));
    EXPECT_EQ(menu.confirmation()->informativeText(),
              QStringLiteral("Restore feature options, spacing, motion, all keyboard shortcuts, startup, and update "
                             "preferences. System permissions, the welcome guide, and saved diagnostics are kept."));
    menu.confirmation()->button(QMessageBox::Cancel)->click();

    struct Enabling {
        bool searching;
        bool session;
        bool recording;
        bool page;
        bool all;
    };
    // A search takes away the page item alone, since no section page is on screen then. An update
    // session or a shortcut being recorded blocks both items: the third row has only session set
    // and expects false for both.
    const Enabling enabling[] = {
        {false, false, false, true, true},
        {true, false, false, false, true},
        {false, true, false, false, false},
        {false, false, true, false, false},
    };
    // The table above ended on Diagnostics, where pageAction() is null. Layouts has a page item,
    // which the loop below dereferences.
    root->openSection(SettingsSection::layouts);
    for (const auto &e : enabling) {
        updates->inSession = e.session;
        controller().shortcutRecorderActive = e.recording;
        // An empty text ends the search of the row before, so each row sets all three inputs
        // afresh.
        root->searchField().setText(e.searching ? QStringLiteral("gap") : QString());
        QCoreApplication::processEvents();
        // Has the menu work out its enabling again from the state just set, before the two actions
        // are read.
        menu.refresh();
        EXPECT_EQ(menu.pageAction()->isEnabled(), e.page) << e.searching << e.session << e.recording;
        EXPECT_EQ(menu.allAction()->isEnabled(), e.all) << e.searching << e.session << e.recording;
    }
}

// Where nobody grants permissions (X11), the confirmations name none among what is kept.
TEST_F(SettingsRootCompositionTest, RestoreConfirmationsNameNoPermissionsWhereTheDesktopAsksForNone)
{
    // Set before the window opens, so that both confirmations below are worded under this setting.
    simPermissions.setUserGrantsPermissions(false);
    open();
    SettingsRestoreMenu &menu = root->restoreMenu();
    root->openSection(SettingsSection::appearance);
    menu.allAction()->trigger();
    ASSERT_TRUE(menu.confirmation());
    EXPECT_EQ(menu.confirmation()->informativeText(),
              QStringLiteral("Restore feature options, spacing, motion, all keyboard shortcuts, startup, and update "
                             "preferences. The welcome guide and saved diagnostics are kept."));
    menu.confirmation()->button(QMessageBox::Cancel)->click();
    menu.pageAction()->trigger();
    ASSERT_TRUE(menu.confirmation());
    EXPECT_EQ(menu.confirmation()->informativeText(),
              QStringLiteral("Restore this page's preferences. Other pages are kept."));
    menu.confirmation()->button(QMessageBox::Cancel)->click();
}

TEST_F(SettingsRootCompositionTest, RestoringCallsTheStoreThenTheLoginItemThenTheUpdates)
{
    // unregisters is how many more times the login item is unregistered by one restore;
    // updateDefaults is whether that restore reaches the update service.
    struct Case {
        bool development;
        std::optional<SettingsSection> section; // none: every setting
        int unregisters;
        bool updateDefaults;
    };
    // The login item is touched when the restore covers General and the copy is not a development
    // one. The update defaults follow a restore of everything or of App Information, in either
    // kind of copy: a development copy restoring everything expects 0 unregisters but still the
    // update call.
    const Case cases[] = {
        {false, std::nullopt, 1, true},
        {true, std::nullopt, 0, true},
        {false, SettingsSection::general, 1, false},
        {true, SettingsSection::general, 0, false},
        {false, SettingsSection::about, 0, true},
        {false, SettingsSection::snapIsland, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section ? rawValue(*c.section).toStdString() : "all");
        SCOPED_TRACE(c.development);
        // A new window in each pass, because the development flag is handed over when the root
        // view is built.
        open(c.development);
        auto &preferences = controller().preferences();
        // Both values are moved off their defaults, and the login item is enabled, so that a
        // restore leaves a visible change. They are set again in each pass because the preferences
        // outlive the window.
        preferences.snapGap = 20;
        preferences.masterEnabled = false;
        loginItems.setStatus(Platform::LoginItemStatus::enabled);
        // The counter runs on from pass to pass, so the check below takes the difference. The log
        // is emptied for the same reason: an entry from an earlier pass would satisfy contains().
        const int unregistersBefore = loginItems.unregisterCount();
        log.clear();
        root->openSection(c.section.value_or(SettingsSection::general));
        SettingsRestoreMenu &menu = root->restoreMenu();
        (c.section ? menu.pageAction() : menu.allAction())->trigger();
        menu.confirmation()->button(QMessageBox::Cancel)->click();
        EXPECT_EQ(preferences.snapGap.value(), 20) << "Cancel changes nothing";
        (c.section ? menu.pageAction() : menu.allAction())->trigger();
        // The button is found by its label, so renaming it in the confirmation has to be followed
        // here and in the tests below that look for the same text.
        auto buttons = menu.confirmation()->buttons();
        auto restore = std::ranges::find_if(
            buttons, [](QAbstractButton *b) { return b->text() == QStringLiteral("Restore Defaults"); });
        ASSERT_NE(restore, buttons.end());
        (*restore)->click();
        EXPECT_EQ(loginItems.unregisterCount() - unregistersBefore, c.unregisters);
        EXPECT_EQ(log.contains(QStringLiteral("updates.restoreDefaults")), c.updateDefaults);
        if (!c.section) {
            EXPECT_TRUE(preferences.masterEnabled.value()) << "every setting, the master switch too";
            EXPECT_EQ(preferences.snapGap.value(), PreferencesStore::defaultValue(NumericSetting::snapGap));
        } else if (c.section == SettingsSection::snapIsland) {
            EXPECT_EQ(preferences.snapGap.value(), 20) << "Snap Island keeps the shared gap";
        }
        // Closes this pass's window before the next open(); root and menu must not be used after
        // this.
        window.reset();
    }
}

TEST_F(SettingsRootCompositionTest, AConfirmedRestoreRestoresThePageItNamedThoughAFlagMovedTheWindow)
{
    open();
    auto &preferences = controller().preferences();
    // The gap is restored with Edge Snap, while the launch option and the login item belong to
    // General. With all three off their defaults, the outcome shows which page was restored.
    preferences.snapGap = 20;
    preferences.openSettingsAtLaunch = true;
    loginItems.setStatus(Platform::LoginItemStatus::enabled);
    const int unregistersBefore = loginItems.unregisterCount();
    root->openSection(SettingsSection::edgeSnap);
    SettingsRestoreMenu &menu = root->restoreMenu();
    menu.pageAction()->trigger();
    // The box has to survive the window's move to General; the QPointer would turn null if the
    // move deleted it, and it is asserted again below.
    QPointer<QMessageBox> confirmation = menu.confirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Restore Edge Snap defaults?"));

    // A remote flag hides Edge Snap while the alert is open: the window moves to General.
    controller().featureSidebarVisibility = ProductFeatureSidebarVisibility{{ProductFeature::edgeSnap}};
    QCoreApplication::processEvents();
    // The page on screen is now General while the open box still names Edge Snap. A restore that
    // looked up the current selection at the click would reset the wrong page.
    ASSERT_EQ(root->selection(), SettingsSection::general);
    ASSERT_TRUE(confirmation);
    for (QAbstractButton *button : confirmation->buttons()) {
        if (button->text() == QStringLiteral("Restore Defaults"))
            button->click();
    }
    EXPECT_EQ(preferences.snapGap.value(), PreferencesStore::defaultValue(NumericSetting::snapGap))
        << "Edge Snap's settings are restored";
    EXPECT_TRUE(preferences.openSettingsAtLaunch.value()) << "General's are not";
    EXPECT_EQ(loginItems.unregisterCount(), unregistersBefore) << "the login item is left alone";
}

TEST_F(SettingsRootCompositionTest, RestoringLayoutsPutsTheGapBackOnTheSlider)
{
    open();
    // Set before the page is opened, so the slider has to read 24 from the preferences when it is
    // built.
    controller().preferences().snapGap = 24;
    root->openSection(SettingsSection::layouts);
    ASSERT_TRUE(layoutsPage());
    EXPECT_EQ(layoutsPage()->windowSpacing().slider().displayedValue(), 24);
    root->restoreMenu().pageAction()->trigger();
    for (QAbstractButton *button : root->restoreMenu().confirmation()->buttons()) {
        if (button->text() == QStringLiteral("Restore Defaults"))
            button->click();
    }
    EXPECT_EQ(controller().preferences().snapGap.value(), 8);
    // The preference is back at 8 as soon as the click returns, but the slider and the preview
    // follow through the event loop. QTRY_COMPARE keeps running events until the values agree or
    // its time is up.
    QTRY_COMPARE(layoutsPage()->windowSpacing().slider().displayedValue(), 8.0);
    QTRY_COMPARE(layoutsPage()->windowSpacing().preview().gap(), 8.0);
}

TEST_F(SettingsRootCompositionTest, DrawsAFixedSidebarAndAnAccentStrokeOnTheHighlightedResult)
{
    open();
    // At the default size, larger than the test screen it was fitted to.
    window->resize(SettingsWindow::defaultSize);
    QCoreApplication::processEvents();
    EXPECT_EQ(root->sidebar().width(), 228);
    root->searchField().lineEdit().setFocus();
    type(QStringLiteral("gap"));
    QCoreApplication::processEvents();
    const auto rows = results()->rows();
    ASSERT_GE(rows.size(), 2);
    const QImage shot = window->grab().toImage();
    // The grabbed image is measured in device pixels, so its size is divided by the pixel ratio:
    // at a ratio of 2 it is 2480 by 1560, which gives 1240 by 780.
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(1240, 780));
    const QColor accent = SettingsColors::accent(rows[0]->palette());
    // Samples one pixel at the middle of the row's width and one pixel below its top edge, where
    // the stroke runs. The point is mapped to the window and then scaled to the image: at a ratio
    // of 2, (600, 101) is read at (1200, 202).
    auto strokeAt = [&](SettingsSearchResultRow *row) {
        const QPoint point = row->mapTo(window.get(), QPoint(row->width() / 2, 1));
        return shot.pixelColor(point * shot.devicePixelRatio());
    };
    // No key is pressed first, as the top result is highlighted as soon as the search has results.
    const QColor highlighted = strokeAt(rows[0]);
    const QColor plain = strokeAt(rows[1]);
    // Adds up the differences of the three channels, which leaves room for blending at the edge.
    // An accent of (0, 120, 250) against a pixel of (10, 128, 245) gives 10 + 8 + 5 = 23 and
    // passes.
    EXPECT_LT(std::abs(highlighted.red() - accent.red()) + std::abs(highlighted.green() - accent.green())
                  + std::abs(highlighted.blue() - accent.blue()),
              40)
        << highlighted.name().toStdString() << " vs " << accent.name().toStdString();
    // Without this check, rows that all drew the stroke would pass as well.
    EXPECT_NE(plain, highlighted);
}

} // namespace
