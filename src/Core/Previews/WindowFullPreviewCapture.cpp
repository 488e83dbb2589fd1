/*
 * Turns a window and a size in points into an image, from a short-lived store or by a new capture.
 * Requests are normalised by boundedSize first, so the store and the running capture can be
 * compared with plain equality. snapshot() looks in the store, then waits for the capture under
 * way and shares its result or goes on to start its own. Its callers hand the outcome to finish(),
 * which frees the slot and stores the image once per capture. After each co_await in snapshot()
 * the lifetime token is checked before a member is touched.
 */
#include "Core/Previews/WindowFullPreviewCapture.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

WindowFullPreviewCapture::WindowFullPreviewCapture(
    CaptureImage captureImage, std::shared_ptr<ScreenCaptureActivityCoordinator> activityCoordinator,
    int maximumCacheEntries, std::int64_t maximumCacheCost, Now now)
    : m_captureImage(std::move(captureImage))
    , m_activityCoordinator(std::move(activityCoordinator))
    , m_maximumCacheEntries(maximumCacheEntries)
    , m_maximumCacheCost(maximumCacheCost)
    , m_now(std::move(now))
{
}

WindowFullPreviewCapture::~WindowFullPreviewCapture()
{
    if (m_inflight)
        m_inflight->task.cancel();
}

std::optional<Size> WindowFullPreviewCapture::boundedSize(Size size, double scale)
{
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!positive(size.width) || !positive(size.height) || !positive(scale))
        return std::nullopt;
    const double s = std::max(scale, 1.0);
    const double pixels = size.width * size.height * s * s;
    if (!std::isfinite(pixels))
        return std::nullopt;
    // The factor applies to both sides, so it is the square root of the pixel ratio. 4096 x 4096
    // points at scale 2 are four times the budget: f is 0.5, which leaves 4096 x 4096 pixels,
    // returned as 2048 x 2048 points.
    const double f = std::min(std::sqrt(pixelBudget / pixels), 1.0);
    const double pw = std::clamp(std::floor(size.width * s * f), 1.0, pixelBudget);
    // Flooring can bring a thin side to 0, so each is raised to at least 1, and the height may
    // take only what the width leaves of the budget. As pw never exceeds the budget, this upper
    // bound stays at 1 or more, as std::clamp requires.
    const double ph = std::clamp(std::floor(size.height * s * f), 1.0, std::floor(pixelBudget / pw));
    return Size{pw / s, ph / s};
}

bool WindowFullPreviewCapture::hasSufficientResolution(const QImage &image, Size maximumSize, double scale)
{
    const auto bounded = boundedSize(maximumSize, scale);
    if (!bounded)
        return false;
    const QSizeF points = image.deviceIndependentSize();
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!positive(points.width()) || !positive(points.height()))
        return false;
    // Fits the image's own shape into the bounded size. An image of 1600 x 900 points against 800
    // x 600 at scale 2 gives r = 0.5 and so needs 1600 x 900 pixels.
    const double r = std::min(bounded->height / points.height(), bounded->width / points.width());
    if (!std::isfinite(r) || image.isNull())
        return false;
    const double s = std::max(scale, 1.0);
    const double requiredWidth = std::trunc(points.width() * r * s);
    const double requiredHeight = std::trunc(points.height() * r * s);
    return image.width() >= requiredWidth - 1 && image.height() >= requiredHeight - 1;
}

std::optional<WindowFullPreviewCapture::Request> WindowFullPreviewCapture::makeRequest(const WindowDescriptor &window,
                                                                                       Size maximumSize, double scale)
{
    if (!window.windowID)
        return std::nullopt;
    const auto bounded = boundedSize(maximumSize, scale);
    if (!bounded)
        return std::nullopt;
    // Holds the bounded size and the raised scale, so that scales 0.5 and 1 make equal requests
    // and share one image.
    return Request{*window.windowID, window.processIdentifier, *bounded, std::max(scale, 1.0)};
}

std::optional<QImage> WindowFullPreviewCapture::cachedSnapshot(const WindowDescriptor &window, Size maximumSize,
                                                               double scale)
{
    const auto request = makeRequest(window, maximumSize, scale);
    if (!request)
        return std::nullopt;
    return lookup(*request);
}

void WindowFullPreviewCapture::pruneExpired(double now)
{
    m_retained.removeIf([now](const CachedImage &entry) { return now - entry.capturedAt > retentionSeconds; });
}

std::optional<QImage> WindowFullPreviewCapture::lookup(const Request &request)
{
    pruneExpired(m_now());
    for (qsizetype i = 0; i < m_retained.size(); ++i) {
        if (m_retained.at(i).request == request) {
            // Moving the entry to the back guards it against eviction, but capturedAt stays as it
            // was, so repeated hits do not prolong the 2 s.
            auto entry = m_retained.takeAt(i);
            auto image = entry.image;
            m_retained.append(std::move(entry)); // most recently used
            return image;
        }
    }
    return std::nullopt;
}

std::optional<QImage> WindowFullPreviewCapture::validated(std::optional<QImage> image, const Request &request)
{
    if (image && hasSufficientResolution(*image, request.maximumSize, request.scale))
        return image;
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> WindowFullPreviewCapture::snapshot(WindowDescriptor window, Size maximumSize,
                                                                      double scale, std::stop_token token)
{
    if (window.processIdentifier <= 0)
        co_return std::nullopt;
    const auto request = makeRequest(window, maximumSize, scale);
    if (!request || token.stop_requested())
        co_return std::nullopt;
    if (auto hit = lookup(*request))
        co_return hit;

    const Lifetime::Token alive = m_lifetime;
    // One capture at a time: queue behind the one in flight, and share it when it is ours.
    while (m_inflight) {
        // A copy, because another waiter may clear or replace m_inflight before this one resumes.
        const Inflight inflight = *m_inflight;
        auto image = co_await inflight.task;
        if (alive.expired())
            co_return std::nullopt;
        auto checked = validated(std::move(image), inflight.request);
        // Comes before the token check, so a caller that has given up still frees the slot and
        // stores the image for others.
        finish(inflight, checked);
        if (token.stop_requested())
            co_return std::nullopt;
        // A failed shared capture is not retried here. For another request the loop tests
        // m_inflight again, since a waiter that resumed earlier may already have started the next
        // capture.
        if (inflight.request == *request)
            co_return checked;
    }
    if (token.stop_requested())
        co_return std::nullopt;

    const Inflight inflight{
        ++m_lastCaptureID, *request,
        SharedTask<std::optional<QImage>>::start([captureImage = m_captureImage, coordinator = m_activityCoordinator,
                                                  request = *request](std::stop_token stop) {
            return runCapture(captureImage, coordinator, request, std::move(stop));
        })};
    // This coroutine does not suspend between leaving the loop and filling the slot; a co_await in
    // between would let two callers start captures.
    m_inflight = inflight;
    auto image = co_await inflight.task;
    if (alive.expired())
        co_return std::nullopt;
    auto checked = validated(std::move(image), inflight.request);
    finish(inflight, checked);
    if (token.stop_requested())
        co_return std::nullopt;
    co_return checked;
}

QCoro::Task<std::optional<QImage>>
WindowFullPreviewCapture::runCapture(CaptureImage captureImage,
                                     std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator, Request request,
                                     std::stop_token stop)
{
    if (stop.stop_requested())
        co_return std::nullopt;
    // The result is two optionals deep: the outer one is empty when the coordinator did not run
    // the capture, the inner one when the capture gave no image.
    auto result = co_await coordinator->performThumbnailCapture(
        [&captureImage, &request] {
            return captureImage(request.windowID, request.processIdentifier, request.maximumSize, request.scale);
        },
        stop);
    if (!result)
        co_return std::nullopt; // an animation capture held it too long, or stopped
    co_return std::move(*result);
}

void WindowFullPreviewCapture::finish(const Inflight &inflight, const std::optional<QImage> &image)
{
    // Every waiter calls this for the same capture. If the first has cleared capture 1 and started
    // capture 2, the id keeps the second from wiping capture 2.
    if (!m_inflight || m_inflight->id != inflight.id)
        return; // another caller finished it
    m_inflight.reset();
    if (!image)
        return;

    const double t = m_now();
    const auto &request = inflight.request;
    // Drops the window's earlier image at any size, which keeps one entry per window. A failed
    // capture returned above and leaves the earlier image in place.
    m_retained.removeIf([&](const CachedImage &entry) {
        return t - entry.capturedAt > retentionSeconds
            || (entry.request.windowID == request.windowID
                && entry.request.processIdentifier == request.processIdentifier);
    });

    const std::int64_t byteCost =
        image->isNull() ? 0 : static_cast<std::int64_t>(image->bytesPerLine()) * image->height();
    if (byteCost <= 0 || byteCost > m_maximumCacheCost)
        return; // returned to the caller, not kept

    std::int64_t total = 0;
    for (const auto &entry : m_retained)
        total += entry.byteCost;
    // Evicts from the least recently used end until one more entry fits. A 4096 x 4096 image at 4
    // bytes per pixel costs exactly the default 64 MiB: it is accepted, but everything else goes.
    while (!m_retained.isEmpty()
           && (m_retained.size() >= m_maximumCacheEntries || total > m_maximumCacheCost - byteCost)) {
        total -= m_retained.front().byteCost;
        m_retained.removeFirst();
    }
    m_retained.append(CachedImage{request, *image, t, byteCost});
}

} // namespace Vorazar
