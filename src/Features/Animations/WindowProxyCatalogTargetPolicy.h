#pragma once

#include "Shared/Geometry.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace Vorazar {

namespace WindowProxyCatalogTargetPolicy {

// Whether a window listed in the capture catalog is the one to capture: the same window number,
// on screen. The frames take no part: a window the catalog saw a moment earlier may have moved.
bool canUseWindow(quint32 requestedWindowID, quint32 catalogWindowID, bool isOnScreen, const Rect &catalogFrame,
                  const Rect &requestedFrame);

// Whether a listed window's owner can be the expected one: both known (above 0) and equal, or
// either unknown. A number the platform gave to a window of another process since the listing
// was made names another window.
bool isSameOwner(std::int32_t listedOwner, std::optional<std::int32_t> expectedOwner);

} // namespace WindowProxyCatalogTargetPolicy

} // namespace Vorazar
