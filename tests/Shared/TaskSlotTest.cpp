#include "Shared/Lifetime.h"
#include "Shared/TaskSlot.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Vorazar;

namespace {

// Sleeps once on the token and says how the sleep ended; `resumed` runs where the task resumes.
QCoro::Task<> slotSleep(VirtualScheduler *scheduler, std::stop_token stop, std::optional<SleepResult> *end,
                        std::function<void()> resumed = {})
{
    const SleepResult slept = co_await scheduler->sleep(1, std::move(stop));
    *end = slept;
    if (resumed)
        resumed();
}

} // namespace

// A new task stops the one before inside the call; the new one runs on, and the slot lets it go
// once it has ended by itself.
TEST(TaskSlotTest, ReplacingStopsTheTaskBefore)
{
    VirtualScheduler scheduler;
    TaskSlot slot;
    std::optional<SleepResult> first, second;
    std::optional<bool> slotHeldTheFirstWhenItResumed;
    const std::stop_token firstToken = slot.replace();
    slotSleep(&scheduler, firstToken, &first, [&] { slotHeldTheFirstWhenItResumed = slot.holds(firstToken); });
    const std::stop_token secondToken = slot.replace();
    EXPECT_EQ(first, SleepResult::cancelled);
    EXPECT_EQ(slotHeldTheFirstWhenItResumed, false);
    slotSleep(&scheduler, secondToken, &second, [&] {
        if (slot.holds(secondToken))
            slot.clear();
    });
    EXPECT_TRUE(slot.holds(secondToken));
    EXPECT_FALSE(slot.holds(firstToken));

    scheduler.advance(1);
    EXPECT_EQ(second, SleepResult::completed);
    EXPECT_FALSE(slot.hasTask());
}

// stop() empties the slot; stopAndKeep() stops as well but the slot stays taken until replaced or
// cleared.
TEST(TaskSlotTest, StopEmptiesTheSlotAndStopAndKeepHoldsIt)
{
    VirtualScheduler scheduler;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "stopAndKeep" : "stop");
        TaskSlot slot;
        std::optional<SleepResult> end;
        slotSleep(&scheduler, slot.replace(), &end);
        keep ? slot.stopAndKeep() : slot.stop();
        EXPECT_EQ(end, SleepResult::cancelled);
        EXPECT_EQ(slot.hasTask(), keep);
        slot.clear();
        EXPECT_FALSE(slot.hasTask());
    }
}

// The slot's owner going stops its task: the sleep ends cancelled, at once.
TEST(TaskSlotTest, GoingStopsTheTask)
{
    VirtualScheduler scheduler;
    std::optional<SleepResult> end;
    {
        TaskSlot slot;
        slotSleep(&scheduler, slot.replace(), &end);
        EXPECT_FALSE(end);
    }
    EXPECT_EQ(end, SleepResult::cancelled);
}

// A callback that runs after its owner is gone, or after the owner ended its lifetime early,
// finds the token expired and touches nothing.
TEST(LifetimeTest, ACallbackAfterTheOwnerIsGoneDoesNothing)
{
    VirtualScheduler scheduler;
    struct Owner {
        int calls = 0;
        Lifetime lifetime;
    };
    int calls = 0;
    const auto later = [&](Owner &owner) {
        scheduler.after(1, [&calls, &owner, alive = Lifetime::Token(owner.lifetime)] {
            if (!alive.expired())
                ++owner.calls, ++calls;
        });
    };
    Owner kept;
    later(kept);
    {
        Owner gone;
        later(gone);
    }
    Owner ended;
    later(ended);
    ended.lifetime.end();
    EXPECT_TRUE(ended.lifetime.hasEnded());
    EXPECT_FALSE(kept.lifetime.hasEnded());
    EXPECT_TRUE(Lifetime::Token().expired());

    scheduler.advance(1);
    EXPECT_EQ(kept.calls, 1);
    EXPECT_EQ(ended.calls, 0);
    EXPECT_EQ(calls, 1); // the callback of the owner that went did not run its body
}
