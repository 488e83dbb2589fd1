#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Overlays/OverlayTestFixture.h"
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Features/Animations/WindowAnimationCompletion.h"

#include <cmath>
#include <map>

using namespace Vorazar;

namespace {

class LayerTest : public OverlayTestFixture {
protected:
    std::vector<bool> stops; // outlives the host, whose end stops what still runs
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
    std::unique_ptr<LayerHost> host = std::make_unique<LayerHost>(*panel, scheduler, 60);

    Layer &addLayer(Rect frame)
    {
        auto layer = std::make_unique<Layer>();
        layer->update([&](LayerProperties &p) { p.setFrame(frame); });
        return *host->rootLayer().addSublayer(std::move(layer));
    }
    LayerAnimation move(Point from, Point to, double duration)
    {
        auto a = LayerAnimation::basic("position", from, to, duration);
        a.delegate = [this](bool finished) { stops.push_back(finished); };
        return a;
    }
    Point position(const Layer &layer, double time) { return layer.presentation(time).value().position; }
    // A layer on the shown panel, whose presentation is confirmed and polled; each frame appends
    // the opacity it draws. Painted, and its link stopped.
    Layer &shownLayerDrawingInto(std::vector<double> &drawn)
    {
        overlays.setPresentationConfirmed(true);
        overlays.setPresentationPollSeconds(0.002);
        Layer &layer = addLayer({0, 0, 10, 10});
        host->setFrameHandler([&drawn, &layer](double t) { drawn.push_back(layer.presentation(t)->opacity); });
        panel->orderFrontRegardless();
        host->flush();
        scheduler.advance(0.1);
        return layer;
    }
};

TEST_F(LayerTest, PresentationFollowsTheAnimationOnTheMediaClock)
{
    Layer &layer = addLayer({0, 0, 10, 10});
    EXPECT_FALSE(layer.presentation(scheduler.mediaTime())) << "nothing before the first commit";
    host->begin();
    layer.addAnimation(move({0, 0}, {100, 0}, 1), "move");
    host->commit();
    const double begin = layer.animation("move")->timing.beginTime;
    EXPECT_EQ(begin, scheduler.mediaTime());

    EXPECT_EQ(position(layer, begin - 0.5), Point(5, 5)) << "model before the begin";
    EXPECT_EQ(position(layer, begin), Point(0, 0));
    EXPECT_EQ(position(layer, begin + 0.5), Point(50, 0));
    EXPECT_EQ(position(layer, begin + 2), Point(5, 5)) << "model after a removed fill";

    // The landed curve eases the progress.
    auto eased = move({0, 0}, {100, 0}, 1);
    eased.timingFunction = WindowProxyMotionPose::Curve{0.2, 0.8, 0.2, 1.0};
    eased.timing.beginTime = begin + 10; // a future begin time
    layer.addAnimation(eased, "eased");
    host->flush();
    EXPECT_EQ(position(layer, begin + 9), Point(5, 5)) << "the later animation has not begun";
    const double expected = 100 * eased.timingFunction->progress(0.25);
    EXPECT_NEAR(position(layer, begin + 10.25).x, expected, 1e-9);

    scheduler.advance(1.05);
    EXPECT_EQ(stops, std::vector<bool>{true});
    EXPECT_EQ(layer.animation("move"), nullptr) << "removed at its end";
}

TEST_F(LayerTest, TimingFieldsShapeTheLocalTime)
{
    struct Case {
        const char *name;
        LayerMediaTiming timing;
        bool cumulative;
        double at;
        std::optional<double> x;
    };
    const Case cases[] = {
        {"speed 2", {.duration = 1, .speed = 2}, false, 0.25, 50},
        {"time offset", {.duration = 1, .timeOffset = 0.5}, false, 0.25, 75},
        {"time offset wraps round", {.duration = 1, .timeOffset = 0.5}, false, 0.75, 25},
        {"repeat count", {.duration = 1, .repeatCount = 2}, false, 1.25, 25},
        {"autoreverses", {.duration = 1, .autoreverses = true}, false, 1.25, 75},
        {"cumulative", {.duration = 1, .repeatCount = 2}, true, 1.5, 150},
        {"removed after the end", {.duration = 1}, false, 1.5, std::nullopt},
        {"forwards holds the end", {.duration = 1, .fillMode = LayerFillMode::forwards}, false, 3, 100},
        {"backwards holds the start", {.duration = 1, .fillMode = LayerFillMode::backwards}, false, -1, 0},
        {"not before its begin", {.duration = 1}, false, -1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = LayerAnimation::basic("position.x", 0.0, 100.0);
        a.timing = c.timing;
        a.isCumulative = c.cumulative;
        const auto value = a.valueAt(c.at, 7.0);
        if (!c.x)
            EXPECT_FALSE(value);
        else
            EXPECT_DOUBLE_EQ(std::get<double>(value.value()), *c.x);
    }
    auto additive = LayerAnimation::basic("opacity", {}, {}, 1);
    additive.byValue = 0.5;
    additive.isAdditive = true;
    EXPECT_DOUBLE_EQ(std::get<double>(additive.valueAt(0.5, 0.25).value()), 0.25 + 0.25 + 0.25);
}

TEST_F(LayerTest, GroupRunsItsChildrenOnItsTime)
{
    Layer &layer = addLayer({0, 0, 10, 10});
    auto group = LayerAnimation::group({LayerAnimation::basic("position", Point{0, 0}, Point{100, 100}),
                                        LayerAnimation::basic("bounds", Rect{0, 0, 10, 10}, Rect{0, 0, 30, 50})},
                                       2);
    host->begin();
    layer.addAnimation(group, "group");
    host->commit();
    const auto mid = layer.presentation(scheduler.mediaTime() + 1).value();
    EXPECT_EQ(mid.position, Point(50, 50));
    EXPECT_EQ(mid.bounds, Rect(0, 0, 20, 30));
}

TEST_F(LayerTest, EveryDelegateIsCalledExactlyOnce)
{
    Layer &a = addLayer({0, 0, 10, 10});
    Layer &b = addLayer({0, 0, 10, 10});
    host->begin();
    a.addAnimation(move({}, {1, 1}, 1), "k");
    a.addAnimation(move({}, {2, 2}, 1), "k"); // replaces
    a.addAnimation(move({}, {3, 3}, 1), "gone");
    a.removeAnimation("gone");
    b.addAnimation(move({}, {3, 3}, 1), "k");
    host->commit();
    EXPECT_EQ(stops, (std::vector<bool>{false, false}));

    b.removeFromSuperlayer(); // the layer goes away
    EXPECT_EQ(stops, (std::vector<bool>{false, false, false}));
    scheduler.advance(2);
    EXPECT_EQ(stops, (std::vector<bool>{false, false, false, true}));
    a.removeAllAnimations();
    scheduler.advance(2);
    EXPECT_EQ(stops.size(), 4u);
}

TEST_F(LayerTest, HidingOrClosingThePanelEndsItsAnimationsUnfinished)
{
    auto completion = std::make_shared<WindowAnimationCompletion>(scheduler);
    Layer &layer = addLayer({0, 0, 10, 10});
    auto a = LayerAnimation::basic("opacity", 0.0, 1.0, 5);
    a.delegate = completionDelegate(completion);
    layer.addAnimation(a, "fade");
    layer.addAnimation(move({}, {1, 1}, 5), "move");
    host->flush();
    panel->orderFrontRegardless();
    host->orderOut();
    EXPECT_EQ(stops, std::vector<bool>{false});
    scheduler.advance(0.1);
    EXPECT_EQ(completion->result(), false);
    EXPECT_FALSE(panel->isVisible());

    // Dropping the host (the panel closes) ends the rest.
    layer.addAnimation(move({}, {1, 1}, 5), "move");
    host.reset();
    EXPECT_EQ(stops, (std::vector<bool>{false, false}));
}

TEST_F(LayerTest, ChangesShowAtOnceAndEachChangingCommitRaisesTheSequence)
{
    Layer &layer = addLayer({0, 0, 10, 10});
    host->flush();
    const auto first = panel->contentSequence();
    host->begin();
    host->setDisableActions(true);
    layer.update([](LayerProperties &p) { p.opacity = 0.25; });
    layer.update([](LayerProperties &p) { p.position = {40, 40}; });
    host->commit();
    EXPECT_EQ(panel->contentSequence(), first + 1);
    const auto shown = layer.presentation(scheduler.mediaTime()).value();
    EXPECT_EQ(shown.opacity, 0.25);
    EXPECT_EQ(shown.position, Point(40, 40));

    host->begin();
    layer.update([](LayerProperties &p) { p.opacity = 0.25; }); // the same value
    host->commit();
    EXPECT_EQ(panel->contentSequence(), first + 1);

    layer.update([](LayerProperties &p) { p.opacity = 0.5; }); // outside a transaction
    EXPECT_EQ(panel->contentSequence(), first + 1);
    scheduler.runDue();
    EXPECT_EQ(panel->contentSequence(), first + 2);
}

TEST_F(LayerTest, FramesArePaintedAtTheRefreshTargetTimeUntilTheAnimationEnds)
{
    Layer &layer = addLayer({0, 0, 10, 10});
    std::vector<double> frames;
    host->setFrameHandler([&](double t) { frames.push_back(t); });
    layer.addAnimation(move({0, 0}, {60, 0}, 0.1), "move");
    host->flush();
    frames.clear();
    scheduler.advance(1);
    ASSERT_GE(frames.size(), 6u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i] - frames[i - 1], 1.0 / 60, 1e-9);
    EXPECT_LE(frames.size(), 8u) << "the link stops with the last animation";
    EXPECT_EQ(stops, std::vector<bool>{true});
}

// While the screen has not caught up with the panel's last paint, refreshes paint nothing, even
// past the animation's end (which still ends on time); once it has, the next refresh paints the
// newest frame and the link stops.
TEST_F(LayerTest, APanelTheScreenLagsBehindPaintsNoFrameUntilItCatchesUp)
{
    Layer &layer = addLayer({0, 0, 10, 10});
    std::vector<double> frames;
    host->setFrameHandler([&](double t) { frames.push_back(t); });
    layer.addAnimation(move({0, 0}, {60, 0}, 0.1), "move");
    host->flush();
    frames.clear();
    const double end = scheduler.mediaTime() + 0.1;
    overlays.setFramesLagging(true);
    scheduler.advance(0.2);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(stops, std::vector<bool>{true});
    overlays.setFramesLagging(false);
    scheduler.advance(1.0 / 60);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(frames[0], end);
    scheduler.advance(1);
    EXPECT_EQ(frames.size(), 1u) << "the link stops once the newest frame is painted";
}

// A refresh the panel was not ready for (the server had not taken its last flush yet): a panel
// that polls its readiness paints that refresh's frame as soon as it is ready, not a period later;
// the next refresh paints its own frame. Without polling, the next refresh is the first to paint.
TEST_F(LayerTest, ARefreshThePanelWasNotReadyForIsPaintedOnceItIs)
{
    const double period = 1.0 / 60;
    Layer &layer = addLayer({0, 0, 10, 10});
    std::vector<std::pair<double, double>> frames; // when each was painted, and its target time
    host->setFrameHandler([&](double t) { frames.emplace_back(scheduler.mediaTime(), t); });
    for (const double poll : {0.002, 0.0}) {
        SCOPED_TRACE(poll > 0 ? "polled" : "not polled");
        overlays.setPresentationPollSeconds(poll);
        layer.addAnimation(move({0, 0}, {60, 0}, 1), "move");
        host->flush();
        frames.clear();
        // Just after a painted refresh; the next is skipped, the one after is half a period away.
        for (int step = 0; step < 1000 && frames.size() < 2; ++step)
            scheduler.advance(0.0005);
        ASSERT_GE(frames.size(), 2u);
        const double last = frames.back().second;
        overlays.setFramesLagging(true);
        frames.clear();
        scheduler.advance(period * 1.5);
        ASSERT_TRUE(frames.empty());
        overlays.setFramesLagging(false);
        const double ready = scheduler.mediaTime();
        scheduler.advance(0.0025);
        if (poll > 0) {
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_NEAR(frames[0].second, last + period, 1e-6) << "the skipped refresh's frame";
            EXPECT_LE(frames[0].first - ready, poll + 1e-6);
        } else {
            EXPECT_TRUE(frames.empty());
        }
        const std::size_t before = frames.size();
        scheduler.advance(period);
        ASSERT_EQ(frames.size(), before + 1) << "one frame a refresh";
        EXPECT_NEAR(frames.back().second, last + 2 * period, 1e-6);
    }
}

// A refresh that found nothing running while the panel lagged polls for its frame; an animation
// added before that poll paints keeps the link going, so it runs and ends on time.
TEST_F(LayerTest, AnAnimationAddedWhileASkippedRefreshWaitsForThePanelStillEnds)
{
    const double period = 1.0 / 60;
    overlays.setPresentationPollSeconds(0.002);
    Layer &layer = addLayer({0, 0, 10, 10});
    std::vector<double> frames;
    host->setFrameHandler([&](double t) { frames.push_back(t); });
    host->flush();
    scheduler.advance(0.1);
    overlays.setFramesLagging(true);
    layer.update([](LayerProperties &p) { p.opacity = 0.5; });
    // Just past the refresh that finds the panel lagging; its poll comes 2 ms after it.
    const double refresh = (std::floor(scheduler.mediaTime() / period + 1e-6) + 1) * period;
    scheduler.advance(refresh + 0.0005 - scheduler.mediaTime());
    layer.addAnimation(move({0, 0}, {60, 0}, 0.1), "move");
    overlays.setFramesLagging(false);
    frames.clear();
    scheduler.advance(0.002);
    ASSERT_EQ(frames.size(), 1u) << "the poll paints the skipped refresh";
    scheduler.advance(1);
    EXPECT_EQ(stops, std::vector<bool>{true});
    EXPECT_GE(frames.size(), 6u);
}

// A flush while the screen has not shown the panel's last frame paints nothing then (a compositor
// that reads the contents later would show a frame painted in between clipped): the first refresh
// once the screen has caught up paints the committed state, and a presentation wait started at the
// flush passes from that frame on.
TEST_F(LayerTest, AFlushWhileTheScreenLagsPaintsAtTheFirstRefreshThatFindsItCaughtUp)
{
    std::vector<double> drawn; // the opacity each frame draws
    Layer &layer = shownLayerDrawingInto(drawn);

    for (const bool forNextRefresh : {false, true}) {
        SCOPED_TRACE(forNextRefresh ? "flushForNextRefresh" : "flush");
        overlays.setFramesLagging(true);
        drawn.clear();
        const double opacity = forNextRefresh ? 0.25 : 0.5;
        layer.update([&](LayerProperties &p) { p.opacity = opacity; });
        if (forNextRefresh)
            host->flushForNextRefresh();
        else
            host->flush();
        EXPECT_TRUE(drawn.empty()) << "painted while the screen lags";
        WindowAnimationPresentationBarrier barrier(scheduler, 1);
        bool passed = false;
        [](QCoro::Task<bool> wait,
           bool *out) -> QCoro::Task<> {
            *out = co_await std::move(wait);
        }(barrier.wait(
                          *panel, [] { return true; }, [&] { return panel->hasPresentation(); }),
                      &passed);
        scheduler.advance(0.2);
        EXPECT_TRUE(drawn.empty());
        EXPECT_FALSE(passed);

        overlays.setFramesLagging(false);
        scheduler.advance(1.0 / 60 + 0.001);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0], opacity);
        scheduler.advance(0.1);
        EXPECT_TRUE(passed);
        EXPECT_EQ(drawn.size(), 1u) << "the link stops once the flushed frame is painted";
    }
}

// The number of a committed change is carried by the paint of the frame that draws it, never by a
// paint ahead of that frame. The panel's presentation is confirmed and polled (no refresh of margin
// after it): a barrier started at the commit passes only once a frame holding the change has been
// painted, whether the refresh comes a period later or the screen lags and paints none for a while.
TEST_F(LayerTest, ACommitIsPresentedOnlyFromThePaintOfTheFrameThatDrawsIt)
{
    std::vector<double> drawn; // the opacity each frame draws
    Layer &layer = shownLayerDrawingInto(drawn);
    ASSERT_TRUE(panel->hasPresentation());

    for (const bool lagging : {false, true}) {
        SCOPED_TRACE(lagging ? "the screen lags" : "a refresh away");
        // Just after a refresh: the next one is a period away.
        scheduler.advance(1.0 / 60 - std::fmod(scheduler.mediaTime(), 1.0 / 60) + 0.001);
        overlays.setFramesLagging(lagging);
        drawn.clear();
        const double opacity = lagging ? 0.25 : 0.5;
        host->begin();
        layer.update([&](LayerProperties &p) { p.opacity = opacity; });
        host->commit();
        WindowAnimationPresentationBarrier barrier(scheduler, 1);
        std::optional<std::size_t> framesAtPass;
        [](QCoro::Task<bool> wait, const std::vector<double> *frames,
           std::optional<std::size_t> *out) -> QCoro::Task<> {
            if (co_await std::move(wait))
                *out = frames->size();
        }(barrier.wait(
                                                *panel, [] { return true; }, [&] { return panel->hasPresentation(); }),
                                            &drawn, &framesAtPass);
        if (lagging) {
            scheduler.advance(0.2);
            EXPECT_TRUE(drawn.empty());
            EXPECT_FALSE(panel->hasPresentation()) << "no frame has drawn the change";
            EXPECT_FALSE(framesAtPass.has_value());
            overlays.setFramesLagging(false);
        }
        scheduler.advance(0.1);
        ASSERT_TRUE(framesAtPass.has_value());
        EXPECT_GE(*framesAtPass, 1u) << "passed before a frame drew the change";
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front(), opacity);
    }
}

// Virtual time whose timers all run late by a fixed delay, as on a busy main thread.
class LateScheduler final : public Scheduler {
public:
    LateScheduler(VirtualScheduler &inner, double lateness)
        : m_inner(inner)
        , m_lateness(std::int64_t(lateness * 1e9))
    {
    }

    double uptime() const override { return m_inner.uptime(); }
    double continuousTime() const override { return m_inner.continuousTime(); }
    double mediaTime() const override { return m_inner.mediaTime(); }
    void cancel(TimerId id) override
    {
        if (const auto it = m_timers.find(id.value); it != m_timers.end()) {
            m_inner.cancel(it->second);
            m_timers.erase(it);
        }
    }

protected:
    void schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work) override
    {
        m_timers[id.value] = m_inner.afterNanoseconds(std::uint64_t(delayNanoseconds + m_lateness), [this, id, work] {
            m_timers.erase(id.value);
            work();
        });
    }

private:
    VirtualScheduler &m_inner;
    std::int64_t m_lateness;
    std::map<std::uint64_t, TimerId> m_timers;
};

// Refreshes 30 ms late (two periods) and flushes between them: every frame shows a time no
// earlier than now and no earlier than the frame before, so a moving layer never steps back and
// a motion begun between two refreshes is never shown before its begin (at its model, the end).
TEST_F(LayerTest, LateRefreshesAndFlushesNeverPaintAnEarlierTime)
{
    for (const double lateness : {0.0, 0.03}) {
        SCOPED_TRACE(lateness);
        LateScheduler late(scheduler, lateness);
        auto latePanel = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
        LayerHost lateHost(*latePanel, late, 60);
        Layer &layer = *lateHost.rootLayer().addSublayer(std::make_unique<Layer>());
        layer.update([](LayerProperties &p) {
            p.setFrame({0, 0, 10, 10});
            p.position = {900, 0}; // the model stands at the end
        });
        struct Frame {
            double time, now, x;
        };
        std::vector<Frame> frames;
        lateHost.setFrameHandler([&](double t) {
            frames.push_back({t, scheduler.mediaTime(), layer.presentation(t).value().position.x});
        });
        layer.addAnimation(LayerAnimation::basic("position", Point(0, 0), Point(600, 0), 0.3), "move");
        lateHost.flush();
        for (int step = 0; step < 12; ++step) {
            scheduler.advance(0.021);
            if (step == 5) // a new motion on, from where it stands, on the same link
                layer.addAnimation(LayerAnimation::basic("position",
                                                         layer.presentation(scheduler.mediaTime())->position,
                                                         Point(900, 0), 0.3),
                                   "move");
            lateHost.flush();
        }
        ASSERT_GE(frames.size(), 12u);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(frames[i].time, frames[i].now - 1e-9);
            if (i > 0) {
                EXPECT_GE(frames[i].time, frames[i - 1].time);
                EXPECT_GE(frames[i].x, frames[i - 1].x - 1e-9);
            }
        }
        lateHost.close();
    }
}

TEST_F(LayerTest, PanelFrameAndAlphaGlideOnTheSameClock)
{
    panel->setFrame({0, 0, 100, 100});
    std::vector<Rect> frames;
    host->setFrameHandler([&](double) { frames.push_back(panel->frame()); });
    auto glide = LayerAnimation::basic("frame", Rect{0, 0, 100, 100}, Rect{100, 0, 200, 100}, 0.2);
    glide.delegate = [this](bool finished) { stops.push_back(finished); };
    ASSERT_TRUE(host->animatePanel(glide, "glide"));
    ASSERT_TRUE(host->animatePanel(LayerAnimation::basic("alphaValue", 0.0, 1.0, 0.2), "fade"));
    scheduler.advance(0.1);
    EXPECT_GT(panel->frame().minX(), 0);
    EXPECT_LT(panel->frame().minX(), 100);
    EXPECT_GT(panel->alphaValue(), 0);
    scheduler.advance(0.2);
    EXPECT_EQ(panel->frame(), Rect(100, 0, 200, 100));
    EXPECT_EQ(panel->alphaValue(), 1);
    EXPECT_EQ(stops, std::vector<bool>{true});
    EXPECT_EQ(host->panelAnimation("glide"), nullptr);

    auto wrong = LayerAnimation::basic("frame", 0.0, 1.0, 0.2);
    wrong.delegate = [this](bool finished) { stops.push_back(finished); };
    EXPECT_FALSE(host->animatePanel(wrong, "glide"));
    EXPECT_EQ(stops, (std::vector<bool>{true, false}));
}

TEST(LayerPath, InterpolatesOneShapePointByPointAndJumpsAcrossShapes)
{
    const LayerPath small = LayerPath::roundedRect({0, 0, 100, 40}, 10);
    const LayerPath large = LayerPath::roundedRect({-20, -10, 140, 60}, 20);
    const LayerPath half = LayerPath::interpolated(small, large, 0.5);
    EXPECT_EQ(half, LayerPath::roundedRect({-10, -5, 120, 50}, 15));
    EXPECT_EQ(half.boundingBox(), Rect(-10, -5, 120, 50));

    const LayerPath rects = LayerPath::rects({{0, 0, 10, 10}, {20, 0, 10, 10}});
    EXPECT_FALSE(rects.hasSameShape(small));
    EXPECT_EQ(LayerPath::interpolated(small, rects, 0.5), rects);
    EXPECT_EQ(LayerPath::interpolated(small, rects, 0), small);
    EXPECT_EQ(LayerPath::rects({Rect::null(), {0, 0, 0, 5}}).elements().size(), 0);
}

} // namespace
