/*
 * Follows a window transition from the request to its report. transitionFrame picks a way to move
 * the window, records the choice as a transition_selected event and returns a submission at once;
 * the rest happens when the scheduler runs and ends in a report. The tests compare these stages,
 * since the recorded candidate, the submission and the final animation can each tell a different
 * part of the story. The events and reports they read are collected by the base fixture.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/WindowManagerServiceProbe.h"
#include "Core/Windows/Proxy/WindowProxyTransitionFixture.h"

#include "Platform/Sim/SimWorkspace.h"

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;
using Animation = WindowTransitionAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using Submission = WindowManagerService::FrameTransitionSubmission;

namespace {

class WindowTransitionChoiceTest : public Testing::WindowTransitionFixture {
protected:
    // The defaults allow accessibility but not screen recording, which is why a case with no facts
    // of its own records screen_recording_denied.
    struct Facts {
        bool accessibility = true;
        bool screenRecording = false;
        bool reduceMotion = false;
    };

    // One service, whose backend answers the facts as they are at each call.
    WindowManagerService &serviceWith(Facts facts)
    {
        // The callables below read this member through the fixture instead of holding a copy, so
        // setting it changes what an existing backend answers.
        m_facts = facts;
        WindowManagerService::Collaborators collaborators;
        // The backend is optional and must hold a value before its callables can be set through
        // it.
        collaborators.interactionBackend = WindowInteractionBackend{};
        collaborators.interactionBackend->accessibilityGranted = [this] { return m_facts.accessibility; };
        collaborators.interactionBackend->screenRecordingGranted = [this] { return m_facts.screenRecording; };
        collaborators.interactionBackend->reduceMotion = [this] { return m_facts.reduceMotion; };
        // Null unless the test has set a driver before it calls this function.
        collaborators.proxyDriver = proxyDriver;
        return service(std::move(collaborators));
    }

    WindowManagerService::FrameTransitionRequest request(SimWindow &window, Rect target)
    {
        // The base class has to be named: this function hides the one it calls and would otherwise
        // call itself.
        WindowManagerService::FrameTransitionRequest r = WindowTransitionFixture::request(window, target);
        // Collects the answers of the immediate write, so a test can check that it was reported
        // once or not at all.
        r.onImmediateCompletion = [this](bool succeeded) { immediateCompletions << succeeded; };
        return r;
    }

    QList<bool> immediateCompletions;
    std::shared_ptr<Testing::ScriptedProxyDriver> proxyDriver;
    Facts m_facts;
    // The two frames differ in position and in size, so an untouched window cannot pass for a
    // placed one.
    const Rect start{100, 100, 800, 600};
    const Rect target{400, 150, 700, 500};
};

// Every way the walk can end: what the chooser answers, what it recorded, and the report the
// transition ends with once its path ran.
TEST_F(WindowTransitionChoiceTest, TheCandidateWalk)
{
    // The submission is checked right after the call, the candidate and the ineligibility in the
    // recorded event, and the last three once the scheduler is idle.
    struct Case {
        const char *name;
        Facts facts;
        bool animations = true;
        WindowTransitionFallbackMode mode = WindowTransitionFallbackMode::sampledAX;
        bool positionSettable = true;
        // Without a value the request gets no native recovery at all, which is different from one
        // that declines.
        std::optional<NativeWindowTilingPlacement> native;
        Submission submission;
        QString candidate;
        QString ineligibility;
        Outcome placement;
        Animation animation;
        bool windowMoved;
    };
    // The candidate is compared as text with its parameters, so a change of the default duration
    // or frame rate shows up here.
    const QString sampled = QStringLiteral("sampledAX(duration: 0.18, framesPerSecond: 30.0)");
    // Several reasons can hold at once, but one is recorded. Screen recording is denied in most
    // cases, yet missing accessibility, disabled animations and reduced motion are named before
    // it. The recorded candidate is the first choice, not always the way it ended: a native
    // recovery that declines stays recorded as native, while the report tells of an immediate
    // write, or of a failure if the frame cannot be set. In the native cases that succeed the
    // window stays put, because the scripted recovery only answers and moves nothing.
    const QList<Case> cases = {
        {"no accessibility",
         {.accessibility = false},
         true,
         WindowTransitionFallbackMode::sampledAX,
         true,
         std::nullopt,
         Submission::refused,
         "blocked",
         "accessibility_denied",
         Outcome::failed,
         Animation::immediate(Reason::accessibilityDenied),
         false},
        {"animations off",
         {},
         false,
         WindowTransitionFallbackMode::sampledAX,
         true,
         std::nullopt,
         Submission::pendingImmediateWrite,
         "immediateAX",
         "animations_disabled",
         Outcome::placed,
         Animation::immediate(Reason::animationsDisabled),
         true},
        {"sampled",
         {},
         true,
         WindowTransitionFallbackMode::sampledAX,
         true,
         std::nullopt,
         Submission::handled,
         sampled,
         "screen_recording_denied",
         Outcome::placed,
         Animation::sampled(Reason::screenRecordingDenied),
         true},
        // Nowhere to present a proxy (no compositing manager): the cause is the desktop's, and the
        // sampled move is no failure.
        {"recording granted, no capture",
         {.screenRecording = true},
         true,
         WindowTransitionFallbackMode::sampledAX,
         true,
         std::nullopt,
         Submission::handled,
         sampled,
         "desktop_without_stage",
         Outcome::placed,
         Animation::sampled(Reason::desktopWithoutStage),
         true},
        {"immediate mode",
         {},
         true,
         WindowTransitionFallbackMode::immediateAX,
         true,
         std::nullopt,
         Submission::pendingImmediateWrite,
         "immediateAX",
         "screen_recording_denied",
         Outcome::placed,
         Animation::immediate(Reason::screenRecordingDenied),
         true},
        {"snap drop on its display",
         {},
         true,
         WindowTransitionFallbackMode::snapDrop,
         true,
         std::nullopt,
         Submission::pendingImmediateWrite,
         "immediateAX",
         "screen_recording_denied",
         Outcome::placed,
         Animation::immediate(Reason::screenRecordingDenied),
         true},
        {"frame not settable",
         {},
         true,
         WindowTransitionFallbackMode::sampledAX,
         false,
         std::nullopt,
         Submission::refused,
         "immediateAX",
         "screen_recording_denied",
         Outcome::failed,
         Animation::immediate(Reason::frameNotSettable),
         false},
        {"native performed",
         {.reduceMotion = true},
         true,
         WindowTransitionFallbackMode::sampledAX,
         true,
         NativeWindowTilingPlacement::performed,
         Submission::handled,
         "native",
         "reduce_motion",
         Outcome::placed,
         Animation::native(),
         false},
        {"native indeterminate",
         {.reduceMotion = true},
         true,
         WindowTransitionFallbackMode::sampledAX,
         true,
         NativeWindowTilingPlacement::indeterminate,
         Submission::handled,
         "native",
         "reduce_motion",
         Outcome::unverified,
         Animation::native(),
         false},
        {"native declined",
         {.reduceMotion = true},
         true,
         WindowTransitionFallbackMode::sampledAX,
         true,
         NativeWindowTilingPlacement::declined,
         Submission::pendingImmediateWrite,
         "native",
         "reduce_motion",
         Outcome::placed,
         Animation::immediate(Reason::reduceMotion),
         true},
        {"native refuses, frame not settable",
         {.reduceMotion = true},
         true,
         WindowTransitionFallbackMode::sampledAX,
         false,
         NativeWindowTilingPlacement::declined,
         Submission::refused,
         "native",
         "reduce_motion",
         Outcome::failed,
         Animation::immediate(Reason::frameNotSettable),
         false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are for one case, so whatever the case before left behind has to go.
        events.clear();
        reports.clear();
        immediateCompletions.clear();
        // Each case gets its own application and window, so a frame changed by one case is not the
        // start of the next.
        SimWindow &window = addApplication(QString::fromLatin1(c.name).replace(' ', '-'))
                                .addWindow({.title = "Doc", .frame = start, .positionSettable = c.positionSettable});
        preferences.windowAnimationsEnabled = c.animations;
        WindowManagerService &s = serviceWith(c.facts);
        auto r = request(window, target);
        r.fallbackMode = c.mode;
        int nativeCalls = 0;
        // The counter is captured by reference and belongs to this round, which is why the
        // scheduler runs until idle before the round ends.
        if (c.native)
            r.nativeRecovery = [&nativeCalls, placement = *c.native] {
                ++nativeCalls;
                return placement;
            };

        EXPECT_EQ(s.transitionFrame(std::move(r)), c.submission);
        const QList<IssueDemoEvent> selected = eventsNamed(QStringLiteral("transition_selected"));
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0].details.value(QStringLiteral("candidate")), c.candidate);
        EXPECT_EQ(selected[0].details.value(QStringLiteral("compositor_ineligibility")), c.ineligibility);
        // Checked before the scheduler runs: the native recovery is asked within transitionFrame
        // itself, and its answer decides the submission.
        EXPECT_EQ(nativeCalls, c.native ? 1 : 0);
        scheduler.runUntilIdle();

        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, c.placement);
        EXPECT_EQ(reports[0].animation, c.animation);
        EXPECT_EQ(window.frame(), c.windowMoved ? target : start);
        // Only a submission that promises an immediate write calls the completion. Handled and
        // refused requests end with their report alone.
        EXPECT_EQ(immediateCompletions.size(), c.submission == Submission::pendingImmediateWrite ? 1 : 0);
        EXPECT_FALSE(s.isFrameAnimationActive());
    }
}

TEST_F(WindowTransitionChoiceTest, TheDecisionIsRecordedWithItsTwelveKeys)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    auto r = request(window, target);
    // Given a value so that the supersedes key has something to show.
    r.transition.supersedes = QUuid::createUuid();
    // Copied now, because the request is moved away before the expected texts are made from it.
    const WindowTransitionIdentifier transition = r.transition;
    s.transitionFrame(std::move(r));

    const QList<IssueDemoEvent> selected = eventsNamed(QStringLiteral("transition_selected"));
    ASSERT_EQ(selected.size(), 1);
    // The whole map is compared, so an extra key fails as well as a missing one. Frames are
    // written with one decimal. The proxy_eligible entry is true although recording is denied, so
    // it is a fact of its own beside compositor_ineligibility. No window number was given, and
    // with recording denied has_window_id stays false; the next test gets true once the proxy can
    // be chosen.
    const QMap<QString, QString> expected = {
        {"transition_id", uuidText(transition.id)},
        {"supersedes", uuidText(*transition.supersedes)},
        {"candidate", "sampledAX(duration: 0.18, framesPerSecond: 30.0)"},
        {"compositor_ineligibility", "screen_recording_denied"},
        {"start_frame", "x=100.0,y=100.0,w=800.0,h=600.0"},
        {"target_frame", "x=400.0,y=150.0,w=700.0,h=500.0"},
        {"same_display", "true"},
        {"screen_recording", "false"},
        {"reduce_motion", "false"},
        {"proxy_eligible", "true"},
        {"has_window_id", "false"},
        {"fallback_mode", "sampledAX"},
    };
    EXPECT_EQ(selected[0].details, expected);
    scheduler.runUntilIdle();
}

// Without a number from the caller, the proxy's window is looked up as placements look it up:
// a window that cannot name its own number is found by its title and frame in the server's list.
TEST_F(WindowTransitionChoiceTest, TheProxyWindowIsLookedUpLikeAPlacementsWindow)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    // Turned off before the transition starts, so the title and the frame are all there is to find
    // the number by.
    desktop.setWindowNumberLookupAvailable(false);
    // The proxy cannot show the window; its fallback places it.
    proxyDriver = std::make_shared<Testing::ScriptedProxyDriver>();
    // Answers without showing anything, which sends the transition on to its fallback. The driver
    // has to be set before serviceWith, which hands it to the service.
    proxyDriver->script = [](WindowProxyAnimationRequest, WindowProxyAnimationCallbacks,
                             std::stop_token) -> QCoro::Task<WindowProxyAnimationOutcome> {
        co_return WindowProxyAnimationOutcome::unavailable(Reason::stageUnavailable);
    };
    WindowManagerService &s = serviceWith({.screenRecording = true});
    // Granted recording is not enough: in the walk above it still ended with
    // desktop_without_stage. With capture available as well, nothing speaks against the proxy and
    // the ineligibility becomes none.
    Testing::WindowManagerServiceProbe(s).setScreenCaptureAvailable(true);

    auto r = request(window, target);
    // The number must not come from the request, or the lookup would not be tested.
    ASSERT_EQ(r.preferredWindowID, std::nullopt);
    s.transitionFrame(std::move(r));

    const QList<IssueDemoEvent> selected = eventsNamed(QStringLiteral("transition_selected"));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].details.value(QStringLiteral("has_window_id")), QStringLiteral("true"));
    EXPECT_EQ(selected[0].details.value(QStringLiteral("compositor_ineligibility")), QStringLiteral("none"));
    scheduler.runUntilIdle();
    ASSERT_EQ(proxyDriver->requests.size(), 1);
    // The driver was asked once, with the number of the right window, so the lookup found more
    // than just some number.
    EXPECT_EQ(proxyDriver->requests[0].windowID, window.windowNumber());
    EXPECT_EQ(window.frame(), target);
}

TEST_F(WindowTransitionChoiceTest, FramesEqualOnWholePointsNeedNoMove)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();

    // Rounded to whole points the two frames are one: nothing to do.
    auto same = request(window, {100.4, 99.6, 800.2, 600.4});
    // 100.4 and 99.6 both round to 100, 800.2 to 800 and 600.4 to 600, which is the start frame.
    // The report is there at once, without running the scheduler.
    EXPECT_EQ(s.transitionFrame(std::move(same)), Submission::handled);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::placed);
    EXPECT_EQ(reports[0].animation, Animation::noOp());
    EXPECT_EQ(reports[0].finalFrameVerified, true);
    // The chooser was not reached, so no decision is recorded.
    EXPECT_TRUE(eventsNamed(QStringLiteral("transition_selected")).isEmpty());

    // A write that must happen anyway goes through the chooser.
    auto serialized = request(window, start);
    // The target is the start frame itself, so this flag alone keeps the request from ending as
    // the one above did.
    serialized.requiresSerializedCommit = true;
    serialized.fallbackMode = WindowTransitionFallbackMode::immediateAX;
    EXPECT_EQ(s.transitionFrame(std::move(serialized)), Submission::pendingImmediateWrite);
    EXPECT_EQ(eventsNamed(QStringLiteral("transition_selected")).size(), 1);
    // Finishes this write before the next transition of the same window begins.
    scheduler.runUntilIdle();

    // An explicit display move compares its frames unrounded.
    auto explicitMove = request(window, {100.4, 100, 800, 600});
    // Rounded, 100.4 would equal the start and there would be nothing to do. Compared as it is,
    // the difference of 0.4 is a move.
    explicitMove.isExplicitDisplayMove = true;
    explicitMove.fallbackMode = WindowTransitionFallbackMode::immediateAX;
    EXPECT_EQ(s.transitionFrame(std::move(explicitMove)), Submission::pendingImmediateWrite);
    const QList<IssueDemoEvent> selected = eventsNamed(QStringLiteral("transition_selected"));
    // The events are not cleared in between, so the new one is the second, and its target still
    // has the fraction.
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[1].details.value(QStringLiteral("target_frame")),
              QStringLiteral("x=100.4,y=100.0,w=800.0,h=600.0"));
    scheduler.runUntilIdle();
}

} // namespace
