#pragma once

#include "Shared/Geometry.h"

#include <QList>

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
// Whether the point lies at an edge of its display with no display beyond it (within 2 pt), an
// edge of the whole desktop: where window managers switch desktops. An edge shared with another
// display is one a pointer crosses.
bool isAtOuterEdge(Point point, const Rect &displayFrame, const QList<Rect> &displayFrames);
// openbox switches desktops once the pointer has rested at an outer edge for its
// screenEdgeWarpTime, 400 ms by default; i3 shows another display's desktop as the window reaches
// it, and a fast flick may get to the far edge a moment before that switch comes. 250 ms lies
// between: stock openbox still warps, with room for its timer and our events running late.
inline constexpr double minimumEdgeWarpHold = 0.25;
// A desktop switch heard of during a drag is a window manager's edge warp when the pointer jumped
// across the display, or a zone had been held at an outer edge of the desktop for at least
// minimumEdgeWarpHold when the switch came (wherever the drag began; `outerEdgeHold` is how long,
// none away from an outer edge), or held on the display where the drag began: that zone decides
// the drop, on the desktop where the drag began. A switch that came as the pointer reached another
// display follows the window there (i3 shows a desktop on each display), as does any other: the
// drag goes on from the desktop shown.
bool isEdgeWarp(bool pointerJumped, bool zoneHeld, std::optional<double> outerEdgeHold, bool displayChanged);
// Whether a frame read before the move is recognised finds the window where it was pressed, flush
// with a corner of its visible frame (within 1 pt; any rectangles of one space): a tile or a
// maximized window, which marco and metacity hold in place until the pointer has gone some way
// from the press.
bool findsWindowHeldInPlace(const Rect &pressFrame, const Rect &readFrame, const Rect &visibleFrame);
// How long after the press such reads go uncounted where the window manager holds tiles.
inline constexpr double heldInPlaceReadSpan = 3;
// Whether a read before recognition counts against the reads allowed: every read does, but one
// that finds the window held in place by a window manager that holds tiles, within 3 s of the
// press.
bool recognitionReadCounts(bool heldInPlace, bool windowManagerHoldsTiles, double secondsSincePress);
// False when the count reached the limit, or less than 0.05 s passed since the last read.
bool shouldPerformAXRead(int readCount, std::optional<int> limit, std::optional<double> lastReadTime,
                         double currentTime);

} // namespace Vorazar::WindowDragRecognitionPolicy
