/*
 * Clicks through settings pages in a real window and checks what the clicks leave outside the
 * page: an autostart file, the clipboard and stored preferences. A test opens its page through
 * open or openAbout, both of which end in show, where the page is put into a SettingsWindow held
 * by the fixture. Effects arrive through the event loop, so the tests wait for the outside result
 * first and then compare the page and the controller with it.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "Features/Settings/General/GeneralSettingsView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/Views/AboutSettingsView.h"
#include "Features/Updates/Views/UpdateSettingsView.h"
#include "Platform/X11/XdgAutostartLoginItems.h"
#include "Shared/Interface/SwitchToggle.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace Vorazar;

namespace {

class X11GeneralSettingsTest : public X11AppWindowFixture {
protected:
    GeneralSettingsView &open()
    {
        // The page works on services taken from the controller, so the base SetUp must have run
        // before this is called.
        return show(*new GeneralSettingsView(generalPageServices(*controller), environment));
    }

    AboutSettingsView &openAbout(AppVersion version = {})
    {
        return show(*new AboutSettingsView(aboutPageServices(*controller), environment, std::move(version)));
    }

    // Shows the page in a settings window of its own.
    template <typename Page>
    Page &show(Page &page)
    {
        // Assigning a new window destroys the previous one, so there is one settings window at a
        // time.
        window = std::make_unique<SettingsWindow>(QStringLiteral("Vorazar"));
        window->setContent(&page);
        window->resize(900, 700); // wholly on the 900-high monitor, below openbox's title bar
        window->show();
        window->activateWindow();
        // EXPECT and not ASSERT, because the function has to return the page even when the window
        // does not appear.
        EXPECT_TRUE(runUntil([this] { return window->isVisible(); }));
        return page;
    }

    void SetUp() override
    {
        withOverlayWindows = true; // as the application runs
        X11AppWindowFixture::SetUp();
    }

    void TearDown() override
    {
        // The window goes before the base, as the page in it uses the controller's services.
        window.reset();
        X11AppWindowFixture::TearDown();
    }

    QString entryPath() const
    {
        // The path lies in the fixture's own configuration folder, so the entry is written apart
        // from a user's real autostart folder.
        return QDir(configFolder.path() + QStringLiteral("/autostart"))
            .filePath(XdgAutostartLoginItems::defaultEntryFileName());
    }

    // Made together with the fixture object, before SetUp; the font is available because main
    // creates the QApplication before it runs the tests.
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(X11GeneralSettingsTest, PermissionsReadGrantedAndOpenAtLoginWritesTheAutostartEntry)
{
    GeneralSettingsView *page = &open();
    EXPECT_TRUE(controller->permissions().accessibilityGranted.value());
    EXPECT_TRUE(page->openPrivacySettingsButton()->isHidden()) << "nothing is missing on X11";
    EXPECT_TRUE(page->permissionsFooter()->isHidden());
    // Makes sure that the file seen later comes from the click.
    ASSERT_FALSE(QFile::exists(entryPath()));
    SwitchToggle &toggle = *page->openAtLoginSwitch();
    ASSERT_TRUE(toggle.isEnabled());
    EXPECT_FALSE(toggle.isChecked());
    ASSERT_TRUE(clickWidget(toggle, page->scrollArea()));
    ASSERT_TRUE(runUntil([&] { return QFile::exists(entryPath()); }));
    EXPECT_TRUE(controller->preferences().launchAtLogin.value());
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("/usr/bin/vorazar"));
    EXPECT_TRUE(toggle.isChecked());

    // The second click has to remove the file altogether; an entry left behind but marked as
    // disabled would fail here.
    ASSERT_TRUE(clickWidget(toggle, page->scrollArea()));
    ASSERT_TRUE(runUntil([&] { return !QFile::exists(entryPath()); }));
    EXPECT_FALSE(controller->preferences().launchAtLogin.value());
    EXPECT_FALSE(toggle.isChecked());
}

TEST_F(X11GeneralSettingsTest, CopyVersionDetailsFillsTheClipboard)
{
    AppBundleInfo info;
    info.shortVersion = QStringLiteral("3.0.0");
    // A full 40-character commit: the page shows its first seven characters, 89abcde, while the
    // clipboard gets all 40.
    info.sourceCommit = QStringLiteral("89abcdef0123456789abcdef0123456789abcdef");
    const AppVersion version = AppVersion::fromBundle(info);
    AboutSettingsView *page = &openAbout(version);
    EXPECT_EQ(page->commit()->text(), QStringLiteral("89abcde"));
    // A known text to start from, so that the wait below cannot be satisfied by what an earlier
    // copy left on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QPushButton &button = *page->copyVersionDetailsButton();
    ASSERT_TRUE(clickWidget(button, page->scrollArea()));
    EXPECT_TRUE(runUntil([&] { return QGuiApplication::clipboard()->text() == version.diagnosticDescription(); }))
        << QGuiApplication::clipboard()->text().toStdString();
    // The wait compares with the function that makes the text, which would pass for any format;
    // the literal fixes the two lines themselves.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Version: 3.0.0\nCommit: 89abcdef0123456789abcdef0123456789abcdef"));
}

// Without a feed in the bundle an installed copy says so and names no update host; the channel
// still saves, the behaviour and the check stay off.
TEST_F(X11GeneralSettingsTest, UnavailableUpdatesKeepTheChannelAndRefuseTheRest)
{
    AboutSettingsView *page = &openAbout();
    UpdateSettingsView *updates = page->updateSettings();
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->behaviourDetail(),
              QStringLiteral("This copy was built without an update feed; install a newer package to update."));
    // Asks whether the note would show if the update section did, so the answer does not depend on
    // the section's own visibility.
    EXPECT_FALSE(updates->hostNote().isVisibleTo(updates));
    EXPECT_FALSE(updates->checkButton().isEnabled());

    // Tiles count from 0, so 2 is the third. This click on the disabled picker comes first on
    // purpose of order: once the later channel click has taken effect, this one has had its chance
    // too, and the checks that nothing changed do not come too early.
    ASSERT_TRUE(clickWidget(*updates->behaviourPicker().tile(2), page->scrollArea())); // "Install", disabled
    ASSERT_TRUE(clickWidget(*updates->channelPicker().tile(1), page->scrollArea())); // "Beta"
    // Both the stored value and the text on the page are awaited, as one can change before the
    // other.
    ASSERT_TRUE(runUntil([&] {
        return defaults.stringForKey(QStringLiteral("updateChannel")) == QStringLiteral("beta")
            && updates->channelDetail().startsWith(QStringLiteral("Preview releases"));
    }));
    EXPECT_EQ(controller->updateService()->automation(), UpdateAutomation::manual);
    // An invalid value means that nothing was stored under the key, which is stricter than a
    // stored false.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("UFAutomaticallyUpdate")).isValid());
    EXPECT_FALSE(updates->behaviourPicker().isEnabled());
}

} // namespace
