#pragma once

#include "Shared/Geometry.h"

#include <QList>

namespace Vorazar {

namespace WindowProxySourceCoveragePolicy {

// Whether one display stage can cover a window's source frame: the frame has a positive finite
// size, meets the stage display and meets none of the other displays. The origin is not tested.
bool canStage(const Rect &sourceFrame, const Rect &on, const QList<Rect> &otherDisplayFrames);

} // namespace WindowProxySourceCoveragePolicy

} // namespace Vorazar
