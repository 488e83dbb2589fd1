/*
 * Computes where a shrinking or growing window, and the cover drawn over it, belong while the
 * pointer drags them. make() is the only way in for outside values and rejects unusable ones, so
 * the other methods can divide by the start width and the duration. Frames are derived afresh from
 * the current pointer on every call, and coverFrame() blends two of them by a progress that
 * progress() supplies. The pointer prediction is separate and stateful: predict() has to be called
 * once per sample, in time order, because each call measures against the one before.
 */
#include "Features/Animations/WindowDragRestoreMotion.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

bool finite(double value) { return std::isfinite(value); }

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

std::optional<WindowDragRestoreMotion> WindowDragRestoreMotion::make(const Rect &startFrame, Point grab,
                                                                     Size restoredSize, double duration)
{
    if (!startFrame.isFinite() || !finite(grab.x) || !finite(grab.y) || !finite(restoredSize.width)
        || !finite(restoredSize.height))
        return std::nullopt;
    if (!(startFrame.size.width > 0) || !(startFrame.size.height > 0))
        return std::nullopt;
    if (!(restoredSize.width > 0) || !(restoredSize.height > 0))
        return std::nullopt;
    if (!finite(duration) || duration < 0)
        return std::nullopt;
    // Raising the duration here keeps the division in progress() away from zero, even for a
    // requested duration of 0.
    return WindowDragRestoreMotion(startFrame, grab, restoredSize, std::max(duration, minimumDuration));
}

WindowDragRestoreMotion::WindowDragRestoreMotion(const Rect &startFrame, Point grab, Size restoredSize, double duration)
    : m_startFrame(startFrame)
    , m_grab(grab)
    , m_restoredSize(restoredSize)
    , m_duration(duration)
{
}

WindowProxyMotionPose::Curve WindowDragRestoreMotion::curve() { return {0.2, 0.8, 0.2, 1.0}; }

Point WindowDragRestoreMotion::gripOrigin(Point pointer) const
{
    // With a start origin of (100, 10) and a grab at (150, 20) the offset is (50, 10), so a
    // pointer at (500, 300) gives the origin (450, 290).
    return {pointer.x - (m_grab.x - m_startFrame.origin.x), pointer.y - (m_grab.y - m_startFrame.origin.y)};
}

Rect WindowDragRestoreMotion::frame(Size size, Point pointer, Anchoring anchoring) const
{
    if (anchoring == Anchoring::grip)
        return {gripOrigin(pointer), size};

    const double startWidth = m_startFrame.width();
    // The horizontal grip is kept as a fraction, so the pointer stays within the new width:
    // grabbed 600 points into a width of 800, fx is 0.75, and a width of 400 puts the left edge
    // 300 points left of the pointer.
    double fx = startWidth > 0 ? (m_grab.x - m_startFrame.minX()) / startWidth : 0.5;
    fx = finite(fx) ? clamp01(fx) : 0.5;
    double dy = m_grab.y - m_startFrame.minY();
    // The vertical grip is kept in points, since a fraction would move the pointer off the spot it
    // took near the top. It is capped at the new height, so the pointer never falls below the
    // frame.
    dy = finite(dy) ? (dy <= 0 ? 0 : std::min(dy, size.height)) : 0;
    return {pointer.x - fx * size.width, pointer.y - dy, size.width, size.height};
}

Rect WindowDragRestoreMotion::startFrame(Point pointer) const { return {gripOrigin(pointer), m_startFrame.size}; }

Rect WindowDragRestoreMotion::coverFrame(double progress, Point pointer, Anchoring anchoring) const
{
    // Both ends are placed for the same current pointer, so the blend follows the pointer at any
    // progress, not only at its ends.
    const Rect a = startFrame(pointer);
    const Rect b = frame(m_restoredSize, pointer, anchoring);
    const double p = clamp01(progress);
    return {a.minX() + (b.minX() - a.minX()) * p, a.minY() + (b.minY() - a.minY()) * p,
            a.width() + (b.width() - a.width()) * p, a.height() + (b.height() - a.height()) * p};
}

WindowDragRestoreMotion::Anchoring WindowDragRestoreMotion::anchoring(const Rect &observed, Point pointer) const
{
    // Uses the observed size rather than the restored one, so a window that took another size is
    // still compared by its origin alone.
    const Point byPointer = frame(observed.size, pointer, Anchoring::pointer).origin;
    const Point byGrip = gripOrigin(pointer);
    const double pointerDistance = std::hypot(observed.origin.x - byPointer.x, observed.origin.y - byPointer.y);
    const double gripDistance = std::hypot(observed.origin.x - byGrip.x, observed.origin.y - byGrip.y);
    return pointerDistance > gripDistance ? Anchoring::grip : Anchoring::pointer;
}

double WindowDragRestoreMotion::progress(double elapsed) const
{
    if (!finite(elapsed) || !(elapsed > 0))
        return 0;
    // The quotient is capped at 1, so the curve is not asked for values past its end once the
    // duration has run out.
    return curve().progress(std::min(elapsed / m_duration, 1.0));
}

bool WindowDragRestoreMotion::growsAfterMotion() const
{
    // One larger side is enough: 800 x 300 restored to 400 x 600 grows.
    return m_restoredSize.width > m_startFrame.size.width || m_restoredSize.height > m_startFrame.size.height;
}

Size WindowDragRestoreMotion::coveredSize() const
{
    // Taken side by side, so the result may match neither size: 800 x 300 and 400 x 600 give 400 x
    // 300.
    return {std::min(m_startFrame.size.width, m_restoredSize.width),
            std::min(m_startFrame.size.height, m_restoredSize.height)};
}

double WindowDragRestoreMotion::revealProgress() const { return growsAfterMotion() ? 1.0 : 0.985; }

QString toString(WindowDragRestoreMotion::Anchoring anchoring)
{
    return anchoring == WindowDragRestoreMotion::Anchoring::grip ? QStringLiteral("grip") : QStringLiteral("pointer");
}

Point WindowDragPointerPrediction::predict(Point pointer, double time, double presentedAt)
{
    constexpr double shortestGap = 0.001;
    constexpr double longestGap = 0.1;
    constexpr double longestLead = 0.05;
    constexpr double longestOffset = 40;

    Point result = pointer;
    if (!last) {
        velocity = {};
    } else {
        const double dt = time - last->time;
        // A tiny gap would blow up the quotient and a long one would average over a pause. Both
        // bounds are exclusive, and outside them the pointer is returned as it is.
        if (dt > shortestGap && dt < longestGap) {
            const MotionVector instantaneous{(pointer.x - last->point.x) / dt, (pointer.y - last->point.y) / dt};
            // Moves halfway to the new reading each time, which damps jitter: from rest, a steady
            // 1000 points per second reads as 500, 750, then 875.
            velocity = {velocity.dx + (instantaneous.dx - velocity.dx) * 0.5,
                        velocity.dy + (instantaneous.dy - velocity.dy) * 0.5};
            const double lead = presentedAt > time ? std::min(presentedAt - time, longestLead) : 0;
            Point offset{velocity.dx * lead, velocity.dy * lead};
            const double length = std::hypot(offset.x, offset.y);
            // Shortens the offset but keeps its direction: 1200 points per second over the longest
            // lead of 0.05 s would be 60 points and becomes 40.
            if (length > longestOffset)
                offset = {offset.x / length * longestOffset, offset.y / length * longestOffset};
            result = {pointer.x + offset.x, pointer.y + offset.y};
        } else {
            // A pause or a jump in time: the old velocity says nothing about the next frame.
            velocity = {};
        }
    }
    // Stores the measured pointer, not the prediction, which would otherwise feed back into the
    // next velocity. It is stored after a rejected gap too, so that measuring can resume with the
    // next sample.
    last = Sampled{pointer, time};
    return result;
}

} // namespace Vorazar
