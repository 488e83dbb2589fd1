#pragma once

#include "Shared/Geometry.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// What a hover over a Dock icon means, given what is shown or pending.
enum class DockPreviewHoverDecision {
    keepVisible, // the hovered application's preview already shows
    keepPending, // its preview is already scheduled
    schedule,    // a new preview must be scheduled
};

QString toString(DockPreviewHoverDecision decision);

// The pure rules of the Dock preview that the pointer drives.
namespace DockPreviewBehavior {

// How far around the panel the pointer still counts as over it.
inline constexpr double previewHoverMargin = 8;
// A failed hit test is retried at most this often.
inline constexpr int maximumHitTestRetryAttempts = 6;
// A context-menu press blocks previews this long.
inline constexpr double contextMenuPressSuppression = 0.5;

DockPreviewHoverDecision hoverDecision(std::int32_t processIdentifier,
                                       std::optional<std::int32_t> pendingProcessIdentifier,
                                       std::optional<std::int32_t> visibleProcessIdentifier);
// For a delay above 0: 40 % of it, at least 0.07 s and at most the delay; none otherwise.
std::optional<double> prefetchDelay(double hoverDelay);
bool containsPreview(Point point, const Rect &panelFrame);
bool suppressesPreview(bool dockMenuIsOpen, std::optional<double> secondsSinceContextMenuPress);
std::optional<int> nextHitTestRetryAttempt(int attempt);

} // namespace DockPreviewBehavior

} // namespace Vorazar
