// The window inventory's caches, and the live source they read from.

#include "Core/Windows/Inventory/WindowInventoryCaches.h"

#include "Core/Windows/Inventory/WindowStackingOrder.h"
#include "Platform/WindowServer.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::RunningApplication;

// Nothing is read here: each closure keeps a reference to its service and queries it when called,
// so one Source serves repeated reads with fresh data.
WindowInventoryCaches::Source WindowInventoryCaches::Source::live(Platform::Workspace &workspace,
                                                                  Platform::WindowServer &windowServer,
                                                                  Scheduler &scheduler)
{
    Source source;
    source.uptime = [&scheduler] { return scheduler.uptime(); };
    source.regularRunningApplications = [&workspace] {
        QList<RunningApplication> regular;
        for (RunningApplication &application : workspace.runningApplications()) {
            if (application.activationPolicy == Platform::ActivationPolicy::regular && !application.isTerminated)
                regular << std::move(application);
        }
        return regular;
    };
    source.windowList = [&windowServer] {
        namespace Option = Platform::WindowListOption;
        // Read without the on-screen option, so windows that are not on screen stay in the list.
        const QList<CGWindowListEntry> windows =
            CGWindowListEntry::applicationWindows(windowServer, Option::excludeDesktopElements, 0);
        // A second, raw read gives the stacking order of what is on screen; unreadable, it is empty
        // and the list keeps the order it was read in.
        const QList<std::uint32_t> onScreen =
            CGWindowListEntry::windowIDs(windowServer, Option::onScreenOnly | Option::excludeDesktopElements, 0);
        // With windows 5, 7, 9 read and 9, 5 on screen, the result is 9, 5, 7: the stacked ones
        // first, the rest behind them.
        return WindowStackingOrder::frontToBack(
            windows, [](const CGWindowListEntry &entry) { return entry.id; }, onScreen);
    };
    return source;
}

WindowInventoryCaches::WindowInventoryCaches(Source source)
    : m_source(std::move(source))
{
}

QList<RunningApplication> WindowInventoryCaches::regularRunningApplications()
{
    // The clock is read before the source, so a slow read counts towards the entry's age and never
    // makes it look fresher than it is.
    const double now = m_source.uptime();
    // The limit is inclusive: a list stamped 10.0 is still reused at 11.0 and is read again after
    // that.
    if (m_cachedRegularRunningApplications
        && now - m_cachedRegularRunningApplications->timestamp <= runningApplicationsMaximumAge)
        return m_cachedRegularRunningApplications->applications;

    QList<RunningApplication> regular = m_source.regularRunningApplications();
    m_cachedRegularRunningApplications = CachedRunningApplications{now, regular};
    return regular;
}

QList<CGWindowListEntry> WindowInventoryCaches::cachedWindowList()
{
    const double now = m_source.uptime();
    // The same inclusive limit written the other way round: a list exactly 0.2 s old is kept. The
    // new entry replaces the old one as a whole, so its stamp and windows always belong to the
    // same read.
    if (!m_cachedWindowMetadata || now - m_cachedWindowMetadata->timestamp > windowMetadataMaximumAge)
        m_cachedWindowMetadata = CachedWindowMetadata{now, windowList()};
    return m_cachedWindowMetadata->windows;
}

std::shared_ptr<const WindowMetadataBuckets> WindowInventoryCaches::cachedBuckets()
{
    // Called for its effect, not its result: it renews a list that is too old and leaves
    // m_cachedWindowMetadata filled, which the dereference below depends on.
    cachedWindowList();
    const CachedWindowMetadata &list = *m_cachedWindowMetadata;
    // Exact comparison of doubles works because the stamp is copied, never recomputed. A list
    // renewed for its age is over 0.2 s newer, so its stamp differs. New buckets go into a new
    // object; callers holding the earlier pointer keep theirs unchanged.
    if (!m_cachedWindowMetadataBucketsCache || m_cachedWindowMetadataBucketsCache->timestamp != list.timestamp)
        m_cachedWindowMetadataBucketsCache =
            std::make_shared<const WindowMetadataBuckets>(WindowMetadataBuckets::make(list.windows, list.timestamp));
    return m_cachedWindowMetadataBucketsCache;
}

void WindowInventoryCaches::invalidateRunningApplications() { m_cachedRegularRunningApplications.reset(); }

void WindowInventoryCaches::invalidateWindowList()
{
    m_cachedWindowMetadata.reset();
    // Both must go together: a list read again at the same uptime would carry the same stamp, and
    // the old buckets would pass for its own.
    m_cachedWindowMetadataBucketsCache.reset();
}

WindowMetadataBuckets WindowMetadataBuckets::make(const QList<CGWindowListEntry> &windows, double timestamp)
{
    WindowMetadataBuckets buckets;
    buckets.timestamp = timestamp;
    buckets.windowOrder.reserve(windows.size());
    // A single pass in list order keeps every process's candidates in that order, which bestMatch
    // relies on when it settles ties by position.
    for (qsizetype position = 0; position < windows.size(); ++position) {
        const CGWindowListEntry &entry = windows[position];
        buckets.candidatesByPID[entry.processIdentifier]
            << WindowMetadataMatchCandidate{entry.id, entry.processIdentifier, entry.title, entry.frame};
        buckets.otherSpaceCandidatesByPID[entry.processIdentifier] << OtherSpaceWindowCandidate{
            entry.id, entry.processIdentifier, entry.title, entry.frame, entry.isOnScreen, entry.alpha, entry.layer};
        buckets.windowOrder.insert(entry.id, position);
    }
    return buckets;
}

} // namespace Vorazar
