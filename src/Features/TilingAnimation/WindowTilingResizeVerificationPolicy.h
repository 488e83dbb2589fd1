#pragma once

#include "Shared/Geometry.h"

#include <QList>

namespace Vorazar {

// Whether a resize that came out shorter than asked is the application's clamp at a bottom edge
// (of the display or of its visible frame) rather than a resize still under way.
namespace WindowTilingResizeVerificationPolicy {

// True only for a list that writes the same size and position again after the pending position
// (hasRecoveringResize), every frame usable, the target inside the constraint frame, the window
// not moved, its width landed, its height changed yet short by more than 1 point, nothing on
// another display, and one of the two bottom edges explaining the height within 1 point.
bool acceptsHeightClamp(const Rect &sourceBeforeResize, const Rect &observed, const Rect &target,
                        const Rect &displayFrame, const Rect &constraintFrame, const QList<Rect> &otherDisplayFrames,
                        bool hasRecoveringResize);

} // namespace WindowTilingResizeVerificationPolicy

} // namespace Vorazar
