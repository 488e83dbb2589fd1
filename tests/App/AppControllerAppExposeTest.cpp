/*
 * Checks on a simulated desktop that App Exposé's state reaches the Dock hit tester only when the
 * controller was given a key poster and a system version. make() builds a controller with or
 * without those two, and the test runs the same show, poll, end, poll sequence against both. After
 * each change it advances the scheduler by one idle polling interval before it reads the flag.
 */
#include "ApplicationShellFixture.h"

#include "Features/AppExpose/AppExposeController.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Platform/Sim/SimAppExpose.h"
#include "Platform/Sim/SimOverlayWindows.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The application's App Exposé companion over the Sim desktop, on a system with App Exposé
// (the Sim's version and key poster) or without (X11 gives neither).
class AppControllerAppExposeTest : public ApplicationShellFixture {
protected:
    std::unique_ptr<AppController> make(bool systemHasAppExpose)
    {
        storeRunningSettings();
        AppControllerPlatform platform{desktop.accessibility(),
                                       desktop.workspace(),
                                       desktop.windowServer(),
                                       desktop.displays(),
                                       hotKeys,
                                       permissions,
                                       loginItems,
                                       keyboardLayout};
        // Set in both cases, so the test's cast to the real companion must succeed with and
        // without App Exposé.
        platform.overlayWindows = &overlays;
        if (systemHasAppExpose) {
            platform.keyEvents = &appExpose;
            // The closure reads the fixture's Sim through `this`, so the controller must not
            // outlive the fixture.
            platform.systemMajorVersion = [this] { return std::optional<int>(appExpose.systemMajorVersion()); };
        }
        return std::make_unique<AppController>(
            AppControllerEnvironment{platform, scheduler, notifications, defaults, shell});
    }

    SimOverlayWindows overlays{desktop, scheduler};
    SimAppExpose appExpose{desktop};
};

TEST_F(AppControllerAppExposeTest, TheCompanionKeepsTheDockFlagOnlyWhereTheSystemHasAppExpose)
{
    for (const bool hasAppExpose : {false, true}) {
        SCOPED_TRACE(hasAppExpose ? "with App Exposé" : "without");
        const auto app = make(hasAppExpose);
        auto *companion = dynamic_cast<AppExposeController *>(&app->appExpose());
        ASSERT_NE(companion, nullptr) << "the real companion where there are overlay windows";
        EXPECT_TRUE(app->dockHitTester().applicationExposePointerEvent) << "it hears the pointer";
        companion->start();
        EXPECT_EQ(companion->isMonitoring(), hasAppExpose);
        // The Sim shows App Exposé in both passes. In the first, with hasAppExpose false, the flag
        // must stay false even so.
        appExpose.show();
        scheduler.advance(AppExposeController::idlePollingInterval);
        EXPECT_EQ(app->dockHitTester().isApplicationExposeActive(), hasAppExpose);
        appExpose.end();
        scheduler.advance(AppExposeController::idlePollingInterval);
        EXPECT_FALSE(app->dockHitTester().isApplicationExposeActive());
        companion->stop();
    }
}

} // namespace
