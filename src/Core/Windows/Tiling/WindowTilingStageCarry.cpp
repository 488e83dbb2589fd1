// Whether a reserved tiling stage may go on to a successor's tiling from where it shows the
// windows now, and the survivors' order when the removed members were minimized: part of
// WindowTilingCoordinator.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowIDLists.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Platform/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Every window has a number and no number repeats.
bool distinctlyNumbered(const QList<WindowDescriptor> &windows)
{
    // Comparing the counts rules out a window without a number, and comparing with the set rules
    // out a repeated one: IDs 7 and 7 make a list of 2 but a set of 1.
    const QList<std::uint32_t> ids = windowIDsOf(windows);
    return ids.size() == windows.size() && QSet<std::uint32_t>(ids.cbegin(), ids.cend()).size() == ids.size();
}

} // namespace

// Goes from values at hand to fresh reads: settings and stage, the sets of IDs, the windows listed
// anew, the window server's entries and last the new tiles. The first mismatch returns false. The
// method assigns no member of the coordinator itself; the carryStage step adopts the stage after a
// true.
bool WindowTilingCoordinator::canCarryTilingStage(const std::shared_ptr<WindowTilingStage> &stage,
                                                  const QList<WindowDescriptor> &participants,
                                                  const QList<WindowTilingAnimationController::Item> &settledItems,
                                                  WindowAction action, bool retainingSurvivors,
                                                  const QSet<std::uint32_t> &minimizedWindowIDs,
                                                  TilingDisplayBinding displayBinding)
{
    // The test of m_activeTilingParticipants belongs here because it is dereferenced for the
    // display on the next line and for the windows further down.
    if (!stage || !m_preferences.windowAnimationsEnabled.value() || m_interactionBackend.reduceMotion()
        || !m_interactionBackend.screenRecordingGranted() || !stage->canBeReservedForRetarget()
        || !m_activeTilingParticipants)
        return false;
    const std::uint32_t activeDisplayID = m_activeTilingParticipants->first;
    const std::optional<Platform::Screen> screen = displayBinding.resolve<Platform::Screen>(
        displayBinding.kind == TilingDisplayBinding::Kind::focused ? tilingScreen() : std::nullopt,
        [this](std::uint32_t displayID) { return m_screenGeometry.screen(displayID); });
    // A binding that resolves to no screen, or to another display than the one the active
    // participants are on, ends the carry.
    if (!screen || ScreenGeometry::displayID(*screen) != std::optional(activeDisplayID))
        return false;
    const std::optional<WindowTilingArrangement> arrangement = windowTilingArrangementFromAction(action);
    if (!arrangement || participants.size() < 2 || settledItems.size() != participants.size()
        || !distinctlyNumbered(participants))
        return false;
    const QList<std::uint32_t> participantIDs = windowIDsOf(participants);
    const QSet<std::uint32_t> requestedIDs(participantIDs.cbegin(), participantIDs.cend());
    QSet<std::uint32_t> settledIDs;
    QHash<std::uint32_t, WindowTilingAnimationController::Item> settledByID;
    for (const auto &item : settledItems) {
        settledIDs.insert(item.windowID);
        settledByID.insert(item.windowID, item);
    }
    // With equal counts and distinct participants, equal sets also rule out a repeated settled
    // item: items for 1, 2 and 2 give the set {1, 2}, which cannot equal three requested IDs.
    if (settledIDs != requestedIDs)
        return false;

    const WindowOwners owners = windowOwnersOf(participants);
    const QList<Rect> otherDisplayFrames = m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(activeDisplayID);
    // The stage keeps its display's frames as the display gives them, the tiles are placed in
    // accessibility space.
    const Rect placementFrame = m_screenGeometry.placementFrame(*screen);
    // The survivor check is handed the frames of the other displays; the exact one is not, so the
    // frames the stage holds are compared with the present ones beside it.
    const bool stageFits = retainingSurvivors
        ? stage->canRetargetSurvivors(requestedIDs, activeDisplayID, screen->frame, placementFrame, owners,
                                      otherDisplayFrames)
        : stage->canRetarget(requestedIDs, activeDisplayID, screen->frame, placementFrame, owners)
            && WindowTilingAnimationController::neighboringGeometryMatches(stage->otherDisplayFrames(),
                                                                           otherDisplayFrames);
    if (!stageFits || std::any_of(owners.cbegin(), owners.cend(), [](std::int32_t owner) { return owner < 1; }))
        return false;

    // Both caches are dropped before the windows are listed again, so that the comparison with the
    // participants does not rest on metadata from before the wait.
    m_host.invalidateCachedCGWindowMetadata();
    m_host.invalidateCachedRunningApplications();
    const QList<WindowDescriptor> &active = m_activeTilingParticipants->second;
    std::optional<QSet<std::uint32_t>> restriction;
    // Survivors are sought among the windows of the active tiling; an exact retarget lists the
    // display without this restriction.
    if (retainingSurvivors) {
        const QList<std::uint32_t> activeIDs = windowIDsOf(active);
        restriction = QSet<std::uint32_t>(activeIDs.cbegin(), activeIDs.cend());
    }
    const QList<WindowDescriptor> current = tileableWindows(*screen, restriction);
    std::optional<QList<std::uint32_t>> order;
    if (retainingSurvivors && !minimizedWindowIDs.isEmpty())
        order = tilingMinimizedSurvivorOrder(active, current, minimizedWindowIDs);
    else if (retainingSurvivors)
        order = tilingSurvivorOrder(active, current, {});
    else if (const auto retained = retainedTilingParticipants(ScreenGeometry::displayID(*screen), current))
        order = windowIDsOf(*retained);
    // The order counts as well as the membership: 1, 3, 2 does not match 1, 2, 3. An absent order
    // differs from any list, so a failed proof ends here too.
    if (order != participantIDs)
        return false;

    QHash<std::uint32_t, WindowDescriptor> participantByID;
    // The dereference relies on distinctlyNumbered above, which also means that no insert replaces
    // another.
    for (const WindowDescriptor &participant : participants)
        participantByID.insert(*participant.windowID, participant);
    for (const WindowDescriptor &window : current) {
        if (!window.windowID)
            return false;
        const auto participant = participantByID.constFind(*window.windowID);
        const auto settled = settledByID.constFind(*window.windowID);
        // The same ID is not enough: owner and accessibility element must match too, and the
        // window must still stand at the frame it was read at when it settled.
        if (participant == participantByID.cend() || participant->processIdentifier != window.processIdentifier
            || !participant->element || !window.element || settled == settledByID.cend()
            || !WindowAnimationCommitFrames::accepts(window.frame, settled->source, {})
            || *participant->element != *window.element)
            return false;
    }

    // The listing is not limited to windows on screen, so isOnScreen is tested for each match
    // below.
    const QList<CGWindowListEntry> entries =
        CGWindowListEntry::copy(m_windowServer, Platform::WindowListOption::excludeDesktopElements, 0);
    for (const auto &item : settledItems) {
        const bool shown = std::any_of(entries.cbegin(), entries.cend(), [&](const CGWindowListEntry &entry) {
            return entry.id == item.windowID && entry.processIdentifier == item.ownerProcessIdentifier
                && entry.isOnScreen
                && WindowProxyAnimationGeometry::framesApproximatelyMatch(entry.frame, item.source, 4);
        });
        if (!shown)
            return false;
    }

    // NaN needs its own test because it compares false with 0. A gap of -3 or NaN becomes 0, and 8
    // stays 8.
    const double gap = m_preferences.snapGap.value();
    const QList<Rect> destinations = WindowLayoutDestination::tilingFrames(
        *arrangement, int(participants.size()), m_screenGeometry.accessibilityRect(placementFrame),
        std::isnan(gap) || gap < 0 ? 0 : gap);
    if (destinations.size() != participants.size())
        return false;
    QList<std::optional<Rect>> sources;
    for (const auto &item : settledItems)
        sources << item.source;
    // An absent failure reason means that the move from the settled frames to the new tiles can be
    // staged, hence the negation.
    return !WindowTilingAnimationController::commitStagingFailure(
        sources, destinations, m_screenGeometry.accessibilityRect(screen->frame), otherDisplayFrames);
}

// Both lists must be distinctly numbered before they are reduced to IDs and owners, since a
// repeated ID would collapse into one owner entry. Live owners and on-screen IDs come from one
// window list, so they describe the same moment.
std::optional<QList<std::uint32_t>>
WindowTilingCoordinator::tilingMinimizedSurvivorOrder(const QList<WindowDescriptor> &previousWindows,
                                                      const QList<WindowDescriptor> &currentWindows,
                                                      const QSet<std::uint32_t> &confirmedMinimizedWindowIDs)
{
    if (!distinctlyNumbered(previousWindows) || !distinctlyNumbered(currentWindows))
        return std::nullopt;
    const TilingWindowList list = tilingWindowList();
    return WindowTilingMinimizedHandoff::orderedSurvivors(
        windowIDsOf(previousWindows), windowOwnersOf(previousWindows), windowOwnersOf(currentWindows), list.liveOwners,
        list.onScreenWindowIDs, matchingAccessibilityIDs(currentWindows, previousWindows, false),
        confirmedMinimizedWindowIDs);
}

} // namespace Vorazar
