/*
 * Chooses whether a frame change writes position or size first, judged by the intermediate frame
 * each order would show, and expands the choice into a list of writes. immediateAttributes()
 * passes the answer of immediateOrder() on to attributes(), while coveredCorrectionOrder() checks
 * the target before it asks preferredOrder(). Nothing is stored between calls, so they may come in
 * any order.
 */
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace WindowFrameWriteOrderPolicy {

namespace {

// The display grown by one point, so a frame that sticks out by rounding still counts.
bool isOnDisplay(const Rect &frame, const Rect &display) { return display.insetBy(-1, -1).contains(frame); }

bool meetsAny(const Rect &frame, const QList<Rect> &frames)
{
    return std::any_of(frames.cbegin(), frames.cend(), [&](const Rect &f) { return f.intersects(frame); });
}

} // namespace

WindowFrameWriteOrder immediateOrder(const std::optional<Rect> &from, const Rect &to, const Rect &containing)
{
    // Without a source there is no size or origin to build an intermediate frame from.
    if (!from)
        return WindowFrameWriteOrder::positionFirst;
    if (isOnDisplay(Rect{to.origin, from->size}, containing))
        return WindowFrameWriteOrder::positionFirst;
    if (isOnDisplay(Rect{from->origin, to.size}, containing))
        return WindowFrameWriteOrder::sizeFirst;
    // Neither intermediate stays on the display: shrink before moving, move before growing.
    const bool doesNotGrow = from->width() >= to.width() && from->height() >= to.height();
    // Both axes must hold or shrink for size to go first: 800x600 to 1000x500 shrinks in height
    // but grows in width, so position goes first.
    return doesNotGrow ? WindowFrameWriteOrder::sizeFirst : WindowFrameWriteOrder::positionFirst;
}

QList<WindowAccessibilityAttribute> attributes(const std::optional<Rect> &from, const Rect &to,
                                               WindowFrameWriteOrder order, bool positionSettable, bool recoverSize)
{
    // An unknown source counts as changed in both respects, so nothing is left out.
    const bool positionChanges = !from || from->origin != to.origin;
    const bool sizeChanges = !from || from->size != to.size;
    QList<WindowAccessibilityAttribute> writes;
    if (!positionChanges && !sizeChanges)
        return writes;

    const auto position = WindowAccessibilityAttribute::makePosition(to.origin);
    const auto size = WindowAccessibilityAttribute::makeSize(to.size);
    if (order == WindowFrameWriteOrder::positionFirst && positionChanges)
        writes.append(position);
    // With both changing and positionFirst the list is position, size, position; recoverSize
    // extends it to position, size, position, size, position. It always ends on a position when
    // the position changes.
    if (sizeChanges) {
        writes.append(size);
        // Applications clamp or shift a window while it is resized; the position written after
        // the size puts it back.
        if (positionChanges || positionSettable) {
            writes.append(position);
            if (recoverSize) {
                writes.append(size);
                writes.append(position);
            }
        }
    } else if (order == WindowFrameWriteOrder::sizeFirst && positionChanges) {
        // Only the position changes here; under positionFirst it was already appended above.
        writes.append(position);
    }
    return writes;
}

QList<WindowAccessibilityAttribute> immediateAttributes(const std::optional<Rect> &from, const Rect &to,
                                                        const Rect &containing, bool positionSettable, bool recoverSize)
{
    return attributes(from, to, immediateOrder(from, to, containing), positionSettable, recoverSize);
}

std::optional<WindowFrameWriteOrder> preferredOrder(const Rect &from, const Rect &to, const QList<Rect> &avoiding,
                                                    double backdropPadding)
{
    // A negative padding would shrink the frames and hide an overlap.
    if (!std::isfinite(backdropPadding) || backdropPadding < 0)
        return std::nullopt;
    const double p = backdropPadding;
    if (!meetsAny(Rect{to.origin, from.size}.insetBy(-p, -p), avoiding))
        return WindowFrameWriteOrder::positionFirst;
    if (!meetsAny(Rect{from.origin, to.size}.insetBy(-p, -p), avoiding))
        return WindowFrameWriteOrder::sizeFirst;
    return std::nullopt;
}

std::optional<WindowFrameWriteOrder> coveredCorrectionOrder(const Rect &from, const Rect &to,
                                                            const QList<Rect> &avoiding)
{
    if (meetsAny(to, avoiding))
        return std::nullopt;
    return preferredOrder(from, to, avoiding, 0);
}

} // namespace WindowFrameWriteOrderPolicy

} // namespace Vorazar
