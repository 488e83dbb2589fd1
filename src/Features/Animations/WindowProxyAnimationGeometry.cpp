/*
 * Computes the geometry of a stage laid over one display, for a window that moves from a start to
 * a target frame. make() validates the inputs and fixes the stage; the other members measure later
 * frames against what it stored. Frames arrive mostly in accessibility coordinates, are padded and
 * clipped there, then flipped to Cocoa coordinates and shifted by the stage's origin. Where a
 * frame cannot be covered, the coverage and retarget methods mostly give no answer instead of a
 * partial one, so callers must handle an absent result.
 */
#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"

#include <cmath>

namespace Vorazar {

namespace {

// Infinity would pass the comparison alone, so finiteness is tested as well.
bool isValidPadding(double padding) { return std::isfinite(padding) && padding >= 0; }

// Grown by the padding on every side and clipped to the display; absent when nothing usable is
// left. The padding is validated once, when the stage is built.
std::optional<Rect> paddedAndClipped(const Rect &frame, double padding, const Rect &displayFrame)
{
    const Rect clipped = frame.insetBy(-padding, -padding).intersection(displayFrame);
    if (!WindowProxyAnimationGeometry::isUsable(clipped))
        return std::nullopt;
    return clipped;
}

Rect withOrigin(const Rect &originFrom, const Rect &sizeFrom)
{
    return {originFrom.minX(), originFrom.minY(), sizeFrom.width(), sizeFrom.height()};
}

// Start, target, then the position-first (target origin, start size) and size-first (start
// origin, target size) frames the real window passes through while it is committed.
QList<Rect> motionFrames(const Rect &start, const Rect &target)
{
    return {start, target, withOrigin(target, start), withOrigin(start, target)};
}

// Each frame padded and clipped, keeping the usable ones in order.
QList<Rect> paddedAndClippedFrames(const QList<Rect> &frames, double padding, const Rect &displayFrame)
{
    QList<Rect> result;
    for (const Rect &frame : frames) {
        if (const auto clipped = paddedAndClipped(frame, padding, displayFrame))
            result.append(*clipped);
    }
    return result;
}

// Flips first, then shifts, since the stage's origin is itself in Cocoa coordinates. With a
// primary height of 1000 and a display at (1600, 0) sized 1200x800, the stage starts at (1600,
// 200); a frame at (1700, 100) sized 400x300 flips to (1700, 600) and lands at (100, 400) in the
// stage.
Rect stageLocalCocoaFrame(const Rect &frameAccessibility, const Rect &stageFrameCocoa, double primaryDisplayHeight)
{
    return WindowProxyAnimationGeometry::cocoaRect(frameAccessibility, primaryDisplayHeight)
        .offsetBy(-stageFrameCocoa.minX(), -stageFrameCocoa.minY());
}

} // namespace

std::optional<WindowProxyAnimationGeometry> WindowProxyAnimationGeometry::make(const Rect &start, const Rect &target,
                                                                               const Rect &display,
                                                                               double primaryDisplayHeight,
                                                                               double backdropPadding)
{
    if (!isUsable(start) || !isUsable(target) || !isUsable(display))
        return std::nullopt;
    if (!std::isfinite(primaryDisplayHeight) || !(primaryDisplayHeight > 0) || !isValidPadding(backdropPadding))
        return std::nullopt;
    // The start may stick out of the display as long as it meets it; the target must lie wholly on
    // it.
    if (!display.intersects(start) || !display.contains(target))
        return std::nullopt;

    const auto targetCover = paddedAndClipped(target, backdropPadding, display);
    if (!targetCover)
        return std::nullopt;
    const QList<Rect> masks = paddedAndClippedFrames(motionFrames(start, target), backdropPadding, display);
    // Unusable masks were dropped, so fewer than four means that some motion frame has nothing on
    // the display. A start at x -500 that is 600 wide still meets a display beginning at 0, but
    // with a target width of 300 its size-first frame ends at -200, and a padding of 20 does not
    // bring it back.
    if (masks.size() < 4)
        return std::nullopt;
    const Rect stageFrame = cocoaRect(display, primaryDisplayHeight);
    if (!isUsable(stageFrame))
        return std::nullopt;

    const auto inStage = [&](const Rect &frame) {
        return stageLocalCocoaFrame(frame, stageFrame, primaryDisplayHeight);
    };

    WindowProxyAnimationGeometry geometry;
    geometry.m_displayFrameAccessibility = display;
    geometry.m_stageFrameCocoa = stageFrame;
    geometry.m_backdropFrameAccessibility = display;
    // The same display moved to its own origin, so the source rectangle starts at (0, 0) whatever
    // the display's place among the others.
    geometry.m_backdropSourceRect = display.offsetBy(-display.minX(), -display.minY());
    geometry.m_backdropFrameInStage = inStage(display);
    geometry.m_targetShadowCoverFrameInStage = inStage(*targetCover);
    for (const Rect &mask : masks)
        geometry.m_handoffBackdropMaskFramesInStage.append(inStage(mask));
    // Neither frame is padded or clipped: a start that sticks out of the display sticks out of the
    // stage too.
    geometry.m_startFrameInStage = inStage(start);
    geometry.m_targetFrameInStage = inStage(target);

    Rect motion = Rect::null();
    for (const Rect &frame : motionFrames(start, target))
        motion = motion.united(frame);
    // One box around all four motion frames, padded and clipped. From (100, 100) sized 400x300 to
    // (600, 100) sized 800x600, the union runs from 100 to 1400 across and 100 to 700 down; a
    // padding of 20 widens that to 80 to 1420 and 80 to 720, if the display has the room.
    const Rect shield =
        cocoaRect(motion.insetBy(-backdropPadding, -backdropPadding).intersection(display), primaryDisplayHeight);
    // The stage frame was checked above, so the stored shield is usable either way.
    geometry.m_inputShieldFrameCocoa = isUsable(shield) ? shield : stageFrame;

    geometry.m_primaryDisplayHeight = primaryDisplayHeight;
    geometry.m_backdropPadding = backdropPadding;
    return geometry;
}

Rect WindowProxyAnimationGeometry::stageLocalFrame(const Rect &frameAccessibility) const
{
    return stageLocalCocoaFrame(frameAccessibility, m_stageFrameCocoa, m_primaryDisplayHeight);
}

// Undoes stageLocalFrame() in reverse order: the shift first, then the flip. The result is checked
// again because the arithmetic can turn finite input into something unusable.
std::optional<Rect> WindowProxyAnimationGeometry::accessibilityFrame(const Rect &frameInStage) const
{
    if (!isUsable(frameInStage))
        return std::nullopt;
    const Rect accessibility = accessibilityRect(globalCocoaFrame(frameInStage), m_primaryDisplayHeight);
    if (!isUsable(accessibility))
        return std::nullopt;
    return accessibility;
}

Rect WindowProxyAnimationGeometry::globalCocoaFrame(const Rect &stageLocalFrame) const
{
    return stageLocalFrame.offsetBy(m_stageFrameCocoa.minX(), m_stageFrameCocoa.minY());
}

// Demands that the whole frame lies on the display; intersectingStageLocalFrame() settles for an
// overlap.
std::optional<Rect> WindowProxyAnimationGeometry::coveredStageLocalFrame(const Rect &frameAccessibility) const
{
    if (!isUsable(frameAccessibility) || !m_backdropFrameAccessibility.contains(frameAccessibility))
        return std::nullopt;
    return stageLocalFrame(frameAccessibility);
}

std::optional<Rect> WindowProxyAnimationGeometry::intersectingStageLocalFrame(const Rect &frameAccessibility) const
{
    if (!isUsable(frameAccessibility) || !m_backdropFrameAccessibility.intersects(frameAccessibility))
        return std::nullopt;
    // The whole frame, not only its overlap with the display.
    return stageLocalFrame(frameAccessibility);
}

std::optional<Rect> WindowProxyAnimationGeometry::coveredShadowStageLocalFrame(const Rect &frameAccessibility) const
{
    // An infinite frame would be clipped to something usable; it is no frame to cover.
    if (!isUsable(frameAccessibility))
        return std::nullopt;
    // Clipping comes before the containment test, so a frame that sticks out of the display is
    // covered for the part that shows. make() sets the clipping frame and the backdrop frame to
    // the same display, and the two must stay equal for this to hold.
    const auto clipped = paddedAndClipped(frameAccessibility, m_backdropPadding, m_displayFrameAccessibility);
    if (!clipped)
        return std::nullopt;
    return coveredStageLocalFrame(*clipped);
}

// Keeps two outcomes apart: an empty list means that no commit frame needs a cover on this
// display, an absent one that a frame is malformed or cannot be covered.
std::optional<QList<Rect>> WindowProxyAnimationGeometry::requiredCommitCoverage(const Rect &from, const Rect &to,
                                                                                WindowFrameWriteOrder order) const
{
    QList<Rect> required;
    for (const Rect &frame : WindowAnimationCommitFrames::frames(from, to, order)) {
        if (!std::isfinite(frame.minX()) || !std::isfinite(frame.minY()) || !std::isfinite(frame.width())
            || !std::isfinite(frame.height()) || !(frame.width() > 0) || !(frame.height() > 0))
            return std::nullopt;
        // Even with its padding the frame does not reach this display, so it needs no cover here
        // and must not fail the rest.
        if (!frame.insetBy(-m_backdropPadding, -m_backdropPadding).intersects(m_displayFrameAccessibility))
            continue;
        const auto covered = coveredShadowStageLocalFrame(frame);
        if (!covered)
            return std::nullopt;
        required.append(*covered);
    }
    return required;
}

// Takes a frame already in Cocoa coordinates, so it is only shifted, not flipped. The result is
// not checked: a screen away from the stage leaves no usable frame.
Rect WindowProxyAnimationGeometry::backdropFrame(const Rect &screenFrameCocoa) const
{
    return screenFrameCocoa.offsetBy(-m_stageFrameCocoa.minX(), -m_stageFrameCocoa.minY())
        .intersection(m_backdropFrameInStage);
}

std::optional<WindowProxyRetargetGeometry>
WindowProxyAnimationGeometry::retargetGeometry(const Rect &from, const Rect &underlyingFrame, const Rect &to) const
{
    return retargetGeometry(from, underlyingFrame, to, false);
}

std::optional<WindowProxyRetargetGeometry>
WindowProxyAnimationGeometry::retargetRestorationGeometry(const Rect &from, const Rect &underlyingFrame,
                                                          const Rect &to) const
{
    // Only the rule for the target differs: a restoration may end on a frame that is partly off
    // the display.
    return retargetGeometry(from, underlyingFrame, to, true);
}

// Serves both public variants. The intermediates are built from the real window's frame, not from
// `from`, because the window being written may stand elsewhere than the picture shown.
std::optional<WindowProxyRetargetGeometry>
WindowProxyAnimationGeometry::retargetGeometry(const Rect &from, const Rect &underlyingFrame, const Rect &to,
                                               bool allowsClippedRestorationTarget) const
{
    // The intermediates take the real window's origin and size: a degenerate one would still
    // pad to something usable.
    if (!isUsable(underlyingFrame))
        return std::nullopt;
    // The order matters: the padded target is picked by its index below.
    const QList<Rect> padded =
        paddedAndClippedFrames({from, to, withOrigin(to, underlyingFrame), withOrigin(underlyingFrame, to)},
                               m_backdropPadding, m_displayFrameAccessibility);
    QList<Rect> handoff;
    for (const Rect &frame : padded) {
        if (const auto covered = coveredStageLocalFrame(frame))
            handoff.append(*covered);
    }
    const auto target = allowsClippedRestorationTarget ? intersectingStageLocalFrame(to) : coveredStageLocalFrame(to);
    const auto start = intersectingStageLocalFrame(from);
    // A dropped frame would shift the ones after it, so index 1 is the target's cover only while
    // all four are there. This check must stay ahead of the indexing.
    if (handoff.size() != 4 || !start || !target)
        return std::nullopt;
    return WindowProxyRetargetGeometry{*start, *target, handoff[1], handoff};
}

// Treats the underlying frame and each pending commit frame in turn as the place the real window
// may be, and adds the covers a retarget from there needs to those already pending. One place that
// cannot be covered voids the whole answer.
std::optional<QList<Rect>>
WindowProxyAnimationGeometry::retargetInputCoverage(const Rect &from, const Rect &underlyingFrame, const Rect &to,
                                                    const QList<Rect> &pendingCommitFramesAccessibility,
                                                    const QList<Rect> &pendingCommitCoverageInStage) const
{
    QList<Rect> result = pendingCommitCoverageInStage;
    QList<Rect> frames{underlyingFrame};
    frames.append(pendingCommitFramesAccessibility);
    for (const Rect &frame : std::as_const(frames)) {
        const auto cover = coveredShadowStageLocalFrame(frame);
        if (!cover)
            return std::nullopt;
        const auto geometry = retargetGeometry(from, frame, to);
        if (!geometry)
            return std::nullopt;
        // Five frames per place: its own cover and the four handoff frames. With one pending
        // commit frame the loop offers ten in all.
        QList<Rect> adding{*cover};
        adding.append(geometry->handoffBackdropFramesInStage);
        result = WindowProxyBackdropCoverage::retaining(std::move(result), adding);
    }
    return result;
}

std::optional<QList<Rect>> WindowProxyAnimationGeometry::preparationCommitInputCoverage(const Rect &from,
                                                                                        const Rect &accessibilitySource,
                                                                                        const Rect &windowServerSource,
                                                                                        const Rect &to) const
{
    // The window server's frame goes in as the only pending commit frame, so both accounts of
    // where the source stands are covered; there is no earlier coverage to keep.
    return retargetInputCoverage(from, accessibilitySource, to, {windowServerSource}, {});
}

std::optional<QList<Rect>>
WindowProxyAnimationGeometry::retargetReservationBackdropFrames(const Rect &presentationFrameAccessibility,
                                                                const Rect &underlyingFrameAccessibility) const
{
    const auto presentation = coveredShadowStageLocalFrame(presentationFrameAccessibility);
    const auto underlying = coveredShadowStageLocalFrame(underlyingFrameAccessibility);
    // Both covers are required, and callers get them in a fixed order: presentation, then
    // underlying.
    if (!presentation || !underlying)
        return std::nullopt;
    return QList<Rect>{*presentation, *underlying};
}

QList<Rect> WindowProxyAnimationGeometry::sourceRebuildBackdropFrames(const Rect &observedSource) const
{
    // Only the stage-local forms are stored, so start and target are converted back before the
    // commit frames are worked out from them.
    const auto start = accessibilityFrame(m_startFrameInStage);
    const auto target = accessibilityFrame(m_targetFrameInStage);
    if (!start || !target)
        return {};
    QList<Rect> result;
    for (const Rect &frame : WindowAnimationCommitSourcePolicy::coverageFrames(observedSource, {*start}, *target)) {
        // A frame without a usable cover is left out here and the rest are kept, unlike in
        // requiredCommitCoverage(); an empty list can therefore also mean failure.
        if (const auto covered = coveredShadowStageLocalFrame(frame))
            result.append(*covered);
    }
    return result;
}

// The precondition behind most methods here. Comparing the extents with zero rejects a
// not-a-number size but says nothing about the origin, so every component is tested for being
// finite.
bool WindowProxyAnimationGeometry::isUsable(const Rect &rect)
{
    if (rect.isNull() || rect.isInfinite())
        return false;
    if (!std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return false;
    return rect.width() > 0 && rect.height() > 0;
}

// Origin and size are compared separately, so far edges may differ by twice the tolerance: with 1,
// an x and a width each larger by 1 still match although the right edge is off by 2. Unusable
// frames match nothing, not even themselves.
bool WindowProxyAnimationGeometry::framesApproximatelyMatch(const Rect &a, const Rect &b, double tolerance)
{
    if (!isUsable(a) || !isUsable(b) || !std::isfinite(tolerance) || !(tolerance >= 0))
        return false;
    // A not-a-number difference fails every comparison.
    return std::abs(a.minX() - b.minX()) <= tolerance && std::abs(a.minY() - b.minY()) <= tolerance
        && std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

// Flips the vertical axis about the primary display's height, which applies to frames on every
// display. The new y is measured to the frame's bottom edge: with a height of 1000, a frame at y
// 100 and 300 tall gets 1000 - 400 = 600. A null frame stays null instead of being turned into
// coordinates.
Rect WindowProxyAnimationGeometry::cocoaRect(const Rect &accessibilityRect, double primaryDisplayHeight)
{
    if (accessibilityRect.isNull())
        return Rect::null();
    return {accessibilityRect.minX(), primaryDisplayHeight - accessibilityRect.maxY(), accessibilityRect.width(),
            accessibilityRect.height()};
}

// The same formula is its own inverse: y 600 and 300 tall gives 1000 - 900 = 100 again. Both
// directions must use the same primary height.
Rect WindowProxyAnimationGeometry::accessibilityRect(const Rect &cocoaRect, double primaryDisplayHeight)
{
    if (cocoaRect.isNull())
        return Rect::null();
    return {cocoaRect.minX(), primaryDisplayHeight - cocoaRect.maxY(), cocoaRect.width(), cocoaRect.height()};
}

} // namespace Vorazar
