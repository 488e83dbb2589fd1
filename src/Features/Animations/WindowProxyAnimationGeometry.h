#pragma once

#include "Features/Animations/WindowFrameWriteOrder.h"
#include "Features/Animations/WindowProxyAnimationPixelSize.h"
#include "Features/Animations/WindowProxyRetargetGeometry.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// The layout of one proxy stage: an overlay panel covering exactly one display, in which a
// captured image of the window moves from its start to its target frame while the real window
// is moved underneath. Frames are points in one of three spaces: accessibility (origin top left
// of the primary display, y down), Cocoa (origin bottom left, y up) and stage-local (Cocoa
// orientation, origin at the stage display's bottom left). Names carry the space; parameters
// without one are accessibility frames, results without one are stage-local.
//
// Immutable once built; every operation is pure. Invalid input gives an absent result, an empty
// list or false, never an error.
class WindowProxyAnimationGeometry {
public:
    // Absent unless both frames and the display are usable, the primary display height is finite
    // and positive, the padding finite and not negative, the start frame meets the display and
    // the target lies wholly inside it.
    static std::optional<WindowProxyAnimationGeometry> make(const Rect &startFrameAccessibility,
                                                            const Rect &targetFrameAccessibility,
                                                            const Rect &displayFrameAccessibility,
                                                            double primaryDisplayHeight, double backdropPadding);

    const Rect &displayFrameAccessibility() const { return m_displayFrameAccessibility; }
    const Rect &stageFrameCocoa() const { return m_stageFrameCocoa; }
    // Always the whole display.
    const Rect &backdropFrameAccessibility() const { return m_backdropFrameAccessibility; }
    // The display relative to its own top-left corner: the part of a display capture to use.
    const Rect &backdropSourceRect() const { return m_backdropSourceRect; }
    const Rect &backdropFrameInStage() const { return m_backdropFrameInStage; }
    // The padded target: kept covered so the window's shadow does not show early.
    const Rect &targetShadowCoverFrameInStage() const { return m_targetShadowCoverFrameInStage; }
    // Start, target, position-first and size-first frames, each padded and clipped.
    const QList<Rect> &handoffBackdropMaskFramesInStage() const { return m_handoffBackdropMaskFramesInStage; }
    const Rect &startFrameInStage() const { return m_startFrameInStage; }
    const Rect &targetFrameInStage() const { return m_targetFrameInStage; }
    // The padded motion area clipped to the display, else the whole stage.
    const Rect &inputShieldFrameCocoa() const { return m_inputShieldFrameCocoa; }
    double primaryDisplayHeight() const { return m_primaryDisplayHeight; }
    double backdropPadding() const { return m_backdropPadding; }

    bool operator==(const WindowProxyAnimationGeometry &) const = default;

    std::optional<Rect> accessibilityFrame(const Rect &stageLocalCocoaFrame) const;
    Rect globalCocoaFrame(const Rect &stageLocalFrame) const;
    // The stage-local frame of a frame lying wholly inside the backdrop area.
    std::optional<Rect> coveredStageLocalFrame(const Rect &frameAccessibility) const;
    // The frame grown by the padding and clipped to the display, in stage-local space.
    std::optional<Rect> coveredShadowStageLocalFrame(const Rect &frameAccessibility) const;
    // The stage-local frames one commit of the window (source, intermediate, target) needs covered
    // on this display; a frame that misses the display, padding included, needs nothing. None
    // when a frame is not finite, has no area or needs cover outside the backdrop.
    std::optional<QList<Rect>> requiredCommitCoverage(const Rect &from, const Rect &to,
                                                      WindowFrameWriteOrder order) const;
    // A screen frame (global Cocoa) in stage-local space, clipped to the backdrop; may be null.
    Rect backdropFrame(const Rect &screenFrameCocoa) const;

    // The proxy at `from` redirected to `to` while the real window is at `underlyingFrame`.
    // The ordinary variant needs the whole target on this display; the restoration variant
    // accepts a target that merely meets it.
    std::optional<WindowProxyRetargetGeometry> retargetGeometry(const Rect &from, const Rect &underlyingFrame,
                                                                const Rect &to) const;
    std::optional<WindowProxyRetargetGeometry>
    retargetRestorationGeometry(const Rect &from, const Rect &underlyingFrame, const Rect &to) const;

    // What the input shield must cover while a running proxy is redirected: the given coverage
    // plus, for the real window's frame and each pending commit frame, its padded frame and the
    // hand-off frames of a retarget from there.
    std::optional<QList<Rect>> retargetInputCoverage(const Rect &from, const Rect &underlyingFrame, const Rect &to,
                                                     const QList<Rect> &pendingCommitFramesAccessibility,
                                                     const QList<Rect> &pendingCommitCoverageInStage) const;
    // The same for a prepared proxy whose two observations of the source frame differ.
    std::optional<QList<Rect>> preparationCommitInputCoverage(const Rect &from, const Rect &accessibilitySource,
                                                              const Rect &windowServerSource, const Rect &to) const;
    // Masks kept while a frozen proxy waits for a new target: the padded proxy and window frames.
    std::optional<QList<Rect>> retargetReservationBackdropFrames(const Rect &presentationFrameAccessibility,
                                                                 const Rect &underlyingFrameAccessibility) const;
    // Masks when the stage is rebuilt from an observed source frame; never absent, maybe empty.
    QList<Rect> sourceRebuildBackdropFrames(const Rect &observedSource) const;

    // Not null, not infinite, every component finite, positive width and height.
    static bool isUsable(const Rect &rect);

    // Both frames usable, the tolerance finite and not negative, and min x, min y, width and
    // height each within the tolerance.
    static bool framesApproximatelyMatch(const Rect &a, const Rect &b, double tolerance);

    // The primary display height links the two global spaces; the formula is its own inverse:
    // (minX, H - maxY, width, height) of the standardized rectangle.
    static Rect cocoaRect(const Rect &accessibilityRect, double primaryDisplayHeight);
    static Rect accessibilityRect(const Rect &cocoaRect, double primaryDisplayHeight);

    // The pixels to capture for a point size: the ceiling of each side at the scale, both shrunk
    // by one factor and floored when over the maximum, never below 1. Absent for an unusable size
    // or scale, a maximum not above 0 or a side beyond 2^63. (WindowProxyAnimationPixelSize.cpp)
    static std::optional<WindowProxyAnimationPixelSize> pixelSize(Size pointSize, double scale,
                                                                  std::optional<std::int64_t> maximumPixelCount);

private:
    WindowProxyAnimationGeometry() = default;

    std::optional<Rect> intersectingStageLocalFrame(const Rect &frameAccessibility) const;
    std::optional<WindowProxyRetargetGeometry> retargetGeometry(const Rect &from, const Rect &underlyingFrame,
                                                                const Rect &to,
                                                                bool allowsClippedRestorationTarget) const;
    Rect stageLocalFrame(const Rect &frameAccessibility) const;

    Rect m_displayFrameAccessibility;
    Rect m_stageFrameCocoa;
    Rect m_backdropFrameAccessibility;
    Rect m_backdropSourceRect;
    Rect m_backdropFrameInStage;
    Rect m_targetShadowCoverFrameInStage;
    QList<Rect> m_handoffBackdropMaskFramesInStage;
    Rect m_startFrameInStage;
    Rect m_targetFrameInStage;
    Rect m_inputShieldFrameCocoa;
    double m_primaryDisplayHeight = 0;
    double m_backdropPadding = 0;
};

} // namespace Vorazar
