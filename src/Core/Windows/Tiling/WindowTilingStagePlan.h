#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Shared/Geometry.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Whether a tiling run shows a stage of proxies, decided from values read before any stage
// exists: pure, so each reason is tested without a desktop.
namespace WindowTilingStagePlan {

// What the run knows of the desktop and the settings when it decides.
struct Conditions {
    bool animationsEnabled = true;
    bool reduceMotion = false;
    bool screenRecordingGranted = true;
    bool proxyCompatible = true; // every participant can be shown as a proxy
    std::optional<std::uint32_t> displayID; // absent: the display has no number
    Rect screenFrame; // accessibility space
    QList<Rect> otherDisplayFrames;
};

struct Plan {
    // One per window with an ID and a source frame, from that frame to its tile.
    QList<WindowTilingAnimationController::Item> items;
    // Why the run writes the frames without a stage; absent: it stages.
    std::optional<WindowAnimationFailureReason> fallbackReason;

    bool operator==(const Plan &) const = default;
};

// `sources` and `destinations` run parallel to `windows`; the first reason that holds is the one.
Plan plan(const QList<WindowDescriptor> &windows, const QList<std::optional<Rect>> &sources,
          const QList<Rect> &destinations, const Conditions &conditions);

// Whether a window moved between two reads of the same windows, or either read missed it.
bool sourcesMoved(const QList<std::optional<Rect>> &before, const QList<std::optional<Rect>> &after);

} // namespace WindowTilingStagePlan

} // namespace Vorazar
