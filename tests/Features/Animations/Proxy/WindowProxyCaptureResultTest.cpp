/*
 * Follows runs of the proxy controller from the start of their still to its result: in time, late,
 * failed, without a measurable shadow, or overtaken by a newer run. Time is simulated, so tests
 * set a capture latency, advance the scheduler and compare outcomes, events, timings and the
 * warm-up state. A warm window has a first deadline of 0.12 s that can be extended once to 0.4 s,
 * while a cold one has 0.4 s from the start. A test that calls make() must load the catalog again
 * before its run.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Reason = WindowAnimationFailureReason;
using Outcome = WindowProxyAnimationOutcome;

// The capture result of a run whose catalog is already loaded, so the stills start at once.
class ProxyCaptureResultTest : public ProxyControllerTest {
public:
    void SetUp() override
    {
        ProxyControllerTest::SetUp();
        loadCatalog();
    }

    void loadCatalog()
    {
        // The result is written into this local, so the scheduler has to run idle before the
        // function returns.
        std::optional<WindowProxyCaptureCatalog::ContentResult> cached;
        into(controller->catalog().loadShareableContent(false), &cached);
        scheduler.runUntilIdle();
        // Cleared so that the tests see only the events and captures of their own runs.
        events.clear();
        capture.clearCalls();
    }

    // A learned deadline of 0.12 s.
    void warm() { controller->warmup().noteWarmed(front.windowNumber()); }

    QString detail(const IssueDemoEvent &event, const char *key) const
    {
        return event.details.value(QLatin1String(key));
    }

    // The names keep the order of reporting, so comparing the list also checks the sequence.
    QStringList names() const
    {
        QStringList list;
        for (const auto &event : events)
            list << event.name;
        return list;
    }
};

TEST_F(ProxyCaptureResultTest, LateCaptureIsAwaitedOnceUpToTheCompletionDeadline)
{
    warm();
    // 0.25 s lies between the two deadlines: the wait is extended at 120 ms and the still arrives
    // 130 ms later, well before 400 ms.
    capture.setLatency(0.25);
    const auto late = request(front);
    EXPECT_EQ(run(late), Outcome::completed()); // the capture was used
    ASSERT_EQ(named(QStringLiteral("proxy_preparation_extended")).size(), 1);
    const auto extended = named(QStringLiteral("proxy_preparation_extended"))[0];
    EXPECT_EQ(detail(extended, "detail"), QStringLiteral("capture_still_running"));
    EXPECT_EQ(detail(extended, "initial_deadline_ms"), QStringLiteral("120.0"));
    EXPECT_EQ(detail(extended, "elapsed_ms"), QStringLiteral("120.0"));
    // An extension is not a failure, so it carries a detail but no reason.
    EXPECT_FALSE(extended.details.contains(QStringLiteral("reason")));
    const auto timings = controller->timings(late.transition);
    ASSERT_TRUE(timings && timings->capture);
    EXPECT_NEAR(*timings->capture, 0.25, 1e-9);
    // The raised budget lets the learned time see the whole slow preparation.
    ASSERT_TRUE(controller->recentPreparationDuration());
    EXPECT_NEAR(*controller->recentPreparationDuration(), 0.25, 1e-9);
}

TEST_F(ProxyCaptureResultTest, CaptureStillRunningAtTheLastDeadlineGoesOnAsAWarmup)
{
    struct Case {
        const char *name;
        bool warmed;
        QStringList events;
    };
    // Both cases fail 400 ms after the start. The extension moves the deadline from 120 ms to 400
    // ms and does not add 400 ms to the time already spent. The cold window has the full time from
    // the beginning, which leaves nothing to extend.
    const Case cases[] = {
        {"first capture: never extended", false, {QStringLiteral("proxy_preparation_failed")}},
        {"extended wait times out too",
         true,
         {QStringLiteral("proxy_preparation_extended"), QStringLiteral("proxy_preparation_failed")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(false);
        loadCatalog();
        if (c.warmed)
            warm();
        capture.setLatency(0.5);
        const auto slow = request(front);
        const auto slot = start(slow);
        // Stops exactly at the last deadline, while the 0.5 s capture still has 0.1 s to go.
        // Running until idle here would finish the capture before the checks could see it as a
        // warm-up.
        scheduler.advance(0.4);
        ASSERT_TRUE(slot->has_value());
        EXPECT_EQ(**slot, Outcome::captureFailed(Reason::screenshotTimeout));
        EXPECT_EQ(names(), c.events);
        const auto failed = events.last();
        EXPECT_EQ(detail(failed, "elapsed_ms"), QStringLiteral("400.0"));
        EXPECT_EQ(detail(failed, "initial_deadline_ms"), c.warmed ? QStringLiteral("120.0") : QStringLiteral("400.0"));
        EXPECT_NEAR(*controller->timings(slow.transition)->capture, 0.4, 1e-6);
        // The controller no longer counts the capture as its own; the warm-up has taken it over
        // and keeps it going although the run has failed.
        EXPECT_FALSE(controller->hasInFlightCapture());
        EXPECT_TRUE(controller->warmup().warmupIsPromotedCapture());
        EXPECT_EQ(controller->warmup().warmupWindowID(), front.windowNumber());
        scheduler.runUntilIdle();
        EXPECT_TRUE(controller->warmup().isWarmed(front.windowNumber())); // the warm-up finished it
        events.clear();
    }
}

TEST_F(ProxyCaptureResultTest, SuccessfulCaptureWarmsTheWindowAndAFailedOneForgetsWarmth)
{
    const auto first = request(front);
    EXPECT_EQ(run(first), Outcome::completed());
    EXPECT_TRUE(controller->warmup().isWarmed(front.windowNumber()));
    // 0.01 s is the latency of the simulated capture when a test sets none.
    EXPECT_NEAR(*controller->timings(first.transition)->capture, 0.01, 1e-9);

    // A second warm window shows that the failure below empties the whole list, not just the entry
    // of the window that failed.
    controller->warmup().noteWarmed(back.windowNumber());
    events.clear();
    capture.failNext(Platform::CaptureError::failed);
    EXPECT_EQ(run(request(front)), Outcome::captureFailed(Reason::screenshotError));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(detail(events[0], "reason"), QStringLiteral("screenshot_error"));
    EXPECT_EQ(detail(events[0], "detail"), Platform::description(Platform::CaptureError::failed));
    EXPECT_TRUE(events[0].details.contains(QStringLiteral("error_code")));
    EXPECT_FALSE(controller->hasInFlightCapture());
    EXPECT_TRUE(controller->warmup().warmedWindowIDs().isEmpty());
    EXPECT_FALSE(controller->catalog().cachedShareableContent());
}

TEST_F(ProxyCaptureResultTest, MissingShadowIsRecapturedWithoutItWhileBudgetIsLeft)
{
    front.state().alpha = 0.5; // nothing in the still is opaque: no shadow is measured
    struct Case {
        const char *name;
        double latency;
        Outcome outcome;
        QStringList events;
        const char *detail;
    };
    const QString retry = QStringLiteral("proxy_preparation_retry");
    const QString failed = QStringLiteral("proxy_preparation_failed");
    const QString ready = QStringLiteral("proxy_preparation_ready");
    const QString submitted = QStringLiteral("proxy_animation_submitted");
    // The window is cold, so 0.4 s is the whole budget for both stills. With 0.1 s each they end
    // at 0.2 s. With 0.369 s the recapture is allowed to start but would need until 0.738 s, so
    // the deadline ends it. With 0.371 s it is not even started.
    const Case cases[] = {
        {"recapture in time", 0.1, Outcome::completed(), {retry, ready, submitted}, "animate"},
        // The exact 0.03 s edge is the policy's (its own test); here 31 and 29 ms are left.
        {"recapture times out",
         0.369,
         Outcome::captureFailed(Reason::shadowMeasurementFailed),
         {retry, failed},
         "retry_timeout"},
        {"less than 0.03 s left",
         0.371,
         Outcome::captureFailed(Reason::shadowMeasurementFailed),
         {failed},
         "no_budget_for_retry"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to begin with nothing learned: warmth from the completed first case would
        // give the next one the 0.12 s deadline and an extension event.
        make(false);
        front.setFrame({100, 100, 800, 600}); // a completed run moved it
        loadCatalog();
        capture.setLatency(c.latency);
        EXPECT_EQ(run(request(front)), c.outcome);
        EXPECT_EQ(names(), c.events);
        ASSERT_FALSE(events.isEmpty());
        // Two or more events mean that the recapture was announced before the end of the run.
        if (c.events.size() >= 2) {
            EXPECT_EQ(detail(events[0], "detail"), QStringLiteral("shadowless_recapture"));
            EXPECT_EQ(detail(events[0], "reason"), QStringLiteral("shadow_measurement_failed"));
        }
        const QString expected = QLatin1String(c.detail);
        EXPECT_EQ(detail(events.last(), "detail"), expected);
        // The recapture is one still of the window alone, without shadow or margin.
        QList<SimCaptureCall> windowStills;
        for (const auto &call : capture.calls()) {
            if (call.kind == SimCaptureCall::Kind::image && call.filter.kind == Platform::ContentFilter::Kind::window)
                windowStills << call;
        }
        // A completed run adds the live render of the window at its new size.
        const int rendered = c.outcome == Outcome::completed() ? 1 : 0;
        // The expected counts are 2 + 1 = 3 for the recapture in time, 2 + 0 = 2 for the one that
        // times out and 1 + 0 = 1 without a recapture.
        ASSERT_EQ(windowStills.size(), (c.events.size() >= 2 ? 2 : 1) + rendered);
        if (windowStills.size() == 2) {
            EXPECT_TRUE(windowStills[1].configuration.ignoreShadowsSingleWindow);
            // 800 points at scale 2; a margin for the shadow would add to this width.
            EXPECT_EQ(windowStills[1].configuration.width, 2 * 800);
        }
        events.clear();
    }
}

TEST_F(ProxyCaptureResultTest, RecaptureErrorEndsTheRunWithItsDescription)
{
    front.state().alpha = 0.5;
    const auto slot = start(request(front));
    scheduler.advance(0.011); // the first capture is in
    // Set only now because an error on the first capture would end the run as screenshotError,
    // without a recapture.
    capture.failNext(Platform::CaptureError::windowNotFound);
    scheduler.runUntilIdle();
    EXPECT_EQ(**slot, Outcome::captureFailed(Reason::shadowMeasurementFailed));
    EXPECT_EQ(detail(events.last(), "detail"),
              QStringLiteral("retry_error: ") + Platform::description(Platform::CaptureError::windowNotFound));
}

// Counts the call and then waits at the gate. The coroutine keeps copies of the two pointers, so
// the gate and the counter must outlive the wait, but the lambda that called it need not.
QCoro::Task<> hold(Completion<> *gate, int *calls)
{
    ++*calls;
    co_await *gate;
}

TEST_F(ProxyCaptureResultTest, PresentationHookAndTargetRunOnceAfterASuccessfulCapture)
{
    Completion<> gate;
    int hooks = 0;
    int resolved = 0;
    auto callbacks = committing(front.windowNumber());
    callbacks.prepareToPresent = [&] { return hold(&gate, &hooks); };
    callbacks.resolvePreparedTarget = [&]() -> std::optional<WindowProxyPreparedTarget> {
        ++resolved;
        return WindowProxyPreparedTarget{{0, 0, 100, 100}, displayID()};
    };

    auto slot = std::make_shared<std::optional<Outcome>>();
    into(controller->animate(request(front), callbacks), slot);
    scheduler.runUntilIdle();
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(resolved, 0); // not before the hook returns
    gate.resolve();
    scheduler.runUntilIdle();
    EXPECT_EQ(**slot, Outcome::completed());
    EXPECT_EQ(resolved, 1);

    // A newer run while the hook is pending: the older one ends cancelled without an event.
    Completion<> second;
    // A fresh gate is needed, as the first one is already resolved and would let the hook through
    // at once.
    callbacks.prepareToPresent = [&] { return hold(&second, &hooks); };
    auto older = std::make_shared<std::optional<Outcome>>();
    into(controller->animate(request(front), callbacks), older);
    scheduler.runUntilIdle();
    events.clear();
    callbacks.prepareToPresent = {};
    const auto newer = start(request(back));
    // The hook returns only after the newer run has taken over. The older run must notice this
    // before it resolves its target, so the count stays at 1.
    second.resolve();
    scheduler.runUntilIdle();
    EXPECT_EQ(**older, Outcome::cancelled());
    EXPECT_EQ(resolved, 1);
    ASSERT_TRUE(newer->has_value());
    for (const auto &event : events)
        EXPECT_NE(detail(event, "window_id"), QString::number(front.windowNumber())) << event.name.toStdString();
}

} // namespace
