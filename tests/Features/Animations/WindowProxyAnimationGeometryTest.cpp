/*
 * Pins the rectangle arithmetic of a stage that covers one display, on which a proxy travels from
 * a start frame to a target frame. Frames go in as accessibility coordinates, where y grows
 * downward from the top of the primary display, and come out stage-local, where y grows upward;
 * covers and masks are also grown by the padding and clipped to the display. make validates the
 * inputs, and the retarget, coverage and mask queries then run on the geometry it returned. A
 * refusal is an empty optional, except in the source rebuild, where it is an empty list.
 */
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

// The height that turns y over between the two global spaces: a frame's Cocoa y is 900 minus its
// accessibility bottom edge, on whichever display it lies.
constexpr double primaryHeight = 900;
const Rect primaryDisplay{0, 0, 1440, 900};
// Its accessibility y runs from -1080 to 0, ending where the primary display begins.
const Rect displayAbove{0, -1080, 1920, 1080};
// Reaches 180 points lower than the primary display, so its Cocoa origin is negative: 900 - 1080 =
// -180.
const Rect displayRight{1440, 0, 1920, 1080};

// Start and target differ in both origin and size, so a frame with one's origin and the other's
// size equals neither, and a mix-up shows in the expected values.
const Rect start{100, 100, 400, 300};
const Rect target{700, 200, 500, 400};

// EXPECT_TRUE is used because gtest's fatal ASSERT macros return without a value and do not
// compile in a function that returns one. The padding must be one that make accepts.
WindowProxyAnimationGeometry primaryStage(double padding = 64)
{
    auto geometry = WindowProxyAnimationGeometry::make(start, target, primaryDisplay, primaryHeight, padding);
    EXPECT_TRUE(geometry.has_value());
    return *geometry;
}

// The start only has to overlap the display, while the target must lie wholly inside it.
TEST(WindowProxyAnimationGeometry, BuildsOnlyFromValidInputs)
{
    struct Case {
        const char *name;
        Rect start;
        Rect target;
        Rect display;
        double height;
        double padding;
        bool built;
    };
    // A start from 1300 to 1700 overlaps the last 140 points and passes. The target may end
    // exactly on the edge, 1040 + 400 = 1440, but not at 1440.5. Negative zero compares equal to 0
    // and is accepted. NaN and infinity have rows of their own because NaN makes every ordered
    // comparison false and infinity passes a plain sign check.
    const Case cases[] = {
        {"plain", start, target, primaryDisplay, primaryHeight, 64, true},
        {"padding 0", start, target, primaryDisplay, primaryHeight, 0, true},
        {"negative zero padding", start, target, primaryDisplay, primaryHeight, -0.0, true},
        {"negative padding", start, target, primaryDisplay, primaryHeight, -1, false},
        {"infinite padding", start, target, primaryDisplay, primaryHeight, infinite, false},
        {"NaN padding", start, target, primaryDisplay, primaryHeight, notANumber, false},
        {"zero height", start, target, primaryDisplay, 0, 64, false},
        {"negative height", start, target, primaryDisplay, -900, 64, false},
        {"infinite height", start, target, primaryDisplay, infinite, 64, false},
        {"NaN height", start, target, primaryDisplay, notANumber, 64, false},
        {"zero-width start", {100, 100, 0, 300}, target, primaryDisplay, primaryHeight, 64, false},
        {"NaN target", start, {notANumber, 200, 500, 400}, primaryDisplay, primaryHeight, 64, false},
        {"null display", start, target, Rect::null(), primaryHeight, 64, false},
        {"start partly off the display", {1300, 100, 400, 300}, target, primaryDisplay, primaryHeight, 0, true},
        {"start off the display", {1500, 100, 400, 300}, target, primaryDisplay, primaryHeight, 64, false},
        // Rectangles sharing only an edge do not intersect here, whatever the padding.
        {"start touching the edge, padding 0", {1440, 100, 200, 200}, target, primaryDisplay, primaryHeight, 0, false},
        {"start touching the edge, padding 64",
         {1440, 100, 200, 200},
         target,
         primaryDisplay,
         primaryHeight,
         64,
         false},
        {"target flush with the edge", start, {1040, 200, 400, 300}, primaryDisplay, primaryHeight, 64, true},
        {"target half a point outside", start, {1040.5, 200, 400, 300}, primaryDisplay, primaryHeight, 64, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyAnimationGeometry::make(c.start, c.target, c.display, c.height, c.padding).has_value(),
                  c.built);
    }
}

TEST(WindowProxyAnimationGeometry, LaysOutAStageOnThePrimaryDisplay)
{
    const auto geometry = primaryStage();
    EXPECT_EQ(geometry.displayFrameAccessibility(), primaryDisplay);
    EXPECT_EQ(geometry.backdropFrameAccessibility(), primaryDisplay);
    // On the primary display stage-local and global Cocoa coordinates coincide.
    EXPECT_EQ(geometry.stageFrameCocoa(), Rect(0, 0, 1440, 900));
    EXPECT_EQ(geometry.backdropSourceRect(), Rect(0, 0, 1440, 900));
    EXPECT_EQ(geometry.backdropFrameInStage(), Rect(0, 0, 1440, 900));
    // y is measured up from the display's bottom edge: the start ends at 100 + 300 = 400, giving
    // 900 - 400 = 500, and the target ends at 600, giving 300.
    EXPECT_EQ(geometry.startFrameInStage(), Rect(100, 500, 400, 300));
    EXPECT_EQ(geometry.targetFrameInStage(), Rect(700, 300, 500, 400));
    // The padding goes on all four sides: 700 - 64 = 636, 300 - 64 = 236, and each dimension gains
    // 128.
    EXPECT_EQ(geometry.targetShadowCoverFrameInStage(), Rect(636, 236, 628, 528));
    // The mixed frames stand for a window that has taken its new position but not its size, or the
    // reverse. The third ends at 200 + 300 = 500, so its y is 900 - 500 - 64 = 336. The list
    // comparison is positional, so the order is pinned too.
    const QList<Rect> masks{
        {36, 436, 528, 428}, // start
        {636, 236, 628, 528}, // target
        {636, 336, 528, 428}, // target origin, start size
        {36, 336, 628, 528}, // start origin, target size
    };
    EXPECT_EQ(geometry.handoffBackdropMaskFramesInStage(), masks);
    // The bounding box of the four masks: x from 36 to 636 + 628 = 1264 and y from 236 to 436 +
    // 428 = 864.
    EXPECT_EQ(geometry.inputShieldFrameCocoa(), Rect(36, 236, 1228, 628));
    EXPECT_EQ(geometry.primaryDisplayHeight(), primaryHeight);
    EXPECT_EQ(geometry.backdropPadding(), 64);
}

TEST(WindowProxyAnimationGeometry, PaddingZeroMasksAreTheFramesClippedToTheDisplay)
{
    const Rect partlyOff{1300, 100, 400, 300};
    const Rect back{100, 100, 400, 300};
    const auto geometry = WindowProxyAnimationGeometry::make(partlyOff, back, primaryDisplay, primaryHeight, 0);
    ASSERT_TRUE(geometry);
    // Start and target have the same size, so the mixed frames repeat them; the repeats are not
    // merged and the list keeps four entries.
    const QList<Rect> masks{
        {1300, 500, 140, 300}, // start, clipped at the right edge
        {100, 500, 400, 300},
        {100, 500, 400, 300},
        {1300, 500, 140, 300},
    };
    EXPECT_EQ(geometry->handoffBackdropMaskFramesInStage(), masks);
    EXPECT_EQ(geometry->startFrameInStage(), Rect(1300, 500, 400, 300)); // not clipped
    // The box is drawn round the clipped masks, so it ends at 1440 and not at the start's own
    // right edge of 1700.
    EXPECT_EQ(geometry->inputShieldFrameCocoa(), Rect(100, 500, 1340, 300));
}

TEST(WindowProxyAnimationGeometry, TargetCoverIsClippedAtTheDisplayEdge)
{
    // Ends at 1040 + 400 = 1440, leaving no room for padding on the right: from x 976 the cover
    // would be 528 wide and is cut to 1440 - 976 = 464. The height keeps both margins, 300 + 128 =
    // 428.
    const Rect flush{1040, 200, 400, 300};
    const auto geometry = WindowProxyAnimationGeometry::make(start, flush, primaryDisplay, primaryHeight, 64);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->targetShadowCoverFrameInStage(), Rect(976, 336, 464, 428));
}

// Here the stage's origin is not 0, 0, so confusing stage-local with global values, which the
// primary display would hide, changes the results.
TEST(WindowProxyAnimationGeometry, StageLocalFramesOnSecondaryDisplays)
{
    struct Case {
        const char *name;
        Rect display;
        Rect start;
        Rect target;
        Rect stageFrameCocoa;
        Rect startInStage;
        Rect targetInStage;
    };
    // On the right display the start gets x 1500 - 1440 = 60 and, ending at y 350, y 1080 - 350 =
    // 730. Its target ends at 700 + 380 = 1080, the display's bottom, hence a stage y of 0.
    const Case cases[] = {
        // Above the primary display: negative accessibility y, stage-local y = D.maxY - F.maxY.
        {"above",
         displayAbove,
         {100, -900, 400, 300},
         {800, -500, 400, 300},
         {0, 900, 1920, 1080},
         {100, 600, 400, 300},
         {800, 200, 400, 300}},
        {"right, taller than the primary",
         displayRight,
         {1500, 50, 400, 300},
         {2000, 700, 400, 380},
         {1440, -180, 1920, 1080},
         {60, 730, 400, 300},
         {560, 0, 400, 380}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto geometry = WindowProxyAnimationGeometry::make(c.start, c.target, c.display, primaryHeight, 64);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->stageFrameCocoa(), c.stageFrameCocoa);
        EXPECT_EQ(geometry->startFrameInStage(), c.startInStage);
        EXPECT_EQ(geometry->targetFrameInStage(), c.targetInStage);
        // The source and stage rectangles of the backdrop are relative to the display itself, so
        // its global origin must not leak into them.
        EXPECT_EQ(geometry->backdropSourceRect(), Rect(0, 0, c.display.width(), c.display.height()));
        EXPECT_EQ(geometry->backdropFrameInStage(), Rect(0, 0, c.display.width(), c.display.height()));
        // Back to both global spaces.
        EXPECT_EQ(geometry->accessibilityFrame(geometry->startFrameInStage()), c.start);
        EXPECT_EQ(geometry->accessibilityFrame(geometry->targetFrameInStage()), c.target);
        // Two routes to one frame: for the display above, the stage origin 900 plus the local y
        // 600 is 1500, and so is 900 - (-600).
        EXPECT_EQ(geometry->globalCocoaFrame(geometry->startFrameInStage()),
                  WindowProxyAnimationGeometry::cocoaRect(c.start, primaryHeight));
        // The target on the right display sits at stage y 0, so its padding would reach -64; the
        // masks stay inside only because they are clipped.
        for (const Rect &mask : geometry->handoffBackdropMaskFramesInStage())
            EXPECT_TRUE(geometry->backdropFrameInStage().contains(mask)) << toString(mask).toStdString();
    }
}

// The plain conversion wants the whole frame inside the display, while the shadow one accepts an
// overlap and clips the padded result.
TEST(WindowProxyAnimationGeometry, ConversionsRefuseWhatTheStageDoesNotHold)
{
    const auto geometry = primaryStage();
    struct Case {
        const char *name;
        Rect frame;
        std::optional<Rect> covered;
        std::optional<Rect> shadow;
    };
    // The crossing frame ends at 1400 + 100 = 1500, past 1440, so it has no plain conversion; its
    // shadow starts at 1400 - 64 = 1336 and is cut to 104 wide.
    const Case cases[] = {
        {"inside", {200, 200, 100, 100}, Rect{200, 600, 100, 100}, Rect{136, 536, 228, 228}},
        {"crossing the right edge", {1400, 200, 100, 100}, std::nullopt, Rect{1336, 536, 104, 228}},
        {"off the display", {1600, 200, 100, 100}, std::nullopt, std::nullopt},
        {"zero width", {200, 200, 0, 100}, std::nullopt, std::nullopt},
        {"infinite width", {200, 200, infinite, 100}, std::nullopt, std::nullopt},
        {"null", Rect::null(), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry.coveredStageLocalFrame(c.frame), c.covered);
        EXPECT_EQ(geometry.coveredShadowStageLocalFrame(c.frame), c.shadow);
    }
    // The way back is guarded as well: a frame without area gives an empty optional, not an empty
    // rectangle.
    EXPECT_EQ(geometry.accessibilityFrame({0, 0, 0, 10}), std::nullopt);
    EXPECT_EQ(geometry.accessibilityFrame(Rect::null()), std::nullopt);
}

TEST(WindowProxyAnimationGeometry, BackdropFrameOfAScreenIsClippedToTheStage)
{
    const auto geometry = WindowProxyAnimationGeometry::make({1500, 50, 400, 300}, {2000, 700, 400, 300}, displayRight,
                                                             primaryHeight, 64);
    ASSERT_TRUE(geometry);
    // Its own screen in Cocoa space is the whole backdrop; the primary screen lies beside it.
    EXPECT_EQ(geometry->backdropFrame({1440, -180, 1920, 1080}), Rect(0, 0, 1920, 1080));
    // x 1400 to 1600 is cut to 1440 to 1600, which is 0 to 160 on the stage; y 100 to 2100 is cut
    // at 900, and 100 - (-180) = 280 leaves a height of 800.
    EXPECT_EQ(geometry->backdropFrame({1400, 100, 200, 2000}), Rect(0, 280, 160, 800));
    // The primary screen ends at x 1440, where this stage begins, and a shared edge has no area.
    EXPECT_TRUE(geometry->backdropFrame({0, 0, 1440, 900}).isEmpty());
}

// One write needs cover for three frames in order: before it, halfway through it and after it.
// Which attribute is written first decides the halfway frame.
TEST(WindowProxyAnimationGeometry, RequiredCommitCoverageOfOneWrite)
{
    const auto geometry = primaryStage();
    // Dereferences the conversion directly, so it is only for frames that meet the display.
    const auto cover = [&](const Rect &frame) { return *geometry.coveredShadowStageLocalFrame(frame); };

    const auto positionFirst = geometry.requiredCommitCoverage(start, target, WindowFrameWriteOrder::positionFirst);
    ASSERT_TRUE(positionFirst);
    // With the position written and the size still to come, the window has the target's origin and
    // the start's 400 by 300.
    EXPECT_EQ(*positionFirst, (QList<Rect>{cover(start), cover({700, 200, 400, 300}), cover(target)}));
    EXPECT_EQ(positionFirst->first(), Rect(36, 436, 528, 428)); // grown by 64, Cocoa, stage-local
    const auto sizeFirst = geometry.requiredCommitCoverage(start, target, WindowFrameWriteOrder::sizeFirst);
    ASSERT_TRUE(sizeFirst);
    // With the size written first, the window is already 500 by 400 but still at the start's
    // origin.
    EXPECT_EQ(sizeFirst->at(1), cover({100, 100, 500, 400}));

    // Source equal to target: three equal frames.
    EXPECT_EQ(geometry.requiredCommitCoverage(target, target, WindowFrameWriteOrder::positionFirst),
              (QList<Rect>{cover(target), cover(target), cover(target)}));
    // Frames that miss the display, padding included, need nothing here.
    const Rect beside{1600, 100, 300, 200};
    // An empty list means success with nothing to cover and must stay distinct from the empty
    // optional of a refusal. Even padded, the frame begins at 1600 - 64 = 1536, beyond 1440.
    EXPECT_EQ(geometry.requiredCommitCoverage(beside, beside, WindowFrameWriteOrder::positionFirst), QList<Rect>{});
    // A frame without area or not finite is refused.
    EXPECT_FALSE(geometry.requiredCommitCoverage(start, {700, 200, 0, 400}, WindowFrameWriteOrder::positionFirst));
    EXPECT_FALSE(
        geometry.requiredCommitCoverage(start, {notANumber, 200, 10, 10}, WindowFrameWriteOrder::positionFirst));
}

TEST(WindowProxyAnimationGeometry, RetargetKeepsTheStageForTargetsOnItsDisplay)
{
    const auto geometry = primaryStage();
    // The proxy supplies the new start frame, while the real window supplies the origin and size
    // used in the mixed frames, so the two are placed apart.
    const Rect proxy{200, 150, 400, 300};
    const Rect window{150, 120, 400, 300};
    const Rect newTarget{900, 300, 400, 300};

    const auto retarget = geometry.retargetGeometry(proxy, window, newTarget);
    ASSERT_TRUE(retarget);
    // Window and target are both 400 by 300, which makes the second and third masks equal. The
    // fourth starts from the window's bottom edge at 420: 900 - 420 - 64 = 416.
    const QList<Rect> handoff{
        {136, 386, 528, 428}, // proxy
        {836, 236, 528, 428}, // target
        {836, 236, 528, 428}, // target origin, window size
        {86, 416, 528, 428}, // window origin, target size
    };
    EXPECT_EQ(*retarget,
              (WindowProxyRetargetGeometry{{200, 450, 400, 300}, {900, 300, 400, 300}, handoff[1], handoff}));
    // For a target wholly inside the display both variants must agree; they part only when it
    // crosses an edge.
    EXPECT_EQ(geometry.retargetRestorationGeometry(proxy, window, newTarget), retarget);

    // Half outside: only the restoration variant accepts it, converting the whole target.
    const Rect halfOutside{1240, 300, 400, 300};
    EXPECT_EQ(geometry.retargetGeometry(proxy, window, halfOutside), std::nullopt);
    const auto restoration = geometry.retargetRestorationGeometry(proxy, window, halfOutside);
    ASSERT_TRUE(restoration);
    // The target frame keeps its full width although it ends at 1640, since only the cover is
    // clipped: 1440 - 1176 = 264.
    EXPECT_EQ(restoration->targetFrameInStage, Rect(1240, 300, 400, 300));
    EXPECT_EQ(restoration->targetShadowCoverFrameInStage, Rect(1176, 236, 264, 428));
    EXPECT_EQ(restoration->handoffBackdropFramesInStage.size(), 4);

    // The proxy only has to meet the display; a proxy beside it, or no real window, fails both.
    const Rect proxyAcrossEdge{1300, 150, 400, 300};
    // Fatal on purpose, because the next check dereferences the same result.
    ASSERT_TRUE(geometry.retargetGeometry(proxyAcrossEdge, window, newTarget));
    EXPECT_EQ(geometry.retargetGeometry(proxyAcrossEdge, window, newTarget)->startFrameInStage,
              Rect(1300, 450, 400, 300));
    // The restoration variant is lenient about the target only; it needs a usable proxy just as
    // much.
    for (const Rect &badProxy : {Rect{1600, 150, 400, 300}, Rect::null()}) {
        EXPECT_EQ(geometry.retargetGeometry(badProxy, window, newTarget), std::nullopt);
        EXPECT_EQ(geometry.retargetRestorationGeometry(badProxy, window, newTarget), std::nullopt);
    }
    EXPECT_EQ(geometry.retargetGeometry(proxy, {150, 120, 0, 300}, newTarget), std::nullopt);
    EXPECT_EQ(geometry.retargetGeometry(proxy, window, {1700, 300, 400, 300}), std::nullopt);
}

TEST(WindowProxyAnimationGeometry, RetargetInputCoverageHoldsEveryFrameTheWindowCanShow)
{
    const auto geometry = primaryStage();
    const Rect proxy{200, 150, 400, 300};
    const Rect window{150, 120, 400, 300};
    const Rect pending{300, 500, 300, 200};
    const Rect newTarget{900, 300, 400, 300};
    const auto inStage = [&](const Rect &frame) { return *geometry.coveredShadowStageLocalFrame(frame); };
    // Asking whether a frame is covered, instead of comparing lists, leaves the number and order
    // of the computed rectangles open.
    const auto coveredBy = [](const Rect &frame, const QList<Rect> &coverage) {
        return WindowProxyBackdropCoverage::covers(frame, coverage);
    };

    // With no pending commit the real window's frame is still covered.
    const auto windowOnly = geometry.retargetInputCoverage(proxy, window, newTarget, {}, {});
    ASSERT_TRUE(windowOnly);
    EXPECT_TRUE(coveredBy(inStage(window), *windowOnly));
    EXPECT_TRUE(coveredBy(inStage(proxy), *windowOnly));
    EXPECT_TRUE(coveredBy(inStage(newTarget), *windowOnly));
    // The pending frame ends at y 700, so its padded cover reaches down to 900 - 700 - 64 = 136,
    // while the covers of proxy, window and target stop at 236 or higher. This shows that the
    // later success comes from passing it in.
    EXPECT_FALSE(coveredBy(inStage(pending), *windowOnly));

    // Pending commit frames add their own hand-off; earlier coverage is kept.
    const Rect earlier{1000, 20, 50, 50};
    const auto withPending = geometry.retargetInputCoverage(proxy, window, newTarget, {pending}, {earlier});
    ASSERT_TRUE(withPending);
    // Coverage handed in comes first and unchanged, with the new rectangles after it.
    EXPECT_EQ(withPending->first(), earlier);
    EXPECT_TRUE(coveredBy(inStage(pending), *withPending));
    EXPECT_TRUE(coveredBy(inStage({900, 300, 300, 200}), *withPending)); // target origin, pending size
    EXPECT_TRUE(coveredBy(inStage(window), *withPending));

    // A prepared proxy's two source observations are handled the same way.
    EXPECT_EQ(geometry.preparationCommitInputCoverage(proxy, window, pending, newTarget),
              geometry.retargetInputCoverage(proxy, window, newTarget, {pending}, {}));

    // A frame the stage cannot hold ends the whole computation.
    EXPECT_EQ(geometry.retargetInputCoverage(proxy, window, newTarget, {{1600, 100, 300, 200}}, {}), std::nullopt);
    EXPECT_EQ(geometry.retargetInputCoverage(proxy, {1600, 100, 300, 200}, newTarget, {}, {}), std::nullopt);
    // This target does meet the display, but it ends at 1300 + 400 = 1700, and a target has to fit
    // completely.
    EXPECT_EQ(geometry.retargetInputCoverage(proxy, window, {1300, 300, 400, 300}, {}, {}), std::nullopt);
}

TEST(WindowProxyAnimationGeometry, ReservationMasksNeedBothFrames)
{
    const auto geometry = primaryStage();
    const Rect presentation{200, 150, 400, 300};
    const Rect window{1300, 120, 400, 300};
    // One padded mask for each frame, presentation first. The window crosses the right edge, so
    // its mask runs from 1236 to 1440, 204 wide.
    EXPECT_EQ(geometry.retargetReservationBackdropFrames(presentation, window),
              (QList<Rect>{{136, 386, 528, 428}, {1236, 416, 204, 428}}));
    // If either frame misses the display, the result is an empty optional and not a list with the
    // remaining mask.
    EXPECT_EQ(geometry.retargetReservationBackdropFrames(presentation, {1600, 120, 400, 300}), std::nullopt);
    EXPECT_EQ(geometry.retargetReservationBackdropFrames(Rect::null(), window), std::nullopt);
}

TEST(WindowProxyAnimationGeometry, SourceRebuildMasksCoverTheObservedSourceAndTheMove)
{
    const auto geometry = primaryStage();
    // Lies 30 points right of and 10 above the start the stage was built with, so masks made for
    // that start alone would not be enough.
    const Rect observed{130, 90, 400, 300};
    const QList<Rect> masks = geometry.sourceRebuildBackdropFrames(observed);
    // An empty list is how this method refuses, so it has to be ruled out before the coverage
    // checks mean anything.
    ASSERT_FALSE(masks.isEmpty());
    // The last two are the halfway frames of the move from the observed source: the target's
    // origin with the observed size, and the observed origin with the target's size.
    for (const Rect &frame : {observed, start, target, Rect{700, 200, 400, 300}, Rect{130, 90, 500, 400}}) {
        SCOPED_TRACE(toString(frame).toStdString());
        EXPECT_TRUE(WindowProxyBackdropCoverage::covers(*geometry.coveredShadowStageLocalFrame(frame), masks));
    }
    // Coverage alone would also be met by oversized masks; this check bounds them by the display.
    for (const Rect &mask : masks)
        EXPECT_TRUE(geometry.backdropFrameInStage().contains(mask));

    // Without a usable observed frame there is no fallback to the start frame the stage already
    // holds.
    EXPECT_TRUE(geometry.sourceRebuildBackdropFrames(Rect::null()).isEmpty());
    EXPECT_TRUE(geometry.sourceRebuildBackdropFrames({130, 90, 0, 300}).isEmpty());
}

} // namespace
} // namespace Vorazar
