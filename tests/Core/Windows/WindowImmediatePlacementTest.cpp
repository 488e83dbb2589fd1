/*
 * Places simulated windows through the immediate placement run and checks the result together with
 * the number of reads, writes and adopted frames it took. place() builds the executor's steps for
 * one window, routes them through a StepLog, starts the coroutine and runs the virtual clock until
 * it is idle. The counts show when a run rewrites, gives up or settles on the size an application
 * keeps. The last test answers the steps by hand instead, to hold a window at a frame that no
 * write corrects.
 */
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <deque>

using namespace Vorazar;
using Platform::AXError;
using Outcome = WindowPlacementOutcome;
using WindowImmediatePlacement::Result;

namespace {

// The halves split the visible width of 1440 at 720 and share its top of 25 and height of 875. The
// start frame differs from both in origin and size, so a window still at its start cannot pass for
// one that landed.
const Rect display{0, 0, 1440, 900};
const Rect visible{0, 25, 1440, 875};
const Rect leftHalf{0, 25, 720, 875};
const Rect rightHalf{720, 25, 720, 875};
const Rect start{100, 100, 800, 600};

// Counts what a run asks of its steps.
struct StepLog {
    // Both counters go up when a step is called, before its answer is known, so empty reads and
    // refused writes count too.
    int reads = 0;
    int writes = 0;
    QList<QList<Rect>> constraints; // (requested, observed, adopted) per call

    // The returned steps capture this log by pointer, so the log must outlive the run that uses
    // them. The pause step passes through uncounted.
    WindowImmediatePlacement::Steps wrap(WindowImmediatePlacement::Steps steps)
    {
        auto read = steps.read;
        auto write = steps.write;
        steps.read = [this, read] {
            ++reads;
            return read();
        };
        steps.write = [this, write](Rect frame, std::optional<Rect> current) {
            ++writes;
            return write(frame, current);
        };
        // This replaces a handler the incoming steps may carry instead of calling it as well, so
        // under a StepLog the adoption is recorded here and goes no further.
        steps.didResolveConstraint = [this](Rect requested, Rect observed, Rect adopted) {
            constraints << QList<Rect>{requested, observed, adopted};
        };
        return steps;
    }
};

class WindowImmediatePlacementTest : public ::testing::Test {
protected:
    SimWindow &addWindow(SimWindowConfig config)
    {
        // A fresh application for each window keeps the size rules and faults of one case away
        // from the next, though all share one desktop.
        return desktop.addApplication(QStringLiteral("com.example.app%1").arg(++apps)).addWindow(std::move(config));
    }

    // Runs one placement to its end and returns its result, or nothing when the run was cancelled
    // or stopped being current. Without a source the run is not told where the window stood
    // before.
    std::optional<Result> place(SimWindow &window, Rect requested, bool withSource, StepLog &log,
                                std::stop_token token = {}, std::function<bool()> isCurrent = {})
    {
        const auto target = executor.target(window.handle());
        auto steps = log.wrap(
            WindowImmediatePlacement::executorSteps(executor, target, scheduler, display, token, std::move(isCurrent)));
        const std::optional<Rect> source = withSource ? std::optional<Rect>(window.frame()) : std::nullopt;
        // The outer optional tells whether the run ended at all, the inner one is what it
        // returned. Without the two levels a run that hangs would look like a cancelled one.
        std::optional<std::optional<Result>> out;
        TestSupport::start(WindowImmediatePlacement::run(requested, source, visible, std::nullopt, steps, token), &out);
        // Pauses and delayed window changes both sit on the virtual clock, so this plays the whole
        // run without real waiting. It also has to finish before the local result slot goes out of
        // scope.
        scheduler.runUntilIdle();
        EXPECT_TRUE(out) << "the run did not end";
        return out.value_or(std::nullopt);
    }

    // The order of these members matters: the desktop takes the scheduler and the executor takes
    // the desktop's accessibility, so each is built after what it uses and destroyed before it.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    WindowAccessibilityExecutor executor{desktop.accessibility(), desktop.currentProcessIdentifier()};
    int apps = 0;

    void SetUp() override { executor.start(); }
};

// Applications that land, round, keep a size of their own, clamp, lag, step and refuse, each
// placed through the executor on the Sim.
TEST_F(WindowImmediatePlacementTest, PlacesApplicationsWithTheirOwnSizeRules)
{
    struct Case {
        const char *name;
        SimWindowConfig window;
        Rect requested;
        bool withSource;
        bool writesFail;
        // Holds the target the run ended with, the frame it last observed and the outcome. The
        // target differs from the request when the application's own size was adopted.
        Result expected;
        int reads;
        int writes;
        int constraints;
    };
    // The widths follow from minimum plus whole steps: 97 + 62 * 10 = 717 is 3 points short of 720
    // and passes as rounding, with the target unchanged, after one rewrite. 94 + 62 * 10 = 714 is
    // 6 short, so it takes a third read and becomes the new target. In 6x13 cells 720x875 gives 10
    // + 118 * 6 = 718 and 20 + 65 * 13 = 865. At the right edge a width of 900 must start at 1440
    // - 900 = 540, and that move costs a fourth write and read.
    const Case cases[] = {
        {"lands on the first read",
         {.frame = start},
         leftHalf,
         true,
         false,
         {leftHalf, leftHalf, Outcome::placed},
         1,
         1,
         0},
        {"rounds its width 3 points down",
         {.frame = start, .minimumSize = {97, 1}, .sizeIncrement = {10, 0}},
         leftHalf,
         true,
         false,
         {leftHalf, Rect{0, 25, 717, 875}, Outcome::placed},
         2,
         2,
         0},
        {"rounds to the frame it started at",
         {.frame = {0, 25, 717, 875}, .minimumSize = {97, 1}, .sizeIncrement = {10, 0}},
         leftHalf,
         true,
         false,
         {leftHalf, Rect{0, 25, 717, 875}, Outcome::unverified},
         2,
         2,
         0},
        {"keeps 6 points less, nothing known of its start but its steps",
         {.frame = start, .minimumSize = {94, 1}, .sizeIncrement = {10, 0}},
         leftHalf,
         false,
         false,
         {Rect{0, 25, 714, 875}, Rect{0, 25, 714, 875}, Outcome::placed},
         3,
         3,
         1},
        {"keeps 6 points less: the size it keeps is adopted",
         {.frame = start, .minimumSize = {94, 1}, .sizeIncrement = {10, 0}},
         leftHalf,
         true,
         false,
         {Rect{0, 25, 714, 875}, Rect{0, 25, 714, 875}, Outcome::placed},
         3,
         3,
         1},
        {"moved between halves in 6x13 cells: the size the cells round to",
         {.frame = {0, 25, 718, 865}, .minimumSize = {10, 20}, .sizeIncrement = {6, 13}},
         rightHalf,
         true,
         false,
         {Rect{720, 25, 718, 865}, Rect{720, 25, 718, 865}, Outcome::placed},
         3,
         3,
         1},
        {"keeps a larger minimum width",
         {.frame = start, .minimumSize = {900, 1}},
         leftHalf,
         true,
         false,
         {Rect{0, 25, 900, 875}, Rect{0, 25, 900, 875}, Outcome::placed},
         3,
         3,
         1},
        {"keeps a larger minimum width at the right edge",
         {.frame = start, .minimumSize = {900, 1}},
         rightHalf,
         true,
         false,
         {Rect{540, 25, 900, 875}, Rect{540, 25, 900, 875}, Outcome::placed},
         4,
         4,
         1},
        {"clamps to a maximum size",
         {.frame = start, .maximumSize = {600, 500}},
         leftHalf,
         true,
         false,
         {Rect{0, 25, 600, 500}, Rect{0, 25, 600, 500}, Outcome::placed},
         3,
         3,
         1},
        {"lags three frames behind",
         {.frame = start, .writeLatency = 0.05},
         leftHalf,
         true,
         false,
         {leftHalf, leftHalf, Outcome::placed},
         3,
         3,
         0},
        {"steps there over two frames",
         {.frame = start, .writeSteps = 2, .writeStepInterval = 0.02},
         leftHalf,
         true,
         false,
         {leftHalf, leftHalf, Outcome::placed},
         2,
         2,
         0},
        {"ignores every write",
         {.frame = start, .ignoresFrameWrites = true},
         leftHalf,
         true,
         false,
         {leftHalf, start, Outcome::failed},
         5,
         5,
         0},
        {"refuses the write", {.frame = start}, leftHalf, true, true, {leftHalf, start, Outcome::failed}, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimWindow &window = addWindow(c.window);
        if (c.writesFail)
            window.addFault({.call = SimCall::write, .error = AXError::failure, .times = SimFault::always});
        StepLog log;
        EXPECT_EQ(place(window, c.requested, c.withSource, log), c.expected);
        EXPECT_EQ(log.reads, c.reads);
        EXPECT_EQ(log.writes, c.writes);
        // Fatal on a mismatch, because the checks below take the first entry and must not do so on
        // an empty list.
        ASSERT_EQ(log.constraints.size(), c.constraints);
        if (c.constraints == 1) {
            EXPECT_EQ(log.constraints.first().first(), c.requested);
            // The last of the three recorded frames is the adopted one, and it has to be the
            // target that the result reports.
            EXPECT_EQ(log.constraints.first().last(), c.expected.targetFrame);
        }
    }
}

TEST_F(WindowImmediatePlacementTest, EmptyReadsAreReadAgainButNeverRewritten)
{
    // Reads fail while writes succeed: unverified.
    SimWindow &unreadable = addWindow({.frame = start});
    unreadable.addFault({.call = SimCall::batchRead, .error = AXError::cannotComplete, .times = SimFault::always});
    StepLog log;
    EXPECT_EQ(place(unreadable, leftHalf, true, log), (Result{leftHalf, std::nullopt, Outcome::unverified}));
    // An empty read uses up one of the five attempts but triggers no rewrite, so the single write
    // is the first one. Whether that write succeeded then decides between unverified and failed.
    EXPECT_EQ(log.reads, 5);
    EXPECT_EQ(log.writes, 1);

    // Closed before the placement: the write fails as well.
    SimWindow &closed = addWindow({.frame = start});
    closed.close();
    StepLog closedLog;
    EXPECT_EQ(place(closed, leftHalf, false, closedLog), (Result{leftHalf, std::nullopt, Outcome::failed}));
    EXPECT_EQ(closedLog.reads, 5);
    EXPECT_EQ(closedLog.writes, 1);

    // Closed right after the write landed.
    SimWindow &closing = addWindow({.frame = start});
    // One millisecond lies after the write, which has no latency here, and before the first
    // read-back. The write therefore succeeded although no frame can be read any more.
    scheduler.after(0.001, [&closing] { closing.close(); });
    StepLog closingLog;
    EXPECT_EQ(place(closing, leftHalf, true, closingLog), (Result{leftHalf, std::nullopt, Outcome::unverified}));
    EXPECT_EQ(closingLog.writes, 1);
}

TEST_F(WindowImmediatePlacementTest, EndsWithNothingWhenCancelledOrNoLongerCurrent)
{
    SimWindow &window = addWindow({.frame = start, .writeLatency = 0.05});

    // Cancelled while pausing: the pause fails.
    std::stop_source source;
    // The stop comes before the first pause is over, which is why no read is counted. The token
    // goes both to the steps and to the run itself.
    scheduler.after(0.005, [&source] { source.request_stop(); });
    StepLog cancelled;
    EXPECT_EQ(place(window, leftHalf, true, cancelled, source.get_token()), std::nullopt);
    EXPECT_EQ(cancelled.reads, 0);

    // Superseded after the first read: no rewrite.
    StepLog superseded;
    // The condition turns false as soon as the first read is asked for, because the log counts
    // before reading. The run must check it again after that read, or a second write would follow.
    EXPECT_EQ(place(window, leftHalf, true, superseded, {}, [&superseded] { return superseded.reads < 1; }),
              std::nullopt);
    EXPECT_EQ(superseded.reads, 1);
    EXPECT_EQ(superseded.writes, 1);

    // Not current at all: nothing is written.
    StepLog never;
    EXPECT_EQ(place(window, leftHalf, true, never, {}, [] { return false; }), std::nullopt);
    EXPECT_EQ(never.writes, 0);
}

// These coroutines return without waiting on anything, so a run built on them finishes inside the
// call that starts it and needs no scheduler.
QCoro::Task<bool> answer(bool value) { co_return value; }
QCoro::Task<std::optional<Rect>> answerFrame(std::optional<Rect> frame) { co_return frame; }

// The adopted frame gets five reads of its own, and the size policy is not asked again.
TEST(WindowImmediatePlacementRunTest, AnAdoptedFrameGetsFiveReadsOfItsOwn)
{
    // Its right edge is at 720 + 900 = 1620, 180 points past the visible 1440. The adopted frame
    // is moved left to 540, which this window ignores.
    const Rect kept{720, 25, 900, 875}; // a window that never moves back inside
    StepLog log;
    WindowImmediatePlacement::Steps steps;
    steps.pause = [] { return answer(true); };
    steps.read = [kept] { return answerFrame(kept); };
    steps.write = [](Rect, std::optional<Rect>) { return answer(true); };
    std::optional<std::optional<Result>> out;
    TestSupport::start(WindowImmediatePlacement::run(rightHalf, start, visible, std::nullopt, log.wrap(steps)), &out);

    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (Result{Rect{540, 25, 900, 875}, kept, Outcome::failed}));
    // Three reads lead to the adoption, then five more go to the adopted frame. The writes are the
    // first one, two rewrites of the request, one of the adopted frame and four rewrites of it.
    EXPECT_EQ(log.reads, 3 + 5);
    EXPECT_EQ(log.writes, 1 + 2 + 1 + 4);
    EXPECT_EQ(log.constraints.size(), 1);
}

} // namespace
