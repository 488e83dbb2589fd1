/*
 * Works out which displays an animated move can touch, and checks later whether displays captured
 * earlier still serve a move. The motion area unites the start, the target and the two frames in
 * which only the position or only the size has changed. Grown by the padding, it decides both
 * which displays get a stage in make() and which displays covers() examines, so the two have to go
 * on sharing motionArea(). retargetDisplayIDs() starts from one display's frame instead and needs
 * no built coverage.
 */
#include "Features/Animations/WindowProxyDisplayCoverage.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Infinity would pass the comparison with 0, hence the finite test. A negative padding would
// shrink the areas that insetBy(-padding, -padding) is there to grow.
bool isValidPadding(double padding) { return std::isfinite(padding) && padding >= 0; }

// Start, target, position-first (target origin, start size) and size-first (start origin,
// target size), united in that order.
Rect motionArea(const Rect &start, const Rect &target)
{
    // The intermediates can reach further than both end frames. Moving from (0, 0) sized 400 by
    // 300 to (300, 200) sized 100 by 100, start and target together end at (400, 300), but the
    // start size at the target origin ends at (700, 500).
    const Rect positionFirst{target.minX(), target.minY(), start.width(), start.height()};
    const Rect sizeFirst{start.minX(), start.minY(), target.width(), target.height()};
    return start.united(target).united(positionFirst).united(sizeFirst);
}

} // namespace

std::optional<WindowProxyDisplayCoverage::Display> WindowProxyDisplayCoverage::display(const Rect &containingCenterOf,
                                                                                       const QList<Display> &in)
{
    const Point center = containingCenterOf.center();
    // The centre test runs over the whole list before any overlap counts, so a later display
    // holding the centre wins over an earlier one the frame merely touches.
    for (const Display &candidate : in) {
        if (candidate.frameAccessibility.contains(center))
            return candidate;
    }
    // Reached when the centre lies on no display, as in a gap between two. List order then
    // decides, not the size of the overlap.
    for (const Display &candidate : in) {
        if (candidate.frameAccessibility.intersects(containingCenterOf))
            return candidate;
    }
    return std::nullopt;
}

std::optional<WindowProxyDisplayCoverage> WindowProxyDisplayCoverage::make(const Rect &start, const Rect &target,
                                                                           const QList<Display> &displays,
                                                                           double primaryDisplayHeight,
                                                                           double backdropPadding)
{
    if (!start.hasFiniteArea() || !target.hasFiniteArea())
        return std::nullopt;
    if (!std::isfinite(primaryDisplayHeight) || !(primaryDisplayHeight > 0) || !isValidPadding(backdropPadding))
        return std::nullopt;
    // One bad display fails the whole list: a stage built from a partial list could leave a
    // reached display uncovered.
    if (displays.isEmpty())
        return std::nullopt;
    for (const Display &candidate : displays) {
        // The negated comparison also rejects a scale that is not a number, which a test for `<=
        // 0` would let through.
        if (!candidate.frameAccessibility.hasFiniteArea() || !(candidate.backingScale > 0))
            return std::nullopt;
    }

    // Looked up from the unpadded frames, so the padding has no say in which display counts as
    // source or target.
    const auto source = display(start, displays);
    const auto destination = display(target, displays);
    if (!source || !destination)
        return std::nullopt;

    // Built again because motionArea() returns only the union, while the stages and accessors need
    // each intermediate. The formulas must stay the same as there, or the exposed area may no
    // longer contain them.
    const Rect positionFirst{target.minX(), target.minY(), start.width(), start.height()};
    const Rect sizeFirst{start.minX(), start.minY(), target.width(), target.height()};
    const Rect exposed = motionArea(start, target);
    const Rect padded = exposed.insetBy(-backdropPadding, -backdropPadding);

    WindowProxyDisplayCoverage coverage;
    for (const Display &candidate : displays) {
        const Rect &frame = candidate.frameAccessibility;
        if (!frame.intersects(padded))
            continue;
        const Rect covered = padded.intersection(frame);
        // Meeting the padded area is not enough: without a usable overlap there would be no frame
        // for the input shield.
        if (!covered.hasFiniteArea())
            continue;
        Stage stage;
        stage.display = candidate;
        stage.coveredFrameAccessibility = covered;
        // The y axis runs the other way in Cocoa space, so both frames must be converted with the
        // same primary display height to stay aligned.
        stage.stageFrameCocoa = WindowProxyAnimationGeometry::cocoaRect(frame, primaryDisplayHeight);
        stage.inputShieldFrameCocoa = WindowProxyAnimationGeometry::cocoaRect(covered, primaryDisplayHeight);
        // Tested by overlap, so several stages can contain the source although one display is
        // recorded as its own. A display reached only through an intermediate or the padding has
        // both flags false.
        stage.containsSource = frame.intersects(start);
        stage.containsTarget = frame.intersects(target);
        for (const Rect &intermediate : {positionFirst, sizeFirst}) {
            const Rect clipped = intermediate.intersection(frame);
            if (clipped.hasFiniteArea())
                stage.intermediateFramesAccessibility.append(clipped);
        }
        stage.primaryDisplayHeight = primaryDisplayHeight;
        coverage.m_stages.append(stage);
    }
    if (coverage.m_stages.isEmpty())
        return std::nullopt;

    coverage.m_sourceDisplayID = source->displayID;
    coverage.m_targetDisplayID = destination->displayID;
    coverage.m_exposedFrameAccessibility = exposed;
    coverage.m_positionFirstFrameAccessibility = positionFirst;
    coverage.m_sizeFirstFrameAccessibility = sizeFirst;
    return coverage;
}

QList<std::uint32_t> WindowProxyDisplayCoverage::displayIDs() const
{
    QList<std::uint32_t> ids;
    for (const Stage &stage : m_stages)
        ids.append(stage.display.displayID);
    return ids;
}

QList<Rect> WindowProxyDisplayCoverage::displayFrames() const
{
    QList<Rect> frames;
    for (const Stage &stage : m_stages)
        frames.append(stage.display.frameAccessibility);
    return frames;
}

bool WindowProxyDisplayCoverage::covers(const Rect &source, const Rect &target, const QList<Rect> &among,
                                        double padding) const
{
    // Passes the full frames of the stage displays, not their covered parts, because the static
    // form compares whole displays.
    return covers(source, target, among, displayFrames(), padding);
}

bool WindowProxyDisplayCoverage::covers(const Rect &source, const Rect &target, const QList<Rect> &among,
                                        const QList<Rect> &capturedDisplayFrames, double padding)
{
    if (!source.hasFiniteArea() || !target.hasFiniteArea() || !isValidPadding(padding))
        return false;
    // A target straddling two displays fails even if both were captured. An empty `among` fails
    // here too; all_of below would accept it.
    if (std::none_of(among.cbegin(), among.cend(), [&](const Rect &frame) { return frame.contains(target); }))
        return false;
    const Rect padded = motionArea(source, target).insetBy(-padding, -padding);
    // Exact equality: a display that moved or changed size since the capture needs a new one.
    return std::all_of(among.cbegin(), among.cend(), [&](const Rect &frame) {
        // A display outside the padded area passes whether captured or not, so a change to an
        // unrelated screen does not end the coverage.
        return !frame.intersects(padded) || capturedDisplayFrames.contains(frame);
    });
}

QSet<std::uint32_t> WindowProxyDisplayCoverage::retargetDisplayIDs(std::uint32_t around, const QList<Display> &displays,
                                                                   double padding)
{
    if (!isValidPadding(padding))
        return {};
    const auto found = std::find_if(displays.cbegin(), displays.cend(),
                                    [&](const Display &candidate) { return candidate.displayID == around; });
    if (found == displays.cend() || !found->frameAccessibility.hasFiniteArea())
        return {};
    // With displays at x 0 to 1000 and 1010 to 2010 side by side, a padding of 20 around the first
    // reaches x 1020 and takes in the second; a padding of 5 stops at 1005 and does not.
    const Rect reach = found->frameAccessibility.insetBy(-padding, -padding);
    QSet<std::uint32_t> ids;
    for (const Display &candidate : displays) {
        if (candidate.frameAccessibility.intersects(reach))
            ids.insert(candidate.displayID);
    }
    return ids;
}

} // namespace Vorazar
