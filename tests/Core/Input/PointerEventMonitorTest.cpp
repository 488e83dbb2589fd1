/*
 * Drives a pointer monitor and a modifier key monitor against simulated system services. Posted
 * pointer events are buffered by the monitor and reach its callback only when the virtual
 * scheduler runs, so a pointer test posts, runs the scheduler, then compares what the fixture
 * recorded. Modifier changes need no scheduler: they are reported by the time the simulated change
 * returns. The tests also pin down the life cycle: repeated starts and stops, refusals,
 * interruptions, and release of taps and registrations on destruction.
 */
#include "Core/Input/PointerEventMonitor.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimModifierState.h"
#include "Platform/Sim/SimPointerEvents.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vorazar;

namespace {

using Platform::PointerEventRecord;
using enum Platform::PointerEventType;

// The Sim desktop's 1440 x 900 display, its pointer tap and the virtual scheduler.
class PointerEventMonitorTest : public ::testing::Test {
protected:
    PointerEventMonitorTest()
    {
        monitor.onEvent = [this](const PointerEvent &event) { delivered.push_back(event); };
        // Keeps how many events had arrived when the interruption was reported, so a test can
        // check the order of the two callbacks and not just their counts.
        monitor.onInterruption = [this] {
            ++interruptions;
            eventsAtInterruption = delivered.size();
        };
    }

    void post(Platform::PointerEventType type, double x, double y, std::uint64_t nanoseconds = 0)
    {
        events.post(type, PointerEventRecord{.location = {x, y}, .timestampNanoseconds = nanoseconds});
    }

    std::vector<Platform::PointerEventType> deliveredTypes() const
    {
        std::vector<Platform::PointerEventType> types;
        for (const auto &event : delivered)
            types.push_back(event.type);
        return types;
    }

    // The order of these members matters: the monitor is built from the scheduler, desktop and
    // events, so it comes after them and, as members are destroyed in reverse, goes before them.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimPointerEvents events;
    PointerEventMonitor monitor{events, desktop.displays(), scheduler};
    std::vector<PointerEvent> delivered;
    int interruptions = 0;
    std::size_t eventsAtInterruption = 0;
};

TEST_F(PointerEventMonitorTest, MovesCoalesceAroundOtherEventsAndDragsAllArrive)
{
    ASSERT_TRUE(monitor.start());
    post(mouseMoved, 10, 10);
    post(mouseMoved, 20, 20);
    // The press separates two runs of moves, so each run shrinks to its own last move and none is
    // merged across the click.
    post(leftMouseDown, 30, 30);
    post(leftMouseDragged, 31, 30);
    post(leftMouseDragged, 32, 30);
    post(mouseMoved, 40, 40);
    post(mouseMoved, 50, 50);
    EXPECT_TRUE(delivered.empty()); // never inside the tap's callback
    EXPECT_EQ(scheduler.pendingCount(), 1u); // one work item for all of them
    scheduler.runDue();
    EXPECT_EQ(deliveredTypes(),
              (std::vector{mouseMoved, leftMouseDown, leftMouseDragged, leftMouseDragged, mouseMoved}));
    // x = 20 shows that the later of the two moves survived; y is flipped against the display
    // height, 900 - 20 = 880.
    EXPECT_EQ(delivered.front().point, (Point{20, 880}));
    EXPECT_EQ(delivered.back().point, (Point{50, 850}));
}

TEST_F(PointerEventMonitorTest, EventValuesAreConvertedToTheCocoaSpace)
{
    ASSERT_TRUE(monitor.start());
    events.post(leftMouseDown,
                PointerEventRecord{.location = {100, 300},
                                   .timestampNanoseconds = 1'500'000'000,
                                   .clickCount = 2,
                                   .flags = ModifierFlag::option,
                                   .targetsOwnProcess = true});
    scheduler.runDue();
    ASSERT_EQ(delivered.size(), 1u);
    // The y value becomes 900 - 300 = 600 and 1,500,000,000 ns becomes 1.5 s; click count, flags
    // and the own-process mark pass through unchanged.
    EXPECT_EQ(delivered[0], (PointerEvent{leftMouseDown, {100, 600}, 1.5, 2, ModifierFlag::option, true}));
}

TEST_F(PointerEventMonitorTest, WithoutAScreenYIsNegated)
{
    desktop.removeAllDisplays();
    ASSERT_TRUE(monitor.start());
    post(mouseMoved, 5, 70);
    scheduler.runDue();
    ASSERT_EQ(delivered.size(), 1u);
    // With no display height to subtract from, the flip leaves just the sign change: 70 becomes
    // -70.
    EXPECT_EQ(delivered[0].point, (Point{5, -70}));
}

TEST_F(PointerEventMonitorTest, StopDropsTheScheduledDeliveryEvenAcrossARestart)
{
    ASSERT_TRUE(monitor.start());
    post(leftMouseDown, 1, 1);
    // The delivery for the press is still pending here. Since the restart makes the monitor run
    // again, checking only that it is running when the work item fires would let the old press
    // through.
    monitor.stop();
    ASSERT_TRUE(monitor.start());
    scheduler.runUntilIdle();
    EXPECT_TRUE(delivered.empty());
    post(leftMouseUp, 2, 2);
    scheduler.runUntilIdle();
    EXPECT_EQ(deliveredTypes(), (std::vector{leftMouseUp}));
    monitor.stop();
    // A second stop must be harmless and leave no tap behind.
    monitor.stop();
    EXPECT_EQ(events.tapCount(), 0u);
}

TEST_F(PointerEventMonitorTest, ATapDisabledBySystemLosesBufferedEventsAndReportsOnce)
{
    for (const auto reason : {tapDisabledByTimeout, tapDisabledByUserInput}) {
        SCOPED_TRACE(Platform::toString(reason).toStdString());
        // Both reasons share one fixture, so the records of the first pass are cleared before the
        // second.
        delivered.clear();
        interruptions = 0;
        ASSERT_TRUE(monitor.start());
        post(leftMouseDown, 1, 1);
        post(leftMouseDragged, 2, 1);
        // The press and the drag are still buffered at this point and must be lost; only the
        // release posted afterwards arrives.
        events.disableTaps(reason);
        post(leftMouseUp, 3, 1); // the tap is on again
        scheduler.runUntilIdle();
        EXPECT_EQ(interruptions, 1);
        EXPECT_EQ(eventsAtInterruption, 0u); // reported before the new events
        EXPECT_EQ(deliveredTypes(), (std::vector{leftMouseUp}));
        monitor.stop();
    }
}

TEST_F(PointerEventMonitorTest, OwnerStoppingInsideACallbackEndsTheDelivery)
{
    // Replaces the fixture's handler. Both events wait in the same delivery, so the monitor has to
    // notice the stop between them and not hand over the release.
    monitor.onEvent = [this](const PointerEvent &event) {
        delivered.push_back(event);
        monitor.stop();
    };
    ASSERT_TRUE(monitor.start());
    post(leftMouseDown, 1, 1);
    post(leftMouseUp, 1, 1);
    scheduler.runUntilIdle();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(PointerEventMonitorTest, StartRunsOneTapAndARefusalLeavesItStopped)
{
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.start());
    EXPECT_EQ(events.createCalls(), 1);
    EXPECT_EQ(events.tapCount(), 1u);
    monitor.stop();

    // The monitor was stopped first because start on a running one returns true without asking for
    // a new tap, and the refusal would never be met.
    events.setRefusesTaps(true);
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(monitor.delivery().running);
}

TEST_F(PointerEventMonitorTest, ListensOnlyToItsFiveTypesAndDestructionStops)
{
    {
        // The fixture's own monitor is not started in this test, so the single tap counted belongs
        // to this one and must vanish when the block ends.
        PointerEventMonitor second{events, desktop.displays(), scheduler};
        ASSERT_TRUE(second.start());
        EXPECT_EQ(events.tapCount(), 1u);
    }
    EXPECT_EQ(events.tapCount(), 0u);
    // 0x6E is 2 + 4 + 8 + 32 + 64 = 110: five bits, one for each type combined below.
    EXPECT_EQ(PointerEventMonitor::eventMask, 0x6Eu);
    EXPECT_EQ(Platform::pointerEventMaskBit(leftMouseDown) | Platform::pointerEventMaskBit(leftMouseUp)
                  | Platform::pointerEventMaskBit(rightMouseDown) | Platform::pointerEventMaskBit(mouseMoved)
                  | Platform::pointerEventMaskBit(leftMouseDragged),
              PointerEventMonitor::eventMask);
}

TEST(ModifierFlagsMonitor, OnePairReportsChangesInAndOutOfTheApplication)
{
    SimModifierState state;
    std::vector<std::uint64_t> changes;
    {
        ModifierFlagsMonitor monitor{state};
        monitor.onChange = [&](std::uint64_t flags) { changes.push_back(flags); };
        monitor.start();
        // A repeated start must not register a second pair, or each change would be reported
        // twice.
        monitor.start();
        EXPECT_EQ(state.monitorCount(Platform::ModifierMonitorScope::global), 1u);
        EXPECT_EQ(state.monitorCount(Platform::ModifierMonitorScope::local), 1u);
        state.change(ModifierFlag::option);
        // The first change reaches the global monitor and this one the local, as the application
        // is active; 0 means no modifier is held any more.
        state.change(0, /*ownApplicationActive=*/true);
        EXPECT_EQ(changes, (std::vector<std::uint64_t>{ModifierFlag::option, 0}));
    }
    EXPECT_EQ(state.monitorCount(), 0u);
}

TEST(ModifierFlagsMonitor, ARefusedRegistrationLeavesTheOtherWorking)
{
    SimModifierState state;
    state.refuse(Platform::ModifierMonitorScope::local);
    ModifierFlagsMonitor monitor{state};
    std::vector<std::uint64_t> changes;
    monitor.onChange = [&](std::uint64_t flags) { changes.push_back(flags); };
    monitor.start();
    // One working registration of the two is enough to count as running.
    EXPECT_TRUE(monitor.isRunning());
    state.change(ModifierFlag::shift);
    state.change(ModifierFlag::command, true);
    // The command change happened with the application active, which only the refused local
    // monitor would have seen, so shift alone is recorded.
    EXPECT_EQ(changes, (std::vector<std::uint64_t>{ModifierFlag::shift}));
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}

} // namespace
