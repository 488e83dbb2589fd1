/*
 * Checks the numbers that time a window proxy and the small rules about its captures. Reveal and
 * handoff durations are derived from the animation's length and the time already gone, and the
 * preparation deadline from how long recent preparations took. The remaining tests cover the
 * catalog lookup, which backdrops may be loaded late, and the coroutine that loads and installs
 * them. Times are in seconds, and most are compared with a small tolerance because they come from
 * floating-point arithmetic.
 */
#include "Features/Animations/WindowProxyTimingPolicies.h"
#include "support/AwaitTask.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vorazar;

namespace {

TEST(WindowProxyTimingPoliciesTest, RevealDuration)
{
    struct Case {
        double duration;
        bool fresh;
        bool redraw;
        double expected;
    };
    // A length of 0.1 gives 0.023, or 23 percent. The same share of 0.3 would be 0.069, so 0.06 is
    // the upper limit, and one sixtieth is the lower one. A redraw has the higher limit of 0.12. A
    // fresh proxy needs no reveal, but the NaN row shows that an unusable length is dealt with
    // before freshness.
    const Case cases[] = {
        {0.3, false, false, 0.06},
        {0.1, false, false, 0.023},
        {0, false, false, 1.0 / 60},
        {0.3, true, false, 0},
        {0.3, false, true, 0.12},
        {0.02, false, true, 1.0 / 60},
        {notANumber, true, false, 1.0 / 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " fresh " << c.fresh << " redraw " << c.redraw);
        EXPECT_NEAR(WindowProxyRevealPolicy::duration(c.duration, c.fresh, c.redraw), c.expected, 1e-12);
    }
}

TEST(WindowProxyTimingPoliciesTest, HandoffTiming)
{
    // Of 0.3 seconds 0.2 are left. The fade takes 0.069 and the delay 0.121, which makes 0.19 and
    // ends the handoff 0.01 before the animation does.
    const auto plain = WindowProxyHandoffTiming::make(0.3, 0.1, false);
    ASSERT_TRUE(plain);
    EXPECT_NEAR(plain->fade, 0.069, 1e-12);
    EXPECT_NEAR(plain->delay, 0.121, 1e-12);
    EXPECT_EQ(plain->settle, 0);
    EXPECT_NEAR(plain->totalDuration(), 0.19, 1e-12);

    // A redraw leaves fade and delay alone and adds a settle time: 0.19 + 0.12 = 0.31, which is
    // past the animation's end.
    const auto redraw = WindowProxyHandoffTiming::make(0.3, 0.1, true);
    ASSERT_TRUE(redraw);
    EXPECT_NEAR(redraw->settle, 0.12, 1e-12);
    EXPECT_NEAR(redraw->totalDuration(), 0.31, 1e-12);

    // With 0.02 left and 0.01 kept free at the end, the fade shrinks to 0.01 and no delay remains.
    const auto late = WindowProxyHandoffTiming::make(0.3, 0.28, false);
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->fade, 0.01, 1e-9);
    EXPECT_EQ(late->delay, 0);

    // At 0.295 only 0.005 is left, less than the 0.01 kept free, so there is no handoff. Negative
    // and non-finite times give none either.
    for (const double elapsed : {0.3, 0.295, -0.01, notANumber, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(elapsed);
        EXPECT_FALSE(WindowProxyHandoffTiming::make(0.3, elapsed, false));
    }
    EXPECT_FALSE(WindowProxyHandoffTiming::make(0, 0, false));
}

TEST(WindowProxyTimingPoliciesTest, PreparationBudget)
{
    struct Case {
        std::optional<double> recent;
        bool captured;
        double expected;
    };
    // Without a capture the deadline is 0.4 whatever was measured. With one it follows the recent
    // duration between 0.08 and 0.16, and a missing, NaN or negative measurement falls back to
    // 0.12.
    const Case cases[] = {{0.02, false, 0.4}, {0.02, true, 0.08},       {0.1, true, 0.13}, {0.5, true, 0.16},
                          {{}, true, 0.12},   {notANumber, true, 0.12}, {-0.1, true, 0.12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.recent.value_or(-1) << " " << c.captured);
        EXPECT_NEAR(WindowProxyPreparationBudget::deadline(c.recent, c.captured), c.expected, 1e-12);
    }
    // A new measurement counts for a quarter: 0.1 + (0.2 - 0.1) / 4 = 0.125. Without a usable old
    // value the new one is taken whole, and an unusable new one leaves the old.
    EXPECT_NEAR(*WindowProxyPreparationBudget::updatedObservedDuration(0.1, 0.2), 0.125, 1e-12);
    EXPECT_EQ(WindowProxyPreparationBudget::updatedObservedDuration(std::nullopt, 0.2), 0.2);
    EXPECT_EQ(WindowProxyPreparationBudget::updatedObservedDuration(notANumber, 0.2), 0.2);
    EXPECT_EQ(WindowProxyPreparationBudget::updatedObservedDuration(0.1, -1), 0.1);
    EXPECT_EQ(WindowProxyPreparationBudget::updatedObservedDuration(std::nullopt, notANumber), std::nullopt);
    // The deadline given is raised to 0.4 when it is earlier, and kept when it is later.
    EXPECT_EQ(WindowProxyPreparationBudget::captureCompletionDeadline(0.12), 0.4);
    EXPECT_EQ(WindowProxyPreparationBudget::captureCompletionDeadline(0.5), 0.5);
    EXPECT_EQ(WindowProxyCaptureBudget::backdropPixelCount(1), 16'000'000);
    EXPECT_EQ(WindowProxyCaptureBudget::backdropPixelCount(5), 16'000'000);
}

TEST(WindowProxyTimingPoliciesTest, CatalogCheck)
{
    const QList<std::uint32_t> windows{10, 11, 12};
    const QList<std::uint32_t> displays{1, 2};
    struct Case {
        QList<std::uint32_t> wanted;
        std::uint32_t display;
        bool expected;
    };
    // The display must be known even when no window is wanted, and one unknown window fails the
    // list.
    const Case cases[] = {
        {{10, 12}, 2, true}, {{}, 1, true}, {{}, 3, false}, {{10, 13}, 1, false}, {{10}, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(WindowProxyCaptureCatalogPolicy::contains(c.wanted, c.display, windows, displays), c.expected);
    }
}

TEST(WindowProxyTimingPoliciesTest, DeferredBackdrops)
{
    EXPECT_EQ(WindowProxyDeferredBackdropPolicy::deferred({1, 2, 3}, {1}), (QSet<std::uint32_t>{2, 3}));
    const Rect backdrop{0, 0, 100, 100};
    // A frame that starts at x 100 merely touches the backdrop's edge and exposes nothing. In the
    // next check the second frame overlaps a 10 by 10 corner, and one such frame is enough.
    EXPECT_FALSE(WindowProxyDeferredBackdropPolicy::exposesMissingBackdrop({Rect(100, 0, 50, 50)}, backdrop));
    EXPECT_TRUE(WindowProxyDeferredBackdropPolicy::exposesMissingBackdrop({Rect(200, 0, 50, 50), Rect(90, 90, 50, 50)},
                                                                          backdrop));
    // A null or zero-width backdrop has no area to expose, whatever lies over it.
    EXPECT_FALSE(WindowProxyDeferredBackdropPolicy::exposesMissingBackdrop({Rect(0, 0, 50, 50)}, Rect::null()));
    EXPECT_FALSE(WindowProxyDeferredBackdropPolicy::exposesMissingBackdrop({Rect(0, 0, 50, 50)}, Rect(0, 0, 0, 10)));
}

QCoro::Task<std::optional<int>> loaded(std::optional<int> value) { co_return value; }

TEST(WindowProxyTimingPoliciesTest, PrepareDeferredResources)
{
    struct Case {
        const char *name;
        bool current;
        bool needed;
        std::optional<int> loads;
        bool expected;
        int installs;
    };
    const Case cases[] = {
        {"not current", false, true, 1, false, 0},
        {"nothing needed", true, false, 1, true, 0},
        {"nothing loaded", true, true, std::nullopt, false, 0},
        {"installed", true, true, 1, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy that the install callback can clear, as a real installation would end the need.
        bool needed = c.needed;
        int installs = 0;
        auto task = WindowProxyDeferredBackdropPolicy::prepare([&] { return c.current; }, [&] { return needed; },
                                                               [&] { return loaded(c.loads); },
                                                               [&](int) {
                                                                   ++installs;
                                                                   needed = false;
                                                               });
        std::optional<bool> result;
        into(std::move(task), &result);
        // The comparison also fails if the task never delivered a result, because the optional
        // would still be empty.
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(installs, c.installs);
    }
}

} // namespace
