#include "ApplicationShellFixture.h"

#include "Core/Overlays/OverlayPanel.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The application's switcher over the Sim desktop, with its live environment on the window
// service.
class AppControllerSwitcherTest : public ApplicationShellFixture {
protected:
    std::unique_ptr<AppController> make(bool withOverlays)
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
        platform.screenCapture = &capture;
        // The pointer is left unset otherwise, and that alone makes the difference between the two
        // controllers compared in the first test.
        if (withOverlays)
            platform.overlayWindows = &overlays;
        return std::make_unique<AppController>(
            AppControllerEnvironment{platform, scheduler, notifications, defaults, shell});
    }

    // Overlays and capture are given the base fixture's desktop and scheduler, which are built
    // before them and destroyed after them.
    SimOverlayWindows overlays{desktop, scheduler};
    SimScreenCapture capture{desktop, &scheduler};
};

TEST_F(AppControllerSwitcherTest, TheRealSwitcherStandsWhereThereAreOverlayWindows)
{
    // This controller is a temporary that is gone at the end of the statement, so the second one
    // is built on a fixture that no other controller is using.
    EXPECT_FALSE(make(false)->switcher().isAvailable()) << "the stand-in";
    const auto app = make(true);
    EXPECT_TRUE(app->switcher().isAvailable());
    EXPECT_NE(dynamic_cast<WindowSwitcherController *>(&app->switcher()), nullptr);
}

// Two windows of the window service: the switcher opens on the second, and a close through the
// window service's close button ends the session before the modifier is released.
TEST_F(AppControllerSwitcherTest, TheLiveEnvironmentListsClosesAndEndsTheSessionThroughTheWindowService)
{
    SimApplication &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &first = editor.addWindow({.title = QStringLiteral("One"), .frame = {100, 100, 500, 400}});
    SimApplication &viewer = desktop.addApplication(QStringLiteral("com.example.viewer"));
    SimWindow &second = viewer.addWindow({.title = QStringLiteral("Two"), .frame = {700, 100, 500, 400}});
    // Activating the editor and raising its window gives "One" the focus, which puts it at the
    // front of the list and leaves "Two" as the window to switch to.
    desktop.activate(editor);
    first.raise();
    const auto app = make(true);
    app->permissions().refresh();
    app->windowManager().start();
    auto &switcher = dynamic_cast<WindowSwitcherController &>(app->switcher());
    int ended = 0;
    // The application's own handler is copied before it is replaced. The new one counts the call
    // and then passes it on, so the keyboard tap still learns that the session is over.
    const auto wired = switcher.sessionDidEndBeforeModifierRelease;
    ASSERT_TRUE(wired) << "the application wires the key tap's end";
    switcher.sessionDidEndBeforeModifierRelease = [&] {
        ++ended;
        wired();
    };

    ASSERT_TRUE(switcher.show(false));
    ASSERT_EQ(switcher.model().windows.value().size(), 2);
    EXPECT_EQ(switcher.model().windows.value()[0].title, QStringLiteral("One")) << "the focused window first";
    const auto selected = switcher.model().selectedWindow();
    ASSERT_TRUE(selected);
    // The list is "One", "Two", so the selection stands on the second entry and not on the window
    // that already has the focus.
    EXPECT_EQ(selected->windowID, second.windowNumber());
    EXPECT_EQ(switcher.panel().level(), 1000);

    // The close takes effect as the scheduler advances. Two windows less the closed one leave a
    // single window, too few to switch between, and the end must be reported exactly once.
    switcher.closeSelection();
    scheduler.advance(1);
    EXPECT_FALSE(switcher.isShowing()) << "one window left: the session ends";
    EXPECT_EQ(ended, 1);
    app->windowManager().stop();
}

} // namespace
