#pragma once

#include "Platform/ScreenCapture.h"
#include "Shared/Lifetime.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

class Clock;

// A short-lived catalog of the capturable windows by number, so that a burst of captures lists
// the windows once. A snapshot younger than the time-to-live answers lookups; one fetch at a
// time runs, and every caller that asks meanwhile joins it; a failed fetch answers from the last
// snapshot, however old. Main thread only.
class ScreenCaptureWindowCatalog {
public:
    using Windows = QHash<std::uint32_t, Platform::ShareableWindow>;

    static constexpr double defaultCacheTTL = 0.35;

    // The capture and the clock must outlive the catalog and its fetches.
    ScreenCaptureWindowCatalog(Platform::ScreenCapture &capture, const Clock &clock, double cacheTTL = defaultCacheTTL);
    ScreenCaptureWindowCatalog(const ScreenCaptureWindowCatalog &) = delete;
    ScreenCaptureWindowCatalog &operator=(const ScreenCaptureWindowCatalog &) = delete;

    // The window with this number owned by this process: from a fresh snapshot, else from a new
    // listing. A window without an owner never matches.
    QCoro::Task<std::optional<Platform::ShareableWindow>> window(std::uint32_t windowID,
                                                                 std::int32_t processIdentifier);
    // A new listing (or the one running), keyed by window number.
    QCoro::Task<Windows> refreshedWindows();
    // Lists the windows unless a snapshot is fresh; an empty one counts.
    QCoro::Task<> prepare();
    // Forgets the snapshot; a running fetch goes on.
    void invalidate() { m_snapshot.reset(); }

    double cacheTTL() const { return m_cacheTTL; }
    bool hasSnapshot() const { return m_snapshot.has_value(); }
    bool isRefreshing() const { return m_refresh.has_value(); }

private:
    struct Snapshot {
        Windows windowsByID;
        double capturedAt = 0;
    };
    struct Refresh {
        std::uint64_t identifier = 0;
        SharedTask<Platform::CaptureResult<Windows>> task;
    };

    bool isFresh(const Snapshot &snapshot) const;
    static QCoro::Task<Platform::CaptureResult<Windows>> fetch(Platform::ScreenCapture *capture, std::stop_token token);
    static bool matches(const Platform::ShareableWindow &window, std::int32_t processIdentifier);

    Platform::ScreenCapture &m_capture;
    const Clock &m_clock;
    double m_cacheTTL;
    std::optional<Snapshot> m_snapshot;
    std::optional<Refresh> m_refresh;
    std::uint64_t m_lastRefresh = 0;
    // Fetches that end after the catalog is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
