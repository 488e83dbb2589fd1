#pragma once

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/Inventory/WindowMetadataBuckets.h"
#include "Platform/Workspace.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;

namespace Platform {
class WindowServer;
} // namespace Platform

// The window inventory's caches: the regular running applications, the window-server list and
// the list's buckets. Each carries the uptime of its read and is reused while no older than its
// limit; nothing but the invalidate calls drops it early. It reads through its source only.
// Main thread only.
class WindowInventoryCaches {
public:
    // Where the caches read from.
    struct Source {
        std::function<double()> uptime;
        // Regular, running applications in the workspace's order.
        std::function<QList<Platform::RunningApplication>()> regularRunningApplications;
        // The application-layer window-server list, front to back.
        std::function<QList<CGWindowListEntry>()> windowList;

        // The workspace's applications and the window server's list, on the scheduler's uptime;
        // each must outlive the caches.
        static Source live(Platform::Workspace &workspace, Platform::WindowServer &windowServer, Scheduler &scheduler);
    };

    static constexpr double runningApplicationsMaximumAge = 1.0;
    static constexpr double windowMetadataMaximumAge = 0.2;

    explicit WindowInventoryCaches(Source source);

    // Reused for 1 s.
    QList<Platform::RunningApplication> regularRunningApplications();
    // Read now, cached or not.
    QList<CGWindowListEntry> windowList() const { return m_source.windowList(); }
    // Reused for 0.2 s.
    QList<CGWindowListEntry> cachedWindowList();
    // The buckets of the cached list; the same object until the list is read again.
    std::shared_ptr<const WindowMetadataBuckets> cachedBuckets();
    void invalidateRunningApplications();
    // Drops the list and its buckets.
    void invalidateWindowList();

private:
    struct CachedRunningApplications {
        double timestamp = 0;
        QList<Platform::RunningApplication> applications;
    };
    struct CachedWindowMetadata {
        double timestamp = 0;
        QList<CGWindowListEntry> windows; // front to back
    };

    Source m_source;
    std::optional<CachedWindowMetadata> m_cachedWindowMetadata;
    // Valid while its timestamp equals the list's.
    std::shared_ptr<const WindowMetadataBuckets> m_cachedWindowMetadataBucketsCache;
    std::optional<CachedRunningApplications> m_cachedRegularRunningApplications;
};

} // namespace Vorazar
