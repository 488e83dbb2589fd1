/*
 * Builds the island's outline, y down from a top edge at 0: a neck as wide as the connector that
 * flares into a wider body with rounded corners, or a plain rounded rectangle without a notch.
 */
#include "Features/SnapIsland/Views/SnapIslandSilhouette.h"

#include "Shared/Interface/ContinuousCornerPath.h"

#include <algorithm>

namespace Vorazar::SnapIslandSilhouette {

QPainterPath path(const QRectF &rect, const SnapIslandPresentation &presentation)
{
    if (!presentation.attachesToNotch || !(presentation.connectorHeight > 0))
        return ContinuousCornerPath::roundedRect(rect, cornerRadius);
    const double r = cornerRadius;
    const double nh = std::min(rect.height() - 24, presentation.connectorHeight);
    // Keeps 38 free on each side, enough for a flare of 14 and a corner of up to 24. A rect 300
    // wide allows at most 112, so a connector of 200 keeps its 100.
    const double hw = std::min(0.5 * presentation.connectorWidth, 0.5 * rect.width() - 38);
    const double left = rect.center().x() - hw, right = rect.center().x() + hw;
    // With a connector 32 high, s is 14 and the side turns outwards from y 18.
    const double s = std::min(nh, 14.0), c = 0.35 * s;
    QPainterPath p;
    p.moveTo(left, rect.top());
    p.lineTo(right, rect.top());
    p.lineTo(right, nh - s);
    p.cubicTo(right, nh - c, right + c, nh, right + s, nh);
    p.lineTo(rect.right() - r, nh);
    p.quadTo(rect.right(), nh, rect.right(), nh + r);
    p.lineTo(rect.right(), rect.bottom() - r);
    p.quadTo(rect.right(), rect.bottom(), rect.right() - r, rect.bottom());
    p.lineTo(rect.left() + r, rect.bottom());
    p.quadTo(rect.left(), rect.bottom(), rect.left(), rect.bottom() - r);
    p.lineTo(rect.left(), nh + r);
    p.quadTo(rect.left(), nh, rect.left() + r, nh);
    p.lineTo(left - s, nh);
    p.cubicTo(left - c, nh, left, nh - c, left, nh - s);
    p.closeSubpath();
    return p;
}

} // namespace Vorazar::SnapIslandSilhouette
