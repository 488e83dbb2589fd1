/*
 * Fades and resizes an overlay panel, either at once or through a keyed animation on its layer
 * host. Each effect has its own key, and the immediate paths remove the animation under that key
 * before setting the value, so it can't go on changing the panel afterwards.
 */
#include "Features/DockPreviews/DockPreviewAnimationDriving.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerTimingCurve.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {
const QString dockPreviewAlphaKey = QStringLiteral("alphaValue");
const QString dockPreviewFrameKey = QStringLiteral("frame");
} // namespace

void OverlayPanelAnimationDriver::fade(LayerHost &panel, double alpha, double duration,
                                       std::function<void()> completion)
{
    // The completion always waits for a later turn, never inside the animation's own callback.
    Scheduler &scheduler = m_scheduler;
    // The lambda holds a reference to the scheduler, which must therefore outlive a running fade.
    // The flag is ignored.
    auto finish = [&scheduler, completion = std::move(completion)](bool) {
        if (completion)
            scheduler.after(0, completion);
    };
    // Written as a negation so that NaN, like zero and negative durations, takes the immediate
    // path.
    if (!(duration > 0)) {
        panel.removePanelAnimation(dockPreviewAlphaKey);
        panel.panel().setAlphaValue(alpha);
        finish(true);
        return;
    }
    auto animation = LayerAnimation::basic(dockPreviewAlphaKey, panel.panel().alphaValue(), alpha, duration);
    // A target of exactly 0 eases in; other targets ease out.
    animation.timingFunction = alpha == 0 ? LayerTimingCurve::easeIn : LayerTimingCurve::easeOut;
    animation.delegate = std::move(finish);
    panel.animatePanel(std::move(animation), dockPreviewAlphaKey);
}

void OverlayPanelAnimationDriver::resize(LayerHost &panel, const Rect &frame, double duration)
{
    if (!(duration > 0)) {
        panel.removePanelAnimation(dockPreviewFrameKey);
        panel.panel().setFrame(frame, true);
        return;
    }
    auto animation = LayerAnimation::basic(dockPreviewFrameKey, panel.panel().frame(), frame, duration);
    animation.timingFunction = LayerTimingCurve::easeInOut;
    panel.animatePanel(std::move(animation), dockPreviewFrameKey);
}

} // namespace Vorazar
