/*
 * Chooses between retrying, proceeding and failing when a capture does not fit, and works out the
 * shadow margin around a window. No state is kept, so each answer depends on the arguments alone.
 */
#include "Features/Animations/WindowProxyPreparationRecovery.h"

#include <cmath>

namespace Vorazar {

namespace {

// Infinity would pass the comparison with 0, so finiteness is tested as well.
bool isUsableSize(Size size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

} // namespace

WindowProxyPreparationRecovery::Decision
WindowProxyPreparationRecovery::decision(const Failure &failure, double remainingBudget,
                                         std::optional<Size> capturedContentSize, bool scalesToFit)
{
    // This kind carries null frames, so it is settled before the frame checks below.
    if (failure.kind == Failure::Kind::shadowMeasurementFailed)
        return std::isfinite(remainingBudget) && remainingBudget >= minimumRetryBudget ? Decision::retry
                                                                                       : Decision::fail;
    if (!failure.observed.hasFiniteArea() || !failure.requested.hasFiniteArea())
        return Decision::fail;
    const Size size = capturedContentSize.value_or(Size{failure.requested.width(), failure.requested.height()});
    if (!isUsableSize(size))
        return Decision::fail;
    if (scalesToFit)
        return Decision::proceed;
    // Only sizes are compared, not positions: for content 800 wide, an observed width of 804
    // passes and 805 fails, while a smaller window passes.
    if (failure.observed.width() <= size.width + sourceSizeTolerance
        && failure.observed.height() <= size.height + sourceSizeTolerance)
        return Decision::proceed;
    return Decision::fail;
}

double WindowProxyPreparationRecovery::sourceShadowPadding(const Rect &sourceFrame, const Rect &displayFrame)
{
    return displayFrame.contains(sourceFrame) ? shadowPadding : 0;
}

bool WindowProxyPreparationRecovery::shadowCanvasIsOnDisplay(const Rect &sourceFrame, const Rect &displayFrame,
                                                             double padding)
{
    // A negative inset grows the frame: with padding 64, a width of 100 becomes 228.
    const Rect canvas = sourceFrame.insetBy(-padding, -padding);
    return !canvas.isNull() && displayFrame.contains(canvas);
}

} // namespace Vorazar
