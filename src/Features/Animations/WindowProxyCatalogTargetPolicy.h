#pragma once

#include "Shared/Geometry.h"

#include <QtGlobal>

namespace Vorazar {

namespace WindowProxyCatalogTargetPolicy {

// Whether a window listed in the capture catalog is the one to capture: the same window number,
// on screen. The frames take no part: a window the catalog saw a moment earlier may have moved.
bool canUseWindow(quint32 requestedWindowID, quint32 catalogWindowID, bool isOnScreen, const Rect &catalogFrame,
                  const Rect &requestedFrame);

} // namespace WindowProxyCatalogTargetPolicy

} // namespace Vorazar
