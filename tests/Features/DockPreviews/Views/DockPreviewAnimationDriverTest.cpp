/*
 * Runs the panel's fade and resize animations on a virtual clock and compares the real driver with
 * a recording one. The driver adds an animation to the layer host, and advancing the scheduler
 * then moves the panel's alpha or frame. Tests look at the timing curve first, then at a point
 * midway, then past the end. Midway values are checked only as ranges, so the exact curve may
 * change.
 */
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerTimingCurve.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Features/DockPreviews/DockPreviewAnimationDriving.h"
#include "Platform/DisplayLink.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// Members are built in order of dependence: scheduler, desktop, overlay windows, panel, then the
// host that refers to the panel. The host is closed in the destructor body, while all of them
// still exist.
class DockPreviewAnimationDriverTest : public ::testing::Test {
protected:
    DockPreviewAnimationDriverTest()
    {
        panel->setFrame({100, 100, 450, 220});
        panel->orderFrontRegardless();
    }
    ~DockPreviewAnimationDriverTest() override { host.close(); }

    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(overlays, true, 101);
    LayerHost host{*panel, scheduler, Platform::DisplayLink::fallbackFramesPerSecond};
    OverlayPanelAnimationDriver driver{scheduler};
};

TEST_F(DockPreviewAnimationDriverTest, FadesEaseInToZeroAndOutOtherwiseWithTheCompletionOnALaterTurn)
{
    int completions = 0;
    driver.fade(host, 0, 0.2, [&] { ++completions; });
    // Asserted, not merely expected, because the next line dereferences the pointer.
    ASSERT_NE(host.panelAnimation("alphaValue"), nullptr);
    EXPECT_EQ(host.panelAnimation("alphaValue")->timingFunction, LayerTimingCurve::easeIn);
    scheduler.advance(0.1);
    EXPECT_GT(panel->alphaValue(), 0);
    EXPECT_LT(panel->alphaValue(), 1);
    EXPECT_EQ(completions, 0);
    scheduler.advance(0.2);
    EXPECT_EQ(panel->alphaValue(), 0);
    EXPECT_EQ(completions, 1);

    // A null completion must be accepted.
    driver.fade(host, 1, 0.14, nullptr);
    EXPECT_EQ(host.panelAnimation("alphaValue")->timingFunction, LayerTimingCurve::easeOut);
    scheduler.advance(0.3);
    EXPECT_EQ(panel->alphaValue(), 1);

    // Without a duration the alpha is set at once; the completion still waits for a later turn.
    driver.fade(host, 0.5, 0, [&] { ++completions; });
    EXPECT_EQ(panel->alphaValue(), 0.5);
    EXPECT_EQ(completions, 1);
    // Advancing by zero moves no time but runs the turn that is already due, which is where the
    // completion waits.
    scheduler.advance(0);
    EXPECT_EQ(completions, 2);
}

TEST_F(DockPreviewAnimationDriverTest, ResizesEaseInOut)
{
    driver.resize(host, {100, 100, 668, 220}, 0.2);
    ASSERT_NE(host.panelAnimation("frame"), nullptr);
    EXPECT_EQ(host.panelAnimation("frame")->timingFunction, LayerTimingCurve::easeInOut);
    scheduler.advance(0.1);
    EXPECT_GT(panel->frame().width(), 450);
    EXPECT_LT(panel->frame().width(), 668);
    scheduler.advance(0.2);
    EXPECT_EQ(panel->frame(), Rect(100, 100, 668, 220));

    // The recorder keeps completions until they are asked for. The second completeFades finds none
    // left, so each completion runs only once.
    RecordingDockPreviewAnimationDriver recording;
    int completions = 0;
    recording.fade(host, 0, 0.2, [&] { ++completions; });
    recording.resize(host, {0, 0, 1, 1}, 0.1);
    EXPECT_EQ(panel->frame(), Rect(100, 100, 668, 220)) << "the recorder changes nothing";
    ASSERT_EQ(recording.fades.size(), 1);
    EXPECT_EQ(recording.fades[0].alpha, 0);
    EXPECT_EQ(recording.resizes.size(), 1);
    recording.completeFades();
    recording.completeFades();
    EXPECT_EQ(completions, 1);
}

} // namespace
} // namespace Vorazar
