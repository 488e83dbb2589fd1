/*
 * Builds the application controller over a simulated desktop with simulated screen capture and
 * overlay windows, to check when a window proxy can be shown and what a resizing shortcut does
 * with one. Each test gets its controller from make, which takes the callback that answers whether
 * a proxy can be shown. Capture and overlays work on the same virtual scheduler that the tests
 * advance by hand, so the results are checked after it has been run. Two tests refresh the
 * permissions, start the window service and stop it at the end, while the last one reads the
 * service without starting it.
 */
#include "ApplicationShellFixture.h"

#include "Core/Windows/WindowManagerService.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowDragRestoreDriving.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class AppControllerProxyAnimationTest : public ApplicationShellFixture {
protected:
    std::unique_ptr<AppController> make(std::function<bool()> proxyStageAvailable)
    {
        // The settings go into the defaults first, because the controller built below takes its
        // preferences from them.
        storeRunningSettings();
        AppControllerPlatform platform{desktop.accessibility(),
                                       desktop.workspace(),
                                       desktop.windowServer(),
                                       desktop.displays(),
                                       hotKeys,
                                       permissions,
                                       loginItems,
                                       keyboardLayout};
        // The platform holds plain pointers to fixture members. A controller kept in a local of
        // the test body is destroyed before the fixture, so the pointers stay valid for its whole
        // life.
        platform.screenCapture = &capture;
        platform.overlayWindows = &overlays;
        // An empty function stays empty after the move, which is how the last test passes on a
        // platform without an answer.
        platform.proxyStageAvailable = std::move(proxyStageAvailable);
        return std::make_unique<AppController>(
            AppControllerEnvironment{platform, scheduler, notifications, defaults, shell});
    }

    int imageCaptures() const
    {
        int count = 0;
        // Other kinds of capture call are skipped, since the comparison adds 0 for them and 1 for
        // an image.
        for (const SimCaptureCall &call : capture.calls())
            count += call.kind == SimCaptureCall::Kind::image;
        return count;
    }

    // Both members are built after the base fixture, whose desktop and scheduler they are given,
    // and are destroyed before it.
    SimOverlayWindows overlays{desktop, scheduler};
    SimScreenCapture capture{desktop, &scheduler};
};

// With capture and overlays the window service builds the proxy controller; the platform says
// whether a proxy can be shown, and the drag-away restore takes its still from the controller.
TEST_F(AppControllerProxyAnimationTest, TheWindowServiceBuildsTheControllerTheStillComesFrom)
{
    SimWindow &window = desktop.addApplication(QStringLiteral("com.example.editor"))
                            .addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 800, 600}});
    permissions.setScreenCaptureAllowed(true);
    // Captured by reference, so the test can change the answer after the controller has been
    // built.
    bool available = true;
    const auto app = make([&available] { return available; });
    app->permissions().refresh();
    WindowManagerService &windows = app->windowManager();
    windows.start();
    scheduler.runUntilIdle();
    ASSERT_NE(windows.windowProxyAnimation(), nullptr);
    EXPECT_TRUE(windows.isScreenCaptureAvailable());
    // There is no refresh between the two checks, so an answer remembered from the first call
    // would fail the second one. The flag stays false from here on, and the still below is taken
    // all the same.
    available = false;
    EXPECT_FALSE(windows.isScreenCaptureAvailable());

    // Earlier steps may already have captured images, so only the growth of the count says
    // anything about the preparation.
    const int before = imageCaptures();
    windows.dragRestoreDriver().prepare(window.windowNumber(), window.frame().size);
    scheduler.runUntilIdle();
    EXPECT_GT(imageCaptures(), before);
    windows.dragRestoreDriver().discardPreparation();
    windows.stop();
}

// A resizing shortcut glides the window's image and shows its own render at the destination:
// the controller has the application's render budget and reports to its performance monitor.
TEST_F(AppControllerProxyAnimationTest, AResizingShortcutShowsTheWindowsLiveRenderThroughTheAppsBudget)
{
    SimApplication &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &window = editor.addWindow({.title = QStringLiteral("Doc"), .frame = {300, 200, 500, 400}});
    desktop.activate(editor);
    window.raise();
    permissions.setScreenCaptureAllowed(true);
    const auto app = make([] { return true; });
    app->permissions().refresh();
    app->preferences().windowAnimationsEnabled = true;
    WindowManagerService &windows = app->windowManager();
    windows.start();
    scheduler.runUntilIdle();
    // The handler is installed after the start has settled, so the list holds the events of the
    // shortcut and not those of the start.
    QStringList names;
    windows.setDiagnosticEventHandler([&](const IssueDemoEvent &event) { names << event.name; });
    // The cast reaches the recorded events and the capture count of the concrete monitor; the
    // assertion ends the test before a null pointer could be used.
    auto *monitor = dynamic_cast<SystemPerformanceDiagnostics *>(&app->performanceDiagnostics());
    ASSERT_NE(monitor, nullptr);

    ASSERT_TRUE(windows.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    // Small steps let the transition pass through its stages: at most 3000 steps of 0.001, which
    // is 3 units of virtual time. Running out of steps does not fail by itself; the event checks
    // below decide, and they print the collected names.
    for (int step = 0; step < 3000 && !names.contains(QStringLiteral("transition_finished")); ++step)
        scheduler.advance(0.001);
    EXPECT_TRUE(names.contains(QStringLiteral("proxy_animation_submitted"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("proxy_live_render_started"))) << names.join(u',').toStdString();
    EXPECT_GT(std::ranges::count_if(monitor->events(),
                                    [](const SystemPerformanceEvent &event) {
                                        return event.event == QStringLiteral("render_capture_finished");
                                    }),
              0)
        << "the render capture reports to the monitor";
    // Zero after the transition means that no capture is still counted as running.
    EXPECT_EQ(monitor->activeCaptures, 0);
    windows.stop();
}

TEST_F(AppControllerProxyAnimationTest, APlatformThatGivesNoAnswerShowsNoProxy)
{
    // The braces make an empty callback, and an empty callback counts as a no. The proxy
    // controller is there even so, because it does not depend on the answer or on a started
    // service.
    const auto app = make({});
    EXPECT_NE(app->windowManager().windowProxyAnimation(), nullptr);
    EXPECT_FALSE(app->windowManager().isScreenCaptureAvailable());
}

} // namespace
