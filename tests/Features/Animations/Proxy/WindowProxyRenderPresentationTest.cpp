/*
 * Checks how a proxy's image layers change from a still to newer renders, and the two small
 * records that decide how long such a change may take and whether a render is current. The
 * presentation keeps a source layer and, once a render arrives, a destination layer; blend,
 * updateLive and updateContent differ in which of them fades and which lies on top. Time comes
 * from a variable that the tests set, so begin and end times are exact sums. The handoff record
 * bounds the blend time left, and the freshness record matches installed copies to the newest
 * render by sequence number.
 */
#include "Core/Overlays/Layer.h"
#include "Features/Animations/Proxy/WindowProxyRenderFreshness.h"
#include "Features/Animations/Proxy/WindowProxyRenderHandoff.h"
#include "Features/Animations/Proxy/WindowProxyRenderPresentation.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

using Presentation = WindowProxyRenderPresentation;

QImage solid(int width, int height, Qt::GlobalColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A 400 x 300 proxy whose still of 400 x 300 pixels stands for 400 x 300 points at scale 2, so the
// still's layer is drawn twice as large; on a media clock the test moves.
class RenderPresentationTest : public ::testing::Test {
public:
    // The presentation refers to root and its clock reads now, so both are declared before it and
    // are initialised first.
    Layer root;
    double now = 50;
    Presentation presentation{root,         solid(400, 300), {20, 30, 400, 300},    2,
                              std::nullopt, Size{400, 300},  [this] { return now; }};

    // Lists the layers from the lowest to the topmost: the last entry is drawn over the others.
    QList<const Layer *> images() const
    {
        QList<const Layer *> layers;
        for (const auto &layer : presentation.layer()->sublayers())
            layers << layer.get();
        return layers;
    }
};

TEST_F(RenderPresentationTest, BlendFadesTheSourceOutOverTheNewRenderAndRefusesWhileItRuns)
{
    Layer *still = presentation.source();
    // With the clock at 50, a delay of 0.02 s and a duration of 0.1 s, the fade runs from 50.02 to
    // 50.12.
    ASSERT_TRUE(presentation.blend(solid(400, 300, Qt::red), 1, std::nullopt, {0.02, 0.1}, std::nullopt));
    Layer *render = presentation.destination();
    ASSERT_TRUE(render);
    EXPECT_EQ(images(), QList<const Layer *>({render, still})) << "the render sits under the still";
    EXPECT_EQ(render->model().bounds, Rect(0, 0, 400, 300));
    // The model already holds the final value. The still stays visible before 50.02 because the
    // fade fills in both directions, and keeping the finished animation avoids a jump at its end.
    EXPECT_EQ(still->model().opacity, 0);
    const LayerAnimation *fade = still->animation(Presentation::blendAnimationKey);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->keyPath, QStringLiteral("opacity"));
    EXPECT_DOUBLE_EQ(fade->timing.beginTime, 50.02);
    EXPECT_EQ(fade->timing.duration, 0.1);
    EXPECT_EQ(fade->timing.fillMode, LayerFillMode::both);
    EXPECT_FALSE(fade->isRemovedOnCompletion);
    EXPECT_NEAR(presentation.blendEndsAt().value_or(0), 50.12, 1e-9);

    // The blend ends at 50.12, so at 50.11 a new one has 0.01 s to wait and is refused without
    // adding a layer.
    now = 50.11; // 10 ms left
    EXPECT_NEAR(presentation.blendAvailabilityDelay(), 0.01, 1e-9);
    EXPECT_FALSE(presentation.blend(solid(400, 300), 1, std::nullopt, {0, 0.1}, std::nullopt));
    EXPECT_EQ(images().size(), 2);

    // Once over, the next blend first makes the previous render the source.
    now = 50.2;
    // The explicit begin time of 60 replaces the clock's 50.2, hence an end at 60.1.
    ASSERT_TRUE(presentation.blend(solid(400, 300, Qt::blue), 1, std::nullopt, {0, 0.1}, 60.0));
    EXPECT_EQ(presentation.source(), render);
    EXPECT_EQ(images(), QList<const Layer *>({presentation.destination(), render})) << "the first still is gone";
    EXPECT_NEAR(presentation.blendEndsAt().value_or(0), 60.1, 1e-9) << "timed from the given begin time";
}

TEST_F(RenderPresentationTest, BlendRefusesInvalidSchedules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Three bad delays (negative, not a number, infinite), then three bad durations (zero,
    // negative, infinite). A refusal must leave no destination layer behind.
    const WindowProxyRenderBlendSchedule schedules[] = {{-0.01, 0.1}, {nan, 0.1}, {inf, 0.1},
                                                        {0, 0},       {0, -1},    {0, inf}};
    for (const auto &schedule : schedules) {
        SCOPED_TRACE(testing::Message() << schedule.delay << " / " << schedule.duration);
        EXPECT_FALSE(presentation.blend(solid(400, 300), 1, std::nullopt, schedule, std::nullopt));
        EXPECT_FALSE(presentation.destination());
    }
}

TEST_F(RenderPresentationTest, UpdateLiveReplacesSwapsOrBlends)
{
    // No time left: the still's own layer takes the render in place.
    Layer *still = presentation.source();
    // 400 x 300 pixels at scale 2 make 200 x 150 units, which the layer's transform draws at 400 x
    // 300 points.
    EXPECT_EQ(still->model().bounds, Rect(0, 0, 200, 150));
    // The render has scale 1, so its bounds are 400 x 300 units and the doubling transform has to
    // go; left in place, it would draw the render twice too large.
    presentation.updateLive(solid(400, 300, Qt::red), 1, Rect(0.4, 0.4, 0.2, 0.2), 0, std::nullopt);
    EXPECT_FALSE(presentation.destination());
    EXPECT_EQ(presentation.source(), still);
    EXPECT_EQ(still->model().contents.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(still->model().transform.isIdentity());
    EXPECT_EQ(still->model().bounds, Rect(0, 0, 400, 300));
    EXPECT_EQ(still->model().contentsCenter, Rect(0.4, 0.4, 0.2, 0.2));

    // Time left: a cross-fade; later renders only swap the destination's contents, even mid-fade.
    presentation.updateLive(solid(400, 300, Qt::green), 1, std::nullopt, 0.08, std::nullopt);
    Layer *render = presentation.destination();
    ASSERT_TRUE(render);
    // A running blend would refuse a second one, so the newer image and its scale go into the
    // existing destination and the layer count stays at two.
    presentation.updateLive(solid(400, 300, Qt::blue), 2, std::nullopt, 0.08, std::nullopt);
    EXPECT_EQ(presentation.destination(), render);
    EXPECT_EQ(render->model().contents.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(render->model().contentsScale, 2);
    EXPECT_EQ(images().size(), 2);
}

TEST_F(RenderPresentationTest, UpdateContentSitsInsideTheShadowInsetsAndFollowsTheMotion)
{
    // The content fills what the insets leave of 400 x 300: 400 - 10 - 10 = 380 wide and 300 - 20
    // - 30 = 250 high. Its origin is at (10, 30).
    const WindowProxyShadowInsets insets{10, 20, 10, 30};
    presentation.updateContent(solid(380, 250), 1, std::nullopt, insets, 0.05);
    Layer *content = presentation.destination();
    ASSERT_TRUE(content);
    EXPECT_EQ(images().back(), content) << "above the still, whose shadow stays visible";
    EXPECT_EQ(content->model().position, Point(10, 30));
    EXPECT_EQ(content->model().bounds, Rect(0, 0, 380, 250));
    // Unlike in blend, the still keeps its opacity here; the content above it fades in from 0
    // instead.
    EXPECT_EQ(presentation.source()->model().opacity, 1);
    const LayerAnimation *fade = content->animation(Presentation::blendAnimationKey);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->fromValue, LayerValue(0.0));
    EXPECT_NEAR(presentation.blendEndsAt().value_or(0), 50.05, 1e-9);

    LayerAnimation motion = LayerAnimation::group({}, 0.3);
    motion.timing.beginTime = 51;
    // One motion is given for the whole proxy, and each layer gets its own version of it. The
    // group's begin time of 51 has to survive that, or the layers would start apart.
    presentation.animateBounds({0, 0, 400, 300}, {0, 0, 200, 100}, motion);
    const LayerAnimation *moving = content->animation(Presentation::boundsAnimationKey);
    ASSERT_TRUE(moving);
    ASSERT_EQ(moving->kind, LayerAnimation::Kind::group);
    ASSERT_EQ(moving->animations.size(), 2);
    // The insets come off the end size too: 200 - 20 = 180 and 100 - 50 = 50. The origin stays at
    // (10, 30), since the insets do not scale with the proxy.
    EXPECT_EQ(moving->animations[0].toValue, LayerValue(Rect(0, 0, 180, 50)));
    EXPECT_EQ(moving->animations[1].toValue, LayerValue(Point(10, 30)));
    EXPECT_EQ(moving->timing.beginTime, 51);
    // The still, drawn twice as large, keeps its own units.
    EXPECT_EQ(presentation.source()->model().bounds, Rect(0, 0, 100, 50));

    // Content sizes never go negative.
    presentation.freezeBounds({0, 0, 15, 40});
    EXPECT_EQ(content->model().bounds, Rect(0, 0, 0, 0));
    EXPECT_FALSE(content->animation(Presentation::boundsAnimationKey));

    presentation.clear();
    EXPECT_TRUE(images().isEmpty());
    EXPECT_FALSE(presentation.destination());
    EXPECT_FALSE(presentation.blendEndsAt());
}

TEST(RenderHandoffTest, RemainingBlendDurationIsBoundedByTheLaterEnd)
{
    struct Case {
        double motionEndsAt;
        std::optional<double> endsAt;
        double now;
        double expected;
    };
    // The later of the two ends counts, and the result is kept between 0 and 0.08 s. In the second
    // case 5.5 - 4.99 = 0.51 is cut to 0.08; in the third the motion ended at 4.0, so nothing is
    // left; in the last the handoff's 5.03 outlasts the motion and leaves 0.03.
    const Case cases[] = {
        {5.0, std::nullopt, 4.99, 0.01},
        {5.0, 5.5, 4.99, 0.08},
        {4.0, std::nullopt, 4.99, 0},
        {4.0, 5.03, 5.0, 0.03},
    };
    for (const Case &c : cases) {
        WindowProxyRenderHandoff handoff;
        // The end is begin time plus delay plus duration, so starting 0.3 s earlier with 0.1 and
        // 0.2 lands on the wanted end.
        if (c.endsAt)
            handoff.begin(*c.endsAt - 0.3, 0.1, 0.2);
        SCOPED_TRACE(testing::Message() << c.motionEndsAt << " " << c.now);
        EXPECT_NEAR(handoff.remainingBlendDuration(c.motionEndsAt, c.now), c.expected, 1e-9);
    }
    WindowProxyRenderHandoff handoff;
    handoff.begin(1, 0.1, 0.2);
    handoff.reset();
    EXPECT_FALSE(handoff.endsAt);
}

TEST(RenderFreshnessTest, FreshOnlyOnceEveryDisplayHasItsCopy)
{
    WindowProxyRenderFreshness freshness;
    EXPECT_FALSE(freshness.isFresh());
    const auto first = freshness.begin({1, 2});
    EXPECT_FALSE(freshness.isFresh());
    // A newer render replaces the set of awaited displays: display 1 is no longer waited for, and
    // a copy carrying the first sequence number no longer counts.
    const auto second = freshness.begin({2});
    freshness.installed({2}, first);
    EXPECT_EQ(freshness.pendingDisplays, QSet<std::uint32_t>({2})) << "a copy of an older render";
    freshness.installed({2}, second);
    EXPECT_TRUE(freshness.isFresh());

    // Raising the sequence number also makes copies that are still on their way from the earlier
    // render count as old.
    freshness.invalidate();
    EXPECT_FALSE(freshness.isFresh());
    EXPECT_GT(freshness.sequence, second);
    // The number is current and no display is pending, yet that is not enough: a render must have
    // begun since the invalidation.
    freshness.installed({}, freshness.sequence);
    EXPECT_FALSE(freshness.isFresh()) << "no frame since the invalidation";
}

} // namespace
