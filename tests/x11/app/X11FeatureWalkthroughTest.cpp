/*
 * Opens the Mission Control settings page on a live X server and checks that its example follows
 * two desktop-wide settings: the keyboard layout, which decides the key named in the legend, and
 * the animation setting published by a settings manager. Each test changes the setting from
 * outside, waits until the application side reports it, and then looks at the example. The fixture
 * owns the page together with the services and the monitor made for it, and lets go of them in the
 * order in which they depend on each other.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11SettingsPageServices.h"

#include "App/SettingsSectionContent.h"
#include "Features/Settings/FeaturePages/FeatureSettingsView.h"
#include "Features/Settings/FeaturePages/MissionControlExample.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Platform/ModifierFlags.h"
#include "Features/Settings/FeatureWalkthroughContent.h"
#include "Shared/ApplicationNotifications.h"

#include "x11/X11SettingsManager.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>

#include <memory>

using namespace Vorazar;

namespace {

// A feature page with the application's page services, whose recorders and
// walkthrough name keys in the X server's layout.
class X11FeatureWalkthroughTest : public X11AppWindowFixture {
protected:
    void TearDown() override
    {
        // The page was given a bare pointer to the services, so it goes before them, and
        // everything goes before the base. Left to the destructor, the members would outlive the
        // base TearDown.
        page.reset();
        services.reset();
        monitor.reset();
        X11AppWindowFixture::TearDown();
    }

    void setLayout(const char *name)
    {
        // Changes the keymap of the whole server, not only of this application. The assertion
        // returns from this helper alone, so a caller has to check HasFatalFailure itself.
        auto changed = desktop().run("setxkbmap", {"-layout", name});
        ASSERT_TRUE(changed) << changed.error().toStdString();
    }

    // The legend of the page's example; null before the page has one.
    static MissionControlExample *legendExample(QWidget &page)
    {
        // Goes through the child widgets by C++ type, and the first example found wins.
        for (QWidget *child : page.findChildren<QWidget *>())
            if (auto *example = dynamic_cast<MissionControlExample *>(child))
                return example;
        return nullptr;
    }

    // Declared so that destruction, which runs in reverse, also takes the page first and the
    // monitor last.
    std::unique_ptr<SystemShortcutMonitor> monitor;
    std::unique_ptr<SettingsPageServices> services;
    std::unique_ptr<QWidget> page;
};

TEST_F(X11FeatureWalkthroughTest, TheCloseLineNamesTheKeyOfTheServersLayout)
{
    // Set up before the first change, so that an assertion that leaves the test early still puts
    // the shared desktop back on us.
    const auto restoreUs = qScopeGuard([this] { (void)desktop().run("setxkbmap", {"-layout", "us"}); });
    setLayout("fr");
    ASSERT_FALSE(HasFatalFailure());

    const Platform::KeyboardLayout *layout = &platform->keyboardLayout();
    auto made =
        makeX11SettingsPageServices(*controller, *layout, platform->symbolicHotKeys(), scheduler, notifications);
    // Both parts are moved into the fixture because they have to live as long as the page built
    // below.
    monitor = std::move(made.monitor);
    services = std::move(made.services);
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    page.reset(makeSettingsSectionContent(SettingsSection::missionControl, *controller, environment, services.get()));
    ASSERT_NE(qobject_cast<FeatureSettingsView *>(page.get()), nullptr);
    page->resize(900, 1200);
    page->show();
    MissionControlExample *example = legendExample(*page);
    ASSERT_NE(example, nullptr);

    // Command + the key at the US "W" position (key code 13), as the formatter names it.
    const ShortcutDefinition close{13, ModifierFlag::command};
    const QString suffix = QStringLiteral(" closes the hovered window");
    // On the French layout the key at the US W position types Z. The change reaches the
    // application through the event loop, hence the wait before the legend is compared.
    ASSERT_TRUE(runUntil([&] { return close.displayString(layout).endsWith(QLatin1Char('Z')); }))
        << close.displayString(layout).toStdString();
    EXPECT_EQ(example->legendTexts().value(0), close.displayString(layout) + suffix);

    // Back on us, the open page follows.
    setLayout("us");
    ASSERT_TRUE(runUntil([&] { return close.displayString(layout).endsWith(QLatin1Char('W')); }));
    // A second wait, because the formatter can know the new layout before the page has rewritten
    // its text.
    EXPECT_TRUE(runUntil([&] { return example->legendTexts().value(0) == close.displayString(layout) + suffix; }))
        << example->legendTexts().value(0).toStdString();
}

// The desktop's settings manager turning animations off reaches the page's examples: a page
// opened then shows the still frame and its note.
TEST_F(X11FeatureWalkthroughTest, TheDesktopsReduceMotionStillsThePagesExample)
{
    // The settings manager gets a connection of its own, so the application sees its settings come
    // from another X client.
    auto managerConnection = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(managerConnection);
    Testing::X11SettingsManager manager(std::move(*managerConnection));
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    // Builds a new page on each call, which destroys the one before, and returns whether the
    // reduce-motion note shows. The argument only sets what is expected of the animation.
    const auto noteShown = [&](bool reduced) {
        page.reset(makeSettingsSectionContent(SettingsSection::missionControl, *controller, environment));
        page->resize(900, 1200);
        page->show();
        MissionControlExample *example = legendExample(*page);
        EXPECT_NE(example, nullptr);
        // EXPECT does not leave the lambda, and ASSERT cannot be used where a value is returned,
        // so null is handled by hand.
        if (!example)
            return false;
        EXPECT_EQ(example->isAnimating(), !reduced);
        return example->note()->isVisible() && example->note()->text() == FeatureWalkthroughText::reduceMotionNote();
    };
    EXPECT_FALSE(noteShown(false)) << "no settings manager: motion is on";
    manager.start(Testing::xsettingsBlob({{"Gtk/EnableAnimations", 0}}));
    // noteShown does not wait, so the backend must have taken in the setting before the page is
    // made.
    ASSERT_TRUE(runUntil([&] { return controller->windowManager().interactionBackend().reduceMotion(); }));
    EXPECT_TRUE(noteShown(true));
    // Publishing 1 shows that motion comes back while the manager is still running, not just when
    // there is none.
    manager.publish(Testing::xsettingsBlob({{"Gtk/EnableAnimations", 1}}));
    ASSERT_TRUE(runUntil([&] { return !controller->windowManager().interactionBackend().reduceMotion(); }));
    EXPECT_FALSE(noteShown(false));
    manager.quit();
}

} // namespace
