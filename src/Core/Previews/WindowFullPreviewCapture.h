#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class ScreenCaptureActivityCoordinator;

// Captures one window at the size of the full-size preview. Every capture is bounded to 2^24
// pixels; one capture runs at a time and callers of the same image share it; an image with too
// few pixels counts as none; the few newest images (8, 64 MiB, one per window) are kept for
// 2 s and a repeated request gets them at once. Captures wait for animation captures through
// the coordinator. The application makes one and hands it to every preview. Main thread only.
class WindowFullPreviewCapture {
public:
    // Captures one window: window number, owner, maximum size in points, pixels per point.
    using CaptureImage = std::function<QCoro::Task<std::optional<QImage>>(
        std::uint32_t windowID, std::int32_t processIdentifier, Size maximumSize, double scale)>;
    using Now = std::function<double()>;

    static constexpr int defaultMaximumCacheEntries = 8;
    static constexpr std::int64_t defaultMaximumCacheCost = 64 * 1024 * 1024;
    static constexpr double retentionSeconds = 2.0;
    static constexpr double pixelBudget = 16'777'216.0; // 4096 x 4096

    // `now` gives uptime seconds.
    WindowFullPreviewCapture(CaptureImage captureImage,
                             std::shared_ptr<ScreenCaptureActivityCoordinator> activityCoordinator,
                             int maximumCacheEntries, std::int64_t maximumCacheCost, Now now);
    ~WindowFullPreviewCapture();
    WindowFullPreviewCapture(const WindowFullPreviewCapture &) = delete;
    WindowFullPreviewCapture &operator=(const WindowFullPreviewCapture &) = delete;

    // A recent or fresh image of the window, bounded and validated; none when it cannot be had
    // or the token stopped (a capture under way still ends and is kept for the next caller).
    QCoro::Task<std::optional<QImage>> snapshot(WindowDescriptor window, Size maximumSize, double scale,
                                                std::stop_token token = {});
    // The kept image of exactly this request, at most 2 s old; never captures.
    std::optional<QImage> cachedSnapshot(const WindowDescriptor &window, Size maximumSize, double scale);

    // The size in points a capture of `size` may have: at most 2^24 pixels at max(scale, 1),
    // aspect kept; none for a size or scale that is not finite and positive.
    static std::optional<Size> boundedSize(Size size, double scale);
    // Whether the image has the pixels of the bounded size (one pixel short in each dimension
    // passes).
    static bool hasSufficientResolution(const QImage &image, Size maximumSize, double scale);

    std::size_t retainedCount() const { return m_retained.size(); }
    bool isCapturing() const { return m_inflight.has_value(); }

private:
    struct Request {
        std::uint32_t windowID = 0;
        std::int32_t processIdentifier = 0;
        Size maximumSize;
        double scale = 1;
        bool operator==(const Request &) const = default;
    };
    struct CachedImage {
        Request request;
        QImage image;
        double capturedAt = 0;
        std::int64_t byteCost = 0;
    };
    struct Inflight {
        std::uint64_t id = 0;
        Request request;
        SharedTask<std::optional<QImage>> task;
    };

    static std::optional<Request> makeRequest(const WindowDescriptor &window, Size maximumSize, double scale);
    std::optional<QImage> lookup(const Request &request);
    void pruneExpired(double now);
    static std::optional<QImage> validated(std::optional<QImage> image, const Request &request);
    void finish(const Inflight &inflight, const std::optional<QImage> &image);
    static QCoro::Task<std::optional<QImage>> runCapture(CaptureImage captureImage,
                                                         std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                                                         Request request, std::stop_token stop);

    CaptureImage m_captureImage;
    std::shared_ptr<ScreenCaptureActivityCoordinator> m_activityCoordinator;
    int m_maximumCacheEntries;
    std::int64_t m_maximumCacheCost;
    Now m_now;
    std::optional<Inflight> m_inflight;
    QList<CachedImage> m_retained; // least recently used first
    std::uint64_t m_lastCaptureID = 0;
    // Callers that resume after this is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
