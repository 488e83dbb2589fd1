/*
 * Drives size restores during a drag through the window service with a scripted cover in place of
 * the real animator, so that each step of the restore can be read from a log or held at a gate.
 * The usual path is a prepared still, the cover, the writes made beneath it, a move, the last
 * writes, and the reveal; without a usable still the frame is written directly. The tests hold the
 * restore at the cover or at the move and then take the window, remove its display or start
 * another restore. Each one checks that the outcome is delivered exactly once.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/Animations/WindowDragRestoreDriving.h"
#include "Platform/AXNames.h"
#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

using namespace Vorazar;
using Anchoring = WindowDragRestoreMotion::Anchoring;

namespace {

// A cover that answers as the test scripts it and writes down every step asked of it.
class ScriptedDriver final : public WindowDragRestoreDriving {
public:
    QStringList calls;
    // The answer of cover() while no gate is set; false makes the restore write the frame
    // directly.
    bool covers = true;
    // While set, cover() and move() wait for the test to resolve them.
    std::optional<Completion<bool>> coverGate;
    std::optional<Completion<bool>> moveGate;
    std::function<void()> whileCovering;

    void prepare(std::uint32_t windowID, Size size) override
    {
        calls << QStringLiteral("prepare %1 %2x%3").arg(windowID).arg(size.width).arg(size.height);
        // The still is already finished, so a restore using this driver never waits for the
        // capture itself.
        m_preparation = WindowDragRestorePreparation{
            windowID, size,
            SharedTask<std::optional<WindowDragRestoreStill>>::finished(WindowDragRestoreStill{{}, size})};
    }
    std::optional<WindowDragRestorePreparation> takePreparation(std::uint32_t windowID, Size size) override
    {
        // The preparation is emptied before it is compared, so a still that does not fit is gone
        // as well and cannot serve a later restore. A difference of exactly 4 pt still fits: 956
        // passes for 960, 950 does not.
        auto taken = std::exchange(m_preparation, std::nullopt);
        if (!taken || taken->windowID != windowID || std::abs(taken->size.width - size.width) > 4
            || std::abs(taken->size.height - size.height) > 4)
            return std::nullopt;
        return taken;
    }
    void discardPreparation() override { m_preparation.reset(); }
    QCoro::Task<bool> cover(WindowDragRestorePreparation, WindowDragRestoreMotion, std::function<Point()>) override
    {
        // Logged before the wait, so a test can see that the restore has arrived here while the
        // gate still holds it.
        calls << QStringLiteral("cover");
        if (whileCovering)
            std::exchange(whileCovering, nullptr)();
        // A set gate decides the answer by itself, and `covers` is not looked at.
        if (coverGate) {
            const bool answer = co_await *coverGate;
            co_return answer;
        }
        co_return covers;
    }
    QCoro::Task<bool> move(Anchoring anchoring) override
    {
        calls << QStringLiteral("move ") + toString(anchoring);
        if (moveGate) {
            const bool answer = co_await *moveGate;
            co_return answer;
        }
        co_return true;
    }
    QCoro::Task<> reveal(Anchoring anchoring, double delay) override
    {
        // Four fixed decimals make the delay comparable as text, as in "0.0000" and "0.0333".
        calls << QStringLiteral("reveal %1 %2").arg(toString(anchoring)).arg(delay, 0, 'f', 4);
        co_return;
    }
    void cancel() override
    {
        calls << QStringLiteral("cancel");
        // Only a held cover() is let go, with false. A held move() stays until the test resolves
        // its gate.
        if (coverGate)
            coverGate->resolve(false);
    }

private:
    std::optional<WindowDragRestorePreparation> m_preparation;
};

class WindowDragRestoreTest : public Testing::WindowTransitionFixture {
protected:
    WindowDragRestoreTest() { desktop.addDisplay({.frame = {0, 0, 1920, 1080}}); }

    // The window service with the scripted cover, capture granted unless a test says otherwise.
    WindowManagerService &restoring(WindowManagerService::Collaborators collaborators = {})
    {
        // A test may bring its own backend, which is then kept; the driver is the scripted one in
        // any case.
        if (!collaborators.interactionBackend)
            collaborators.interactionBackend = WindowInteractionBackend::live(
                desktop.accessibility(), [this] { return screenRecording; }, [] { return false; });
        collaborators.dragRestoreDriver = driver;
        return service(std::move(collaborators));
    }

    // The restore of a window standing in the left half (960 x 1080), grabbed 240 pt right of
    // its left edge and 12 pt below its top, with the pointer at (1000, 500).
    struct Outcome {
        // The count tells "not answered yet" from "answered without a frame", since the frame is
        // empty in both.
        int calls = 0;
        std::optional<Rect> frame;
    };
    // The outcome is held by reference and filled when the restore ends, so it must live until the
    // scheduler has run the restore out.
    void restore(SimWindow &window, Size size, Outcome &outcome)
    {
        restoring().restoreSize(
            size, window.handle(), window.windowNumber(), grab, window.frame(), [this] { return pointer; }, {},
            [&outcome](std::optional<Rect> frame) {
                ++outcome.calls;
                outcome.frame = frame;
            });
    }
    SimWindow &leftHalfWindow() { return addApplication("editor").addWindow({.title = "Doc", .frame = half}); }

    const Rect half{0, 0, 960, 1080};
    const Point grab{240, 12};
    Point pointer{1000, 500};
    bool screenRecording = true;
    std::shared_ptr<ScriptedDriver> driver = std::make_shared<ScriptedDriver>();
};

TEST_F(WindowDragRestoreTest, WritesTheSizeAndThePositionTheCoverAsks)
{
    struct Case {
        const char *name;
        Size restored;
        bool screenRecording;
        QStringList writes; // attribute order
        QList<Rect> frames; // the window after each write
        QStringList cover;
        QString anchoring;
    };
    const QString pos = Platform::AXName::position, size = Platform::AXName::size;
    // The covered step shrinks whatever gets smaller and leaves the rest. In the mixed row 960 x
    // 1080 becomes 960 x 700 at x = 1000 - 240 = 760; then the window goes to x = 1000 - 0.25 *
    // 1200 = 700 and only there grows to 1200 wide. Half a point, 960 to 959.5, is too little for
    // a covered step, and the final position is 1000 - 239.875 = 760.125. Rows that still write
    // after the cover step reveal with a delay, the others with none.
    const Case cases[] = {
        {"direct", {800, 600}, false, {size, pos}, {{0, 0, 800, 600}, {800, 488, 800, 600}}, {}, "none"},
        {"smaller in both: all in the covered step",
         {800, 600},
         true,
         {size, pos},
         {{0, 0, 800, 600}, {800, 488, 800, 600}},
         {"cover", "move pointer", "reveal pointer 0.0000"},
         "pointer"},
        {"mixed: the covered size, then the grown one position first",
         {1200, 700},
         true,
         {size, pos, pos, size},
         {{0, 0, 960, 700}, {760, 488, 960, 700}, {700, 488, 960, 700}, {700, 488, 1200, 700}},
         {"cover", "move pointer", "reveal pointer 0.0333"},
         "pointer"},
        {"larger in both: no covered step",
         {1200, 1100},
         true,
         {pos, size},
         {{700, 488, 960, 1080}, {700, 488, 1200, 1100}},
         {"cover", "move pointer", "reveal pointer 0.0333"},
         "pointer"},
        {"half a point smaller is no covered step",
         {959.5, 1200},
         true,
         {pos, size},
         {{1000 - 0.25 * 959.5, 488, 960, 1080}, {1000 - 0.25 * 959.5, 488, 959.5, 1200}},
         {"cover", "move pointer", "reveal pointer 0.0333"},
         "pointer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        screenRecording = c.screenRecording;
        SimWindow &window = leftHalfWindow();
        restoring();
        // Without capture no still is prepared, and the row then expects the driver to hear
        // nothing at all.
        if (c.screenRecording)
            driver->prepare(window.windowNumber(), half.size);
        desktop.clearAccessibilityLog();
        // Drops the "prepare" entry, so that the log holds only what the restore itself asks for.
        driver->calls.clear();
        events.clear();
        Outcome outcome;
        restore(window, c.restored, outcome);
        scheduler.runUntilIdle();

        EXPECT_EQ(frameWriteNames(window), c.writes);
        EXPECT_EQ(window.frameWrites(), c.frames);
        EXPECT_EQ(driver->calls, c.cover);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.frame, c.frames.last());
        ASSERT_EQ(eventNames(), (QStringList{"drag_restore_size_started", "drag_restore_size_finished"}));
        const auto &started = events[0].details;
        // The event text cuts fractions off, so 959.5 x 1200 is expected as "959x1200".
        EXPECT_EQ(started["restored_size"],
                  QStringLiteral("%1x%2").arg(int(c.restored.width)).arg(int(c.restored.height)));
        EXPECT_EQ(started["still_prepared"], c.screenRecording ? "true" : "false");
        const auto &finished = events[1].details;
        EXPECT_EQ(finished["succeeded"], "true");
        EXPECT_EQ(finished["animated"], c.screenRecording ? "true" : "false");
        EXPECT_EQ(finished["anchoring"], c.anchoring);
        EXPECT_EQ(finished["observed_frame"], IssueDemoEvent::describe(c.frames.last()));
        EXPECT_TRUE(restoring().dragRestoresInFlight().isEmpty());
        window.close();
    }
}

TEST_F(WindowDragRestoreTest, ADroppedStillAndAnUnreadableFrame)
{
    // A still prepared for another size is dropped: the frame is written directly.
    SimWindow &window = leftHalfWindow();
    restoring();
    // The window is 960 wide, so this still is 10 pt off and beyond the 4 pt that
    // takePreparation() allows.
    driver->prepare(window.windowNumber(), {950, 1080});
    Outcome outcome;
    restore(window, {800, 600}, outcome);
    scheduler.runUntilIdle();
    // The prepare call is the only entry: the cover was never asked for.
    EXPECT_EQ(driver->calls, QStringList{"prepare " + QString::number(window.windowNumber()) + " 950x1080"});
    EXPECT_EQ(eventsNamed("drag_restore_size_started").value(0).details["still_prepared"], "false");
    EXPECT_EQ(window.frame(), Rect(800, 488, 800, 600));
}

TEST_F(WindowDragRestoreTest, AFailedReadBackCompletesWithNothingAfterTheWrites)
{
    WindowAccessibilityExecutor::Options options;
    // Only the read-back is replaced. The writes keep their standard calls and reach the window,
    // which is why the restore below counts as succeeded although its observed frame is
    // unavailable.
    options.calls.readFrame = [](Platform::Accessibility &, const WindowAccessibilityExecutor::Target &) {
        return std::optional<Rect>();
    };
    WindowAccessibilityExecutor executor(desktop.accessibility(), desktop.currentProcessIdentifier(), options);
    executor.start();
    // The executor has to be handed over here, where the service is first made; the later calls
    // inside restore() pass none.
    restoring({.compositorAccessibility = &executor});
    SimWindow &window = leftHalfWindow();
    driver->prepare(window.windowNumber(), half.size);
    Outcome outcome;
    restore(window, {800, 600}, outcome);
    scheduler.runUntilIdle();

    EXPECT_EQ(window.frame(), Rect(800, 488, 800, 600));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.frame, std::nullopt);
    const auto finished = eventsNamed("drag_restore_size_finished");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].details["succeeded"], "true");
    EXPECT_EQ(finished[0].details["observed_frame"], "unavailable");
    // Without a read-back the cover keeps its anchoring.
    EXPECT_EQ(driver->calls.last(), "reveal pointer 0.0000");
    executor.stop();
}

TEST_F(WindowDragRestoreTest, ARestoreThatLosesItsWindowWhileCoveringStopsQuietly)
{
    // Ways to take the window from a running restore. The flag says whether the cover is cancelled
    // within the call itself or only once the restore goes on and notices.
    struct Taker {
        std::function<void(SimWindow &)> take;
        bool cancelsTheCoverAtOnce;
    };
    const Taker takers[] = {
        {[this](SimWindow &window) { restoring().takeDragRestore(window.handle(), std::nullopt); }, true},
        {[this](SimWindow &) { preferences.masterEnabled.set(false); }, false},
        {[this](SimWindow &) { restoring().cancelAnimations(); }, true},
    };
    for (const Taker &taker : takers) {
        // The second taker switches this off, and the row after it needs it on again.
        preferences.masterEnabled.set(true);
        SimWindow &window = leftHalfWindow();
        restoring();
        driver->prepare(window.windowNumber(), half.size);
        driver->calls.clear();
        events.clear();
        // Holds the restore inside cover(), before its first write; that is why the window must
        // still stand in its old frame at the end.
        driver->coverGate.emplace();
        Outcome outcome;
        restore(window, {800, 600}, outcome);
        scheduler.runUntilIdle();
        ASSERT_EQ(driver->calls, QStringList{"cover"});
        taker.take(window);
        // Checked before the gate is resolved, because afterwards "cancel" is in the log in all
        // three cases.
        EXPECT_EQ(driver->calls.contains("cancel"), taker.cancelsTheCoverAtOnce);
        // The master switch leaves the cover up; the cover then shows and the restore finds
        // itself no longer current.
        driver->coverGate->resolve(true);
        // Where the cover was cancelled at once, the gate had already been answered with false, so
        // the later true must not revive the restore.
        scheduler.runUntilIdle();

        EXPECT_TRUE(driver->calls.contains("cancel"));
        EXPECT_FALSE(driver->calls.contains("move pointer"));
        // The caller still gets its one answer, without a frame, but no finished event is logged.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.frame, std::nullopt);
        EXPECT_EQ(eventNames(), QStringList{"drag_restore_size_started"});
        EXPECT_TRUE(restoring().dragRestoresInFlight().isEmpty());
        EXPECT_EQ(window.frame(), half);
        driver->coverGate.reset();
        window.close();
    }
}

// The display under a window whose size is being given back goes while the cover shows: the
// restore ends, and leaves the window on the display that remains, as every road does.
TEST_F(WindowDragRestoreTest, ARestoreEndingOnADisplayChangeLeavesItsWindowOnADisplay)
{
    // The second display starts where the first ends. Window and pointer are both shifted by 1920,
    // so the grab point is the same as in the other tests.
    const std::uint32_t right = desktop.addDisplay({.frame = {1920, 0, 1920, 1080}}).id();
    const Rect rightHalf{1920, 0, 960, 1080};
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = rightHalf});
    pointer = {2920, 500};
    restoring();
    driver->prepare(window.windowNumber(), rightHalf.size);
    driver->coverGate.emplace();
    Outcome outcome;
    restore(window, {800, 600}, outcome);
    scheduler.runUntilIdle();
    ASSERT_EQ(driver->calls.last(), "cover");

    // The display goes while cover() is held, so the restore learns of the loss with no frame
    // written yet.
    desktop.removeDisplay(right);
    driver->coverGate->resolve(true);
    scheduler.runUntilIdle();

    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.frame, std::nullopt);
    // The test asks only that the window lies on a display, not at which place.
    EXPECT_TRUE(ScreenGeometry(desktop.displays()).liesOnADisplay(window.frame()))
        << toString(window.frame()).toStdString();
    EXPECT_TRUE(restoring().dragRestoresInFlight().isEmpty());
}

// Its writes answered, the restore ends on a display change while the window manager has stopped:
// the write that brings the window back waits, and lands once the window manager resumes, after
// the restore has ended. Followed as a move is, the window ends wholly on the live display and the
// log's last word on it says where it stands.
TEST_F(WindowDragRestoreTest, ARestoreEndingOnADisplayChangeIsFollowedToWhereTheWindowLands)
{
    const std::uint32_t right = desktop.addDisplay({.frame = {1920, 0, 1920, 1080}}).id();
    const Rect rightHalf{1920, 0, 960, 1080};
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = rightHalf});
    pointer = {2920, 500};
    restoring();
    driver->prepare(window.windowNumber(), rightHalf.size);
    // Holding move() instead of cover() stops the restore after its covered writes have been made,
    // which the two assertions after the run confirm.
    driver->moveGate.emplace();
    Outcome outcome;
    restore(window, {800, 600}, outcome);
    scheduler.runUntilIdle();
    ASSERT_EQ(driver->calls.last(), "move pointer");
    ASSERT_FALSE(window.frameWrites().isEmpty());

    // Set before the display goes, so that the write bringing the window back is the one that gets
    // held.
    window.state().holdsFrameWrites = true;
    desktop.removeDisplay(right);
    driver->moveGate->resolve(true);
    scheduler.advance(1);
    // The restore has to answer while that write is still waiting; it must not hang on a window
    // manager that does not respond.
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_TRUE(restoring().dragRestoresInFlight().isEmpty());
    // A count above zero proves that a write was indeed waiting. Without it the test would pass
    // with nothing left to follow.
    ASSERT_GT(window.releaseHeldFrameWrites(), 0);
    scheduler.advance(4);

    EXPECT_TRUE(ScreenGeometry(desktop.displays()).liesOnADisplay(window.frame()))
        << toString(window.frame()).toStdString();
    // Searches from the newest event backwards, so an earlier report with an outdated frame cannot
    // satisfy the check.
    const auto told = std::find_if(events.crbegin(), events.crend(), [](const IssueDemoEvent &event) {
        return event.name == QStringLiteral("transition_landed_late")
            || event.name == QStringLiteral("transition_corrected");
    });
    ASSERT_NE(told, events.crend()) << eventNames().join(", ").toStdString();
    EXPECT_EQ(told->details.value(QStringLiteral("observed_frame")), IssueDemoEvent::describe(window.frame()));
    driver->moveGate.reset();
}

TEST_F(WindowDragRestoreTest, ASecondRestoreTakesTheCoverFromTheFirst)
{
    SimWindow &first = leftHalfWindow();
    SimWindow &second = addApplication("viewer").addWindow({.title = "View", .frame = half});
    restoring();
    driver->prepare(first.windowNumber(), half.size);
    // Keeps the first restore inside move() while the second one starts and finishes.
    driver->moveGate.emplace();
    Outcome firstOutcome;
    restore(first, {800, 600}, firstOutcome);
    scheduler.runUntilIdle();
    ASSERT_EQ(driver->calls.last(), "move pointer");

    driver->prepare(second.windowNumber(), half.size);
    // The second restore is refused its cover and writes directly. It therefore never reaches
    // move(), and the gate holds the first restore alone.
    driver->covers = false;
    Outcome secondOutcome;
    restore(second, {800, 600}, secondOutcome);
    scheduler.runUntilIdle();
    driver->moveGate->resolve(true);
    scheduler.runUntilIdle();

    // The first neither reveals nor cancels the cover it no longer owns.
    EXPECT_FALSE(driver->calls.contains("cancel"));
    EXPECT_EQ(driver->calls.filter("reveal").size(), 0);
    // Losing the cover does not cost the first restore its result: its writes stand and their
    // frame is reported.
    EXPECT_EQ(firstOutcome.frame, Rect(800, 488, 800, 600));
    const auto finished = eventsNamed("drag_restore_size_finished");
    // The second finishes first, as the first was still held at the gate, so the events come in
    // the reverse order of the starts.
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished[0].details["animated"], "false"); // the second, written directly
    EXPECT_EQ(finished[1].details["animated"], "true");
}

TEST_F(WindowDragRestoreTest, AFrameAnimationOfTheWindowRefusesTheRestoreAtOnce)
{
    SimWindow &window = leftHalfWindow();
    // Gives the window a remembered size, so the check at the end can show that the refused
    // restore has forgotten it.
    restoring().restoreSizes().record(window.windowNumber(), {800, 600}, half, std::nullopt,
                                      restoring().restoreSizes().nextSequence());
    ASSERT_TRUE(restoring().perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    // The scheduler is not run after perform(), which keeps the animation active when the restore
    // is asked for.
    ASSERT_TRUE(restoring().isFrameAnimationActive());
    // A fitting still is ready, so the refusal cannot come from a missing one.
    driver->prepare(window.windowNumber(), half.size);
    driver->calls.clear();
    events.clear();

    Outcome outcome;
    restore(window, {800, 600}, outcome);
    // Checked without running the scheduler: the refusal is answered inside the call. No started
    // event is logged and the cover is not touched.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.frame, std::nullopt);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(restoring().restoreSizes().originalSize(window.windowNumber()));
    EXPECT_TRUE(restoring().dragRestoresInFlight().isEmpty());
    EXPECT_TRUE(driver->calls.isEmpty());
}

TEST_F(WindowDragRestoreTest, SizeForADragAndTheStillAtThePress)
{
    int lookups = 0;
    auto backend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return true; }, [] { return false; });
    // Counts how often the service asks for a window's number and answers 100 each time, the
    // number the size is recorded under below.
    backend.windowIdentifier = [&lookups](Platform::AXElement, Rect) -> std::optional<std::uint32_t> {
        ++lookups;
        return 100;
    };
    WindowManagerService &s = restoring({.interactionBackend = backend});
    SimWindow &window = leftHalfWindow();
    // Nothing remembered: no window lookup at all.
    EXPECT_FALSE(s.restoreSizeForDragAway(window.handle(), half, std::nullopt));
    EXPECT_EQ(lookups, 0);

    s.restoreSizes().record(100, {800, 600}, half, std::nullopt, s.restoreSizes().nextSequence());
    // With a size in memory the window is looked up once, and the number found is returned along
    // with the size.
    EXPECT_EQ(s.restoreSizeForDragAway(window.handle(), half, std::nullopt),
              std::pair(std::uint32_t(100), Size{800, 600}));
    EXPECT_EQ(lookups, 1);

    // The still is taken at the press size, only while the restore is drawn.
    s.prepareDragRestore(window.handle(), half, 100);
    preferences.windowAnimationsEnabled.set(false);
    s.prepareDragRestore(window.handle(), half, 100);
    // One entry for two calls: the second came with animations switched off and prepared nothing.
    EXPECT_EQ(driver->calls, QStringList{"prepare 100 960x1080"});
}

} // namespace
