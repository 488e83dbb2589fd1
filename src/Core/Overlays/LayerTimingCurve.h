/*
 * Holds control points of cubic timing curves; easeInOut joins easeIn's slow start to easeOut's
 * slow finish.
 */
#pragma once

#include "Features/Animations/WindowProxyMotionPose.h"

namespace Vorazar::LayerTimingCurve {

// The system's named timing curves.
inline constexpr WindowProxyMotionPose::Curve easeIn{0.42, 0, 1, 1};
inline constexpr WindowProxyMotionPose::Curve easeOut{0, 0, 0.58, 1};
inline constexpr WindowProxyMotionPose::Curve easeInOut{0.42, 0, 0.58, 1};

} // namespace Vorazar::LayerTimingCurve
