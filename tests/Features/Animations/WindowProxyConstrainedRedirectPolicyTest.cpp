/*
 * Checks how a redirect is planned while a proxy animation stays confined to one display. A stage
 * built from fixed rectangles goes to the planner together with the panel frames, the display
 * frames, the adopted frame, the frame now presented and the coverage still pending. The answer is
 * either a complete plan or nothing.
 */
#include "Features/Animations/WindowProxyConstrainedRedirectPolicy.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

const Rect primaryDisplay{0, 0, 1440, 900};
const Rect displayRight{1440, 0, 1920, 1080};
const Rect target{700, 200, 500, 400};

WindowProxyAnimationGeometry stage()
{
    return WindowProxyAnimationGeometry::make({100, 100, 400, 300}, target, primaryDisplay, 900, 64).value();
}

TEST(WindowProxyConstrainedRedirectPolicy, RedirectsWithinTheStageAndCoversTheHandoffFirst)
{
    // Larger than the 500 by 400 target the stage was built for, but it ends at x = 1260 and so
    // stays inside the 1440-point display.
    const Rect observed{700, 200, 560, 440};
    const Rect presentation{690, 195, 505, 402};
    const QList<Rect> pending{{10, 10, 20, 20}};
    const auto plan = WindowProxyConstrainedRedirectPolicy::plan(
        stage(), {primaryDisplay}, {primaryDisplay, displayRight}, observed, observed, presentation, pending);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->geometry, stage().retargetGeometry(presentation, observed, observed).value());
    // Four backdrop frames for the handoff plus the one pending rectangle.
    ASSERT_EQ(plan->pendingCommitCoverage.size(), 5);
    EXPECT_EQ(plan->pendingCommitCoverage.mid(0, 4), plan->geometry.handoffBackdropFramesInStage);
    EXPECT_EQ(plan->pendingCommitCoverage.last(), pending.first()) << "the old coverage stays, behind";
}

TEST(WindowProxyConstrainedRedirectPolicy, RefusesWhatItCannotCover)
{
    struct Case {
        const char *name;
        Rect adopted;
        std::optional<Rect> presentation;
        QList<Rect> stagePanels;
    };
    const Rect presentation{690, 195, 505, 402};
    // Each row breaks one condition. The second panel is one point short in height. The third
    // target ends at x = 1760, past the edge at 1440, and is refused even though the neighbouring
    // display has a panel too.
    const Case cases[] = {
        {"no presentation frame", {700, 200, 560, 440}, std::nullopt, {primaryDisplay}},
        {"a panel frame that is not exactly its display's", {700, 200, 560, 440}, presentation, {{0, 0, 1440, 899}}},
        {"the target leaves the stage's display", {1200, 200, 560, 440}, presentation, {primaryDisplay, displayRight}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyConstrainedRedirectPolicy::plan(stage(), c.stagePanels, {primaryDisplay, displayRight},
                                                             c.adopted, c.adopted, c.presentation, {}),
                  std::nullopt);
    }
}

} // namespace
