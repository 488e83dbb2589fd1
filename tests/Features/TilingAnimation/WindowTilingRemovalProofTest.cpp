/*
 * Checks the decisions that let a tiled group go on with fewer windows. Scripted readings are fed
 * to the proof sequence, which has to tell closed and minimized windows from those that merely
 * went elsewhere, and then to the eligibility check, which reads again after each validation. The
 * retry helpers are tested on plain ID lists. The scripted callbacks answer without suspending, so
 * a task has ended by the time its result is looked at, and no event loop or clock is needed.
 */
#include "Features/TilingAnimation/WindowTilingPreparationRetry.h"
#include "Features/TilingAnimation/WindowTilingRemovalProofSequence.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

namespace Sequence = WindowTilingRemovalProofSequence;
using IDs = QList<std::uint32_t>;
using Facts = Sequence::SnapshotFacts;

// The task writes through the pointer when it ends, so the target has to outlive it.
template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, T *out)
{
    *out = co_await std::move(task);
}

// Windows 1 and 2 belong to process 10, 3 and 4 to process 11.
const WindowOwners owners{{1, 10}, {2, 10}, {3, 11}, {4, 11}};

// A reading in which `tiled` are the tileable windows, `offScreen` are listed but not shown.
Facts reading(const IDs &tiled, const IDs &offScreen = {}, const IDs &shownElsewhere = {})
{
    // The sets differ by how a window is present. A tiled one is in all of them, and a closed one
    // is in none: reading({3, 1}) says that window 2 is gone.
    Facts facts;
    facts.windowIDs = tiled;
    for (const auto id : tiled) {
        facts.requestedOwners.insert(id, owners.value(id));
        facts.liveOwners.insert(id, owners.value(id));
        facts.onScreenWindowIDs.insert(id);
        facts.matchingAccessibilityIDs.insert(id);
    }
    // A live owner alone: the window still exists but is not on screen, as a minimized one would
    // be.
    for (const auto id : offScreen)
        facts.liveOwners.insert(id, owners.value(id));
    // On screen with a live owner, yet not among the tileable windows.
    for (const auto id : shownElsewhere) {
        facts.liveOwners.insert(id, owners.value(id));
        facts.onScreenWindowIDs.insert(id);
    }
    return facts;
}

WindowOwners ownersOf(const IDs &ids)
{
    WindowOwners result;
    for (const auto id : ids)
        result.insert(id, owners.value(id));
    return result;
}

// Scripted readings (the last repeats) and minimization answers; counts the reads.
struct Script {
    // Tests fill the first two fields by position, so these have to stay in front and in this
    // order.
    QList<Facts> readings;
    WindowIDSet minimized;
    int reads = 0;
    IDs confirmations;
    bool current = true;

    std::optional<Sequence::Proof<int>> prove(const IDs &previous)
    {
        std::optional<Sequence::Proof<int>> proof;
        auto task = Sequence::prove<int>(
            previous, ownersOf(previous), [this] { return current; },
            [this]() -> std::optional<Sequence::Snapshot<int>> {
                // Once the script runs out, its last reading is given again. At least one reading
                // is needed, or the index would be -1.
                const int index = std::min<int>(reads, readings.size() - 1);
                // The payload is the number of the reading, counted from 0, so a proof shows which
                // reading it came from.
                return Sequence::Snapshot<int>{reads++, readings[index]};
            },
            [this](std::uint32_t id) -> QCoro::Task<bool> {
                // Noted before answering, so refused windows and repeated questions show up too.
                confirmations << id;
                co_return minimized.contains(id);
            });
        auto waiting = into(std::move(task), &proof);
        return proof;
    }
};

TEST(WindowTilingRemovalProofSequence, ProvesClosedAndConfirmedMinimizedParticipantsOnly)
{
    struct Case {
        const char *name;
        IDs previous;
        QList<Facts> readings;
        WindowIDSet minimized;
        std::optional<IDs> survivors;
        WindowIDSet provedMinimized;
        IDs confirmations;
    };
    // In the last case window 4 is confirmed first, then the next reading has lost 3 as well. The
    // attempt starts over and asks for 3 and 4, so the earlier answer for 4 is not reused: 4, 3,
    // 4. A window still on screen is refused without being asked about, even though the script
    // would call it minimized.
    const Case cases[] = {
        {"closed: survivors in previous order", {1, 2, 3}, {reading({3, 1})}, {}, IDs{1, 3}, {}, {}},
        {"minimized and confirmed", {1, 2, 3}, {reading({1, 3}, {2})}, {2}, IDs{1, 3}, {2}, {2}},
        {"listed but not minimized (other desktop)", {1, 2, 3}, {reading({1, 3}, {2})}, {}, std::nullopt, {}, {2}},
        {"moved to another display, still shown", {1, 2, 3}, {reading({1, 3}, {}, {2})}, {2}, std::nullopt, {}, {}},
        {"one survivor is no group", {1, 2}, {reading({1})}, {}, std::nullopt, {}, {}},
        {"a survivor's accessibility identity changed",
         {1, 2, 3},
         {[] {
             // Window 3 stays tiled, on screen and with its owner. Just the accessibility match is
             // gone, so nothing else can explain the refusal.
             auto f = reading({1, 3});
             f.matchingAccessibilityIDs.remove(3);
             return f;
         }()},
         {},
         std::nullopt,
         {},
         {}},
        {"the group grew back between readings",
         {1, 2, 3},
         {reading({1, 3}, {2}), reading({1, 2, 3})},
         {2},
         std::nullopt,
         {},
         {2}},
        {"dropping out while confirming starts a new attempt",
         {1, 2, 3, 4},
         {reading({1, 2, 3}, {4}), reading({1, 2}, {3, 4})},
         {3, 4},
         IDs{1, 2},
         {3, 4},
         {4, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Script script{c.readings, c.minimized};
        const auto proof = script.prove(c.previous);
        // Equal presence is required here because both optionals are dereferenced below.
        ASSERT_EQ(proof.has_value(), c.survivors.has_value());
        // Compared before the early continue, so cases without a proof are held to their questions
        // as well.
        EXPECT_EQ(script.confirmations, c.confirmations);
        if (!proof)
            continue;
        EXPECT_EQ(proof->survivorWindowIDs, *c.survivors);
        EXPECT_EQ(proof->minimizedWindowIDs, c.provedMinimized);
        EXPECT_EQ(proof->value, script.reads - 1) << "the payload is the final reading's";
    }
}

TEST(WindowTilingRemovalProofSequence, StopsWhenNoLongerCurrent)
{
    // The same facts give a proof in the confirmed case above. Here the answer is also yes, so the
    // refusal has to come from checking currency again after the wait.
    Script script{{reading({1, 3}, {2})}, {2}};
    std::optional<Sequence::Proof<int>> proof;
    auto task = Sequence::prove<int>(
        {1, 2, 3}, ownersOf({1, 2, 3}), [&] { return script.current; },
        [&]() -> std::optional<Sequence::Snapshot<int>> {
            return Sequence::Snapshot<int>{0, script.readings[0]};
        },
        [&](std::uint32_t) -> QCoro::Task<bool> {
            script.current = false; // the master switch went off while confirming
            co_return true;
        });
    auto waiting = into(std::move(task), &proof);
    EXPECT_FALSE(proof);
}

TEST(WindowTilingRemovalProofSequence, ValidateEligibilityRereadsAndRevalidatesAShrunkGroup)
{
    using Proof = Sequence::Proof<IDs>;
    // The IDs serve as survivors and as payload; nothing counts as minimized.
    auto proofOf = [](IDs ids) { return Proof{ids, ids, {}}; };
    struct Case {
        const char *name;
        QList<std::optional<Proof>> readings;
        QList<bool> validations;
        std::optional<IDs> survivors;
        int validated;
    };
    // The shrunk group takes three readings: {1, 2, 3} is found invalid, the next reading is the
    // smaller {1, 3}, that one is valid, and the third reading confirms it. A group that grew or
    // swapped a member is refused although it validated, and one out of order is refused before
    // validation.
    const Case cases[] = {
        {"same group, valid", {proofOf({1, 3}), proofOf({1, 3})}, {true}, IDs{1, 3}, 1},
        {"same group, invalid", {proofOf({1, 3}), proofOf({1, 3})}, {false}, std::nullopt, 1},
        {"shrunk group validated again",
         {proofOf({1, 2, 3}), proofOf({1, 3}), proofOf({1, 3})},
         {false, true},
         IDs{1, 3},
         2},
        {"larger group", {proofOf({1, 3}), proofOf({1, 2, 3})}, {true}, std::nullopt, 1},
        {"other group of the same size", {proofOf({1, 3}), proofOf({1, 2})}, {true}, std::nullopt, 1},
        {"out of previous order", {proofOf({3, 1})}, {true}, std::nullopt, 0},
        {"second reading failed", {proofOf({1, 3}), std::nullopt}, {true}, std::nullopt, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        int validated = 0;
        std::optional<Proof> proof;
        // Calls beyond the script get an empty reading or a false validation from value(), so an
        // extra call cannot produce a proof by itself.
        auto task = Sequence::validateEligibility<IDs>(
            {1, 2, 3, 4}, [] { return true; },
            [&]() -> QCoro::Task<std::optional<Proof>> { co_return c.readings.value(reads++); },
            [&](IDs) -> QCoro::Task<bool> { co_return c.validations.value(validated++); });
        auto waiting = into(std::move(task), &proof);
        EXPECT_EQ(proof ? std::optional(proof->survivorWindowIDs) : std::nullopt, c.survivors);
        EXPECT_EQ(validated, c.validated);
    }
}

TEST(WindowTilingPreparationRetry, NeedsRemovalValidation)
{
    // The extra window 9 does not matter. In the next two lines a count of 1 for two windows, or
    // window 2 missing from the last list, does.
    EXPECT_FALSE(WindowTilingPreparationRetry::needsRemovalValidation({1, 2}, 2, {1, 2, 9}));
    EXPECT_TRUE(WindowTilingPreparationRetry::needsRemovalValidation({1, 2}, 1, {1, 2}));
    EXPECT_TRUE(WindowTilingPreparationRetry::needsRemovalValidation({1, 2}, 2, {1}));
}

TEST(WindowTilingPreparationRetry, ValidatedSurvivorsNeedTwoEqualReadingsAroundThePlacementCheck)
{
    struct Case {
        const char *name;
        QList<std::optional<IDs>> readings;
        bool placementEligible;
        std::optional<IDs> expected;
    };
    // The order is returned as read, here {2, 1}. A group needs two different windows, so {1, 1}
    // fails just as {1} does.
    const Case cases[] = {
        {"equal readings, eligible (proxies not required)", {IDs{2, 1}, IDs{2, 1}}, true, IDs{2, 1}},
        {"survivors changed between readings", {IDs{1, 2}, IDs{1, 3}}, true, std::nullopt},
        {"not placement-eligible", {IDs{1, 2}, IDs{1, 2}}, false, std::nullopt},
        {"one survivor", {IDs{1}, IDs{1}}, true, std::nullopt},
        {"a repeated window", {IDs{1, 1}, IDs{1, 1}}, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        std::optional<IDs> result;
        // The second flag of the pair is false in each case, so the accepted one shows that it is
        // not required.
        auto task = WindowTilingPreparationRetry::validatedSurvivorWindowIDs(
            [] { return true; }, [&] { return c.readings.value(reads++); },
            [&]() -> QCoro::Task<std::pair<bool, bool>> { co_return std::pair(c.placementEligible, false); });
        auto waiting = into(std::move(task), &result);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(WindowTilingPreparationRetry, ColdSurvivorsMayOnlyShrinkWithinTheProvedGroup)
{
    using WindowTilingPreparationRetry::coldSurvivorWindowIDs;
    EXPECT_EQ(coldSurvivorWindowIDs({1, 2, 3, 4}, {1, 2, 4}, {1, 4}), IDs({1, 4}));
    EXPECT_EQ(coldSurvivorWindowIDs({1, 2, 3, 4}, {1, 2, 4}, {1, 2, 4}), IDs({1, 2, 4}));
    // Window 3 was in the first group but not in the proved one, so it may not come back.
    EXPECT_EQ(coldSurvivorWindowIDs({1, 2, 3, 4}, {1, 2, 4}, {1, 3}), std::nullopt);
    EXPECT_EQ(coldSurvivorWindowIDs({1, 2, 3, 4}, {1, 2, 4}, {4, 1}), std::nullopt);
    // The proved group is as large as the first, so no window was proved gone and there is nothing
    // to shrink within.
    EXPECT_EQ(coldSurvivorWindowIDs({1, 2, 3}, {1, 2, 3}, {1, 2}), std::nullopt);
}

} // namespace
} // namespace Vorazar
