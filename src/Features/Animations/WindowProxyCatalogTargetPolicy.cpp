/*
 * Pure checks on whether a catalog entry can still stand for the requested window, by number and
 * visibility, and by owning process.
 */
#include "Features/Animations/WindowProxyCatalogTargetPolicy.h"

namespace Vorazar::WindowProxyCatalogTargetPolicy {

bool canUseWindow(quint32 requestedWindowID, quint32 catalogWindowID, bool isOnScreen, const Rect &, const Rect &)
{
    return catalogWindowID == requestedWindowID && isOnScreen;
}

bool isSameOwner(std::int32_t listedOwner, std::optional<std::int32_t> expectedOwner)
{
    // Owner 0 against 500 passes as unknown; 400 against 500 does not.
    return listedOwner <= 0 || !expectedOwner || *expectedOwner <= 0 || listedOwner == *expectedOwner;
}

} // namespace Vorazar::WindowProxyCatalogTargetPolicy
