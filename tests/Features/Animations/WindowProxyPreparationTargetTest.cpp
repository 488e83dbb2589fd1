#include "Features/Animations/WindowProxyPreparationTarget.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

const Rect source{0, 0, 400, 300};
const Rect firstTarget{600, 0, 400, 300};
const Rect secondTarget{1200, 0, 400, 300};
constexpr double targetPrimaryHeight = 900;

TEST(WindowProxyPreparationTarget, FreshRecordUsesItsSource)
{
    WindowProxyPreparationTarget record(source, firstTarget);
    int reads = 0;
    EXPECT_EQ(record.layoutSource([&] {
        ++reads;
        return std::optional<Rect>(Rect{1, 1, 1, 1});
    }),
              source);
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(record.allowsOriginalNativeRecovery());
    EXPECT_EQ(record.captureTarget(), firstTarget);
}

TEST(WindowProxyPreparationTarget, ReplacementRules)
{
    WindowProxyPreparationTarget record(source, firstTarget);
    struct Case {
        const char *name;
        bool sameWindow, animations, reduceMotion, explicitDisplay;
        bool accepted;
    };
    const Case cases[] = {
        {"same window, animated", true, true, false, false, true}, {"another window", false, true, false, false, false},
        {"animations off", true, false, false, false, false},      {"reduce motion", true, true, true, false, false},
        {"explicit display", true, true, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(record.canAcceptReplacement(c.sameWindow, c.animations, c.reduceMotion, c.explicitDisplay),
                  c.accepted);
    }
    record.finish();
    EXPECT_FALSE(record.canAcceptReplacement(true, true, false, false));
}

TEST(WindowProxyPreparationTarget, UpdatesUntilFinished)
{
    WindowProxyPreparationTarget record(source, firstTarget, MotionVector{2000, 0}, MotionVector{1, 0});
    EXPECT_TRUE(record.update(secondTarget, std::nullopt, std::nullopt));
    EXPECT_EQ(record.target(), secondTarget);
    EXPECT_EQ(record.releaseVelocity(), std::nullopt); // an absent velocity replaces a present one
    EXPECT_EQ(record.assistingDirection(), std::nullopt);
    EXPECT_TRUE(record.hasReplacement());
    EXPECT_FALSE(record.allowsOriginalNativeRecovery());
    EXPECT_TRUE(record.update(firstTarget.offsetBy(0, 50), MotionVector{100, 0}, std::nullopt));
    EXPECT_EQ(record.captureTarget(), firstTarget);

    EXPECT_EQ(record.finish(), firstTarget.offsetBy(0, 50));
    EXPECT_FALSE(record.update(secondTarget, std::nullopt, std::nullopt));
    EXPECT_EQ(record.target(), firstTarget.offsetBy(0, 50));
    // After finish every change is ignored.
    record.beginSourceSettlement();
    record.updateSource({5, 5, 5, 5});
    EXPECT_EQ(record.layoutSource({}), source);
}

TEST(WindowProxyPreparationTarget, SourceSettlementReadsTheLiveFrame)
{
    WindowProxyPreparationTarget record(source, firstTarget);
    record.beginSourceSettlement();
    EXPECT_EQ(record.layoutSource([] { return std::optional<Rect>(Rect{10, 10, 400, 300}); }), Rect(10, 10, 400, 300));
    EXPECT_EQ(record.layoutSource([] { return std::optional<Rect>(); }), std::nullopt);
    record.updateSource({20, 20, 400, 300});
    EXPECT_EQ(record.source(), Rect(20, 20, 400, 300));
    EXPECT_EQ(record.layoutSource([] { return std::optional<Rect>(Rect{1, 1, 1, 1}); }), Rect(20, 20, 400, 300));
}

TEST(WindowProxyPreparationTarget, RefreshedFallbackTakesTheNewThrow)
{
    const auto sampled = WindowTransitionCandidate::sampledAX(0.3, 30);
    WindowProxyPreparationTarget record(source, firstTarget);
    // Without a replacement nothing changes.
    EXPECT_EQ(record.refreshedFallback(sampled, 0.3, targetPrimaryHeight, WindowTransitionFallbackMode::snapDrop),
              sampled);

    // A fast throw over 1200 points: 1200 / 3000 x 1.25 = 0.5, limited to the base 0.3.
    record.update(secondTarget, MotionVector{3000, 0}, std::nullopt);
    EXPECT_EQ(record.refreshedFallback(sampled, 0.3, targetPrimaryHeight, WindowTransitionFallbackMode::sampledAX),
              WindowTransitionCandidate::sampledAX(0.3, 30));
    EXPECT_EQ(record.refreshedFallback(sampled, 0.3, targetPrimaryHeight, WindowTransitionFallbackMode::snapDrop),
              WindowTransitionCandidate::sampledAX(0.18, 30));
    EXPECT_EQ(record.refreshedFallback(WindowTransitionCandidate::immediateAX(), 0.3, targetPrimaryHeight,
                                       WindowTransitionFallbackMode::snapDrop),
              WindowTransitionCandidate::immediateAX());
    // Faster still: 1200 / 4500 x 1.25 = 0.333..., and a shorter base wins.
    record.update(secondTarget, MotionVector{4500, 0}, std::nullopt);
    EXPECT_NEAR(record.momentumDuration(1.0, targetPrimaryHeight), 1200.0 / 4500 * 1.25, 1e-12);
}

TEST(WindowProxyPreparationTarget, MomentumIsMeasuredInCocoaOrientation)
{
    // Moving down the screen in accessibility space is moving down (negative y) in Cocoa space:
    // a throw with a negative y velocity speeds it up, a positive one does not.
    WindowProxyPreparationTarget down(source, {0, 600, 400, 300}, MotionVector{0, -3000}, std::nullopt);
    EXPECT_NEAR(down.momentumDuration(0.45, targetPrimaryHeight), 600.0 / 3000 * 1.25, 1e-12);
    WindowProxyPreparationTarget up(source, {0, 600, 400, 300}, MotionVector{0, 3000}, std::nullopt);
    EXPECT_EQ(up.momentumDuration(0.45, targetPrimaryHeight), 0.45);
}

TEST(WindowProxyPreparationTarget, DisplayMoveStaysWithinTheStagesOfTheCaptureTarget)
{
    using Display = WindowProxyDisplayCoverage::Display;
    const QList<Display> displays{
        {1, {0, 0, 1440, 900}, 2}, {2, {1440, 0, 1920, 1080}, 1}, {3, {0, 900, 1440, 900}, 2}, // below the first
    };
    const Rect start{100, 100, 400, 300};

    // Captured for a move on the first display only.
    WindowProxyPreparationTarget local(start, {600, 200, 400, 300});
    EXPECT_TRUE(local.coversDisplayMove({700, 150, 400, 300}, displays, targetPrimaryHeight));
    EXPECT_FALSE(local.coversDisplayMove({1700, 200, 400, 300}, displays, targetPrimaryHeight));
    // A replacement does not change what was captured.
    local.update({1700, 200, 400, 300}, std::nullopt, std::nullopt);
    EXPECT_FALSE(local.coversDisplayMove({1700, 200, 400, 300}, displays, targetPrimaryHeight));

    // Captured for a move to the second display: both stages serve another target there, but
    // not one whose motion reaches the third display.
    WindowProxyPreparationTarget crossing(start, {1700, 200, 400, 300});
    EXPECT_TRUE(crossing.coversDisplayMove({2000, 400, 400, 300}, displays, targetPrimaryHeight));
    EXPECT_FALSE(crossing.coversDisplayMove({1700, 700, 400, 300}, displays, targetPrimaryHeight));

    // Not while the source is settling, and again once it has settled.
    crossing.beginSourceSettlement();
    EXPECT_FALSE(crossing.coversDisplayMove({2000, 400, 400, 300}, displays, targetPrimaryHeight));
    crossing.updateSource({150, 100, 400, 300});
    EXPECT_TRUE(crossing.coversDisplayMove({2000, 400, 400, 300}, displays, targetPrimaryHeight));

    // No coverage can be built: nothing is covered.
    QList<Display> unscaled = displays;
    unscaled[2].backingScale = 0;
    EXPECT_FALSE(crossing.coversDisplayMove({2000, 400, 400, 300}, unscaled, targetPrimaryHeight));
    EXPECT_FALSE(crossing.coversDisplayMove({2000, 400, 400, 300}, displays, 0));
}

} // namespace
} // namespace Vorazar
