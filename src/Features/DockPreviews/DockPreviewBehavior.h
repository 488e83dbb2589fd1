#pragma once

#include "Core/Windows/Activation/WindowActivationRetryPolicy.h"
#include "Features/DockPreviews/DockPosition.h"
#include "Platform/PointerEvents.h"
#include "Shared/Geometry.h"

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// What a hover over a Dock icon means, given what is shown or pending.
enum class DockPreviewHoverDecision {
    keepVisible, // the hovered application's preview already shows
    keepPending, // its preview is already scheduled
    schedule, // a new preview must be scheduled
};

QString toString(DockPreviewHoverDecision decision);

// How a window card was clicked: plainly, or with the card's secondary click (a right-click or a
// Control-click on a minimized window's card).
enum class DockPreviewClick {
    primary,
    secondary,
};

QString toString(DockPreviewClick click);
void PrintTo(DockPreviewClick click, std::ostream *os);

// The pure rules of the Dock preview that the pointer drives.
namespace DockPreviewBehavior {

// How far around the panel the pointer still counts as over it.
inline constexpr double previewHoverMargin = 8;
// A failed hit test is retried at most this often.
inline constexpr int maximumHitTestRetryAttempts = 6;
// A context-menu press blocks previews this long.
inline constexpr double contextMenuPressSuppression = 0.5;

// Card strip geometry, in points.
inline constexpr double cardWidth = 208;
inline constexpr double cardSpacing = 10;
inline constexpr double stripHorizontalPadding = 24; // 12 on each side
// The panel keeps this far inside the screen's visible frame and from its Dock icon.
inline constexpr double screenMargin = 8;
inline constexpr double dockItemGap = 8;
inline constexpr double minimumWidthWithDisks = 320;
inline constexpr double windowAreaHeight = 220;
inline constexpr double headerHeight = 34;
// A prepared window list stays good this long.
inline constexpr double preparedWindowsLifetime = 0.35;

// The panel beside a Dock icon (both frames in Cocoa coordinates, y up), in whole points.
Rect panelFrame(const Rect &dockItemFrame, const Rect &screenVisibleFrame, int windowCount, DockPosition dockPosition,
                int diskCount);
// The strip of max(windowCount, 1) cards with its padding.
double contentWidth(int windowCount);

DockPreviewHoverDecision hoverDecision(std::int32_t processIdentifier,
                                       std::optional<std::int32_t> pendingProcessIdentifier,
                                       std::optional<std::int32_t> visibleProcessIdentifier);
// For a delay above 0: 40 % of it, at least 0.07 s and at most the delay; none otherwise.
std::optional<double> prefetchDelay(double hoverDelay);
bool containsPreview(Point point, const Rect &panelFrame);
bool suppressesPreview(bool dockMenuIsOpen, std::optional<double> secondsSinceContextMenuPress);
std::optional<int> nextHitTestRetryAttempt(int attempt);
// The same application, prepared between 0 and 0.35 s ago.
bool canReusePreparedWindows(std::int32_t preparedProcessIdentifier, std::int32_t shownProcessIdentifier, double age);
// Where a card click restores a window: only a minimized window can come to the current Space,
// on a plain click unless the user swapped the clicks.
WindowActivationSpace activationSpace(bool isMinimized, DockPreviewClick click, bool swapsMinimizedWindowClicks);
// A left or right press on this process's interactive panel, inside its frame (not grown).
bool ownsPointerPress(Platform::PointerEventType type, bool targetsOwnProcess, bool isInteractive, Point point,
                      const Rect &panelFrame);

} // namespace DockPreviewBehavior

} // namespace Vorazar
