/*
 * Drives the general settings page and the App Information page on the fixture's simulated
 * platform and checks both what they show and what they write back. open() and openAbout() build a
 * page from the controller's current state, using generalPageServices and aboutPageServices. A
 * test sets up the simulators, analytics, coordinator or recorder first; for changes made while a
 * page exists it calls settle() before reading the page. Flags such as isDevelopment are set
 * before the controller is asked for, and destroyController() makes room for a new one between
 * cases.
 */
#include "AppControllerFixture.h"

#include "Shared/ApplicationNotifications.h"
#include "Features/Settings/General/GeneralSettingsView.h"
#include "Features/Analytics/Views/PostHogTestingView.h"
#include "App/SettingsSectionContent.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/AppVersionView.h"
#include "Features/Updates/Views/AboutSettingsView.h"
#include "Features/Updates/Views/UpdateSettingsView.h"
#include "Shared/Interface/SwitchToggle.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class GeneralSettingsViewTest : public AppControllerFixture {
protected:
    GeneralSettingsView &open()
    {
        page = std::make_unique<GeneralSettingsView>(generalPageServices(controller()), environment);
        page->resize(900, 1400);
        // Showing is part of opening: the login item's state is copied into the preferences when
        // the page comes on screen.
        page->show();
        return *page;
    }

    // The App Information page as the application builds it.
    AboutSettingsView &openAbout(AppVersion version = {})
    {
        about = std::make_unique<AboutSettingsView>(aboutPageServices(controller()), environment, version);
        about->resize(900, 1400);
        about->show();
        return *about;
    }

    // Lets the controller's coalesced change notice reach the page.
    void settle()
    {
        // Repeated because a scheduled task can post Qt events and their handlers can schedule
        // more work; one round might leave the page half updated.
        for (int i = 0; i < 3; ++i) {
            scheduler.runUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    // A null pointer counts as not shown, for parts that a page leaves out. isHidden() looks at
    // the widget's own flag, so a part inside a hidden parent still counts as shown.
    static bool shown(const QWidget *widget) { return widget && !widget->isHidden(); }

    // The permission rows on screen.
    QList<QWidget *> rows() const
    {
        QList<QWidget *> shownRows;
        // Direct children only, so widgets nested inside a row are not taken for rows; hidden rows
        // are left out as well.
        for (QWidget *child : page->permissionRows()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (dynamic_cast<PermissionRow *>(child) && !child->isHidden())
                shownRows << child;
        return shownRows;
    }

    int grantedRows() const
    {
        int count = 0;
        for (const QWidget *row : rows())
            for (const QLabel *label : row->findChildren<QLabel *>())
                count += label->objectName() == QStringLiteral("checkmark.circle.fill");
        return count;
    }

    ~GeneralSettingsViewTest() override
    {
        // The general page goes first, while the base fixture is still intact for the events that
        // follow. The App Information page is destroyed with the members, also before the base.
        page.reset();
        QCoreApplication::processEvents();
    }

    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<GeneralSettingsView> page;
    std::unique_ptr<AboutSettingsView> about;
};

TEST_F(GeneralSettingsViewTest, PermissionsShowWhatIsMissingAndOpenTheFirstMissingPane)
{
    struct Case {
        const char *name;
        bool accessibility;
        bool screenRecording;
        int granted;
        bool button;
        bool footer;
        // Null where no button is expected; the click is then skipped.
        const char *opened;
    };
    // Accessibility takes precedence: with both missing, the button opens its pane and not the one
    // for screen recording. The footer also depends on accessibility alone, so it stays away when
    // only screen recording is missing.
    const Case cases[] = {
        {"both granted", true, true, 2, false, false, nullptr},
        {"only screen recording missing", true, false, 1, true, false, "Privacy_ScreenCapture"},
        {"accessibility missing", false, true, 1, true, true, "Privacy_Accessibility"},
        {"both missing", false, false, 0, true, true, "Privacy_Accessibility"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two permissions live in different simulators, the desktop and the permission one; a
        // single refresh() makes the service read both.
        desktop.setAccessibilityTrusted(c.accessibility);
        simPermissions.setScreenCaptureAllowed(c.screenRecording);
        controller().permissions().refresh();
        open();
        settle();
        EXPECT_EQ(grantedRows(), c.granted);
        EXPECT_EQ(rows().size(), 2);
        EXPECT_EQ(shown(page->openPrivacySettingsButton()), c.button);
        EXPECT_EQ(shown(page->permissionsFooter()), c.footer);
        if (c.opened) {
            // The list of opened panes grows from case to case, so the click is measured against
            // the size just before it.
            const auto before = simPermissions.openedSettingsAnchors().size();
            page->openPrivacySettingsButton()->click();
            ASSERT_EQ(simPermissions.openedSettingsAnchors().size(), before + 1);
            EXPECT_EQ(simPermissions.openedSettingsAnchors().last(), QLatin1String(c.opened));
        }
    }
}

TEST_F(GeneralSettingsViewTest, ManageSaysSoWhenTheDesktopHasNoSettingsForTheAccess)
{
    desktop.setAccessibilityTrusted(true);
    simPermissions.setScreenCaptureAllowed(true);
    controller().permissions().refresh();
    open();
    settle();
    ASSERT_EQ(rows().size(), 2);
    // The first row is the accessibility one, as the text of its note below confirms.
    auto *row = dynamic_cast<PermissionRow *>(rows().first());
    ASSERT_NE(row, nullptr);
    QPushButton *manage = nullptr;
    // The row gives no accessor for this button, so it is found by its caption, which ends in the
    // single ellipsis character.
    for (QPushButton *button : row->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Manage\u2026"))
            manage = button;
    ASSERT_NE(manage, nullptr);
    EXPECT_TRUE(row->settingsNote()->isHidden());
    const auto before = simPermissions.openedSettingsAnchors().size();

    // From here the note has to appear when there is nothing to open and go away again after a
    // click that does open the settings.
    simPermissions.setHasPrivacySettings(false);
    manage->click();
    EXPECT_FALSE(row->settingsNote()->isHidden());
    EXPECT_EQ(row->settingsNote()->text(),
              QStringLiteral("This desktop has no settings for Accessibility access: "
                             "there is nothing to change for it here."));

    simPermissions.setHasPrivacySettings(true);
    manage->click();
    EXPECT_TRUE(row->settingsNote()->isHidden()) << "the settings opened";
    // Both clicks count: the simulator also records the attempt made while the desktop had no
    // settings.
    EXPECT_EQ(simPermissions.openedSettingsAnchors().size(), before + 2);
}

TEST_F(GeneralSettingsViewTest, GrantingWhileShownRebuildsTheRows)
{
    simPermissions.setScreenCaptureAllowed(false);
    controller().permissions().refresh();
    open();
    settle();
    // Screen recording is refused, so the one granted row is accessibility, which this test leaves
    // as the simulator starts it.
    EXPECT_EQ(grantedRows(), 1);
    simPermissions.setScreenCaptureAllowed(true);
    controller().permissions().refresh();
    // The page is not reopened, so the new count must come from the service's change notice
    // reaching the existing page.
    settle();
    EXPECT_EQ(grantedRows(), 2);
    EXPECT_FALSE(shown(page->openPrivacySettingsButton()));
}

TEST_F(GeneralSettingsViewTest, SharingSwitchesFollowAvailabilityAndConsent)
{
    struct Case {
        const char *name;
        bool available;
        bool usage;
        bool diagnostics;
        // Whether a switch can be used, as against the stored values above, which decide whether
        // it is checked.
        bool usageEnabled;
        bool diagnosticsEnabled;
        const char *status;
    };
    // Enabled and checked are independent. In the unavailable build both switches are disabled yet
    // still checked; with usage sharing off, the diagnostics switch is disabled but keeps its
    // stored true.
    const Case cases[] = {
        {"unavailable build", false, true, true, false, false, "Usage sharing is unavailable in this build."},
        {"sharing off keeps the logs value", true, false, true, true, false,
         "Turning this off clears this app's queued usage data from this computer."},
        {"sharing on", true, true, false, true, true,
         "Turning this off clears this app's queued usage data from this computer."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        analytics->available = c.available;
        controller().preferences().analyticsEnabled = c.usage;
        controller().preferences().analyticsDiagnosticsEnabled = c.diagnostics;
        open();
        EXPECT_EQ(page->usageSharingSwitch()->isEnabled(), c.usageEnabled);
        EXPECT_EQ(page->usageSharingSwitch()->isChecked(), c.usage);
        EXPECT_EQ(page->diagnosticsSharingSwitch()->isEnabled(), c.diagnosticsEnabled);
        EXPECT_EQ(page->diagnosticsSharingSwitch()->isChecked(), c.diagnostics) << "the stored value stays shown";
        EXPECT_EQ(page->sharingStatus()->text(), QLatin1String(c.status));
        // Building the page must not write to the preference, even where the switch is disabled.
        EXPECT_EQ(controller().preferences().analyticsDiagnosticsEnabled.value(), c.diagnostics);
    }
    EXPECT_FALSE(page->sharingDisclosure()->isExpanded());
    EXPECT_FALSE(page->testPanel()) << "the installed copy has no test panel";

    // Works on the page of the last case, where both kinds of sharing are on, so one click turns
    // usage off. The diagnostics switch has to follow at once, without settle().
    page->usageSharingSwitch()->click();
    EXPECT_FALSE(controller().preferences().analyticsEnabled.value());
    EXPECT_FALSE(page->diagnosticsSharingSwitch()->isEnabled());
}

TEST_F(GeneralSettingsViewTest, OpenAtLoginShowsTheRealLoginItemAfterEachActivation)
{
    // Set before open(), because opening is when the page copies the status into the preference.
    loginItems.setStatus(Platform::LoginItemStatus::enabled);
    open();
    EXPECT_TRUE(controller().preferences().launchAtLogin.value()) << "copied when the page comes on screen";
    EXPECT_TRUE(page->openAtLoginSwitch()->isChecked());
    EXPECT_TRUE(page->openAtLoginSwitch()->isEnabled());

    loginItems.setStatus(Platform::LoginItemStatus::notRegistered); // removed in the system's settings
    // Becoming active makes the page look at the login item again, which is how a removal made
    // outside the application gets noticed.
    notifications.post(ApplicationNotifications::didBecomeActive);
    settle();
    EXPECT_FALSE(controller().preferences().launchAtLogin.value());
    EXPECT_FALSE(page->openAtLoginSwitch()->isChecked());

    // Now the other direction: a click registers or removes the real login item, and the
    // preference follows without settle().
    page->openAtLoginSwitch()->click();
    EXPECT_EQ(loginItems.status(), Platform::LoginItemStatus::enabled);
    EXPECT_TRUE(controller().preferences().launchAtLogin.value());
    page->openAtLoginSwitch()->click();
    EXPECT_EQ(loginItems.status(), Platform::LoginItemStatus::notRegistered);
    EXPECT_FALSE(page->openAtLoginSwitch()->isChecked());
}

TEST_F(GeneralSettingsViewTest, TheDevelopmentCopyUsesItsWordingAndShowsTheTestPanel)
{
    // Set before the controller is first asked for, the same order that the group test below keeps
    // after destroyController().
    isDevelopment = true;
    open();
    EXPECT_FALSE(page->openAtLoginSwitch()->isEnabled());
    // The lambda is called on the spot, so the collected label texts can be held in a constant.
    const auto texts = [this] {
        QStringList all;
        for (const QLabel *label : page->findChildren<QLabel *>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains("Available in the installed app. Development builds launch manually."));
    EXPECT_TRUE(texts.contains("Dev sharing is separate from the installed app and uses the development release "
                               "channel."));
    EXPECT_EQ(page->sharingStatus()->text(),
              "Dev events use the development release channel. Turning this off clears Dev's queued usage data.");
    // Asserted, since the next line dereferences the panel; an ordinary page has none.
    ASSERT_TRUE(page->testPanel());
    EXPECT_EQ(settingsAnchorTitle(*page->testPanel()), QStringLiteral("PostHog testing"));
}

TEST_F(GeneralSettingsViewTest, TheDevelopmentGroupFollowsTheCopies)
{
    struct Case {
        const char *name;
        bool development;
        bool counterpart;
        bool group;
        bool note;
    };
    // The group appears if this is the development copy or if a counterpart exists; the note
    // depends on being the development copy alone.
    const Case cases[] = {
        {"installed copy alone", false, false, false, false},
        {"installed copy with a development copy", false, true, true, false},
        {"development copy", true, false, true, true},
    };
    const QString note = QStringLiteral("Development settings and recordings are separate from the installed app. "
                                        "Updates and login launch are disabled.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters. The page goes before the controller whose services it uses, the flag
        // changes while no controller exists, and controller() runs before the coordinator is
        // touched. The counterpart is then in place when openAbout() builds the page.
        about.reset();
        destroyController();
        isDevelopment = c.development;
        controller();
        coordinator->counterpart = c.counterpart;
        openAbout();
        ASSERT_EQ(about->developmentGroup() != nullptr, c.group);
        // Everything checked below lies inside the group or comes with it.
        if (!c.group)
            continue;
        bool hasNote = false;
        for (const QLabel *label : about->developmentGroup()->findChildren<QLabel *>())
            hasNote = hasNote || label->text() == note;
        EXPECT_EQ(hasNote, c.note);
        EXPECT_EQ(about->versionView()->shownTexts().contains("Development"), c.development);
        // The switch is there in both copies, usable only once the other copy exists.
        ASSERT_TRUE(about->switchCopyButton());
        EXPECT_TRUE(about->switchCopyButton()->isVisible());
        EXPECT_EQ(about->switchCopyButton()->text(),
                  c.development ? QStringLiteral("Return to Installed App")
                                : QStringLiteral("Switch to Development App"));
        // The development copy alone, for example, shows "Return to Installed App" but disabled,
        // as there is no installed copy to return to.
        EXPECT_EQ(about->switchCopyButton()->isEnabled(), c.counterpart);
        EXPECT_EQ(about->copyInstalledSettingsButton() != nullptr, c.development);
    }
}

// Both copy tools wait for the whole of a recording, from preparing to finalizing.
TEST_F(GeneralSettingsViewTest, TheCopyToolsWaitForTheRecorder)
{
    isDevelopment = true;
    controller();
    coordinator->counterpart = true;
    openAbout();
    // Taken once and used through all phases: the same page has to update its buttons in place
    // rather than be opened again.
    QPushButton &switchCopy = *about->switchCopyButton();
    QPushButton &copySettings = *about->copyInstalledSettingsButton();
    EXPECT_EQ(copySettings.text(), QStringLiteral("Copy Installed Settings\u2026"));
    // With the recorder untouched, both buttons work, and one click on each reaches the
    // coordinator exactly once.
    switchCopy.click();
    copySettings.click();
    EXPECT_EQ(coordinator->switches, 1);
    EXPECT_EQ(coordinator->settingsCopies, 1);

    // The second value is the recorder's busy flag. It is false while recording as well as when
    // idle, so the tools cannot go by it alone; in the recording phase only the recording flag and
    // the status tell them to wait.
    const std::pair<IssueDemoStatus, bool> phases[] = {{IssueDemoStatus::preparing, true},
                                                       {IssueDemoStatus::recording, false},
                                                       {IssueDemoStatus::finalizing, true},
                                                       {IssueDemoStatus::idle, false}};
    for (const auto &[status, busy] : phases) {
        SCOPED_TRACE(int(status));
        recorder->busy = busy;
        recorder->recording = status == IssueDemoStatus::recording;
        recorder->status = status;
        settle();
        const bool idle = status == IssueDemoStatus::idle;
        EXPECT_EQ(switchCopy.isEnabled(), idle);
        EXPECT_EQ(copySettings.isEnabled(), idle);
    }
}

TEST_F(GeneralSettingsViewTest, AppInformationOpensWithTheUpdateSettings)
{
    // Asks for the real update service, which the update settings need in order to appear on the
    // page.
    usesRealUpdates = true;
    isDevelopment = true;
    openAbout();
    UpdateSettingsView *updates = about->updateSettings();
    ASSERT_NE(updates, nullptr);
    // A development build loses the update behaviour choice and the manual check, while the
    // release channel can still be chosen.
    EXPECT_EQ(updates->behaviourDetail(), QStringLiteral("Updates are unavailable in this development build."));
    EXPECT_FALSE(updates->behaviourPicker().isEnabled());
    EXPECT_TRUE(updates->channelPicker().isEnabled());
    EXPECT_FALSE(updates->checkButton().isEnabled());
    ASSERT_NE(about->developmentGroup(), nullptr);
    // mapTo() brings both positions into the page's coordinates; y() by itself is relative to a
    // widget's parent, and the two need not share one.
    EXPECT_LT(updates->mapTo(about.get(), QPoint()).y(), about->developmentGroup()->mapTo(about.get(), QPoint()).y());
}

TEST_F(GeneralSettingsViewTest, AboutShowsTheCommitAndCopiesTheVersionDetails)
{
    // Traced through: the commit is cut to its first seven characters, 0123456, and the "true" in
    // sourceDirty adds "(modified)". Channel beta with tag 2.1.0-beta.3 gives "Beta 3", and bundle
    // version 57 gives "Build 57".
    AppBundleInfo info;
    info.shortVersion = QStringLiteral("2.1.0");
    info.bundleVersion = QStringLiteral("57");
    info.releaseChannel = QStringLiteral("beta");
    info.releaseTag = QStringLiteral("2.1.0-beta.3");
    info.sourceCommit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    info.sourceDirty = QStringLiteral("true");
    const AppVersion version = AppVersion::fromBundle(info);
    openAbout(version);
    EXPECT_EQ(about->commit()->text(), QStringLiteral("0123456 (modified)"));
    EXPECT_EQ(about->versionView()->shownTexts(), QStringList({"2.1.0", "Beta 3", "Build 57"}));

    // The clipboard outlives a single test, so it is filled with other text first; a match
    // afterwards then comes from the click.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    about->copyVersionDetailsButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), version.diagnosticDescription());
    // Unlike the label, the copied text keeps all 40 characters of the commit.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Version: 2.1.0 \u00b7 Beta 3 \u00b7 Build 57\n"
                             "Commit: 0123456789abcdef0123456789abcdef01234567 (modified working tree)"));

    // A default AppVersion carries no commit, and the label says so instead of staying empty.
    openAbout();
    EXPECT_EQ(about->commit()->text(), QStringLiteral("Unavailable"));
}

TEST_F(GeneralSettingsViewTest, EverySearchEntryFindsItsAnchorOnThePage)
{
    // Development copy and counterpart together bring out the optional parts, such as the test
    // panel and the development group, whose entries would otherwise find no anchor.
    isDevelopment = true;
    controller();
    coordinator->counterpart = true;
    // The update settings come with the update service.
    const QStringList elsewhere{QStringLiteral("Release channel"), QStringLiteral("Update behavior")};
    for (const auto &entry : SettingsSearchCatalog::all({true, true})) {
        if (entry.section != SettingsSection::general && entry.section != SettingsSection::about)
            continue;
        SCOPED_TRACE(entry.anchor.toStdString());
        if (elsewhere.contains(entry.anchor))
            continue;
        // Opens a new page for each entry checked. The cast gives both branches the common base
        // SettingsPage; the reference is to the page held by the fixture and is good until the
        // next opening.
        SettingsPage &shown =
            entry.section == SettingsSection::about ? static_cast<SettingsPage &>(openAbout()) : open();
        EXPECT_TRUE(shown.anchors().anchor(entry.anchor));
    }
}

TEST_F(GeneralSettingsViewTest, ShowWelcomeGuideWithoutAStageChangesNothing)
{
    // Leaves the controller without a stage to present the guide on; set before open() asks for
    // the controller.
    presentsOnboardingStage = false;
    open();
    // Read before the click and compared afterwards, so the test does not depend on what the
    // defaults are.
    const auto chapter = controller().preferences().onboardingResumeChapter.value();
    const bool showing = controller().isShowingOnboarding.value();
    const bool returns = controller().preferences().onboardingReturnsToSettings.value();
    page->welcomeGuideButton()->click();
    settle();
    EXPECT_EQ(controller().isShowingOnboarding.value(), showing);
    EXPECT_FALSE(controller().hasOnboardingStage());
    EXPECT_EQ(controller().preferences().onboardingResumeChapter.value(), chapter);
    EXPECT_EQ(controller().preferences().onboardingReturnsToSettings.value(), returns);
    EXPECT_EQ(stage, nullptr);
}

TEST_F(GeneralSettingsViewTest, AtLaunchRestoresItsRegisteredDefault)
{
    open();
    SettingsChoicePicker &picker = *page->atLaunchPicker();
    ASSERT_EQ(picker.count(), 2);
    const bool initial = PreferencesStore::defaultValue(BooleanSetting::openSettingsAtLaunch);
    // Chooses whichever option is not the default: with a default of true, index 0 stores false;
    // with false, index 1 stores true. The test thus holds if the default changes.
    picker.select(initial ? 0 : 1);
    EXPECT_EQ(controller().preferences().openSettingsAtLaunch.value(), !initial);
    ASSERT_TRUE(picker.resetButton());
    // Gives the stored change time to reach the picker before its reset button is checked.
    settle();
    EXPECT_TRUE(picker.resetButton()->isEnabled());
    picker.resetButton()->click();
    EXPECT_EQ(controller().preferences().openSettingsAtLaunch.value(), initial);
}

} // namespace
