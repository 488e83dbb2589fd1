#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <functional>
#include <optional>

namespace Vorazar {

// What freezing a running proxy for a retarget needs, gathered before anything is changed.
struct WindowProxyRetargetFreezePreparation {
    struct Presentation {
        Rect layerFrame; // where the proxy layer is frozen, stage-local Cocoa space
        Rect contentFrame; // the window content it then shows, accessibility space

        bool operator==(const Presentation &) const = default;
    };

    Rect underlyingFrame; // the real window's listed frame, accessibility space
    Presentation presentation;
    QList<Rect> backdropFrames; // stage-local

    bool operator==(const WindowProxyRetargetFreezePreparation &) const = default;

    // Reads the underlying frame, then the presentation, then the backdrop frames for the two;
    // stops at the first that gives nothing, so no later reader runs after a failed one.
    static std::optional<WindowProxyRetargetFreezePreparation>
    prepare(const std::function<std::optional<Rect>()> &readUnderlyingFrame,
            const std::function<std::optional<Presentation>()> &readPresentation,
            const std::function<std::optional<QList<Rect>>(const Rect &presentationFrame, const Rect &underlyingFrame)>
                &makeBackdropFrames);
};

} // namespace Vorazar
