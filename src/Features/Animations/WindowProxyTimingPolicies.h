#pragma once

#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>
#include <stop_token>

namespace Vorazar {

// The numbers of a proxy run: preparation budget, capture budget, catalog reuse, deferred
// backdrops and the closing fades. Durations are seconds; a duration is valid when finite and
// above 0. Pure.

// The fade from proxy to real window after the motion has ended.
namespace WindowProxyRevealPolicy {
double duration(double animationDuration, bool hasFreshRender, bool contentNeedsRedraw);
}

// The fade that overlaps the end of the motion.
struct WindowProxyHandoffTiming {
    double delay = 0;
    double fade = 0;
    // Extra fade after the motion while the window redraws; 0 without a redraw.
    double settle = 0;

    double totalDuration() const { return delay + fade + settle; }

    static double settleDuration(double animationDuration);
    // Nothing when the duration is not valid, the elapsed time is negative or not finite, or
    // no time is left for a fade that ends 0.01 s before the motion.
    static std::optional<WindowProxyHandoffTiming> make(double animationDuration, double elapsed,
                                                        bool contentNeedsRedraw);

    bool operator==(const WindowProxyHandoffTiming &) const = default;
};

namespace WindowProxyPreparationBudget {
// 0.4 s for a window never captured; else the learned time plus 0.03 s within 0.08–0.16 s
// (0.12 s without a usable learned time).
double deadline(std::optional<double> recentObservedDuration, bool windowHasBeenCaptured);
// An exponential average weighing the new measurement 0.25; a bad measurement keeps the previous.
std::optional<double> updatedObservedDuration(std::optional<double> previous, double observed);
// What a capture already running may still take: at least 0.4 s.
double captureCompletionDeadline(double preparationDeadline);
} // namespace WindowProxyPreparationBudget

namespace WindowProxyCaptureBudget {
inline constexpr std::int64_t maximumPixelCount = 16'000'000;
// The pixel budget of one backdrop capture, whatever the number of displays it covers.
std::int64_t backdropPixelCount(int displayCount);
} // namespace WindowProxyCaptureBudget

namespace WindowProxyCaptureCatalogPolicy {
// The display is listed (checked first) and every window is among the listed ones.
template <typename WindowIDs, typename CatalogWindowIDs, typename CatalogDisplayIDs>
bool contains(const WindowIDs &windowIDs, std::uint32_t displayID, const CatalogWindowIDs &catalogWindowIDs,
              const CatalogDisplayIDs &catalogDisplayIDs)
{
    bool hasDisplay = false;
    for (const auto id : catalogDisplayIDs)
        hasDisplay = hasDisplay || std::uint32_t(id) == displayID;
    if (!hasDisplay)
        return false;
    QSet<std::uint32_t> listed;
    for (const auto id : catalogWindowIDs)
        listed.insert(std::uint32_t(id));
    for (const auto id : windowIDs) {
        if (!listed.contains(std::uint32_t(id)))
            return false;
    }
    return true;
}
} // namespace WindowProxyCaptureCatalogPolicy

namespace WindowProxyDeferredBackdropPolicy {
// The displays captured only in case the proxy is redirected: not needed before the motion.
QSet<std::uint32_t> deferred(const QSet<std::uint32_t> &capture, const QSet<std::uint32_t> &required);
// Whether some coverage frame meets the backdrop frame in an area of positive width and height.
bool exposesMissingBackdrop(const QList<Rect> &coverage, const Rect &backdropFrame);

// Loads and installs a resource while the run is current and still needs it; true when nothing
// is needed any more. `load` answers a QCoro::Task of an optional resource. The token stands for
// the caller's task being cancelled.
template <typename IsCurrent, typename NeedsResources, typename Load, typename Install>
QCoro::Task<bool> prepare(IsCurrent isCurrent, NeedsResources needsResources, Load load, Install install,
                          std::stop_token token = {})
{
    if (token.stop_requested() || !isCurrent())
        co_return false;
    if (!needsResources())
        co_return true;
    auto loading = load();
    auto resource = co_await loading;
    if (!resource)
        co_return false;
    if (token.stop_requested() || !isCurrent())
        co_return false;
    install(std::move(*resource));
    co_return !token.stop_requested() && isCurrent() && !needsResources();
}
} // namespace WindowProxyDeferredBackdropPolicy

} // namespace Vorazar
