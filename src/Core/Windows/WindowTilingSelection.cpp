/*
 * Picks the frontmost windows a tiling takes, walking the frames front to back and collecting
 * positions until the limit is reached.
 */
#include "Core/Windows/WindowTilingSelection.h"

namespace Vorazar::WindowTilingSelection {

QList<qsizetype> indices(const Rect &display, const QList<Rect> &frames, const QList<bool> &isOnCurrentSpace,
                         const std::optional<QList<bool>> &isOnDisplay, int limit)
{
    QList<qsizetype> selected;
    // The loop indexes the flag lists by frame position, so lengths must match before it starts.
    if (limit < 1 || isOnCurrentSpace.size() != frames.size()
        || (isOnDisplay && isOnDisplay->size() != frames.size()))
        return selected;
    for (qsizetype i = 0; i < frames.size() && selected.size() < limit; ++i) {
        if (!isOnCurrentSpace[i])
            continue;
        // A frame with a non-finite centre lies on no display.
        const bool onDisplay = isOnDisplay ? (*isOnDisplay)[i] : display.contains(frames[i].center());
        // Positions are appended in loop order, which keeps them ascending.
        if (onDisplay)
            selected << i;
    }
    return selected;
}

} // namespace Vorazar::WindowTilingSelection
