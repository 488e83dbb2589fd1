/*
 * Runs the render capture against a simulated desktop on a virtual clock, so readiness delay,
 * still latency and deadlines meet at exact moments. A request waits out the readiness delay,
 * needs a lease from the budget, takes a still and then ends as a frame, a failure or a quiet
 * result. The fixture shares the budget, coordinator and monitor with the capture, so tests can
 * check that leases and activity counts return to zero however a run ends. The closing tests check
 * the frame tolerance and the target matching on their own, without a clock.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/Animations/Proxy/WindowProxyRenderCapture.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "Features/Diagnostics/RenderCaptureDiagnosticsInterface.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindow.h"
#include "Platform/WindowServer.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace Vorazar;

namespace {

using Target = WindowProxyRenderCaptureTarget;
using Details = QMap<QString, QString>;

// Keeps the events in the order they were recorded. The activity count and last capture time that
// the tests read are inherited members, not events.
class RecordingMonitor final : public RenderCaptureDiagnosticsInterface {
public:
    void record(const QString &name, const Details &details) override { events << qMakePair(name, details); }
    QList<QPair<QString, Details>> events;

    // Keeps the recorded order, so index 0 is the oldest matching event, which the tests use to
    // tell a first run from its successor.
    QList<Details> named(const QString &name) const
    {
        QList<Details> found;
        for (const auto &[n, details] : events)
            if (n == name)
                found << details;
        return found;
    }
};

// One Sim window at (100, 100, 800, 600); stills take 50 ms; the readiness delay is 1/30 s.
class RenderCaptureTest : public ::testing::Test {
public:
    static constexpr double readiness = 1.0 / 30;

    // The order of these members matters: the scheduler comes first because the ones below are
    // built on it, and the capture comes after everything passed to its constructor, so it is
    // destroyed before them.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimScreenCapture screen{desktop, &scheduler};
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    WindowProxyRenderCaptureBudget budget;
    RecordingMonitor monitor;
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &window = app.addWindow({.title = QStringLiteral("Editor"), .frame = {100, 100, 800, 600}});
    std::unique_ptr<WindowProxyRenderCapture> capture;
    QList<WindowProxyRenderCapture::Frame> frames;
    int failures = 0;
    QList<Details> diagnostics;
    // The answer given by the closure that ask hands over. It is read at each call, so a test can
    // withdraw interest in the middle of a run.
    bool current = true;

    // Some tests call this again to get a fresh capture, for instance after stopping the old one.
    // It replaces the capture and resets the latency, but frames, failures, diagnostics, recorded
    // events, the budget and the clock carry over, so those tests clear what they compare.
    void SetUp() override
    {
        screen.setLatency(0.05);
        capture =
            std::make_unique<WindowProxyRenderCapture>(budget, scheduler, readiness, coordinator, screen, monitor);
        capture->onFrame = [this](const WindowProxyRenderCapture::Frame &frame) { frames << frame; };
        capture->onFailure = [this] { ++failures; };
        capture->onDiagnostic = [this](const Details &details) { diagnostics << details; };
    }

    // An owner of -1 stands for the application's own process; 0 is passed on as it is, so a test
    // can ask with an ownerless target.
    Target target(Rect frame, std::int32_t owner = -1) const
    {
        return {window.windowNumber(), owner < 0 ? app.processIdentifier() : owner, frame};
    }

    // Asks for the window at the frame, useful for `timeLeft` seconds from now.
    void ask(Rect frame, double timeLeft, double scale = 1, std::int32_t owner = -1)
    {
        // The requested frame goes into both the target and the filter without moving the
        // simulated window, so a test can ask for a place where the window is not.
        const Target wanted = target(frame, owner);
        const auto filter =
            Platform::ContentFilter::desktopIndependentWindow({.windowID = wanted.windowID,
                                                               .ownerProcessIdentifier = wanted.ownerProcessIdentifier,
                                                               .frame = frame,
                                                               .isOnScreen = true},
                                                              1);
        // The deadline is an absolute time, fixed when the request is made; later advances of the
        // clock eat into it.
        capture->capture(filter, wanted, scale, scheduler.now() + timeLeft, [this] { return current; });
    }

    int stills() const
    {
        int count = 0;
        for (const auto &call : screen.calls())
            count += call.kind == SimCaptureCall::Kind::image;
        return count;
    }

    // One entry for each finished run, oldest first. Requests that were skipped are recorded under
    // another event and do not show up here.
    QStringList results() const
    {
        QStringList found;
        for (const auto &details : monitor.named(QStringLiteral("render_capture_finished")))
            found << details.value(QStringLiteral("result"));
        return found;
    }
};

TEST_F(RenderCaptureTest, DeliversTheWindowAtItsFrameAndCountsItselfInAndOut)
{
    ask(window.frame(), 1.0);
    EXPECT_TRUE(capture->hasPending());
    scheduler.advance(readiness / 2);
    EXPECT_EQ(stills(), 0) << "not before the readiness delay";
    // Brings the clock to 0.05 s: past the start at 0.033 s and before the still is done at 0.083
    // s, so the run is seen in flight.
    scheduler.advance(readiness);
    EXPECT_TRUE(capture->isInFlight());
    EXPECT_EQ(monitor.activeCaptures, 1);
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 1);
    scheduler.runUntilIdle();

    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].windowFrame, window.frame());
    EXPECT_EQ(frames[0].image.size(), QSize(800, 600));
    EXPECT_EQ(frames[0].contentPixelRect, Rect(0, 0, 800, 600));
    EXPECT_EQ(diagnostics, QList<Details>({{{"stage", "destination_still"}, {"result", "delivered"}}}));
    EXPECT_EQ(monitor.activeCaptures, 0);
    EXPECT_EQ(monitor.lastCaptureAt, scheduler.now());
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
    EXPECT_EQ(budget.activeCount(), 0);
    const auto finished = monitor.named(QStringLiteral("render_capture_finished"));
    ASSERT_EQ(finished.size(), 1);
    // The 50 ms cover the still alone, without the readiness delay before it; 800 by 600 at scale
    // 1 gives the 480,000 pixels.
    EXPECT_EQ(
        finished[0],
        Details({{"capture_ms", "50.0"}, {"render_pixels", "480000"}, {"result", "delivered"}, {"coalesced", "0"}}));

    // The same place again (within 4 points) captures nothing.
    ask(window.frame().offsetBy(3, 0), 1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(stills(), 1);
}

TEST_F(RenderCaptureTest, SkipsAtOnceWhatCannotBeCaptured)
{
    struct Case {
        const char *name;
        Rect frame;
        double timeLeft;
        double scale;
        const char *reason;
    };
    // The first case would have 0.05 s left after the readiness delay, which is too little to
    // start. An empty frame and a zero scale both come to no pixels, and that is reported as the
    // pixel budget.
    const Case cases[] = {
        {"deadline inside the readiness delay and margin", {100, 100, 800, 600}, readiness + 0.05, 1, "deadline"},
        {"empty frame", {100, 100, 0, 600}, 1.0, 1, "pixel_budget"},
        {"no scale", {100, 100, 800, 600}, 1.0, 0, "pixel_budget"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        monitor.events.clear();
        diagnostics.clear();
        ask(c.frame, c.timeLeft, c.scale);
        // The refusal happens inside the call, before the clock moves, and leaves the capture
        // ready for the next case.
        EXPECT_FALSE(capture->hasPending());
        EXPECT_EQ(monitor.named(QStringLiteral("render_capture_skipped")), QList<Details>({{{"reason", c.reason}}}));
        EXPECT_EQ(diagnostics, QList<Details>({{{"stage", "destination_still"}, {"result", c.reason}}}));
        // Running the clock out shows that no timer was left behind to take a still later.
        scheduler.runUntilIdle();
        EXPECT_EQ(stills(), 0);
    }
}

TEST_F(RenderCaptureTest, RepeatedRequestConfirmsAndRetriesWithTheEarlierDeadline)
{
    // The first still fails at 0.083 s; the retry then has 0.047 s left of the first deadline,
    // too little to start, where the second request's deadline would have left plenty.
    screen.failNext(Platform::CaptureError::failed);
    ask(window.frame(), 0.13);
    scheduler.advance(0.01);
    // Names the same target while the first request is pending, so it starts no second run of its
    // own. It allows a retry after the failure, but its deadline of 2.01 s does not replace the
    // earlier 0.13 s.
    ask(window.frame(), 2.0);
    scheduler.runUntilIdle();

    EXPECT_EQ(stills(), 1);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(frames.isEmpty());
    // The retry is refused before it becomes a run, so it appears as a skip and not as a second
    // result.
    EXPECT_EQ(results(), QStringList({"failed"}));
    EXPECT_EQ(monitor.named(QStringLiteral("render_capture_skipped")), QList<Details>({{{"reason", "deadline"}}}));

    // With time enough the confirmation takes over and delivers.
    monitor.events.clear();
    screen.failNext(Platform::CaptureError::failed);
    // Ten points is beyond the four-point tolerance, so this is a new target. The window follows
    // before the readiness delay is over, and the repeated request below then names the same
    // place. The failure at about 0.083 s leaves some 0.9 s for the retry.
    ask(window.frame().offsetBy(10, 0), 1.0);
    window.setFrame(window.frame().offsetBy(10, 0));
    scheduler.advance(0.01);
    ask(window.frame(), 2.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(results(), QStringList({"failed", "delivered"}));
    EXPECT_EQ(frames.size(), 1);
}

TEST_F(RenderCaptureTest, NewTargetWhileInFlightWaitsForTheRunAndIsCoalesced)
{
    ask(window.frame(), 1.0);
    // The still runs from 0.033 s to 0.083 s, so at 0.043 s the run is in flight and the new
    // request cannot start yet.
    scheduler.advance(readiness + 0.01);
    ASSERT_TRUE(capture->isInFlight());
    // Five points is just past the tolerance; a move of four or less would count as the same
    // target and supersede nothing.
    const Rect moved = window.frame().offsetBy(5, 0);
    window.setFrame(moved);
    ask(moved, 1.0);
    EXPECT_EQ(capture->coalesced(), 1);
    scheduler.runUntilIdle();

    EXPECT_EQ(stills(), 2) << "one run at a time, then the new target";
    EXPECT_EQ(results(), QStringList({"superseded", "delivered"}));
    const auto finished = monitor.named(QStringLiteral("render_capture_finished"));
    // The replaced request is charged to the run it was waiting behind, and the count starts again
    // at zero for the run that follows.
    EXPECT_EQ(finished[0].value("coalesced"), "1");
    EXPECT_EQ(finished[1].value("coalesced"), "0");
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].windowFrame, moved);

    // After a delivery a different target starts afresh without counting as coalesced.
    ask(moved.offsetBy(0, 40), 1.0);
    EXPECT_EQ(capture->coalesced(), 0);
}

TEST_F(RenderCaptureTest, RunsThatCannotDeliverEndWithTheirReason)
{
    struct Case {
        const char *name;
        double offset; // of the target from the window, in x
        std::int32_t owner; // -1: the application's
        double timeLeft;
        double latency;
        std::function<void(RenderCaptureTest &)> midRun;
        const char *result;
        int failures;
    };
    // Of these endings just "failed" calls onFailure; being superseded or late is quiet. The
    // window elsewhere is 50 points off against a tolerance of four. In the last case the still
    // starts at 0.033 s with time to spare, but takes 0.2 s and is done at 0.233 s, after the 0.15
    // s deadline.
    const Case cases[] = {
        {"owner 0", 0, 0, 1.0, 0.05, {}, "failed", 1},
        {"window elsewhere", 50, -1, 1.0, 0.05, {}, "failed", 1},
        {"invalidated mid-run", 0, -1, 1.0, 0.05, [](RenderCaptureTest &t) { t.capture->invalidate(); }, "superseded",
         0},
        {"owner no longer wants it", 0, -1, 1.0, 0.05, [](RenderCaptureTest &t) { t.current = false; }, "superseded",
         0},
        {"still outlives the deadline", 0, -1, 0.15, 0.2, {}, "late", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so no target, invalidation or pending run carries over from
        // the one before.
        SetUp();
        monitor.events.clear();
        frames.clear();
        failures = 0;
        current = true;
        // Has to follow SetUp, which puts the latency back to 0.05 s.
        screen.setLatency(c.latency);
        ask(window.frame().offsetBy(c.offset, 0), c.timeLeft, 1, c.owner);
        scheduler.advance(readiness + 0.01);
        // An empty function tests as false, so cases without a step in mid-run simply run on to
        // their end.
        if (c.midRun) {
            ASSERT_TRUE(capture->isInFlight());
            c.midRun(*this);
        }
        scheduler.runUntilIdle();
        EXPECT_EQ(results(), QStringList({c.result}));
        EXPECT_TRUE(frames.isEmpty());
        EXPECT_EQ(failures, c.failures);
        // Whatever the result, the lease and the activity count must come back, or later captures
        // would find the shared budget occupied.
        EXPECT_EQ(budget.activeCount(), 0);
        EXPECT_EQ(monitor.activeCaptures, 0);
    }
}

TEST_F(RenderCaptureTest, LargeWindowsAreCapturedWithinTwoMillionPixels)
{
    window.setFrame({0, 0, 3000, 2000});
    // At scale 2 this is 6000 by 4000, or 24,000,000 pixels. Shrinking to 2,000,000 gives about
    // 0.57735 pixels per point, hence 1732.05 by 1154.7, and both are rounded down: a height of
    // 1155 would already make 2,000,460 pixels.
    ask(window.frame(), 1.0, 2);
    scheduler.runUntilIdle();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].image.size(), QSize(1732, 1154));
    // This is 1154 / 2000, the smaller of the two ratios; the width gives 1732 / 3000, about
    // 0.57733, which the tolerance would reject.
    EXPECT_NEAR(frames[0].pixelsPerPoint, 0.577, 1e-9);
    EXPECT_EQ(monitor.named(QStringLiteral("render_capture_finished"))[0].value("render_pixels"), "1998728");
    const auto call = *std::find_if(screen.calls().begin(), screen.calls().end(),
                                    [](const SimCaptureCall &c) { return c.kind == SimCaptureCall::Kind::image; });
    EXPECT_EQ(call.configuration, WindowProxyRenderCapture::configuration(1732, 1154));
    // After rounding, 1732 by 1154 is no longer exactly 3 to 2, so a picture that kept its
    // proportions could not fill both dimensions.
    EXPECT_FALSE(call.configuration.preservesAspectRatio);
    EXPECT_TRUE(call.configuration.ignoreShadowsSingleWindow);
}

TEST_F(RenderCaptureTest, StopWhileWaitingForTheBudgetWithdrawsTheWaiter)
{
    // Two leases of one pixel use up the number of leases and hardly any pixels, so the request
    // has to queue although its size would fit.
    const QUuid a = *budget.acquire(1);
    const QUuid b = *budget.acquire(1);
    ask(window.frame(), 1.0);
    scheduler.advance(readiness + 0.001);
    EXPECT_TRUE(capture->isWaitingForBudget());
    EXPECT_EQ(budget.waiterCount(), 1);

    // The waiter has to leave the queue here; otherwise the releases below would grant a lease to
    // a capture that has stopped.
    capture->stop();
    EXPECT_EQ(budget.waiterCount(), 0);
    EXPECT_EQ(diagnostics, QList<Details>({{{"stage", "destination_still"}, {"result", "ended"}}}));
    budget.release(a);
    budget.release(b);
    scheduler.runUntilIdle();
    EXPECT_EQ(budget.activeCount(), 0);
    EXPECT_EQ(stills(), 0);
    // Stopped for good.
    ask(window.frame().offsetBy(100, 0), 1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(stills(), 0);
}

TEST_F(RenderCaptureTest, StoppedMidRunOrBeforeItsReadinessItSaysOnceThatItEnded)
{
    const QList<Details> ended{{{"stage", "destination_still"}, {"result", "ended"}}};
    ask(window.frame(), 1.0);
    capture->stop(); // still waiting for the window to settle
    scheduler.runUntilIdle();
    EXPECT_EQ(diagnostics, ended);
    EXPECT_EQ(stills(), 0);

    // A stopped capture takes no further requests, so the next stage needs a new one; the
    // diagnostics of the first stage are still in the list and are cleared.
    SetUp();
    diagnostics.clear();
    ask(window.frame(), 1.0);
    scheduler.advance(readiness + 0.01);
    ASSERT_TRUE(capture->isInFlight());
    // The end is reported by the stop itself. The still under way runs out later, delivers no
    // frame and adds no second diagnostic, and the lease is back once the clock is idle.
    capture->stop();
    capture->stop();
    scheduler.runUntilIdle();
    EXPECT_EQ(diagnostics, ended) << "once, and nothing when the run ends";
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_EQ(budget.activeCount(), 0);

    SetUp();
    ask(window.frame(), 1.0);
    scheduler.runUntilIdle();
    // Removes the "delivered" entry, so that anything found afterwards comes from the stop.
    diagnostics.clear();
    capture->stop(); // delivered already: nothing under way
    EXPECT_TRUE(diagnostics.isEmpty());
}

TEST_F(RenderCaptureTest, BudgetGrantedTooLateIsSkippedForTheDeadline)
{
    const QUuid a = *budget.acquire(1);
    ASSERT_TRUE(budget.acquire(1));
    ask(window.frame(), 0.2);
    // The request has been queued since 0.033 s because both leases are taken. At 0.15 s there is
    // 0.05 s left before the deadline, too little to start a still.
    scheduler.advance(0.15);
    budget.release(a);
    // The clock has not moved since the release, so the grant, the deadline check and the return
    // of the lease all happened inside it. The one lease left is the second one taken above.
    EXPECT_EQ(budget.activeCount(), 1) << "the late lease went back at once";
    EXPECT_EQ(monitor.named(QStringLiteral("render_capture_skipped")), QList<Details>({{{"reason", "deadline"}}}));
    scheduler.runUntilIdle();
    EXPECT_EQ(stills(), 0);
}

TEST_F(RenderCaptureTest, OwnerGoneMidRunStillReleasesAndRecords)
{
    ask(window.frame(), 1.0);
    scheduler.advance(readiness + 0.01);
    ASSERT_TRUE(capture->isInFlight());
    // Destroys the capture while its still is under way. The end of the run must cope without it:
    // it delivers nothing, yet the result is recorded and the shared counts go back to zero.
    capture.reset();
    scheduler.runUntilIdle();
    EXPECT_EQ(results(), QStringList({"owner_gone"}));
    EXPECT_EQ(budget.activeCount(), 0);
    EXPECT_EQ(monitor.activeCaptures, 0);
    EXPECT_TRUE(frames.isEmpty());
}

TEST_F(RenderCaptureTest, OwnerClosingInsideTheFrameCallbackEndsQuietly)
{
    // Replaces the callback from SetUp with one that destroys the capture during its own delivery.
    // The reset is the last statement, so the closure uses nothing it captured once the object
    // holding onFrame is gone.
    capture->onFrame = [this](const WindowProxyRenderCapture::Frame &frame) {
        frames << frame;
        capture.reset();
    };
    ask(window.frame(), 1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(frames.size(), 1);
    // A delivery normally sends a "delivered" diagnostic too. With the owner gone that one is
    // dropped, while the monitor, which outlives the capture, still gets its result.
    EXPECT_TRUE(diagnostics.isEmpty());
    EXPECT_EQ(results(), QStringList({"delivered"}));
    EXPECT_EQ(budget.activeCount(), 0);
}

} // namespace

namespace {

TEST(RenderCapturePolicyTest, AcceptsWithinFourPointsAndRedrawsOnlyForSizeChanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rect expected{100, 100, 800, 600};
    struct Case {
        const char *name;
        Rect frame;
        bool accepted;
        bool redraw;
    };
    // The tolerance applies to each coordinate by itself: 4 points off in both x and y passes,
    // although the distance is about 5.7. Redrawing looks at the size alone, so a window moved far
    // away is not accepted but needs no redraw. Half a point of growth is ignored and one and a
    // half is not. An empty or null frame asks for a redraw, whereas a frame with an undefined x
    // is merely refused.
    const Case cases[] = {
        {"same", expected, true, false},
        {"moved 4 points", {104, 96, 800, 600}, true, false},
        {"moved 5 points", {105, 100, 800, 600}, false, false},
        {"half a point wider", {100, 100, 800.5, 600}, true, false},
        {"one and a half points taller", {100, 100, 800, 601.5}, true, true},
        {"moved far, same size", {900, 100, 800, 600}, false, false},
        {"empty", {100, 100, 0, 600}, false, true},
        {"not finite", {nan, 100, 800, 600}, false, false},
        {"null", Rect::null(), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two functions take their arguments in opposite order: accepts wants the observed
        // frame first, needsRedraw the expected one.
        EXPECT_EQ(WindowProxyRenderCapturePolicy::accepts(c.frame, expected), c.accepted);
        EXPECT_EQ(WindowProxyRenderCapturePolicy::needsRedraw(expected, c.frame), c.redraw);
    }
}

TEST(RenderCaptureTargetTest, AcceptsObservationsOfItsOwnWindowAndOwner)
{
    const WindowProxyRenderCaptureTarget target{7, 42, {100, 100, 800, 600}};
    using Observation = WindowProxyRenderCaptureTarget::Observation;
    EXPECT_TRUE(target.accepts(Observation{7, 42, {102, 100, 800, 600}}));
    // No observation counts as a refusal, so a window that could not be found is never taken for
    // the target.
    EXPECT_FALSE(target.accepts(std::nullopt));
    EXPECT_FALSE(target.accepts(Observation{8, 42, {100, 100, 800, 600}}));
    EXPECT_FALSE(target.accepts(Observation{7, 43, {100, 100, 800, 600}}));
    const WindowProxyRenderCaptureTarget ownerless{7, 0, {100, 100, 800, 600}};
    // Two owners of 0 are equal, yet this is refused: a target without an owner accepts nothing,
    // even at the exact frame.
    EXPECT_FALSE(ownerless.accepts(Observation{7, 0, {100, 100, 800, 600}}));

    // Compares two targets with the same kind of tolerance, here 3 points off in x and y; window
    // and owner still have to agree exactly.
    EXPECT_TRUE(target.matches({7, 42, {103, 97, 800, 600}}));
    EXPECT_FALSE(target.matches({7, 41, {100, 100, 800, 600}}));

    // The first entry of the window; one without bounds gives no observation.
    Platform::WindowServerWindow other;
    other.number = 3;
    other.bounds = Rect{0, 0, 10, 10};
    Platform::WindowServerWindow own;
    own.number = 7;
    own.ownerProcessIdentifier = 42;
    own.bounds = Rect{100, 100, 800, 600};
    // The entry numbered 3 comes first in the list and is passed over, since entries are chosen by
    // window number and not by position.
    EXPECT_EQ(target.observation({other, own}), Observation({7, 42, {100, 100, 800, 600}}));
    own.bounds.reset();
    // Without bounds there is no frame to compare, so the result is empty, which accepts refuses
    // as shown above.
    EXPECT_FALSE(target.observation({own}));
}

} // namespace
