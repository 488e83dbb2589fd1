/*
 * Owns the panel that shows one application's preview cards, together with the list model and
 * viewport those cards are built on. Presenting another application moves that trio to a list of
 * outgoing previews that fade out, then adopts one already fading for the new application or
 * builds a fresh one. Hiding starts a fade that can be called back until it ends, unless the
 * caller rules that out. Fade completions carry an identifier, so one that arrives after its panel
 * was resumed or adopted changes nothing. Scroll offsets are saved per process before a trio is
 * let go and restored on a later showing.
 */
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/DockPreviewAnimationDriving.h"
#include "Features/DockPreviews/FinderDiskController.h"
#include "Features/DockPreviews/Views/DockPreviewView.h"
#include "Features/DockPreviews/Views/DockPreviewViewport.h"

#include <QPointF>
#include <QWidget>

#include <algorithm>

namespace Vorazar {

// Shared between the current slot and the outgoing list. Callbacks hold it weakly, so a late one
// can tell that its panel is gone.
struct DockPreviewPresentation::Panel {
    std::unique_ptr<OverlayPanel> panel;
    std::unique_ptr<LayerHost> host; // after the panel: it goes first
};

// The factory keeps a reference to the overlay windows, which must therefore outlive it and each
// presentation that uses it.
DockPreviewPresentation::PanelFactory DockPreviewPresentation::defaultPanelFactory(Platform::OverlayWindows &windows)
{
    return [&windows] { return OverlayPanelFactory::make(windows, true, panelLevel); };
}

// The default animation driver reads the scheduler from the member, not from the parameter that
// was moved away, so the system member has to be initialized before the driver.
DockPreviewPresentation::DockPreviewPresentation(PreferencesStore *preferences, System system,
                                                 PanelFactory panelFactory,
                                                 std::shared_ptr<DockPreviewAnimationDriving> animationDriver)
    : m_preferences(preferences)
    , m_system(std::move(system))
    , m_panelFactory(std::move(panelFactory))
    , m_animationDriver(animationDriver ? std::move(animationDriver)
                                        : std::make_shared<OverlayPanelAnimationDriver>(m_system.scheduler))
    , m_model(std::make_shared<WindowListOverlayModel>())
    , m_viewport(makeViewport(0, 0))
{
    // From here on there is a current panel with a view, even before anything is presented, so the
    // other methods use it without a null check.
    m_panel = makePanel();
    installView(m_panel);
}

// Views are detached here, while the models and viewports they were built on still exist.
DockPreviewPresentation::~DockPreviewPresentation()
{
    for (auto &entry : m_outgoingPanels)
        dismantle(*entry.second.panel);
    m_outgoingPanels.clear();
    dismantle(*m_panel);
}

std::shared_ptr<DockPreviewPresentation::Panel> DockPreviewPresentation::makePanel()
{
    auto panel = std::make_shared<Panel>();
    panel->panel = m_panelFactory();
    panel->host = std::make_unique<LayerHost>(*panel->panel, m_system.scheduler, m_system.framesPerSecond);
    return panel;
}

// A negative offset counts as the start: -12 becomes 0.
std::shared_ptr<DockPreviewViewport> DockPreviewPresentation::makeViewport(double offset, double width) const
{
    return std::make_shared<DockPreviewViewport>(std::max(offset, 0.0), width);
}

// The host is closed while the panel still has its content; the view is detached after that.
void DockPreviewPresentation::dismantle(Panel &panel)
{
    panel.host->close();
    panel.panel->setContentWidget(nullptr);
}

// Without a reduceMotion function, motion counts as allowed.
bool DockPreviewPresentation::motionReduced() const { return m_system.reduceMotion && m_system.reduceMotion(); }

// A panel that is gone locks to null, which does not match the current one.
bool DockPreviewPresentation::isCurrent(const std::weak_ptr<Panel> &panel) const { return panel.lock() == m_panel; }

// Builds a view on the present model, viewport and disk controller, so all three must be in place
// before the call. Replacing the viewport or disk controller later needs another call, because the
// view keeps those it was given.
void DockPreviewPresentation::installView(const std::shared_ptr<Panel> &panel)
{
    panel->panel->setAnimationBehavior(OverlayAnimationBehavior::none);
    panel->panel->setAcceptsMouseMovedEvents(true);

    // Every callback checks that the presentation lives and that this panel is still current:
    // gestures on an outgoing panel's cards are dropped.
    const Lifetime::Token alive = m_lifetime;
    // Weak, because the view inside the panel holds these callbacks: a strong pointer would make
    // the panel keep itself alive.
    const std::weak_ptr<Panel> weakPanel = panel;
    // The lifetime is tested first; only then may the presentation's own members be read.
    auto current = [this, alive, weakPanel] { return !alive.expired() && isCurrent(weakPanel); };

    DockPreviewView::Callbacks callbacks;
    callbacks.activate = [this, current](const WindowDescriptor &window, DockPreviewClick click) {
        if (!current())
            return;
        // The handler that also receives the click wins; the plain one is a fallback and does not
        // learn which click it was.
        if (activateClick)
            activateClick(window, click);
        else if (activate)
            activate(window);
    };
    callbacks.close = [this, current](const WindowDescriptor &window) {
        if (current() && close)
            close(window);
    };
    callbacks.openDisk = [this, current](const FinderDisk &disk) {
        if (current() && openDisk)
            openDisk(disk);
    };
    callbacks.ejectDisk = [this, current](const FinderDisk &disk) {
        if (current() && ejectDisk)
            ejectDisk(disk);
    };
    callbacks.ejectAllDisks = [this, current] {
        if (current() && ejectAllDisks)
            ejectAllDisks();
    };
    callbacks.hoverWindow = [this, current](const WindowDescriptor &window, bool hovering) {
        if (current() && hoverWindow)
            hoverWindow(window, hovering);
    };

    DockPreviewCardEnvironment environment;
    environment.scheduler = &m_system.scheduler;
    environment.reduceMotion = m_system.reduceMotion ? m_system.reduceMotion : [] { return false; };
    environment.rootPixels = true;
    environment.backdropBlurs = m_system.backdropBlurs;
    auto *view = new DockPreviewView(*m_model, m_preferences, std::move(callbacks), m_viewport, m_finderDisks,
                                     m_fileManagerName, std::move(environment));
    panel->panel->setContentWidget(view);

    // An outgoing viewport keeps this callback but stays silent, since its panel is not current.
    // Once adopted, the panel is current again and the callback works without being reinstalled.
    m_viewport->didChange = [this, current] {
        if (current() && isVisible() && viewportDidChange)
            viewportDidChange();
    };
}

// Chooses the panel first, then fills the model, rebuilds the view if needed, and last sets the
// frame and starts the fade. The frame is the caller's; nothing here computes it.
void DockPreviewPresentation::present(const QList<WindowDescriptor> &windows, std::int32_t processIdentifier,
                                      const Rect &frame, const QHash<QString, QImage> &cachedThumbnails,
                                      bool animateChanges, const std::optional<QSet<QString>> &retainingThumbnailIDs,
                                      std::shared_ptr<FinderDiskController> finderDisks)
{
    const bool reduce = motionReduced();
    if (reduce)
        removeOutgoingPanels();

    // The view being replaced may still read the model it was built on: keep it until then.
    const std::shared_ptr<WindowListOverlayModel> previousModel = m_model;
    // A visible panel without a process also counts as a switch.
    const bool switching = isVisible() && (!m_processIdentifier || *m_processIdentifier != processIdentifier);
    bool fresh = false;
    bool adopted = false;
    if (switching) {
        // Going from A to B and quickly back to A finds A's panel still fading and takes it over.
        // It leaves the list before the current panel is retired, because retiring appends to that
        // list. With its entry gone, the completion of its old fade finds nothing to dismantle.
        std::optional<OutgoingPreview> adoptee;
        for (auto it = m_outgoingPanels.begin(); it != m_outgoingPanels.end(); ++it) {
            if (it->second.processIdentifier == processIdentifier) {
                adoptee = std::move(it->second);
                m_outgoingPanels.erase(it);
                break;
            }
        }
        retireCurrentPanel(!reduce);
        if (adoptee) {
            adopted = true;
            m_panel = std::move(adoptee->panel);
            m_model = std::move(adoptee->model);
            m_viewport = std::move(adoptee->viewport);
            m_panel->panel->setIgnoresMouseEvents(false);
        } else {
            m_model = std::make_shared<WindowListOverlayModel>();
            m_viewport = makeViewport(restoredOffset(processIdentifier, windows), frame.width());
            m_panel = makePanel();
            fresh = true;
        }
    } else if (isVisible()) {
        // A fade that hide() began is reversed here even if it was started as not resumable; that
        // restriction binds cancelDismissal() alone.
        resumeCurrentPanel();
    } else {
        m_model = std::make_shared<WindowListOverlayModel>();
        m_viewport = makeViewport(restoredOffset(processIdentifier, windows), frame.width());
        fresh = true;
    }

    m_dismissalAllowsResume = true;
    m_panel->panel->setIgnoresMouseEvents(false);
    m_processIdentifier = processIdentifier;

    bool needsView = fresh;
    // A panel that is kept holds its scroll position as long as one window remains: from a, b to
    // b, c it stays, from a to c it starts again at 0. If both lists are empty, nothing is
    // rebuilt.
    if (!fresh && (!m_model->windows.value().isEmpty() || !windows.isEmpty())) {
        const QList<WindowDescriptor> &listed = m_model->windows.value();
        const bool sharesOne = std::any_of(listed.begin(), listed.end(), [&](const WindowDescriptor &old) {
            return std::any_of(windows.begin(), windows.end(),
                               [&](const WindowDescriptor &now) { return now.id == old.id; });
        });
        if (!sharesOne) {
            m_viewport = makeViewport(0, frame.width());
            needsView = true;
        }
    }
    if (finderDisks != m_finderDisks) {
        needsView = true;
        m_finderDisks = std::move(finderDisks);
    }

    m_model->windows = windows;
    m_model->selectionIndex = 0;
    QSet<QString> keeping;
    // A set that is given but empty is passed on as it is; only a missing one defaults to the
    // listed windows.
    if (retainingThumbnailIDs) {
        keeping = *retainingThumbnailIDs;
    } else {
        for (const WindowDescriptor &window : windows)
            keeping.insert(window.id);
    }
    m_model->installCachedThumbnails(keeping, cachedThumbnails, windows);

    // Comes after the model is filled, so a new view is built on the new windows and thumbnails.
    if (needsView)
        installView(m_panel);

    OverlayPanel &panel = *m_panel->panel;
    const bool wasVisible = panel.isVisible();
    // Only a panel already on screen for the same application glides to its new frame. Otherwise
    // the frame is set at once, and a panel not yet visible starts transparent for the fade below.
    if (wasVisible && !reduce && !switching && animateChanges && panel.frame() != frame) {
        m_animationDriver->resize(*m_panel->host, frame, resizeDuration);
    } else {
        panel.setFrame(frame, true);
        if (!wasVisible)
            panel.setAlphaValue(reduce ? 1 : 0);
    }
    // The panel's first frame, the one its fade starts from, holds the cards and the cached
    // thumbnails: drawn now, not on the next turn.
    if (auto *view = qobject_cast<DockPreviewView *>(panel.contentWidget()))
        view->sync();
    panel.orderFrontRegardless();
    panel.markContentChanged();

    // An adopted panel is usually still visible, so the test for a newly shown one would miss it
    // and leave it partly faded.
    if (adopted)
        m_animationDriver->fade(*m_panel->host, 1, switchDuration, nullptr);
    else if (!wasVisible && !reduce)
        m_animationDriver->fade(*m_panel->host, 1, switching ? switchDuration : fadeDuration, nullptr);
    (void)previousModel;
}

// Hands the current trio to the outgoing list, or takes it down at once when not animated. The
// caller must then install a new panel, model and viewport.
void DockPreviewPresentation::retireCurrentPanel(bool animated)
{
    const std::optional<QUuid> dismissal = std::exchange(m_dismissalIdentifier, std::nullopt);
    m_panel->panel->setIgnoresMouseEvents(true);
    if (!m_processIdentifier)
        return;
    rememberScroll(*m_processIdentifier, *m_model, *m_viewport);
    if (animated) {
        // If hide() is already fading this panel, its identifier becomes the key and no second
        // fade starts: the completion set up by hide() no longer matches the cleared dismissal and
        // finishes this entry instead.
        const QUuid key = dismissal.value_or(QUuid::createUuid());
        m_outgoingPanels.append({key, OutgoingPreview{m_model, m_viewport, m_panel, *m_processIdentifier}});
        if (!dismissal) {
            const Lifetime::Token alive = m_lifetime;
            const std::weak_ptr<Panel> weakPanel = m_panel;
            m_animationDriver->fade(*m_panel->host, 0, switchDuration, [this, alive, weakPanel, key] {
                const std::shared_ptr<Panel> panel = weakPanel.lock();
                if (!alive.expired() && panel)
                    finishOutgoingPanel(key, panel);
            });
        }
        return;
    }
    m_panel->host->orderOut();
    m_panel->panel->setContentWidget(nullptr);
    removeOutgoingPanels();
}

// Both key and panel must match. A panel retired, adopted and retired again has a new key, so the
// completion of its first fade does not take it down early.
void DockPreviewPresentation::finishOutgoingPanel(const QUuid &identifier, const std::shared_ptr<Panel> &panel)
{
    for (auto it = m_outgoingPanels.begin(); it != m_outgoingPanels.end(); ++it) {
        if (it->first != identifier || it->second.panel != panel)
            continue;
        // Moved out before the erase, so the panel, model and viewport live until the dismantling
        // is done.
        OutgoingPreview outgoing = std::move(it->second);
        m_outgoingPanels.erase(it);
        rememberScroll(outgoing.processIdentifier, *outgoing.model, *outgoing.viewport);
        dismantle(*outgoing.panel);
        return;
    }
}

void DockPreviewPresentation::removeOutgoingPanels()
{
    // The list is emptied first, so a completion that arrives during the teardown finds no entry.
    const auto outgoing = std::exchange(m_outgoingPanels, {});
    for (const auto &entry : outgoing) {
        rememberScroll(entry.second.processIdentifier, *entry.second.model, *entry.second.viewport);
        dismantle(*entry.second.panel);
    }
}

void DockPreviewPresentation::hide(bool animated, bool allowsResume)
{
    if (animated && isVisible() && !motionReduced()) {
        // A running fade can be made final but not resumable again. hide(true, true) followed by
        // hide(true, false) blocks pointer input and cancelDismissal(); in the reverse order the
        // second call returns below before it changes anything.
        if (!allowsResume) {
            m_dismissalAllowsResume = false;
            m_panel->panel->setIgnoresMouseEvents(true);
        }
        if (m_dismissalIdentifier)
            return;
        m_dismissalAllowsResume = allowsResume;
        const QUuid identifier = QUuid::createUuid();
        m_dismissalIdentifier = identifier;
        const Lifetime::Token alive = m_lifetime;
        const std::weak_ptr<Panel> weakPanel = m_panel;
        m_animationDriver->fade(*m_panel->host, 0, fadeDuration, [this, alive, weakPanel, identifier] {
            const std::shared_ptr<Panel> panel = weakPanel.lock();
            if (alive.expired() || !panel)
                return;
            // The identifier differs if the fade was resumed or the panel was retired meanwhile.
            // The second branch then finishes the outgoing entry, or does nothing when there is
            // none.
            if (m_dismissalIdentifier == identifier && panel == m_panel)
                finishHiding();
            else
                finishOutgoingPanel(identifier, panel);
        });
        return;
    }
    finishHiding();
}

// Also runs when the panel was not visible, so didHide can be called without a preceding show.
void DockPreviewPresentation::finishHiding()
{
    // Saved before the model is reset, while the window IDs are still there to store with the
    // offset.
    if (m_processIdentifier)
        rememberScroll(*m_processIdentifier, *m_model, *m_viewport);
    m_dismissalIdentifier.reset();
    m_dismissalAllowsResume = true;
    m_processIdentifier.reset();
    m_panel->host->orderOut();
    m_panel->panel->setAlphaValue(1);
    m_panel->panel->setIgnoresMouseEvents(false);
    removeOutgoingPanels();
    m_model->resetPresentation();
    m_viewport->update(QRectF());
    // Called last, when the state is settled, so the handler may present again.
    if (didHide)
        didHide();
}

bool DockPreviewPresentation::resumeCurrentPanel()
{
    if (!m_dismissalIdentifier)
        return false;
    // Clearing the identifier is what makes the fade-out's completion harmless if it still
    // arrives.
    m_dismissalIdentifier.reset();
    m_animationDriver->fade(*m_panel->host, 1, motionReduced() ? 0 : fadeDuration, nullptr);
    return true;
}

// False when the dismissal was made final or when no fade is running.
bool DockPreviewPresentation::cancelDismissal()
{
    if (!m_dismissalAllowsResume)
        return false;
    return resumeCurrentPanel();
}

// Leaves the process, model and scroll position alone. Only the current panel is brought back, and
// only if it lists windows; outgoing ones stay off screen until their entries are finished.
void DockPreviewPresentation::setTemporarilyHidden(bool hidden)
{
    if (hidden) {
        m_panel->panel->orderOut();
        for (const auto &entry : std::as_const(m_outgoingPanels))
            entry.second.panel->panel->orderOut();
        return;
    }
    if (!m_model->windows.value().isEmpty())
        m_panel->panel->orderFrontRegardless();
}

std::optional<WindowDescriptor> DockPreviewPresentation::window(Point point) const
{
    const OverlayPanel &panel = *m_panel->panel;
    if (!panel.isVisible() || !panel.frame().contains(point))
        return std::nullopt;
    QWidget *content = panel.contentWidget();
    if (!content)
        return std::nullopt;
    // The content covers the panel: Cocoa y grows upwards, the widget's downwards; it is laid out
    // one point a device pixel.
    const Rect frame = panel.frame();
    // With a frame whose left edge is 100 and top is 300, the point (130, 280) becomes (30, 20);
    // at a root scale of 2 the widget position is (15, 10).
    const QPointF local(point.x - frame.minX(), frame.maxY() - point.y);
    const auto *view = qobject_cast<const DockPreviewView *>(content);
    const double scale = view ? view->rootScale() : 1;
    const std::optional<QString> id = m_viewport->windowID(content->mapToGlobal(local / scale));
    if (!id)
        return std::nullopt;
    // The viewport knows only IDs; one that the model no longer lists gives no window.
    for (const WindowDescriptor &window : m_model->windows.value())
        if (window.id == *id)
            return window;
    return std::nullopt;
}

bool DockPreviewPresentation::isVisible() const { return m_panel->panel->isVisible(); }

Rect DockPreviewPresentation::frame() const { return m_panel->panel->frame(); }

// False during a dismissal that may not be resumed, although the panel is still on screen.
bool DockPreviewPresentation::acceptsPointerInput() const
{
    return isVisible() && !m_panel->panel->ignoresMouseEvents();
}

DockPreviewScrollState DockPreviewPresentation::scrollState() const
{
    // The viewport's width can still be 0, as in the one made by the constructor; the panel's
    // width stands in then.
    const double width = m_viewport->width > 0 ? m_viewport->width : frame().width();
    return DockPreviewScrollState(int(m_model->windows.value().size()), width, m_viewport->contentOffset);
}

OverlayPanel &DockPreviewPresentation::panel() const { return *m_panel->panel; }

LayerHost &DockPreviewPresentation::host() const { return *m_panel->host; }

DockPreviewView *DockPreviewPresentation::view() const
{
    return qobject_cast<DockPreviewView *>(m_panel->panel->contentWidget());
}

QList<OverlayPanel *> DockPreviewPresentation::outgoingPanels() const
{
    // The pointers are not owning and hold only until the entry is finished or adopted.
    QList<OverlayPanel *> panels;
    for (const auto &entry : m_outgoingPanels)
        panels.append(entry.second.panel->panel.get());
    return panels;
}

double DockPreviewPresentation::contentOffset() const { return m_viewport->contentOffset; }

// Gives the stored offset as it is, without checking that its windows still exist.
std::optional<double> DockPreviewPresentation::rememberedOffset(std::int32_t processIdentifier) const
{
    const auto it = m_rememberedOffsets.constFind(processIdentifier);
    if (it == m_rememberedOffsets.cend())
        return std::nullopt;
    return it->offset;
}

void DockPreviewPresentation::rememberScroll(std::int32_t processIdentifier, const WindowListOverlayModel &model,
                                             const DockPreviewViewport &viewport)
{
    // An empty list leaves an earlier saved position untouched.
    if (model.windows.value().isEmpty())
        return;
    SavedScrollPosition saved;
    saved.offset = std::max(viewport.contentOffset, 0.0);
    for (const WindowDescriptor &window : model.windows.value())
        saved.windowIDs.insert(window.id);
    m_rememberedOffsets.insert(processIdentifier, std::move(saved));
    // Moves the process to the end, so the one saved longest ago is dropped first: saving 10 in
    // the order 10, 20, 30 gives 20, 30, 10, and 20 goes next once the limit is exceeded.
    m_rememberedProcesses.removeAll(processIdentifier);
    m_rememberedProcesses.append(processIdentifier);
    while (m_rememberedProcesses.size() > rememberedProcessLimit)
        m_rememberedOffsets.remove(m_rememberedProcesses.takeFirst());
}

// The offset applies only if a window from that time is still listed: with 240 saved for a and b,
// the list b, c gives 240 and the list c gives 0.
double DockPreviewPresentation::restoredOffset(std::int32_t processIdentifier,
                                               const QList<WindowDescriptor> &windows) const
{
    const auto it = m_rememberedOffsets.constFind(processIdentifier);
    if (it == m_rememberedOffsets.cend())
        return 0;
    const bool listed = std::any_of(windows.begin(), windows.end(),
                                    [&](const WindowDescriptor &window) { return it->windowIDs.contains(window.id); });
    return listed ? it->offset : 0;
}

} // namespace Vorazar
