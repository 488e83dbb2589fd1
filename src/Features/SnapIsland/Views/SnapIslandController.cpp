/*
 * Turns pointer positions during a drag into an island that opens, follows the display, highlights
 * a tile and closes. update() works out the presentation and panel frame, hides the island if it
 * may not show, and otherwise brings model, panel and animation view up to date in that order
 * before selecting the tile. m_isShown is the intended state: it turns false as soon as closing
 * begins, while the panel stays visible until the closing completion orders it out. m_frame and
 * m_displayFrame keep their last values after hiding.
 */
#include "Features/SnapIsland/Views/SnapIslandController.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerView.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/SnapIsland/SnapIslandDisplayLayout.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Platform/DisplayLink.h"

namespace Vorazar {

SnapIslandController::SnapIslandController(Platform::OverlayWindows &windows, const Platform::Displays &displays,
                                           Scheduler &scheduler, std::function<bool()> shouldReduceMotion,
                                           SnapIslandAnimationView::CompletionHook completeAnimation)
    : m_displays(displays)
    , m_shouldReduceMotion(std::move(shouldReduceMotion))
    , m_panel(OverlayPanelFactory::make(windows, false, OverlayWindowLevel::status))
{
    // Filled in before the animation view gets its copy; calling an empty std::function would
    // throw.
    if (!m_shouldReduceMotion)
        m_shouldReduceMotion = [] { return false; };
    m_panel->setAnimationBehavior(OverlayAnimationBehavior::none);
    m_host = std::make_unique<LayerHost>(*m_panel, scheduler, Platform::DisplayLink::fallbackFramesPerSecond);
    // A clear background: only the island's outline shows.
    auto *view = new LayerView(*m_host);
    QPalette clear = view->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    view->setPalette(clear);
    m_panel->setContentWidget(view);
    m_animationView = std::make_unique<SnapIslandAnimationView>(*m_host, m_model, scheduler,
                                                                std::move(completeAnimation), m_shouldReduceMotion);
}

SnapIslandController::~SnapIslandController()
{
    m_alive.end();
    // The animation view goes first because it takes its layer out of the host and its observer
    // off the model.
    m_animationView.reset();
    m_panel->setContentWidget(nullptr); // the view goes before its host
    m_host.reset();
}

bool SnapIslandController::isVisible() const { return m_panel->isVisible(); }

std::optional<WindowAction> SnapIslandController::update(const Platform::Screen &screen, Point point,
                                                         bool onlyNearNotch,
                                                         const SnapIslandConfiguration &configuration,
                                                         bool onlyNotchedDisplays)
{
    const Rect placement = ScreenGeometry::placementFrame(screen, m_displays.dockAutomaticallyHides());
    const auto notch = SnapIslandLayout::presentation(
        screen.frame, placement, screen.safeAreaInsets.top,
        screen.auxiliaryTopLeftArea.isNull() ? std::nullopt : std::optional(screen.auxiliaryTopLeftArea),
        screen.auxiliaryTopRightArea.isNull() ? std::nullopt : std::optional(screen.auxiliaryTopRightArea));
    // Judged by the display's real notch, before the configuration can choose the floating form,
    // so a floating island still counts as being on a notched display.
    if (!SnapIslandLayout::isAllowed(notch.attachesToNotch, onlyNotchedDisplays)) {
        hide();
        return std::nullopt;
    }
    const SnapIslandPresentation presentation =
        configuration.attachesToNotch ? notch : SnapIslandPresentation::floating();
    const Rect panelFrame = SnapIslandLayout::panelFrame(screen.frame, placement, presentation, configuration);
    // Asks the panel and not m_isShown, so an island still closing at this same place counts as
    // visible.
    const bool isVisibleOnScreen =
        m_panel->isVisible() && m_frame == panelFrame && m_model.presentation() == presentation;
    if (!SnapIslandLayout::shouldShow(point, screen.frame, panelFrame, presentation, onlyNearNotch, isVisibleOnScreen,
                                      configuration)) {
        hide();
        return std::nullopt;
    }
    m_displayFrame = screen.frame;
    if (m_model.configuration() != configuration)
        m_model.setConfiguration(configuration);
    if (m_model.presentation() != presentation)
        m_model.setPresentation(presentation);
    if (m_frame != panelFrame) {
        m_frame = panelFrame;
        // layout() reads the host's size and repaints at once, so the model and the panel frame
        // are set before it.
        m_panel->setFrame(panelFrame, true);
        m_animationView->layout();
        // layout() alone would keep the animation view's previous presentation; this call hands
        // over the new one and ends a running animation.
        if (m_isShown)
            m_animationView->setPresented(true, presentation, false);
    }
    if (!m_isShown) {
        m_isShown = true;
        const bool reduceMotion = m_shouldReduceMotion();
        // A hidden panel is first put in the closed shape so that it opens from there. One still
        // closing skips this and turns back from what is on screen.
        if (!m_panel->isVisible())
            m_animationView->setPresented(false, presentation, false);
        m_panel->orderFrontRegardless();
        m_animationView->setPresented(true, presentation, !reduceMotion);
    }
    return updateSelection(point);
}

std::optional<WindowAction> SnapIslandController::updateSelection(Point point)
{
    // Uses the frame and configuration from the last update(); no tile under the point clears the
    // highlight.
    const auto action = SnapIslandLayout::action(point, m_frame, m_model.presentation(), m_model.configuration());
    if (m_model.selectedAction() != action)
        m_model.setSelectedAction(action);
    return action;
}

void SnapIslandController::hide()
{
    if (!m_isShown)
        return;
    // Set before setPresented(), which with reduced motion runs the completion inside the call,
    // where m_isShown must already be false. Further calls during the closing return early and do
    // not restart it.
    m_isShown = false;
    Lifetime::Token alive = m_alive;
    m_animationView->setPresented(false, m_model.presentation(), !m_shouldReduceMotion(), [this, alive] {
        if (alive.expired() || m_isShown)
            return;
        m_host->orderOut();
        // Cleared only once the panel is out, so the tile stays highlighted while the island
        // closes.
        if (m_model.selectedAction())
            m_model.setSelectedAction(std::nullopt);
    });
}

void SnapIslandController::stop()
{
    m_isShown = false;
    // Does not test m_isShown, so it also cuts short a closing under way. The new generation drops
    // that closing's completion, which is why its two steps are repeated here.
    m_animationView->setPresented(false, m_model.presentation(), false);
    m_host->orderOut();
    if (m_model.selectedAction())
        m_model.setSelectedAction(std::nullopt);
}

bool SnapIslandController::suppressesEdgeSnap(Point point) const
{
    return SnapIslandLayout::suppressesEdgeSnap(point, m_displayFrame, m_frame, m_model.presentation(), m_isShown,
                                                m_model.configuration());
}

bool SnapIslandController::containsPointer(Point point) const
{
    return SnapIslandLayout::containsPointer(point, m_frame, m_isShown);
}

} // namespace Vorazar
