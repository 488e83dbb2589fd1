// Whether the survivors of a live tiling still stand where the stage shows them, before and after
// their frames are confirmed published: part of WindowTilingCoordinator.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowIDLists.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Core/Windows/Tiling/WindowTilingPublication.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Shared/Format.h"

namespace Vorazar {

namespace {

using Details = QMap<QString, QString>;

// Later values replace earlier ones.
void merge(Details &into, const Details &more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        into.insert(it.key(), it.value());
}

} // namespace

// Runs its checks from display to stage to window list to single frames, and stops at the first
// that fails. On true, the reason is "eligible"; on false, it names the failed check, and the
// details keep what was gathered up to that point.
bool WindowTilingCoordinator::tilingSurvivorsMatch(const TilingSurvivorReservation &reservation,
                                                   const QList<std::optional<Rect>> &sources,
                                                   const Platform::Screen &screen, Details &details, QString &reason)
{
    const QList<std::uint32_t> expectedIDs = windowIDsOf(reservation.windows);
    // The reason is set ahead of each lookup, so the early return needs no assignment of its own.
    reason = QStringLiteral("display_id_unavailable");
    const std::optional<std::uint32_t> displayID = ScreenGeometry::displayID(screen);
    if (!displayID)
        return false;
    // The screen passed in serves only to find the display ID. The geometry used from here on
    // comes from a new lookup by that ID, so a changed display is compared as it is now.
    reason = QStringLiteral("display_screen_missing");
    const std::optional<Platform::Screen> current = m_screenGeometry.screen(*displayID);
    if (!current)
        return false;

    // Takes over the diagnostics a callee reports, along with its reason; the fallback applies
    // only if the report has no "reason" key.
    const auto adopt = [&](const Details &more, const QString &fallback) {
        merge(details, more);
        reason = more.value(QStringLiteral("reason"), fallback);
    };
    if (!reservation.stage
        || !reservation.stage->canRetargetSurvivors(
            QSet<std::uint32_t>(expectedIDs.cbegin(), expectedIDs.cend()), displayID, current->frame,
            m_screenGeometry.placementFrame(*current), windowOwnersOf(reservation.windows),
            m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(*displayID),
            [&](const Details &more) { adopt(more, QStringLiteral("stage_geometry_changed")); })) {
        // Without a stage the condition short-circuits and the callback never runs, which would
        // leave "display_screen_missing" as the reason although the screen was found.
        if (!reservation.stage)
            reason = QStringLiteral("stage_geometry_changed");
        return false;
    }

    // Drop the cached data before asking for the tileable windows, so that neither pass judges the
    // survivors by what an earlier query left behind.
    m_host.invalidateCachedCGWindowMetadata();
    m_host.invalidateCachedRunningApplications();
    const QList<std::uint32_t> previousIDs = windowIDsOf(reservation.previousWindows);
    const QList<WindowDescriptor> tileable =
        tileableWindows(*current, QSet<std::uint32_t>(previousIDs.cbegin(), previousIDs.cend()));
    // The order is worked out anew from the previous windows and those tileable now; the reserved
    // windows serve only as the expected result.
    const std::optional<QList<std::uint32_t>> order =
        tilingSurvivorOrder(reservation.previousWindows, tileable,
                            [&](const Details &more) { adopt(more, QStringLiteral("survivor_selection_changed")); });
    if (!order) {
        // A refusal must not be recorded as "eligible", so that value is replaced, while a more
        // specific reason from the callback is kept.
        if (reason == QStringLiteral("eligible"))
            reason = QStringLiteral("survivor_selection_changed");
        return false;
    }
    // List equality covers sequence as well as membership: 7, 9 against 9, 7 is refused even
    // though the same windows survive.
    if (*order != expectedIDs) {
        if (reason == QStringLiteral("eligible"))
            reason = QStringLiteral("survivor_order_changed");
        return false;
    }

    QHash<std::uint32_t, Rect> observed;
    for (const WindowDescriptor &window : tileable)
        if (window.windowID)
            observed.insert(*window.windowID, window.frame);
    // Listed in the expected order with an empty entry for a window that was not found, so it
    // lines up with "expected_sources" in the diagnostics. The comparison below reads the hash
    // instead.
    QList<std::optional<Rect>> observedSources;
    for (const std::uint32_t id : expectedIDs)
        observedSources << (observed.contains(id) ? std::optional(observed.value(id)) : std::nullopt);
    details.insert(QStringLiteral("observed_sources"), describeFrames(observedSources));

    // Callbacks may have left another reason, and the loop relies on "eligible" meaning that no
    // mismatch has been found yet.
    reason = QStringLiteral("eligible");
    const QString failedKey = QStringLiteral("failed_source_window_id");
    details.remove(failedKey);
    // Stops at the shorter list, so surplus survivors would go unchecked; verifyTilingSurvivors
    // therefore compares the two sizes before calling.
    for (qsizetype i = 0; i < reservation.windows.size() && i < sources.size(); ++i) {
        const WindowDescriptor &survivor = reservation.windows[i];
        if (!survivor.windowID) {
            reason = QStringLiteral("source_window_id_missing");
            return false;
        }
        // Set before the checks and removed once they pass, so the key remains only on failure.
        // With survivors 7 and 9 where 9 has moved, 7 is inserted and removed, then 9 stays in the
        // details.
        details.insert(failedKey, QString::number(*survivor.windowID));
        const auto seen = observed.constFind(*survivor.windowID);
        // The first two branches also guard the third, which dereferences both the expected frame
        // and the iterator.
        if (!sources[i])
            reason = QStringLiteral("expected_source_missing");
        else if (seen == observed.cend())
            reason = QStringLiteral("observed_source_missing");
        else if (!WindowAnimationCommitFrames::accepts(*seen, *sources[i], {}))
            reason = QStringLiteral("source_frame_mismatch");
        if (reason != QStringLiteral("eligible"))
            return false;
        details.remove(failedKey);
    }
    return true;
}

// Matches the survivors, waits for their frames to be published, then matches again, since windows
// can move during the wait. True needs both matches and the publication. The parameters are taken
// by value so they live in the coroutine frame across the suspension.
QCoro::Task<bool> WindowTilingCoordinator::verifyTilingSurvivors(
    WeakHandle handle, TilingSurvivorReservation reservation, QList<std::optional<Rect>> sources,
    Platform::Screen screen, QUuid identifier, WindowTransitionIdentifier transition, std::stop_token token)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return false;
    // Shared because the publication callback below holds its own reference and merges its
    // snapshots into the same map.
    auto details = std::make_shared<Details>();
    details->insert(QStringLiteral("transition_id"), uuidText(transition.id));
    details->insert(QStringLiteral("stage_id"),
                    reservation.stage ? uuidText(reservation.stage->diagnosticIdentifier()) : QStringLiteral("none"));
    details->insert(QStringLiteral("expected_window_ids"), joinedWindowIDs(windowIDsOf(reservation.windows)));
    details->insert(QStringLiteral("expected_owners"),
                    WindowTilingSurvivorHandoff::describeOwners(windowOwnersOf(reservation.windows)));
    details->insert(QStringLiteral("expected_sources"), describeFrames(sources));
    QString reason = QStringLiteral("eligible");

    // Resolves the handle on each call, as the coordinator may be gone after the wait. The map
    // carries over between phases, so the second record also holds entries from the first unless
    // they were overwritten or removed.
    const auto record = [&](const QString &phase, const QString &why, std::optional<bool> published) {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return;
        details->insert(QStringLiteral("phase"), phase);
        details->insert(QStringLiteral("reason"), why);
        details->insert(QStringLiteral("current_owner"),
                        Format::flag(coordinator->m_frameAnimation.isCurrent(identifier)));
        details->insert(QStringLiteral("cancelled"), Format::flag(token.stop_requested()));
        details->insert(QStringLiteral("master_enabled"), Format::flag(coordinator->m_host.masterEnabled()));
        if (published)
            details->insert(QStringLiteral("published"), Format::flag(*published));
        coordinator->m_host.diagnose(QStringLiteral("tiling_survivor_validation"), *details);
    };
    // The first reason the run may no longer carry the stage, if any.
    const auto runRefusal = [&](WindowTilingCoordinator *coordinator) -> std::optional<QString> {
        // Cancellation is tested first and so wins when several refusals apply; the null test must
        // precede the use of the host.
        if (token.stop_requested())
            return QStringLiteral("cancelled");
        if (!coordinator || !coordinator->m_frameAnimation.isCurrent(identifier))
            return QStringLiteral("ownership_lost");
        if (!coordinator->m_host.masterEnabled())
            return QStringLiteral("master_disabled");
        return std::nullopt;
    };

    std::optional<QString> refusal = runRefusal(coordinator);
    if (!refusal && sources.size() != reservation.windows.size())
        refusal = QStringLiteral("source_count_mismatch");
    // A refusal skips the match and leaves the reason at "eligible", which is why the record
    // prefers the refusal.
    const bool matched = !refusal && coordinator->tilingSurvivorsMatch(reservation, sources, screen, *details, reason);
    record(QStringLiteral("before_publication"), refusal.value_or(reason), std::nullopt);
    if (!matched)
        co_return false;

    // After a match every survivor has an ID and a source, so the filter drops none and the item
    // count equals the window count passed along below. Both frames of an item are the same source
    // frame.
    QList<WindowTilingAnimationController::Item> items;
    for (qsizetype i = 0; i < reservation.windows.size(); ++i) {
        const WindowDescriptor &survivor = reservation.windows[i];
        if (survivor.windowID && sources[i])
            items << WindowTilingAnimationController::Item{*survivor.windowID, survivor.processIdentifier, *sources[i],
                                                           *sources[i]};
    }
    auto publishing = WindowTilingPublication::verifyTilingPublication(
        coordinator->m_scheduler, coordinator->m_windowServer, items, reservation.windows.size(),
        [handle, identifier] {
            // Resolved inside the callback rather than captured as a pointer, because the
            // coordinator may disappear while publication is pending.
            WindowTilingCoordinator *coordinator = handle.get();
            return coordinator && coordinator->m_frameAnimation.isCurrent(identifier)
                && coordinator->m_host.masterEnabled();
        },
        [details](const Details &snapshot) { merge(*details, snapshot); }, token);
    const auto [owner, published] = co_await handle.after(publishing);
    // The pointer from before the wait may dangle, so it is replaced by the owner handed back on
    // resumption.
    coordinator = owner;
    if (!coordinator)
        co_return false;
    // Cancellation, loss of ownership or a disabled master switch may have occurred during the
    // wait, and any of them overrides a successful publication.
    refusal = runRefusal(coordinator);
    if (published && !refusal) {
        const bool again = coordinator->tilingSurvivorsMatch(reservation, sources, screen, *details, reason);
        record(QStringLiteral("after_publication"), reason, true);
        co_return again;
    }
    // The run's own refusal takes precedence; otherwise the reason comes from the snapshots merged
    // during publication, if they supplied one.
    if (!refusal)
        refusal = details->value(QStringLiteral("publication_reason"), QStringLiteral("publication_not_verified"));
    record(QStringLiteral("after_publication"), *refusal, published);
    co_return false;
}

} // namespace Vorazar
