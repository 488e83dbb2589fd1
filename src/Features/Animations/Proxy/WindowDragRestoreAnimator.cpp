/*
 * Covers a window with a still image that tracks the pointer, moves to the restored size and fades
 * away. A capture starts early in prepare and is claimed through takePreparation; cover then waits
 * for it, builds a session and starts a display link. From there step drives the session: each
 * refresh places the layers and resolves the callers of cover and move when their moment comes. A
 * session ends in finish, which answers the callers still waiting. Call cover before move or
 * reveal, which do nothing without a session.
 */
#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerView.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Features/Animations/WindowProxyCornerSlice.h"
#include "Platform/DisplayLink.h"
#include "Shared/Completion.h"
#include "Shared/Deadline.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Width and height are compared separately and the limit is inclusive: 800x600 matches 804x596 but
// not 805x600.
bool withinTolerance(Size a, Size b)
{
    return std::abs(a.width - b.width) <= WindowDragRestoreAnimator::sizeTolerance
        && std::abs(a.height - b.height) <= WindowDragRestoreAnimator::sizeTolerance;
}

} // namespace

// The state of one cover. It is shared so that timer callbacks can hold it weakly and notice when
// it has gone.
struct WindowDragRestoreAnimator::Session {
    WindowDragRestoreMotion motion;
    std::function<Point()> pointer;
    // Both layers belong to the layer tree; finish removes them and clears these pointers.
    Layer *cover = nullptr;
    Layer *image = nullptr;
    std::unique_ptr<Platform::DisplayLink> link;
    TimerId watchdog;
    WindowDragPointerPrediction prediction;
    // Until this and motionBegan are both set, the cover keeps its start size and just follows the
    // pointer.
    std::optional<Anchoring> anchoring;
    std::optional<double> motionBegan;
    std::optional<double> revealBegins;
    int presentedFrames = 0;
    std::optional<Completion<bool>> presented;
    std::optional<Completion<bool>> arrived;
    std::optional<Completion<bool>> revealed;
    Rect frame; // accessibility space, as last placed
    double opacity = 1;
};

WindowDragRestoreAnimator::WindowDragRestoreAnimator(Platform::OverlayWindows &windows,
                                                     const Platform::Displays &displays, Scheduler &scheduler,
                                                     Capture capture)
    : m_windows(windows)
    , m_displays(displays)
    , m_scheduler(scheduler)
    , m_capture(std::move(capture))
{
}

// The session ends while panel and host still exist, because finish hides the one and edits the
// layers of the other.
WindowDragRestoreAnimator::~WindowDragRestoreAnimator()
{
    discardPreparation();
    cancel();
    // The content view reaches the host until it goes.
    if (m_panel)
        m_panel->setContentWidget(nullptr);
    m_host.reset();
}

void WindowDragRestoreAnimator::prepare(std::uint32_t windowID, Size size)
{
    // A repeated request for the same window and nearly the same size keeps the capture already
    // under way.
    if (m_preparation && m_preparation->windowID == windowID && withinTolerance(m_preparation->size, size))
        return;
    discardPreparation();
    // The task gets its own copy of the function, so it does not read a member of this animator.
    auto capture = m_capture;
    auto still = SharedTask<std::optional<WindowDragRestoreStill>>::start(
        [capture, windowID, size](std::stop_token) { return capture(windowID, size); });
    m_preparation = WindowDragRestorePreparation{windowID, size, still};
    preparePanel();
}

// Empties the slot whether or not it matches. A still prepared at 1000x700 and asked for at
// 1000x706 is 6 points off, so it is cancelled and nothing is returned.
std::optional<WindowDragRestorePreparation> WindowDragRestoreAnimator::takePreparation(std::uint32_t windowID,
                                                                                       Size size)
{
    if (!m_preparation)
        return std::nullopt;
    auto preparation = std::move(*m_preparation);
    m_preparation.reset();
    if (preparation.windowID == windowID && withinTolerance(preparation.size, size))
        return preparation;
    preparation.still.cancel();
    return std::nullopt;
}

void WindowDragRestoreAnimator::discardPreparation()
{
    if (m_preparation)
        m_preparation->still.cancel();
    m_preparation.reset();
}

void WindowDragRestoreAnimator::cancel()
{
    // This also turns away a cover call that is still waiting for its image and has no session
    // yet.
    ++m_coverGeneration;
    if (m_session)
        finish(m_session);
}

// Makes the panel and its layer host together, once; later calls return the same panel, so a set
// m_panel means a set m_host.
WindowProxyStagePanel &WindowDragRestoreAnimator::preparePanel()
{
    if (m_panel)
        return *m_panel;
    const auto main = m_displays.mainScreen();
    const Rect frame = main ? main->frame : Rect{0, 0, 1, 1};
    m_panel = WindowProxyStagePanels::makeConfiguredPanel(m_windows, WindowProxyStageRole::visual, frame, std::nullopt);
    m_panel->setLevel(2);
    // The panel is ordered in and out once while fully transparent, so this first showing cannot
    // be seen.
    m_panel->setAlphaValue(0);
    m_panel->orderFrontRegardless();
    m_panel->orderOut();
    m_panel->setAlphaValue(1);
    m_host = std::make_unique<LayerHost>(*m_panel, m_scheduler, Platform::DisplayLink::fallbackFramesPerSecond);
    return *m_panel;
}

QCoro::Task<bool> WindowDragRestoreAnimator::cover(WindowDragRestorePreparation preparation,
                                                   WindowDragRestoreMotion motion, std::function<Point()> pointer)
{
    // The latest call wins: each one remembers its number and gives up after the wait if the
    // counter has moved on.
    const std::uint64_t generation = ++m_coverGeneration;
    if (m_session)
        finish(m_session);

    // The animator may be destroyed during the wait, so this token is checked before a member is
    // touched again.
    const Lifetime::Token alive = m_alive;
    auto still = preparation.still;
    auto wait =
        Deadline::runNanoseconds(m_scheduler, stillTimeoutNanoseconds, {},
                                 [still](std::stop_token stop) -> QCoro::Task<std::optional<WindowDragRestoreStill>> {
                                     auto result = co_await still.wait(std::move(stop));
                                     // A stopped wait and a failed capture both come out as no
                                     // still.
                                     co_return result ? *result : std::nullopt;
                                 });
    auto outcome = co_await wait;
    if (alive.expired())
        co_return false;

    // The order matters: the outcome must hold a value before its size is read. The size check
    // keeps a still of another size from being stretched over the window.
    const bool usable = outcome.hasValue() && outcome.value().has_value() && m_coverGeneration == generation
        && !m_session && withinTolerance(outcome.value()->pointSize, motion.startFrame().standardized().size);
    if (!usable) {
        still.cancel();
        co_return false;
    }
    const WindowDragRestoreStill image = *outcome.value();
    // The pointer is read after the wait, so the cover opens on the screen the pointer is on now.
    const auto screen = screenContaining(pointer());
    if (!screen) {
        still.cancel();
        co_return false;
    }

    WindowProxyStagePanel &panel = preparePanel();
    panel.setFrame(screen->frame);
    panel.setColorSpace(screen->colorSpace ? std::optional(screen->colorSpace->space) : std::nullopt);

    auto session = std::make_shared<Session>(Session{motion, std::move(pointer)});
    m_host->begin();
    Layer &root = m_host->rootLayer();
    root.update([&](LayerProperties &p) { p.setFrame(Rect{0, 0, screen->frame.width(), screen->frame.height()}); });
    auto coverLayer = std::make_unique<Layer>();
    coverLayer->update([&](LayerProperties &p) {
        p.anchorPoint = Point{0, 0};
        p.contentsScale = screen->backingScaleFactor;
        p.shadowColor = Qt::black;
        p.shadowOpacity = 0.3;
        p.shadowRadius = 16;
        p.shadowOffset = Point{0, -8};
    });
    auto imageLayer = std::make_unique<Layer>();
    imageLayer->update([&](LayerProperties &p) {
        p.anchorPoint = Point{0, 0};
        p.contents = image.image;
        p.contentsGravity = LayerContentsGravity::resize;
        // Pixels per point: an image 1600 pixels wide for 800 points gives 2. A zero width skips
        // the division.
        if (image.pointSize.width > 0)
            p.contentsScale = image.image.width() / image.pointSize.width;
        if (const auto centre = WindowProxyCornerSlice::contentsCenter(image.pointSize, motion.restoredSize(),
                                                                       WindowProxyChromeMetrics::current()))
            p.contentsCenter = *centre;
    });
    // The image must be added before the next line moves coverLayer away.
    session->image = coverLayer->addSublayer(std::move(imageLayer));
    session->cover = root.addSublayer(std::move(coverLayer));
    m_host->commit();
    if (!panel.contentWidget()) {
        // Clear around the cover: only the still and its shadow show.
        auto *view = new LayerView(*m_host);
        QPalette clear = view->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        view->setPalette(clear);
        panel.setContentWidget(view);
    }

    m_session = session;
    // The cover is placed before the panel is shown, so it does not appear at an unset frame. The
    // answer is not needed here, as step makes the same check on each refresh.
    place(*session, session->pointer(), m_scheduler.mediaTime());
    panel.orderFrontRegardless();

    const auto fps = screen->maximumFramesPerSecond > 0 ? screen->maximumFramesPerSecond
                                                        : Platform::DisplayLink::fallbackFramesPerSecond;
    session->link = std::make_unique<Platform::DisplayLink>(m_scheduler, fps);
    // The session owns the link, so a strong capture in the link's callback would keep both alive
    // for good.
    const std::weak_ptr<Session> weakSession = session;
    session->link->start([this, alive, weakSession](Platform::DisplayRefresh refresh) {
        const auto locked = weakSession.lock();
        if (!alive.expired() && locked)
            step(locked, refresh.targetTimestamp);
    });
    // The limit of 3 seconds runs from here for the whole session; move and reveal do not extend
    // it.
    session->watchdog = m_scheduler.after(watchdogSeconds, [this, alive, weakSession] {
        const auto locked = weakSession.lock();
        if (!alive.expired() && locked && locked == m_session) {
            // The timer has fired, so its id is cleared before finish would cancel it.
            locked->watchdog = {};
            finish(locked);
        }
    });

    // Resolved with true by step on its second placed frame, or with false by finish.
    Completion<bool> presented;
    session->presented = presented;
    const bool shown = co_await presented;
    co_return shown;
}

// Starts the motion once per session; a second call, or one after reveal, gets false. True comes
// when progress reaches the motion's revealProgress, which need not be its end.
QCoro::Task<bool> WindowDragRestoreAnimator::move(Anchoring anchoring)
{
    if (!m_session || m_session->motionBegan)
        co_return false;
    m_session->anchoring = anchoring;
    m_session->motionBegan = m_scheduler.mediaTime();
    Completion<bool> arrived;
    m_session->arrived = arrived;
    const bool done = co_await arrived;
    co_return done;
}

QCoro::Task<> WindowDragRestoreAnimator::reveal(Anchoring anchoring, double delay)
{
    if (!m_session || m_session->revealBegins)
        co_return;
    const double now = m_scheduler.mediaTime();
    m_session->anchoring = anchoring;
    // Without an earlier move the start is backdated, so the motion counts as complete: at 10.0
    // with a duration of 0.3 it began at 9.7.
    if (!m_session->motionBegan)
        m_session->motionBegan = now - m_session->motion.duration();
    m_session->revealBegins = now + std::max(delay, 0.0);
    Completion<bool> revealed;
    m_session->revealed = revealed;
    co_await revealed;
}

// Puts the cover where it belongs at the given time. It returns false, with nothing changed, when
// there is no panel or cover or when the cover's centre has left the panel.
bool WindowDragRestoreAnimator::place(Session &session, Point pointer, double time)
{
    if (!m_panel || !session.cover)
        return false;
    const Rect frame = session.anchoring && session.motionBegan
        ? session.motion.coverFrame(session.motion.progress(time - *session.motionBegan), pointer, *session.anchoring)
        : session.motion.startFrame(pointer);
    const double height = primaryHeight();
    // Flips y from accessibility space, which counts down from the top: with a primary height of
    // 1080, a frame from 100 to 700 gets the Cocoa origin 380.
    const Rect cocoa{frame.minX(), height - frame.maxY(), frame.width(), frame.height()};
    const Rect panelFrame = m_panel->frame();
    if (!panelFrame.contains(cocoa.center()))
        return false;

    session.frame = frame;
    // Without a compositing manager translucency is not blended (the panel would show a darker
    // copy): the cover stays opaque and goes at the fade's end.
    if (session.revealBegins && m_windows.isCompositing())
        session.opacity = std::clamp(1 - (time - *session.revealBegins) / fadeDuration, 0.0, 1.0);
    m_host->begin();
    // Layers are positioned from the panel's corner: Cocoa x 2000 on a panel starting at 1920
    // becomes 80.
    const Rect local = cocoa.offsetBy(-panelFrame.minX(), -panelFrame.minY());
    const Rect bounds{0, 0, local.width(), local.height()};
    // The radius is capped at half the shorter side, so a cover 30 points high gets 15 instead of
    // 18.
    const double radius = std::min({bounds.width() / 2, bounds.height() / 2, cornerRadius});
    // In a blended fade, 0.03 seconds after revealBegins gives 0.75. During the delay the formula
    // exceeds 1 and is clamped, so the cover stays opaque.
    const double opacity = session.opacity;
    session.cover->update([&](LayerProperties &p) {
        p.setFrame(local);
        p.shadowPath = LayerPath::roundedRect(bounds, radius);
        p.opacity = opacity;
    });
    session.image->update([&](LayerProperties &p) { p.setFrame(bounds); });
    m_host->commit();
    return true;
}

void WindowDragRestoreAnimator::step(const std::shared_ptr<Session> &session, double target)
{
    // A refresh for a session that is no longer current stops its own link and draws nothing.
    if (session != m_session) {
        if (session->link)
            session->link->invalidate();
        return;
    }
    const double now = m_scheduler.mediaTime();
    // A target time already past is replaced by now, so pointer prediction and motion do not work
    // with an old time.
    const double t = target > now ? target : now;
    const Point predicted = session->prediction.predict(session->pointer(), now, t);
    if (!place(*session, predicted, t)) {
        finish(session);
        return;
    }
    // The placement made in cover is not counted. The slot is emptied before resolving, so each
    // completion is resolved once.
    if (session->presented && ++session->presentedFrames >= 2)
        std::exchange(session->presented, std::nullopt)->resolve(true);
    // The session is compared again in case resolving the previous completion led a caller to end
    // it.
    if (session == m_session && session->arrived && session->motionBegan
        && session->motion.progress(t - *session->motionBegan) >= session->motion.revealProgress())
        std::exchange(session->arrived, std::nullopt)->resolve(true);
    if (session == m_session && session->revealBegins && t - *session->revealBegins >= fadeDuration)
        finish(session);
}

// Taken by value on purpose: callers pass m_session itself, which is reset below, and this copy
// keeps the session alive to the end.
void WindowDragRestoreAnimator::finish(std::shared_ptr<Session> session)
{
    if (session->link) {
        session->link->invalidate();
        // Dropped on a later turn: this may run inside the link's own callback.
        auto link = std::shared_ptr<Platform::DisplayLink>(std::move(session->link));
        m_scheduler.after(0, [link] {});
    }
    m_scheduler.cancel(session->watchdog);
    session->watchdog = {};
    if (session == m_session) {
        m_session.reset();
        if (m_panel)
            m_panel->orderOut();
    }
    if (session->cover && m_host) {
        m_host->begin();
        session->image->update([](LayerProperties &p) { p.contents = QImage(); });
        session->cover->removeFromSuperlayer();
        m_host->commit();
    }
    session->cover = nullptr;
    session->image = nullptr;
    // Callers are answered last, when the session is already cleared. Cover and move get false
    // because they were cut short; reveal is answered on any ending, since the cover's going is
    // what it waits for.
    if (auto presented = std::exchange(session->presented, std::nullopt))
        presented->resolve(false);
    if (auto arrived = std::exchange(session->arrived, std::nullopt))
        arrived->resolve(false);
    if (auto revealed = std::exchange(session->revealed, std::nullopt))
        revealed->resolve(true);
}

std::optional<Rect> WindowDragRestoreAnimator::coverFrame() const
{
    return m_session ? std::optional(m_session->frame) : std::nullopt;
}

double WindowDragRestoreAnimator::coverOpacity() const { return m_session ? m_session->opacity : 0; }

// The height both y flips are based on, whichever screen the pointer is on. The main display's id
// is tried first, then mainScreen, then 0.
double WindowDragRestoreAnimator::primaryHeight() const
{
    const auto mainID = m_displays.mainDisplayID();
    for (const auto &screen : m_displays.screens())
        if (mainID && screen.displayID == mainID)
            return screen.frame.height();
    const auto main = m_displays.mainScreen();
    return main ? main->frame.height() : 0;
}

// Each screen is flipped into accessibility space before the test: above a primary of 1080, a
// screen at Cocoa y 1080 and 900 high starts at -900. A point on no screen falls back to the main
// one.
std::optional<Platform::Screen> WindowDragRestoreAnimator::screenContaining(Point point) const
{
    const double height = primaryHeight();
    for (const auto &screen : m_displays.screens()) {
        const Rect &f = screen.frame;
        if (Rect(f.minX(), height - f.maxY(), f.width(), f.height()).contains(point))
            return screen;
    }
    return m_displays.mainScreen();
}

} // namespace Vorazar
