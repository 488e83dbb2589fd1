/*
 * Drives the snap preview over a simulated desktop on virtual time, so that animations can be
 * stopped midway and inspected. A show call sets the action in the model, which the view draws as
 * a label, and moves the overlay panel: it fades in when hidden and glides when already visible.
 * Hiding takes effect at once and must leave no animation behind that could revive the panel. The
 * second fixture tests the label's own animation without a panel or controller.
 */
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Features/EdgeSnap/Preview/EdgePreviewController.h"
#include "Features/EdgeSnap/Preview/EdgePreviewModel.h"
#include "Features/EdgeSnap/Preview/EdgePreviewView.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The Sim's one 1440 × 900 display: accessibility y 0 is Cocoa y 900.
class EdgePreviewControllerTest : public ::testing::Test {
protected:
    // The members are built in this order and destroyed in reverse. Each later one is handed
    // earlier ones, so the preview has to stay last and the scheduler first.
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    bool reduceMotion = false;
    // The switch is passed as a function and read when needed, which lets a test change
    // reduceMotion between two calls on the same controller.
    EdgePreviewController preview{overlays, desktop.displays(), scheduler, [this] { return reduceMotion; }};

    const OverlayPanel &panel() const { return preview.panel(); }
    // A panel that the simulation has no record of makes value() throw, which fails the test
    // instead of hiding the mistake.
    SimOverlayRecord record() const { return overlays.record(panel().windowNumber()).value(); }
    // Half a second of virtual time, enough to finish a panel fade or glide; no real waiting is
    // involved.
    void settle() { scheduler.advance(0.5); }
};

TEST_F(EdgePreviewControllerTest, ShowFadesInAtTheCocoaFrameAndTheSameShowChangesNothing)
{
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(panel().level(), OverlayWindowLevel::floating);
    EXPECT_TRUE(panel().ignoresMouseEvents());
    EXPECT_EQ(panel().animationBehavior(), OverlayAnimationBehavior::none);

    // The rectangle is in accessibility coordinates with y downward, while the panel reports Cocoa
    // ones: 900 - 0 - 300 gives y 600.
    preview.show({100, 0, 400, 300}, WindowAction::leftHalf);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_TRUE(preview.isShowingPreview());
    EXPECT_EQ(preview.currentAction(), WindowAction::leftHalf);
    EXPECT_EQ(panel().frame(), Rect(100, 600, 400, 300)) << "top at accessibility y 0: Cocoa y 900 - height";
    EXPECT_EQ(panel().alphaValue(), 0) << "fades in from 0";
    const LayerAnimation *fade = preview.host().panelAnimation("alphaValue");
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->timing.duration, EdgePreviewController::fadeInDuration);
    EXPECT_EQ(fade->timingFunction, (WindowProxyMotionPose::Curve{0, 0, 0.58, 1}));
    // Looks at a point within the fade, as the start and end values alone would also fit a panel
    // that jumps.
    scheduler.advance(0.06);
    EXPECT_GT(panel().alphaValue(), 0);
    EXPECT_LT(panel().alphaValue(), 1);
    settle();
    EXPECT_EQ(panel().alphaValue(), 1);

    // The counts are taken once the fade is over, so anything added afterwards must come from the
    // repeated call. That call should neither publish the model, nor start a glide, nor paint.
    const int publications = preview.model().publications();
    const auto frames = preview.host().framesPainted();
    preview.show({100, 0, 400, 300}, WindowAction::leftHalf);
    EXPECT_EQ(preview.model().publications(), publications);
    EXPECT_EQ(preview.host().panelAnimation("frame"), nullptr);
    settle();
    EXPECT_EQ(preview.host().framesPainted(), frames) << "nothing to paint";
}

TEST_F(EdgePreviewControllerTest, ANewTargetGlidesOrJumpsWithReduceMotion)
{
    preview.show({0, 0, 720, 900}, WindowAction::leftHalf);
    settle();

    preview.show({720, 0, 720, 900}, WindowAction::rightHalf);
    EXPECT_EQ(preview.currentAction(), WindowAction::rightHalf) << "the label changes at once";
    // The animation exists only while the panel moves, so the pointer is checked before it is
    // read. It is kept to compare with after the repeated call below.
    const LayerAnimation *glide = preview.host().panelAnimation("frame");
    ASSERT_NE(glide, nullptr);
    EXPECT_DOUBLE_EQ(glide->timing.duration, EdgePreviewController::glideDuration);
    EXPECT_EQ(glide->timingFunction, (WindowProxyMotionPose::Curve{0.16, 1.0, 0.3, 1.0}));
    scheduler.advance(0.05);
    EXPECT_GT(panel().frame().minX(), 0);
    EXPECT_LT(panel().frame().minX(), 720);
    // The same target again while gliding keeps the glide going.
    preview.show({720, 0, 720, 900}, WindowAction::rightHalf);
    // Comparing pointers shows that the running animation is still the same one; a restart would
    // ease in again from the halfway frame.
    EXPECT_EQ(preview.host().panelAnimation("frame"), glide);
    settle();
    EXPECT_EQ(panel().frame(), Rect(720, 0, 720, 900));

    reduceMotion = true;
    preview.show({0, 0, 1440, 450}, WindowAction::topHalf);
    EXPECT_EQ(panel().frame(), Rect(0, 450, 1440, 450)) << "jumps";
    EXPECT_EQ(preview.host().panelAnimation("frame"), nullptr);
}

TEST_F(EdgePreviewControllerTest, HideOrdersOutAtOnceAndTheNextShowFadesInAgain)
{
    preview.hide();
    EXPECT_EQ(preview.model().publications(), 0) << "hidden with no action: nothing happens";

    preview.show({0, 0, 720, 900}, WindowAction::leftHalf);
    scheduler.advance(0.05); // mid fade
    preview.hide();
    EXPECT_FALSE(preview.isVisible());
    EXPECT_FALSE(record().visible);
    EXPECT_EQ(preview.currentAction(), std::nullopt);
    EXPECT_EQ(panel().alphaValue(), 1) << "reset for the next show";
    // Lets the time pass at which the interrupted fade would have ended, to show that nothing of
    // it is still scheduled.
    settle();
    EXPECT_FALSE(preview.isVisible()) << "the stopped fade does not bring it back";
    EXPECT_EQ(panel().alphaValue(), 1);

    preview.show({0, 0, 720, 900}, WindowAction::leftHalf);
    EXPECT_EQ(panel().alphaValue(), 0) << "fades in from 0 again";
    // The panel has to be hidden again first, or the next show would count as a change to a
    // visible preview and not as an appearance.
    preview.hide();

    reduceMotion = true;
    preview.show({0, 0, 720, 900}, WindowAction::leftHalf);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(panel().alphaValue(), 1) << "shown at once";
    EXPECT_EQ(preview.host().panelAnimation("alphaValue"), nullptr);
}

TEST_F(EdgePreviewControllerTest, ClicksOverThePreviewReachWhatLiesBeneath)
{
    preview.show({0, 0, 720, 900}, WindowAction::leftHalf);
    settle();
    // The point is the middle of the preview, so it would hit the panel if the panel didn't ignore
    // mouse events.
    EXPECT_NE(overlays.hitTest({360, 450}).kind, SimOverlayHit::Kind::overlay);
}

TEST_F(EdgePreviewControllerTest, TheLabelNamesTheActionOnThePlate)
{
    preview.show({0, 0, 720, 900}, WindowAction::leftHalf);
    EdgePreviewView &view = preview.view();
    view.resize(720, 900);
    // The plate keeps 4 points free on every side: 720 - 8 = 712 and 900 - 8 = 892.
    EXPECT_EQ(view.plateRect(), QRectF(4, 4, 712, 892));
    EXPECT_EQ(view.glyphRect().size(), QSizeF(20, 14));
    EXPECT_EQ(view.labelRect().center(), view.plateRect().center());
    preview.hide();
    EXPECT_TRUE(view.labelRect().isEmpty());
}

} // namespace

namespace {

// The label on its own: a view of a model on virtual time, with the reduce-motion switch.
class EdgePreviewLabelTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler{1.0};
    bool reduceMotion = false;
    EdgePreviewModel model;
    // The view is built from the model and scheduler, so it is declared after them. Tests change
    // the model directly and read the result from the view.
    EdgePreviewView view{model, &scheduler, [this] { return reduceMotion; }};
};

TEST_F(EdgePreviewLabelTest, TheLabelGrowsFrom95PercentWithAFadeOnASpring)
{
    view.resize(600, 400);
    model.setAction(WindowAction::leftHalf);
    EXPECT_DOUBLE_EQ(view.labelOpacity(), 0);
    EXPECT_DOUBLE_EQ(view.labelScale(), EdgePreviewView::hiddenLabelScale);
    scheduler.advance(0.05);
    EXPECT_GT(view.labelOpacity(), 0);
    EXPECT_LT(view.labelScale(), 1);
    // Waiting for the spring's own settling time keeps the test right if the spring is retuned.
    // The values must then be exactly 1, not merely close.
    scheduler.advance(EdgePreviewView::labelSpring.settlingTime());
    EXPECT_DOUBLE_EQ(view.labelOpacity(), 1);
    EXPECT_DOUBLE_EQ(view.labelScale(), 1);

    // Another layout fades in at full size over the old one.
    model.setAction(WindowAction::rightHalf);
    // Opacity starts again from 0 but the scale stays at 1, because growing from the hidden scale
    // belongs to a label that appears from nothing.
    EXPECT_DOUBLE_EQ(view.labelOpacity(), 0);
    EXPECT_DOUBLE_EQ(view.labelScale(), 1);
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(view.labelOpacity(), 1);

    reduceMotion = true;
    model.setAction(WindowAction::topHalf);
    EXPECT_DOUBLE_EQ(view.labelOpacity(), 1) << "at once";
    // Clearing the action removes the label, and with reduced motion there is no fade out in
    // between.
    model.setAction(std::nullopt);
    EXPECT_DOUBLE_EQ(view.labelOpacity(), 0);
    EXPECT_TRUE(view.labelRect().isEmpty());
}

} // namespace
