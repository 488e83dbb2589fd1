/*
 * Builds the App Information page over simple fakes and checks what it shows and what its copy
 * button puts on the clipboard. The fixture owns the services and the page: a test sets the
 * development flag, optionally makes an update service, and then opens the page, in that order,
 * because each step reads what the earlier ones left. One test covers the update settings inside
 * the page, the other the commit and version details.
 */
#include "Features/Updates/Views/AboutSettingsView.h"

#include "Features/Diagnostics/IssueDemoRecorderStandIn.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/AppVariantCoordinatorStandIn.h"
#include "Features/Updates/AppVersionView.h"
#include "Features/Updates/SoftwareUpdaterInterface.h"
#include "Features/Updates/Views/UpdateSettingsView.h"
#include "Shared/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace Vorazar;

namespace {

// A host that reports itself running with each feature available, so nothing on the page is held
// back by the state of the app.
class AboutPageTestHost final : public SettingsPageHost {
public:
    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }

    // Handed out by reference, so it has to live as long as the host; the fixture keeps the host
    // alive beyond the page.
    Signal<> changed;
};

// An updater that never checks.
class IdleUpdater final : public SoftwareUpdaterInterface {
public:
    Published<bool> &canCheckForUpdates() override { return canCheck; }
    Published<bool> &sessionInProgress() override { return inProgress; }
    Published<bool> &automaticallyChecksForUpdates() override { return checks; }
    Published<bool> &automaticallyDownloadsUpdates() override { return downloads; }
    std::expected<void, UpdateError> start() override { return {}; }
    void checkForUpdates() override {}
    void resetUpdateCycleAfterShortDelay() override {}
    // The setters write straight into the published properties, so a change asked for by the
    // service can be read back from the same updater. No failure is ever reported.
    std::expected<void, QString> setAutomaticallyChecksForUpdates(bool on) override
    {
        checks = on;
        return {};
    }
    std::expected<void, QString> setAutomaticallyDownloadsUpdates(bool on) override
    {
        downloads = on;
        return {};
    }

    // Checking is not allowed at the start, while automatic checks are on and downloads off, the
    // pair that stands for notify.
    Published<bool> canCheck{false};
    Published<bool> inProgress{false};
    Published<bool> checks{true};
    Published<bool> downloads{false};
};

// The App Information page over stand-ins: a single copy, a recorder that never records, a plain
// button for the switch to the other copy and, when a test makes one, an update service of its
// own. The switch and copy tools themselves are tested with the application's copies.
class AboutSettingsViewTest : public testing::Test {
protected:
    // Takes the update service and the development flag as they are now, so both must be set
    // before the call; without makeUpdates the page receives a null service. A second call builds
    // the new page first and then destroys the old one, so pointers taken from the earlier page
    // are dead afterwards.
    AboutSettingsView &open(AppVersion version = {})
    {
        about = std::make_unique<AboutSettingsView>(
            AboutSettingsView::Services{.host = host,
                                        .variants = variants,
                                        .recorder = recorder,
                                        .makeSwitchCopyButton = [] { return new QPushButton; },
                                        .updates = updates.get(),
                                        .isDevelopment = isDevelopment},
            environment, version);
        // A fixed size and a shown page give the child widgets laid-out positions, which the order
        // check in the first test compares.
        about->resize(900, 1400);
        about->show();
        return *about;
    }

    // Feed and key are both well formed, so the development flag alone decides whether updates are
    // available. It is read here, when the service is made.
    void makeUpdates()
    {
        AppBundleInfo bundle;
        bundle.shortVersion = QStringLiteral("2.0");
        bundle.updateFeedUrl = QStringLiteral("https://updates.example.org/appcast.xml");
        bundle.updatePublicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        updates = std::make_unique<AppUpdateService>(defaults, bundle, isDevelopment, [](const SoftwareUpdaterSetup &) {
            return std::make_unique<IdleUpdater>();
        });
    }

    AboutPageTestHost host;
    AppVariantCoordinatorStandIn variants;
    IssueDemoRecorderStandIn recorder;
    InMemoryUserDefaults defaults;
    bool isDevelopment = false;
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    // Declared before the page, and so destroyed after it, because the page is given a plain
    // pointer to this service.
    std::unique_ptr<AppUpdateService> updates;
    std::unique_ptr<AboutSettingsView> about;
};

TEST_F(AboutSettingsViewTest, AppInformationOpensWithTheUpdateSettings)
{
    isDevelopment = true;
    makeUpdates();
    open();
    UpdateSettingsView *updates = about->updateSettings();
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->behaviourDetail(), QStringLiteral("Updates are unavailable in this development build."));
    EXPECT_FALSE(updates->behaviourPicker().isEnabled());
    // The channel can still be chosen although this copy cannot update; just the behaviour picker
    // and the check button are off.
    EXPECT_TRUE(updates->channelPicker().isEnabled());
    EXPECT_FALSE(updates->checkButton().isEnabled());
    ASSERT_NE(about->developmentGroup(), nullptr);
    // Both positions are mapped into the page's coordinates, since the two widgets may have
    // different parents. A smaller y means the update settings stand above the development group.
    EXPECT_LT(updates->mapTo(about.get(), QPoint()).y(), about->developmentGroup()->mapTo(about.get(), QPoint()).y());
}

TEST_F(AboutSettingsViewTest, AboutShowsTheCommitAndCopiesTheVersionDetails)
{
    AppBundleInfo info;
    info.shortVersion = QStringLiteral("2.1.0");
    info.bundleVersion = QStringLiteral("57");
    info.releaseChannel = QStringLiteral("beta");
    info.releaseTag = QStringLiteral("2.1.0-beta.3");
    // The page shortens the forty-digit commit to its first seven digits, 0123456, and marks a
    // dirty tree. The tag 2.1.0-beta.3 supplies the number in "Beta 3".
    info.sourceCommit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    info.sourceDirty = QStringLiteral("true");
    const AppVersion version = AppVersion::fromBundle(info);
    open(version);
    EXPECT_EQ(about->commit()->text(), QStringLiteral("0123456 (modified)"));
    EXPECT_EQ(about->versionView()->shownTexts(), QStringList({"2.1.0", "Beta 3", "Build 57"}));

    // The clipboard is shared by the whole process, so it is overwritten first; text left from
    // before cannot make the check pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    about->copyVersionDetailsButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), version.diagnosticDescription());
    // The literal text is checked as well as the function's own result, so a change in the wording
    // shows up here. The copied commit is the full one, not the seven digits on the page.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Version: 2.1.0 \u00b7 Beta 3 \u00b7 Build 57\n"
                             "Commit: 0123456789abcdef0123456789abcdef01234567 (modified working tree)"));

    // A version without a commit, on a freshly opened page.
    open();
    EXPECT_EQ(about->commit()->text(), QStringLiteral("Unavailable"));
}

} // namespace
