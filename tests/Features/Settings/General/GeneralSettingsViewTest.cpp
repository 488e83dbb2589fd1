/*
 * Opens the General settings page over simulated permissions, in-memory settings and a login item
 * held by the fixture, then reads its widgets and clicks them. Changes travel in a ring: a click
 * writes to the settings or the fixture, the permission and settings objects announce it, and the
 * host passes one notice on to the page. That notice is deferred, so a test settles before it
 * looks at anything that depends on it. State the page takes in while it is built has to be set
 * before it is opened.
 */
#include "Features/Settings/General/GeneralSettingsView.h"

#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Analytics/Views/PostHogTestingView.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsComponents.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/DeferredRefresh.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/NotificationCenter.h"
#include "Shared/Subscription.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace Vorazar;

namespace {

// A host with every feature available and nothing capturing shortcuts.
class GeneralPageTestHost final : public SettingsPageHost {
public:
    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }

    // The fixture sends this when permissions or settings have changed; the page gets it through
    // settingsPageHostChanged.
    Signal<> changed;
};

// Analytics that only say whether they are available.
class GeneralPageTestAnalytics final : public AnalyticsServiceInterface {
public:
    bool isAvailable() const override { return available; }
    void start(bool) override {}
    void stop() override {}
    void setEnabled(bool) override {}
    void setDiagnosticsEnabled(bool) override {}
    void capture(AnalyticsEvent, std::optional<WindowAction>) override {}
    void captureError(AnalyticsFailure) override {}
    void log(AnalyticsLog, const AnalyticsLogContext &) override {}
    void flush() override {}
    AnalyticsFeatureFlagServiceInterface *featureFlags() override { return nullptr; }

    // Set by a test before it opens the page.
    bool available = true;
};

// The General page over settings and permissions of its own and a login item the test sets. The
// host passes the permissions' and the settings' changes on a turn later, as the application's
// does.
class GeneralSettingsViewTest : public testing::Test {
protected:
    // Made anew for each page. The login item is read through a callback and stays live, but
    // isDevelopment is copied, so a test must set it before open.
    GeneralSettingsView::Services services()
    {
        return {.host = host,
                .preferences = preferences,
                .permissions = permissions,
                .analytics = analytics,
                .notifications = notifications,
                .loginItemEnabled = [this] { return loginItemEnabled; },
                .setLaunchAtLogin =
                    [this](bool enabled) {
                        // The login item and the stored setting are written together, so a click
                        // on the switch leaves them in agreement.
                        loginItemEnabled = enabled;
                        preferences.launchAtLogin = enabled;
                    },
                .presentOnboarding = [this] { ++onboardingPresented; },
                .isDevelopment = isDevelopment};
    }

    // Destroys the page of an earlier call, and with it every widget pointer taken from that page.
    // It does not settle; a test that waits for the host's notice does so itself.
    GeneralSettingsView &open()
    {
        page = std::make_unique<GeneralSettingsView>(services(), environment);
        page->resize(900, 1400);
        page->show();
        return *page;
    }

    // Lets the host's coalesced change notice reach the page.
    void settle()
    {
        // The virtual clock and Qt's event queue can each give the other more work, so they take
        // turns for three rounds. Running only one of them could leave the notice on its way.
        for (int i = 0; i < 3; ++i) {
            scheduler.runUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    // Asks whether the widget itself was hidden, whatever its parents' state. A widget the page
    // never made counts as not shown.
    static bool shown(const QWidget *widget) { return widget && !widget->isHidden(); }

    // The permission rows on screen.
    QList<QWidget *> rows() const
    {
        QList<QWidget *> shownRows;
        // Direct children only, so widgets nested inside a row are not taken for rows. The cast
        // drops anything else that lies between the rows.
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
        // The page holds references to the members below, so it goes before any of them; the turn
        // after it runs what it had still posted.
        page.reset();
        QCoreApplication::processEvents();
    }

    // Each of these is built from ones above it: the desktop takes the scheduler, the simulated
    // permissions take the desktop, and the permission service takes all but the settings. Keep
    // the order when adding one.
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    PermissionService permissions{simPermissions, scheduler, notifications};
    PreferencesStore preferences{defaults, notifications};
    GeneralPageTestHost host;
    GeneralPageTestAnalytics analytics;
    bool loginItemEnabled = false;
    int onboardingPresented = 0;
    bool isDevelopment = false;
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<GeneralSettingsView> page;

private:
    QObject m_context;
    // Gathers a burst of changes into one notice to the page, sent on a later turn.
    DeferredRefresh m_hostChange{&m_context, [this] { host.changed.send(); }};
    // Both subscriptions come after m_hostChange, so they are destroyed before it and their
    // callbacks never find it gone.
    Subscription m_permissionChanges = permissions.objectWillChange.connect([this] { m_hostChange.schedule(); });
    Subscription m_preferenceChanges = preferences.objectWillChange().connect([this] { m_hostChange.schedule(); });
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
        const char *opened;
    };
    // The button appears when either permission is missing, but the footer only when accessibility
    // is. With both missing the button opens the accessibility pane, since that one comes first.
    const Case cases[] = {
        {"both granted", true, true, 2, false, false, nullptr},
        {"only screen recording missing", true, false, 1, true, false, "Privacy_ScreenCapture"},
        {"accessibility missing", false, true, 1, true, true, "Privacy_Accessibility"},
        {"both missing", false, false, 0, true, true, "Privacy_Accessibility"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setAccessibilityTrusted(c.accessibility);
        simPermissions.setScreenCaptureAllowed(c.screenRecording);
        // The simulated desktop has changed by now, but the service reports the new state only
        // after it has looked again.
        permissions.refresh();
        open();
        settle();
        EXPECT_EQ(grantedRows(), c.granted);
        EXPECT_EQ(rows().size(), 2);
        EXPECT_EQ(shown(page->openPrivacySettingsButton()), c.button);
        EXPECT_EQ(shown(page->permissionsFooter()), c.footer);
        if (c.opened) {
            // The list of opened panes keeps growing over the cases, so the check is for one more
            // entry and not for a total.
            const auto before = simPermissions.openedSettingsAnchors().size();
            page->openPrivacySettingsButton()->click();
            ASSERT_EQ(simPermissions.openedSettingsAnchors().size(), before + 1);
            EXPECT_EQ(simPermissions.openedSettingsAnchors().last(), QLatin1String(c.opened));
        }
    }
}

// The page's summary names permissions only where the desktop asks the user for them.
TEST_F(GeneralSettingsViewTest, TheSummaryNamesPermissionsOnlyWhereTheUserGrantsThem)
{
    for (const bool grants : {true, false}) {
        SCOPED_TRACE(grants);
        simPermissions.setUserGrantsPermissions(grants);
        open();
        // Takes the text of every label on the page, nested ones too, so the test does not depend
        // on where the summary stands.
        QStringList texts;
        for (const QLabel *label : page->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_EQ(texts.contains(QStringLiteral("Permissions, startup, and privacy")), grants);
        EXPECT_EQ(texts.contains(QStringLiteral("Startup and privacy")), !grants);
    }
}

TEST_F(GeneralSettingsViewTest, ManageSaysSoWhenTheDesktopHasNoSettingsForTheAccess)
{
    // With both granted, the row under test offers the "Manage" button that the search below looks
    // for.
    desktop.setAccessibilityTrusted(true);
    simPermissions.setScreenCaptureAllowed(true);
    permissions.refresh();
    open();
    settle();
    ASSERT_EQ(rows().size(), 2);
    // The first row is the accessibility one, which the note's text below confirms.
    auto *row = dynamic_cast<PermissionRow *>(rows().first());
    ASSERT_NE(row, nullptr);
    QPushButton *manage = nullptr;
    for (QPushButton *button : row->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Manage\u2026"))
            manage = button;
    ASSERT_NE(manage, nullptr);
    EXPECT_TRUE(row->settingsNote()->isHidden());
    const auto before = simPermissions.openedSettingsAnchors().size();

    simPermissions.setHasPrivacySettings(false);
    manage->click();
    EXPECT_FALSE(row->settingsNote()->isHidden());
    EXPECT_EQ(row->settingsNote()->text(),
              QStringLiteral("This desktop has no settings for Accessibility access: "
                             "there is nothing to change for it here."));

    simPermissions.setHasPrivacySettings(true);
    manage->click();
    EXPECT_TRUE(row->settingsNote()->isHidden()) << "the settings opened";
    // Two more although the first click opened nothing: the simulation also records a request it
    // cannot meet.
    EXPECT_EQ(simPermissions.openedSettingsAnchors().size(), before + 2);
}

TEST_F(GeneralSettingsViewTest, GrantingWhileShownRebuildsTheRows)
{
    // Accessibility is left as the simulated desktop starts out, which is granted; hence one check
    // mark here and two later.
    simPermissions.setScreenCaptureAllowed(false);
    permissions.refresh();
    open();
    settle();
    EXPECT_EQ(grantedRows(), 1);
    simPermissions.setScreenCaptureAllowed(true);
    // The page stays open this time. The refresh announces the change, the fixture schedules the
    // host's notice, and settling delivers it to the page, which then redraws its rows.
    permissions.refresh();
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
        bool usageEnabled;
        bool diagnosticsEnabled;
        const char *status;
    };
    // Whether a switch can be used and what it shows are separate. In the first case both are
    // disabled but still checked; in the second the diagnostics switch is disabled because usage
    // sharing is off, and it keeps its check mark.
    const Case cases[] = {
        {"unavailable build", false, true, true, false, false, "Usage sharing is unavailable in this build."},
        {"sharing off keeps the logs value", true, false, true, true, false,
         "Turning this off clears this app's queued usage data from this computer."},
        {"sharing on", true, true, false, true, true,
         "Turning this off clears this app's queued usage data from this computer."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        analytics.available = c.available;
        preferences.analyticsEnabled = c.usage;
        preferences.analyticsDiagnosticsEnabled = c.diagnostics;
        open();
        EXPECT_EQ(page->usageSharingSwitch()->isEnabled(), c.usageEnabled);
        EXPECT_EQ(page->usageSharingSwitch()->isChecked(), c.usage);
        EXPECT_EQ(page->diagnosticsSharingSwitch()->isEnabled(), c.diagnosticsEnabled);
        EXPECT_EQ(page->diagnosticsSharingSwitch()->isChecked(), c.diagnostics) << "the stored value stays shown";
        EXPECT_EQ(page->sharingStatus()->text(), QLatin1String(c.status));
        // Opening the page must not write the setting back, even while its switch is disabled.
        EXPECT_EQ(preferences.analyticsDiagnosticsEnabled.value(), c.diagnostics);
    }
    EXPECT_FALSE(page->sharingDisclosure()->isExpanded());
    EXPECT_FALSE(page->testPanel()) << "the installed copy has no test panel";

    // The last case left sharing on, so this click turns it off. The diagnostics switch has to
    // follow at once, without settling.
    page->usageSharingSwitch()->click();
    EXPECT_FALSE(preferences.analyticsEnabled.value());
    EXPECT_FALSE(page->diagnosticsSharingSwitch()->isEnabled());
}

TEST_F(GeneralSettingsViewTest, TheDevelopmentCopyUsesItsWordingAndShowsTheTestPanel)
{
    isDevelopment = true;
    open();
    EXPECT_FALSE(page->openAtLoginSwitch()->isEnabled());
    // Called on the spot, so the texts are gathered once and then stay fixed.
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
    // A missing panel ends the test here, before the next line dereferences it.
    ASSERT_TRUE(page->testPanel());
    EXPECT_EQ(settingsAnchorTitle(*page->testPanel()), QStringLiteral("PostHog testing"));
}

TEST_F(GeneralSettingsViewTest, AtLaunchRestoresItsRegisteredDefault)
{
    open();
    SettingsChoicePicker &picker = *page->atLaunchPicker();
    ASSERT_EQ(picker.count(), 2);
    // Choice 0 stands for false and 1 for true, so the line below picks the opposite of the
    // default. With a default of true it selects 0 and the setting becomes false.
    const bool initial = PreferencesStore::defaultValue(BooleanSetting::openSettingsAtLaunch);
    picker.select(initial ? 0 : 1);
    EXPECT_EQ(preferences.openSettingsAtLaunch.value(), !initial);
    ASSERT_TRUE(picker.resetButton());
    // The reset button learns of the new value through the host's notice. A click on a disabled
    // button does nothing in Qt, so the test waits for it to be enabled.
    settle();
    EXPECT_TRUE(picker.resetButton()->isEnabled());
    picker.resetButton()->click();
    EXPECT_EQ(preferences.openSettingsAtLaunch.value(), initial);
}

// The page's startup rows: the welcome guide button asks for the guide; opening at login shows
// the login item each time the page comes on screen and the application is activated.
TEST_F(GeneralSettingsViewTest, StartupRowsFollowTheLoginItemAndShowTheWelcomeGuide)
{
    // Set behind the page's back while the stored setting is still false, so the copying can be
    // seen.
    loginItemEnabled = true;
    open();
    EXPECT_TRUE(preferences.launchAtLogin.value()) << "copied when the page comes on screen";
    EXPECT_TRUE(page->openAtLoginSwitch()->isChecked());
    EXPECT_TRUE(page->openAtLoginSwitch()->isEnabled());

    loginItemEnabled = false; // removed in the desktop's settings
    // Nothing announces a login item removed elsewhere; coming back to the application is what
    // makes the page read it again.
    notifications.post(ApplicationNotifications::didBecomeActive);
    settle();
    EXPECT_FALSE(preferences.launchAtLogin.value());
    EXPECT_FALSE(page->openAtLoginSwitch()->isChecked());

    page->openAtLoginSwitch()->click();
    EXPECT_TRUE(loginItemEnabled);
    page->welcomeGuideButton()->click();
    EXPECT_EQ(onboardingPresented, 1);
}

// The App Information page's entries are checked with that page.
TEST_F(GeneralSettingsViewTest, EverySearchEntryFindsItsAnchorOnThePage)
{
    // The development copy also has the test panel, so anchors on that panel can be found as well.
    isDevelopment = true;
    for (const auto &entry : SettingsSearchCatalog::all({true, true})) {
        if (entry.section != SettingsSection::general)
            continue;
        SCOPED_TRACE(entry.anchor.toStdString());
        // A new page for each entry, so one lookup cannot help the next.
        EXPECT_TRUE(open().anchors().anchor(entry.anchor));
    }
}

} // namespace
