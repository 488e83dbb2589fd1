#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Accessibility/ForwardingAccessibility.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowManagerServiceProbe.h"
#include "support/AwaitTask.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Platform/AXNames.h"

#include <mutex>
#include <thread>

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;
using Animation = WindowTransitionAnimationOutcome;
using Reason = WindowAnimationFailureReason;

namespace {

// A desktop with the window service, also made afresh for each row of a table.
class DisplayMoveDesk : public Testing::WindowTransitionFixture {
public:
    void TestBody() override {}
    using WindowTransitionFixture::eventsNamed;
    using WindowTransitionFixture::preferences;
    using WindowTransitionFixture::reports;
    using WindowTransitionFixture::service;

    // Displays whose usable area is the whole display, so that the frames below read plainly.
    void addDisplays(const QList<Rect> &frames)
    {
        desktop.dock().size = 0;
        for (const Rect &frame : frames)
            desktop.addDisplay({.frame = frame, .menuBarHeight = 0});
    }

    SimWindow &addWindow(const Rect &frame)
    {
        return addApplication("editor").addWindow({.title = "Doc", .frame = frame});
    }

    // One press through the dispatcher, run to its end.
    std::optional<bool> press(int offset)
    {
        CompletionLog done;
        service().perform(offset > 0 ? WindowAction::nextDisplay : WindowAction::previousDisplay,
                          WindowTransitionFallbackMode::sampledAX, completion(done));
        scheduler.runUntilIdle();
        EXPECT_EQ(done.calls, 1);
        return done.value;
    }

    Testing::WindowManagerServiceProbe probe() { return Testing::WindowManagerServiceProbe(service()); }
};

class WindowDisplayMoveTest : public DisplayMoveDesk {};

struct DisplayMoveCase {
    const char *name;
    QList<Rect> displays; // accessibility space; the first is the primary
    double gap;
    Rect window;
    // Each press and where the window ends.
    QList<std::pair<int, Rect>> presses;
};

// The cycle runs left to right (stacked displays upper first), wraps at both ends, keeps the
// relative place, shrinks to fit and never grows back.
TEST_F(WindowDisplayMoveTest, MovesAlongTheCycle)
{
    const QList<DisplayMoveCase> cases{
        {"side by side, next wraps to the left",
         {{0, 0, 1440, 900}, {1440, 0, 1440, 900}},
         8,
         {1540, 100, 400, 300},
         {{1, {100, 100, 400, 300}}, {-1, {1540, 100, 400, 300}}, {-1, {100, 100, 400, 300}}}},
        {"stacked at one x, upper first",
         {{0, 0, 1440, 900}, {0, -900, 1440, 900}, {1440, 0, 1440, 900}},
         8,
         {100, 100, 400, 300},
         {{-1, {100, -800, 400, 300}}, {1, {100, 100, 400, 300}}, {1, {1540, 100, 400, 300}}}},
        {"2560 to 1440 shrinks to the inset width and stays small",
         {{0, 0, 2560, 1440}, {2560, 0, 1440, 900}},
         8,
         {8, 8, 2544, 1424},
         {{1, {2568, 8, 1424, 884}}, {1, {8, 8, 1424, 884}}}},
        {"a negative gap counts as none",
         {{0, 0, 1440, 900}, {1440, 0, 1280, 800}},
         -5,
         {1440, 0, 400, 300},
         {{1, {0, 0, 400, 300}}}},
        {"near an edge it is clamped inside",
         {{0, 0, 1440, 900}, {1440, 0, 1280, 800}},
         8,
         {1000, 560, 430, 330},
         {{1, {2282, 462, 430, 330}}}},
    };
    for (const DisplayMoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayMoveDesk fresh;
        fresh.addDisplays(c.displays);
        fresh.preferences.snapGap = c.gap;
        SimWindow &window = fresh.addWindow(c.window);
        for (const auto &[offset, expected] : c.presses) {
            EXPECT_EQ(fresh.press(offset), true);
            EXPECT_EQ(window.frame(), expected);
            EXPECT_EQ(fresh.service().lastActionDescription().value(),
                      offset > 0 ? "Moved to next display" : "Moved to previous display");
            const auto finished = fresh.eventsNamed(QStringLiteral("display_move_finished"));
            ASSERT_FALSE(finished.isEmpty());
            EXPECT_EQ(finished.last().details.value(QStringLiteral("offset")), QString::number(offset));
            EXPECT_EQ(finished.last().details.value(QStringLiteral("succeeded")), QStringLiteral("true"));
            EXPECT_EQ(finished.last().details.value(QStringLiteral("target_frame")),
                      IssueDemoEvent::describe(expected));
        }
    }
}

// Nothing to move to, or nothing to move from: the status says why, the begun transition is
// reported failed with the reason, the window stays and the result is false.
TEST_F(WindowDisplayMoveTest, RefusedMoves)
{
    struct Case {
        const char *name;
        QList<Rect> displays;
        bool unreadableFrame;
        QString status;
        Reason reason;
    };
    const QList<Case> cases{
        {"one display", {{0, 0, 1440, 900}}, false, "Only one display connected", Reason::layoutUnresolved},
        {"unreadable frame",
         {{0, 0, 1440, 900}, {1440, 0, 1440, 900}},
         true,
         "Could not read window frame",
         Reason::layoutUnresolved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayMoveDesk fresh;
        fresh.addDisplays(c.displays);
        const Rect frame{100, 100, 400, 300};
        SimWindow &window = fresh.addWindow(frame);
        if (c.unreadableFrame)
            window.addFault({.call = SimCall::any,
                             .attribute = Platform::AXName::position,
                             .error = Platform::AXError::cannotComplete,
                             .times = SimFault::always});
        EXPECT_EQ(fresh.press(1), false);
        EXPECT_EQ(fresh.service().lastActionDescription().value(), c.status);
        ASSERT_EQ(fresh.reports.size(), 1);
        EXPECT_EQ(fresh.reports[0].placement, Outcome::failed);
        EXPECT_EQ(fresh.reports[0].animation, Animation::immediate(c.reason));
        EXPECT_TRUE(fresh.eventsNamed(QStringLiteral("display_move_finished")).isEmpty());
        EXPECT_EQ(window.frame(), frame);
    }
}

TEST_F(WindowDisplayMoveTest, WithoutAWindowTheStatusSaysWhy)
{
    addDisplays({{0, 0, 1440, 900}, {1440, 0, 1440, 900}});
    EXPECT_EQ(press(1), false);
    EXPECT_EQ(service().lastActionDescription().value(), "No focused window");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::noFocusedWindow));
}

// A press while the first move's proxy still prepares, with its stages covering the new target,
// only redirects the preparation: true at once, no new transition, the running one named.
TEST_F(WindowDisplayMoveTest, APressDuringAPreparationOnlyRetargetsIt)
{
    addDisplays({{0, 0, 1440, 900}, {1440, 0, 1440, 900}});
    const Rect start{100, 100, 400, 300};
    const Rect firstTarget{1540, 100, 400, 300};
    SimWindow &window = addWindow(start);
    WindowManagerService &s = service();
    const WindowTransitionIdentifier running = s.beginTransition(std::nullopt);
    s.becomeCurrentFrameAnimation(running, window.handle(), window.windowNumber(), std::nullopt, firstTarget);
    auto preparation = std::make_shared<WindowProxyPreparationTarget>(start, firstTarget);
    probe().setPreparingProxyTarget(preparation);
    CompletionLog done;

    EXPECT_TRUE(s.perform(WindowAction::nextDisplay, WindowTransitionFallbackMode::sampledAX, completion(done)));

    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.value, true);
    // Placed from where it is heading (the right display): next wraps to the left.
    EXPECT_EQ(preparation->target(), start);
    EXPECT_TRUE(preparation->hasReplacement());
    EXPECT_TRUE(s.isCurrentAnimation(running.id));
    EXPECT_EQ(s.lastActionDescription().value(), "Moved to next display");
    const auto retargeted = eventsNamed(QStringLiteral("preparation_retargeted"));
    ASSERT_EQ(retargeted.size(), 1);
    EXPECT_EQ(retargeted[0].details.value(QStringLiteral("action")), QStringLiteral("nextDisplay"));
    EXPECT_EQ(retargeted[0].details.value(QStringLiteral("joined_transition_id")), uuidText(running.id));
    EXPECT_EQ(retargeted[0].details.value(QStringLiteral("target_frame")), IssueDemoEvent::describe(start));
    EXPECT_FALSE(eventNames().contains("transition_selected"));
    EXPECT_TRUE(frameWriteNames(window).isEmpty());
    EXPECT_FALSE(s.pendingRestoreRecord(running.id));

    // Animations off: the preparation cannot take it; the window is moved by a new transition.
    preferences.windowAnimationsEnabled = false;
    EXPECT_EQ(press(-1), true);
    EXPECT_EQ(eventsNamed(QStringLiteral("preparation_retargeted")).size(), 1);
    EXPECT_EQ(window.frame(), firstTarget);
}

// A display move carries a remembered size along only while the window stands in its remembered
// frame; otherwise the window is forgotten once the move settles.
TEST_F(WindowDisplayMoveTest, RestoreRecordsCarryOnlyAHeldSize)
{
    for (const bool inRememberedFrame : {true, false}) {
        SCOPED_TRACE(inRememberedFrame ? "in its remembered frame" : "moved away from it");
        DisplayMoveDesk fresh;
        fresh.addDisplays({{0, 0, 1440, 900}, {1440, 0, 1440, 900}});
        const Rect frame{8, 8, 712, 884};
        SimWindow &window = fresh.addWindow(frame);
        WindowRestoreSizeMemory &memory = fresh.service().restoreSizes();
        const Rect placed = inRememberedFrame ? frame : Rect{300, 300, 712, 500};
        memory.record(window.windowNumber(), {500, 400}, placed, std::nullopt, memory.nextSequence());

        EXPECT_EQ(fresh.press(1), true);

        const Rect moved{1448, 8, 712, 884};
        EXPECT_EQ(window.frame(), moved);
        const std::optional<WindowRestoreSizeMemory::Entry> entry = memory.entry(window.windowNumber());
        if (inRememberedFrame) {
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->originalSize, (Size{500, 400}));
            EXPECT_EQ(entry->placedFrame, moved);
        } else {
            EXPECT_FALSE(entry);
        }
    }
}

// The raise after a placement and after a display move is the frame-write executor's worker's,
// behind the move's writes: the main thread raises nothing through its own client.
TEST_F(WindowDisplayMoveTest, TheRaiseAfterAMoveRunsOnTheWorker)
{
    addDisplays({{0, 0, 1440, 900}, {1440, 0, 1440, 900}});
    SimWindow &window = addWindow({100, 100, 600, 400});
    std::mutex raisesGuard;
    QList<std::thread::id> raisedOn;
    WindowAccessibilityExecutor::Options options;
    Platform::Accessibility &shared = desktop.accessibility();
    options.workerAccessibility = [&shared]() -> std::unique_ptr<Platform::Accessibility> {
        return std::make_unique<TestSupport::ForwardingAccessibility>(shared);
    };
    // A raise is counted once the desktop has answered it, so a test that saw the count grow reads
    // a log that holds the raise.
    options.calls.performAction = [&](Platform::Accessibility &client, const WindowAccessibilityTarget &target,
                                      const QString &action) {
        const Platform::AXError answer =
            WindowAccessibilityExecutor::standardCalls().performAction(client, target, action);
        if (action == Platform::AXName::raiseAction) {
            const std::lock_guard lock(raisesGuard);
            raisedOn << std::this_thread::get_id();
        }
        return answer;
    };
    WindowAccessibilityExecutor executor(desktop.accessibility(), desktop.currentProcessIdentifier(),
                                         std::move(options));
    executor.start();
    WindowManagerService &s = service({.compositorAccessibility = &executor});
    const auto raises = [&] {
        const std::lock_guard lock(raisesGuard);
        return raisedOn.size();
    };
    const auto run = [&](WindowAction action) {
        SCOPED_TRACE(rawValue(action).toStdString());
        desktop.clearAccessibilityLog();
        const qsizetype before = raises();
        CompletionLog done;
        ASSERT_TRUE(s.perform(action, WindowTransitionFallbackMode::immediateAX, completion(done)));
        ASSERT_TRUE(TestSupport::spinUntil([&] {
            scheduler.runUntilIdle();
            return done.calls == 1 && raises() > before;
        })) << "no raise through the executor";
        EXPECT_EQ(done.value, true);
        qsizetype raisedInAll = 0;
        for (const SimCallRecord &record : desktop.accessibilityLog())
            raisedInAll += record.attributes.contains(Platform::AXName::raiseAction);
        EXPECT_EQ(raisedInAll, raises() - before) << "a raise through the main thread's client";
    };
    run(WindowAction::leftHalf);
    run(WindowAction::nextDisplay);
    EXPECT_GE(window.frame().minX(), 1440) << "on the second display";
    destroyService();
    executor.stop();
    for (const std::thread::id thread : raisedOn)
        EXPECT_NE(thread, std::this_thread::get_id());
}

} // namespace
