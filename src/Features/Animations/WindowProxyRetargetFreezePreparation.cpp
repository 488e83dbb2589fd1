/*
 * Gathers the frames needed to freeze a running proxy, giving either a complete set or nothing.
 * Each result is checked before the next reader runs.
 */
#include "Features/Animations/WindowProxyRetargetFreezePreparation.h"

namespace Vorazar {

std::optional<WindowProxyRetargetFreezePreparation> WindowProxyRetargetFreezePreparation::prepare(
    const std::function<std::optional<Rect>()> &readUnderlyingFrame,
    const std::function<std::optional<Presentation>()> &readPresentation,
    const std::function<std::optional<QList<Rect>>(const Rect &, const Rect &)> &makeBackdropFrames)
{
    const auto underlying = readUnderlyingFrame();
    if (!underlying)
        return std::nullopt;
    const auto presentation = readPresentation();
    if (!presentation)
        return std::nullopt;
    // The content frame is passed rather than the layer frame, because it shares accessibility
    // space with the underlying frame.
    auto backdropFrames = makeBackdropFrames(presentation->contentFrame, *underlying);
    if (!backdropFrames)
        return std::nullopt;
    return WindowProxyRetargetFreezePreparation{*underlying, *presentation, std::move(*backdropFrames)};
}

} // namespace Vorazar
