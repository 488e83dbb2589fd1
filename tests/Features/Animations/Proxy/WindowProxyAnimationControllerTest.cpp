/*
 * Runs the proxy animation controller against a simulated desktop, screen capture and clock, and
 * checks its outcome together with the events it reports. A request is first admitted or rejected,
 * then a window listing is loaded, stills are captured within a time budget, and the proxy is
 * staged and moved. The tests use `run` when only the outcome matters, and `start` when something
 * must happen while the run is pending; its slot stays empty until the run ends. Probe reaches
 * into the controller to set the learned time, start a competing capture or install a session.
 * Warm status, the cached listing and the generation are shared between runs, so many tests reset
 * or set them first.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Reason = WindowAnimationFailureReason;
using Outcome = WindowProxyAnimationOutcome;

TEST_F(ProxyControllerTest, AdmissionChecksInOrder)
{
    const auto base = request(front);
    // Changes a copy, so a case differs from the valid base request only in the field it names.
    const auto with = [&](auto change) {
        auto changed = base;
        change(changed);
        return changed;
    };
    struct Case {
        const char *name;
        WindowProxyAnimationRequest request;
        bool granted;
        bool reduceMotion;
        bool hasDisplay;
        std::optional<Reason> expected;
    };
    // 0.06 s is the shortest duration allowed, and -0.0 passes as it is not below zero. Cases with
    // two faults fix the order: denied recording is reported before reduce motion, and a missing
    // window id before a missing display.
    const Case cases[] = {
        {"0.06 s", with([](auto &r) { r.duration = 0.06; }), true, false, true, std::nullopt},
        {"NaN", with([](auto &r) { r.duration = std::nan(""); }), true, false, true, Reason::invalidRequest},
        {"infinite", with([](auto &r) { r.duration = INFINITY; }), true, false, true, Reason::invalidRequest},
        {"0.059 s", with([](auto &r) { r.duration = 0.059; }), true, false, true, Reason::invalidRequest},
        {"padding -0", with([](auto &r) { r.backdropPadding = -0.0; }), true, false, true, std::nullopt},
        {"padding -1", with([](auto &r) { r.backdropPadding = -1; }), true, false, true, Reason::invalidRequest},
        {"padding infinite", with([](auto &r) { r.backdropPadding = INFINITY; }), true, false, true,
         Reason::invalidRequest},
        {"denied and reduce motion", base, false, true, true, Reason::screenRecordingDenied},
        {"reduce motion", base, true, true, true, Reason::reduceMotion},
        {"id 0 without display", with([](auto &r) { r.windowID = 0; }), true, false, false,
         Reason::missingWindowIdentity},
        {"no display", base, true, false, false, Reason::displayUnavailable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The check takes its whole state as arguments, so the cases need no running controller.
        EXPECT_EQ(Controller::requestRejection(c.request, c.granted, c.reduceMotion, c.hasDisplay), c.expected);
    }
}

TEST_F(ProxyControllerTest, RejectedRequestReportsOnceWithoutPreparationDetails)
{
    reduceMotion = true;
    const auto rejected = request(front);
    EXPECT_EQ(run(rejected), Outcome::unavailable(Reason::reduceMotion));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("proxy_preparation_failed"));
    EXPECT_EQ(events[0].details.value(QStringLiteral("reason")), QStringLiteral("reduce_motion"));
    // A rejected request never began preparing, so there is no elapsed time to report, and no
    // listing was asked for either.
    EXPECT_FALSE(events[0].details.contains(QStringLiteral("elapsed_ms")));
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(controller->timings(rejected.transition)); // nothing measured before admission
    EXPECT_EQ(calls(SimCaptureCall::Kind::listing), 0);
}

TEST_F(ProxyControllerTest, AdmittedRunCapturesStagesAndMoves)
{
    auto admitted = request(front);
    // Dating the request 5 ms back gives the preflight time a known value, checked below as 0.005
    // s.
    admitted.requestedAt = scheduler.now() - 0.005;
    EXPECT_EQ(run(admitted), Outcome::completed());
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].name, QStringLiteral("proxy_preparation_ready"));
    EXPECT_EQ(events[1].name, QStringLiteral("proxy_animation_submitted"));
    const auto &details = events[0].details;
    EXPECT_EQ(details.value(QStringLiteral("initial_deadline_ms")), QStringLiteral("400.0"));
    EXPECT_EQ(details.value(QStringLiteral("elapsed_ms")), QStringLiteral("20.0")); // listing, then the stills
    EXPECT_EQ(details.value(QStringLiteral("application_bundle_id")), QStringLiteral("com.example.editor"));
    // One window still with its shadow margin, one backdrop without the window, then the live
    // render of the window alone at its new size.
    QList<SimCaptureCall> stills;
    for (const auto &call : capture.calls()) {
        if (call.kind == SimCaptureCall::Kind::image)
            stills << call;
    }
    ASSERT_EQ(stills.size(), 3);
    EXPECT_EQ(stills[0].filter.kind, Platform::ContentFilter::Kind::window);
    // Two pixels per point: the 800-point window plus 128 points of margin gives 1856 pixels.
    EXPECT_EQ(stills[0].configuration.width, 2 * (800 + 128));
    EXPECT_EQ(stills[1].filter.excludedWindows, QList<std::uint32_t>{front.windowNumber()});
    EXPECT_EQ(stills[2].filter.kind, Platform::ContentFilter::Kind::window);
    // The live render has no margin: the new width of 600 points gives 1200 pixels.
    EXPECT_EQ(stills[2].configuration.width, 2 * 600);
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(controller->hasInFlightCapture());
    const auto timings = controller->timings(admitted.transition);
    ASSERT_TRUE(timings && timings->preflight);
    EXPECT_NEAR(*timings->preflight, 0.005, 1e-9);
    ASSERT_TRUE(controller->recentPreparationDuration());
    // The learned time equals the 20 ms reported in the ready event. The 5 ms of preflight is not
    // part of it.
    EXPECT_NEAR(*controller->recentPreparationDuration(), 0.02, 1e-9);
}

TEST_F(ProxyControllerTest, BudgetFollowsWarmStatusAndTheLearnedTime)
{
    struct Case {
        const char *name;
        bool warmed;
        std::optional<double> recent;
        const char *deadline;
    };
    // A window never captured gets 400 ms whatever was learned. For a warmed one the learned time
    // counts only within limits: 0.02 s still gets 80 ms, while 0.20 s gets 160 ms, less than it
    // took last time.
    const Case cases[] = {
        {"never captured", false, 0.02, "400.0"},
        {"fast", true, 0.02, "80.0"},
        {"average", true, 0.10, "130.0"},
        {"slow", true, 0.20, "160.0"},
        {"no average", true, std::nullopt, "120.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the controller up again without automatic warm-up, so warm status from an earlier
        // case cannot shorten this budget.
        make(false);
        events.clear();
        if (c.warmed)
            controller->warmup().noteWarmed(front.windowNumber());
        Probe::setRecentPreparationDuration(*controller, c.recent);
        // The outcome is ignored: the first event carries the deadline whether the run succeeds or
        // fails.
        run(request(front));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events[0].details.value(QStringLiteral("initial_deadline_ms")), QLatin1String(c.deadline));
    }
}

// A window number the platform hands to a new window once the old one is gone (X reuses a closed
// client's ids): the old window's catalog entry and warm status must not answer for the new one.
TEST_F(ProxyControllerTest, ANumberTakenOverByANewWindowIsCapturedAsAFirstWindow)
{
    struct Case {
        const char *name;
        bool quits; // the old window's process quits, else only the window closes
        bool requestNamesOwner;
    };
    // In the first case the request names no owner, but the old process is gone. In the second the
    // old process lives on and only the owner named in the request differs.
    const Case cases[] = {{"its process quit", true, false}, {"its window closed", false, true}};
    int bundle = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(true);
        SimApplication &before = desktop.addApplication(QStringLiteral("com.example.before%1").arg(++bundle));
        SimWindow &old = before.addWindow({.title = QStringLiteral("Old"), .frame = {100, 100, 800, 600}});
        auto first = request(old);
        first.ownerProcessIdentifier = before.processIdentifier();
        ASSERT_EQ(run(first), Outcome::completed());
        // Without a warmed old window the long budget below would prove nothing.
        ASSERT_TRUE(controller->warmup().isWarmed(old.windowNumber()));

        if (c.quits)
            before.terminate();
        else
            old.close();
        SimApplication &after = desktop.addApplication(QStringLiteral("com.example.after%1").arg(bundle));
        // The new window takes the old number but has another frame, so a still taken from the old
        // catalog entry would show in the frame check.
        SimWindow &taker = after.addWindow(
            {.title = QStringLiteral("New"), .frame = {500, 200, 400, 300}, .windowNumber = old.windowNumber()});
        auto second = request(taker);
        second.ownerProcessIdentifier = c.requestNamesOwner ? std::optional(after.processIdentifier()) : std::nullopt;
        events.clear();
        // The capture log keeps growing, so the search below starts where the second run's calls
        // begin.
        const auto stillsBefore = capture.calls().size();
        EXPECT_EQ(run(second), Outcome::completed());

        // The long first-capture budget, and a still of the new window where it is.
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events[0].details.value(QStringLiteral("initial_deadline_ms")), QStringLiteral("400.0"));
        std::optional<SimCaptureCall> still;
        for (auto i = stillsBefore; i < capture.calls().size() && !still; ++i) {
            if (capture.calls()[i].kind == SimCaptureCall::Kind::image)
                still = capture.calls()[i];
        }
        ASSERT_TRUE(still);
        EXPECT_EQ(still->filter.window.frame, second.startFrameAccessibility);
        EXPECT_EQ(still->filter.window.ownerProcessIdentifier, after.processIdentifier());
        // Asked with the owner, so warm status left by the old process would not satisfy it.
        EXPECT_TRUE(controller->warmup().isWarmed(taker.windowNumber(), after.processIdentifier()));
    }
}

// The budget is fixed when the run starts, but the average is read again when it ends. The run is
// cut off at 0.16 s, and a quarter of the difference is added to the newer average: 0.1 + 0.25 *
// 0.06 = 0.115 s.
TEST_F(ProxyControllerTest, SlowPreparationMovesTheAverageByItsCappedTime)
{
    // An unwarmed window would get the 400 ms budget, and the 0.3 s listing would then arrive in
    // time.
    controller->warmup().noteWarmed(front.windowNumber());
    Probe::setRecentPreparationDuration(*controller, 0.2); // a budget of 0.16 s
    capture.setLatency(0.3);
    const auto slot = start(request(front));
    Probe::setRecentPreparationDuration(*controller, 0.1); // learned meanwhile
    scheduler.runUntilIdle();
    EXPECT_EQ(**slot, Outcome::captureFailed(Reason::catalogTimeout));
    ASSERT_TRUE(controller->recentPreparationDuration());
    EXPECT_NEAR(*controller->recentPreparationDuration(), 0.1 + 0.25 * (0.16 - 0.1), 1e-9);
}

TEST_F(ProxyControllerTest, CatalogFailuresEndTheRun)
{
    // Longer than the 400 ms first-capture budget, so the run ends at the deadline and reports
    // 400.0 ms elapsed, not 500.
    capture.setLatency(0.5);
    EXPECT_EQ(run(request(front)), Outcome::captureFailed(Reason::catalogTimeout));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].details.value(QStringLiteral("reason")), QStringLiteral("catalog_timeout"));
    EXPECT_EQ(events[0].details.value(QStringLiteral("elapsed_ms")), QStringLiteral("400.0"));

    events.clear();
    capture.setLatency(0.01);
    // Empties the cache so the next run has to list the windows, and that listing is the call that
    // failNext makes fail.
    controller->catalog().resetShareableContentCache(std::nullopt, false);
    capture.failNext(Platform::CaptureError::failed);
    EXPECT_EQ(run(request(front)), Outcome::captureFailed(Reason::catalogError));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].details.value(QStringLiteral("detail")), Platform::description(Platform::CaptureError::failed));
    EXPECT_TRUE(events[0].details.contains(QStringLiteral("error_domain")));
    EXPECT_EQ(events[0].details.value(QStringLiteral("error_code")),
              QString::number(int(Platform::CaptureError::failed)));
    EXPECT_FALSE(access.cached()); // asked again at the next admission
}

TEST_F(ProxyControllerTest, MissingWindowIsLookedForInOneFreshListing)
{
    struct Case {
        const char *name;
        bool listedAfterReload;
        std::optional<Platform::CaptureError> reloadError;
        double reloadLatency;
        Outcome expected;
    };
    // The late reload takes 0.5 s, more than the 400 ms budget. Its reasons differ from those of a
    // first listing that fails or times out.
    const Case cases[] = {
        {"found after the reload", true, std::nullopt, 0.01, Outcome::completed()},
        {"missing from both", false, std::nullopt, 0.01, Outcome::unavailable(Reason::windowNotInCatalog)},
        {"reload fails", true, Platform::CaptureError::failed, 0.01,
         Outcome::captureFailed(Reason::catalogRefreshError)},
        {"reload late", true, std::nullopt, 0.5, Outcome::captureFailed(Reason::catalogRefreshTimeout)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(false);
        // A completed run moves the window, so its frame is put back before the next case.
        front.setFrame({100, 100, 800, 600});
        events.clear();
        capture.setLatency(0.01);
        // Fills the cache with a listing that lacks the window. The run starts from that cache and
        // has to reload to find it.
        capture.setUnlisted(front.windowNumber());
        std::optional<WindowProxyCaptureCatalog::ContentResult> cached;
        into(controller->catalog().loadShareableContent(false), &cached);
        scheduler.runUntilIdle();
        // Set only after the cached load has finished, so visibility, latency and error affect the
        // reload alone.
        capture.setUnlisted(front.windowNumber(), !c.listedAfterReload);
        capture.setLatency(c.reloadLatency);
        if (c.reloadError)
            capture.failNext(*c.reloadError);
        const int before = calls(SimCaptureCall::Kind::listing);
        EXPECT_EQ(run(request(front)), c.expected);
        // A committed write lists the windows again later.
        EXPECT_EQ(calls(SimCaptureCall::Kind::listing) - before, c.expected == Outcome::completed() ? 2 : 1);
        ASSERT_FALSE(events.isEmpty());
        if (const auto reason = c.expected.failureReason())
            EXPECT_EQ(events.last().details.value(QStringLiteral("reason")), rawValue(*reason));
        else
            EXPECT_EQ(events.last().name, QStringLiteral("proxy_animation_submitted"));
    }
    // Lists the window again, as the last cases may have left it hidden.
    capture.setUnlisted(front.windowNumber(), false);
}

TEST_F(ProxyControllerTest, StaleCaptureIsCancelledWithContentionAndTheRunGoesOn)
{
    // The closed gate holds the other window's capture open, so it is still in flight when the run
    // begins.
    capture.closeGate();
    const auto filter = Platform::ContentFilter::desktopIndependentWindow({.windowID = back.windowNumber()}, 2);
    // Started before the run, which is what makes it stale: the run cancels it and goes on. A
    // capture started later is left alone and blocks the run instead, as the next test shows.
    const auto stale = Probe::startCapture(*controller, filter, {});
    ASSERT_TRUE(stale);
    const auto slot = start(request(front));
    capture.openGate();
    scheduler.runUntilIdle();
    EXPECT_EQ(**slot, Outcome::completed());
    ASSERT_EQ(events.size(), 3); // contention, ready, submitted
    EXPECT_EQ(events[0].name, QStringLiteral("proxy_preparation_contention"));
    EXPECT_EQ(events[0].details.value(QStringLiteral("reason")), QStringLiteral("capture_contention"));
    EXPECT_EQ(events[0].details.value(QStringLiteral("detail")), QStringLiteral("cancelled_stale_capture"));
    EXPECT_TRUE(stale->second.isCancelled());
}

TEST_F(ProxyControllerTest, CaptureStartedDuringTheCatalogLoadRefusesTheRunsCapture)
{
    // The run's listing is already under way, so closing the gate afterwards holds only the
    // competing capture.
    const auto slot = start(request(front));
    const auto filter = Platform::ContentFilter::desktopIndependentWindow({.windowID = back.windowNumber()}, 2);
    capture.closeGate();
    ASSERT_TRUE(Probe::startCapture(*controller, filter, {}));
    scheduler.advance(0.011); // the listing was admitted before the gate closed
    EXPECT_EQ(**slot, Outcome::captureFailed(Reason::captureStartRejected));
    // Lets the held capture finish so that nothing is pending when the test ends.
    capture.openGate();
    scheduler.runUntilIdle();
}

TEST_F(ProxyControllerTest, CancelledTaskEndsWithoutAnEvent)
{
    std::stop_source stop;
    const auto slot = start(request(front), stop.get_token());
    // The run is waiting for its listing here. It ends as cancelled, which is not reported as a
    // failure.
    stop.request_stop();
    scheduler.runUntilIdle();
    EXPECT_EQ(**slot, Outcome::cancelled());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(controller->isActive());

    std::stop_source before;
    before.request_stop();
    const auto generation = controller->generation();
    // A token stopped beforehand gives an outcome at once, without advancing the clock, and the
    // generation stays as it was, so such a call cannot make a running animation stale.
    EXPECT_EQ(**start(request(front), before.get_token()), Outcome::cancelled());
    EXPECT_EQ(controller->generation(), generation); // nothing changed
}

// A superseded run must clean up only after itself. The installed session carries the generation
// of the second run, so the first may not close it when it finds itself outdated, while the end of
// the second does.
TEST_F(ProxyControllerTest, BackToBackRunsLeaveTheNewerStageAlone)
{
    const auto first = start(request(front));
    const auto second = start(request(front));
    const auto session = std::make_shared<Controller::AnimationSession>();
    // Read after both starts, so it is the second run's generation.
    session->generation = controller->generation();
    Probe::installSession(*controller, session);
    scheduler.advance(0.011); // both have their listing; the first sees it is stale
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(**first, Outcome::cancelled());
    EXPECT_FALSE(session->isClosed);
    EXPECT_EQ(controller->operationGeneration(), session->generation);
    EXPECT_TRUE(events.isEmpty());
    scheduler.runUntilIdle();
    EXPECT_EQ(**second, Outcome::completed());
    EXPECT_TRUE(session->isClosed);
}

TEST_F(ProxyControllerTest, DisplayAndSpaceChangesEndTheRunAndReloadTheCatalog)
{
    struct Case {
        const char *name;
        bool display;
        double reloadAfter;
        std::size_t idlePanelsLeft;
    };
    // A display change drops the idle panels kept for that display, while a Space change keeps
    // them and reloads sooner.
    const Case cases[] = {{"display", true, 0.1, 0}, {"Space", false, 0.05, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make(true);
        // Lets the automatic warm-up finish first, so that its listing is not mistaken for the
        // reload tested below.
        scheduler.runUntilIdle();
        events.clear();
        controller->warmup().noteWarmed(front.windowNumber());
        auto &panels = controller->stagePanels();
        // Clears panels left by the warm-up, so exactly one idle panel is in the pool before the
        // change.
        panels.removeAll();
        const auto panel = panels.panel(displayID(), WindowProxyStageRole::visual, {0, 0, 100, 100});
        panels.recycle(panel, displayID(), WindowProxyStageRole::visual);
        const WindowProxyStagePanels::Pool::Key key{displayID(), WindowProxyStageRole::visual};
        ASSERT_EQ(panels.pool().idleCount(key), 1u);

        // With the cache empty the run must wait for a listing, so the change arrives while that
        // listing is in flight.
        controller->catalog().resetShareableContentCache(std::nullopt, false);
        const auto slot = start(request(front));
        const auto session = std::make_shared<Controller::AnimationSession>();
        session->generation = controller->generation();
        Probe::installSession(*controller, session);
        if (c.display)
            emit desktop.workspace().screensChanged();
        else
            emit desktop.workspace().activeSpaceChanged();
        // These checks run before the clock moves: the signal itself closes the session, ends the
        // run, forgets the warm windows and schedules the reload.
        EXPECT_TRUE(session->isClosed);
        EXPECT_FALSE(controller->isActive());
        EXPECT_EQ(panels.pool().idleCount(key), c.idlePanelsLeft);
        EXPECT_TRUE(controller->warmup().warmedWindowIDs().isEmpty());
        EXPECT_TRUE(controller->catalog().loadIsDelayedPrewarm());
        scheduler.advance(0.02);
        EXPECT_EQ(**slot, Outcome::cancelled());
        EXPECT_TRUE(events.isEmpty());
        // The interrupted run's listing leaves nothing in the cache, as it may describe the
        // desktop before the change.
        EXPECT_FALSE(controller->catalog().cachedShareableContent());
        // The delay and the new listing together fit into 0.12 s after a display change and 0.07 s
        // after a Space change.
        scheduler.advance(c.reloadAfter);
        EXPECT_TRUE(controller->catalog().cachedShareableContent());
        scheduler.runUntilIdle();
    }
}

// Without automatic warm-up nothing is listed until a request comes, and the panel pool stays off.
// With it the catalog fills without any request.
TEST_F(ProxyControllerTest, NoPrewarmWithoutAutomaticWarmup)
{
    make(false);
    scheduler.runUntilIdle();
    EXPECT_EQ(calls(SimCaptureCall::Kind::listing), 0);
    EXPECT_FALSE(controller->stagePanels().isEnabled());
    make(true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(controller->catalog().cachedShareableContent());
}

} // namespace
