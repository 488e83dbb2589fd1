#include "Features/Animations/WindowProxyCatalogTargetPolicy.h"

namespace Vorazar::WindowProxyCatalogTargetPolicy {

bool canUseWindow(quint32 requestedWindowID, quint32 catalogWindowID, bool isOnScreen, const Rect &,
                  const Rect &)
{
    return catalogWindowID == requestedWindowID && isOnScreen;
}

} // namespace Vorazar::WindowProxyCatalogTargetPolicy
