/*
 * Checks the update settings and the two ways to ask for a check, a button and a menu item,
 * against a real update service whose updater is a hand-driven fake. A test makes a service,
 * builds a view on it, changes the updater's published properties and lets events run before it
 * looks at the widgets. The fixture keeps the saved preferences and a plain pointer to the newest
 * updater, while the service owns that updater.
 */
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/Views/UpdateSettingsView.h"
#include "Shared/InMemoryUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Vorazar;

// An updater whose four properties the test sets by hand.
class PropertyOnlyUpdater final : public SoftwareUpdaterInterface {
public:
    Published<bool> &canCheckForUpdates() override { return canCheck; }
    Published<bool> &sessionInProgress() override { return inProgress; }
    Published<bool> &automaticallyChecksForUpdates() override { return checks; }
    Published<bool> &automaticallyDownloadsUpdates() override { return downloads; }
    std::expected<void, UpdateError> start() override { return {}; }
    // Counting the calls shows that a click or a menu choice reached the updater, and reached it
    // once.
    void checkForUpdates() override { ++checksAsked; }
    void resetUpdateCycleAfterShortDelay() override {}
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

    Published<bool> canCheck{false};
    Published<bool> inProgress{false};
    Published<bool> checks{true};
    Published<bool> downloads{false};
    int checksAsked = 0;
};

class UpdateSettingsViewTest : public ::testing::Test {
protected:
    // The key is good in each case, so a missing feed or the development flag is the only thing
    // that can make updates unavailable.
    std::unique_ptr<AppUpdateService> makeService(bool development, bool withFeed = true)
    {
        AppBundleInfo bundle;
        bundle.shortVersion = u"2.0"_qs;
        if (withFeed)
            bundle.updateFeedUrl = u"https://updates.example.org/appcast.xml"_qs;
        bundle.updatePublicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        return std::make_unique<AppUpdateService>(defaults, bundle, development, [this](const SoftwareUpdaterSetup &) {
            auto made = std::make_unique<PropertyOnlyUpdater>();
            // The pointer is noted before ownership passes to the service. It is valid just as
            // long as that service lives, and another makeService call may replace it.
            updater = made.get();
            return made;
        });
    }
    // Changes to published properties are given a turn of the event loop to reach the widgets, so
    // tests call this between a change and its checks.
    static void settle() { QCoreApplication::processEvents(); }

    InMemoryUserDefaults defaults;
    PropertyOnlyUpdater *updater = nullptr;
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
};

TEST_F(UpdateSettingsViewTest, DevelopmentCopyDisablesTheBehaviourButNotTheChannel)
{
    auto service = makeService(true);
    UpdateSettingsView view(*service, environment);
    EXPECT_EQ(view.behaviourDetail(), u"Updates are unavailable in this development build.");
    EXPECT_FALSE(view.behaviourPicker().isEnabled());
    EXPECT_TRUE(view.channelPicker().isEnabled());
    EXPECT_FALSE(view.checkButton().isEnabled());
    EXPECT_EQ(view.checkButton().text(), u"Check for Updates\u2026");
    // The view itself is never shown, so isVisible would be false for each child. Asking relative
    // to the view tells whether the warning would appear with it.
    EXPECT_FALSE(view.sessionWarning().isVisibleTo(&view));

    // Choice 1 is the second one, beta. The choice is saved even though a development copy cannot
    // update.
    view.channelPicker().select(1);
    settle();
    EXPECT_EQ(defaults.stringForKey(u"updateChannel"_qs), u"beta"_qs);
    EXPECT_EQ(view.channelDetail(), u"Preview releases, plus stable updates. Some features may still need fixes.");
}

// Only a copy that can update names the update host; one built without a feed says so.
TEST_F(UpdateSettingsViewTest, OnlyACopyThatCanUpdateNamesTheUpdateHost)
{
    const QString development = u"Updates are unavailable in this development build."_qs;
    const QString withoutFeed = u"This copy was built without an update feed; install a newer package to update."_qs;
    struct Case {
        const char *what;
        bool development;
        bool withFeed;
        std::optional<QString> detail; // none: the behaviour's own detail
    };
    const Case cases[] = {
        {"installed copy with a feed", false, true, std::nullopt},
        {"installed copy without a feed", false, false, withoutFeed},
        {"development copy with a feed", true, true, development},
        {"development copy without a feed", true, false, development},
    };
    // An expected reason and a working updater exclude each other: with a reason the host note is
    // hidden and the behaviour picker is off, without one it is the reverse.
    for (const Case &c : cases) {
        auto service = makeService(c.development, c.withFeed);
        UpdateSettingsView view(*service, environment);
        EXPECT_EQ(view.hostNote().isVisibleTo(&view), !c.detail) << c.what;
        EXPECT_EQ(view.behaviourPicker().isEnabled(), !c.detail) << c.what;
        if (c.detail)
            EXPECT_EQ(view.behaviourDetail(), *c.detail) << c.what;
        else
            EXPECT_NE(view.behaviourDetail(), development) << c.what;
    }
}

TEST_F(UpdateSettingsViewTest, AnUpdateUnderWayDisablesBothPickersUnderTheWarning)
{
    auto service = makeService(false);
    UpdateSettingsView view(*service, environment);
    EXPECT_TRUE(view.behaviourPicker().isEnabled());
    EXPECT_EQ(view.behaviourDetail(), u"Check once a day and ask before installing an update.");
    // Setting the property stands for a session starting. Both pickers must lock while it runs and
    // unlock again when it ends, without the view being rebuilt.
    updater->inProgress = true;
    settle();
    EXPECT_TRUE(view.sessionWarning().isVisibleTo(&view));
    EXPECT_FALSE(view.channelPicker().isEnabled());
    EXPECT_FALSE(view.behaviourPicker().isEnabled());
    updater->inProgress = false;
    settle();
    EXPECT_FALSE(view.sessionWarning().isVisibleTo(&view));
    EXPECT_TRUE(view.channelPicker().isEnabled());
    EXPECT_TRUE(view.behaviourPicker().isEnabled());
}

TEST_F(UpdateSettingsViewTest, CheckButtonFollowsTheService)
{
    auto service = makeService(false);
    CheckForUpdatesButton button(*service);
    EXPECT_FALSE(button.isEnabled());
    updater->canCheck = true;
    settle();
    // A disabled button ignores click, so the test stops here rather than report a missing check
    // later on.
    ASSERT_TRUE(button.isEnabled());
    button.click();
    EXPECT_EQ(updater->checksAsked, 1);
}

TEST_F(UpdateSettingsViewTest, TheMenuItemReadsTheServiceAsItsMenuOpens)
{
    auto service = makeService(false);
    QMenu menu;
    QAction *item = addCheckForUpdatesItem(menu, *service);
    EXPECT_EQ(item->text(), u"Check for Updates\u2026");
    EXPECT_FALSE(item->isEnabled());
    updater->canCheck = true;
    // Emitting the signal by hand opens the menu as far as the item is concerned. There is no turn
    // of the event loop in between, so the item must read the service at this moment rather than
    // wait for a queued change.
    emit menu.aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(updater->checksAsked, 1);

    // The availability is already right when the item is added, before the menu has been opened.
    auto unavailable = makeService(true);
    QMenu other;
    EXPECT_FALSE(addCheckForUpdatesItem(other, *unavailable)->isEnabled());
}
