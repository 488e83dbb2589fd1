#pragma once

#include "Shared/Geometry.h"

#include <optional>

// Rules that tell a title-bar drag of a window from other pointer activity. Frames are Cocoa
// rectangles (y up) unless a rule says otherwise.
namespace Vorazar::WindowDragRecognitionPolicy {

inline constexpr double titleBarInset = 6;
inline constexpr double titleBarMaximumHeight = 64;
inline constexpr double frameTolerance = 1;
inline constexpr double minimumReadInterval = 0.05;

// Drags need following when any feature that reacts to them is on.
bool tracksDrags(bool edgeSnapEnabled, bool snapIslandEnabled, bool aeroShakeEnabled);
// The point lies inside the frame shrunk by 6 pt on every side, within min(height, 64) of its top.
bool isTitleBarPress(Point point, const Rect &cocoaFrame);
// Width and height each changed by at most 1 pt.
bool sizeStayedStable(const Rect &initialFrame, const Rect &currentFrame);
// Started in the title bar, the origin moved by more than 1 pt, and the size stayed (else it is a
// resize).
bool isWindowMove(bool startedInTitleBar, const Rect &initialFrame, const Rect &currentFrame);
bool canSnapOnRelease(bool observedWindowMove, bool startedInTitleBar, const Rect &initialFrame,
                      const Rect &releaseFrame);
// Between two pointer events of one drag the pointer crossed more than half the display it was
// on, along either axis: a window manager warped it (to the opposite edge, as it switched
// desktops), no hand moved it.
bool pointerJumped(Point previous, Point current, const Rect &displayFrame);
// A desktop switch heard of during a drag is a window manager's edge warp when the pointer jumped
// across the display, or held a zone (at an edge) on the display where the drag began: that zone
// decides the drop, on the desktop where the drag began. A switch that came as the pointer reached
// another display follows the window there (i3 shows a desktop on each display), as does any
// other: the drag goes on from the desktop shown.
bool isEdgeWarp(bool pointerJumped, bool zoneHeld, bool displayChanged);
// Whether a frame read before the move is recognised counts against the reads allowed: not one
// that finds the window where it was pressed, flush with a corner of its visible frame (within
// 1 pt; any rectangles of one space). That is a window manager's tile or maximized window, which
// marco and metacity hold in place until the pointer has gone some way from the press.
bool recognitionReadCounts(const Rect &pressFrame, const Rect &readFrame, const Rect &visibleFrame);
// False when the count reached the limit, or less than 0.05 s passed since the last read.
bool shouldPerformAXRead(int readCount, std::optional<int> limit, std::optional<double> lastReadTime,
                         double currentTime);

} // namespace Vorazar::WindowDragRecognitionPolicy
