/*
 * Supplies the checks on single readings and pairs of readings from which the prove loop builds
 * its proof. missingLiveWindowIDs tests one reading against the recorded group, compare tests
 * whether a fresh reading may follow the current one, and survivorOrder gives the final order.
 * They work only on the facts passed in, and anything inconsistent yields an absent or invalid
 * result.
 */
#include "Features/TilingAnimation/WindowTilingRemovalProofSequence.h"

namespace Vorazar::WindowTilingRemovalProofSequence {

namespace {

WindowIDSet setOf(const QList<std::uint32_t> &ids) { return WindowIDSet(ids.cbegin(), ids.cend()); }

WindowIDSet keysOf(const WindowOwners &owners)
{
    WindowIDSet keys;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        keys.insert(it.key());
    return keys;
}

} // namespace

std::optional<WindowIDSet> missingLiveWindowIDs(const SnapshotFacts &snapshot,
                                                const QList<std::uint32_t> &previousWindowIDs,
                                                const WindowOwners &previousOwners)
{
    const WindowIDSet previous = setOf(previousWindowIDs);
    // The recorded ids must be distinct and have exactly one owner entry each, so the owner
    // lookups below cannot miss.
    if (previous.size() != previousWindowIDs.size() || previous != keysOf(previousOwners))
        return std::nullopt;
    for (const std::int32_t pid : previousOwners)
        if (pid < 1)
            return std::nullopt;
    const WindowIDSet survivors = setOf(snapshot.windowIDs);
    if (survivors.size() != snapshot.windowIDs.size() || survivors.size() < 2 || survivors.size() >= previous.size()
        || !previous.contains(survivors))
        return std::nullopt;
    if (keysOf(snapshot.requestedOwners) != survivors || snapshot.matchingAccessibilityIDs != survivors)
        return std::nullopt;
    if (!snapshot.onScreenWindowIDs.contains(survivors))
        return std::nullopt;
    // Each survivor must have the same owner in the recorded, requested and live lists; an id now
    // held by another process does not count as the same window.
    for (auto it = snapshot.requestedOwners.cbegin(); it != snapshot.requestedOwners.cend(); ++it)
        if (previousOwners.value(it.key()) != it.value() || !snapshot.liveOwners.contains(it.key())
            || snapshot.liveOwners.value(it.key()) != it.value())
            return std::nullopt;
    WindowIDSet missing;
    for (const std::uint32_t id : previousWindowIDs) {
        // A missing window that is no longer listed counts as closed and is left out of the
        // result. An empty set therefore means all were closed, unlike an absent result, which
        // means the reading was refused.
        if (survivors.contains(id) || !snapshot.liveOwners.contains(id))
            continue;
        if (snapshot.liveOwners.value(id) != previousOwners.value(id) || snapshot.onScreenWindowIDs.contains(id))
            return std::nullopt;
        missing.insert(id);
    }
    return missing;
}

std::optional<QList<std::uint32_t>> survivorOrder(const SnapshotFacts &snapshot,
                                                  const QList<std::uint32_t> &previousWindowIDs,
                                                  const WindowOwners &previousOwners,
                                                  const WindowIDSet &confirmedMinimized)
{
    // With no window confirmed minimized, the closed-window rules decide; otherwise the minimized
    // rules also receive the on-screen and confirmed sets.
    if (confirmedMinimized.isEmpty())
        return WindowTilingSurvivorHandoff::orderedSurvivors(previousWindowIDs, previousOwners,
                                                             snapshot.requestedOwners, snapshot.liveOwners,
                                                             snapshot.matchingAccessibilityIDs);
    return WindowTilingMinimizedHandoff::orderedSurvivors(previousWindowIDs, previousOwners, snapshot.requestedOwners,
                                                          snapshot.liveOwners, snapshot.onScreenWindowIDs,
                                                          snapshot.matchingAccessibilityIDs, confirmedMinimized);
}

Step compare(const SnapshotFacts &current, const SnapshotFacts &fresh, const QList<std::uint32_t> &previousWindowIDs,
             const WindowOwners &previousOwners)
{
    const std::optional<WindowIDSet> missing = missingLiveWindowIDs(fresh, previousWindowIDs, previousOwners);
    const WindowIDSet before = setOf(current.windowIDs);
    const WindowIDSet after = setOf(fresh.windowIDs);
    // The group may only shrink.
    if (!missing || !before.contains(after))
        return {};
    // If {1, 2, 3} becomes {1, 2} while 3 is still listed, dropped is {3} and prove starts another
    // pass; if 3 was closed, dropped is empty. The copy is needed because subtract changes its set
    // in place.
    return {true, *missing, WindowIDSet(before).subtract(after).intersect(*missing)};
}

} // namespace Vorazar::WindowTilingRemovalProofSequence
