#include "Features/DockPreviews/DockPreviewBehavior.h"

#include <algorithm>

namespace Vorazar {

QString toString(DockPreviewHoverDecision decision)
{
    switch (decision) {
    case DockPreviewHoverDecision::keepVisible:
        return QStringLiteral("keepVisible");
    case DockPreviewHoverDecision::keepPending:
        return QStringLiteral("keepPending");
    case DockPreviewHoverDecision::schedule:
        return QStringLiteral("schedule");
    }
    return QStringLiteral("schedule");
}

namespace DockPreviewBehavior {

DockPreviewHoverDecision hoverDecision(std::int32_t processIdentifier,
                                       std::optional<std::int32_t> pendingProcessIdentifier,
                                       std::optional<std::int32_t> visibleProcessIdentifier)
{
    if (visibleProcessIdentifier == processIdentifier)
        return DockPreviewHoverDecision::keepVisible;
    if (pendingProcessIdentifier == processIdentifier)
        return DockPreviewHoverDecision::keepPending;
    return DockPreviewHoverDecision::schedule;
}

std::optional<double> prefetchDelay(double hoverDelay)
{
    if (!(hoverDelay > 0))
        return std::nullopt;
    return std::min(std::max(0.07, 0.4 * hoverDelay), hoverDelay);
}

bool containsPreview(Point point, const Rect &panelFrame)
{
    return panelFrame.insetBy(-previewHoverMargin, -previewHoverMargin).contains(point);
}

bool suppressesPreview(bool dockMenuIsOpen, std::optional<double> secondsSinceContextMenuPress)
{
    return dockMenuIsOpen || (secondsSinceContextMenuPress && *secondsSinceContextMenuPress < contextMenuPressSuppression);
}

std::optional<int> nextHitTestRetryAttempt(int attempt)
{
    if (attempt + 1 > maximumHitTestRetryAttempts)
        return std::nullopt;
    return attempt + 1;
}

} // namespace DockPreviewBehavior

} // namespace Vorazar
