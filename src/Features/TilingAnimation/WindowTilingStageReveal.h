#pragma once

namespace Vorazar {

class Layer;

// Whether a tiling stage was revealed for good, and the reveal's hold on the stage's root
// layer. The fade runs under "reveal".
struct WindowTilingStageReveal {
    static constexpr const char *animationKey = "reveal";

    bool isRetired = false;

    // Stops a reveal: a fade in progress is undone (fully shown), an ended one stays as it
    // shows; a retired stage stays at 0.
    void freeze(Layer &layer, double mediaTime) const;
    // 0 once retired; else the presentation opacity when there is one, else the model's.
    float retargetOpacity(const float *presentation, float model) const;
    // Gone at once, for good.
    void retireWithoutFade(Layer &layer);

    bool operator==(const WindowTilingStageReveal &) const = default;
};

} // namespace Vorazar
