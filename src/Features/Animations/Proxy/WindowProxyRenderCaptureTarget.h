#pragma once

#include "Features/Animations/Proxy/WindowProxyRenderCapturePolicy.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <optional>

namespace Vorazar {

namespace Platform {
class ScreenCapture;
struct WindowServerWindow;
} // namespace Platform

// What a live render is for: a window of an owner at a frame (accessibility space).
struct WindowProxyRenderCaptureTarget {
    // What the window server reports about the window at one moment.
    struct Observation {
        std::uint32_t windowID = 0;
        std::int32_t ownerProcessIdentifier = 0;
        Rect frame;

        bool operator==(const Observation &) const = default;
    };

    std::uint32_t windowID = 0;
    std::int32_t ownerProcessIdentifier = 0;
    Rect frame;

    bool operator==(const WindowProxyRenderCaptureTarget &) const = default;

    // Same window, same owner, and a frame within the 4-point tolerance.
    bool matches(const WindowProxyRenderCaptureTarget &other) const;
    // An observation of this window and owner (an owner above 0) at an accepted frame.
    bool accepts(const std::optional<Observation> &observation) const;

    // The first entry of a list read relative to the window that is the window; none without
    // one or without its bounds.
    std::optional<Observation> observation(const QList<Platform::WindowServerWindow> &entries) const;
    // Reads the list with the window alone, desktop elements left out, where the capture's stills
    // are taken.
    QCoro::Task<std::optional<Observation>> observe(Platform::ScreenCapture &capture) const;
};

} // namespace Vorazar
