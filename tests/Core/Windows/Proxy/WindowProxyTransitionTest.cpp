#include "Core/Windows/Proxy/WindowProxyTransitionFixture.h"

#include "Core/Windows/WindowManagerServiceProbe.h"
#include "Features/Animations/Proxy/ProxyControllerFixture.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Shared/Completion.h"

using namespace Vorazar;
using Animation = WindowTransitionAnimationOutcome;
using CommitResult = WindowProxyAnimationCommitResult;
using ProxyOutcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

namespace {

class WindowProxyTransitionTest : public Testing::WindowProxyTransitionFixture {
protected:
    // A run whose one commit writes `frame` from where the window is; the answer lands in
    // `commits`.
    void commitScript(std::function<Rect(const WindowProxyAnimationRequest &)> frame)
    {
        driver->script = [this, frame](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                                       std::stop_token) -> QCoro::Task<ProxyOutcome> {
            auto presenting = callbacks.prepareToPresent();
            co_await presenting;
            auto committing = callbacks.commitTarget(request.startFrameAccessibility, frame(request));
            const CommitResult result = co_await committing;
            commits << result;
            co_return result == CommitResult::committed ? ProxyOutcome::completed()
                                                        : ProxyOutcome::commitFailed(Reason::commitWriteFailed);
        };
    }

    QList<CommitResult> commits;
    const Rect start{100, 100, 800, 600};
    const Rect target{400, 150, 700, 500};
};

// A layout shortcut with capture available takes the proxy path: the window is written under a
// cover published once, the report says compositor/placed with the controller's timings, and
// "transition_completed" carries its nine details.
TEST_F(WindowProxyTransitionTest, AShortcutMovesTheWindowUnderThePublishedCover)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService();
    const Rect leftHalf = layoutFrame(WindowAction::leftHalf, start);
    gate->covered = false;
    QList<Rect> framesWhenPublished;
    gate->onPublish = [&](Rect, Rect) { framesWhenPublished << window.frame(); };
    const WindowProxyAnimationTimings timings{0.12, 0.01, 0.02, 0.05, 0.03, 0.02};
    driver->script = [&](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                         std::stop_token) -> QCoro::Task<ProxyOutcome> {
        Testing::WindowProxyAnimationControllerProbe::recordTimings(controller(), request, timings);
        auto running = commitOnce(request, callbacks);
        co_return co_await running;
    };

    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();

    ASSERT_EQ(driver->requests.size(), 1);
    const WindowProxyAnimationRequest &sent = driver->requests[0];
    EXPECT_EQ(sent.windowID, window.windowNumber());
    EXPECT_EQ(sent.backdropPadding, 64);
    EXPECT_EQ(sent.startFrameAccessibility, start);
    EXPECT_EQ(sent.targetFrameAccessibility, leftHalf);
    EXPECT_EQ(window.frame(), leftHalf);
    EXPECT_EQ(gate->publications, 1);
    EXPECT_EQ(framesWhenPublished, QList<Rect>{start});
    EXPECT_FALSE(controller().stagePanels().hasOpenStage());

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
    EXPECT_EQ(reports[0].animation, Animation::compositor());
    EXPECT_EQ(reports[0].finalFrameVerified, true);
    EXPECT_EQ(reports[0].timings.preparation, timings.preparation);
    EXPECT_EQ(reports[0].timings.animationSubmission, timings.animationSubmission);
    EXPECT_EQ(reports[0].timings.phases,
              WindowTransitionPhases::make(timings.preflight, timings.capture, timings.stage, timings.presentation));

    const auto completed = eventsNamed(QStringLiteral("transition_completed"));
    ASSERT_EQ(completed.size(), 1);
    const QMap<QString, QString> expected = {
        {"transition_id", uuidText(reports[0].transition.id)},
        {"requested_target_frame", IssueDemoEvent::describe(leftHalf)},
        {"target_constrained", "false"},
        {"initial_outcome", toString(ProxyOutcome::completed())},
        {"restaged_outcome", "none"},
        {"succeeded", "true"},
        {"transition", "compositor"},
        {"target_frame", IssueDemoEvent::describe(leftHalf)},
        {"observed_frame", IssueDemoEvent::describe(leftHalf)},
    };
    EXPECT_EQ(completed[0].details, expected);
    EXPECT_FALSE(s.isFrameAnimationActive());
}

// What one commit writes and answers, by the frames and the stage.
TEST_F(WindowProxyTransitionTest, TheCommitWritesInTheOrderTheStageCovers)
{
    struct Case {
        const char *name;
        Rect frame;
        QList<Rect> uncovered;
        QStringList writes;
        CommitResult result;
    };
    const QList<Case> cases = {
        // Nothing changes: nothing is written, and the commit stands.
        {"equal frames", start, {}, {}, CommitResult::committed},
        {"position only", {300, 120, 800, 600}, {}, {"AXPosition"}, CommitResult::committed},
        {"size only", {100, 100, 600, 400}, {}, {"AXSize", "AXPosition"}, CommitResult::committed},
        // The target origin with the old size would reach an uncovered display: size first.
        {"size first", {700, 100, 400, 600}, {{1400, 0, 800, 900}}, {"AXSize", "AXPosition"}, CommitResult::committed},
        // Neither intermediate frame stays off the uncovered display.
        {"no order", {700, 100, 900, 600}, {{1000, 0, 800, 900}}, {}, CommitResult::failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimWindow &window =
            addApplication(QString::fromLatin1(c.name).replace(' ', '-')).addWindow({.title = "Doc", .frame = start});
        WindowManagerService &s = proxyService();
        gate->uncovered = c.uncovered;
        commits.clear();
        const qsizetype before = desktop.accessibilityLog().size();
        commitScript([&](const WindowProxyAnimationRequest &) { return c.frame; });
        s.transitionFrame(request(window, target));
        scheduler.runUntilIdle();

        ASSERT_EQ(commits.size(), 1);
        EXPECT_EQ(commits[0], c.result);
        QStringList writes;
        const QList<SimCallRecord> log = desktop.accessibilityLog();
        for (qsizetype i = before; i < log.size(); ++i) {
            const SimCallRecord &call = log[i];
            if (call.call == SimCall::write && call.element == window.handle())
                writes << call.attributes;
        }
        // A failed commit falls back to the sampled animation, which writes on its own.
        if (c.result == CommitResult::committed) {
            EXPECT_EQ(writes, c.writes);
        }
        EXPECT_EQ(gate->publications, 0);
        EXPECT_TRUE(eventsNamed(QStringLiteral("proxy_commit_failed")).isEmpty());
    }
}

// An incomplete write is tried once more after 1 ms; twice incomplete fails with the event.
TEST_F(WindowProxyTransitionTest, AnIncompleteWriteIsRetriedOnce)
{
    const Rect moved{300, 120, 700, 500};
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService();
    window.addFault({SimCall::write, QStringLiteral("AXPosition"), Platform::AXError::cannotComplete, 2});
    commitScript([&](const WindowProxyAnimationRequest &) { return moved; });
    s.transitionFrame(request(window, target));
    scheduler.runUntilIdle();

    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits[0], CommitResult::failed);
    const auto failed = eventsNamed(QStringLiteral("proxy_commit_failed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].details.value(QStringLiteral("ax_error")), QStringLiteral("-25204"));
    EXPECT_EQ(failed[0].details.value(QStringLiteral("reason")), QStringLiteral("commit_write_failed"));
    EXPECT_EQ(failed[0].details.value(QStringLiteral("start_frame")), IssueDemoEvent::describe(start));
    EXPECT_EQ(failed[0].details.value(QStringLiteral("target_frame")), IssueDemoEvent::describe(moved));
    EXPECT_EQ(failed[0].details.keys().size(), 7);
}

// A retry that lands leaves no failure behind: a commit stopped later by the master switch
// fails without an event, and the run then ends as one no longer current would.
TEST_F(WindowProxyTransitionTest, ARetryThatLandedIsNoFailure)
{
    SimWindow &window = addApplication("viewer").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService();
    window.addFault({SimCall::write, QStringLiteral("AXSize"), Platform::AXError::cannotComplete, 1});
    commitScript([&](const WindowProxyAnimationRequest &) { return Rect{300, 120, 700, 500}; });
    s.transitionFrame(request(window, target));
    // Once the retried size landed, the switch goes off before the position is written.
    int sizeWrites = 0;
    while (sizeWrites < 2 && scheduler.advanceToNextEvent()) {
        sizeWrites = 0;
        for (const SimCallRecord &call : desktop.accessibilityLog())
            sizeWrites += call.call == SimCall::write && call.element == window.handle()
                && call.attributes == QStringList{"AXSize"};
    }
    ASSERT_EQ(sizeWrites, 2);
    preferences.masterEnabled = false;
    scheduler.runUntilIdle();

    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits[0], CommitResult::failed);
    EXPECT_TRUE(eventsNamed(QStringLiteral("proxy_commit_failed")).isEmpty());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::cancelled);
    EXPECT_EQ(reports[0].animation, Animation::cancelled());
    EXPECT_FALSE(s.isFrameAnimationActive());
}

// A stage that does not cover the move publishes more coverage once; when it still does not
// cover, the commit answers sourceChanged without a second publication.
TEST_F(WindowProxyTransitionTest, CoverageIsPublishedOnce)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService();
    gate->covered = false;
    gate->coveredAfterPublication = false;
    commitScript([&](const WindowProxyAnimationRequest &r) { return r.targetFrameAccessibility; });
    s.transitionFrame(request(window, target));
    scheduler.runUntilIdle();

    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits[0], CommitResult::sourceChanged);
    EXPECT_EQ(gate->publications, 1);

    // A window within 4 points of where the controller expects it is still the commit's to
    // write; one that someone else moved further is not.
    gate->covered = true;
    int offset = 0;
    driver->script = [&](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                         std::stop_token) -> QCoro::Task<ProxyOutcome> {
        const Rect from = request.startFrameAccessibility;
        window.setFrame({from.origin.x + offset, from.origin.y, from.size.width, from.size.height});
        auto committing = callbacks.commitTarget(from, request.targetFrameAccessibility);
        commits << co_await committing;
        co_return ProxyOutcome::completed();
    };
    for (const auto &[moved, result] :
         {std::pair(3, CommitResult::committed), std::pair(5, CommitResult::sourceChanged)}) {
        SCOPED_TRACE(moved);
        commits.clear();
        offset = moved;
        const Rect from = window.frame();
        s.transitionFrame(request(window, {from.origin.x, from.origin.y + 20, 600, 400}));
        scheduler.runUntilIdle();
        ASSERT_EQ(commits.size(), 1);
        EXPECT_EQ(commits[0], result);
    }
}

} // namespace

namespace {

// A second placement of a window whose proxy is still moving, with the real controller.
class WindowProxyRetargetTransitionTest : public Testing::WindowProxyTransitionFixture {
protected:
    const Rect start{100, 100, 800, 600};

    // Runs until the first motion was submitted, then a little further.
    void untilSubmitted(double further)
    {
        for (int step = 0; step < 5000 && eventsNamed(QStringLiteral("proxy_animation_submitted")).isEmpty(); ++step)
            scheduler.advance(0.001);
        scheduler.advance(further);
    }
};

TEST_F(WindowProxyRetargetTransitionTest, SecondPlacementDuringTheGlideTurnsTheImageRound)
{
    preferences.windowAnimationDuration = 0.45;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService(false);
    scheduler.runUntilIdle();

    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    untilSubmitted(0.05);
    ASSERT_EQ(eventsNamed(QStringLiteral("proxy_animation_submitted")).size(), 1);
    const auto session = controller().activeSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    // The same stage moves on in the same turn.
    const auto submitted = eventsNamed(QStringLiteral("proxy_animation_submitted"));
    ASSERT_EQ(submitted.size(), 2);
    EXPECT_EQ(submitted[1].details.value(QStringLiteral("detail")), QStringLiteral("retarget"));
    EXPECT_EQ(controller().activeSession(), session);
    scheduler.runUntilIdle();

    const Rect rightHalf = layoutFrame(WindowAction::rightHalf, start);
    EXPECT_EQ(window.frame(), rightHalf);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].animation, Animation::compositor());
    EXPECT_EQ(reports[1].placement, WindowPlacementOutcome::placed);
    EXPECT_EQ(eventsNamed(QStringLiteral("proxy_preparation_ready")).size(), 1);
    EXPECT_FALSE(controller().isActive());
}

// A hand-off that already faded out leaves nothing to carry on: the next placement starts from
// where the window is listed.
TEST_F(WindowProxyRetargetTransitionTest, FinishedHandoffIsNotContinued)
{
    preferences.windowAnimationDuration = 0.45;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService(false);
    scheduler.runUntilIdle();
    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    untilSubmitted(0.05);
    const auto session = controller().activeSession();
    ASSERT_TRUE(session);
    session->rootLayer->removeAnimation(WindowProxyAnimationController::handoffAnimationKey);
    session->host->begin();
    session->host->setDisableActions(true);
    session->rootLayer->update([](LayerProperties &p) { p.opacity = 0; });
    session->host->commit();
    session->pendingCommitCoverage.clear();

    EXPECT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    EXPECT_TRUE(session->isClosed);
    scheduler.runUntilIdle();
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::rightHalf, start));
    for (const auto &event : eventsNamed(QStringLiteral("proxy_animation_submitted")))
        EXPECT_NE(event.details.value(QStringLiteral("detail")), QStringLiteral("retarget"));
}

} // namespace

namespace {

// A retarget whose stage cannot be shown gives its target up; the run picks the window up again
// from where it settled with a fresh proxy.
TEST_F(WindowProxyRetargetTransitionTest, RetargetThatGivesUpIsRestagedFromWhereTheWindowSettled)
{
    preferences.windowAnimationDuration = 0.45;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService(false);
    scheduler.runUntilIdle();
    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    untilSubmitted(0.05);
    EXPECT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    overlays.setPaintingStalled(true);
    // Long enough for the continued stage to give its target up.
    scheduler.advance(0.5);
    overlays.setPaintingStalled(false);
    scheduler.runUntilIdle();

    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::rightHalf, start));
    const auto completed = eventsNamed(QStringLiteral("transition_completed"));
    ASSERT_FALSE(completed.isEmpty());
    EXPECT_EQ(completed.last().details.value(QStringLiteral("initial_outcome")),
              toString(ProxyOutcome::unavailable(Reason::stageUnavailable)));
    EXPECT_EQ(completed.last().details.value(QStringLiteral("restaged_outcome")), toString(ProxyOutcome::completed()));
    EXPECT_EQ(reports.last().animation, Animation::compositor());
    EXPECT_EQ(eventsNamed(QStringLiteral("proxy_preparation_ready")).size(), 2);
}

} // namespace
