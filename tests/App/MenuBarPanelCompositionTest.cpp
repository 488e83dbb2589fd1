// The menu-bar panel over the application's services on a Sim desktop: a tile arranges the
// focused window through the application, whose answer moves the dot at once. The panel's own
// behaviour is tested over fakes of its services beside it, in tests/Features/MenuBar/Views.

#include "App/AppControllerFixture.h"
#include "App/SettingsSectionContent.h"
#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"
#include "Features/MenuBar/MenuBarFooter.h"

#include <QAction>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class MenuBarPanelCompositionTest : public AppControllerFixture {
protected:
    MenuBarPanelCompositionTest()
    {
        store([](PreferencesStore &preferences) {
            preferences.hasCompletedOnboarding = true;
            preferences.masterEnabled = true;
        });
        presentsOnboardingStage = false;
        desktop.activate(editor);
    }

    ~MenuBarPanelCompositionTest() override { m_view.reset(); }

    MenuBarContentView &view()
    {
        if (!m_view) {
            controller().permissions().refresh();
            m_view = std::make_unique<MenuBarContentView>(menuBarPanelServices(controller()), keyboardLayout, [] {});
        }
        return *m_view;
    }

    // Shown, with its first scan started.
    MenuBarContentView &shown()
    {
        view().show();
        scheduler.runDue();
        return view();
    }

    void resolveScan(std::size_t index, std::optional<WindowAction> action, int tileable = 3)
    {
        ASSERT_LT(index, scans.size());
        scans[index]->result.resolve(MenuTargetScanResult{action, QStringLiteral("Doc"), tileable});
        view().refresh();
    }

    SimApplication &editor = addApplication("com.example.editor");

private:
    std::unique_ptr<MenuBarContentView> m_view;
};

TEST_F(MenuBarPanelCompositionTest, LeftHalfPlacesTheWindowAndMovesTheDotAtOnce)
{
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = Rect{100, 100, 800, 600}});
    editor.setFocusedWindow(&window);
    controller().windowManager().start();
    MenuBarContentView &panel = shown();
    resolveScan(0, WindowAction::rightHalf);
    EXPECT_EQ(panel.width(), MenuBarContentView::columnWidth);
    EXPECT_TRUE(panel.layoutGrid()->button(WindowAction::rightHalf)->showsActiveDot());

    panel.layoutGrid()->button(WindowAction::leftHalf)->click();
    panel.refresh();
    EXPECT_TRUE(panel.layoutGrid()->button(WindowAction::leftHalf)->showsActiveDot()) << "before the move ends";
    EXPECT_FALSE(panel.layoutGrid()->button(WindowAction::rightHalf)->isActive());
    scheduler.advance(2);
    const Rect visible = desktop.displays().screens().front().visibleFrame;
    EXPECT_NEAR(window.frame().minX(), visible.minX(), 16);
    EXPECT_NEAR(window.frame().width(), visible.width() / 2, 16) << "half, less the snap gap";
    EXPECT_TRUE(panel.isVisible()) << "the panel stays open";
    controller().windowManager().stop();
}

// Shown, the panel holds the application's menu session open: the window service leaves our own
// windows out and scans the target; hidden, the session and its target end. Nothing shows the
// welcome guide without a practice stage, and the footer's item waits for one.
TEST_F(MenuBarPanelCompositionTest, ThePanelHoldsTheApplicationsMenuSessionWhileShown)
{
    MenuBarContentView &panel = shown();
    EXPECT_TRUE(controller().windowManager().excludesOwnProcess());
    ASSERT_EQ(scans.size(), 1u);
    resolveScan(0, std::nullopt);
    scheduler.advance(MenuBarContentView::rescanIntervalSeconds + 0.01);
    EXPECT_EQ(scans.size(), 2u) << "the application's rescan";
    resolveScan(1, WindowAction::leftHalf);
    EXPECT_TRUE(panel.layoutGrid()->button(WindowAction::leftHalf)->showsActiveDot());
    EXPECT_FALSE(panel.footer()->welcomeGuideItem()->isEnabled());

    panel.hide();
    EXPECT_FALSE(controller().windowManager().excludesOwnProcess());
    EXPECT_FALSE(controller().menuTarget.value().has_value());
    scheduler.advance(5);
    EXPECT_EQ(scans.size(), 2u);
}

} // namespace
