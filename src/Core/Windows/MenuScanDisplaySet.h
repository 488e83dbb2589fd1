#pragma once

#include "Core/Windows/ScreenGeometry.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// One display as the menu target scan sees it, in the accessibility space.
struct MenuScanDisplay {
    Rect accessibilityFrame;
    // The placement frame (which honours an automatically hidden Dock).
    Rect accessibilityVisibleFrame;

    bool operator==(const MenuScanDisplay &) const = default;
};

// The displays the menu target scan considers, in the screen order, with the one holding the
// pointer and the main one.
struct MenuScanDisplaySet {
    QList<MenuScanDisplay> displays;
    std::optional<qsizetype> pointerIndex;
    std::optional<qsizetype> mainIndex;

    bool operator==(const MenuScanDisplaySet &) const = default;

    // The display a window belongs to. With a centre: the first display whose frame holds it
    // (left and top edges inside, right and bottom outside), else the main display. Without one:
    // the display under the pointer; the main display is no fallback then.
    std::optional<MenuScanDisplay> display(std::optional<Point> containingWindowCenter) const;

    // One display per snapshot, converted with the primary height. The main index is the first
    // snapshot with the main screen's display number; the pointer index the screen holding the
    // pointer (Cocoa space), else the main index.
    static MenuScanDisplaySet make(const QList<ScreenGeometry::Snapshot> &snapshots, double primaryHeight,
                                   std::optional<std::uint32_t> mainScreenDisplayID, Point pointerCocoaLocation);
};

QString toString(const MenuScanDisplaySet &set);
void PrintTo(const MenuScanDisplaySet &set, std::ostream *os);

} // namespace Vorazar
