#include "Core/Overlays/LayerHost.h"

#include "Core/Overlays/OverlayPanel.h"
#include "Platform/DisplayLink.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

LayerHost::LayerHost(OverlayPanel &panel, Scheduler &scheduler, double framesPerSecond)
    : m_panel(&panel)
    , m_scheduler(scheduler)
    , m_framesPerSecond(framesPerSecond > 0 ? framesPerSecond : Platform::DisplayLink::fallbackFramesPerSecond)
    , m_root(std::make_unique<Layer>())
    , m_panelLayer(std::make_unique<Layer>())
{
    m_root->attach(this);
}

LayerHost::LayerHost(Scheduler &scheduler, double framesPerSecond)
    : m_scheduler(scheduler)
    , m_framesPerSecond(framesPerSecond > 0 ? framesPerSecond : Platform::DisplayLink::fallbackFramesPerSecond)
    , m_root(std::make_unique<Layer>())
    , m_panelLayer(std::make_unique<Layer>())
{
    m_root->attach(this);
}

Size LayerHost::size() const { return m_panel ? m_panel->frame().size : m_embeddedSize; }

LayerHost::~LayerHost()
{
    m_scheduler.cancel(m_implicitCommit);
    m_scheduler.cancel(m_readyPoll);
    if (m_link)
        m_link->invalidate();
    m_root->stopAll(false);
    m_panelLayer->stopAll(false);
    m_root->attach(nullptr);
}

double LayerHost::mediaTime() const { return m_scheduler.mediaTime(); }

double LayerHost::shownFrameTime() const
{
    const double now = mediaTime();
    if (!m_lastFrame)
        return now;
    if (*m_lastFrame <= now || m_framesPerSecond <= 0)
        return std::min(*m_lastFrame, now);
    return std::min(now, *m_lastFrame - 1.0 / m_framesPerSecond);
}

void LayerHost::begin() { ++m_depth; }

void LayerHost::commit()
{
    if (m_depth > 0 && --m_depth > 0)
        return;
    m_scheduler.cancel(m_implicitCommit);
    m_implicitCommit = {};
    m_root->commitTree(mediaTime());
    if (m_panelLayer->m_committed || !m_panelLayer->m_animations.empty())
        m_panelLayer->commitTree(mediaTime());
    if (m_changed) {
        m_changed = false;
        // The refresh after this commit paints it; running animations keep the link going. A
        // content that paints the layers (the frame handler) holds the change only from that
        // frame on: only the paint of that frame may carry the change's number.
        if (m_panel && m_frameHandler)
            m_panel->markContentChangedForNextFrame();
        else if (m_panel)
            m_panel->markContentChanged();
        ensureLink();
    }
}

void LayerHost::flush()
{
    commitAll();
    paintWhenReady(mediaTime());
}

void LayerHost::flushForNextRefresh()
{
    commitAll();
    // The refresh ticks keep their phase on whole periods of the media time (Platform::DisplayLink).
    const double period = 1.0 / m_framesPerSecond;
    paintWhenReady((std::floor(mediaTime() / period + 1e-6) + 1) * period);
}

void LayerHost::commitAll()
{
    while (m_depth > 0)
        commit();
    commit();
}

void LayerHost::paintWhenReady(double targetTime)
{
    if (!m_panel || m_panel->isReadyForFrame()) {
        paint(targetTime);
        return;
    }
    // The screen has not shown the last frame yet: the first refresh once it has paints the
    // newest state, as refreshes do while the screen lags.
    ensureLink();
}

void LayerHost::layerChanged()
{
    m_changed = true;
    if (m_depth == 0 && !m_implicitCommit.isValid())
        m_implicitCommit = m_scheduler.after(0, [this] {
            m_implicitCommit = {};
            if (m_depth == 0)
                commit();
        });
}

void LayerHost::ensureLink()
{
    if (m_link && m_link->isRunning())
        return;
    // A stopped link stays stopped: start a new one, keeping the old alive in case this runs
    // from its callback.
    m_retiredLink = std::move(m_link);
    m_link = std::make_unique<Platform::DisplayLink>(m_scheduler, m_framesPerSecond);
    m_link->start([this](Platform::DisplayRefresh r) { refresh(r.targetTimestamp); });
}

void LayerHost::refresh(double targetTime)
{
    m_scheduler.cancel(m_readyPoll);
    m_readyPoll = {};
    std::vector<std::pair<LayerAnimation::Delegate, bool>> calls;
    const bool panelAnimates = !m_panelLayer->m_animations.empty();
    bool running = m_root->advanceTree(targetTime, calls);
    running = m_panelLayer->advanceTree(targetTime, calls) || running;
    if (panelAnimates)
        presentPanel(targetTime);
    // A panel whose last frame the screen has not caught up with skips this refresh; the link
    // goes on until the newest frame is painted.
    const bool ready = !m_panel || m_panel->isReadyForFrame();
    if (ready)
        paint(targetTime);
    else
        paintOnceReady(targetTime, running);
    if (!running && ready && m_link)
        m_link->invalidate();
    for (auto &[delegate, finished] : calls)
        if (delegate)
            delegate(finished);
}

void LayerHost::paintOnceReady(double targetTime, bool running)
{
    // A panel that polls its readiness (the server taking its last flush comes back a moment
    // after the refresh that found it out) paints the skipped refresh's frame as soon as it is
    // ready, rather than a whole period later at the next refresh, which cancels the poll.
    const double poll = m_panel ? m_panel->presentationPollSeconds() : 0;
    if (poll <= 0)
        return;
    m_readyPoll = m_scheduler.after(poll, [this, targetTime, running] {
        m_readyPoll = {};
        if (!m_panel->isReadyForFrame()) {
            paintOnceReady(targetTime, running);
            return;
        }
        paint(targetTime);
        // The newest frame is painted: as at a refresh, the link stops with the animations,
        // unless one was added since that refresh.
        const double now = mediaTime();
        if (!running && m_link && !m_root->awaitsRefresh(now) && !m_panelLayer->awaitsRefresh(now))
            m_link->invalidate();
    });
}

void LayerHost::paint(double targetTime)
{
    // A flush between refreshes, or a late refresh, must not show a time before the frame
    // already painted: the layers would step back.
    m_lastFrame = std::max(targetTime, m_lastFrame.value_or(targetTime));
    targetTime = *m_lastFrame;
    ++m_framesPainted;
    if (m_panel)
        m_panel->paintingContentFrame();
    if (m_frameHandler)
        m_frameHandler(targetTime);
}

bool LayerHost::animatePanel(LayerAnimation animation, const QString &key)
{
    if (!m_panel) {
        if (animation.delegate)
            animation.delegate(false);
        return false;
    }
    const QString keyPath = animation.keyPath == u"frame" ? QStringLiteral("bounds")
        : animation.keyPath == u"alphaValue"              ? QStringLiteral("opacity")
                                                          : QString();
    // Other running panel animations keep the ends they set.
    LayerProperties model = m_panelLayer->m_model;
    if (m_panelLayer->m_animations.empty()) {
        model.anchorPoint = {0, 0};
        model.bounds = m_panel->frame();
        model.opacity = m_panel->alphaValue();
    }
    const LayerValue end = animation.toValue;
    if (animation.kind != LayerAnimation::Kind::basic || keyPath.isEmpty() || !model.setValue(keyPath, end)) {
        if (animation.delegate)
            animation.delegate(false);
        return false;
    }
    animation.keyPath = keyPath;
    m_panelLayer->m_model = model;
    m_panelLayer->addAnimation(std::move(animation), key);
    m_panelLayer->commitTree(mediaTime());
    ensureLink();
    return true;
}

void LayerHost::presentPanel(double targetTime)
{
    const auto shown = m_panelLayer->presentation(targetTime);
    if (!shown || !m_panel)
        return;
    // At the end the presentation is the model: the animation's end value.
    if (shown->bounds != m_panel->frame())
        m_panel->setFrame(shown->bounds);
    if (shown->opacity != m_panel->alphaValue())
        m_panel->setAlphaValue(shown->opacity);
}

void LayerHost::orderOut()
{
    m_scheduler.cancel(m_readyPoll);
    m_readyPoll = {};
    m_root->stopAll(false);
    m_panelLayer->stopAll(false);
    if (m_panel)
        m_panel->orderOut();
}

void LayerHost::close()
{
    orderOut();
    if (m_link)
        m_link->invalidate();
    // No frame paints a change still pending: the panel's next paint carries it.
    if (m_panel)
        m_panel->paintingContentFrame();
}

} // namespace Vorazar
