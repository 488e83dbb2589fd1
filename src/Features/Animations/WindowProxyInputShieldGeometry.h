#pragma once

#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// Where an input shield goes on one display's panel. Pure.
namespace WindowProxyInputShieldGeometry {

// Not null, infinite or empty, every edge and size finite, width and height above 0.
bool isUsable(const Rect &rect);

// The part of the covering frame on the panel (global Cocoa space); none unless both frames and
// their intersection are usable.
std::optional<Rect> frame(const Rect &covering, const Rect &panelFrame);

} // namespace WindowProxyInputShieldGeometry

} // namespace Vorazar
