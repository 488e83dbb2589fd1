/*
 * Drives the capture slot directly, without a run of the controller, to pin down who owns a
 * capture. The slot holds one main capture at a time, numbered by a generation that rises when a
 * capture starts and when a running one is cancelled or taken. Beside it there is one shadowless
 * recapture, which leaves the generation alone. The critical case is a capture that ends late: it
 * must not clear a newer one or reach into a slot that is gone. A closed gate holds captures back
 * so that the tests can arrange such orders.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Features/Animations/Proxy/WindowProxyCaptureSlot.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using SlotCaptureOutcome = Platform::CaptureResult<CapturedImages>;

// The task is taken by value, so the coroutine keeps its own handle while it waits. The target of
// out must live until the scheduler has run the capture to its end.
QCoro::Task<> awaitSlotCapture(SharedTask<SlotCaptureOutcome> task, std::optional<SlotCaptureOutcome> *out)
{
    *out = co_await task;
}

// The capture slot alone on the controller fixture's Sim desktop.
class WindowProxyCaptureSlotTest : public ProxyControllerTest {
public:
    auto start(const Platform::ContentFilter &filter, const Platform::StreamConfiguration &configuration,
               QList<BackdropCapture> backdrops = {})
    {
        return slot.start(filter, configuration, std::nullopt, backdrops);
    }

    Platform::StreamConfiguration stillConfiguration() const
    {
        Platform::StreamConfiguration configuration;
        configuration.width = 80;
        configuration.height = 60;
        return configuration;
    }

    // As a member of the derived fixture it is built after the base's parts that it uses and
    // destroyed before them.
    WindowProxyCaptureSlot slot{capture, coordinator};
};

TEST_F(WindowProxyCaptureSlotTest, OneCaptureAtATime)
{
    Platform::StreamConfiguration configuration;
    configuration.width = 80;
    configuration.height = 60;
    const auto first = start(windowFilter(front), configuration, {backdrop()});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, slot.generation());
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 1); // one reservation for window and backdrop

    const auto generation = slot.generation();
    // A second capture is refused, not queued, and the running one is not replaced. The generation
    // must stay, or the number returned with the first capture would no longer match.
    EXPECT_FALSE(start(windowFilter(back), configuration));
    EXPECT_EQ(slot.generation(), generation);

    std::optional<SlotCaptureOutcome> images;
    awaitSlotCapture(first->second, &images);
    scheduler.runUntilIdle();
    ASSERT_TRUE(images && *images);
    EXPECT_EQ((*images)->window.size(), QSize(80, 60));
    ASSERT_EQ((*images)->backdrops.size(), 1);
    EXPECT_EQ((*images)->backdrops[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_FALSE((*images)->shadow);
    EXPECT_FALSE(slot.hasInFlightCapture()); // cleared once finished
    // The reservation is given back when the capture ends.
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);

    // Nothing in flight: the generation stays.
    slot.cancel();
    EXPECT_EQ(slot.generation(), generation);
}

TEST_F(WindowProxyCaptureSlotTest, CancelledCaptureNeverClearsANewerOne)
{
    capture.closeGate();
    const auto stale = start(windowFilter(front), {});
    ASSERT_TRUE(stale);
    slot.cancel();
    EXPECT_FALSE(slot.hasInFlightCapture());
    const auto fresh = start(windowFilter(back), {});
    ASSERT_TRUE(fresh);
    // The cancellation raises the generation once and the new start raises it again, hence + 2.
    EXPECT_EQ(fresh->first, stale->first + 2);
    scheduler.runUntilIdle();
    EXPECT_TRUE(stale->second.isFinished());
    // The gate is still closed: the cancelled capture has ended all the same, the new one is
    // waiting, and the end of the former must not have emptied the slot.
    EXPECT_TRUE(slot.hasInFlightCapture());
    std::optional<SlotCaptureOutcome> images;
    awaitSlotCapture(fresh->second, &images);
    capture.openGate();
    scheduler.runUntilIdle();
    EXPECT_FALSE(slot.hasInFlightCapture());
    ASSERT_TRUE(images && *images);
    EXPECT_TRUE((*images)->backdrops.isEmpty());
}

TEST_F(WindowProxyCaptureSlotTest, FailingBackdropFailsTheCapture)
{
    capture.setMissingImages(true);
    const auto started = start(windowFilter(front), {}, {backdrop(), backdrop()});
    ASSERT_TRUE(started);
    std::optional<SlotCaptureOutcome> images;
    awaitSlotCapture(started->second, &images);
    scheduler.runUntilIdle();
    ASSERT_TRUE(images);
    ASSERT_FALSE(*images);
    // The result is one error for the whole capture, with no partial set of images, and the
    // reservation is returned on this path too.
    EXPECT_EQ(images->error(), Platform::CaptureError::missingImage);
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
}

TEST_F(WindowProxyCaptureSlotTest, ACaptureTakenFromTheSlotNeverClearsTheNextOne)
{
    EXPECT_FALSE(slot.take()); // nothing in flight: nothing to take
    EXPECT_EQ(slot.generation(), 0u);

    const auto taken = start(windowFilter(front), stillConfiguration());
    ASSERT_TRUE(taken);
    const auto handed = slot.take();
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, taken->second);
    // Taking raises the generation like a cancellation, but the task itself goes on for its new
    // owner.
    EXPECT_EQ(slot.generation(), taken->first + 1);
    EXPECT_FALSE(slot.hasInFlightCapture());

    scheduler.advance(0.005);
    const auto next = start(windowFilter(back), stillConfiguration());
    ASSERT_TRUE(next);
    // A still takes 0.01 s. The taken one ends at 0.010 s, the next, started at 0.005 s, at 0.015
    // s, so at 0.011 s exactly one of them is finished.
    scheduler.advance(0.006); // the taken capture ends first
    EXPECT_TRUE(taken->second.isFinished());
    EXPECT_FALSE(next->second.isFinished());
    EXPECT_TRUE(slot.hasInFlightCapture());
    scheduler.runUntilIdle();
    EXPECT_FALSE(slot.hasInFlightCapture());
}

TEST_F(WindowProxyCaptureSlotTest, ANewShadowlessRecaptureReplacesTheRunningOne)
{
    capture.closeGate();
    const auto first = slot.startShadowlessRetry(windowFilter(front), stillConfiguration());
    const auto second = slot.startShadowlessRetry(windowFilter(front), stillConfiguration());
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
    slot.forgetShadowlessRetry(first); // not the running one: it stays
    // Reaching the second recapture here proves that forgetting the first one did not detach it.
    slot.cancel();
    EXPECT_TRUE(second.isCancelled());
    EXPECT_EQ(slot.generation(), 0u); // no capture was in flight

    const auto third = slot.startShadowlessRetry(windowFilter(front), stillConfiguration());
    slot.forgetShadowlessRetry(third); // ended for its run: a cancellation leaves it alone
    slot.cancel();
    EXPECT_FALSE(third.isCancelled());
    capture.openGate();
    scheduler.runUntilIdle();
    EXPECT_TRUE(third.isFinished());
}

TEST_F(WindowProxyCaptureSlotTest, AnAbandonedSlotIsLeftAloneByItsCaptures)
{
    capture.closeGate();
    auto owned = std::make_unique<WindowProxyCaptureSlot>(capture, coordinator);
    const auto started = owned->start(windowFilter(front), stillConfiguration(), std::nullopt, {});
    ASSERT_TRUE(started);
    const auto retry = owned->startShadowlessRetry(windowFilter(front), stillConfiguration());
    owned->abandon();
    EXPECT_TRUE(started->second.isCancelled());
    EXPECT_TRUE(retry.isCancelled());
    EXPECT_TRUE(owned->hasInFlightCapture()); // its end no longer clears the slot
    // The slot is destroyed while its captures still wait at the gate. abandon() has to come
    // first, because it is what keeps their later end from touching the slot.
    owned.reset();
    capture.openGate();
    scheduler.runUntilIdle();
    EXPECT_TRUE(started->second.isFinished());
}

} // namespace
