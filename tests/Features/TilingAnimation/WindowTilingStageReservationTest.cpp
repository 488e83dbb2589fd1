/*
 * Checks when a tiling animation may take over the stage of an earlier one, and what the
 * controller gives up when it does. A scripted stage and a default request agree with each other,
 * so a test changes one thing and looks at the reason reported. The controller tests then follow
 * the stage's ownership through reservation and interruption, using the generation and the stage's
 * freeze and close counts. Preparations run on a virtual clock, which holds them in flight until
 * the test lets the clock run.
 */
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingStaging.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Details = QMap<QString, QString>;

// A live stage of windows 1, 2 and 3 on display 7 with one neighbour; records freezing and closing.
class ScriptedStage final : public WindowTilingStage {
public:
    // The geometry, owners and display answered here have to match the defaults of Request, or the
    // eligible case fails.
    bool isRevealRetired() const override { return retired; }
    std::optional<std::uint32_t> displayID() const override { return display; }
    Rect screenFrame() const override { return {0, 0, 1000, 800}; }
    Rect visibleFrame() const override { return {0, 25, 1000, 775}; }
    Owners owners() const override { return {{1, 10}, {2, 10}, {3, 11}}; }
    QList<Rect> otherDisplayFrames() const override { return {{1000, 0, 800, 600}}; }
    bool isPresented() const override { return presented; }
    QUuid diagnosticIdentifier() const override { return id; }
    QSet<std::uint32_t> windowIDs() const override { return {1, 2, 3}; }
    // Opacity is handed out together with presentation; the reservation tests vary the two through
    // the fields below.
    std::pair<bool, float> retargetPresentation() const override { return {presented, opacity}; }
    QHash<std::uint32_t, Rect> visibleAccessibilityFrames() const override { return {{1, {5, 5, 50, 50}}}; }
    void show() override {}
    void startAnimation(double) override {}
    QCoro::Task<bool> waitForPresentation(std::function<bool()>, std::stop_token) override { co_return true; }
    QCoro::Task<bool> waitForMotion() override { co_return true; }
    bool retarget(QList<Item>, double, std::optional<QList<Rect>>, bool, std::optional<Owners>, Diagnose) override
    {
        return true;
    }
    // Counted instead of acted on, so a test can tell a stage frozen once from one left alone or
    // frozen twice.
    void freezeForRetarget() override { ++freezes; }
    bool retainVerifiedSurvivors(const QSet<std::uint32_t> &, const Owners &) override { return false; }
    void trackTargetRender(std::uint32_t, Rect, std::function<bool()>, Diagnose) override {}
    void invalidateTargetRender(std::uint32_t) override {}
    void includeObservedFrame(Rect, std::uint32_t) override {}
    void includeCommitCoverage(Rect, Rect, std::uint32_t) override {}
    QCoro::Task<> reveal() override { co_return; }
    void close() override { ++closes; }

    bool retired = false;
    bool presented = true;
    float opacity = 1;
    // Optional and writable, so that a case can take the display away.
    std::optional<std::uint32_t> display = 7;
    QUuid id = QUuid::createUuid();
    int freezes = 0;
    int closes = 0;
};

// A capture that takes a minute, then gives no stage, or a stage when asked to.
class SlowStaging final : public WindowTilingStaging {
public:
    explicit SlowStaging(VirtualScheduler &scheduler, bool buildsStage = false)
        : m_scheduler(scheduler)
        , m_buildsStage(buildsStage)
    {
    }
    // The stop token goes unused, so a capture runs to its end even after the caller gave up. The
    // test of kept preparations depends on that.
    QCoro::Task<Result> prepare(QList<Item>, Platform::Screen, QList<Rect>, std::stop_token) override
    {
        // Counted before the wait, so a capture still in flight is included.
        ++preparations;
        co_await m_scheduler.sleep(60);
        if (m_buildsStage)
            co_return Result{std::make_shared<ScriptedStage>(), WindowAnimationFailureReason::unknown};
        co_return Result{};
    }

    int preparations = 0;

private:
    // Held by reference: the clock has to outlive the staging. Tests declare it first for that
    // reason.
    VirtualScheduler &m_scheduler;
    bool m_buildsStage;
};

// A null stage is a valid result, so done tells it apart from a task that is still waiting.
QCoro::Task<> into(QCoro::Task<std::shared_ptr<WindowTilingStage>> task, std::shared_ptr<WindowTilingStage> *out,
                   bool *done)
{
    *out = co_await std::move(task);
    *done = true;
}

struct Request {
    // Two of the stage's three windows, the fewest that still make a group. The remaining defaults
    // repeat what ScriptedStage answers.
    QSet<std::uint32_t> ids{1, 3};
    std::optional<std::uint32_t> display = 7;
    Rect screen{0, 0, 1000, 800};
    Rect visible{0, 25, 1000, 775};
    WindowTilingStage::Owners owners{{1, 10}, {3, 11}};
    QList<Rect> neighbours{{1000, 0, 800, 600}};
};

TEST(WindowTilingStage, CanRetargetSurvivorsNamesTheFirstFailedTest)
{
    struct Case {
        const char *reason;
        std::function<void(ScriptedStage &, Request &)> change;
    };
    const Case cases[] = {
        {"eligible", [](ScriptedStage &, Request &) {}},
        {"stage_reveal_retired", [](ScriptedStage &s, Request &) { s.retired = true; }},
        {"insufficient_stage_survivors", [](ScriptedStage &, Request &r) { r.ids = {1}; }},
        {"stage_not_a_smaller_group",
         [](ScriptedStage &, Request &r) {
             // As many windows as the stage shows, so none was removed. Window 2 also lacks an
             // owner in the request, but the size is tested first.
             r.ids = {1, 2, 3};
         }},
        {"stage_participant_changed",
         [](ScriptedStage &, Request &r) {
             // Window 9 is not on the stage. It has no owner in the request either, yet the
             // unknown participant is reported before any owner.
             r.ids = {1, 9};
         }},
        {"stage_owner_changed", [](ScriptedStage &, Request &r) { r.owners[3] = 12; }},
        {"neighbor_geometry_changed", [](ScriptedStage &, Request &r) { r.neighbours.clear(); }},
        {"stage_display_missing", [](ScriptedStage &s, Request &) { s.display.reset(); }},
        {"stage_display_changed", [](ScriptedStage &, Request &r) { r.display = 8; }},
        {"stage_screen_frame_changed",
         [](ScriptedStage &, Request &r) {
             // One point narrower is already a change: the frames get no such tolerance.
             r.screen = {0, 0, 999, 800};
         }},
        {"stage_visible_frame_changed",
         [](ScriptedStage &, Request &r) {
             r.visible = {0, 25, 1000, 700};
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptedStage stage;
        Request request;
        c.change(stage, request);
        Details details;
        const bool eligible =
            stage.canRetargetSurvivors(request.ids, request.display, request.screen, request.visible, request.owners,
                                       request.neighbours, [&](Details d) { details = d; });
        EXPECT_EQ(eligible, QString(c.reason) == "eligible");
        // The reason is reported on success too, as "eligible".
        EXPECT_EQ(details.value("reason"), c.reason);
        // The report has the same size whichever test fails, so it does not stop at the first
        // failure.
        EXPECT_EQ(details.size(), 13);
    }
}

TEST(WindowTilingAnimationController, SurvivorReservationNeedsAVisibleStage)
{
    struct Case {
        const char *name;
        bool presented;
        float opacity;
        QString reason;
    };
    // The limit itself is refused and the next float above it accepted. The values have to be
    // floats: 0.001f is slightly larger than the double 0.001, so comparing against the double
    // would let it pass.
    const Case cases[] = {
        {"not presented", false, 1, "stage_not_presented"},
        {"faded to exactly 0.001", true, 0.001f, "stage_opacity_too_low"},
        {"just above 0.001", true, std::nextafter(0.001f, 1.0f), "eligible"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WindowTilingAnimationController controller;
        auto stage = std::make_shared<ScriptedStage>();
        stage->presented = c.presented;
        stage->opacity = c.opacity;
        controller.adopt(stage);
        // Taken after adopt, so that a difference later on can come from the reservation alone.
        const QUuid generation = controller.generation();
        const Request r;
        Details details;
        const auto reserved = controller.reserveForSurvivorRetarget(r.ids, r.display, r.screen, r.visible, r.owners,
                                                                    r.neighbours, [&](Details d) { details = d; });
        EXPECT_EQ(details.value("reason"), c.reason);
        EXPECT_EQ(details.value("stage_present"), "true");
        EXPECT_EQ(reserved != nullptr, c.reason == "eligible");
        // A granted reservation empties the controller, changes the generation and freezes the
        // stage once. A refused one leaves the three as they were. The stage is not closed either
        // way, since a granted one now belongs to the caller.
        EXPECT_EQ(controller.stage() == nullptr, c.reason == "eligible");
        EXPECT_EQ(controller.generation() != generation, c.reason == "eligible");
        EXPECT_EQ(stage->freezes, c.reason == "eligible" ? 1 : 0);
        EXPECT_EQ(stage->closes, 0);
    }
}

TEST(WindowTilingAnimationController, ASecondSurvivorReservationFindsNoStage)
{
    WindowTilingAnimationController controller;
    controller.adopt(std::make_shared<ScriptedStage>());
    const Request r;
    Details details;
    const auto diagnose = [&](Details d) { details = d; };
    ASSERT_TRUE(
        controller.reserveForSurvivorRetarget(r.ids, r.display, r.screen, r.visible, r.owners, r.neighbours, diagnose));
    EXPECT_EQ(details.value("stage_opacity"), "1.0");
    EXPECT_FALSE(
        controller.reserveForSurvivorRetarget(r.ids, r.display, r.screen, r.visible, r.owners, r.neighbours, diagnose));
    // Without a stage there is nothing to compare, so the report holds these two entries. It
    // replaces the earlier one whole, so no entry of the first call is left over.
    EXPECT_EQ(details, (Details{{"reason", "stage_missing"}, {"stage_present", "false"}}));
}

TEST(WindowTilingAnimationController, InterruptionTakesTheFrozenStageAndDropsThePreparation)
{
    for (const bool withStage : {true, false}) {
        SCOPED_TRACE(withStage ? "with a stage" : "without a stage");
        VirtualScheduler scheduler;
        WindowTilingAnimationController controller(std::make_shared<SlowStaging>(scheduler));
        auto stage = std::make_shared<ScriptedStage>();
        if (withStage)
            controller.adopt(stage);
        Platform::Screen screen;
        screen.displayID = 7;
        auto preparing = controller.prepare({{1, 10, {0, 0, 10, 10}, {0, 0, 10, 10}}}, screen, {});
        // The preparation is already in flight here, waiting on the clock. It is found by window 1
        // with its destination, its owner 10 and display 7.
        ASSERT_TRUE(controller.hasReusablePreparation({{1, {0, 0, 10, 10}}}, {{1, 10}}, 7));
        const QUuid generation = controller.generation();

        const auto taken = controller.reserveForInterruption();
        // With nothing adopted the result is null and the unused stage stays unfrozen, but the
        // preparation is dropped and the generation changes all the same.
        EXPECT_EQ(taken, withStage ? stage : nullptr);
        EXPECT_EQ(stage->freezes, withStage ? 1 : 0);
        EXPECT_EQ(stage->closes, 0);
        EXPECT_EQ(controller.stage(), nullptr);
        EXPECT_NE(controller.generation(), generation);
        EXPECT_FALSE(controller.hasReusablePreparation({{1, {0, 0, 10, 10}}}, {{1, 10}}, 7));
        // Lets the capture's wait run out while the clock and the controller still exist.
        scheduler.runUntilIdle();
    }
}

TEST(WindowTilingAnimationController, APreparationIsKeptOnlyForACallerThatGaveUp)
{
    for (const bool givesUp : {false, true}) {
        SCOPED_TRACE(givesUp ? "the caller gave up" : "the stage handed out");
        VirtualScheduler scheduler;
        auto staging = std::make_shared<SlowStaging>(scheduler, true);
        WindowTilingAnimationController controller(staging);
        Platform::Screen screen;
        screen.displayID = 7;
        std::stop_source caller;
        std::shared_ptr<WindowTilingStage> stage;
        bool done = false;
        auto preparing =
            into(controller.prepare({{1, 10, {0, 0, 10, 10}, {0, 0, 10, 10}}}, screen, {}, caller.get_token()), &stage,
                 &done);
        // Comes before the clock moves, so the caller gives up in the middle of the capture.
        if (givesUp)
            caller.request_stop();
        scheduler.runUntilIdle();
        ASSERT_TRUE(done);
        EXPECT_EQ(stage != nullptr, !givesUp);
        // A stage is either handed out or kept for later, not both. The caller that gave up gets
        // null, and the finished capture stays available to a request for the same windows.
        EXPECT_EQ(controller.hasReusablePreparation({{1, {0, 0, 10, 10}}}, {{1, 10}}, 7), givesUp);
        // Still one capture: asking whether a preparation can be reused does not start another.
        EXPECT_EQ(staging->preparations, 1);
    }
}

} // namespace
} // namespace Vorazar
