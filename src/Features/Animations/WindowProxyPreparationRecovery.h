#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

// How much of the window's shadow a proxy capture keeps. Pure.
namespace WindowProxyPreparationRecovery {

inline constexpr double shadowPadding = 64;

// 64 points when the window starts wholly on the display, else 0.
double sourceShadowPadding(const Rect &sourceFrame, const Rect &displayFrame);
// Whether the window's frame grown by the padding on every side lies on the display.
bool shadowCanvasIsOnDisplay(const Rect &sourceFrame, const Rect &displayFrame, double padding);

} // namespace WindowProxyPreparationRecovery

} // namespace Vorazar
