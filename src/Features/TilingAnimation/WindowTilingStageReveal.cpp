/*
 * Settles the root layer's opacity when the reveal is frozen or retired, and reads it for a
 * retarget; isRetired overrides what the layer shows.
 */
#include "Features/TilingAnimation/WindowTilingStageReveal.h"

#include "Core/Overlays/Layer.h"

namespace Vorazar {

void WindowTilingStageReveal::freeze(Layer &layer, double mediaTime) const
{
    const QString key = QString::fromLatin1(animationKey);
    double opacity = 0;
    if (!isRetired) {
        if (layer.animation(key)) {
            opacity = 1;
        } else {
            const auto presentation = layer.presentation(mediaTime);
            opacity = presentation ? presentation->opacity : layer.model().opacity;
        }
    }
    // Both steps are needed: with the animation gone the layer shows its model value, which has to
    // be the opacity worked out above.
    layer.removeAnimation(key);
    layer.update([&](LayerProperties &p) { p.opacity = opacity; });
}

float WindowTilingStageReveal::retargetOpacity(const float *presentation, float model) const
{
    if (isRetired)
        return 0;
    return presentation ? *presentation : model;
}

void WindowTilingStageReveal::retireWithoutFade(Layer &layer)
{
    layer.removeAnimation(QString::fromLatin1(animationKey));
    layer.update([](LayerProperties &p) { p.opacity = 0; });
    isRetired = true;
}

} // namespace Vorazar
