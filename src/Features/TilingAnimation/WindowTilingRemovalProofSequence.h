#pragma once

#include "Features/TilingAnimation/WindowTilingPreparationRetry.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

// Proves that the participants missing from a tiling are really gone (closed, or minimized and
// confirmed so) while the rest are unchanged. Every failure is an absent result. Main thread only.
namespace WindowTilingRemovalProofSequence {

// What one reading of the display says about the windows, besides the caller's payload.
struct SnapshotFacts {
    QList<std::uint32_t> windowIDs; // the tileable windows just read, in order
    WindowOwners requestedOwners; // of those windows
    WindowOwners liveOwners; // every listed window; first entry wins
    WindowIDSet onScreenWindowIDs; // listed windows marked on screen
    WindowIDSet matchingAccessibilityIDs; // read windows whose element and owner are the recorded ones
};

template <typename Value>
struct Snapshot {
    Value value;
    SnapshotFacts facts;
};

template <typename Value>
struct Proof {
    Value value;
    QList<std::uint32_t> survivorWindowIDs; // in previous order
    WindowIDSet minimizedWindowIDs; // empty when every missing participant was closed
};

// The missing participants still listed somewhere (empty: all closed), when the reading is a
// smaller group of at least two on-screen survivors with their recorded identities and every
// listed missing window is off screen with its recorded owner; nothing otherwise.
std::optional<WindowIDSet> missingLiveWindowIDs(const SnapshotFacts &snapshot,
                                                const QList<std::uint32_t> &previousWindowIDs,
                                                const WindowOwners &previousOwners);

// The survivor order of a final reading, given the missing windows confirmed minimized.
std::optional<QList<std::uint32_t>> survivorOrder(const SnapshotFacts &snapshot,
                                                  const QList<std::uint32_t> &previousWindowIDs,
                                                  const WindowOwners &previousOwners,
                                                  const WindowIDSet &confirmedMinimized);

// One step of the loop on a fresh reading: whether it may follow the current one, and the
// windows that dropped out of the tileable set while still existing.
struct Step {
    bool valid = false;
    WindowIDSet missing;
    WindowIDSet dropped;
};
Step compare(const SnapshotFacts &current, const SnapshotFacts &fresh, const QList<std::uint32_t> &previousWindowIDs,
             const WindowOwners &previousOwners);

template <typename Value>
QCoro::Task<std::optional<Proof<Value>>>
prove(QList<std::uint32_t> previousWindowIDs, WindowOwners previousOwners, std::function<bool()> isCurrent,
      std::function<std::optional<Snapshot<Value>>()> readSnapshot,
      std::function<QCoro::Task<bool>(std::uint32_t)> confirmMinimized, std::stop_token token = {})
{
    const auto live = [&] { return !token.stop_requested() && isCurrent(); };
    if (!live())
        co_return std::nullopt;
    std::optional<Snapshot<Value>> current = readSnapshot();
    if (!current || previousWindowIDs.isEmpty())
        co_return std::nullopt;
    // At most one attempt per participant.
    for (qsizetype attempt = 0; attempt < previousWindowIDs.size(); ++attempt) {
        if (!live())
            co_return std::nullopt;
        const std::optional<WindowIDSet> missing =
            missingLiveWindowIDs(current->facts, previousWindowIDs, previousOwners);
        if (!missing)
            co_return std::nullopt;
        WindowIDSet confirmed;
        bool restart = false;
        for (const std::uint32_t id : std::as_const(previousWindowIDs)) {
            if (!missing->contains(id) || !current->facts.liveOwners.contains(id))
                continue;
            const bool minimized = co_await confirmMinimized(id);
            if (!live())
                co_return std::nullopt;
            std::optional<Snapshot<Value>> fresh = readSnapshot();
            if (!fresh)
                co_return std::nullopt;
            const Step step = compare(current->facts, fresh->facts, previousWindowIDs, previousOwners);
            if (!step.valid)
                co_return std::nullopt;
            if (minimized && step.missing.contains(id))
                confirmed.insert(id);
            current = std::move(fresh);
            if (!step.dropped.isEmpty()) {
                restart = true;
                break;
            }
        }
        if (restart)
            continue;
        if (!live())
            co_return std::nullopt;
        std::optional<Snapshot<Value>> final = readSnapshot();
        if (!final)
            co_return std::nullopt;
        const Step step = compare(current->facts, final->facts, previousWindowIDs, previousOwners);
        if (!step.valid)
            co_return std::nullopt;
        current = std::move(final);
        if (!step.dropped.isEmpty())
            continue;
        const WindowIDSet kept = step.missing & confirmed;
        const auto order = survivorOrder(current->facts, previousWindowIDs, previousOwners, kept);
        if (!live() || !order)
            co_return std::nullopt;
        co_return Proof<Value>{std::move(current->value), *order, kept};
    }
    co_return std::nullopt;
}

// Two proof readings around a validation of the candidate's selection; a group that shrank in
// between is validated again, at most once per participant.
template <typename Value>
QCoro::Task<std::optional<Proof<Value>>>
validateEligibility(QList<std::uint32_t> previousWindowIDs, std::function<bool()> isCurrent,
                    std::function<QCoro::Task<std::optional<Proof<Value>>>()> readProof,
                    std::function<QCoro::Task<bool>(Value)> validateSelection, std::stop_token token = {})
{
    using WindowTilingPreparationRetry::survivorHandoffIndices;
    const auto live = [&] { return !token.stop_requested() && isCurrent(); };
    if (!live())
        co_return std::nullopt;
    std::optional<Proof<Value>> candidate = co_await readProof();
    if (!candidate || !live() || previousWindowIDs.isEmpty())
        co_return std::nullopt;
    for (qsizetype pass = 0;; ++pass) {
        const auto ids = candidate->survivorWindowIDs;
        if (!survivorHandoffIndices(previousWindowIDs, ids, ids))
            co_return std::nullopt;
        const bool valid = co_await validateSelection(candidate->value);
        if (!live())
            co_return std::nullopt;
        std::optional<Proof<Value>> reread = co_await readProof();
        if (!reread || !live())
            co_return std::nullopt;
        const auto &again = reread->survivorWindowIDs;
        if (again == ids)
            co_return valid ? std::move(reread) : std::nullopt;
        const bool shrank = again.size() < ids.size()
            && QSet<std::uint32_t>(again.cbegin(), again.cend())
                   .subtract(QSet<std::uint32_t>(ids.cbegin(), ids.cend()))
                   .isEmpty()
            && survivorHandoffIndices(previousWindowIDs, again, again);
        if (!shrank || pass + 1 == previousWindowIDs.size())
            co_return std::nullopt;
        candidate = std::move(reread);
    }
}

} // namespace WindowTilingRemovalProofSequence

} // namespace Vorazar
