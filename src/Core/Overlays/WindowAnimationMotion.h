#pragma once

#include "Core/Overlays/LayerAnimation.h"
#include "Features/Animations/WindowProxyMotionPose.h"
#include "Shared/Geometry.h"

#include <QString>

#include <optional>

namespace Vorazar {
class Layer;
}

namespace Vorazar::WindowAnimationMotion {

// The key a proxy motion is attached under.
inline const QString proxyMotionKey = QStringLiteral("VorazarWindowProxy");

// The motion of a layer between two layer frames: a group of a "position" animation (centre to
// centre) and a "bounds" animation (sizes at origin 0), with the given duration, begin time and
// curve; every other timing keeps its default.
LayerAnimation group(const Rect &start, const Rect &target, double duration, double beginTime,
                     const WindowProxyMotionPose::Curve &curve);

// Reads a pose back from a motion group; none unless the group has exactly the shape `group`
// builds (default playback, two plain children, bounds at origin 0, a curve within 0 ... 1) and
// the pose itself is valid.
std::optional<WindowProxyMotionPose> pose(const LayerAnimation &group, WindowProxyMotionPose::Owner owner);

// Whether a layer's motion under the key can be replayed from the media clock: the layer is
// centred on its position with bounds at origin 0, and up its whole chain nothing transforms,
// flips or animates anything but opacity (the motion itself excepted on the layer).
bool supportsClock(const Layer &layer, const QString &motionKey);

} // namespace Vorazar::WindowAnimationMotion
