/*
 * Drives publishCoverage through a table of cases and checks its answer, how many updates it made
 * and how many waits it began. Each case changes a Publication either before the task starts or
 * inside its wait, and the virtual scheduler then runs the sleep to its end. The counts tell an
 * early refusal, with no update and no wait, from one decided after the wait.
 */
#include "Core/Overlays/WindowAnimationPresentation.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// One publication whose presentation wait takes a display frame; the case decides what changes
// meanwhile.
struct Publication {
    VirtualScheduler scheduler;
    std::stop_source stop;
    bool current = true;
    bool presented = true;
    int updates = 0;
    int waits = 0;
    std::function<void()> duringWait;
    // Stays empty until the task finishes, so a publication that hangs fails even the cases that
    // expect false.
    std::optional<bool> answer;

    QCoro::Task<bool> wait()
    {
        ++waits;
        auto sleeping = scheduler.sleep(1.0 / 60);
        co_await sleeping;
        // Runs after the sleep and before the wait answers, so the change falls between the update
        // and whatever is decided after the wait.
        if (duringWait)
            duringWait();
        co_return presented;
    }

    static QCoro::Task<> run(Publication *p)
    {
        auto publishing = WindowAnimationPresentation::publishCoverage(
            [p] { return p->current; }, [p] { ++p->updates; }, [p] { return p->wait(); }, p->stop.get_token());
        p->answer = co_await publishing;
    }
};

TEST(WindowAnimationPublishCoverageTest, AnswersTrueOnlyWhenShownWhileStillCurrent)
{
    struct Case {
        const char *name;
        std::function<void(Publication &)> before;
        std::function<void(Publication &)> during;
        bool answer;
        int updates;
        int waits;
    };
    const Case cases[] = {
        {"shown", {}, {}, true, 1, 1},
        {"not current before", [](Publication &p) { p.current = false; }, {}, false, 0, 0},
        {"stopped before", [](Publication &p) { p.stop.request_stop(); }, {}, false, 0, 0},
        {"wait failed", [](Publication &p) { p.presented = false; }, {}, false, 1, 1},
        {"superseded during the wait", {}, [](Publication &p) { p.current = false; }, false, 1, 1},
        {"stopped during the wait", {}, [](Publication &p) { p.stop.request_stop(); }, false, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Publication p;
        if (c.before)
            c.before(p);
        if (c.during)
            p.duringWait = [&p, during = c.during] { during(p); };
        Publication::run(&p);
        // Drains the one-frame sleep while p is still alive; the suspended coroutine holds a raw
        // pointer to it.
        p.scheduler.runUntilIdle();
        EXPECT_EQ(p.answer, c.answer);
        EXPECT_EQ(p.updates, c.updates);
        EXPECT_EQ(p.waits, c.waits);
    }
}

} // namespace
