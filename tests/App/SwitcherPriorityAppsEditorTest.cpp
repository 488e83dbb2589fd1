/*
 * Builds the commandTab settings page on the fixture's controller and follows its priority apps
 * editor through a preference change, then through the feature being switched off and on again.
 */
#include "AppControllerFixture.h"

#include "App/SettingsSectionContent.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppsSettingsView.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class SwitcherPriorityAppsEditorTest : public AppControllerFixture {
protected:
    const SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};
};

TEST_F(SwitcherPriorityAppsEditorTest, WindowSwitcherPageHoldsTheEditorOffWhileTheSwitcherIsSwitchedOff)
{
    auto &app = controller();
    std::unique_ptr<QWidget> page(makeSettingsSectionContent(SettingsSection::commandTab, app, settings));
    // The page may rebuild its rows when availability changes: the editor is looked up each time.
    const auto editor = [&] {
        // Gives null while the page holds no editor, so the waits below test the pointer before
        // they ask isEnabled().
        return page->findChild<SwitcherPriorityAppsSettingsView *>(QStringLiteral("switcherPriorityApps"));
    };
    ASSERT_TRUE(editor());
    EXPECT_TRUE(editor()->isEnabled());

    // The store's list shows at once.
    app.preferences().addSwitcherPriorityApps({{QStringLiteral("org.example.clock"), QStringLiteral("Clock")}});
    EXPECT_EQ(editor()->list().count(), 1);

    // The set names the features that are switched off; the empty one assigned later switches
    // commandTab on again.
    app.featureAvailability = ProductFeatureAvailability{{ProductFeature::commandTab}};
    QTRY_VERIFY_WITH_TIMEOUT(editor() && !editor()->isEnabled(), 5000);
    app.featureAvailability = ProductFeatureAvailability{};
    QTRY_VERIFY_WITH_TIMEOUT(editor() && editor()->isEnabled(), 5000);
    // Still the one app added above, neither lost nor doubled by the two changes.
    EXPECT_EQ(editor()->list().count(), 1);
}

} // namespace
