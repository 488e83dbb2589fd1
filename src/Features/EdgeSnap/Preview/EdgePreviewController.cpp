/*
 * Drives the preview panel through its three states: first appearance, move to a new target, and
 * removal. show() passes the action to the model, which the view observes, and converts the frame
 * to Cocoa space; it then places and fades in a hidden panel or glides a visible one. With reduced
 * motion both changes are immediate.
 */
#include "Features/EdgeSnap/Preview/EdgePreviewController.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerTimingCurve.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/EdgeSnap/Preview/EdgePreviewView.h"
#include "Platform/DisplayLink.h"

namespace Vorazar {

namespace {

const QString frameKey = QStringLiteral("frame");
const QString alphaKey = QStringLiteral("alphaValue");
constexpr WindowProxyMotionPose::Curve glideCurve{0.16, 1.0, 0.3, 1.0};

} // namespace

EdgePreviewController::EdgePreviewController(Platform::OverlayWindows &windows, const Platform::Displays &displays,
                                             Scheduler &scheduler, std::function<bool()> shouldReduceMotion)
    : m_displays(displays)
    , m_shouldReduceMotion(std::move(shouldReduceMotion))
    , m_panel(OverlayPanelFactory::make(windows, false, OverlayWindowLevel::floating))
{
    // show() calls this function without testing it, so an empty one is replaced by a constant
    // answer.
    if (!m_shouldReduceMotion)
        m_shouldReduceMotion = [] { return false; };
    m_panel->setAnimationBehavior(OverlayAnimationBehavior::none);
    m_view = new EdgePreviewView(m_model, &scheduler, m_shouldReduceMotion);
    m_panel->setContentWidget(m_view);
    m_host = std::make_unique<LayerHost>(*m_panel, scheduler, Platform::DisplayLink::fallbackFramesPerSecond);
}

EdgePreviewController::~EdgePreviewController()
{
    // The host was built on the panel, so it goes first; the view is then detached while m_model,
    // which it refers to, still exists.
    m_host.reset();
    m_panel->setContentWidget(nullptr);
}

bool EdgePreviewController::isVisible() const { return m_panel->isVisible(); }

void EdgePreviewController::show(const Rect &accessibilityFrame, WindowAction action)
{
    // Each setAction notifies the view, so repeated calls for the same layout are filtered out
    // here.
    if (m_model.action() != action)
        m_model.setAction(action);
    const Rect frame = ScreenGeometry(m_displays).cocoaRect(accessibilityFrame);
    const bool reduceMotion = m_shouldReduceMotion();
    // This branch leaves the alpha alone, so a fade-in still under way is not restarted by a new
    // target.
    if (m_panel->isVisible()) {
        // A running glide already heads for its end.
        const LayerAnimation *glide = m_host->panelAnimation(frameKey);
        const Rect heading = glide ? std::get<Rect>(glide->toValue) : m_panel->frame();
        // Compares the destination, not the current position, so repeated calls with one target
        // during a glide do not restart it.
        if (heading == frame)
            return;
        if (reduceMotion) {
            m_host->removePanelAnimation(frameKey);
            m_panel->setFrame(frame, false);
            return;
        }
        auto move = LayerAnimation::basic(frameKey, m_panel->frame(), frame, glideDuration);
        move.timingFunction = glideCurve;
        m_host->animatePanel(std::move(move), frameKey);
        return;
    }
    m_panel->setFrame(frame, false);
    if (reduceMotion) {
        m_panel->setAlphaValue(1);
        m_panel->orderFrontRegardless();
        return;
    }
    // Made transparent before it is ordered in, so the panel does not flash at full strength ahead
    // of the fade.
    m_panel->setAlphaValue(0);
    m_panel->orderFrontRegardless();
    auto fade = LayerAnimation::basic(alphaKey, 0.0, 1.0, fadeInDuration);
    fade.timingFunction = LayerTimingCurve::easeOut;
    m_host->animatePanel(std::move(fade), alphaKey);
}

void EdgePreviewController::hide()
{
    if (!m_panel->isVisible() && !m_model.action())
        return;
    m_model.setAction(std::nullopt);
    m_host->orderOut();
    // Hiding can interrupt a fade-in, so the alpha is put back to full.
    m_panel->setAlphaValue(1);
}

} // namespace Vorazar
