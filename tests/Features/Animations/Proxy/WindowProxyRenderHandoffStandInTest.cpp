/*
 * Runs the render handoff's fades over two layer hosts on the fixture's scheduler, so that each
 * fade can be sampled at exact media times. A stage may fade before its motion ends, through
 * startOverlappingFade, or afterwards, when finishSettled finds no such fade. Both paths share the
 * handoff's end time and its animation on the root layers. The tests set up the roots, start a
 * fade or a wait, then advance the scheduler past the computed end and read opacity and result.
 */
#include "Features/Animations/Proxy/WindowProxyRenderHandoffStandIn.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Overlays/OverlayTestFixture.h"

using namespace Vorazar;

namespace {

// Two surfaces of a stage on the Sim's overlay panels.
class RenderHandoffStandInTest : public OverlayTestFixture {
public:
    // The hosts hold references to these panels, so the panels are declared first and are
    // destroyed last.
    std::unique_ptr<OverlayPanel> panels[2] = {
        OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver),
        OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver)};
    std::unique_ptr<LayerHost> hosts[2] = {std::make_unique<LayerHost>(*panels[0], scheduler, 60),
                                           std::make_unique<LayerHost>(*panels[1], scheduler, 60)};
    WindowProxyRenderHandoffStandIn handoff{scheduler};
    double start = 0;

    void SetUp() override
    {
        for (auto &host : hosts) {
            host->rootLayer().update([](LayerProperties &p) { p.setFrame({0, 0, 400, 300}); });
            host->flush();
        }
        // Taken after the flushes, as the zero point for the expected fade times.
        start = scheduler.mediaTime();
    }

    QList<Layer *> roots() { return {&hosts[0]->rootLayer(), &hosts[1]->rootLayer()}; }
    // Samples the animated value at a media time, which differs from the model's opacity while a
    // fade runs.
    double opacity(int surface, double at) { return hosts[surface]->rootLayer().presentation(at).value().opacity; }

    // The task gets just the raw pointer, so the caller has to keep the returned slot until the
    // scheduler has finished the task.
    std::shared_ptr<std::optional<bool>> finish(double duration, std::stop_token stop = {})
    {
        auto slot = std::make_shared<std::optional<bool>>();
        into(handoff.finishSettled([this] { return roots(); }, duration, stop), slot.get());
        return slot;
    }
};

TEST_F(RenderHandoffStandInTest, TheOverlappingFadeEndsJustBeforeTheMotionAndRevealsTheWindow)
{
    // 0.25 s motion, 0.05 s in: a 0.0575 s fade that ends 0.01 s before the motion.
    ASSERT_TRUE(handoff.startOverlappingFade(roots(), 0.25, 0.05));
    EXPECT_FALSE(handoff.startOverlappingFade(roots(), 0.25, 0.05)) << "one fade per stage";
    scheduler.runDue();
    // 0.25 - 0.05 leaves 0.2 s of motion; less the 0.01 s margin and the 0.0575 s fade, it begins
    // at 0.1325 s.
    const double fadeBegins = start + 0.1325;
    EXPECT_NEAR(handoff.endsAt().value(), fadeBegins + 0.0575, 1e-9);
    for (int surface : {0, 1}) {
        EXPECT_DOUBLE_EQ(opacity(surface, fadeBegins - 0.01), 1);
        EXPECT_NEAR(opacity(surface, fadeBegins + 0.0575 / 2), 0.5, 1e-6);
    }

    const auto revealed = finish(0.25);
    // The fade ends at 0.19 s: 0.18 s falls short of it, and the further 0.011 s reaches 0.191 s.
    scheduler.advance(0.18);
    EXPECT_FALSE(revealed->has_value()) << "waits for the fade that already runs";
    scheduler.advance(0.011);
    ASSERT_TRUE(revealed->has_value());
    EXPECT_TRUE(**revealed);
    for (Layer *root : roots()) {
        EXPECT_EQ(root->model().opacity, 0) << "the stage stays transparent over the real window";
        EXPECT_EQ(root->animation(WindowProxyRenderHandoffStandIn::animationKey), nullptr);
    }
}

TEST_F(RenderHandoffStandInTest, ALateRunFadesByTheRevealDurationAfterTheMotion)
{
    // 0.005 s of motion remain, less than the 0.01 s margin alone.
    EXPECT_FALSE(handoff.startOverlappingFade(roots(), 0.25, 0.245)) << "no time left before the motion ends";
    EXPECT_EQ(hosts[0]->rootLayer().animation(WindowProxyRenderHandoffStandIn::animationKey), nullptr);

    const auto revealed = finish(0.25);
    scheduler.runDue();
    EXPECT_NEAR(handoff.endsAt().value(), start + 0.0575, 1e-9) << "23% of the motion, at most 0.06 s";
    EXPECT_NEAR(opacity(1, start + 0.0575 / 2), 0.5, 1e-6);
    scheduler.advance(0.06);
    EXPECT_EQ(*revealed, true);
}

TEST_F(RenderHandoffStandInTest, ACancelledWaitLeavesTheStageAlone)
{
    std::stop_source stop;
    const auto revealed = finish(0.25, stop.get_token());
    scheduler.advance(0.02);
    // Stopped after 0.02 s, before the 0.0575 s that a 0.25 s motion gives the reveal fade.
    stop.request_stop();
    scheduler.runUntilIdle();
    EXPECT_EQ(*revealed, false);
    EXPECT_EQ(hosts[0]->rootLayer().model().opacity, 1);
}

} // namespace
