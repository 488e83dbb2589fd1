/*
 * Decides whether the windows left after a tiling lost some may take over its stage. Both
 * hand-offs take the previous windows, the requested owners and a live listing, and rely on
 * verdict, which names the first failed test. A closed window has to be missing from the live
 * listing; a minimized one is still listed, so its hand-off proves that case first and then takes
 * the window out of the listing. validateAndRetain lets a stage keep the survivors after an
 * asynchronous check.
 */
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"

#include <QStringList>

#include <algorithm>

namespace Vorazar {

namespace {

WindowIDSet keys(const WindowOwners &owners)
{
    WindowIDSet result;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        result.insert(it.key());
    return result;
}

QString joinAscending(const WindowIDSet &ids)
{
    QList<std::uint32_t> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (const auto id : sorted)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

WindowOwners restricted(const WindowOwners &owners, const WindowIDSet &ids)
{
    WindowOwners result;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        if (ids.contains(it.key()))
            result.insert(it.key(), it.value());
    }
    return result;
}

// The first failed test of the closure hand-off, or "eligible".
QString verdict(const QList<std::uint32_t> &previousWindowIDs, const WindowOwners &previousOwners,
                const WindowOwners &requestedOwners, const WindowOwners &liveOwners,
                const WindowIDSet &matchingAccessibilityIDs)
{
    const WindowIDSet previous(previousWindowIDs.cbegin(), previousWindowIDs.cend());
    const WindowIDSet requested = keys(requestedOwners);
    // The set drops repeats, so 3, 7, 7 gives two ids against a list of three.
    if (previous.size() != previousWindowIDs.size())
        return QStringLiteral("duplicate_previous_id");
    if (previous != keys(previousOwners))
        return QStringLiteral("previous_owner_set_mismatch");
    if (requested.size() <= 1)
        return QStringLiteral("insufficient_survivors");
    if (requested.size() >= previous.size())
        return QStringLiteral("not_a_smaller_group");
    if (!previous.contains(requested))
        return QStringLiteral("added_participant");
    // Exact equality: a survivor without a match and a match outside the request are both refused.
    if (matchingAccessibilityIDs != requested)
        return QStringLiteral("accessibility_identity_changed");
    // A survivor needs the same positive owner in the request, the previous owners and the live
    // listing. Presence is tested along with the value, because value() gives a default for a
    // missing key.
    for (auto it = requestedOwners.cbegin(); it != requestedOwners.cend(); ++it) {
        if (it.value() <= 0)
            return QStringLiteral("invalid_owner_pid");
        if (!previousOwners.contains(it.key()) || previousOwners.value(it.key()) != it.value())
            return QStringLiteral("survivor_owner_changed");
        if (!liveOwners.contains(it.key()))
            return QStringLiteral("survivor_not_listed");
        if (liveOwners.value(it.key()) != it.value())
            return QStringLiteral("survivor_live_owner_changed");
    }
    // A removed window that is still listed was not closed, so a closure does not explain the
    // smaller group.
    for (const auto id : previous - requested) {
        if (liveOwners.contains(id))
            return QStringLiteral("removed_window_still_listed");
    }
    return QStringLiteral("eligible");
}

} // namespace

std::optional<QList<std::uint32_t>> WindowTilingSurvivorHandoff::orderedSurvivors(
    const QList<std::uint32_t> &previousWindowIDs, const WindowOwners &previousOwners,
    const WindowOwners &requestedOwners, const WindowOwners &liveOwners, const WindowIDSet &matchingAccessibilityIDs)
{
    if (verdict(previousWindowIDs, previousOwners, requestedOwners, liveOwners, matchingAccessibilityIDs)
        != QLatin1String("eligible"))
        return std::nullopt;
    QList<std::uint32_t> survivors;
    // Walks the previous list rather than the requested owners so that the survivors keep their
    // order: from 12, 3, 7 with 3 closed, the answer is 12, 7.
    for (const auto id : previousWindowIDs) {
        if (requestedOwners.contains(id))
            survivors << id;
    }
    return survivors;
}

QMap<QString, QString> WindowTilingSurvivorHandoff::diagnosticDetails(const QList<std::uint32_t> &previousWindowIDs,
                                                                      const WindowOwners &previousOwners,
                                                                      const WindowOwners &requestedOwners,
                                                                      const WindowOwners &liveOwners,
                                                                      const WindowIDSet &matchingAccessibilityIDs)
{
    const WindowIDSet previous(previousWindowIDs.cbegin(), previousWindowIDs.cend());
    const WindowIDSet requested = keys(requestedOwners);
    const WindowIDSet removed = previous - requested;
    // The previous ids are written in their given order with repeats, so the cause of a
    // duplicate_previous_id verdict shows in the details.
    QStringList previousText;
    for (const auto id : previousWindowIDs)
        previousText << QString::number(id);
    return {
        {QStringLiteral("reason"),
         verdict(previousWindowIDs, previousOwners, requestedOwners, liveOwners, matchingAccessibilityIDs)},
        {QStringLiteral("previous_window_ids"), previousText.join(QLatin1Char(','))},
        {QStringLiteral("previous_owners"), describeOwners(previousOwners)},
        {QStringLiteral("requested_owners"), describeOwners(requestedOwners)},
        {QStringLiteral("matching_ax_ids"), joinAscending(matchingAccessibilityIDs)},
        {QStringLiteral("live_owners"), describeOwners(restricted(liveOwners, previous + requested))},
        {QStringLiteral("removed_ids"), joinAscending(removed)},
        {QStringLiteral("removed_live_owners"), describeOwners(restricted(liveOwners, removed))},
    };
}

QString WindowTilingSurvivorHandoff::describeOwners(const WindowOwners &owners)
{
    // Sorted so that equal owners give equal text whatever order the container has, for example
    // 3:501,7:640.
    QList<std::uint32_t> ids(owners.keyBegin(), owners.keyEnd());
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (const auto id : ids)
        parts << QStringLiteral("%1:%2").arg(id).arg(owners.value(id));
    return parts.join(QLatin1Char(','));
}

QCoro::Task<bool> WindowTilingSurvivorHandoff::validateAndRetain(std::function<bool()> isCurrent,
                                                                 std::function<QCoro::Task<bool>()> validate,
                                                                 std::function<bool()> retain, std::stop_token token)
{
    if (token.stop_requested() || !isCurrent())
        co_return false;
    const bool valid = co_await validate();
    // Both conditions are asked again because they can change during the wait. retain follows
    // without another suspension, so it acts on the state just checked.
    if (!valid || token.stop_requested() || !isCurrent())
        co_return false;
    co_return retain();
}

std::optional<QList<std::uint32_t>> WindowTilingMinimizedHandoff::orderedSurvivors(
    const QList<std::uint32_t> &previousWindowIDs, const WindowOwners &previousOwners,
    const WindowOwners &requestedOwners, const WindowOwners &liveOwners, const WindowIDSet &onScreenWindowIDs,
    const WindowIDSet &matchingAccessibilityIDs, const WindowIDSet &confirmedMinimizedWindowIDs)
{
    // verdict checks for positive owners among the survivors alone; here the windows that left
    // need one too.
    if (std::any_of(previousOwners.cbegin(), previousOwners.cend(), [](std::int32_t owner) { return owner <= 0; }))
        return std::nullopt;
    // Without a confirmed minimized window nothing explains the loss.
    if (confirmedMinimizedWindowIDs.isEmpty())
        return std::nullopt;
    const WindowIDSet removed =
        WindowIDSet(previousWindowIDs.cbegin(), previousWindowIDs.cend()) - keys(requestedOwners);
    // A minimized window that is still requested would contradict the request. Other windows may
    // have been removed as well, and verdict then wants them gone from the listing.
    if (!removed.contains(confirmedMinimizedWindowIDs))
        return std::nullopt;
    if (!onScreenWindowIDs.contains(keys(requestedOwners)))
        return std::nullopt;
    // Minimized here means still listed under the recorded owner but not on screen; a window
    // missing from the listing does not qualify.
    for (const auto id : confirmedMinimizedWindowIDs) {
        if (!previousOwners.contains(id) || !liveOwners.contains(id) || liveOwners.value(id) != previousOwners.value(id)
            || onScreenWindowIDs.contains(id))
            return std::nullopt;
    }
    // With 3, 7 and 12 before and 12 minimized, the listing shrinks from three windows to 3 and 7.
    // Left in, 12 would fail as removed_window_still_listed.
    WindowOwners listed = liveOwners;
    for (const auto id : confirmedMinimizedWindowIDs)
        listed.remove(id);
    return WindowTilingSurvivorHandoff::orderedSurvivors(previousWindowIDs, previousOwners, requestedOwners, listed,
                                                         matchingAccessibilityIDs);
}

} // namespace Vorazar
