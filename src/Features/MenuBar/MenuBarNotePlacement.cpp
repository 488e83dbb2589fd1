#include "Features/MenuBar/MenuBarNotePlacement.h"

#include "Shared/DevicePixels.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::MenuBarNotePlacement {

namespace {

const Monitor &monitorOf(const QList<Monitor> &monitors, const QRect &anchor)
{
    for (const Monitor &monitor : monitors) {
        if (monitor.frame.contains(anchor.center()))
            return monitor;
    }
    const Monitor *best = &monitors.front();
    qint64 bestArea = 0;
    for (const Monitor &monitor : monitors) {
        const QRect common = monitor.frame.intersected(anchor);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = &monitor;
            bestArea = area;
        }
    }
    return *best;
}

// The top left that keeps a note of `size` inside `room`; the top left of `room` where it is larger.
QPoint inside(QPoint origin, QSize size, const QRect &room)
{
    return {std::max(room.left(), std::min(origin.x(), room.right() - size.width() + 1)),
            std::max(room.top(), std::min(origin.y(), room.bottom() - size.height() + 1))};
}

} // namespace

QRect frame(QSize note, const QList<Monitor> &monitors, const std::optional<QRect> &anchor, int margin)
{
    if (monitors.isEmpty())
        return QRect(anchor ? anchor->bottomRight() - QPoint(note.width() - 1, -margin) : QPoint(), note);
    const Monitor &monitor = anchor ? monitorOf(monitors, *anchor) : monitors.front();
    const QRect area = monitor.workArea.isEmpty() ? monitor.frame : monitor.workArea;
    const QRect inset = area.adjusted(margin, margin, -margin, -margin);
    const QRect room = inset.isEmpty() ? area : inset;
    if (!anchor || !monitor.frame.intersects(*anchor))
        return QRect(inside({room.right() - note.width() + 1, room.top()}, note, room), note);

    const QRect &a = *anchor;
    const int alignedRight = a.right() - note.width() + 1;
    QPoint origin;
    if (a.top() > area.bottom()) {
        origin = {alignedRight, room.bottom() - note.height() + 1}; // a panel along the bottom
    } else if (a.bottom() < area.top()) {
        origin = {alignedRight, room.top()}; // along the top
    } else if (a.left() > area.right()) {
        origin = {room.right() - note.width() + 1, a.top()}; // along the right edge
    } else if (a.right() < area.left()) {
        origin = {room.left(), a.top()}; // along the left edge
    } else {
        // The anchor lies in the work area (a launcher window, or a panel the area keeps): below
        // it, else above it, else beside it, whichever side has the room.
        const int below = room.bottom() - (a.bottom() + margin);
        const int above = (a.top() - margin) - room.top();
        if (below >= note.height()) {
            origin = {alignedRight, a.bottom() + margin + 1};
        } else if (above >= note.height()) {
            origin = {alignedRight, a.top() - margin - note.height()};
        } else {
            const int left = (a.left() - margin) - room.left();
            origin = {left >= note.width() ? a.left() - margin - note.width() : a.right() + margin + 1, a.top()};
        }
    }
    return QRect(inside(origin, note, room), note);
}

QRect workArea(const QRect &geometry, double ratio, const Rect &frame, const Rect &visibleFrame)
{
    const QRect device = deviceGeometry(geometry, ratio);
    if (frame.isEmpty() || visibleFrame.isEmpty())
        return geometry;
    const auto pixels = [](double value) { return int(std::lround(std::max(value, 0.0))); };
    // Insets measured in the platform's frame (y up): the top is the frame's far edge.
    const QRect work =
        device.adjusted(pixels(visibleFrame.minX() - frame.minX()), pixels(frame.maxY() - visibleFrame.maxY()),
                        -pixels(frame.maxX() - visibleFrame.maxX()), -pixels(visibleFrame.minY() - frame.minY()));
    if (work.isEmpty())
        return geometry;
    return logicalOnScreen(work, geometry, ratio);
}

} // namespace Vorazar::MenuBarNotePlacement
