/*
 * Plays a tiling on one display as a picture: a backdrop, one moving proxy layer per window and a
 * mask that limits both to the places windows may occupy, with an input shield panel for each
 * proxy. `make` builds the layers, `show` brings up the panels, `startAnimation` or `retarget`
 * moves the proxies, `waitForPresentation` confirms that the picture is up, and `reveal` fades it
 * away. Layer geometry is in stage coordinates, which run upwards from the screen's corner, while
 * render targets and captured window frames stay in accessibility coordinates. Fresh renders of
 * the windows are gathered in a cohort so that the first ones appear together; once it is open,
 * later ones go straight to their proxy.
 */
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerAnimation.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerPath.h"
#include "Core/Overlays/LayerView.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Features/Animations/Proxy/WindowProxyRenderCapturePolicy.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureTarget.h"
#include "Features/Animations/Proxy/WindowProxyRenderPresentation.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowAnimationCompletion.h"
#include "Features/Animations/WindowProxyCornerSlice.h"
#include "Features/Animations/WindowProxyTimingPolicies.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Features/TilingAnimation/WindowTilingWindowEntry.h"
#include "Platform/DisplayLink.h"
#include "Platform/WindowServer.h"
#include "Shared/Scheduler.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace Vorazar {

namespace {

// The tiling motion's curve.
const WindowProxyMotionPose::Curve motionCurve{0.2, 0.8, 0.2, 1.0};
// Used for the reveal's fade: slow at both ends, unlike the motion's curve.
const WindowProxyMotionPose::Curve easeInEaseOut{0.42, 0, 0.58, 1};

// The negative inset pushes each edge outwards by the margin. The mask and the shields both go
// through here, so they keep the same margin around a coverage.
Rect grown(const Rect &frame)
{
    return frame.insetBy(-WindowTilingOverlayStage::coverageMargin, -WindowTilingOverlayStage::coverageMargin);
}

// The same size in a layer's own coordinates, as needed for animating the picture's bounds rather
// than its place on the stage.
Rect atOrigin(const Rect &frame) { return {0, 0, frame.width(), frame.height()}; }

// With nothing recorded yet the frame stands alone, so no empty rectangle can stretch the union.
Rect unite(const std::optional<Rect> &previous, const Rect &frame)
{
    return previous ? previous->united(frame) : frame;
}

} // namespace

// The layer is reached through the render presentation, so a proxy without one answers null.
Layer *WindowTilingOverlayStage::Proxy::layer() const
{
    return renderPresentation ? renderPresentation->layer() : nullptr;
}

// --- Construction and closing -----------------------------------------------------------------

std::shared_ptr<WindowTilingOverlayStage> WindowTilingOverlayStage::make(System system, Content content)
{
    std::shared_ptr<WindowTilingOverlayStage> stage(new WindowTilingOverlayStage(std::move(system), content));
    // Wired after construction because `weak_from_this` yields nothing until a shared pointer owns
    // the stage.
    stage->connectRenderCaptures(content);
    return stage;
}

// Builds the whole layer tree inside one begin/commit pair and attaches the view last, so the view
// starts with a complete picture. The panels exist afterwards but are not ordered in until `show`.
WindowTilingOverlayStage::WindowTilingOverlayStage(System system, const Content &content)
    : m_system(std::move(system))
{
    const Platform::Screen &screen = content.screen;
    m_otherDisplayFrames = content.otherDisplayFrames;
    m_displayID = screen.displayID;
    m_panel = makePanel(WindowProxyStageRole::visual, screen.frame,
                        screen.colorSpace ? std::optional(screen.colorSpace->space) : std::nullopt);
    // A screen that reports no refresh rate, or a negative one, gets the display link's fallback.
    m_host =
        std::make_unique<LayerHost>(*m_panel, m_system.scheduler,
                                    screen.maximumFramesPerSecond > 0 ? screen.maximumFramesPerSecond
                                                                      : Platform::DisplayLink::fallbackFramesPerSecond);
    m_screenFrame = screen.frame;
    m_renderScale = screen.backingScaleFactor;
    m_visibleFrame = m_system.placementFrame;
    const Rect bounds{0, 0, screen.frame.width(), screen.frame.height()};

    begin();
    auto root = std::make_unique<Layer>();
    root->update([&](LayerProperties &p) { p.setFrame(bounds); });
    m_root = m_host->rootLayer().addSublayer(std::move(root));
    auto backdrop = std::make_unique<Layer>();
    backdrop->update([&](LayerProperties &p) {
        p.setFrame(bounds);
        p.contents = content.backdrop;
        p.contentsGravity = LayerContentsGravity::resize;
        p.contentsScale = screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1;
    });
    m_root->addSublayer(std::move(backdrop));

    // These tables are filled for each item, even one without a picture, which gets no proxy
    // below. Code that combines them with a proxy therefore starts from `m_proxies`.
    for (const Item &item : content.items) {
        m_owners.insert(item.windowID, item.ownerProcessIdentifier);
        m_destinations.insert(item.windowID, stageFrame(item.destination));
        m_committedFrames.insert(item.windowID, stageFrame(item.source));
        // Unlike the two frame tables above, this one stays in accessibility coordinates, the same
        // as the capture frames that `publishLiveRender` stores in it later.
        m_renderContents.insert(item.windowID, item.source);
    }

    QList<Rect> maskFrames;
    const Rect display = displayFrame();
    // Three items with two pictures give two proxies; the third item is left without one.
    const qsizetype pairs = std::min(content.items.size(), content.images.size());
    // Walked from last to first: pairs A, B, C leave `m_proxies` as C, B, A. `show` brings the
    // shields forward in that order, so A's shield comes forward last.
    for (qsizetype i = pairs - 1; i >= 0; --i) {
        const Item &item = content.items[i];
        const QImage &image = content.images[i];
        // Computed in accessibility coordinates, where source, destination and the displays'
        // frames agree, and converted to the stage afterwards.
        const Rect coverage = stageFrame(WindowTilingAnimationController::commitCoverage(
            item.source, item.destination, display, m_otherDisplayFrames));
        // The same coverage is recorded twice because the two records live differently: this one
        // shapes the mask, while the input coverage shapes the shield and is handed on at a
        // retarget.
        m_retainedCoverage.append(coverage, item.windowID);
        m_currentInputCoverage.insert(item.windowID, coverage);
        maskFrames << grown(coverage);

        const double scale = captureScale(image, item.source.size);
        const auto centre = WindowProxyCornerSlice::contentsCenter(item.source.size, item.destination.size,
                                                                   WindowProxyChromeMetrics::current());
        Proxy proxy;
        proxy.windowID = item.windowID;
        proxy.renderPresentation = std::make_unique<WindowProxyRenderPresentation>(
            *m_root, image, stageFrame(item.source), scale, centre, std::nullopt);
        // Stage coordinates run upwards, so the negative height drops the shadow below the window.
        proxy.layer()->update([](LayerProperties &p) {
            p.shadowColor = Qt::black;
            p.shadowOpacity = 0.25;
            p.shadowRadius = 12;
            p.shadowOffset = {0, -3};
        });
        proxy.shield = makePanel(WindowProxyStageRole::inputShield, shieldFrame(coverage), std::nullopt);
        // An object is made even without a factory, so later calls to `capture`, `invalidate` and
        // `stop` need no null test.
        proxy.renderCapture =
            m_system.renderCaptures ? m_system.renderCaptures() : std::make_unique<WindowTilingRenderCaptureStandIn>();
        m_proxies.push_back(std::move(proxy));
    }

    // The stage shows nothing outside these rectangles, so the backdrop covers the display only
    // where a participant may appear during the move.
    auto mask = std::make_unique<Layer>();
    mask->update([&](LayerProperties &p) {
        p.setFrame(bounds);
        p.path = LayerPath::rects(maskFrames);
    });
    // The raw pointer is kept for `updateCoverage`; the root layer takes over ownership in the
    // next line.
    m_mask = mask.get();
    m_root->setMask(std::move(mask));
    commit(false);
    m_panel->setContentWidget(
        new LayerView(*m_host, nullptr, m_system.stagePanels ? m_system.stagePanels->paintSpares() : nullptr));
}

// Items and proxies are matched by window number, since `m_proxies` runs the other way round and
// may be shorter than the item list.
void WindowTilingOverlayStage::connectRenderCaptures(const Content &content)
{
    // The captures belong to the stage, so a strong pointer in their callbacks would form a cycle
    // and keep the stage alive for good.
    const std::weak_ptr<WindowTilingOverlayStage> weak = weak_from_this();
    for (qsizetype i = 0; i < content.items.size(); ++i) {
        const std::uint32_t id = content.items[i].windowID;
        const auto proxy =
            std::find_if(m_proxies.begin(), m_proxies.end(), [&](const Proxy &p) { return p.windowID == id; });
        if (proxy == m_proxies.end())
            continue;
        proxy->renderCapture->onFrame = [weak, id](const WindowTilingRenderCapture::Frame &frame) {
            if (const auto stage = weak.lock())
                stage->updateLiveRender(frame, id);
        };
        proxy->renderCapture->onFailure = [weak, id] {
            if (const auto stage = weak.lock())
                stage->reportMissedCapture(id);
        };
        // A window without a filter keeps its first picture: `trackTargetRender` starts no capture
        // for it.
        if (i < content.filters.size())
            m_renderFilters.insert(id, content.filters[i]);
    }
}

WindowTilingOverlayStage::~WindowTilingOverlayStage()
{
    // Discarding releases what the stage holds; its owner closes it first.
    for (Proxy &proxy : m_proxies) {
        if (proxy.renderCapture)
            proxy.renderCapture->stop();
    }
    // The view draws from the host, so it is taken off before the host goes. After `close` the
    // panel may be back in the pool and serving another stage, so its content is left alone.
    if (m_panel && !m_isClosed)
        m_panel->setContentWidget(nullptr);
    // The proxies' presentations draw into the layer tree, so they are destroyed ahead of the tree
    // and its host.
    m_proxies.clear();
    m_closedRoot.reset();
    m_host.reset();
}

// Calling this again does nothing. Waits and captures are ended first, then the panels leave the
// screen, then the layers are emptied, and the panels go back to the pool last.
void WindowTilingOverlayStage::close()
{
    if (m_isClosed)
        return;
    // Set before anything below can resume a waiter, so that code running in between already sees
    // a closed stage.
    m_isClosed = true;
    // The member is emptied before the cancellation, so a waiter resumed by it finds no motion
    // still registered.
    if (const auto completion = std::exchange(m_motionCompletion, nullptr))
        completion->cancel();
    clearRenderTargets();
    m_renderFilters.clear();
    m_isPresented = false;
    m_hasConfirmedPresentation = false;
    m_panel->orderOut();
    for (Proxy &proxy : m_proxies)
        proxy.shield->orderOut();
    begin();
    m_root->removeAllAnimations();
    for (Proxy &proxy : m_proxies) {
        proxy.renderCapture->stop();
        if (Layer *layer = proxy.layer())
            layer->removeAllAnimations();
        proxy.renderPresentation->clear();
    }
    commit(false);
    m_host->close();
    m_panel->setContentWidget(nullptr);
    // The detached tree is kept because `m_root` and `m_mask` are raw pointers into it: a coverage
    // report arriving after the close still updates the mask.
    m_closedRoot = m_root->removeFromSuperlayer();
    // Handed back once they are off screen and the visual panel has lost its view. From here on
    // the stage must leave these panels alone, which is why later code tests `m_isClosed` before
    // touching a shield.
    if (m_system.stagePanels) {
        m_system.stagePanels->recycle(m_panel, m_displayID, WindowProxyStageRole::visual);
        for (Proxy &proxy : m_proxies)
            m_system.stagePanels->recycle(proxy.shield, m_displayID, WindowProxyStageRole::inputShield);
    }
}

// A pool answers for a display and a role, so it can hand out a panel used before; without a pool
// a new one is configured for this stage.
std::shared_ptr<WindowProxyStagePanel> WindowTilingOverlayStage::makePanel(WindowProxyStageRole role, const Rect &frame,
                                                                           std::optional<QColorSpace> colorSpace) const
{
    if (m_system.stagePanels)
        return m_system.stagePanels->panel(m_displayID, role, frame, std::move(colorSpace));
    return WindowProxyStagePanels::makeConfiguredPanel(m_system.overlays, role, frame, std::move(colorSpace));
}

// --- Geometry ---------------------------------------------------------------------------------

Rect WindowTilingOverlayStage::stageFrame(const Rect &r, const Rect &screenFrame, double primaryHeight)
{
    // The vertical axis is flipped about the primary screen's height, then the screen's origin is
    // subtracted. With a primary height of 900 and a screen at (1440, 100), a 400 by 300 window at
    // (1500, 50) has its lower edge at 350, so it lies at (60, 550 - 100) = (60, 450) on the
    // stage.
    return Rect{r.minX(), primaryHeight - r.maxY(), r.width(), r.height()}.offsetBy(-screenFrame.minX(),
                                                                                    -screenFrame.minY());
}

Rect WindowTilingOverlayStage::accessibilityFrame(const Rect &stage, const Rect &screenFrame, double primaryHeight)
{
    // The inverse of `stageFrame`: for the same screen, (60, 450) becomes (1500, 550), the top
    // edge is at 850, and 900 - 850 gives back 50.
    const Rect cocoa = stage.offsetBy(screenFrame.minX(), screenFrame.minY());
    return {cocoa.minX(), primaryHeight - cocoa.maxY(), cocoa.width(), cocoa.height()};
}

Rect WindowTilingOverlayStage::stageFrame(const Rect &accessibility) const
{
    return stageFrame(accessibility, m_screenFrame, m_system.primaryHeight);
}

// The whole stage turned back into accessibility coordinates, so that it can be compared with the
// items' frames when commit coverage is computed.
Rect WindowTilingOverlayStage::displayFrame() const
{
    return accessibilityFrame(Rect{0, 0, m_screenFrame.width(), m_screenFrame.height()}, m_screenFrame,
                              m_system.primaryHeight);
}

// Moves the coverage from the stage to the screen's Cocoa coordinates and clips it to the
// placement frame, so a shield never reaches beyond the area where windows may be placed.
Rect WindowTilingOverlayStage::shieldFrame(const Rect &coverage) const
{
    const Rect frame =
        grown(coverage).offsetBy(m_screenFrame.minX(), m_screenFrame.minY()).intersection(m_visibleFrame);
    // Coverage wholly outside the placement frame gives a shield of zero size at that frame's
    // corner instead of a null rectangle.
    return frame.isNull() ? Rect{m_visibleFrame.minX(), m_visibleFrame.minY(), 0, 0} : frame;
}

double WindowTilingOverlayStage::captureScale(const QImage &image, Size pointSize)
{
    // Pixels per point, the smaller of the two axes: 800 by 600 pixels for 400 by 300 points gives
    // 2, and 780 by 600 gives 1.95. Sizes below one point count as one, which keeps the division
    // away from zero.
    return std::min(image.width() / std::max(pointSize.width, 1.0), image.height() / std::max(pointSize.height, 1.0));
}

Rect WindowTilingOverlayStage::visibleProxyFrame(const std::optional<Rect> &presentation, const Rect &model,
                                                 const std::optional<Rect> &pendingStart, bool hasConfirmedPresentation)
{
    // Until a presentation is confirmed, the computed position may never have been on screen, so
    // the motion's start is the better answer, or the model frame if there is no start.
    if (hasConfirmedPresentation && presentation)
        return *presentation;
    return pendingStart.value_or(model);
}

// One rectangle around all the places the window may be found, the gaps between them included: a
// window seen at x 0 to 100 and bound for 300 to 400 is shielded from 0 to 400.
Rect WindowTilingOverlayStage::shieldCoverage(const Rect &visibleFrame, const Rect &destinationFrame,
                                              const Rect &committedFrame, const QList<Rect> &retainedFrames)
{
    Rect united = visibleFrame.united(destinationFrame).united(committedFrame);
    for (const Rect &frame : retainedFrames)
        united = united.united(frame);
    return united;
}

double WindowTilingOverlayStage::mediaTime() const { return m_host->mediaTime(); }

double WindowTilingOverlayStage::shownTime(const Layer &layer) const
{
    // The stage is painted on this thread at refreshes, so the media time can run ahead of the
    // frame on screen. A motion begun since that frame shows its start.
    double time = m_host->lastFrameTime().value_or(m_host->mediaTime());
    // With the last frame at 10.000 and a motion begun at 10.008, the time becomes 10.008, so the
    // motion is read at its very start and not before it.
    if (const LayerAnimation *motion = layer.animation(motionKey))
        time = std::max(time, motion->timing.beginTime);
    return time;
}

std::uint64_t WindowTilingOverlayStage::framesPainted() const { return m_host->framesPainted(); }

std::optional<double> WindowTilingOverlayStage::lastFrameTime() const { return m_host->lastFrameTime(); }

// Each call needs a matching `commit`; the pairs nest, as when `retarget` calls
// `freezePresentation` inside its own pair. Implicit actions are off so that property changes take
// effect at once instead of animating by themselves.
void WindowTilingOverlayStage::begin()
{
    m_host->begin();
    m_host->setDisableActions(true);
}

// Without `flush` the changes are left to the next refresh or to a presentation wait.
void WindowTilingOverlayStage::commit(bool flush)
{
    m_host->commit();
    if (flush)
        m_host->flush();
}

// Drawn from the proxies and not from the items, so a window that had no picture is not part of
// the stage for coverage reports and retargets.
QSet<std::uint32_t> WindowTilingOverlayStage::windowIDs() const
{
    QSet<std::uint32_t> ids;
    for (const Proxy &proxy : m_proxies)
        ids.insert(proxy.windowID);
    return ids;
}

// The reverse of the item order the stage was built with, and unchanged by a retarget: survivors
// keep their relative places.
QList<std::uint32_t> WindowTilingOverlayStage::proxyOrder() const
{
    QList<std::uint32_t> order;
    for (const Proxy &proxy : m_proxies)
        order << proxy.windowID;
    return order;
}

Layer *WindowTilingOverlayStage::proxyLayer(std::uint32_t windowID) const
{
    for (const Proxy &proxy : m_proxies) {
        if (proxy.windowID == windowID)
            return proxy.layer();
    }
    return nullptr;
}

std::shared_ptr<WindowProxyStagePanel> WindowTilingOverlayStage::shield(std::uint32_t windowID) const
{
    for (const Proxy &proxy : m_proxies) {
        if (proxy.windowID == windowID)
            return proxy.shield;
    }
    return nullptr;
}

// --- Presentation, motion and reveal ----------------------------------------------------------

void WindowTilingOverlayStage::show()
{
    if (m_isClosed)
        return;
    // The shields go up before the picture, so its windows are already shielded when it appears.
    for (Proxy &proxy : m_proxies)
        proxy.shield->orderFrontRegardless();
    // Painted once, with the motion's first step, by the presentation wait that follows or at the
    // next refresh: each paint before it would draw the whole display again.
    m_host->commit();
    m_panel->orderFrontRegardless();
    m_isPresented = true;
}

// Each proxy's model jumps to its destination while an animation displays the way there, so
// nothing needs to be set when the motion ends.
void WindowTilingOverlayStage::startAnimation(double duration)
{
    // Ends the wait of anyone still awaiting the motion that this one replaces.
    if (m_motionCompletion)
        m_motionCompletion->cancel();
    m_motionCompletion = std::make_shared<WindowAnimationCompletion>(m_system.scheduler);
    beginRenderGeneration(duration);
    begin();
    // Read once for all proxies: equal start times and durations keep them in step and let a
    // single one report the end.
    const double now = m_host->mediaTime();
    bool reporting = false;
    for (Proxy &proxy : m_proxies) {
        const auto destination = m_destinations.constFind(proxy.windowID);
        Layer *layer = proxy.layer();
        if (destination == m_destinations.cend() || !layer)
            continue;
        // Read before the update below replaces the model frame with the destination.
        const Rect start = layer->model().frame();
        m_animationStarts.insert(proxy.windowID, start);
        layer->update([&](LayerProperties &p) { p.setFrame(*destination); });
        LayerAnimation group = WindowAnimationMotion::group(start, *destination, duration, now, motionCurve);
        // The exchange answers false the first time and true afterwards, so just the first moving
        // proxy gets the delegate.
        if (!std::exchange(reporting, true))
            group.delegate = completionDelegate(m_motionCompletion);
        layer->addAnimation(group, motionKey);
        // The picture's bounds follow the same group, so the content is resized along with its
        // layer.
        animateImageBounds(proxy, atOrigin(start), group);
    }
    // Painted by the presentation wait that follows, or at the next refresh.
    commit(false);
    endMotionUnlessReported(reporting);
}

void WindowTilingOverlayStage::endMotionUnlessReported(bool reporting)
{
    // The first moving proxy reports the motion's end; with none moving, nothing would.
    if (!reporting && m_motionCompletion)
        m_motionCompletion->animationDidStop(true);
}

QCoro::Task<bool> WindowTilingOverlayStage::waitForPresentation(std::function<bool()> isCurrent, std::stop_token token)
{
    if (m_isClosed)
        co_return false;
    // Keeps the stage alive while this coroutine is suspended, even if its owner lets go of it
    // meanwhile.
    const auto self = shared_from_this();
    // The coming refresh's frame: a motion just started shows its first step at once.
    m_host->flushForNextRefresh();
    const std::weak_ptr<WindowTilingOverlayStage> weak = self;
    WindowAnimationPresentationBarrier barrier(m_system.scheduler, m_system.presentationDeadline);
    const std::shared_ptr<WindowProxyStagePanel> panel = m_panel;
    auto waiting = barrier.wait(
        *panel,
        [weak, isCurrent] {
            // Both conditions look the stage up anew and answer false if it is gone. This one
            // concerns whether the caller and the stage still stand; the other, whether the shown
            // root has a presentation value.
            const auto stage = weak.lock();
            return stage && !stage->m_isClosed && isCurrent();
        },
        [weak] {
            const auto stage = weak.lock();
            return stage && stage->m_isPresented && stage->m_root->presentation(stage->mediaTime()).has_value();
        },
        token);
    const bool presented = co_await waiting;
    // Everything is tested again, because the stage may have been closed or the caller replaced
    // during the wait.
    if (!presented || token.stop_requested() || !isCurrent() || !m_isPresented || m_isClosed)
        co_return false;
    // From here on `visibleFrame` believes the animated positions instead of the motion's start.
    m_hasConfirmedPresentation = true;
    co_return true;
}

QCoro::Task<bool> WindowTilingOverlayStage::waitForMotion()
{
    // A copy of the pointer, because a retarget replaces the member during the wait: the waiter
    // stays with the motion it asked about, which is then cancelled. With no motion registered the
    // answer is false.
    const std::shared_ptr<WindowAnimationCompletion> completion = m_motionCompletion;
    if (!completion)
        co_return false;
    co_return co_await completion->value();
}

// Removes the picture from over the windows, by a fade if the policy gives one a duration and at
// once otherwise. A stage already retired or closed is left as it is.
QCoro::Task<> WindowTilingOverlayStage::reveal()
{
    if (m_revealState.isRetired || m_isClosed)
        co_return;
    const auto self = shared_from_this();
    begin();
    const double now = m_host->mediaTime();
    // True when each proxy has a fresh render and no blend is still running; a proxy that never
    // blended counts as 0 and passes. With two proxies and one fresh render the counts differ and
    // the answer is false.
    const bool hasFreshRender = qsizetype(m_freshRenders.size()) == qsizetype(m_proxies.size())
        && std::all_of(m_proxies.cbegin(), m_proxies.cend(), [now](const Proxy &proxy) {
                                    return proxy.renderPresentation->blendEndsAt().value_or(0) <= now;
                                });
    bool contentNeedsRedraw = false;
    for (const Proxy &proxy : m_proxies) {
        const auto captured = m_renderContents.constFind(proxy.windowID);
        const auto destination = m_destinations.constFind(proxy.windowID);
        if (captured == m_renderContents.cend() || destination == m_destinations.cend())
            continue;
        // Compares the frame the shown picture was taken at with the frame it ends in; a single
        // window that needs redrawing decides for the whole stage.
        if (WindowProxyRenderCapturePolicy::needsRedraw(*captured, *destination))
            contentNeedsRedraw = true;
    }
    const double duration = WindowProxyRevealPolicy::duration(m_animationDuration, hasFreshRender, contentNeedsRedraw);
    if (duration > 0) {
        LayerAnimation fade = LayerAnimation::basic(QStringLiteral("opacity"), 1.0, 0.0, duration);
        fade.timingFunction = easeInEaseOut;
        // The model goes to 0 first, so the stage stays invisible once the fade is over instead of
        // springing back to full opacity.
        m_root->update([](LayerProperties &p) { p.opacity = 0; });
        m_root->addAnimation(std::move(fade), QString::fromLatin1(WindowTilingStageReveal::animationKey));
        commit(false);
        // The fade's end is timed by the scheduler, so this returns after its duration whether or
        // not frames were painted. `self` holds the stage until then.
        co_await m_system.scheduler.sleep(duration);
        co_return;
    }
    m_revealState.retireWithoutFade(*m_root);
    commit(true);
}

// The frame the user sees now, in stage coordinates, from which shields are sized and a motion is
// frozen. Without a layer the last motion's start stands in, or the destination if there was none.
Rect WindowTilingOverlayStage::visibleFrame(const Proxy &proxy) const
{
    Layer *layer = proxy.layer();
    if (!layer)
        return m_animationStarts.value(proxy.windowID, m_destinations.value(proxy.windowID));
    std::optional<Rect> presentation;
    if (const auto shown = layer->presentation(shownTime(*layer)))
        presentation = shown->frame();
    std::optional<Rect> pendingStart;
    // The start still matters while a motion is attached or the picture is unconfirmed. Once
    // confirmed and at rest it is out of date, and the model frame is the right fallback.
    if (!(m_hasConfirmedPresentation && !layer->animation(motionKey))) {
        if (const auto start = m_animationStarts.constFind(proxy.windowID); start != m_animationStarts.cend())
            pendingStart = *start;
    }
    return visibleProxyFrame(presentation, layer->model().frame(), pendingStart, m_hasConfirmedPresentation);
}

// --- Coverage ---------------------------------------------------------------------------------

void WindowTilingOverlayStage::includeObservedFrame(Rect frame, std::uint32_t windowID)
{
    // Reports for windows without a proxy are dropped, so the tables gain no entries that no
    // shield would use.
    if (!windowIDs().contains(windowID))
        return;
    const Rect s = stageFrame(frame);
    // An observed frame is where the window really is, so it replaces the committed frame, whereas
    // the coverage records below can only grow.
    m_committedFrames.insert(windowID, s);
    m_retainedCoverage.append(s, windowID);
    const auto previous = m_currentInputCoverage.constFind(windowID);
    m_currentInputCoverage.insert(
        windowID, unite(previous == m_currentInputCoverage.cend() ? std::nullopt : std::optional(*previous), s));
    updateCoverage(true);
}

void WindowTilingOverlayStage::includeCommitCoverage(Rect from, Rect to, std::uint32_t windowID)
{
    if (!windowIDs().contains(windowID))
        return;
    // A move about to be made widens the coverage but leaves the committed frame alone, as the
    // window has not been observed there yet.
    const Rect c =
        stageFrame(WindowTilingAnimationController::commitCoverage(from, to, displayFrame(), m_otherDisplayFrames));
    m_retainedCoverage.append(c, windowID);
    const auto previous = m_currentInputCoverage.constFind(windowID);
    m_currentInputCoverage.insert(
        windowID, unite(previous == m_currentInputCoverage.cend() ? std::nullopt : std::optional(*previous), c));
    updateCoverage(true);
}

QHash<std::uint32_t, Rect> WindowTilingOverlayStage::publishedFrames() const
{
    // Only carried-over input coverage waits for the window server: without any, nothing is
    // listed, and the shields follow the mask at no cost to the frame being painted.
    QSet<std::uint32_t> windowIDs;
    for (const Proxy &proxy : m_proxies)
        if (m_owners.contains(proxy.windowID) && !m_retainedInputCoverage.frames(proxy.windowID).isEmpty())
            windowIDs.insert(proxy.windowID);
    QHash<std::uint32_t, Rect> frames;
    const auto entries = windowTilingEntries(m_system.windowServer, windowIDs);
    // A window number that now belongs to another process is left out, as is an entry without
    // bounds; `updateShields` then treats the window as not published.
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        if (entry->ownerProcessIdentifier == std::int64_t(m_owners.value(entry.key())) && entry->bounds)
            frames.insert(entry.key(), stageFrame(*entry->bounds));
    return frames;
}

void WindowTilingOverlayStage::updateCoverage(bool flush)
{
    begin();
    QList<Rect> maskFrames;
    for (const Rect &frame : m_retainedCoverage.allFrames())
        maskFrames << grown(frame);
    // Taken before the rebuild so that the commit below can tell whether the mask has changed at
    // all.
    const std::optional<LayerPath> before = m_mask->model().path;
    m_mask->update([&](LayerProperties &p) { p.path = LayerPath::rects(maskFrames); });
    // The shields of a closed stage may be back in the pool, while the mask still belongs to the
    // stage.
    if (!m_isClosed)
        updateShields();
    // A report that leaves the mask as it was sends nothing: painted anyway, it would only add a
    // frame between two refreshes, on the main thread, that the next refresh then waits behind.
    commit(flush && m_mask->model().path != before);
}

void WindowTilingOverlayStage::updateShields()
{
    // The window server is asked once for all proxies, before the loop, rather than once per
    // shield.
    const QHash<std::uint32_t, Rect> published = publishedFrames();
    for (Proxy &proxy : m_proxies) {
        const auto destination = m_destinations.constFind(proxy.windowID);
        const auto committed = m_committedFrames.constFind(proxy.windowID);
        if (destination == m_destinations.cend() || committed == m_committedFrames.cend())
            continue;
        const Rect shown = visibleFrame(proxy);
        const auto shownByServer = published.constFind(proxy.windowID);
        // Done before the retained frames are read, so coverage that is given up here no longer
        // widens the shield in this same pass. A window the server did not answer for is passed as
        // having no published frame.
        m_retainedInputCoverage.retirePublishedCoverage(
            proxy.windowID, *committed,
            shownByServer == published.cend() ? std::nullopt : std::optional(*shownByServer));
        QList<Rect> retained = m_retainedInputCoverage.frames(proxy.windowID);
        if (const auto current = m_currentInputCoverage.constFind(proxy.windowID);
            current != m_currentInputCoverage.cend())
            retained << *current;
        proxy.shield->setFrame(shieldFrame(shieldCoverage(shown, *destination, *committed, retained)), true);
    }
}

// What the user sees, given in the coordinates that items use for their sources, so it can serve
// as a starting point outside this stage.
QHash<std::uint32_t, Rect> WindowTilingOverlayStage::visibleAccessibilityFrames() const
{
    QHash<std::uint32_t, Rect> frames;
    for (const Proxy &proxy : m_proxies)
        frames.insert(proxy.windowID, accessibilityFrame(visibleFrame(proxy), m_screenFrame, m_system.primaryHeight));
    return frames;
}

// --- Carrying the stage -----------------------------------------------------------------------

std::pair<bool, float> WindowTilingOverlayStage::retargetPresentation() const
{
    // Stays empty when the root has no presentation value; the reveal state then receives a null
    // pointer beside the model's opacity.
    std::optional<float> presentation;
    if (const auto shown = m_root->presentation(m_host->mediaTime()))
        presentation = float(shown->opacity);
    return {m_isPresented,
            m_revealState.retargetOpacity(presentation ? &*presentation : nullptr, float(m_root->model().opacity))};
}

// Stops the proxies where they are seen and returns those frames. The frozen frames join the
// retained coverage, but the mask takes them up at the next `updateCoverage`, which the callers in
// this class make themselves.
QHash<std::uint32_t, Rect> WindowTilingOverlayStage::freezePresentation(bool flush)
{
    if (const auto completion = std::exchange(m_motionCompletion, nullptr))
        completion->cancel();
    clearRenderTargets();
    QHash<std::uint32_t, Rect> frozen;
    begin();
    m_revealState.freeze(*m_root, m_host->mediaTime());
    for (Proxy &proxy : m_proxies) {
        Layer *layer = proxy.layer();
        if (!layer)
            continue;
        // Read before the animation is removed: afterwards the layer would report its destination,
        // and the proxy would jump there.
        const Rect shown = visibleFrame(proxy);
        layer->removeAnimation(motionKey);
        layer->update([&](LayerProperties &p) { p.setFrame(shown); });
        proxy.renderPresentation->freezeBounds(layer->model().bounds);
        frozen.insert(proxy.windowID, shown);
    }
    commit(flush);
    for (auto it = frozen.cbegin(); it != frozen.cend(); ++it)
        m_retainedCoverage.append(it.value(), it.key());
    return frozen;
}

void WindowTilingOverlayStage::freezeForRetarget()
{
    // The frozen frames are the ones on the panel: nothing to paint at once. The retarget that
    // follows paints before any window moves; until then the next refresh shows the coverage.
    freezePresentation(false);
    updateCoverage(false);
}

// Sends the shown stage on to new destinations without rebuilding it. Every refusal is settled
// before the first change, so false leaves the stage as it was. Without `survivorOwners` the
// request must name exactly the stage's windows; with them it may name a smaller group that passes
// the ownership check.
bool WindowTilingOverlayStage::retarget(QList<Item> items, double duration,
                                        std::optional<QList<Rect>> otherDisplayFrames, bool canRetireSettledCoverage,
                                        std::optional<Owners> survivorOwners, Diagnose diagnoseSurvivors)
{
    QSet<std::uint32_t> requested;
    QStringList requestedText;
    for (const Item &item : std::as_const(items)) {
        requested.insert(item.windowID);
        requestedText << QString::number(item.windowID);
    }
    const QSet<std::uint32_t> stageIDs = windowIDs();
    Details details{{QStringLiteral("stage_id"), uuidText(m_diagnosticIdentifier)},
                    {QStringLiteral("stage_window_ids"), ascendingText(stageIDs)},
                    {QStringLiteral("requested_window_ids"), requestedText.join(u',')}};
    const char *reason = nullptr;
    if (m_revealState.isRetired) {
        reason = "stage_reveal_retired";
    } else if (requested.size() != items.size()) {
        // The set is smaller than the list when a number repeats: 7, 8, 7 gives three items but
        // two numbers.
        reason = "duplicate_retarget_id";
    } else if (!survivorOwners) {
        // An ordinary mismatch is refused without a diagnostic, unlike the other refusals.
        if (requested != stageIDs)
            return false;
    } else {
        const auto [presented, opacity] = retargetPresentation();
        details.insert(QStringLiteral("stage_presented"), presented ? QStringLiteral("true") : QStringLiteral("false"));
        details.insert(QStringLiteral("stage_opacity"), opacityText(opacity));
        details.insert(QStringLiteral("stage_owners"), WindowTilingSurvivorHandoff::describeOwners(m_owners));
        details.insert(QStringLiteral("requested_owners"),
                       WindowTilingSurvivorHandoff::describeOwners(*survivorOwners));
        details.insert(QStringLiteral("removed_ids"), ascendingText(stageIDs - requested));
        if (!presented)
            reason = "stage_not_presented";
        else if (!WindowTilingAnimationController::canReserveForRetarget(presented, opacity))
            reason = "stage_opacity_too_low";
        else
            reason = survivorGroupRefusal(requested, *survivorOwners);
    }
    const auto report = [&](const char *outcome, bool retargeted) {
        if (!diagnoseSurvivors)
            return;
        details.insert(QStringLiteral("reason"), QString::fromLatin1(outcome));
        details.insert(QStringLiteral("retargeted"), retargeted ? QStringLiteral("true") : QStringLiteral("false"));
        diagnoseSurvivors(details);
    };
    if (reason) {
        report(reason, false);
        return false;
    }

    // The outer pair spans freezing, dropping windows and starting the new motion; the calls in
    // between open and commit their own nested pairs.
    begin();
    // Replaced before any coverage is computed, since `commitCoverage` below depends on the other
    // displays.
    if (otherDisplayFrames)
        m_otherDisplayFrames = std::move(*otherDisplayFrames);
    // These frames become the starting points of the new motion. Freezing comes before the
    // survivors are sorted out because it needs the layers still in place.
    const QHash<std::uint32_t, Rect> frozen = freezePresentation(false);
    if (survivorOwners)
        retainSurvivors(requested, *survivorOwners);
    m_motionCompletion = std::make_shared<WindowAnimationCompletion>(m_system.scheduler);
    beginRenderGeneration(duration);
    m_retainedCoverage.retireSettledCoverage(canRetireSettledCoverage);
    // What the shields covered for the old motion becomes carried-over coverage, which
    // `updateShields` offers for retirement against the published frames. It has to move before
    // the current table is cleared.
    for (auto it = m_currentInputCoverage.cbegin(); it != m_currentInputCoverage.cend(); ++it)
        m_retainedInputCoverage.append(it.value(), it.key());
    m_retainedInputCoverage.retireSettledCoverage(canRetireSettledCoverage);
    m_currentInputCoverage.clear();
    m_destinations.clear();
    m_committedFrames.clear();
    for (const Item &item : std::as_const(items)) {
        m_destinations.insert(item.windowID, stageFrame(item.destination));
        m_committedFrames.insert(item.windowID, stageFrame(item.source));
    }
    const Rect display = displayFrame();
    for (const Item &item : std::as_const(items)) {
        const auto start = frozen.constFind(item.windowID);
        // An item for which the stage has no proxy layer gets no coverage here and no motion
        // below.
        if (start == frozen.cend())
            continue;
        const Rect destination = m_destinations.value(item.windowID);
        // Covers the way as well as both ends: frozen at x 100 to 500 and bound for 700 to 1100,
        // the window is covered from 100 to 1100.
        m_retainedCoverage.append(start->united(destination), item.windowID);
        const Rect coverage = stageFrame(WindowTilingAnimationController::commitCoverage(
            item.source, item.destination, display, m_otherDisplayFrames));
        m_retainedCoverage.append(coverage, item.windowID);
        m_currentInputCoverage.insert(item.windowID, start->united(destination).united(coverage));
    }
    // The coverage is widened before the animations are attached, so the mask already has room for
    // the first step of the new motion.
    updateCoverage(false);
    const double now = m_host->mediaTime();
    bool reporting = false;
    for (Proxy &proxy : m_proxies) {
        const auto start = frozen.constFind(proxy.windowID);
        const auto destination = m_destinations.constFind(proxy.windowID);
        Layer *layer = proxy.layer();
        if (start == frozen.cend() || destination == m_destinations.cend() || !layer)
            continue;
        // Replaces the old motion's start, which `visibleFrame` would otherwise give back while
        // the new one is unconfirmed.
        m_animationStarts.insert(proxy.windowID, *start);
        layer->update([&](LayerProperties &p) { p.setFrame(*destination); });
        LayerAnimation group = WindowAnimationMotion::group(*start, *destination, duration, now, motionCurve);
        if (!std::exchange(reporting, true))
            group.delegate = completionDelegate(m_motionCompletion);
        layer->addAnimation(group, motionKey);
        animateImageBounds(proxy, atOrigin(*start), group);
    }
    // Painted by the presentation wait that follows, or at the next refresh.
    commit(false);
    endMotionUnlessReported(reporting);
    // A plain retarget succeeds without a report; one that named survivors is always offered to
    // the diagnostic.
    if (survivorOwners)
        report("retargeted", true);
    return true;
}

// Drops the lost windows and halts the rest where they are, without giving them a new motion. A
// non-null refusal leaves the stage untouched.
bool WindowTilingOverlayStage::retainVerifiedSurvivors(const QSet<std::uint32_t> &windowIDs, const Owners &owners)
{
    if (!canBeReservedForRetarget() || survivorGroupRefusal(windowIDs, owners))
        return false;
    begin();
    freezePresentation(false);
    retainSurvivors(windowIDs, owners);
    updateCoverage(false);
    // Painted at once, because no retarget is started here that would paint the change.
    commit(true);
    return true;
}

// Expects the proxies to be frozen already. `owners` replaces the table as a whole, so it must
// name each kept window: a render for a window without an owner is refused.
void WindowTilingOverlayStage::retainSurvivors(const QSet<std::uint32_t> &windowIDs, const Owners &owners)
{
    clearRenderTargets();
    std::vector<Proxy> kept;
    // Holds the detached layers until the function returns, so the proxies destroyed by the
    // assignment to `m_proxies` never outlive the layers they point to.
    std::vector<std::unique_ptr<Layer>> removed;
    for (Proxy &proxy : m_proxies) {
        if (windowIDs.contains(proxy.windowID)) {
            kept.push_back(std::move(proxy));
            continue;
        }
        proxy.renderCapture->stop();
        if (!m_isClosed)
            proxy.shield->orderOut();
        Layer *layer = proxy.layer();
        if (layer)
            layer->removeAllAnimations();
        proxy.renderPresentation->clear();
        if (layer && layer->superlayer())
            removed.push_back(layer->removeFromSuperlayer());
    }
    m_proxies = std::move(kept);
    m_owners = owners;
    // One filter for all the per-window tables, whatever they store; a table added to the stage
    // needs its own call here, or it would keep entries of lost windows.
    const auto keep = [&]<typename T>(QHash<std::uint32_t, T> &table) {
        table.removeIf([&](typename QHash<std::uint32_t, T>::iterator it) { return !windowIDs.contains(it.key()); });
    };
    keep(m_destinations);
    keep(m_committedFrames);
    keep(m_animationStarts);
    keep(m_renderContents);
    keep(m_renderFilters);
    keep(m_currentInputCoverage);
    m_retainedCoverage.retain(windowIDs);
    m_retainedInputCoverage.retain(windowIDs);
}

// --- Live renders -----------------------------------------------------------------------------

void WindowTilingOverlayStage::beginRenderGeneration(double duration)
{
    clearRenderTargets();
    // A new cohort expects all the windows the stage has now, so it must be made after lost
    // windows have been dropped.
    m_redrawCohort = WindowTilingRedrawCohort<PendingLiveRender>(windowIDs());
    // Scheduler uptime, not the host's media time: elapsed times and capture deadlines must be
    // measured on this same clock.
    m_animationStartedAt = m_system.scheduler.uptime();
    m_animationDuration = duration;
}

// Forgets what the motion was waiting to capture but keeps `m_renderContents` and the filters,
// since the pictures on the proxies stay and the next motion captures with the same filters.
void WindowTilingOverlayStage::clearRenderTargets()
{
    m_redrawCohort = {};
    m_targetRenderFrames.clear();
    for (Proxy &proxy : m_proxies)
        proxy.renderCapture->invalidate();
    m_renderOwners.clear();
    m_renderDiagnostics.clear();
    m_freshRenders.clear();
}

void WindowTilingOverlayStage::trackTargetRender(std::uint32_t windowID, Rect frame, std::function<bool()> isCurrent,
                                                 Diagnose diagnose)
{
    if (!m_isPresented || !isCurrent || !isCurrent())
        return;
    const auto proxy =
        std::find_if(m_proxies.begin(), m_proxies.end(), [&](const Proxy &p) { return p.windowID == windowID; });
    const auto destination = m_destinations.constFind(windowID);
    const auto content = m_renderContents.constFind(windowID);
    if (proxy == m_proxies.end() || destination == m_destinations.cend() || content == m_renderContents.cend())
        return;
    // The frame must agree with where the proxy is heading, so a target left from an earlier
    // destination starts no capture.
    if (!WindowAnimationCommitFrames::accepts(stageFrame(frame), *destination, {}))
        return;
    m_targetRenderFrames.insert(windowID, frame);
    m_renderOwners.insert(windowID, isCurrent);
    m_renderDiagnostics.insert(windowID, diagnose);
    const bool needsRedraw = WindowProxyRenderCapturePolicy::needsRedraw(*content, frame);
    m_redrawCohort.registerTarget(windowID, frame, needsRedraw);
    // The picture already suits the target, so the window counts as fresh without a capture. It
    // may be the last one the cohort was waiting for, hence the attempt to publish.
    if (!needsRedraw) {
        m_freshRenders.insert(windowID);
        publishFirstRendersIfReady();
        return;
    }
    if (const auto filter = m_renderFilters.constFind(windowID); filter != m_renderFilters.cend()) {
        // The time passed is the motion's planned end in uptime: started at 50.0 with a duration
        // of 0.3, it is 50.3.
        proxy->renderCapture->capture(*filter,
                                      WindowTilingRenderCapture::Target{windowID, m_owners.value(windowID, 0), frame},
                                      m_renderScale, m_animationStartedAt + m_animationDuration, isCurrent);
    }
}

// Must run after the model has taken its destination frame, because the end of the animation is
// read from the model's bounds.
void WindowTilingOverlayStage::animateImageBounds(Proxy &proxy, const Rect &from, const LayerAnimation &motion)
{
    proxy.renderPresentation->animateBounds(from, proxy.layer()->model().bounds, motion);
}

double WindowTilingOverlayStage::blendDuration(double elapsed) const
{
    // At most 35 ms, and never past the motion's end: in a motion of 0.3 s, a render after 0.1 s
    // blends for 0.035, one after 0.28 s for 0.02, and one after 0.35 s appears without a blend.
    return std::clamp(m_animationDuration - elapsed, 0.0, 0.035);
}

// Asks the window server now, and accepts the window if number, owner and frame all agree; a
// window that is no longer listed fails.
bool WindowTilingOverlayStage::showsWindowAt(std::uint32_t windowID, std::int32_t owner, const Rect &frame) const
{
    const WindowProxyRenderCaptureTarget target{windowID, owner, frame};
    const auto entry = windowTilingEntry(m_system.windowServer, windowID);
    return entry && target.accepts(target.observation({*entry}));
}

// Takes a captured frame through checks of its target, pixels and owner, then either stores it
// until the whole group can appear or blends it into its proxy at once.
void WindowTilingOverlayStage::updateLiveRender(const WindowTilingRenderCapture::Frame &frame, std::uint32_t windowID)
{
    const auto isCurrent = m_renderOwners.value(windowID);
    const auto target = m_targetRenderFrames.constFind(windowID);
    if (!m_isPresented || !isCurrent || !isCurrent() || target == m_targetRenderFrames.cend())
        return;
    const Rect expected = *target;
    if (!WindowAnimationCommitFrames::accepts(frame.windowFrame, expected, {}))
        return;
    // Rounded outwards to whole pixels: 100 pixels from 0.5 become columns 0 to 100, which is 101
    // wide, and an image just 100 wide is then refused by the bounds check.
    const QRect crop = QRectF(frame.contentPixelRect.minX(), frame.contentPixelRect.minY(),
                              frame.contentPixelRect.width(), frame.contentPixelRect.height())
                           .toAlignedRect();
    if (frame.image.isNull() || crop.isEmpty() || !frame.image.rect().contains(crop))
        return;
    const std::int32_t owner = m_owners.value(windowID, 0);
    if (!m_renderContents.contains(windowID) || owner <= 0)
        return;
    // The copy is a deep one of the cropped part, so a buffered render does not hold on to the
    // whole captured image.
    const LiveCapture capture{frame.windowFrame, PendingLiveRender{frame.image.copy(crop), owner}};
    if (!m_redrawCohort.isOpen) {
        if (m_redrawCohort.buffer(windowID, capture.frame, capture.payload))
            publishFirstRendersIfReady();
        return;
    }
    const auto proxy =
        std::find_if(m_proxies.begin(), m_proxies.end(), [&](const Proxy &p) { return p.windowID == windowID; });
    if (proxy == m_proxies.end() || !liveRenderIsCurrent(capture, windowID, expected))
        return;
    const double elapsed = m_system.scheduler.uptime() - m_animationStartedAt;
    begin();
    publishLiveRender(capture, *proxy, expected, blendDuration(elapsed), m_host->mediaTime());
    commit(false);
    diagnoseFirstRender(windowID, elapsed);
}

// The cheap table lookups come first and the question to the window server last. The owner noted
// at capture time must still be the window's owner.
bool WindowTilingOverlayStage::liveRenderIsCurrent(const LiveCapture &capture, std::uint32_t windowID,
                                                   const Rect &expected) const
{
    const auto isCurrent = m_renderOwners.value(windowID);
    if (!isCurrent || !isCurrent())
        return false;
    const auto owner = m_owners.constFind(windowID);
    if (owner == m_owners.cend() || *owner != capture.payload.ownerProcessIdentifier)
        return false;
    const auto destination = m_destinations.constFind(windowID);
    if (destination == m_destinations.cend()
        || !WindowAnimationCommitFrames::accepts(stageFrame(expected), *destination, {}))
        return false;
    if (!WindowAnimationCommitFrames::accepts(capture.frame, expected, {}))
        return false;
    return showsWindowAt(windowID, capture.payload.ownerProcessIdentifier, expected);
}

void WindowTilingOverlayStage::publishLiveRender(const LiveCapture &capture, Proxy &proxy, const Rect &expected,
                                                 double blendDuration, double beginTime)
{
    const QImage &image = capture.payload.image;
    const double scale = captureScale(image, expected.size);
    // The corners are worked out against the bounds the layer ends with, since the model already
    // holds the destination size.
    const auto centre = WindowProxyCornerSlice::contentsCenter(expected.size, proxy.layer()->model().bounds.size,
                                                               WindowProxyChromeMetrics::current());
    proxy.renderPresentation->updateLive(image, scale, centre, blendDuration, beginTime);
    // Records what the picture now shows, so `reveal` and later targets judge the need for a
    // redraw by this frame and not by the first capture.
    if (WindowAnimationCommitFrames::accepts(capture.frame, expected, {}))
        m_renderContents.insert(proxy.windowID, capture.frame);
}

// Publishes all or nothing: a first pass checks every proxy, and a single failure leaves the whole
// stage with its old pictures.
void WindowTilingOverlayStage::publishFirstRendersIfReady()
{
    // A cohort started for a different set of windows cannot fill this stage, so it is left
    // unpublished.
    if (!m_isPresented || m_redrawCohort.windowIDs != windowIDs())
        return;
    const auto ready = m_redrawCohort.readyCaptures();
    if (!ready)
        return;
    for (const Proxy &proxy : m_proxies) {
        const std::uint32_t id = proxy.windowID;
        const auto isCurrent = m_renderOwners.value(id);
        const auto t = m_targetRenderFrames.constFind(id);
        const auto target = m_redrawCohort.targets.constFind(id);
        const auto destination = m_destinations.constFind(id);
        const std::int32_t owner = m_owners.value(id, 0);
        const auto capture = ready->constFind(id);
        bool holds = isCurrent && isCurrent() && t != m_targetRenderFrames.cend()
            && target != m_redrawCohort.targets.cend() && m_renderContents.contains(id)
            && destination != m_destinations.cend() && WindowAnimationCommitFrames::accepts(*t, target->frame, {})
            && WindowAnimationCommitFrames::accepts(stageFrame(*t), *destination, {}) && owner >= 1;
        if (holds && capture != ready->cend())
            holds = liveRenderIsCurrent(*capture, id, *t);
        // A window that needs a redraw must have delivered a capture. One that does not is instead
        // checked on the window server, because its old picture is right only if the window stands
        // at the target.
        if (holds)
            holds = target->needsRedraw ? capture != ready->cend() : showsWindowAt(id, owner, *t);
        if (!holds) {
            // Just the failing window is invalidated; the captures of the others are not discarded
            // here.
            m_redrawCohort.invalidate(id);
            return;
        }
    }
    // Elapsed time, blend length and start are taken once for the group, so all first renders
    // blend in together.
    const double elapsed = m_system.scheduler.uptime() - m_animationStartedAt;
    const double blend = blendDuration(elapsed);
    begin();
    const double beginTime = m_host->mediaTime();
    for (Proxy &proxy : m_proxies) {
        const auto capture = ready->constFind(proxy.windowID);
        const auto t = m_targetRenderFrames.constFind(proxy.windowID);
        if (capture != ready->cend() && t != m_targetRenderFrames.cend())
            publishLiveRender(*capture, proxy, *t, blend, beginTime);
    }
    commit(false);
    // Called after the new pictures are committed and before the reports, so a diagnostic callback
    // finds the cohort already published.
    m_redrawCohort.didPublish();
    for (auto it = ready->cbegin(); it != ready->cend(); ++it)
        diagnoseFirstRender(it.key(), elapsed);
}

// Reports a window's first render of a motion. `m_freshRenders` both prevents a second report and
// tells `reveal` which proxies are up to date, so it is filled even when no diagnostic was given.
void WindowTilingOverlayStage::diagnoseFirstRender(std::uint32_t windowID, double elapsed)
{
    if (m_freshRenders.contains(windowID))
        return;
    m_freshRenders.insert(windowID);
    if (const Diagnose diagnose = m_renderDiagnostics.value(windowID))
        diagnose({{QStringLiteral("window_id"), QString::number(windowID)},
                  {QStringLiteral("result"), QStringLiteral("live_started")},
                  {QStringLiteral("elapsed_ms"), QString::asprintf("%.1f", elapsed * 1000)}});
}

// Withdraws one window's target while the others go on. Without its `isCurrent` entry, a frame
// that still arrives from an earlier capture is dropped in `updateLiveRender`.
void WindowTilingOverlayStage::invalidateTargetRender(std::uint32_t windowID)
{
    m_redrawCohort.invalidate(windowID);
    m_targetRenderFrames.remove(windowID);
    m_renderOwners.remove(windowID);
    m_freshRenders.remove(windowID);
    for (Proxy &proxy : m_proxies) {
        if (proxy.windowID == windowID)
            proxy.renderCapture->invalidate();
    }
}

void WindowTilingOverlayStage::reportMissedCapture(std::uint32_t windowID)
{
    // The window no longer counts as fresh, so `reveal` will not treat the stage as fully up to
    // date.
    m_freshRenders.remove(windowID);
    if (const Diagnose diagnose = m_renderDiagnostics.value(windowID))
        diagnose({{QStringLiteral("window_id"), QString::number(windowID)},
                  {QStringLiteral("result"), QStringLiteral("capture_missed")}});
}

} // namespace Vorazar
