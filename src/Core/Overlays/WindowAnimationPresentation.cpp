/*
 * Joins asynchronous waits to a check that the caller is still current. waitForAll() starts one
 * coroutine per wait, and these share a Group that counts them down, notes a failure and resolves
 * the completion being awaited. publishCoverage() guards a single update and the wait after it.
 */
#include "Core/Overlays/WindowAnimationPresentation.h"

#include "Shared/Cancellation.h"
#include "Shared/Completion.h"

#include <memory>

namespace Vorazar::WindowAnimationPresentation {

namespace {

struct Group {
    explicit Group(std::stop_token parent, std::function<bool()> current)
        : children(std::move(parent))
        , isCurrent(std::move(current))
    {
    }

    bool live() const { return !children.isCancelled() && isCurrent(); }

    LinkedCancellation children;
    std::function<bool()> isCurrent;
    std::size_t remaining = 0;
    bool failed = false;
    Completion<> ended;
};

QCoro::Task<> runChild(std::shared_ptr<Group> group, Wait wait)
{
    bool passed = false;
    // A child that starts after another has failed skips its wait but still counts down below.
    if (group->live()) {
        const bool result = co_await wait(group->children.token());
        passed = result && group->live();
    }
    // The flag is set before the cancel, so a child that resumes inside cancel() does not cancel
    // again.
    if (!passed && !group->failed) {
        group->failed = true;
        group->children.cancel(); // the others end at once
    }
    if (--group->remaining == 0)
        group->ended.resolve();
}

} // namespace

QCoro::Task<bool> waitForAll(std::vector<Wait> waits, std::function<bool()> isCurrent, std::stop_token token)
{
    if (waits.empty() || token.stop_requested() || !isCurrent())
        co_return false;
    const auto group = std::make_shared<Group>(token, isCurrent);
    // The full count is set before the first child starts. Counting up in the loop would let a
    // child that ends without suspending reach 0 and resolve too early.
    group->remaining = waits.size();
    for (auto &wait : waits)
        runChild(group, std::move(wait));
    co_await group->ended;
    co_return !group->failed && !token.stop_requested() && isCurrent();
}

QCoro::Task<bool> publishCoverage(std::function<bool()> isCurrent, std::function<void()> updateCoverage,
                                  std::function<QCoro::Task<bool>()> waitForPresentation, std::stop_token token)
{
    if (token.stop_requested() || !isCurrent())
        co_return false;
    updateCoverage();
    auto waiting = waitForPresentation();
    const bool presented = co_await waiting;
    co_return presented && !token.stop_requested() && isCurrent();
}

} // namespace Vorazar::WindowAnimationPresentation
