/*
 * Checks the rules around retargeting a running window animation: which generation may consume,
 * release or cancel a reservation, what is read before the freeze, and how a launch answers. The
 * reservation policy is a set of pure functions over optional generation numbers, so the tests
 * play the part of the owner that stores them. Preparation runs three readers in order and gives
 * up at the first empty one. A launch holds either a payload or a failure reason, and settlement
 * decides between keeping it and asking a retry.
 */
#include "Features/Animations/WindowProxyRetargetFreezePreparation.h"
#include "Features/Animations/WindowProxyRetargetLaunch.h"
#include "Features/Animations/WindowProxyRetargetReservationPolicy.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

using namespace WindowProxyRetargetReservationPolicy;
using Generation = std::optional<std::uint64_t>;

TEST(WindowProxyRetargetReservationPolicyTest, WhoMayUseAReservation)
{
    struct Case {
        // The first three values are the owner's state and the last three the answers for
        // generation 5. An empty generation means that nothing is in that role.
        const char *name;
        Generation pending;
        Generation operation;
        Generation active;
        bool consume;
        bool release;
        bool cancel;
    };
    // For a reservation of generation 5.
    const Case cases[] = {
        {"reserved", 5, 5, 5, true, false, true},
        {"consumed", std::nullopt, 5, 5, false, true, false},
        {"a newer reservation", 6, 6, 6, false, false, false},
        {"a newer operation after consumption", std::nullopt, 6, 6, false, false, false},
        {"reserved, stage of another generation", 5, 5, 4, false, false, true},
        {"reserved, no stage", 5, 5, std::nullopt, false, false, true},
        {"consumed, no stage", std::nullopt, 5, std::nullopt, false, false, false},
        {"reserved, operation ended", 5, std::nullopt, 5, false, false, true},
        {"idle", std::nullopt, std::nullopt, std::nullopt, false, false, false},
    };
    // Consuming needs all three generations to be 5. Releasing needs the pending one empty and the
    // other two at 5, so it cannot come before consumption. Cancelling looks at the pending one
    // alone, which is why a reservation whose stage is gone can still be cancelled.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canConsume(5, c.pending, c.operation, c.active), c.consume);
        EXPECT_EQ(canReleaseConsumed(5, c.pending, c.operation, c.active), c.release);
        EXPECT_EQ(canCancelPending(5, c.pending), c.cancel);
    }
}

TEST(WindowProxyRetargetReservationPolicyTest, AReservationIsConsumedOnceAndASecondOneStalesTheFirst)
{
    // The controller's three generations, as consumption and a new reservation change them.
    Generation pending = 5, operation = 5, active = 5;
    const auto consume = [&](std::uint64_t g) {
        if (!canConsume(g, pending, operation, active))
            return false;
        // Clearing the pending generation is what makes consumption happen once: the second
        // consume(5) finds it empty. The other two keep 5, which is just the state that
        // canReleaseConsumed() accepts.
        pending.reset();
        return true;
    };
    EXPECT_TRUE(consume(5));
    EXPECT_FALSE(consume(5));
    EXPECT_TRUE(canReleaseConsumed(5, pending, operation, active));

    // With all three moved on to 6, a late caller still holding 5 is refused everywhere and cannot
    // disturb the newer reservation.
    pending = operation = active = 6; // reserved again
    EXPECT_FALSE(consume(5));
    EXPECT_FALSE(canReleaseConsumed(5, pending, operation, active));
    EXPECT_FALSE(canCancelPending(5, pending));
    EXPECT_TRUE(consume(6));
}

TEST(WindowProxyRetargetFreezePreparationTest, StopsAtTheFirstReaderThatGivesNothing)
{
    using Preparation = WindowProxyRetargetFreezePreparation;
    const Rect underlying{10, 20, 300, 200};
    const Preparation::Presentation presentation{{0, 0, 340, 240}, {12, 18, 300, 200}};
    const QList<Rect> backdrop{{0, 0, 400, 300}};
    struct Case {
        const char *name;
        bool hasUnderlying;
        bool hasPresentation;
        bool hasBackdrop;
        // One letter for each reader call, in call order, so the string shows both the order and
        // where the preparation stopped.
        QString calls;
        bool prepared;
    };
    const Case cases[] = {
        {"all given", true, true, true, QStringLiteral("upb"), true},
        {"window not listed", false, true, true, QStringLiteral("u"), false},
        {"no presentation", true, false, true, QStringLiteral("up"), false},
        {"no backdrop", true, true, false, QStringLiteral("upb"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString calls;
        // Stays empty when the backdrop reader is not reached, and the argument check below is
        // then skipped.
        std::optional<std::pair<Rect, Rect>> backdropArguments;
        const auto prepared = Preparation::prepare(
            [&]() -> std::optional<Rect> {
                calls += u'u';
                return c.hasUnderlying ? std::optional(underlying) : std::nullopt;
            },
            [&]() -> std::optional<Preparation::Presentation> {
                calls += u'p';
                return c.hasPresentation ? std::optional(presentation) : std::nullopt;
            },
            [&](const Rect &presentationFrame, const Rect &underlyingFrame) -> std::optional<QList<Rect>> {
                calls += u'b';
                backdropArguments = {presentationFrame, underlyingFrame};
                return c.hasBackdrop ? std::optional(backdrop) : std::nullopt;
            });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(prepared.has_value(), c.prepared);
        // The backdrop reader receives what the two earlier readers gave, content frame first. The
        // "no backdrop" row gets here as well, although nothing is prepared in the end.
        if (backdropArguments) {
            EXPECT_EQ(*backdropArguments, std::make_pair(presentation.contentFrame, underlying));
        }
        if (prepared) {
            EXPECT_EQ(*prepared, (Preparation{underlying, presentation, backdrop}));
        }
    }
}

TEST(WindowProxyRetargetLaunchTest, AnUnavailableLaunchIsRetriedOnceALaunchedOneNever)
{
    using Launch = WindowProxyRetargetLaunch<int>;
    // Counts the calls, and the retry launches with 2 instead of 1, so a payload tells which
    // launch it came from.
    int retries = 0;
    const auto retry = [&] {
        ++retries;
        return Launch::launched(2);
    };

    const Launch launched = Launch::launched(1);
    // A launched result comes back unchanged, without the retry being called.
    EXPECT_EQ(launched.afterSettlement(retry), launched);
    EXPECT_EQ(retries, 0);

    const Launch unavailable = Launch::unavailable(WindowAnimationFailureReason::retargetGeometryUnavailable);
    EXPECT_FALSE(unavailable.isLaunched());
    EXPECT_EQ(unavailable.payload(), nullptr);
    EXPECT_EQ(unavailable.unavailableReason(), WindowAnimationFailureReason::retargetGeometryUnavailable);
    const Launch settled = unavailable.afterSettlement(retry);
    EXPECT_EQ(retries, 1);
    ASSERT_TRUE(settled.isLaunched());
    EXPECT_EQ(*settled.payload(), 2);
    EXPECT_EQ(settled.unavailableReason(), std::nullopt);

    // The retry's own answer stands, unavailable too.
    const auto stillUnavailable = [] { return Launch::unavailable(WindowAnimationFailureReason::retargetUnavailable); };
    // The two reasons differ, so this shows that the retry's reason replaces the first one.
    EXPECT_EQ(unavailable.afterSettlement(stillUnavailable).unavailableReason(),
              WindowAnimationFailureReason::retargetUnavailable);
}

TEST(WindowProxyRetargetLaunchTest, MotionDurationStaysWithinSixtyAndFourHundredFiftyMilliseconds)
{
    struct Case {
        double requested;
        double expected;
    };
    // NaN ends at the lower bound, which needs a rule of its own because every ordered comparison
    // with NaN is false. Infinite values go to the bound on their side.
    const Case cases[] = {
        {0.01, 0.06},     {2, 0.45},         {notANumber, 0.06}, {0.2, 0.2},   {-1, 0.06},
        {infinite, 0.45}, {-infinite, 0.06}, {0.06, 0.06},       {0.45, 0.45},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requested);
        // Exact equality holds because the result is either a bound or the request itself, as with
        // 0.2.
        EXPECT_EQ(WindowProxyRetargetMotion::duration(c.requested), c.expected);
    }
}

} // namespace
