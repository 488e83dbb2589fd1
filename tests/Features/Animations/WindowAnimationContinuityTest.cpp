/*
 * Checks the decisions that let a new window animation carry on from one still under way. The
 * destination policy maps a window onto another display, orders displays for cycling, and prefers
 * a pending destination over the observed frame when told to. The continuity policy reads layer
 * state to decide which frame and opacity are on screen and whether an existing proxy can be
 * reused. All of them are plain functions of their arguments, with missing readings passed as
 * empty optionals.
 */
#include "Features/Animations/WindowAnimationContinuityPolicy.h"
#include "Features/Animations/WindowAnimationDestinationPolicy.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

TEST(WindowAnimationDestinationPolicy, DisplayMoveTargetKeepsTheRelativePosition)
{
    const Rect source{0, 25, 1440, 875};
    const Rect target{1440, 0, 1920, 1080};
    struct Case {
        const char *name;
        Rect committed;
        Rect source;
        Rect target;
        double gap;
        Rect expected;
    };
    // Both displays are first inset by the gap. In the first row x becomes 1448 + (100 - 8) / 1424
    // * 1904, about 1571, and y becomes 8 + (100 - 33) / 859 * 1064, about 91. The size is kept
    // unless the target is smaller, and the origin is then clamped: in the second row x cannot
    // exceed 1448 + 1904 - 800 = 2552.
    const Case cases[] = {
        {"scaled and rounded", {100, 100, 800, 600}, source, target, 8, {1571, 91, 800, 600}},
        {"clamped inside the inset target", {1000, 500, 800, 600}, source, target, 8, {2552, 472, 800, 600}},
        {"shrunk to the target", {0, 25, 1440, 875}, source, {1440, 0, 1280, 800}, 0, {1440, 0, 1280, 800}},
        {"negative gap is no gap", {100, 100, 800, 600}, source, target, -8, {1573, 93, 800, 600}},
        {"NaN gap is no gap", {100, 100, 800, 600}, source, target, notANumber, {1573, 93, 800, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowAnimationDestinationPolicy::displayMoveTarget(c.committed, c.source, c.target, c.gap),
                  c.expected);
    }
}

TEST(WindowAnimationDestinationPolicy, CycleOrderIsLeftToRightThenUpperFirst)
{
    using WindowAnimationDestinationPolicy::displayCycleOrder;
    // The result holds indexes into the input list, not rectangles, so callers can map it back to
    // their own displays.
    EXPECT_EQ(displayCycleOrder({{0, 0, 1440, 900}, {-1920, 0, 1920, 1080}, {1440, 0, 1920, 1080}}),
              (QList<qsizetype>{1, 0, 2}));
    // Same left edge: the greater Cocoa y (upper display) first; full ties keep their order.
    EXPECT_EQ(displayCycleOrder({{0, 0, 100, 100}, {0, 900, 100, 100}, {0, 0, 200, 200}}), (QList<qsizetype>{1, 0, 2}));
    EXPECT_TRUE(displayCycleOrder({}).isEmpty());
}

TEST(WindowAnimationDestinationPolicy, ContinuesFromThePendingDestination)
{
    using namespace WindowAnimationDestinationPolicy;
    const Rect placement{1440, 25, 1920, 1055};
    // Counts the lookups, to show that an explicit frame is returned without consulting the
    // resolver.
    int resolved = 0;
    const auto resolve = [&](quint32 id) -> std::optional<Rect> {
        ++resolved;
        return id == 7 ? std::optional<Rect>(placement) : std::nullopt;
    };
    const Rect explicitFrame{0, 0, 10, 10};
    EXPECT_EQ(visibleFrame(explicitFrame, false, 7, resolve), explicitFrame);
    EXPECT_EQ(resolved, 0);
    // Without an explicit frame, the flag, an identifier and a successful lookup are all needed;
    // each of the next three lines takes one away and gets nothing.
    EXPECT_EQ(visibleFrame(std::nullopt, true, 7, resolve), placement);
    EXPECT_EQ(visibleFrame(std::nullopt, true, 8, resolve), std::nullopt);
    EXPECT_EQ(visibleFrame(std::nullopt, false, 7, resolve), std::nullopt);
    EXPECT_EQ(visibleFrame(std::nullopt, true, std::nullopt, resolve), std::nullopt);

    const Rect observed{0, 0, 100, 100};
    const Rect pending{2000, 0, 100, 100};
    EXPECT_EQ(displayMoveSource(observed, pending, true), pending);
    EXPECT_EQ(displayMoveSource(observed, pending, false), observed);
    EXPECT_EQ(displayMoveSource(observed, std::nullopt, true), observed);
}

TEST(WindowAnimationContinuityPolicy, ProxyStateFromLayers)
{
    using namespace WindowAnimationContinuityPolicy;
    EXPECT_TRUE(allowsWindowProxy(false, false, false, false));
    EXPECT_FALSE(allowsWindowProxy(true, false, false, false));
    // The third flag lifts the refusal that the first one causes on its own.
    EXPECT_TRUE(allowsWindowProxy(true, false, true, false));

    // Only an opacity of exactly zero counts as handed off, and an unknown opacity does not, so a
    // missing layer reading cannot pass for completion.
    EXPECT_TRUE(hasCompletedHandoff(0.0f, false));
    EXPECT_FALSE(hasCompletedHandoff(0.0f, true));
    EXPECT_FALSE(hasCompletedHandoff(0.01f, false));
    EXPECT_FALSE(hasCompletedHandoff(std::nullopt, false));

    const Rect presentation{1, 1, 1, 1}, start{2, 2, 2, 2}, model{3, 3, 3, 3};
    // The three frames are all different, so the result shows which source was used: presentation
    // first, then start, then model.
    EXPECT_EQ(visibleProxyFrame(presentation, start, model), presentation);
    EXPECT_EQ(visibleProxyFrame(std::nullopt, start, model), start);
    EXPECT_EQ(visibleProxyFrame(std::nullopt, std::nullopt, model), model);

    EXPECT_EQ(stageOpacity(0.4f, 0.0f, true), 0.4f);
    // NaN turns into full opacity instead of falling back to the second value, which is 0 here.
    // With the flag off, the first value is ignored and the second decides.
    EXPECT_EQ(stageOpacity(nanf, 0.0f, true), 1.0f);
    EXPECT_EQ(stageOpacity(1.5f, 0.3f, false), 0.3f);
    EXPECT_EQ(stageOpacity(std::nullopt, -1.0f, false), std::nullopt);

    struct Case {
        std::optional<float> opacity;
        bool contentsMatch;
        std::optional<ProxyReuse> expected;
    };
    // From 0.999 up to 1 the proxy counts as fully visible, and below that its opacity has to be
    // restored. Matching contents matter only at zero, where nothing of the proxy shows. Values
    // above 1, NaN and a missing opacity rule out reuse even when the contents match.
    const Case cases[] = {
        {1.0f, false, ProxyReuse::fullyVisible},
        {0.999f, false, ProxyReuse::fullyVisible},
        {0.998f, false, ProxyReuse::restoreOpacity},
        {0.5f, false, ProxyReuse::restoreOpacity},
        {0.0f, true, ProxyReuse::restoreOpacity},
        {0.0f, false, std::nullopt},
        {1.5f, true, std::nullopt},
        {nanf, true, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.opacity.value_or(-1) << " " << c.contentsMatch);
        EXPECT_EQ(proxyReuse(c.opacity, c.contentsMatch), c.expected);
    }
}

} // namespace
} // namespace Vorazar
