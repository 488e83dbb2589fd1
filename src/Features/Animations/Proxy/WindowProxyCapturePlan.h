#pragma once

#include "Features/Animations/Proxy/WindowProxyCapturedImages.h"
#include "Features/Animations/WindowProxyAnimationRequest.h"
#include "Features/Animations/WindowProxyCaptureConfiguration.h"
#include "Features/Animations/WindowProxyDisplayCoverage.h"
#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Platform/Displays.h"
#include "Platform/ScreenCapture.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace Vorazar {

// The window and its display in a listing.
struct WindowProxyCaptureTargets {
    Platform::ShareableWindow window;
    Platform::ShareableDisplay display;

    bool operator==(const WindowProxyCaptureTargets &) const = default;
};

// Everything a proxy run captures, decided from one listing before the capture starts.
struct WindowProxyCapturePlan {
    WindowProxyCaptureTargets targets;
    std::optional<WindowProxyDisplayCoverage> coverage;
    // Displays that get a backdrop, now or after the stage is built.
    QSet<std::uint32_t> captureDisplayIDs;
    // Captured only in case the proxy is redirected: the neighbours the move does not need.
    QSet<std::uint32_t> deferredDisplayIDs;
    // The listing's displays that get a backdrop, in listing order, and their frames united.
    QList<Platform::ShareableDisplay> backdropDisplays;
    Rect backdropBounds = Rect::null();
    Platform::ContentFilter windowFilter;
    Platform::Screen screen;
    double shadowPadding = 0;
    bool clipsShadow = false;
    WindowProxyCapture::CaptureConfiguration windowConfiguration;
    QList<BackdropCapture> backdrops;
    QList<BackdropCapture> deferredBackdrops;
};

// Why a proxy cannot be planned from a listing; the run ends unavailable with it.
struct WindowProxyPlanningFailure {
    WindowAnimationFailureReason reason = WindowAnimationFailureReason::unknown;
    std::optional<QString> detail;

    bool operator==(const WindowProxyPlanningFailure &) const = default;
};

// Planning the window and backdrop capture of a proxy run. Pure.
namespace WindowProxyCapturePlanning {

// Every display listed gets this backing scale for the coverage, whatever its own.
inline constexpr double coverageBackingScale = 2;

// The first on-screen listed window with the request's number and the listed display with the
// request's display; nothing when either is missing (the displays are not read without a window).
std::optional<WindowProxyCaptureTargets> captureTargets(const Platform::ShareableContent &content,
                                                        const WindowProxyAnimationRequest &request);

// The 64-point shadow margin only for a move within one display that starts wholly on it, and
// only where window stills carry a shadow (`stillsCarryShadows`); the shadow is clipped to the
// display when the window grown by 64 points lies on it. The screens are the platform's, for the
// backing scales. Backdrops leave out the window and the overlay windows given; the displays of
// a kept stage get theirs now.
std::expected<WindowProxyCapturePlan, WindowProxyPlanningFailure>
plan(const WindowProxyAnimationRequest &request, const Platform::ShareableContent &content,
     const std::optional<WindowProxyCaptureTargets> &targets, const QList<Platform::Screen> &screens,
     const QList<std::uint32_t> &overlayWindowIDs = {}, const QSet<std::uint32_t> &keptDisplayIDs = {},
     bool stillsCarryShadows = true);

} // namespace WindowProxyCapturePlanning

} // namespace Vorazar
