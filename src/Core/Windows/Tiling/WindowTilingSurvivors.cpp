// The live group of a tiling and its survivors: whether a request names the same group, a
// verified copy of a retained group or a smaller group of survivors, and the live stage taken
// over for those survivors. Part of WindowTilingCoordinator.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowIDLists.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Platform/Accessibility.h"
#include "Platform/WindowServer.h"

namespace Vorazar {

namespace {

// Building a set drops repeats, so the sizes agree only when no ID occurs twice: 7, 9, 7 gives a
// set of 2 against a list of 3. An empty list counts as distinct.
bool distinct(const QList<std::uint32_t> &ids)
{
    return QSet<std::uint32_t>(ids.cbegin(), ids.cend()).size() == ids.size();
}

} // namespace

// One copy of the window list fills both the owner map and the on-screen set, so the two describe
// the same moment and every on-screen ID also has an owner. Each call takes a new copy; callers
// that need both parts keep one result instead of calling twice.
WindowTilingCoordinator::TilingWindowList WindowTilingCoordinator::tilingWindowList()
{
    TilingWindowList list;
    const QList<CGWindowListEntry> entries =
        CGWindowListEntry::copy(m_windowServer, Platform::WindowListOption::excludeDesktopElements, 0);
    for (const CGWindowListEntry &entry : entries) {
        // The first entry for an ID decides its owner; without this check, insert() would let a
        // later entry replace it.
        if (!list.liveOwners.contains(entry.id))
            list.liveOwners.insert(entry.id, entry.processIdentifier);
        if (entry.isOnScreen)
            list.onScreenWindowIDs.insert(entry.id);
    }
    return list;
}

// Gives the IDs of current windows whose accessibility element equals the one recorded under the
// same ID. With withOwner, the process that accessibility reports for the element must also equal
// the recorded one. Windows without an ID or an element never match.
QSet<std::uint32_t> WindowTilingCoordinator::matchingAccessibilityIDs(const QList<WindowDescriptor> &current,
                                                                      const QList<WindowDescriptor> &recorded,
                                                                      bool withOwner)
{
    QHash<std::uint32_t, WindowDescriptor> byID;
    for (const WindowDescriptor &window : recorded)
        if (window.windowID && !byID.contains(*window.windowID))
            byID.insert(*window.windowID, window);
    QSet<std::uint32_t> matching;
    for (const WindowDescriptor &window : current) {
        // Two missing elements would compare equal further down, so a window without one is
        // dropped here. This also makes the dereference in the owner check valid.
        if (!window.windowID || !window.element)
            continue;
        const auto it = byID.constFind(*window.windowID);
        if (it == byID.cend() || it->element != window.element)
            continue;
        // The lookup may yield nothing; compared as optionals, an unreadable process differs from
        // a recorded one and the window is left out.
        if (withOwner && m_accessibility.processIdentifier(*window.element) != std::optional(it->processIdentifier))
            continue;
        matching.insert(*window.windowID);
    }
    return matching;
}

// Hands back the participants of the running tiling when the request names the same set of windows
// on the same display, and nothing in every other case. The recorded descriptors are returned, not
// those of the request.
std::optional<QList<WindowDescriptor>>
WindowTilingCoordinator::retainedTilingParticipants(std::optional<std::uint32_t> displayID,
                                                    const QList<WindowDescriptor> &currentCandidates)
{
    if (!displayID || !m_isTilingAnimation || !m_activeTilingParticipants
        || m_activeTilingParticipants->first != *displayID)
        return std::nullopt;
    const QList<WindowDescriptor> &participants = m_activeTilingParticipants->second;
    const QList<std::uint32_t> ids = windowIDsOf(participants);
    // A shorter ID list means that a participant has no window ID. Such a group, or one that
    // repeats an ID, can't be compared by ID at all.
    if (ids.size() != participants.size() || !distinct(ids))
        return std::nullopt;
    const WindowOwners owners = windowOwnersOf(participants);
    const WindowOwners live = tilingWindowList().liveOwners;
    // Holds the participants the window server still lists, under their present owners. A closed
    // window is therefore absent, and an ID now held by another process shows that process, so
    // comparing with the recorded owners can expose both.
    WindowOwners listed;
    for (const std::uint32_t id : ids)
        if (live.contains(id))
            listed.insert(id, live.value(id));
    if (!WindowTilingAnimationController::identitiesMatch(owners, listed))
        return std::nullopt;
    const QList<std::uint32_t> candidateIDs = windowIDsOf(currentCandidates);
    // Passing sets makes the order of the request irrelevant: participants 4, 6 and candidates 6,
    // 4 are the same group.
    if (!WindowTilingAnimationController::sameParticipantSet(
            QSet<std::uint32_t>(ids.cbegin(), ids.cend()),
            QSet<std::uint32_t>(candidateIDs.cbegin(), candidateIDs.cend())))
        return std::nullopt;
    return participants;
}

// Finds the expected group again among the candidates and returns the candidates' own descriptors
// for it. Expected windows must all have distinct IDs; otherwise, or when the selection yields no
// indices, the result is empty.
std::optional<QList<WindowDescriptor>>
WindowTilingCoordinator::verifiedRetainedTilingWindows(const QList<WindowDescriptor> &candidates,
                                                       const QList<WindowDescriptor> &expected)
{
    const QList<std::uint32_t> expectedIDs = windowIDsOf(expected);
    if (expectedIDs.size() != expected.size() || !distinct(expectedIDs))
        return std::nullopt;
    const TilingWindowList list = tilingWindowList();
    // Keeps one slot per candidate, even for those without an ID, because the indices that come
    // back are applied to candidates. With IDs 5, none, 8, window 8 stays at index 2; a list
    // without the gap would put it at 1 and pick the wrong window.
    QList<std::optional<std::uint32_t>> currentIDs;
    for (const WindowDescriptor &window : candidates)
        currentIDs << window.windowID;
    const std::optional<QList<qsizetype>> indices = WindowTilingSelection::retainedParticipantIndices(
        expectedIDs, windowOwnersOf(expected), currentIDs, windowOwnersOf(candidates), list.liveOwners,
        list.onScreenWindowIDs, matchingAccessibilityIDs(candidates, expected, true));
    if (!indices)
        return std::nullopt;
    QList<WindowDescriptor> verified;
    // The order of the result is that of the indices, not necessarily that of the candidates.
    for (const qsizetype index : *indices)
        verified << candidates.at(index);
    return verified;
}

// Works out which windows of the previous group carry on into the requested one, and in which
// order. Malformed ID lists are refused before the window server or accessibility is queried. If
// diagnoseVerdict is set it is called once on either path, for an accepted order as well as for a
// refusal.
std::optional<QList<std::uint32_t>>
WindowTilingCoordinator::tilingSurvivorOrder(const QList<WindowDescriptor> &previousWindows,
                                             const QList<WindowDescriptor> &currentWindows,
                                             const std::function<void(QMap<QString, QString>)> &diagnoseVerdict)
{
    const QList<std::uint32_t> previousIDs = windowIDsOf(previousWindows);
    const QList<std::uint32_t> requestedIDs = windowIDsOf(currentWindows);
    const WindowOwners previousOwners = windowOwnersOf(previousWindows);
    const WindowOwners requestedOwners = windowOwnersOf(currentWindows);
    // Stays null while the input is usable. Only the first failing test is named, previous windows
    // before requested ones: three previous windows with two IDs give missing_previous_id even if
    // the request also repeats an ID.
    const char *precondition = nullptr;
    if (previousIDs.size() != previousWindows.size())
        precondition = "missing_previous_id";
    else if (!distinct(previousIDs))
        precondition = "duplicate_previous_id";
    else if (requestedIDs.size() != currentWindows.size())
        precondition = "missing_requested_id";
    else if (!distinct(requestedIDs))
        precondition = "duplicate_requested_id";
    if (precondition) {
        if (diagnoseVerdict)
            diagnoseVerdict(
                {{QStringLiteral("reason"), QString::fromLatin1(precondition)},
                 {QStringLiteral("previous_window_ids"), joinedWindowIDs(previousIDs)},
                 {QStringLiteral("requested_window_ids"), joinedWindowIDs(requestedIDs)},
                 {QStringLiteral("previous_owners"), WindowTilingSurvivorHandoff::describeOwners(previousOwners)},
                 {QStringLiteral("requested_owners"), WindowTilingSurvivorHandoff::describeOwners(requestedOwners)}});
        return std::nullopt;
    }
    // Only the elements are compared here, without asking accessibility for each owner; the live
    // owners from the window list are passed on beside this set.
    const WindowIDSet matching = matchingAccessibilityIDs(currentWindows, previousWindows, false);
    const TilingWindowList list = tilingWindowList();
    const std::optional<QList<std::uint32_t>> order = WindowTilingSurvivorHandoff::orderedSurvivors(
        previousIDs, previousOwners, requestedOwners, list.liveOwners, matching);
    if (diagnoseVerdict) {
        QMap<QString, QString> details = WindowTilingSurvivorHandoff::diagnosticDetails(
            previousIDs, previousOwners, requestedOwners, list.liveOwners, matching);
        QStringList removed;
        // Collects previous windows that the request leaves out although they still exist, each
        // with its on-screen state. With previous 11, 12, 13 and requested 11, 13, a live but
        // off-screen 12 yields "12:false"; had it closed, it would not appear.
        for (const std::uint32_t id : previousIDs)
            if (!requestedOwners.contains(id) && list.liveOwners.contains(id))
                removed << QStringLiteral("%1:%2").arg(id).arg(list.onScreenWindowIDs.contains(id) ? "true" : "false");
        // Sorted as text, so "10:true" comes before "9:true"; the entry no longer depends on the
        // order of the previous group.
        removed.sort();
        details.insert(QStringLiteral("removed_live_on_screen"), removed.join(u','));
        details.insert(QStringLiteral("requested_window_ids"), joinedWindowIDs(requestedIDs));
        diagnoseVerdict(details);
    }
    return order;
}

// Takes over the live stage for the windows that remain. The stage is asked for last, once a
// tiling is running, its display is the requested one and the survivors are known. Each refusal
// returns nothing after a diagnosis from the step concerned.
std::optional<WindowTilingCoordinator::TilingSurvivorReservation>
WindowTilingCoordinator::reserveTilingSurvivors(const QList<WindowDescriptor> &windows, const Platform::Screen &screen,
                                                const WindowTransitionIdentifier &transition)
{
    // Takes the details by value so that it can add the transition and the phase to them. The
    // phase tells apart the checks here, the verdict on the survivors and the answer of the stage.
    const auto record = [&](const QString &phase, QMap<QString, QString> details) {
        details.insert(QStringLiteral("transition_id"), uuidText(transition.id));
        details.insert(QStringLiteral("phase"), phase);
        m_host.diagnose(QStringLiteral("tiling_survivor_reservation"), details);
    };
    const QString reservation = QStringLiteral("reservation");
    if (!m_isTilingAnimation) {
        record(reservation, {{QStringLiteral("reason"), QStringLiteral("no_active_batch")}});
        return std::nullopt;
    }
    if (!m_activeTilingParticipants) {
        record(reservation, {{QStringLiteral("reason"), QStringLiteral("participants_missing")}});
        return std::nullopt;
    }
    const std::uint32_t activeDisplayID = m_activeTilingParticipants->first;
    const std::optional<std::uint32_t> displayID = ScreenGeometry::displayID(screen);
    if (!displayID) {
        record(reservation,
               {{QStringLiteral("reason"), QStringLiteral("display_unavailable")},
                {QStringLiteral("active_display_id"), QString::number(activeDisplayID)}});
        return std::nullopt;
    }
    if (*displayID != activeDisplayID) {
        record(reservation,
               {{QStringLiteral("reason"), QStringLiteral("display_changed")},
                {QStringLiteral("active_display_id"), QString::number(activeDisplayID)},
                {QStringLiteral("requested_display_id"), QString::number(*displayID)}});
        return std::nullopt;
    }
    // A copy, so the result keeps the earlier group even if the member changes later.
    const QList<WindowDescriptor> previous = m_activeTilingParticipants->second;
    const std::optional<QList<std::uint32_t>> order =
        tilingSurvivorOrder(previous, windows, [&](QMap<QString, QString> details) {
            record(QStringLiteral("reservation_proof"), std::move(details));
        });
    if (!order)
        return std::nullopt;
    QList<WindowDescriptor> survivors;
    // The order comes from the verdict, the descriptors from the request: order 13, 11 over
    // windows 11, 13 gives 13, 11. A window without an ID never equals one in the order.
    for (const std::uint32_t id : *order)
        for (const WindowDescriptor &window : windows)
            if (window.windowID == id) {
                survivors << window;
                break;
            }
    const WindowOwners owners = windowOwnersOf(survivors);
    const std::shared_ptr<WindowTilingStage> stage = m_tilingAnimation->reserveForSurvivorRetarget(
        QSet<std::uint32_t>(order->cbegin(), order->cend()), displayID, screen.frame,
        m_screenGeometry.placementFrame(screen), owners,
        m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(*displayID),
        [&](QMap<QString, QString> details) { record(QStringLiteral("stage_reservation"), std::move(details)); });
    if (!stage)
        return std::nullopt;
    // The frames are read from the stage after it has been reserved, and travel with it and both
    // groups.
    return TilingSurvivorReservation{stage, previous, survivors, stage->visibleAccessibilityFrames()};
}

} // namespace Vorazar
