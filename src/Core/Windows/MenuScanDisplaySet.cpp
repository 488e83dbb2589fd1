/*
 * Builds the list of displays for the menu target scan and picks the one a window belongs to. make
 * converts the screen snapshots to accessibility space and resolves the main and pointer indices;
 * display later reads only those stored values. Both indices refer to positions in displays, so
 * reordering that list would invalidate them.
 */
#include "Core/Windows/MenuScanDisplaySet.h"

#include <QStringList>

#include <ostream>

namespace Vorazar {

MenuScanDisplaySet MenuScanDisplaySet::make(const QList<ScreenGeometry::Snapshot> &snapshots, double primaryHeight,
                                            std::optional<std::uint32_t> mainScreenDisplayID,
                                            Point pointerCocoaLocation)
{
    MenuScanDisplaySet set;
    QList<Rect> cocoaFrames;
    for (const ScreenGeometry::Snapshot &snapshot : snapshots) {
        set.displays << MenuScanDisplay{ScreenGeometry::accessibilityRect(snapshot.frame, primaryHeight),
                                        ScreenGeometry::accessibilityRect(snapshot.visibleFrame, primaryHeight)};
        // Filled in step with set.displays, so an index found in the Cocoa frames is valid for the
        // converted displays too.
        cocoaFrames << snapshot.frame;
    }
    // With no main screen number, or one that no snapshot carries, mainIndex stays empty.
    if (mainScreenDisplayID) {
        for (qsizetype i = 0; i < snapshots.size(); ++i) {
            if (snapshots[i].displayID == mainScreenDisplayID) {
                set.mainIndex = i;
                break;
            }
        }
    }
    // The pointer is in Cocoa space, so it is tested against the unconverted frames.
    set.pointerIndex = ScreenGeometry::screenIndexContainingCocoaPoint(pointerCocoaLocation, cocoaFrames);
    // The fallback is settled here, after mainIndex is known; display does not repeat it.
    if (!set.pointerIndex)
        set.pointerIndex = set.mainIndex;
    return set;
}

std::optional<MenuScanDisplay> MenuScanDisplaySet::display(std::optional<Point> containingWindowCenter) const
{
    // The indices are public fields and may not fit displays, so the range is checked before use.
    const auto at = [this](std::optional<qsizetype> index) -> std::optional<MenuScanDisplay> {
        if (index && *index >= 0 && *index < displays.size())
            return displays[*index];
        return std::nullopt;
    };
    if (!containingWindowCenter)
        return at(pointerIndex);
    for (const MenuScanDisplay &candidate : displays) {
        // Tested against the full frame, not the visible one, so a centre outside the placement
        // area still finds its display.
        if (candidate.accessibilityFrame.contains(*containingWindowCenter))
            return candidate;
    }
    return at(mainIndex);
}

QString toString(const MenuScanDisplaySet &set)
{
    QStringList displays;
    for (const MenuScanDisplay &display : set.displays)
        displays << QStringLiteral("%1 visible %2")
                        .arg(toString(display.accessibilityFrame), toString(display.accessibilityVisibleFrame));
    auto index = [](std::optional<qsizetype> value) {
        return value ? QString::number(*value) : QStringLiteral("none");
    };
    // An empty set reads "[] pointer none main none".
    return QStringLiteral("[%1] pointer %2 main %3")
        .arg(displays.join(QStringLiteral("; ")), index(set.pointerIndex), index(set.mainIndex));
}

void PrintTo(const MenuScanDisplaySet &set, std::ostream *os) { *os << toString(set).toStdString(); }

} // namespace Vorazar
