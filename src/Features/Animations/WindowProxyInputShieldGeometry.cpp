/*
 * Clips the frame to be shielded to one display's panel, giving no frame unless both inputs and
 * their overlap pass the same usability test.
 */
#include "Features/Animations/WindowProxyInputShieldGeometry.h"

#include <cmath>

namespace Vorazar {

bool WindowProxyInputShieldGeometry::isUsable(const Rect &rect)
{
    if (rect.isNull() || rect.isInfinite() || rect.isEmpty())
        return false;
    // Finite parts can still overflow when added: an x of 1e308 and a width of 1e308 give an
    // infinite edge, so the sums are tested too.
    for (const double value :
         {rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width, rect.origin.y + rect.size.height, rect.minX(),
          rect.maxX(), rect.minY(), rect.maxY(), rect.width(), rect.height()}) {
        if (!std::isfinite(value))
            return false;
    }
    return rect.width() > 0 && rect.height() > 0;
}

std::optional<Rect> WindowProxyInputShieldGeometry::frame(const Rect &covering, const Rect &panelFrame)
{
    if (!isUsable(covering) || !isUsable(panelFrame))
        return std::nullopt;
    const Rect shield = covering.intersection(panelFrame);
    if (!isUsable(shield))
        return std::nullopt;
    return shield;
}

} // namespace Vorazar
