/*
 * Checks how the reveal view opens and closes the island by animating a mask path and the
 * content's opacity. The tests run a real view and layer host on a simulated desktop, with one
 * virtual scheduler as the clock, so a moment in mid-animation can be inspected exactly. A layer's
 * model holds the value it is heading for, while its presentation at the host's media time holds
 * what is on screen. Paths are worked out with y down and stored in the layer with y up, so
 * comparisons go through a flip by the view's height.
 */
#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandAnimationView.h"
#include "Features/SnapIsland/Views/SnapIslandSilhouette.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

class SnapIslandAnimationViewTest : public ::testing::Test {
protected:
    // Declaration order matters from here to the view: each of these objects except the model is
    // built from ones above it, and destruction runs in reverse, so nothing outlives what it
    // refers to.
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    SnapOverlayModel model;
    std::unique_ptr<OverlayPanel> panel = [this] {
        auto p = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::status);
        p->setFrame({513, 679, 414, 190});
        p->orderFrontRegardless();
        return p;
    }();
    LayerHost host{*panel, scheduler, 60};
    SnapIslandAnimationView view{host, model, scheduler};
    const SnapIslandPresentation floating = SnapIslandPresentation::floating();

    // The mask as shown now, in view coordinates (y down).
    Rect shownMask() const
    {
        const auto shown = view.revealMask().presentation(host.mediaTime()).value();
        return SnapIslandAnimationView::flipped(*shown.path, view.bounds().height()).boundingBox();
    }
    // Reads the presentation, not the model, since the model already holds the final opacity while
    // a fade is running.
    double shownOpacity() const { return view.hostingLayer().presentation(host.mediaTime()).value().opacity; }
};

TEST_F(SnapIslandAnimationViewTest, HiddenFloatingMaskIsAThinBarAndTheContentIsClear)
{
    int completions = 0;
    // Arguments are the target state, the presentation, whether to animate, and the completion.
    view.setPresented(false, floating, false, [&] { ++completions; });
    EXPECT_EQ(completions, 1) << "not animated: done before returning";
    EXPECT_FALSE(view.isPresented());
    const LayerPath hidden = SnapIslandAnimationView::maskPath(view.bounds(), floating, false);
    EXPECT_EQ(hidden, LayerPath::roundedRect({(414 - 0.92 * 414) / 2, 0, 0.92 * 414, 8}, 4))
        << "8 pt high, 92 % wide, radius 4, at the top";
    // In the layer the bar lies at the other end, y 182 to 190, because the stored path is
    // flipped.
    EXPECT_EQ(*view.revealMask().model().path, SnapIslandAnimationView::flipped(hidden, 190));
    EXPECT_EQ(view.hostingLayer().model().opacity, 0);

    view.setPresented(true, floating, false, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(shownMask(), Rect(0, 0, 414, 190));
    EXPECT_EQ(view.hostingLayer().animationKeys(), QList<QString>{}) << "nothing animates";
}

TEST_F(SnapIslandAnimationViewTest, RevealAndHideRunTheirCurvesFromWhatIsShown)
{
    view.setPresented(false, floating, false);
    view.setPresented(true, floating, true);
    // Animations are looked up by key, and a key disappears once its animation has ended, so this
    // has to happen before the clock moves on.
    const LayerAnimation *reveal = view.revealMask().animation("island.reveal");
    const LayerAnimation *fade = view.hostingLayer().animation("island.opacity");
    ASSERT_NE(reveal, nullptr);
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(reveal->timing.duration, 0.46);
    EXPECT_EQ(reveal->timingFunction, (WindowProxyMotionPose::Curve{0.18, 0.82, 0.24, 1.0}));
    EXPECT_DOUBLE_EQ(fade->timing.duration, 0.2);
    EXPECT_EQ(std::get<double>(fade->toValue), 1);

    // 0.1 s is inside both the 0.46 s reveal and the 0.2 s fade, so both have values between their
    // ends.
    scheduler.advance(0.1);
    // Both values must be recorded before the reversal, which replaces the animations they come
    // from.
    const Rect partly = shownMask();
    const double opacity = shownOpacity();
    EXPECT_GT(partly.height(), 8);
    EXPECT_LT(partly.height(), 190);
    EXPECT_GT(opacity, 0);

    view.setPresented(false, floating, true);
    // Fetched again because the hide puts new animations under the same keys, and the earlier
    // pointers must not be used after that.
    reveal = view.revealMask().animation("island.reveal");
    fade = view.hostingLayer().animation("island.opacity");
    EXPECT_DOUBLE_EQ(reveal->timing.duration, 0.3);
    EXPECT_DOUBLE_EQ(fade->timing.duration, 0.18);
    EXPECT_EQ(SnapIslandAnimationView::flipped(std::get<LayerPath>(reveal->fromValue), 190).boundingBox(), partly)
        << "the hide starts from the partly revealed shape";
    EXPECT_DOUBLE_EQ(std::get<double>(fade->fromValue), opacity);
}

TEST_F(SnapIslandAnimationViewTest, ReversingMidWayRunsOnlyTheLatestCompletion)
{
    std::vector<int> completed;
    view.setPresented(false, floating, false);
    view.setPresented(true, floating, true, [&] { completed.push_back(1); });
    scheduler.advance(0.1);
    view.setPresented(false, floating, true, [&] { completed.push_back(2); });
    // The hide is now 0.1 s into its 0.3 s. The following full second passes its end and the time
    // at which the dropped reveal would have finished, so a stale completion would show up.
    scheduler.advance(0.1);
    EXPECT_TRUE(completed.empty()) << "the hide is still running";
    scheduler.advance(1);
    EXPECT_EQ(completed, std::vector<int>{2});
    // Each of the three calls so far raised the generation by one, including the one without
    // animation.
    EXPECT_EQ(view.generation(), 3);

    // A not-animated call drops a running one's completion too.
    view.setPresented(true, floating, true, [&] { completed.push_back(3); });
    view.setPresented(true, floating, false, [&] { completed.push_back(4); });
    scheduler.advance(1);
    EXPECT_EQ(completed, (std::vector<int>{2, 4}));
}

TEST_F(SnapIslandAnimationViewTest, AttachedMaskClosesOntoTheNotch)
{
    panel->setFrame({513, 655, 414, 227});
    const SnapIslandPresentation notch{200, 37, true};
    view.setPresented(false, notch, false);
    const Rect hidden = SnapIslandAnimationView::maskPath(view.bounds(), notch, false).boundingBox();
    // The closed mask covers the notch itself: 200 × 37, centred at x 107 in a view 414 wide.
    EXPECT_EQ(hidden, SnapIslandRevealGeometry::frame(view.bounds(), notch, 0));
    EXPECT_EQ(hidden.minY(), 0) << "square against the top";
    // Interpolation pairs the points of two paths, so both states need the same sequence of
    // elements. A simpler path for the closed state would break the reveal.
    EXPECT_TRUE(SnapIslandAnimationView::maskPath(view.bounds(), notch, true)
                    .hasSameShape(SnapIslandAnimationView::maskPath(view.bounds(), notch, false)))
        << "open and closed interpolate point by point";
}

TEST(SnapIslandSilhouetteTest, APlainRoundedRectangleWithoutAConnector)
{
    const QRectF rect(0, 0, 414, 190);
    // A connector height of 0 selects the plain shape even though the presentation says it is
    // attached.
    EXPECT_EQ(SnapIslandSilhouette::path(rect, {200, 0, true}), ContinuousCornerPath::roundedRect(rect, 22));
    const QPainterPath notched = SnapIslandSilhouette::path(QRectF(0, 0, 414, 227), {200, 37, true});
    EXPECT_EQ(notched.boundingRect(), QRectF(0, 0, 414, 227));
    // The neck spans x 107 to 307 within the top 37 pt, so at y 5 the middle is filled and x 50 is
    // not.
    EXPECT_TRUE(notched.contains(QPointF(207, 5))) << "the neck";
    EXPECT_FALSE(notched.contains(QPointF(50, 5))) << "beside the notch";
}

} // namespace
