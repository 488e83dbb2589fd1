#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

// Where a window given back its remembered size goes, relative to its frame now.
namespace WindowRestoreFramePolicy {

// Keeps the window under the pointer where it was grabbed: the grab keeps its horizontal place
// as a fraction of the width (the middle for a zero-width frame) and its depth below the top
// edge, never deeper than the new height.
Rect frameRestoring(Size size, Point grabbedAt, const Rect &frame, Point pointer);

// The size hung from the middle of the frame's top edge.
Rect frameRestoringKeepingTopCenter(Size size, const Rect &frame);

} // namespace WindowRestoreFramePolicy

} // namespace Vorazar
