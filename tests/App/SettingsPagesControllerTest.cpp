/*
 * Drives the General and App Information pages against a controller whose services are test
 * doubles, and checks both directions: what a page shows after a service changes, and what reaches
 * a service after a click. A test sets the fixture's doubles, opens a page and compares its
 * widgets with the preferences, the login item or the coordinator's counters. Changes travel
 * through a scheduler and the Qt event loop, so both must run before a page is read again. Flags
 * such as isDevelopment are set before controller() is called for the first time.
 */
#include "AppControllerFixture.h"

#include "Shared/ApplicationNotifications.h"
#include "Features/Settings/General/GeneralSettingsView.h"
#include "App/SettingsSectionContent.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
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

// The General and App Information pages over the application's own services: what the pages do
// through the controller (the login item, the welcome guide, the copies and the recorder). The
// General page's own behaviour is tested beside it from fakes.
class SettingsPagesControllerTest : public AppControllerFixture {
protected:
    GeneralSettingsView &open()
    {
        page = std::make_unique<GeneralSettingsView>(generalPageServices(controller()), environment);
        page->resize(900, 1400);
        // Showing is part of the set-up: the login item's status is copied into the preferences
        // when the page comes on screen.
        page->show();
        return *page;
    }

    // The App Information page as the application builds it.
    AboutSettingsView &openAbout(AppVersion version = {})
    {
        // The new page is built before the assignment destroys the one held, so for a moment two
        // pages share the controller.
        about = std::make_unique<AboutSettingsView>(aboutPageServices(controller()), environment, version);
        about->resize(900, 1400);
        about->show();
        return *about;
    }

    // Lets the controller's coalesced change notice reach the page.
    void settle()
    {
        // Scheduled work can post Qt events, and handling those can schedule more work, so one
        // pass may stop half-way. Three rounds are a fixed bound and not a wait: a longer chain
        // would need more.
        for (int i = 0; i < 3; ++i) {
            scheduler.runUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    // The body runs before the base fixture's destructor, so the page is gone, and the events it
    // left are handled, while the base still stands.
    ~SettingsPagesControllerTest() override
    {
        page.reset();
        QCoreApplication::processEvents();
    }

    // Declared before the pages and therefore destroyed after them, however they hold it.
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<GeneralSettingsView> page;
    std::unique_ptr<AboutSettingsView> about;
};

TEST_F(SettingsPagesControllerTest, OpenAtLoginShowsTheRealLoginItemAfterEachActivation)
{
    loginItems.setStatus(Platform::LoginItemStatus::enabled);
    open();
    EXPECT_TRUE(controller().preferences().launchAtLogin.value()) << "copied when the page comes on screen";
    EXPECT_TRUE(page->openAtLoginSwitch()->isChecked());
    EXPECT_TRUE(page->openAtLoginSwitch()->isEnabled());

    loginItems.setStatus(Platform::LoginItemStatus::notRegistered); // removed in the system's settings
    notifications.post(ApplicationNotifications::didBecomeActive);
    settle();
    EXPECT_FALSE(controller().preferences().launchAtLogin.value());
    EXPECT_FALSE(page->openAtLoginSwitch()->isChecked());

    // From here the change goes the other way, from the switch to the login item. It happens
    // within the click, so no settle() is needed before the checks.
    page->openAtLoginSwitch()->click();
    EXPECT_EQ(loginItems.status(), Platform::LoginItemStatus::enabled);
    EXPECT_TRUE(controller().preferences().launchAtLogin.value());
    page->openAtLoginSwitch()->click();
    EXPECT_EQ(loginItems.status(), Platform::LoginItemStatus::notRegistered);
    EXPECT_FALSE(page->openAtLoginSwitch()->isChecked());
}

TEST_F(SettingsPagesControllerTest, TheDevelopmentGroupFollowsTheCopies)
{
    // The first two flags are the inputs, the last two what the page must show. The group appears
    // when either input is true, the note only in a development copy: the second row has a
    // counterpart but is not a development copy, so it gets the group without the note.
    struct Case {
        const char *name;
        bool development;
        bool counterpart;
        bool group;
        bool note;
    };
    const Case cases[] = {
        {"installed copy alone", false, false, false, false},
        {"installed copy with a development copy", false, true, true, false},
        {"development copy", true, false, true, true},
    };
    const QString note = QStringLiteral("Development settings and recordings are separate from the installed app. "
                                        "Updates and login launch are disabled.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The page goes before the controller it was built over, and the flag changes while there
        // is no controller, so that the next controller() call takes it up.
        about.reset();
        destroyController();
        isDevelopment = c.development;
        controller();
        coordinator->counterpart = c.counterpart;
        openAbout();
        ASSERT_EQ(about->developmentGroup() != nullptr, c.group);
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
        // The third row has no counterpart, so there the button is visible but disabled.
        EXPECT_EQ(about->switchCopyButton()->isEnabled(), c.counterpart);
        EXPECT_EQ(about->copyInstalledSettingsButton() != nullptr, c.development);
    }
}

// Both copy tools wait for the whole of a recording, from preparing to finalizing.
TEST_F(SettingsPagesControllerTest, TheCopyToolsWaitForTheRecorder)
{
    isDevelopment = true;
    controller();
    coordinator->counterpart = true;
    openAbout();
    // The references are kept through all phases, so the page has to update these buttons in place
    // and not rebuild them.
    QPushButton &switchCopy = *about->switchCopyButton();
    QPushButton &copySettings = *about->copyInstalledSettingsButton();
    EXPECT_EQ(copySettings.text(), QStringLiteral("Copy Installed Settings\u2026"));
    // QAbstractButton::click() does nothing on a disabled button, so the counts of 1 also prove
    // that both tools start enabled.
    switchCopy.click();
    copySettings.click();
    EXPECT_EQ(coordinator->switches, 1);
    EXPECT_EQ(coordinator->settingsCopies, 1);

    // The second value is the recorder's busy flag, which is false while recording. A tool that
    // looked at busy alone would be enabled in the middle of a recording; the closing idle row
    // checks that both come back.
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

TEST_F(SettingsPagesControllerTest, EverySearchEntryFindsItsAnchorOnTheAppInformationPage)
{
    // A development copy with a counterpart has the development group and both copy tools, so
    // their anchors exist too.
    isDevelopment = true;
    controller();
    coordinator->counterpart = true;
    // The update settings come with the update service.
    const QStringList elsewhere{QStringLiteral("Release channel"), QStringLiteral("Update behavior")};
    for (const auto &entry : SettingsSearchCatalog::all({true, true})) {
        if (entry.section != SettingsSection::about)
            continue;
        SCOPED_TRACE(entry.anchor.toStdString());
        if (elsewhere.contains(entry.anchor))
            continue;
        EXPECT_TRUE(openAbout().anchors().anchor(entry.anchor));
    }
}

TEST_F(SettingsPagesControllerTest, ShowWelcomeGuideWithoutAStageChangesNothing)
{
    // Has to come before open(), which asks for the controller.
    presentsOnboardingStage = false;
    open();
    // The values are read beforehand, so the test checks that the click leaves them alone,
    // whatever they start as.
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

} // namespace
