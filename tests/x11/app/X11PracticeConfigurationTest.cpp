/*
 * Opens the practice desktop from the settings window to configure one feature, drags a sample
 * window to a screen edge with pointer events sent through the X server, and leaves with Escape.
 * The fixture gives the controller a function that shows a real settings window, so the test can
 * watch that window hide while the stages are up and return when they close. The drag advances in
 * short steps and waits after each one until the model has caught up, so the preview and the final
 * layout rest on positions the model has seen. TearDown lets go of the button and Escape before it
 * dismisses the stages.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11PracticeStage.h"

#include "Features/Onboarding/Views/PracticeConfigurationPanel.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <xcb/xtest.h>

#include <cmath>
#include <memory>

using namespace Vorazar;

namespace {

// The practice desktop in configuration mode, opened from the settings window on the two-monitor
// desktop (the left monitor primary).
class X11PracticeConfigurationTest : public X11AppWindowFixture {
protected:
    void TearDown() override
    {
        // A test that fails in the middle of the drag leaves button 1 down on the server, so it is
        // released here in any case.
        xcb_test_fake_input(x().xcb(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        if (const auto code = keycodeOf(practiceEscapeSym))
            xcb_test_fake_input(x().xcb(), XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
        if (controller)
            controller->onboardingStage().dismiss();
        window.reset(); // before the controller its pages read
        X11AppWindowFixture::TearDown();
    }

    void openSettings()
    {
        window = std::make_unique<SettingsWindow>(QStringLiteral("Vorazar"));
        window->setContent(new SettingsRootView(settingsRootServices(*controller, false), false));
        window->resize(1000, 700);
        // Set before start(true), which opens the settings window through this function.
        controller->mainWindowOpener = [this] {
            window->show();
            window->raise();
            window->activateWindow();
        };
        controller->start(true); // as --open-settings
        ASSERT_TRUE(runUntil([&] { return window->isVisible() && window->isActiveWindow(); }))
            << desktop().describeWindows().toStdString();
    }

    OnboardingStageController *stage()
    {
        return dynamic_cast<OnboardingStageController *>(&controller->onboardingStage());
    }

    Rect primaryMonitor()
    {
        for (const Rect &monitor : desktop().monitors())
            if (monitor.minX() == 0)
                return monitor;
        return Rect::null();
    }

    void motion(QPoint at)
    {
        // A detail of 0 makes the motion absolute, so the coordinates are positions on the root
        // window and not offsets from the current pointer.
        xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(at.x()),
                            std::int16_t(at.y()), 0);
        x().flush();
    }

    // The drag's latest pointer in practice coordinates, as the view turns a screen point.
    static std::optional<Point> practicePoint(OnboardingStageView &view, QPoint global)
    {
        // Goes from the screen to the view's own coordinates and from there to the practice
        // desktop's. The result is empty where the view has no practice point for the position.
        return view.global(QPointF(view.mapFromGlobal(global)));
    }

    std::unique_ptr<SettingsWindow> window;
};

} // namespace

TEST_F(X11PracticeConfigurationTest, ThePanelOpensTopRightADragPlacesASampleAndEscapeReturnsToSettings)
{
    openSettings();
    // A failed ASSERT inside openSettings ends only that helper, so the test has to stop itself.
    if (HasFatalFailure())
        return;
    controller->presentConfiguration(PracticeConfigurationFeature::edgeSnap);
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(runUntil([&] {
        return stage()->stageCount() == desktop().monitors().size() && stage()->stageWindow(0)->isActiveWindow()
            && !window->isVisible();
    })) << desktop().describeWindows().toStdString();
    OnboardingStageView &view = *stage()->stageView(0);
    OnboardingStageModel &model = *stage()->model();
    ASSERT_EQ(model.configurationFeature.value(), PracticeConfigurationFeature::edgeSnap);

    // The panel floats at the primary monitor's top right, 16 points in, under the menu bar.
    const Rect primary = primaryMonitor();
    ASSERT_FALSE(primary.isNull());
    auto *panel = dynamic_cast<PracticeConfigurationPanel *>(view.configurationPanel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(
        runUntil([&] { return panel->isVisible() && panel->width() == PracticeConfigurationPanel::panelWidth; }));
    const double menuBar = view.screen().menuBarHeight;
    // The point is the panel's right edge, one past its last column. On a monitor from 0 to 720
    // with a menu bar 24 high it has to be at 704, 40.
    ASSERT_TRUE(runUntil([&] {
        const QPoint topRight = panel->mapToGlobal(QPoint(panel->width(), 0));
        return topRight.x() == int(primary.maxX()) - 16 && topRight.y() == int(primary.minY() + menuBar) + 16;
    })) << "panel at "
        << panel->mapToGlobal(QPoint(panel->width(), 0)).x() << ","
        << panel->mapToGlobal(QPoint(panel->width(), 0)).y();
    EXPECT_EQ(panel->section(), SettingsSection::edgeSnap);
    EXPECT_FALSE(panel->accessibilityNotice()) << "only the switcher has the notice";

    // Drag a sample window by a part of its title bar the panel leaves uncovered to the primary
    // monitor's left edge.
    std::optional<OnboardingSampleApp> found;
    double across = 0.5;
    // Sample windows may overlap one another or lie under the panel, so the middle of each title
    // bar is tried first and then a point to either side. A point counts only if widgetAt finds
    // the sample itself there, which means nothing else is on top. A missing or hidden title bar
    // is passed over, and the whole search repeats until a point turns up.
    ASSERT_TRUE(runUntil([&] {
        for (const OnboardingSampleApp candidate : allOnboardingSampleApps) {
            OnboardingSampleWindowView *sample = view.sampleWindow(candidate);
            QWidget *bar = sample ? sample->titleBar() : nullptr;
            for (const double fraction : {0.5, 0.3, 0.7}) {
                // The title bar lets the press through to its window.
                if (bar && bar->isVisible()
                    && QApplication::widgetAt(bar->mapToGlobal(QPoint(int(bar->width() * fraction), bar->height() / 2)))
                        == sample) {
                    found = candidate;
                    across = fraction;
                    return true;
                }
            }
        }
        return false;
    })) << "no title bar lies uncovered";
    const OnboardingSampleApp app = *found;
    QWidget &bar = *view.sampleWindow(app)->titleBar();
    // Worked out afresh on each call, so the point follows the title bar if the window still moves
    // before the press.
    const auto grab = [&] { return bar.mapToGlobal(QPoint(int(bar.width() * across), bar.height() / 2)); };
    ASSERT_TRUE(pointSettled(*view.sampleWindow(app), grab));
    QPoint pointer = grab();
    motion(pointer);
    xcb_test_fake_input(x().xcb(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    x().flush();
    // One pixel inside the left edge and halfway down it, well away from the corners.
    const QPoint target(int(primary.minX()) + 1, int(primary.midY()));
    // Steps are about 40 pixels long: a distance of 410 gives 10.25, rounded up to 11. The minimum
    // of one keeps the division below valid when the pointer is already at the target.
    const int steps = std::max(1, int(std::ceil(std::hypot(target.x() - pointer.x(), target.y() - pointer.y()) / 40)));
    const QPoint from = pointer;
    for (int step = 1; step <= steps; ++step) {
        // Computed from the fixed start instead of adding to the last position, so rounding does
        // not build up and the last step lands exactly on the target.
        pointer = from + (target - from) * step / steps;
        motion(pointer);
        // Each step waits until the model's drag reached the pointer.
        ASSERT_TRUE(runUntil([&] {
            // Both sides are compared in practice coordinates, with a tolerance of 1.5 for
            // rounding on the way. An absent drag or location counts as not there yet.
            const auto &drag = model.drag.value();
            const auto expected = practicePoint(view, pointer);
            return drag && drag->location && expected && std::abs(drag->location->x - expected->x) < 1.5
                && std::abs(drag->location->y - expected->y) < 1.5;
        })) << "step "
            << step << " of " << steps;
    }
    // The target has to exist before the button goes up, because the release is what places the
    // window.
    ASSERT_TRUE(runUntil([&] { return model.dropTarget.value().has_value(); })) << "the left edge previews a target";
    xcb_test_fake_input(x().xcb(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    x().flush();
    ASSERT_TRUE(runUntil([&] {
        // The drag has to be over as well as the layout set, so the check does not pass on a state
        // from the middle of the drop.
        const auto placed = model.workspace.value().window(app);
        return !model.drag.value() && placed && placed->layout == WindowAction::leftHalf;
    })) << "the window is not at the left half";
    ASSERT_TRUE(runUntil([&] {
        return panel->activityLabel() && panel->activityLabel()->isVisible()
            && panel->activityLabel()->text().startsWith(title(app));
    })) << (panel->activityLabel() ? panel->activityLabel()->text().toStdString() : "no activity line");

    // Escape closes the practice desktop and the settings window comes back.
    ASSERT_TRUE(runUntil([&] { return stage()->stageWindow(0)->isActiveWindow(); }));
    typeChord({practiceEscapeSym});
    ASSERT_TRUE(runUntil([&] { return stage()->stageCount() == 0 && window->isVisible(); }))
        << desktop().describeWindows().toStdString();
    EXPECT_FALSE(controller->isConfiguring.value());
}
