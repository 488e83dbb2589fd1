/*
 * Covers what happens to a running tiling group when some of its windows leave or another
 * transition takes over. The first tests work on plain ids and owners: which windows survive, in
 * what order, and which reason is given when a handoff is refused. The removal tests then run the
 * coroutine checks for closure and minimization on a virtual clock, with scripted answers and a
 * log that shows how many checks were asked. The last ones follow a successor from carrying or
 * revealing the stage to its own run, and resolve the screen that a retry is bound to.
 */
#include "Features/TilingAnimation/WindowTilingPreparationRetry.h"
#include "Features/TilingAnimation/WindowTilingSuccessorHandoff.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using IDs = QList<std::uint32_t>;
using WindowTilingPreparationRetry::Removal;
using WindowTilingPreparationRetry::RemovalProof;

// Each refused case changes as little as possible from the eligible one, in which window 4 leaves
// the group 3, 4, 5. The reason is that of the first test that fails, so reordering the tests
// changes the diagnostics.
TEST(WindowTilingSurvivorHandoff, OrdersSurvivorsAndNamesTheFirstFailedTest)
{
    const IDs previous{3, 4, 5};
    const WindowOwners previousOwners{{3, 501}, {4, 502}, {5, 501}};
    const WindowOwners requested{{5, 501}, {3, 501}};
    const WindowOwners live{{3, 501}, {5, 501}};
    struct Case {
        const char *reason;
        IDs previous;
        WindowOwners previousOwners;
        WindowOwners requested;
        WindowOwners live;
        WindowIDSet matching;
    };
    // Several cases would fail more than one test and so fix the order. Asking for all three
    // windows gives not_a_smaller_group although window 4 is missing from the live list too, and
    // an owner of 0 is reported as invalid before it is reported as changed.
    const Case cases[] = {
        {"eligible", previous, previousOwners, requested, live, {3, 5}},
        {"duplicate_previous_id", {3, 4, 3}, previousOwners, requested, live, {3, 5}},
        {"previous_owner_set_mismatch", previous, {{3, 501}, {4, 502}}, requested, live, {3, 5}},
        {"insufficient_survivors", previous, previousOwners, {{3, 501}}, live, {3}},
        {"not_a_smaller_group", previous, previousOwners, previousOwners, live, {3, 4, 5}},
        {"added_participant", previous, previousOwners, {{3, 501}, {9, 501}}, live, {3, 9}},
        {"accessibility_identity_changed", previous, previousOwners, requested, live, {3}},
        {"invalid_owner_pid", previous, previousOwners, {{3, 0}, {5, 501}}, live, {3, 5}},
        {"survivor_owner_changed", previous, previousOwners, {{3, 502}, {5, 501}}, live, {3, 5}},
        {"survivor_not_listed", previous, previousOwners, requested, {{3, 501}}, {3, 5}},
        {"survivor_live_owner_changed", previous, previousOwners, requested, {{3, 501}, {5, 777}}, {3, 5}},
        {"removed_window_still_listed", previous, previousOwners, requested, {{3, 501}, {4, 502}, {5, 501}}, {3, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const auto details = WindowTilingSurvivorHandoff::diagnosticDetails(c.previous, c.previousOwners, c.requested,
                                                                            c.live, c.matching);
        EXPECT_EQ(details.value("reason"), c.reason);
        // The reason and seven descriptive fields are there in each case, so a refusal can be read
        // from the log with all its inputs.
        EXPECT_EQ(details.size(), 8);
        const auto survivors = WindowTilingSurvivorHandoff::orderedSurvivors(c.previous, c.previousOwners, c.requested,
                                                                             c.live, c.matching);
        // The deciding function and the diagnostic one must agree: survivors exist exactly when
        // the reason is eligible.
        EXPECT_EQ(survivors.has_value(), QString(c.reason) == "eligible");
    }
    // The survivors come back in the order of the previous group, although the request names 5
    // before 3.
    EXPECT_EQ(WindowTilingSurvivorHandoff::orderedSurvivors(previous, previousOwners, requested, live, {3, 5}),
              (IDs{3, 5}));

    // The live list now has window 4, which was to be removed, and window 9, which belongs to no
    // group here.
    const auto details = WindowTilingSurvivorHandoff::diagnosticDetails(previous, previousOwners, requested,
                                                                        {{3, 501}, {4, 502}, {5, 501}, {9, 1}}, {5, 3});
    EXPECT_EQ(details.value("previous_window_ids"), "3,4,5");
    EXPECT_EQ(details.value("previous_owners"), "3:501,4:502,5:501");
    EXPECT_EQ(details.value("requested_owners"), "3:501,5:501");
    EXPECT_EQ(details.value("matching_ax_ids"), "3,5");
    // Window 9 is left out: only owners of windows from the previous group are described.
    EXPECT_EQ(details.value("live_owners"), "3:501,4:502,5:501");
    EXPECT_EQ(details.value("removed_ids"), "4");
    // Names the removed windows that are still listed, which is what blocks this handoff.
    EXPECT_EQ(details.value("removed_live_owners"), "4:502");

    // Ids are sorted as numbers; sorted as text, 12 would come before 7.
    EXPECT_EQ(WindowTilingSurvivorHandoff::describeOwners({{12, 501}, {7, 501}}), "7:501,12:501");
    EXPECT_EQ(WindowTilingSurvivorHandoff::describeOwners({}), "");
}

// A minimized window stays in the live list, which the plain survivor check refuses as
// removed_window_still_listed. This variant accepts it on further evidence: both survivors on
// screen, window 4 off screen and confirmed minimized.
TEST(WindowTilingMinimizedHandoff, AcceptsAListedRemovedWindowOnlyWhenConfirmedMinimizedAndOffScreen)
{
    const IDs previous{3, 4, 5};
    const WindowOwners previousOwners{{3, 501}, {4, 502}, {5, 501}};
    const WindowOwners requested{{5, 501}, {3, 501}};
    const WindowOwners live{{3, 501}, {4, 502}, {5, 501}};
    struct Case {
        const char *name;
        WindowIDSet onScreen;
        WindowIDSet confirmed;
        WindowOwners previousOwners;
        bool accepted;
    };
    // Each refused case breaks one condition of the first. Confirming window 3 does not help,
    // since it is a survivor and leaves the removed window 4 unconfirmed.
    const Case cases[] = {
        {"confirmed, off screen, same owner", {3, 5}, {4}, previousOwners, true},
        {"nothing confirmed", {3, 5}, {}, previousOwners, false},
        {"a survivor off screen", {3}, {4}, previousOwners, false},
        {"the minimized window on screen", {3, 4, 5}, {4}, previousOwners, false},
        {"confirmed window is a survivor", {3, 5}, {3}, previousOwners, false},
        {"an invalid previous owner", {3, 5}, {4}, {{3, 501}, {4, 0}, {5, 501}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto survivors = WindowTilingMinimizedHandoff::orderedSurvivors(previous, c.previousOwners, requested,
                                                                              live, c.onScreen, {3, 5}, c.confirmed);
        EXPECT_EQ(survivors, c.accepted ? std::optional(IDs{3, 5}) : std::nullopt);
    }
}

TEST(WindowTilingPreparationRetry, SurvivorIndices)
{
    const IDs previous{10, 20, 30, 40};
    // The result holds positions in the previous group, not ids: 20 and 40 sit at 1 and 3.
    EXPECT_EQ(WindowTilingPreparationRetry::survivorHandoffIndices(previous, IDs{20, 40}, IDs{20, 40}),
              (QList<qsizetype>{1, 3}));
    // Survivors must keep the order of the previous group; the same two ids swapped are refused.
    EXPECT_EQ(WindowTilingPreparationRetry::survivorHandoffIndices(previous, IDs{40, 20}, IDs{40, 20}), std::nullopt);
    // The two survivor lists must agree with each other, even though 30 and 40 are both in the
    // previous group.
    EXPECT_EQ(WindowTilingPreparationRetry::survivorHandoffIndices(previous, IDs{20, 40}, IDs{20, 30}), std::nullopt);
    // One survivor is too few for a handoff, and the full group in the next check has lost nobody.
    EXPECT_EQ(WindowTilingPreparationRetry::survivorHandoffIndices(previous, IDs{20}, IDs{20}), std::nullopt);
    EXPECT_EQ(WindowTilingPreparationRetry::survivorHandoffIndices(previous, previous, previous), std::nullopt);
    // With 10 listed twice, its position would be ambiguous.
    EXPECT_EQ(WindowTilingPreparationRetry::survivorHandoffIndices({10, 10, 20}, IDs{10, 20}, IDs{10, 20}),
              std::nullopt);
    EXPECT_EQ(WindowTilingPreparationRetry::survivorHandoffIndices(previous, std::nullopt, IDs{20, 40}), std::nullopt);
}

// Each check answers from its own script and logs its name.
class RemovalFixture : public testing::Test {
protected:
    // Logs the call, suspends for 10 ms and returns the scripted survivors. The arguments are
    // taken by value, so they outlive the suspension.
    QCoro::Task<std::optional<IDs>> survivors(QString name, std::optional<IDs> answer)
    {
        log << name;
        co_await scheduler.sleep(0.01);
        co_return answer;
    }
    // The same for checks that answer yes or no.
    QCoro::Task<bool> proved(QString name, bool answer)
    {
        log << name;
        co_await scheduler.sleep(0.01);
        co_return answer;
    }

    VirtualScheduler scheduler;
    QStringList log;
    bool current = true;
};

// Closure is asked twice because a window may go away while the minimization check is still
// running. The first acceptable answer ends the search, so the number of log entries shows how far
// it got.
TEST_F(RemovalFixture, ParticipantLossTriesClosureMinimizationThenClosure)
{
    struct Case {
        const char *name;
        QList<std::optional<IDs>> closureAnswers;
        std::optional<IDs> minimization;
        std::optional<RemovalProof> expected;
        int checks;
    };
    // An answer counts as proof only with at least two different windows: {1, 1}, {1} and an empty
    // list are passed over like no answer at all. An accepted list keeps its order, as {2, 1}
    // shows.
    const Case cases[] = {
        {"closure at once", {IDs{1, 2}, std::nullopt}, std::nullopt, RemovalProof{Removal::closure, {1, 2}}, 1},
        {"repeated window rejected, minimization next",
         {IDs{1, 1}, std::nullopt},
         IDs{2, 1},
         RemovalProof{Removal::minimization, {2, 1}},
         2},
        {"closure on the second look", {IDs{1}, IDs{3, 4}}, std::nullopt, RemovalProof{Removal::closure, {3, 4}}, 3},
        {"nothing proved", {std::nullopt, std::nullopt}, IDs{}, std::nullopt, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Works on a copy, as each closure check takes its answer off the front.
        QList<std::optional<IDs>> closures = c.closureAnswers;
        // The outer optional tells whether the task has ended, the inner one whether it found a
        // proof.
        std::optional<std::optional<RemovalProof>> result;
        auto task =
            into(WindowTilingPreparationRetry::validateRemovalAfterParticipantLoss(
                     true, [this] { return current; }, [&] { return survivors("closure", closures.takeFirst()); },
                     [&] { return survivors("minimization", c.minimization); }),
                 &result);
        scheduler.advance(1);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(log.size(), c.checks);
    }
    log.clear();
    std::optional<std::optional<RemovalProof>> none;
    // With the first argument false, neither check may be asked, although both would prove a
    // removal here.
    auto task = into(WindowTilingPreparationRetry::validateRemovalAfterParticipantLoss(
                         false, [] { return true; },
                         [&] {
                             return survivors("closure", IDs{1, 2});
                         },
                         [&] {
                             return survivors("minimization", IDs{1, 2});
                         }),
                     &none);
    scheduler.advance(1);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RemovalFixture, EligibilityFailure)
{
    struct Case {
        const char *name;
        bool reserved;
        bool presented;
        bool closure;
        bool minimization;
        bool currentAfterFirst;
        std::optional<Removal> expected;
        int checks;
    };
    // A stage that is shown but not reserved rules the checks out altogether. If it is reserved,
    // or there is none, closure, minimization and closure again are tried until one passes, hence
    // three checks when nothing is proved.
    const Case cases[] = {
        {"shown but not reserved: nothing asked", false, true, true, true, true, std::nullopt, 0},
        {"reserved: closure", true, true, true, false, true, Removal::closure, 1},
        {"no stage: minimization", false, false, false, true, true, Removal::minimization, 2},
        {"nothing proved", true, false, false, false, true, std::nullopt, 3},
        {"currency lost after the first check", true, false, true, true, false, std::nullopt, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The last case clears this flag, and each case has to start out current.
        current = true;
        std::optional<std::optional<Removal>> result;
        auto task = into(WindowTilingPreparationRetry::validateRemovalAfterEligibilityFailure(
                             c.reserved, c.presented, [this] { return current; },
                             [&] {
                                 // Currency goes while the first check is being asked. Its answer
                                 // of true must then be thrown away, and the minimization check,
                                 // which would also pass, is not reached.
                                 if (!c.currentAfterFirst)
                                     current = false;
                                 return proved("closure", c.closure);
                             },
                             [&] { return proved("minimization", c.minimization); }),
                         &result);
        scheduler.advance(1);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(log.size(), c.checks);
    }
}

TEST_F(RemovalFixture, ValidateAndRetainRetainsOnlyAfterACurrentPassingCheck)
{
    struct Case {
        bool valid;
        bool currentAfter;
        bool retainAnswer;
        bool expected;
        bool retained;
    };
    // Retaining needs a check that passes and a caller that is still current after it. In the
    // second case retain runs but answers false, and that becomes the result.
    const Case cases[] = {
        {true, true, true, true, true},
        {true, true, false, false, true},
        {false, true, true, false, false},
        {true, false, true, false, false},
    };
    for (const auto &c : cases) {
        current = true;
        bool retained = false;
        std::optional<bool> result;
        auto task = into(WindowTilingSurvivorHandoff::validateAndRetain([this] { return current; },
                                                                        [&] {
                                                                            // Set inside the check, so the caller is current
                                                                            // when the check begins and may no longer be when it
                                                                            // answers.
                                                                            current = c.currentAfter;
                                                                            return proved("validate", c.valid);
                                                                        },
                                                                        [&] {
                                                                            retained = true;
                                                                            return c.retainAnswer;
                                                                        }),
                         &result);
        scheduler.advance(1);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(retained, c.retained);
    }
}

TEST(WindowTilingSuccessorHandoff, ReplacementTransition)
{
    // The two differ in all three fields, so the expected values show which one each field comes
    // from.
    const WindowTransitionIdentifier previous{QUuid::createUuid(), std::nullopt, false};
    const WindowTransitionIdentifier requested{QUuid::createUuid(), QUuid::createUuid(), true};
    EXPECT_EQ(WindowTilingSuccessorHandoff::replacementTransition(std::nullopt, previous), std::nullopt);
    // A transition that is already the previous one must not be linked to itself, so it comes back
    // unchanged.
    EXPECT_EQ(WindowTilingSuccessorHandoff::replacementTransition(requested, requested), requested);
    // The id and the flag come from the request, while its own second field gives way to the id of
    // the previous transition.
    EXPECT_EQ(WindowTilingSuccessorHandoff::replacementTransition(requested, previous),
              (WindowTransitionIdentifier{requested.id, previous.id, true}));
    // Without a previous transition the second field is cleared; the id the request brought along
    // is not kept.
    EXPECT_EQ(WindowTilingSuccessorHandoff::replacementTransition(requested, std::nullopt),
              (WindowTransitionIdentifier{requested.id, std::nullopt, true}));
}

// A carried stage goes straight to the successor. Otherwise the successor starts cold: the old
// stage is revealed if it was published, the cold start is validated, and only then is the stage
// retired and the successor run.
TEST(WindowTilingSuccessorHandoff, RunCarriesRevealsOrRetiresInOrder)
{
    using Ending = WindowTilingSuccessorHandoff::Ending;
    struct Case {
        const char *name;
        bool published;
        bool carries;
        bool coldValid;
        QStringList steps;
        Ending ending;
    };
    // In the third case the carry would succeed, but it is not tried for a stage that was not
    // published. In the last, the failed validation ends the run before the stage is retired.
    const Case cases[] = {
        {"carried: run at once", true, true, true, {"carry", "run"}, Ending::finished},
        {"published, not carried: revealed",
         true,
         false,
         true,
         {"carry", "reveal", "cold", "retire", "run"},
         Ending::finished},
        {"not published: no carry, no reveal", false, true, true, {"cold", "retire", "run"}, Ending::finished},
        {"cold proof lost", true, false, false, {"carry", "reveal", "cold"}, Ending::abandoned},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList steps;
        WindowTilingSuccessorHandoff::Steps closures;
        closures.isCurrent = [] { return true; };
        closures.carryStage = [&] {
            steps << "carry";
            return c.carries;
        };
        closures.revealSettledStage = [&]() -> QCoro::Task<> {
            steps << "reveal";
            co_return;
        };
        closures.validateColdSuccessor = [&]() -> QCoro::Task<bool> {
            steps << "cold";
            co_return c.coldValid;
        };
        closures.retireStage = [&] { steps << "retire"; };
        closures.runSuccessor = [&] { steps << "run"; };
        std::optional<Ending> ending;
        // None of these closures suspends, so the ending is there at once and no scheduler is
        // needed.
        auto task = into(WindowTilingSuccessorHandoff::run(c.published, closures), &ending);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(ending, c.ending);
    }

    // No longer current after the reveal: nothing more happens.
    QStringList steps;
    bool current = true;
    WindowTilingSuccessorHandoff::Steps closures;
    closures.isCurrent = [&] { return current; };
    closures.carryStage = [] { return false; };
    closures.revealSettledStage = [&]() -> QCoro::Task<> {
        // Currency goes during the reveal, the one moment between a declined carry and the cold
        // check. No step may be logged after that, not even the retirement.
        current = false;
        co_return;
    };
    closures.validateColdSuccessor = [&]() -> QCoro::Task<bool> {
        steps << "cold";
        co_return true;
    };
    closures.retireStage = [&] { steps << "retire"; };
    closures.runSuccessor = [&] { steps << "run"; };
    std::optional<Ending> ending;
    auto task = into(WindowTilingSuccessorHandoff::run(true, closures), &ending);
    EXPECT_EQ(ending, Ending::abandoned);
    EXPECT_TRUE(steps.isEmpty());
}

TEST(WindowTilingPreparationRetry, DisplayBindingResolvesItsScreen)
{
    using Binding = WindowTilingPreparationRetry::DisplayBinding;
    // Knows a single screen, id 2, so any other id stands for a display that has gone.
    const std::function<std::optional<QString>(std::uint32_t)> screenFor = [](std::uint32_t id) {
        return id == 2 ? std::optional<QString>("second") : std::nullopt;
    };
    const std::optional<QString> focused = QString("focused");
    EXPECT_EQ(Binding::original(2).resolve(focused, screenFor), "second");
    // A binding to a lost display does not fall back to the focused screen, although one is
    // offered.
    EXPECT_EQ(Binding::original(9).resolve(focused, screenFor), std::nullopt);
    EXPECT_EQ(Binding::focused().resolve(focused, screenFor), "focused");
    // An unavailable binding resolves to nothing, whatever is focused.
    EXPECT_EQ(Binding::unavailable().resolve(focused, screenFor), std::nullopt);
}

} // namespace
} // namespace Vorazar
