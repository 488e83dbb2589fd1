/*
 * Works out which frames a window may show while separate position and size writes move it, and
 * judges observed frames against them. A commit is recorded as its source, intermediate and
 * target, and the record holds until its owner verifies the target. The source decision takes an
 * observed frame that matches a known frame or lies on a straight resize between two of them, then
 * checks its surroundings. Coverage is built from the same expected and pending frames, widened by
 * the writes toward the new destination. Matching and the segment test share one tolerance.
 */
#include "Features/Animations/WindowAnimationCommitFrames.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vorazar {

namespace {

constexpr double commitTolerance = 4;
constexpr double coveragePadding = 8;
constexpr int sweepSteps = 16;

bool matches(const Rect &a, const Rect &b)
{
    return WindowProxyAnimationGeometry::framesApproximatelyMatch(a, b, commitTolerance);
}

} // namespace

namespace WindowAnimationCommitFrames {

QList<Rect> frames(const Rect &from, const Rect &to, WindowFrameWriteOrder order)
{
    // From 0,0 100x100 to 50,0 200x100, positionFirst passes through 50,0 100x100 and sizeFirst
    // through 0,0 200x100.
    const Rect intermediate =
        order == WindowFrameWriteOrder::positionFirst ? Rect{to.origin, from.size} : Rect{from.origin, to.size};
    return {from, intermediate, to};
}

bool accepts(const Rect &observed, const Rect &expected, const QList<Rect> &pending)
{
    if (matches(observed, expected))
        return true;
    return std::any_of(pending.cbegin(), pending.cend(), [&](const Rect &p) { return matches(observed, p); });
}

bool standsAt(const Rect &observed, const Rect &expected, const std::optional<Size> &rounded)
{
    // Rounding excuses a different size only: the origin must still be within tolerance of the
    // expected one.
    return matches(observed, expected) || (rounded && matches(observed, Rect{expected.origin, *rounded}));
}

void Pending::begin(const QUuid &newOwner, const Rect &from, const Rect &to, WindowFrameWriteOrder order)
{
    // A new commit replaces the whole record, including frames an earlier owner never verified.
    owner = newOwner;
    frames = WindowAnimationCommitFrames::frames(from, to, order);
}

bool Pending::retireVerifiedFrame(const Rect &frame, const QUuid &verifier, const std::optional<QUuid> &currentOwner)
{
    // The verifier must both still animate the window and own this record, so a late verification
    // from a superseded transition cannot clear its successor's frames.
    if (!currentOwner || *currentOwner != verifier)
        return false;
    if (!owner || *owner != verifier)
        return false;
    // The target is last in the list, as frames() builds it. An empty list is tested first because
    // last() needs an element.
    if (frames.isEmpty() || !matches(frames.last(), frame))
        return false;
    // Owner and frames are cleared together to keep the rule that one is absent exactly when the
    // other is empty.
    owner.reset();
    frames.clear();
    return true;
}

} // namespace WindowAnimationCommitFrames

namespace WindowAnimationCommitSourcePolicy {

namespace {

Rect interpolated(const Rect &a, const Rect &b, double t)
{
    return {a.minX() + (b.minX() - a.minX()) * t, a.minY() + (b.minY() - a.minY()) * t,
            a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t};
}

bool liesOnOwnedResize(const Rect &observed, const QList<Rect> &frames)
{
    // Tries each unordered pair once; direction does not matter to the segment test.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        for (qsizetype j = i + 1; j < frames.size(); ++j) {
            if (liesOnSegment(observed, frames[i], frames[j]))
                return true;
        }
    }
    return false;
}

// The frame itself and the two intermediates of a write toward the destination.
std::array<Rect, 3> writeFrames(const Rect &source, const Rect &destination)
{
    return {source, Rect{destination.origin, source.size}, Rect{source.origin, destination.size}};
}

Rect grown(const Rect &r) { return r.insetBy(-coveragePadding, -coveragePadding); }

} // namespace

QString toString(Decision decision)
{
    return decision == Decision::accepted ? QStringLiteral("accepted") : QStringLiteral("rejected");
}

// Clips the path parameter t, 0 at `from` and 1 at `to`, to the range each component allows; the
// frame lies on the path if one t suits them all. With x going from 0 to 100 and observed at 50, t
// must be within 0.46 to 0.54. If the width, also going from 0 to 100, is observed at 80, it needs
// 0.76 to 0.84, so the ranges do not meet and the frame is rejected.
bool liesOnSegment(const Rect &observed, const Rect &from, const Rect &to)
{
    const std::array<double, 4> a{from.origin.x, from.origin.y, from.size.width, from.size.height};
    const std::array<double, 4> b{to.origin.x, to.origin.y, to.size.width, to.size.height};
    const std::array<double, 4> p{observed.origin.x, observed.origin.y, observed.size.width, observed.size.height};
    double tmin = 0, tmax = 1;
    bool constrained = false;
    for (std::size_t c = 0; c < 4; ++c) {
        const double d = b[c] - a[c];
        // A component that barely changes cannot fix t, and dividing by a tiny d would be
        // unstable, so it just has to stay near its start value.
        if (std::abs(d) <= commitTolerance) {
            if (std::abs(p[c] - a[c]) > commitTolerance)
                return false;
            continue;
        }
        const double t1 = (p[c] - commitTolerance - a[c]) / d;
        const double t2 = (p[c] + commitTolerance - a[c]) / d;
        // When d is negative t1 is the larger bound, hence the min and max.
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
        constrained = true;
        if (tmin > tmax)
            return false;
    }
    // If no component moved by more than the tolerance there is no path to lie on, and the answer
    // is false even for a matching frame; decision() tests direct matches first.
    return constrained && tmax >= tmin;
}

Decision decision(bool ownsAnimation, const std::optional<Rect> &observed, const Rect &expected,
                  const QList<Rect> &pending, const QList<Rect> &avoiding, double backdropPadding)
{
    // Only the transition that owns the animation may take a commit source.
    if (!ownsAnimation)
        return Decision::rejected;
    if (!observed || !observed->hasFiniteArea() || !expected.hasFiniteArea())
        return Decision::rejected;
    // Negative padding would shrink the observed frame and hide overlaps; the finite test also
    // stops NaN.
    if (!std::isfinite(backdropPadding) || backdropPadding < 0)
        return Decision::rejected;

    bool owned = WindowAnimationCommitFrames::accepts(*observed, expected, pending);
    if (!owned) {
        // The expected frame joins the pending ones as a possible end of a resize. Frames without
        // finite area are left out, since they would spoil the segment arithmetic.
        QList<Rect> frames{expected};
        std::copy_if(pending.cbegin(), pending.cend(), std::back_inserter(frames),
                     [](const Rect &r) { return r.hasFiniteArea(); });
        owned = liesOnOwnedResize(*observed, frames);
    }
    if (!owned)
        return Decision::rejected;

    const Rect padded = observed->insetBy(-backdropPadding, -backdropPadding);
    if (!padded.hasFiniteArea())
        return Decision::rejected;
    for (const Rect &frame : avoiding) {
        if (frame.intersects(padded))
            return Decision::rejected;
    }
    return Decision::accepted;
}

// Returns an empty list when the expected frame or the destination has no finite area; unusable
// pending frames are merely skipped.
QList<Rect> coverageFrames(const Rect &expected, const QList<Rect> &pending, const Rect &destination)
{
    if (!expected.hasFiniteArea() || !destination.hasFiniteArea())
        return {};
    QList<Rect> sources{expected};
    for (const Rect &frame : pending) {
        // Exact duplicates are dropped because each further source adds a sweep against all the
        // others.
        if (frame.hasFiniteArea() && !sources.contains(frame))
            sources.append(frame);
    }

    QList<Rect> collected;
    for (const Rect &source : std::as_const(sources)) {
        for (const Rect &frame : writeFrames(source, destination))
            collected.append(grown(frame));
    }
    collected.append(grown(destination));

    // The window may be caught anywhere between two sources: sweep the path in short steps.
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // Two distinct sources give 6 write frames, the destination and 16 x 3 sweep frames, 55 in
        // all before reduction.
        for (qsizetype j = i + 1; j < sources.size(); ++j) {
            for (int k = 0; k < sweepSteps; ++k) {
                const auto from =
                    writeFrames(interpolated(sources[i], sources[j], double(k) / sweepSteps), destination);
                const auto to =
                    writeFrames(interpolated(sources[i], sources[j], double(k + 1) / sweepSteps), destination);
                // Edges move linearly within a step, so the union of a write frame at both ends of
                // the step also holds its positions in between.
                for (std::size_t w = 0; w < from.size(); ++w)
                    collected.append(grown(from[w]).united(grown(to[w])));
            }
        }
    }
    return WindowProxyBackdropCoverage::retaining({}, collected);
}

} // namespace WindowAnimationCommitSourcePolicy

} // namespace Vorazar
