// The window inventory: part of WindowManagerService. Which manageable windows exist, front to
// back, joined from the accessibility trees of their applications and the window server's list.

#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/Inventory/AppExposeWindowMatching.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/ManageableWindowGeometry.h"
#include "Core/Windows/Inventory/ManageableWindowRule.h"
#include "Core/Windows/Inventory/WindowStackingOrder.h"
#include "Core/Windows/Inventory/WindowSwitcherCollection.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/WindowServer.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::RunningApplication;

namespace {

QString applicationName(const RunningApplication &application)
{
    return application.localizedName.value_or(QStringLiteral("Application"));
}

// Front to back by the window-server list; windows without a number or a place keep their
// relative order after the ranked ones.
QList<WindowDescriptor> inventoryFrontToBack(QList<WindowDescriptor> descriptors,
                                             const QHash<std::uint32_t, qsizetype> &windowOrder)
{
    // Built in the order of the descriptors, so that the sorted indices can be used on both lists.
    QList<std::optional<std::uint32_t>> ids;
    ids.reserve(descriptors.size());
    for (const WindowDescriptor &window : descriptors)
        ids << window.windowID;
    QList<WindowDescriptor> ordered;
    ordered.reserve(descriptors.size());
    // Descriptors are moved out by index, which relies on the sort naming each index exactly once;
    // a repeated one would yield an emptied descriptor.
    for (const qsizetype index : WindowStackingOrder::indicesSortedByRank(ids, windowOrder))
        ordered << std::move(descriptors[index]);
    return ordered;
}

} // namespace

// --- Caches (WindowInventoryCaches) ----------------------------------------------------------

QList<RunningApplication> WindowManagerService::regularRunningApplications()
{
    return m_inventoryCaches.regularRunningApplications();
}

QList<CGWindowListEntry> WindowManagerService::cgWindowMetadata() { return m_inventoryCaches.windowList(); }

QList<CGWindowListEntry> WindowManagerService::cachedCGWindowMetadata() { return m_inventoryCaches.cachedWindowList(); }

std::shared_ptr<const WindowMetadataBuckets> WindowManagerService::cachedWindowMetadataBuckets()
{
    return m_inventoryCaches.cachedBuckets();
}

void WindowManagerService::invalidateCachedRunningApplications() { m_inventoryCaches.invalidateRunningApplications(); }

void WindowManagerService::invalidateCachedCGWindowMetadata() { m_inventoryCaches.invalidateWindowList(); }

// --- Listings ----------------------------------------------------------------------------------

QList<WindowDescriptor> WindowManagerService::windows(std::int32_t processIdentifier, bool includeMinimized,
                                                      bool includeOtherSpaces)
{
    // Without the accessibility permission the result is empty, which callers cannot tell from an
    // application that has no windows.
    if (!m_interactionBackend.accessibilityGranted())
        return {};
    const auto application = m_workspace.application(processIdentifier);
    // The process may have ended since the caller got its identifier; both an unknown and a
    // terminated application give an empty list.
    if (!application || application->isTerminated)
        return {};
    // The temporary shared pointer lives until the end of this full expression, so the buckets
    // passed by reference stay valid for the whole call.
    return windowDescriptors({*application}, includeMinimized, includeOtherSpaces, *cachedWindowMetadataBuckets());
}

QList<WindowDescriptor> WindowManagerService::allWindows(bool includeMinimized, bool includeOtherSpaces)
{
    if (!m_interactionBackend.accessibilityGranted())
        return {};
    return windowDescriptors(regularRunningApplications(), includeMinimized, includeOtherSpaces,
                             *cachedWindowMetadataBuckets());
}

QList<WindowDescriptor> WindowManagerService::appExposeWindows(std::int32_t processIdentifier)
{
    if (!m_interactionBackend.accessibilityGranted())
        return {};
    const auto application = m_workspace.application(processIdentifier);
    if (!application || application->isTerminated)
        return {};
    // One snapshot serves both the candidates and the stacking order, so the numbers assigned and
    // the ranks come from the same window list. Holding the pointer keeps it alive even if the
    // caches are invalidated meanwhile.
    const auto buckets = cachedWindowMetadataBuckets();
    return inventoryFrontToBack(
        accessibleWindowDescriptors(*application, true, buckets->candidatesByPID.value(processIdentifier), true),
        buckets->windowOrder);
}

// Minimized windows are always included; whether windows on other Spaces are is read from the
// preferences at each call. An empty process identifier means all regular applications.
QList<WindowDescriptor> WindowManagerService::switcherWindowCandidates(std::optional<std::int32_t> processIdentifier)
{
    const bool includeOtherSpaces = m_preferences.switcherIncludesOtherSpaces.value();
    if (processIdentifier)
        return windows(*processIdentifier, true, includeOtherSpaces);
    return allWindows(true, includeOtherSpaces);
}

// Starts from the front-to-back candidates, records the focused window as just used and puts it
// first, then lets the usage history order the list. The recording changes shared history, so this
// is more than a plain query.
QList<WindowDescriptor> WindowManagerService::switcherWindows(std::optional<std::int32_t> processIdentifier)
{
    QList<WindowDescriptor> candidates = switcherWindowCandidates(processIdentifier);
    // Nothing to order with zero or one window. This return also comes before the history is
    // touched, so the focus is not recorded in that case.
    if (candidates.size() < 2)
        return candidates;

    if (const auto focused = focusedWindow()) {
        // Compared by accessibility element rather than by number, since a descriptor may have no
        // window number.
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [&](const WindowDescriptor &window) { return window.element == focused; });
        if (found != candidates.cend()) {
            // The index and the window number are both taken before the list is moved from, as the
            // iterator must not be used after that.
            const qsizetype focusedIndex = found - candidates.cbegin();
            // Noted before the ordering below, so that the history already counts the focused
            // window as the latest.
            m_switcherHistory.noteWindowActivation(found->windowID);
            candidates = WindowSwitcherCollection::movingFocusedElementFirst(std::move(candidates), focusedIndex);
        }
    }

    const auto windowID = [](const WindowDescriptor &window) { return window.windowID; };
    // Across applications the history needs the owning process of each window as well as its
    // number; within one application the number is enough.
    if (!processIdentifier) {
        return m_switcherHistory.orderedWindows(
            candidates, [](const WindowDescriptor &window) { return window.processIdentifier; }, windowID);
    }
    return m_switcherHistory.orderedByUse(candidates, windowID, true);
}

// Lists each application's accessible windows, adds those found only in the window server's list
// when other Spaces are wanted, and sorts everything together at the end. The final sort is needed
// because the descriptors are collected application by application, while windows of different
// applications can be interleaved on screen.
QList<WindowDescriptor> WindowManagerService::windowDescriptors(const QList<RunningApplication> &applications,
                                                                bool includeMinimized, bool includeOtherSpaces,
                                                                const WindowMetadataBuckets &buckets)
{
    QList<Rect> displayBounds;
    WindowSpaceNames spaceNames;
    // Displays and Space names are read once for all applications, and not at all when other
    // Spaces are left out.
    if (includeOtherSpaces) {
        const double primaryHeight = m_screenGeometry.primaryHeight();
        // Candidate frames are in accessibility space, so the display frames are converted to it;
        // otherwise the test for covering a whole display would compare different coordinates.
        for (const ScreenGeometry::Snapshot &snapshot : m_screenGeometry.snapshots())
            displayBounds << ScreenGeometry::accessibilityRect(snapshot.frame, primaryHeight);
        spaceNames = WindowSpaceNames(m_spaceMembership.displaySpaces());
    }

    QList<WindowDescriptor> descriptors;
    for (const RunningApplication &application : applications) {
        const std::int32_t pid = application.processIdentifier;
        QList<WindowDescriptor> accessible =
            accessibleWindowDescriptors(application, includeMinimized, buckets.candidatesByPID.value(pid));
        // Numbers already given to accessible windows. They are excluded below, so that one window
        // does not appear twice, once from each source.
        QSet<std::uint32_t> matched;
        if (includeOtherSpaces) {
            for (const WindowDescriptor &window : accessible) {
                if (window.windowID)
                    matched.insert(*window.windowID);
            }
        }
        // The numbers must be collected before this, since the move leaves `accessible` without
        // dependable contents.
        descriptors.append(std::move(accessible));
        if (includeOtherSpaces) {
            descriptors.append(otherSpaceWindowDescriptors(application, buckets.otherSpaceCandidatesByPID.value(pid),
                                                           matched, displayBounds, spaceNames));
        }
    }

    return inventoryFrontToBack(std::move(descriptors), buckets.windowOrder);
}

// Works in three steps: filter the application's elements down to manageable windows, match them
// as one batch against the window server's candidates, then build the descriptors. The batch
// matters because the windows compete for the same candidates. `kept`, `requests`, `assigned` and
// `evidence` are parallel lists, so an entry must not be dropped or reordered in just one of them.
QList<WindowDescriptor>
WindowManagerService::accessibleWindowDescriptors(const RunningApplication &application, bool includeMinimized,
                                                  const QList<WindowMetadataMatchCandidate> &matchCandidates,
                                                  bool includeApplicationChildren)
{
    const std::int32_t pid = application.processIdentifier;
    const AccessibilityElement applicationElement(m_accessibility, m_accessibility.applicationElement(pid));
    // An application whose window list cannot be read is treated as having none; its children may
    // still supply some.
    Platform::AXElementList elements =
        applicationElement.elementsAttribute(AX::windows).value_or(Platform::AXElementList{});
    if (includeApplicationChildren) {
        // Some windows are only among the application's children; the rule below drops the
        // children that are not windows.
        for (const auto &child : applicationElement.elementsAttribute(AX::children).value_or(Platform::AXElementList{}))
            if (!elements.contains(child))
                elements << child;
    }

    struct Kept {
        Platform::AXElement element;
        // The place in the unfiltered element list, not in `kept`. It goes into the identifier of
        // a window without a number.
        qsizetype index = 0;
        AXWindowListingAttributes listing;
        std::optional<std::uint32_t> exactWindowID;
    };
    QList<Kept> kept;
    for (qsizetype index = 0; index < elements.size(); ++index) {
        const AccessibilityElement window = applicationElement.other(elements[index]);
        AXWindowListingAttributes listing = window.windowListingAttributes();
        if (!ManageableWindowRule::isWindow(listing.role, listing.subrole, listing.title))
            continue;
        // Elements without a frame stop here, which is what allows the frame to be dereferenced
        // without a check further down.
        if (!listing.frame || !ManageableWindowGeometry::isLargeEnough(*listing.frame))
            continue;
        if (!includeMinimized && listing.isMinimized)
            continue;
        // Asked only of windows that passed: the call is the costly one on some platforms.
        const auto exact = window.windowServerIdentifier();
        kept << Kept{elements[index], index, std::move(listing), exact};
    }
    if (kept.isEmpty())
        return {};

    // Built from all kept windows, including those with an exact number, which is passed along for
    // the matcher to see.
    QList<WindowMetadataMatchRequest> requests;
    requests.reserve(kept.size());
    for (const Kept &window : kept)
        requests << WindowMetadataMatchRequest{pid, window.listing.title, *window.listing.frame, window.exactWindowID};
    const QList<std::optional<std::uint32_t>> assigned = WindowMetadataMatcher::assignments(requests, matchCandidates);
    // Stays empty for ordinary listings, which do not use the grouping and so skip its cost.
    QList<AppExposeWindowPolicy::MetadataMatchEvidence> evidence;
    if (includeApplicationChildren)
        evidence = AppExposeWindowPolicy::metadataMatchEvidence(requests, matchCandidates);

    const QString appName = applicationName(application);
    QList<WindowDescriptor> descriptors;
    descriptors.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const Kept &window = kept[i];
        WindowDescriptor descriptor;
        // A number read from the element itself wins over one inferred from title and frame. Both
        // can be missing, and the window is still listed.
        descriptor.windowID = window.exactWindowID ? window.exactWindowID : assigned.value(i);
        // With a number the identifier does not depend on place or frame. Without one it is made
        // from the list index and the frame, so moving the window or a change in the element list
        // can change it.
        descriptor.id = descriptor.windowID ? WindowDescriptor::identifier(pid, *descriptor.windowID)
                                            : WindowDescriptor::identifier(pid, window.index, *window.listing.frame);
        descriptor.processIdentifier = pid;
        descriptor.appName = appName;
        descriptor.bundleIdentifier = application.bundleIdentifier;
        descriptor.icon = application.icon;
        descriptor.title = window.listing.title;
        descriptor.frame = *window.listing.frame;
        descriptor.isMinimized = window.listing.isMinimized;
        descriptor.element = window.element;
        if (includeApplicationChildren) {
            // The evidence passed in is always present, so the result is too and can be
            // dereferenced unchecked. An exact number of 42 gives the set {42}, representable,
            // with 42 as the capture window, whatever the group said.
            const auto resolved = AppExposeWindowPolicy::resolvedMatchEvidence(evidence.value(i), window.exactWindowID);
            descriptor.appExposeMatchGroupWindowIDs = resolved->windowIDs;
            descriptor.appExposeMatchGroupCanRepresent = resolved->canRepresent;
            descriptor.appExposeCaptureWindowID = resolved->captureWindowID;
        } else {
            descriptor.appExposeCaptureWindowID = assigned.value(i);
        }
        descriptors << std::move(descriptor);
    }
    return descriptors;
}

// Builds descriptors from the window server's data alone, for windows the accessibility listing
// did not yield. No element is set on them, so code that needs one must allow for its absence.
QList<WindowDescriptor> WindowManagerService::otherSpaceWindowDescriptors(
    const RunningApplication &application, const QList<OtherSpaceWindowCandidate> &candidates,
    const QSet<std::uint32_t> &matchedWindowIDs, const QList<Rect> &displayBounds, const WindowSpaceNames &spaceNames)
{
    if (candidates.isEmpty())
        return {};
    // Keeps the placements the filter asks for, so that naming the Space below needs no second
    // query and uses the same answer that let the window through.
    QHash<std::uint32_t, WindowSpacePlacement> placements;
    const QList<OtherSpaceWindowCandidate> kept = OtherSpaceWindowFilter::candidates(
        candidates, matchedWindowIDs, displayBounds,
        [&](std::uint32_t window) {
            const WindowSpacePlacement placement = m_spaceMembership.placement(window);
            placements.insert(window, placement);
            return placement;
        },
        [&](std::uint32_t window) { return m_windowServerOrdering.isOrderedIn(window); });

    // The filter keeps the input order, so the descriptors follow the candidates; the stacking
    // order is applied later by the caller.
    const std::int32_t pid = application.processIdentifier;
    const QString appName = applicationName(application);
    QList<WindowDescriptor> descriptors;
    descriptors.reserve(kept.size());
    for (const OtherSpaceWindowCandidate &candidate : kept) {
        WindowDescriptor descriptor;
        descriptor.id = WindowDescriptor::identifier(pid, candidate.id);
        descriptor.processIdentifier = pid;
        descriptor.appName = appName;
        descriptor.bundleIdentifier = application.bundleIdentifier;
        descriptor.icon = application.icon;
        descriptor.title = candidate.title;
        descriptor.frame = candidate.frame;
        // Always present here, unlike for accessible windows, because each candidate comes with
        // its number.
        descriptor.windowID = candidate.id;
        descriptor.isOnOtherSpace = true;
        // The filter drops a window placed on no Space, so the placement found here is of another
        // kind.
        if (const auto placement = placements.constFind(candidate.id); placement != placements.cend())
            descriptor.spaceName = spaceNames.name(*placement);
        descriptors << std::move(descriptor);
    }
    return descriptors;
}

} // namespace Vorazar
