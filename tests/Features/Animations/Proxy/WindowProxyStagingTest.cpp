/*
 * Runs whole proxy animations on a simulated desktop and disturbs them between the capture and the
 * building of the stage. The disturbance goes in through the prepareToPresent callback, and the
 * scheduler then runs until nothing is left to do. Each test compares the outcome with the
 * sequence of reported events and their details, which tell at which step a run gave up. Small
 * moves are tolerated or lead to a rebuild, while a window that grew, closed or changed its owner
 * ends the run.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Reason = WindowAnimationFailureReason;
using Outcome = WindowProxyAnimationOutcome;

QCoro::Task<> act(std::function<void()> change)
{
    // The function is a by-value parameter, so the coroutine owns its copy; the body never
    // suspends, and the change is complete when the task is.
    change();
    co_return;
}

// Runs whose window changes while the caller prepares the presentation, after the capture.
class ProxyStagingTest : public ProxyControllerTest {
public:
    Outcome runChanging(WindowProxyAnimationRequest request, std::function<void()> change,
                        std::function<std::optional<WindowProxyPreparedTarget>()> target = {})
    {
        // Reads the window number first, because the request is moved into animate further down.
        auto callbacks = committing(request.windowID);
        callbacks.prepareToPresent = [change] { return act(change); };
        callbacks.resolvePreparedTarget = std::move(target);
        // Shared with the running task, so a result still has a place to go if the run outlasts
        // this function.
        auto slot = std::make_shared<std::optional<Outcome>>();
        into(controller->animate(std::move(request), std::move(callbacks)), slot);
        scheduler.runUntilIdle();
        EXPECT_TRUE(slot->has_value());
        // A run that never ended has already failed the check above; the fallback only avoids
        // reading an empty optional.
        return slot->value_or(Outcome::cancelled());
    }

    QStringList names() const
    {
        QStringList list;
        for (const auto &event : events)
            list << event.name;
        return list;
    }

    QString lastDetail() const { return events.last().details.value(QStringLiteral("detail")); }
};

TEST_F(ProxyStagingTest, StagedRunShowsItsStageAndRecordsItsTimings)
{
    const auto staged = request(front);
    EXPECT_EQ(run(staged), Outcome::completed());
    EXPECT_EQ(names(),
              (QStringList{QStringLiteral("proxy_preparation_ready"), QStringLiteral("proxy_animation_submitted")}));
    EXPECT_EQ(events[0].details.value(QStringLiteral("detail")), QStringLiteral("captured"));
    const auto timings = controller->timings(staged.transition);
    ASSERT_TRUE(timings && timings->preparation && timings->stage);
    EXPECT_NEAR(*timings->preparation, 0.02, 1e-9);
    // The times come from the simulated clock, which does not move while the stage is built, so
    // the stage takes exactly 0.
    EXPECT_EQ(*timings->stage, 0);
    // The run's end took the stage down.
    EXPECT_FALSE(controller->activeSession());
    EXPECT_FALSE(controller->stagePanels().hasOpenStage());
}

TEST_F(ProxyStagingTest, ExitsAfterTheReadyReport)
{
    struct Case {
        const char *name;
        std::function<void(WindowProxyAnimationRequest &)> request;
        std::function<void()> change;
        Outcome outcome;
        const char *detail;
    };
    const Case cases[] = {
        {"3 points off: staged as captured",
         {},
         [this] {
             front.setFrame({103, 100, 800, 600});
         },
         Outcome::completed(),
         "animate"},
        {"grown beyond the capture",
         {},
         [this] {
             // The window is now 820 points wide, but the captured image shows 800, so moving the
             // stage along could not make it fit.
             front.setFrame({110, 100, 820, 600});
         },
         Outcome::captureFailed(Reason::sourceMoved),
         "before_stage observed=x=110.0,y=100.0,w=820.0,h=600.0"},
        {"window closed",
         {},
         [this] { front.close(); },
         Outcome::captureFailed(Reason::windowIdentityLost),
         "before_stage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The event count below must cover this case only.
        events.clear();
        auto made = request(front);
        if (c.request)
            c.request(made);
        EXPECT_EQ(runChanging(
                      made, c.change ? c.change : [] {}),
                  c.outcome);
        ASSERT_GE(events.size(), 2);
        EXPECT_EQ(events[0].name, QStringLiteral("proxy_preparation_ready"));
        EXPECT_EQ(events.size(), 2); // no rebuild
        if (c.detail) {
            EXPECT_EQ(lastDetail(), QLatin1String(c.detail));
        }
    }
}

TEST_F(ProxyStagingTest, WindowWhoseNumberAnotherProcessTookIsNotStaged)
{
    // The window closes while it is prepared, and a window of another process takes its number.
    const auto takeOver = [this] {
        // The window has to close first, as its number is then reused. The new window also has the
        // same frame, which leaves the owning process as the only difference to detect.
        front.close();
        desktop.addApplication(QStringLiteral("com.example.other"))
            .addWindow({.frame = {100, 100, 800, 600}, .windowNumber = front.windowNumber()});
    };
    EXPECT_EQ(runChanging(request(front), takeOver), Outcome::captureFailed(Reason::windowIdentityLost));
    EXPECT_EQ(names(),
              (QStringList{QStringLiteral("proxy_preparation_ready"), QStringLiteral("proxy_preparation_failed")}));
    EXPECT_EQ(lastDetail(), QStringLiteral("before_stage owner_changed"));
}

TEST_F(ProxyStagingTest, WindowMovedAFewPointsIsStagedFromWhereItIs)
{
    const auto moved = request(front);
    // 5 points are too far to stage as captured, unlike the 3 points in the test above, but the
    // size is unchanged, so the stage is rebuilt from the observed frame and the capture still
    // serves.
    EXPECT_EQ(runChanging(moved, [this] { front.setFrame({105, 100, 800, 600}); }), Outcome::completed());
    ASSERT_EQ(names(),
              (QStringList{QStringLiteral("proxy_preparation_ready"), QStringLiteral("proxy_preparation_retry"),
                           QStringLiteral("proxy_animation_submitted")}));
    EXPECT_EQ(events[1].details.value(QStringLiteral("reason")), QStringLiteral("source_moved"));
    EXPECT_EQ(events[1].details.value(QStringLiteral("detail")),
              QStringLiteral("rebuilt_from_observed_frame observed=x=105.0,y=100.0,w=800.0,h=600.0"));
}

TEST_F(ProxyStagingTest, PreparedDestinationNeedsAScreen)
{
    const auto outcome = runChanging(
        request(front), [] {},
        [] {
            // No display has the number 99, so the destination cannot be placed on a screen
            // although its frame lies on the main one.
            return std::optional(WindowProxyPreparedTarget{{200, 150, 600, 400}, 99});
        });
    EXPECT_EQ(outcome, Outcome::unavailable(Reason::displayUnavailable));
    EXPECT_EQ(names(), QStringList{QStringLiteral("proxy_preparation_failed")}); // before ready
    EXPECT_EQ(lastDetail(), QStringLiteral("prepared_destination"));
}

TEST_F(ProxyStagingTest, ReplicaWithoutAScreenClosesWhatWasBuilt)
{
    // A second display to the right, whose screen loses its display number after the capture.
    desktop.addDisplay({.frame = {0, 0, 1440, 900}, .id = 1});
    SimDisplay &right = desktop.addDisplay({.frame = {1440, 0, 1280, 800}, .id = 2});
    // The controller is built again after both displays have been added, with the panel pool on,
    // since the last check looks for recycled panels.
    make(true);
    events.clear();
    // The padded move reaches the right display, so both get a backdrop.
    const auto outcome =
        runChanging(request(front, {600, 150, 800, 600}), [&right] { right.config().hasDisplayID = false; });
    // The target ends at x = 600 + 800 = 1400, 40 points short of the right display, so only the
    // padding makes a replica necessary. Its failure fails the whole run.
    EXPECT_EQ(outcome, Outcome::unavailable(Reason::stageUnavailable));
    EXPECT_EQ(names(),
              (QStringList{QStringLiteral("proxy_preparation_ready"), QStringLiteral("proxy_preparation_failed")}));
    EXPECT_EQ(lastDetail(), QStringLiteral("replica"));
    EXPECT_FALSE(controller->activeSession());
    EXPECT_FALSE(controller->stagePanels().hasOpenStage());
    // The main display's panels went back to the pool.
    EXPECT_GE(controller->stagePanels().pool().idleCount({1, WindowProxyStageRole::visual}), 1u);
}

} // namespace
