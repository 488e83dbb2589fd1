#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Platform/Sim/SimWorkspace.h"

#include <map>

#include <cmath>

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;
using Animation = WindowTransitionAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using Submission = WindowManagerService::FrameTransitionSubmission;

namespace {

class WindowSampledTransitionTest : public Testing::WindowTransitionFixture {
protected:
    // A frame the window showed and when it began to show it.
    struct Shown {
        double time;
        Rect frame;
    };

    // Starts a sampled move of the window through the chooser.
    void move(SimWindow &window, Rect target)
    {
        WindowManagerService &s = service();
        WindowManagerService::FrameTransitionRequest request;
        request.start = window.frame();
        request.target = target;
        request.element = window.handle();
        request.transition = s.beginTransition(std::nullopt);
        request.requestedAt = scheduler.uptime();
        ASSERT_EQ(s.transitionFrame(std::move(request)), Submission::handled);
    }

    // Steps time 1 ms at a time for the given seconds, noting every change of the window's frame.
    void watch(SimWindow &window, double seconds)
    {
        const int steps = int(std::lround(seconds * 1000));
        for (int i = 0; i < steps; ++i) {
            scheduler.advance(0.001);
            if (shown.isEmpty() ? window.frame() != startFrame : window.frame() != shown.last().frame)
                shown << Shown{scheduler.uptime(), window.frame()};
        }
    }

    const Rect startFrame{100, 100, 800, 600};
    const Rect target{500, 200, 800, 600};
    QList<Shown> shown;
};

// A 0.3 s move at 30 frames per second: a frame every 1/30 s, at most 10 of them, the last one
// the target, then the settle reads; reported as sampled with the reason the proxy was not used.
TEST_F(WindowSampledTransitionTest, WritesAFrameEveryThirtiethOfASecondAndSettlesOnTheTarget)
{
    preferences.windowAnimationDuration = 0.3;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = startFrame});
    const double begun = scheduler.uptime();
    move(window, target);
    watch(window, 0.5);

    ASSERT_GE(shown.size(), 8);
    EXPECT_LE(shown.size(), 10);
    EXPECT_EQ(shown.last().frame, target);
    EXPECT_LE(shown.last().time - begun, 0.3 + 0.004);
    for (qsizetype i = 1; i + 1 < shown.size(); ++i) {
        const double spacing = shown[i].time - shown[i - 1].time;
        EXPECT_NEAR(spacing, 1.0 / 30, 0.0015) << "frame " << i;
        EXPECT_EQ(shown[i].frame.size, target.size) << "a pure move keeps the size exactly";
        EXPECT_GT(shown[i].frame.minX(), shown[i - 1].frame.minX());
    }
    const QList<IssueDemoEvent> started = eventsNamed(QStringLiteral("sampled_timeline_started"));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].details.value(QStringLiteral("frames_per_second")), QStringLiteral("30"));
    EXPECT_EQ(started[0].details.value(QStringLiteral("duration_ms")), QStringLiteral("300"));

    scheduler.runUntilIdle();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::placed);
    EXPECT_EQ(reports[0].animation, Animation::sampled(Reason::screenRecordingDenied));
    EXPECT_EQ(reports[0].observedFrame, target);
    EXPECT_EQ(reports[0].finalFrameVerified, true);
    // The target was written, then the settle check read it back at its first attempt.
    EXPECT_NEAR(reports[0].timings.total.value_or(-1), shown.last().time - begun + 1.0 / 60, 0.003);
    EXPECT_EQ(eventNames().mid(eventNames().indexOf("transition_completed")),
              (QStringList{"transition_completed", "transition_finished"}));
    EXPECT_FALSE(service().isFrameAnimationActive());
}

// A terminal in 6x13 cells settles at the target size as its cells round it: placed, on either
// half, also when the halves round to the size it already had.
TEST_F(WindowSampledTransitionTest, ATerminalSettlesAtItsCellRoundedSize)
{
    preferences.windowAnimationDuration = 0.3;
    SimWindow &window =
        addApplication("terminal")
            .addWindow({.title = "Shell", .frame = startFrame, .minimumSize = {10, 20}, .sizeIncrement = {6, 13}});
    WindowManagerService &s = service();
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::rightHalf}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        reports.clear();
        const Rect requested = layoutFrame(action, window.frame());
        const Rect rounded{requested.origin, *window.steppedSize(requested.size)};
        ASSERT_GT(requested.height() - rounded.height(), 4);
        ASSERT_TRUE(s.perform(action, WindowTransitionFallbackMode::sampledAX));
        scheduler.runUntilIdle();

        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, Outcome::placed) << reports[0].logDescription().toStdString();
        EXPECT_EQ(reports[0].animation.kind(), Animation::Kind::sampled);
        EXPECT_EQ(reports[0].observedFrame, rounded);
        EXPECT_EQ(window.frame(), rounded);
    }
}

// A window that never shows the target is given 8 reads, 1/60 s apart, and the move fails.
TEST_F(WindowSampledTransitionTest, AWindowThatNeverSettlesFailsAfterEightReads)
{
    preferences.windowAnimationDuration = 0.3;
    SimWindow &window =
        addApplication("editor").addWindow({.title = "Doc", .frame = startFrame, .ignoresFrameWrites = true});
    const double begun = scheduler.uptime();
    move(window, target);
    // Step by step: the window is looked at again for a while after the failure (a write the
    // window manager carries out late is logged as landed).
    while (reports.empty() && scheduler.uptime() - begun < 5)
        scheduler.advance(0.001);

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::failed);
    EXPECT_EQ(reports[0].animation, Animation::sampled(Reason::screenRecordingDenied));
    EXPECT_EQ(reports[0].observedFrame, startFrame);
    EXPECT_NEAR(reports[0].timings.total.value_or(-1), 0.3 + 8.0 / 60, 0.005);
    EXPECT_LE(scheduler.uptime() - begun, 0.3 + 8.0 / 60 + 0.005);
}

// A newer command for the window takes it over midway: the first run writes nothing more and
// is reported superseded, as sampled since it had written frames.
TEST_F(WindowSampledTransitionTest, ANewCommandSupersedesTheRunMidway)
{
    preferences.windowAnimationDuration = 0.3;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = startFrame});
    WindowManagerService &s = service();
    ASSERT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    watch(window, 0.1);
    ASSERT_GE(shown.size(), 2);
    const qsizetype writesBefore = frameWriteNames(window).size();
    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].placement, Outcome::superseded);
    EXPECT_EQ(reports[0].animation, Animation::sampled(Reason::screenRecordingDenied));
    EXPECT_EQ(reports[1].placement, Outcome::placed);
    EXPECT_EQ(reports[1].transition.supersedes, reports[0].transition.id);
    EXPECT_GT(frameWriteNames(window).size(), writesBefore);
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf, startFrame));
}

// A thousand moves, each superseding the last after 5 ms: the superseded runs end instead of
// piling up, and once the last settles no sleep or timer of theirs is left.
TEST_F(WindowSampledTransitionTest, AThousandSupersededMovesLeaveNoSleepBehind)
{
    preferences.windowAnimationDuration = 0.3;
    addApplication("editor").addWindow({.title = "Doc", .frame = startFrame});
    WindowManagerService &s = service();
    std::size_t mostSleeping = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(s.perform(i % 2 ? WindowAction::leftHalf : WindowAction::rightHalf,
                              WindowTransitionFallbackMode::sampledAX));
        scheduler.advance(0.005);
        mostSleeping = std::max(mostSleeping, scheduler.sleepingCount());
    }
    scheduler.runUntilIdle();

    EXPECT_LE(mostSleeping, 4u);
    EXPECT_EQ(scheduler.sleepingCount(), 0u);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    ASSERT_EQ(reports.size(), 1000);
    EXPECT_EQ(reports[998].placement, Outcome::superseded);
    EXPECT_EQ(reports[999].placement, Outcome::placed);
    EXPECT_FALSE(s.isFrameAnimationActive());
}

// Switching the master switch off midway is a cancellation: no write follows and the run is
// reported cancelled, not failed.
TEST_F(WindowSampledTransitionTest, TheMasterSwitchOffMidwayCancelsTheRun)
{
    preferences.windowAnimationDuration = 0.3;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = startFrame});
    move(window, target);
    watch(window, 0.1);
    ASSERT_GE(shown.size(), 2);
    const qsizetype writes = frameWriteNames(window).size();
    preferences.masterEnabled = false;
    scheduler.runUntilIdle();

    EXPECT_EQ(frameWriteNames(window).size(), writes);
    EXPECT_NE(window.frame(), target);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::cancelled);
    EXPECT_EQ(reports[0].animation, Animation::sampled(Reason::screenRecordingDenied));
    EXPECT_TRUE(eventsNamed(QStringLiteral("transition_completed")).isEmpty());
    EXPECT_FALSE(service().isFrameAnimationActive());
}

// An intermediate write the application refuses is skipped; the loop carries on from the frame
// the window really has and still ends on the target.
TEST_F(WindowSampledTransitionTest, ARefusedIntermediateWriteIsSkipped)
{
    preferences.windowAnimationDuration = 0.3;
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = startFrame});
    window.addFault({.call = SimCall::write,
                     .attribute = QStringLiteral("AXPosition"),
                     .error = Platform::AXError::failure,
                     .times = 1});
    move(window, target);
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::placed);
    EXPECT_EQ(window.frame(), target);
    EXPECT_EQ(eventsNamed(QStringLiteral("accessibility_frame_write_failed")).size(), 1);
}

} // namespace

namespace {

// Virtual time that can jump forward inside a call, as it does for a write that takes long.
class JumpingScheduler final : public Scheduler {
public:
    explicit JumpingScheduler(VirtualScheduler &inner)
        : m_inner(inner)
    {
    }

    double uptime() const override { return m_inner.uptime() + m_jumped; }
    double continuousTime() const override { return m_inner.continuousTime() + m_jumped; }
    double mediaTime() const override { return m_inner.mediaTime() + m_jumped; }
    void cancel(TimerId id) override
    {
        if (const auto it = m_timers.find(id.value); it != m_timers.end()) {
            m_inner.cancel(it->second);
            m_timers.erase(it);
        }
    }
    void jump(double seconds) { m_jumped += seconds; }

protected:
    void schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work) override
    {
        m_timers[id.value] = m_inner.afterNanoseconds(std::uint64_t(delayNanoseconds), [this, id, work] {
            m_timers.erase(id.value);
            work();
        });
    }

private:
    VirtualScheduler &m_inner;
    double m_jumped = 0;
    std::map<std::uint64_t, TimerId> m_timers;
};

// A write that takes long makes the loop skip the ticks it missed instead of catching up; one
// that runs past the end is followed at once by the target.
TEST_F(WindowSampledTransitionTest, ASlowWriteSkipsTheTicksItMissed)
{
    struct Case {
        const char *name;
        double duration;
        double firstWriteTakes;
        QList<double> expectedWriteTimes; // after the start, the target's last
    };
    // Ticks fall every 1/30 s; each write follows its tick after the 1 ms pause.
    const QList<Case> cases = {
        {"0.1 s write in a 0.3 s move", 0.3, 0.1, {0.0343, 0.1677, 0.2010, 0.2343, 0.2677, 0.3010}},
        {"0.2 s write in a 0.15 s move", 0.15, 0.2, {0.0343, 0.2353}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.windowAnimationDuration = c.duration;
        SimWindow &window = addApplication(QString::fromLatin1(c.name).left(8).replace(' ', '-'))
                                .addWindow({.title = "Doc", .frame = startFrame});
        JumpingScheduler clock(scheduler);
        QList<double> writeTimes;
        WindowAccessibilityExecutor::Options options;
        const auto standard = WindowAccessibilityExecutor::standardCalls().writeAttribute;
        options.calls.writeAttribute = [&](Platform::Accessibility &client,
                                           const WindowAccessibilityAttribute &attribute,
                                           const WindowAccessibilityTarget &target) {
            const Platform::AXError error = standard(client, attribute, target);
            if (attribute.kind == WindowAccessibilityAttribute::Kind::position) {
                writeTimes << clock.uptime();
                if (writeTimes.size() == 1)
                    clock.jump(c.firstWriteTakes);
            }
            return error;
        };
        WindowAccessibilityExecutor executor(desktop.accessibility(), 1, std::move(options));
        executor.start();
        {
            WindowManagerService::Collaborators collaborators;
            collaborators.compositorAccessibility = &executor;
            WindowManagerService s(
                preferences,
                {desktop.accessibility(), desktop.workspace(), desktop.windowServer(), desktop.displays(), clock},
                std::move(collaborators));
            std::optional<WindowTransitionReport> report;
            s.setOnTransitionCompleted([&report](const WindowTransitionReport &r) { report = r; });
            s.start();
            const double begun = clock.uptime();
            WindowManagerService::FrameTransitionRequest request;
            request.start = startFrame;
            request.target = target;
            request.element = window.handle();
            request.transition = s.beginTransition(std::nullopt);
            request.requestedAt = begun;
            ASSERT_EQ(s.transitionFrame(std::move(request)), Submission::handled);
            scheduler.runUntilIdle();

            ASSERT_TRUE(report);
            EXPECT_EQ(report->placement, Outcome::placed);
            EXPECT_EQ(window.frame(), target);
            // The final frame also writes its size and position once more, to recover the size.
            ASSERT_GE(writeTimes.size(), c.expectedWriteTimes.size());
            for (qsizetype i = 0; i < c.expectedWriteTimes.size(); ++i)
                EXPECT_NEAR(writeTimes[i] - begun, c.expectedWriteTimes[i], 0.0015) << "write " << i;
            for (qsizetype i = c.expectedWriteTimes.size(); i < writeTimes.size(); ++i)
                EXPECT_LT(writeTimes[i] - writeTimes[c.expectedWriteTimes.size() - 1], 0.004) << "recovery " << i;
            s.stop();
        }
        executor.stop();
    }
}

} // namespace

// A window whose minimum size is larger than the layout keeps that size after either kind of
// move and ends fully inside the visible frame, pushed back from the right and the bottom.
TEST_F(WindowSampledTransitionTest, AWindowWithALargerMinimumStaysOnScreenAtEveryEdge)
{
    struct Case {
        WindowAction action;
        Size minimum;
        Size increment; // a terminal with a large font: its cells round the size it keeps
    };
    const Case cases[] = {
        {WindowAction::leftHalf, {900, 1}, {}},          {WindowAction::rightHalf, {900, 1}, {}},
        {WindowAction::topHalf, {1, 600}, {}},           {WindowAction::bottomHalf, {1, 600}, {}},
        {WindowAction::bottomRight, {900, 600}, {}},     {WindowAction::rightHalf, {904, 20}, {12, 26}},
        {WindowAction::bottomHalf, {20, 606}, {12, 26}},
    };
    preferences.windowAnimationDuration = 0.2;
    WindowManagerService &s = service();
    const Rect visible = visibleFrame();
    for (const WindowTransitionFallbackMode mode :
         {WindowTransitionFallbackMode::sampledAX, WindowTransitionFallbackMode::immediateAX}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(rawValue(c.action).toStdString()
                         + (mode == WindowTransitionFallbackMode::sampledAX ? " sampled" : " immediate"));
            SimApplication &application = addApplication("settings");
            SimWindow &window = application.addWindow({.title = "Settings",
                                                       .frame = {200, 150, 900, 650},
                                                       .minimumSize = c.minimum,
                                                       .sizeIncrement = c.increment});
            application.activate();
            const Rect requested = layoutFrame(c.action, window.frame());
            ASSERT_TRUE(requested.width() < c.minimum.width || requested.height() < c.minimum.height);
            reports.clear();
            ASSERT_TRUE(s.perform(c.action, mode));
            scheduler.runUntilIdle();

            const Rect ended = window.frame();
            EXPECT_TRUE(visible.contains(ended)) << toString(ended).toStdString();
            const Size kept = window.steppedSize(requested.size)
                                  .value_or(Size{std::max(requested.width(), c.minimum.width),
                                                 std::max(requested.height(), c.minimum.height)});
            EXPECT_EQ(ended.size, kept);
            // The edge the layout put at the screen's edge stays there.
            if (requested.maxX() == visible.maxX()) {
                EXPECT_EQ(ended.maxX(), visible.maxX());
            }
            if (requested.minX() == visible.minX()) {
                EXPECT_EQ(ended.minX(), visible.minX());
            }
            if (requested.maxY() == visible.maxY()) {
                EXPECT_EQ(ended.maxY(), visible.maxY());
            }
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports[0].placement, Outcome::placed) << reports[0].logDescription().toStdString();
            EXPECT_EQ(reports[0].targetFrame, ended);
            application.terminate();
        }
    }
}
