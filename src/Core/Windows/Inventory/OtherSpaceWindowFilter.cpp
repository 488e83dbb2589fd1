/*
 * Picks the window-server windows worth showing as windows on other Spaces. Each candidate passes
 * a chain of tests and is dropped at the first it fails. Tests on its own data come first, so the
 * two callbacks run only for the few that remain.
 */
#include "Core/Windows/Inventory/OtherSpaceWindowFilter.h"

#include "Core/Accessibility/ManageableWindowGeometry.h"

#include <algorithm>

namespace Vorazar::OtherSpaceWindowFilter {

bool coversWholeDisplay(const Rect &frame, const QList<Rect> &displayBounds)
{
    // A frame at (1, 1) sized 1438 x 898 grows to (-1, -1) sized 1442 x 902 and so covers a 1440 x
    // 900 display at the origin.
    const Rect grown = frame.insetBy(-2, -2);
    return std::any_of(displayBounds.begin(), displayBounds.end(),
                       [&](const Rect &display) { return grown.contains(display); });
}

QList<OtherSpaceWindowCandidate> candidates(const QList<OtherSpaceWindowCandidate> &candidates,
                                            const QSet<std::uint32_t> &excluding, const QList<Rect> &displayBounds,
                                            const Placement &placement, const OrderedIn &isOrderedIn)
{
    QList<OtherSpaceWindowCandidate> kept;
    for (const OtherSpaceWindowCandidate &candidate : candidates) {
        // Written as a negation so that an alpha that is not a number is dropped too.
        if (excluding.contains(candidate.id) || candidate.isOnScreen || !(candidate.alpha > 0))
            continue;
        if (!ManageableWindowGeometry::isValid(candidate.frame)
            || !ManageableWindowGeometry::isLargeEnough(candidate.frame))
            continue;
        if (candidate.title.trimmed().isEmpty())
            continue;
        if (candidate.layer != 0 && !coversWholeDisplay(candidate.frame, displayBounds))
            continue;
        if (placement(candidate.id).kind == WindowSpacePlacement::Kind::noSpace)
            continue;
        // An empty optional does not equal false, so an unknown answer keeps the window.
        if (candidate.layer <= 0 && isOrderedIn(candidate.id) == false)
            continue;
        kept << candidate;
    }
    return kept;
}

} // namespace Vorazar::OtherSpaceWindowFilter
