/*
 * Decides when windows missing from a tiling group count as removed, and where the remaining ones
 * sat in that group. The coroutines run the caller's checks in a fixed order and test again after
 * each await whether the work is still wanted, because the state may have changed while they were
 * suspended. survivorHandoffIndices holds the rules for an acceptable survivor list, and
 * coldSurvivorWindowIDs applies them twice. Nothing is kept between calls, and a refused proof is
 * an absent optional.
 */
#include "Features/TilingAnimation/WindowTilingPreparationRetry.h"

#include <QSet>

#include <ostream>

namespace Vorazar::WindowTilingPreparationRetry {

namespace {

bool isDistinct(const QList<std::uint32_t> &ids)
{
    // The set drops repeats, so [4, 7, 4] gives 2 against 3 and fails. An empty list passes, which
    // is why callers test the size separately.
    return QSet<std::uint32_t>(ids.cbegin(), ids.cend()).size() == ids.size();
}

bool isProof(const std::optional<QList<std::uint32_t>> &ids) { return ids && ids->size() >= 2 && isDistinct(*ids); }

} // namespace

QString toString(Removal removal)
{
    return removal == Removal::closure ? QStringLiteral("closure") : QStringLiteral("minimization");
}

void PrintTo(const RemovalProof &proof, std::ostream *os)
{
    *os << toString(proof.removal).toStdString() << " [";
    for (const auto id : proof.survivorWindowIDs)
        *os << id << ' ';
    *os << ']';
}

QCoro::Task<std::optional<RemovalProof>> validateRemovalAfterParticipantLoss(bool hasParticipantLoss,
                                                                             std::function<bool()> isCurrent,
                                                                             SurvivorCheck validateClosure,
                                                                             SurvivorCheck validateMinimization,
                                                                             std::stop_token token)
{
    if (!hasParticipantLoss || token.stop_requested() || !isCurrent())
        co_return std::nullopt;
    // The pointers refer to this coroutine's own by-value parameters, which live in its frame and
    // so stay valid across the awaits below.
    const std::pair<Removal, SurvivorCheck *> checks[] = {
        {Removal::closure, &validateClosure},
        {Removal::minimization, &validateMinimization},
        {Removal::closure, &validateClosure},
    };
    for (const auto &[removal, check] : checks) {
        const auto survivors = co_await (*check)();
        // Tested before the answer is looked at, so a proof that arrives after a stop is dropped.
        if (token.stop_requested() || !isCurrent())
            co_return std::nullopt;
        if (isProof(survivors))
            co_return RemovalProof{removal, *survivors};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Removal>>
validateRemovalAfterEligibilityFailure(bool hasReservedRetargetStage, bool hasPresentedStage,
                                       std::function<bool()> isCurrent, RemovalCheck validateClosure,
                                       RemovalCheck validateMinimization, std::stop_token token)
{
    // Only a stage that is presented and not reserved ends here; with neither flag set the checks
    // still run.
    if (!hasReservedRetargetStage && hasPresentedStage)
        co_return std::nullopt;
    if (token.stop_requested() || !isCurrent())
        co_return std::nullopt;
    const std::pair<Removal, RemovalCheck *> checks[] = {
        {Removal::closure, &validateClosure},
        {Removal::minimization, &validateMinimization},
        {Removal::closure, &validateClosure},
    };
    for (const auto &[removal, check] : checks) {
        const bool proved = co_await (*check)();
        if (token.stop_requested() || !isCurrent())
            co_return std::nullopt;
        if (proved)
            co_return removal;
    }
    co_return std::nullopt;
}

std::optional<QList<qsizetype>>
survivorHandoffIndices(const QList<std::uint32_t> &previousWindowIDs,
                       const std::optional<QList<std::uint32_t>> &provedSurvivorWindowIDs,
                       const std::optional<QList<std::uint32_t>> &refreshedSurvivorWindowIDs)
{
    if (!isDistinct(previousWindowIDs) || !provedSurvivorWindowIDs)
        return std::nullopt;
    const auto &proved = *provedSurvivorWindowIDs;
    // The proof must be a real reduction that still leaves a group: of three previous windows
    // exactly two may remain, and a previous pair can never qualify.
    if (proved.size() <= 1 || proved.size() >= previousWindowIDs.size() || !isDistinct(proved))
        return std::nullopt;
    // An absent refreshed list is unequal to any list, and the comparison includes order.
    if (refreshedSurvivorWindowIDs != proved)
        return std::nullopt;
    QList<qsizetype> positions;
    QList<std::uint32_t> inPreviousOrder;
    for (qsizetype i = 0; i < previousWindowIDs.size(); ++i) {
        if (proved.contains(previousWindowIDs[i])) {
            positions << i;
            inPreviousOrder << previousWindowIDs[i];
        }
    }
    // With previous [5, 8, 9], proved [5, 9] gives positions 0 and 2, while [9, 5] is refused for
    // its order. An id that was never in the group is refused here too, since the walk cannot
    // collect it.
    if (inPreviousOrder != proved)
        return std::nullopt;
    return positions;
}

bool needsRemovalValidation(const QList<std::uint32_t> &expectedWindowIDs, qsizetype observedCount,
                            const QSet<std::uint32_t> &onScreenWindowIDs)
{
    if (observedCount < expectedWindowIDs.size())
        return true;
    for (const std::uint32_t id : expectedWindowIDs)
        if (!onScreenWindowIDs.contains(id))
            return true;
    return false;
}

QCoro::Task<std::optional<QList<std::uint32_t>>> validatedSurvivorWindowIDs(std::function<bool()> isCurrent,
                                                                            SurvivorReading survivorWindowIDs,
                                                                            EligibilityCheck validateEligibility,
                                                                            std::stop_token token)
{
    const auto live = [&] { return !token.stop_requested() && isCurrent(); };
    if (!live())
        co_return std::nullopt;
    const std::optional<QList<std::uint32_t>> first = survivorWindowIDs();
    if (!isProof(first) || !live())
        co_return std::nullopt;
    const auto [placementEligible, proxyCompatible] = co_await validateEligibility();
    Q_UNUSED(proxyCompatible);
    if (!placementEligible || !live())
        co_return std::nullopt;
    // The eligibility check suspends, so the list is read again to show that the group held still
    // meanwhile. Equality with the first reading, order included, also carries over its size and
    // distinctness.
    const std::optional<QList<std::uint32_t>> second = survivorWindowIDs();
    if (second != first || !live())
        co_return std::nullopt;
    co_return first;
}

std::optional<QList<std::uint32_t>> coldSurvivorWindowIDs(const QList<std::uint32_t> &previousWindowIDs,
                                                          const QList<std::uint32_t> &provedSurvivorWindowIDs,
                                                          const QList<std::uint32_t> &refreshedSurvivorWindowIDs)
{
    // Passing the same list as proved and refreshed makes the equality test hold trivially,
    // leaving the size, distinctness and order rules.
    if (!survivorHandoffIndices(previousWindowIDs, provedSurvivorWindowIDs, provedSurvivorWindowIDs))
        return std::nullopt;
    // The group may have shrunk further but not regained a window: with previous [1, 2, 3, 4] and
    // proved [1, 2, 4], a refreshed [1, 4] passes and [1, 3] does not.
    for (const std::uint32_t id : refreshedSurvivorWindowIDs)
        if (!provedSurvivorWindowIDs.contains(id))
            return std::nullopt;
    if (!survivorHandoffIndices(previousWindowIDs, refreshedSurvivorWindowIDs, refreshedSurvivorWindowIDs))
        return std::nullopt;
    return refreshedSurvivorWindowIDs;
}

} // namespace Vorazar::WindowTilingPreparationRetry
