// The stage of a proxy run: sessions, their panels and layers, the backdrop mask and the input
// shields.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerView.h"
#include "Features/Animations/Proxy/WindowProxyBackdropLayout.h"
#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/WindowProxyInputShieldGeometry.h"
#include "Platform/Displays.h"
#include "Platform/DisplayLink.h"
#include "Platform/WindowServer.h"

#include <utility>

namespace Vorazar {

namespace {

using Session = WindowProxyAnimationController::AnimationSession;

// Adds the image layer of a captured backdrop when it meets the surface's screen.
void addBackdropImage(Session &surface, const CapturedBackdrop &backdrop)
{
    // The result is in the backdrop layer's surroundings, not in global coordinates, so the
    // surface's geometry, screen and backdrop layer must be set before this runs. A capture that
    // yields no frame adds no layer, which lets callers offer every capture to every surface.
    const auto frame = WindowProxyBackdropLayout::imageFrame(backdrop.frame, surface.geometry->primaryDisplayHeight(),
                                                             surface.screen.frame, surface.geometry->stageFrameCocoa(),
                                                             surface.backdropLayer->model().frame());
    if (!frame)
        return;
    auto image = std::make_unique<Layer>();
    image->update([&](LayerProperties &p) {
        p.setFrame(*frame);
        p.contents = backdrop.image;
        // Resize gravity stretches the image over the whole frame, so a capture whose pixel size
        // does not match the frame still fills it.
        p.contentsGravity = LayerContentsGravity::resize;
        p.contentsScale = backdrop.scale;
    });
    surface.backdropLayer->addSublayer(std::move(image));
}

} // namespace

// Puts the session itself first and its replicas after it, and does not descend into replicas of
// replicas. The pointers are borrowed: the list must not outlive the session or a change to its
// replicas.
QList<Session *> Session::surfaces()
{
    QList<Session *> list{this};
    for (const auto &replica : replicas)
        list << replica.get();
    return list;
}

// Turns a content frame into the frame of the layer that shows it. Without shadow insets the two
// are the same; contentFrame goes the other way.
Rect Session::layerFrame(const Rect &contentFrame) const
{
    return shadowInsets ? shadowInsets->layerFrame(contentFrame) : contentFrame;
}

Rect Session::contentFrame(const Rect &layerFrame) const
{
    return shadowInsets ? shadowInsets->contentFrame(layerFrame) : layerFrame;
}

// Builds one surface from the inside out: panels, host, root layer, backdrop, mask, then the
// window image. The order matters, because each step reads frames that the step before has set on
// its layer. The session is returned without having been ordered in here.
std::shared_ptr<Session> WindowProxyAnimationController::makeSession(SessionContent content)
{
    auto session = std::make_shared<Session>();
    const Platform::Screen &screen = content.screen;
    const auto &geometry = content.geometry;
    // Only the visual panel is asked for with the screen's color space, and only if the screen
    // reports one; the shield panel shows no layers.
    session->panel = m_stagePanels.panel(content.displayID, WindowProxyStageRole::visual, screen.frame,
                                         screen.colorSpace ? std::optional(screen.colorSpace->space) : std::nullopt);
    session->shieldPanel = m_stagePanels.panel(content.displayID, WindowProxyStageRole::inputShield, screen.frame);
    // A screen that reports a maximum rate of zero or less gets the fallback rate, so the host
    // never receives a rate it cannot pace by.
    session->host =
        std::make_unique<LayerHost>(*session->panel, m_scheduler,
                                    screen.maximumFramesPerSecond > 0 ? screen.maximumFramesPerSecond
                                                                      : Platform::DisplayLink::fallbackFramesPerSecond);
    session->panel->setContentWidget(new LayerView(*session->host));
    session->generation = content.generation;
    session->windowID = content.windowID;
    session->displayID = content.displayID;
    session->windowFilter = content.windowFilter;
    session->screen = screen;
    session->geometry = geometry;
    session->shadowInsets = content.shadowInsets;
    session->capturedWindowPointSize = content.capturedWindowPointSize;
    session->captureScalesToFit = content.captureScalesToFit;
    // This coverage is in stage coordinates. It is kept so that setBackdropMask can tell a real
    // change from a repeat.
    session->backdropCoverage = geometry.handoffBackdropMaskFramesInStage();

    Layer &backing = session->host->rootLayer();
    auto root = std::make_unique<Layer>();
    root->update([&](LayerProperties &p) {
        // The stage frame is global while the root layer sits in the panel, so the screen's origin
        // is taken off. With the screen at (1440, 0) and the stage at (1500, 100), the root layer
        // starts at (60, 100).
        p.setFrame(geometry.stageFrameCocoa().offsetBy(-screen.frame.minX(), -screen.frame.minY()));
        p.contentsScale = screen.backingScaleFactor;
    });
    session->rootLayer = backing.addSublayer(std::move(root));

    auto backdrop = std::make_unique<Layer>();
    // The reverse shift, giving the screen in stage coordinates: in the same example its origin is
    // (-60, -100). Clipping against it keeps the backdrop layer from reaching past this screen.
    const Rect screenInStage =
        screen.frame.offsetBy(-geometry.stageFrameCocoa().minX(), -geometry.stageFrameCocoa().minY());
    const Rect backdropFrame = geometry.backdropFrameInStage().intersection(screenInStage);
    // A backdrop that misses the screen gives a null intersection, which becomes an empty frame so
    // that later reads of the layer's frame get plain numbers.
    backdrop->update([&](LayerProperties &p) { p.setFrame(backdropFrame.isNull() ? Rect{} : backdropFrame); });
    session->backdropLayer = session->rootLayer->addSublayer(std::move(backdrop));
    session->backdropFrame = session->backdropLayer->model().frame();
    // Images come after the backdrop frame is set, since addBackdropImage places them by the frame
    // it reads from that layer.
    for (const auto &captured : content.backdrops)
        addBackdropImage(*session, captured);
    auto mask = std::make_unique<Layer>();
    mask->update([&](LayerProperties &p) {
        // The mask lives in the backdrop layer's own coordinates, so it starts at zero and takes
        // only the size of that layer's bounds.
        p.setFrame(
            {0, 0, session->backdropLayer->model().bounds.width(), session->backdropLayer->model().bounds.height()});
        p.backgroundColor = Qt::transparent;
        p.contentsScale = screen.backingScaleFactor;
        p.path = WindowProxyBackdropLayout::path(session->backdropCoverage, session->backdropLayer->model().frame());
    });
    // The raw pointer is taken before ownership moves to the backdrop layer. It is valid only
    // while that layer holds the mask, so closeSession clears both together.
    session->backdropMaskLayer = mask.get();
    session->backdropLayer->setMask(std::move(mask));

    const Rect startLayerFrame = session->layerFrame(geometry.startFrameInStage());
    const Rect targetLayerFrame = session->layerFrame(geometry.targetFrameInStage());
    const Size startSize{startLayerFrame.width(), startLayerFrame.height()};
    // If no fitted size can be worked out from the captured size and the starting layer size, the
    // captured size is used as it is.
    session->imagePointSize = WindowProxyCornerSlice::imagePointSize(content.capturedImagePointSize, startSize)
                                  .value_or(content.capturedImagePointSize);
    const auto center =
        fittedContentsCenter(session->imagePointSize, startSize, {targetLayerFrame.width(), targetLayerFrame.height()},
                             content.shadowInsets);
    // The window image is moved out of the content here, so nothing after this may read it.
    session->renderPresentation.emplace(*session->rootLayer, std::move(content.windowImage), startLayerFrame,
                                        content.windowScale, center, session->imagePointSize);
    session->renderCapture = makeRenderCapture();
    return session;
}

// Tears down a session and its replicas. A second call returns at once, and a replica closed
// earlier is skipped.
void WindowProxyAnimationController::closeSession(Session &session)
{
    if (session.isClosed)
        return;
    for (Session *surface : session.surfaces()) {
        if (surface->isClosed && surface != &session)
            continue;
        // Set before any teardown call, so that code reached from those calls already sees the
        // surface as closed.
        surface->isClosed = true;
        if (surface->deferredBackdrops) {
            surface->deferredBackdrops->cancel();
            surface->deferredBackdrops.reset();
        }
        if (surface->renderCapture)
            surface->renderCapture->stop();
        // The member is emptied before cancel runs, so anything cancel triggers finds no
        // completion left to cancel again.
        if (auto completion = std::exchange(surface->animationCompletion, nullptr))
            completion->cancel();
        surface->animationCompletionGeneration.reset();
        surface->previousDestinationFrame.reset();
        surface->usesDeferredHandoff = false;
        surface->renderHandoff.reset();
        if (surface->host) {
            // The host is taken off screen first, so the removal of animations, contents and mask
            // below is not seen as a flash. All of it needs the layers, which go away with the
            // host.
            surface->host->orderOut();
            if (surface->rootLayer)
                surface->rootLayer->removeAllAnimations();
            if (Layer *proxy = surface->proxyLayer())
                proxy->removeAllAnimations();
            if (surface->renderPresentation)
                surface->renderPresentation->clear();
            if (surface->backdropLayer)
                surface->backdropLayer->setMask(nullptr);
            surface->backdropMaskLayer = nullptr;
            surface->host->commit();
        }
        // The panel's view refers to the host: it goes first.
        if (surface->panel) {
            surface->panel->orderOut();
            surface->panel->setContentWidget(nullptr);
        }
        surface->host.reset();
        // These pointed into the layer tree that the host owned and would dangle from here on.
        surface->rootLayer = nullptr;
        surface->backdropLayer = nullptr;
        surface->renderPresentation.reset();
        if (surface->shieldPanel)
            surface->shieldPanel->orderOut();
        // Panels go back to the pool only now, ordered out and with the visual panel's view
        // removed, so the next session does not inherit this one's content.
        if (m_stagePanels.isEnabled()) {
            if (surface->panel)
                m_stagePanels.recycle(surface->panel, surface->displayID, WindowProxyStageRole::visual);
            if (surface->shieldPanel)
                m_stagePanels.recycle(surface->shieldPanel, surface->displayID, WindowProxyStageRole::inputShield);
        }
        // The session drops its panels whether or not the pool took them back.
        surface->panel.reset();
        surface->shieldPanel.reset();
    }
}

// Finds the stretchable middle of the window image. Both sizes are first fitted by
// WindowProxyCornerSlice, each falling back to the size passed in, and the insets choose which
// overload computes the center.
std::optional<Rect>
WindowProxyAnimationController::fittedContentsCenter(Size imageLayerSize, Size startLayerSize, Size targetLayerSize,
                                                     std::optional<WindowProxyShadowInsets> shadowInsets)
{
    const Size image = WindowProxyCornerSlice::imagePointSize(imageLayerSize, startLayerSize).value_or(imageLayerSize);
    const Size rendered =
        WindowProxyCornerSlice::renderedPointSize(startLayerSize, targetLayerSize).value_or(targetLayerSize);
    const auto metrics = WindowProxyChromeMetrics::current();
    if (!shadowInsets)
        return WindowProxyCornerSlice::contentsCenter(image, rendered, metrics);
    return WindowProxyCornerSlice::contentsCenter(image, rendered, *shadowInsets, metrics);
}

// Screens without a display ID are left out, so a lookup here can miss a connected screen.
QMap<std::uint32_t, Rect> WindowProxyAnimationController::currentDisplayFrames() const
{
    QMap<std::uint32_t, Rect> frames;
    for (const auto &screen : m_displays.screens()) {
        if (screen.displayID)
            frames.insert(*screen.displayID, screen.frame);
    }
    return frames;
}

// An empty result means either that the list could not be read or that the window is not in it;
// callers cannot tell the two apart.
std::optional<Platform::WindowServerWindow>
WindowProxyAnimationController::currentWindowEntry(std::uint32_t windowID) const
{
    const auto list = m_windowServer.copyWindowList(
        Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements, windowID);
    if (!list)
        return std::nullopt;
    for (const auto &entry : *list) {
        // The list is searched by number rather than taking its first entry. The ID is widened to
        // the signed 64-bit type, so large IDs compare correctly.
        if (entry.number == std::int64_t(windowID))
            return entry;
    }
    return std::nullopt;
}

// Backdrop mask and input shields

void WindowProxyAnimationController::setBackdropMask(Session &surface, const QList<Rect> &covering)
{
    // The same coverage again changes nothing on screen, so what was published stays published.
    if (covering != surface.backdropCoverage)
        surface.publishedBackdropCoverage.clear();
    // Recorded even when the mask layer is gone, so the stored coverage matches the last request.
    surface.backdropCoverage = covering;
    if (surface.backdropMaskLayer && surface.backdropLayer) {
        const auto path = WindowProxyBackdropLayout::path(covering, surface.backdropLayer->model().frame());
        surface.backdropMaskLayer->update([&](LayerProperties &p) { p.path = path; });
    }
}

void WindowProxyAnimationController::showBackdrop(Session &session, const QList<Rect> &covering)
{
    // The retained coverage comes from the session passed in, not from each replica, so all its
    // surfaces get the same mask.
    const QList<Rect> coverage = WindowProxyBackdropCoverage::retaining(
        WindowProxyBackdropCoverage::retaining(covering, session.retainedCommitCoverage),
        session.retainedInterpolationCoverage);
    const auto surfaces = session.surfaces();
    WindowProxySessionTransaction::run(surfaces, [&] {
        for (Session *surface : surfaces)
            setBackdropMask(*surface, coverage);
    });
}

void WindowProxyAnimationController::installDeferredBackdrops(const QList<CapturedBackdrop> &backdrops,
                                                              Session &session)
{
    QList<Session *> targets;
    for (Session *surface : session.surfaces()) {
        // Only open surfaces still waiting take the images. The flag is dropped once they are
        // added, so a repeated call cannot stack the same images twice.
        if (surface->awaitsDeferredBackdrop && !surface->isClosed)
            targets << surface;
    }
    if (targets.isEmpty())
        return;
    WindowProxySessionTransaction::run(targets, [&] {
        for (Session *target : targets) {
            for (const auto &backdrop : backdrops)
                addBackdropImage(*target, backdrop);
            target->awaitsDeferredBackdrop = false;
        }
    });
}

void WindowProxyAnimationController::shieldInput(Session &session, const QList<Rect> &covering)
{
    // The shield is one rectangle around all frames, gaps included: frames of 100 by 100 at x 0
    // and x 200 give one 300 wide. With no frames or no geometry, a null rectangle is passed on.
    Rect united = Rect::null();
    for (const Rect &frame : covering)
        united = united.united(frame);
    const Rect global =
        united.isNull() || !session.geometry ? Rect::null() : session.geometry->globalCocoaFrame(united);
    updateInputShields(session, global);
}

void WindowProxyAnimationController::updateInputShields(Session &session, const Rect &coveringGlobalFrame)
{
    for (Session *surface : session.surfaces()) {
        if (surface->isClosed || !surface->shieldPanel)
            continue;
        // The shield is fitted to the visual panel's actual frame, or to the screen's if there is
        // no such panel.
        const Rect panelFrame = surface->panel ? surface->panel->frame() : surface->screen.frame;
        if (const auto shield = WindowProxyInputShieldGeometry::frame(coveringGlobalFrame, panelFrame)) {
            surface->shieldPanel->setFrame(*shield, false);
            surface->shieldPanel->orderFrontRegardless();
        } else {
            // A surface the covered area does not reach hides its shield, so one left from an
            // earlier call stops taking input.
            surface->shieldPanel->orderOut();
        }
    }
}

} // namespace Vorazar
