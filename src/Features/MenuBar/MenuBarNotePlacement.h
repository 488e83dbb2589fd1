#pragma once

#include "Shared/Geometry.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

// Where the note of ours shows, in Qt's global coordinates: inside the work area of the monitor
// that holds its anchor (the tray icon or the launcher), beside the anchor and never over it. A
// tray icon sits on a panel outside the work area: the note goes along the panel's edge.
namespace Vorazar::MenuBarNotePlacement {

struct Monitor {
    QRect frame;
    QRect workArea; // the frame less the panels along its edges

    bool operator==(const Monitor &) const = default;
};

// `monitors` primary first. Without an anchor, or with one on no monitor, the note goes to the top
// right of the first monitor's work area. `margin` keeps the note off the edges and the anchor.
QRect frame(QSize note, const QList<Monitor> &monitors, const std::optional<QRect> &anchor, int margin);

// A monitor's work area in Qt's logical pixels: `geometry` is the monitor's Qt geometry and `ratio`
// its scale; `frame` and `visibleFrame` (the frame less the panels, y up) are the platform's, of which
// only the insets count.
QRect workArea(const QRect &geometry, double ratio, const Rect &frame, const Rect &visibleFrame);

} // namespace Vorazar::MenuBarNotePlacement
