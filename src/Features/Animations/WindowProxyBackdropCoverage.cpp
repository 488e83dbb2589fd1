/*
 * Answers whether a set of rectangles together hides a frame, and keeps such a set free of
 * redundant entries. covers() cuts each backdrop out of what is left of the frame.
 */
#include "Features/Animations/WindowProxyBackdropCoverage.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <algorithm>

namespace Vorazar::WindowProxyBackdropCoverage {

namespace {

// The parts of a piece that lie outside a hole: up to four rectangles (full-width strips above
// and below the hole, then the parts left and right of it).
void appendRemainder(const Rect &piece, const Rect &hole, QList<Rect> &into)
{
    if (!piece.intersects(hole)) {
        into.append(piece);
        return;
    }
    // The side strips take only the cut's height, so they never overlap the full-width strips.
    const Rect cut = piece.intersection(hole);
    if (cut.minY() > piece.minY())
        into.append({piece.minX(), piece.minY(), piece.width(), cut.minY() - piece.minY()});
    if (piece.maxY() > cut.maxY())
        into.append({piece.minX(), cut.maxY(), piece.width(), piece.maxY() - cut.maxY()});
    if (cut.minX() > piece.minX())
        into.append({piece.minX(), cut.minY(), cut.minX() - piece.minX(), cut.height()});
    if (piece.maxX() > cut.maxX())
        into.append({cut.maxX(), cut.minY(), piece.maxX() - cut.maxX(), cut.height()});
}

} // namespace

bool covers(const Rect &frame, const QList<Rect> &with)
{
    if (!WindowProxyAnimationGeometry::isUsable(frame))
        return false;
    // A 10 x 10 frame with backdrops over its left and right halves is covered although neither
    // suffices alone: the first leaves the 5 x 10 right half, the second leaves nothing.
    QList<Rect> pieces{frame.standardized()};
    for (const Rect &backdrop : with) {
        // An unusable backdrop hides nothing and must not reach the cutting arithmetic.
        if (!WindowProxyAnimationGeometry::isUsable(backdrop))
            continue;
        QList<Rect> remainder;
        for (const Rect &piece : std::as_const(pieces))
            appendRemainder(piece, backdrop, remainder);
        pieces = std::move(remainder);
        if (pieces.isEmpty())
            return true;
    }
    return false;
}

QList<Rect> retaining(QList<Rect> kept, const QList<Rect> &adding)
{
    for (const Rect &rect : adding) {
        if (rect.isEmpty())
            continue;
        const bool redundant = std::any_of(kept.cbegin(), kept.cend(), [&](const Rect &k) { return k.contains(rect); });
        if (redundant)
            continue;
        // The new rectangle takes over from those it contains; partial overlaps stay as separate
        // entries.
        kept.removeIf([&](const Rect &k) { return rect.contains(k); });
        kept.append(rect);
    }
    return kept;
}

} // namespace Vorazar::WindowProxyBackdropCoverage
