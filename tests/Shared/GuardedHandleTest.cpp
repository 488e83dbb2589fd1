/*
 * Checks what a coroutine gets back from a guarded handle after a wait: the owner's address, or
 * null once the owner is gone, its lifetime has ended or the given check fails. Virtual time
 * drives each case: the coroutine runs up to its sleep when called, the test changes or destroys
 * the owner, and advance(1) then resumes it. The result leaves through an optional that belongs to
 * the test.
 */
#include "Shared/GuardedHandle.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

using namespace Vorazar;

namespace {

// Raising the run makes an earlier coroutine's check fail although the owner still lives.
struct HandleOwner {
    int run = 1;
    Lifetime lifetime;
    GuardedHandle<HandleOwner> handle() { return {lifetime, this}; }
};

QCoro::Task<int> valueAfterSleep(VirtualScheduler *scheduler, int value)
{
    co_await scheduler->sleep(1, std::stop_token());
    co_return value;
}

// Sleeps once through after(), checking the owner's run against the one it began with, and
// writes what it took back.
QCoro::Task<> resumeOnce(VirtualScheduler *scheduler, GuardedHandle<HandleOwner> handle,
                         std::optional<HandleOwner *> *taken)
{
    // Read before the wait, while the owner surely lives; afterwards get() could no longer be
    // relied on.
    const int run = handle.get()->run;
    auto sleeping = scheduler->sleep(1, std::stop_token());
    HandleOwner *owner = co_await handle.after(sleeping, [run](const HandleOwner &o) { return o.run == run; });
    *taken = owner;
}

// Passes no check, so the owner's life alone decides what comes back.
QCoro::Task<> resumeWithValue(VirtualScheduler *scheduler, GuardedHandle<HandleOwner> handle,
                              std::optional<Resumed<HandleOwner, int>> *taken)
{
    auto computing = valueAfterSleep(scheduler, 42);
    *taken = co_await handle.after(computing);
}

} // namespace

// The owner comes back only while it lives and its check holds, whichever way it went meanwhile.
TEST(GuardedHandleTest, AfterAnswersTheHandleOwnerOnlyWhileItLivesAndIsCurrent)
{
    enum class Meanwhile { nothing, ownerGone, lifetimeEnded, runReplaced };
    const struct {
        Meanwhile meanwhile;
        bool comesBack;
    } cases[] = {
        {Meanwhile::nothing, true},
        {Meanwhile::ownerGone, false},
        {Meanwhile::lifetimeEnded, false},
        {Meanwhile::runReplaced, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.meanwhile));
        VirtualScheduler scheduler;
        auto owner = std::make_unique<HandleOwner>();
        // Kept for the comparison only, since the owner may be destroyed before the result is
        // read.
        HandleOwner *address = owner.get();
        std::optional<HandleOwner *> taken;
        resumeOnce(&scheduler, owner->handle(), &taken);
        EXPECT_FALSE(taken) << "still waiting";
        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::ownerGone:
            owner.reset();
            break;
        case Meanwhile::lifetimeEnded:
            owner->lifetime.end();
            break;
        case Meanwhile::runReplaced:
            ++owner->run;
            break;
        }
        scheduler.advance(1);
        // The coroutine must resume even without an owner: an empty optional means it never did, a
        // filled one holding null means it found the owner gone.
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, c.comesBack ? address : nullptr);
    }
}

// A step's value comes beside the owner, also when the owner is gone.
TEST(GuardedHandleTest, AStepsValueComesBesideTheHandleOwner)
{
    VirtualScheduler scheduler;
    for (const bool ownerLives : {true, false}) {
        SCOPED_TRACE(ownerLives);
        auto owner = std::make_unique<HandleOwner>();
        HandleOwner *address = owner.get();
        std::optional<Resumed<HandleOwner, int>> taken;
        resumeWithValue(&scheduler, owner->handle(), &taken);
        if (!ownerLives)
            owner.reset();
        scheduler.advance(1);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->owner, ownerLives ? address : nullptr);
        EXPECT_EQ(static_cast<HandleOwner *>(*taken), taken->owner);
        EXPECT_EQ(taken->value, 42);
    }
}
