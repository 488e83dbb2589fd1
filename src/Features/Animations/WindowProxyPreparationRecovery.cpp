#include "Features/Animations/WindowProxyPreparationRecovery.h"

namespace Vorazar {

double WindowProxyPreparationRecovery::sourceShadowPadding(const Rect &sourceFrame, const Rect &displayFrame)
{
    return displayFrame.contains(sourceFrame) ? shadowPadding : 0;
}

bool WindowProxyPreparationRecovery::shadowCanvasIsOnDisplay(const Rect &sourceFrame, const Rect &displayFrame,
                                                             double padding)
{
    const Rect canvas = sourceFrame.insetBy(-padding, -padding);
    return !canvas.isNull() && displayFrame.contains(canvas);
}

} // namespace Vorazar
