#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

using namespace Vorazar;
namespace AX = Platform::AXName;

namespace {

class X11MenuTargetScanTest : public X11WindowServiceFixture<VirtualScheduler> {
protected:
    MenuTargetScanResult scan(std::int32_t processIdentifier, double gap)
    {
        // Past the lifetimes of the window list and the application list.
        scheduler.advance(1.5);
        std::optional<MenuTargetScanResult> result;
        TestSupport::start(service->scanMenuTargetState(processIdentifier, gap), &result);
        EXPECT_TRUE(TestSupport::spinUntil([&] { return result.has_value(); }));
        return result.value_or(MenuTargetScanResult{std::nullopt, QStringLiteral("unfinished"), -1});
    }

    // Writes the outer frame and waits until the server shows it.
    bool place(xcb_window_t window, const Rect &frame)
    {
        Platform::Accessibility &accessibility = backend->accessibility();
        const Platform::AXElement element = X11Elements::window(window);
        if (accessibility.setAttributeValue(element, AX::size, frame.size) != Platform::AXError::success
            || accessibility.setAttributeValue(element, AX::position, frame.origin) != Platform::AXError::success)
            return false;
        return desktop.waitUntil([&] { return serverOuterFrame(window) == frame; });
    }
};

// An xclock in the left half with the gap, beside an xterm: the scan names the clock's layout
// and counts both windows.
TEST_F(X11MenuTargetScanTest, FindsTheLayoutOfAnXclockAndCountsTheWindowsBesideIt)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+700+300")});
    ASSERT_TRUE(term) << term.error().toStdString();

    const double gap = 8;
    const Rect leftHalf = *WindowLayoutDestination::quantizedFrame(WindowAction::leftHalf, visibleFrame(), gap);
    ASSERT_TRUE(place(clock->window, leftHalf)) << desktop.describeWindows().toStdString();

    const MenuTargetScanResult result = scan(clock->pid, gap);
    EXPECT_EQ(result.detectedAction, WindowAction::leftHalf) << desktop.describeWindows().toStdString();
    EXPECT_TRUE(result.windowTitle.has_value());
    EXPECT_EQ(result.tileableCount, 2);

    // Four points off: no layout any more.
    ASSERT_TRUE(place(clock->window, leftHalf.offsetBy(4, 0))) << desktop.describeWindows().toStdString();
    EXPECT_EQ(scan(clock->pid, gap).detectedAction, std::nullopt);
}

} // namespace
