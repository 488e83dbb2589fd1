/*
 * Composes one display's share of the guide from a fixed set of stacked layers and keeps them in
 * step with the model. A change in the model schedules sync(), which decides which layers are
 * present, rebuilds their contents and starts motions. frame() then turns those motions into
 * geometry, opacity, scale and offset for the present moment, and the ticker repeats it until the
 * last motion ends. sync() alone makes decisions; frame() only shows them, so it can run at any
 * time once the layers are built. Several views can share one model, and the primary display's
 * view carries the cards, the switcher and the showcase.
 */
#include "Features/Onboarding/Views/OnboardingStageView.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingAccessCard.h"
#include "Features/Onboarding/Views/OnboardingChapterScreens.h"
#include "Features/Onboarding/Views/OnboardingIslandMarks.h"
#include "Features/Onboarding/Views/OnboardingConfetti.h"
#include "Features/Onboarding/Views/OnboardingFinale.h"
#include "Features/Onboarding/Views/OnboardingCoachCard.h"
#include "Features/Onboarding/Views/OnboardingCoachingOverlays.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingSnapIsland.h"
#include "Features/Onboarding/Views/OnboardingStageCoordinateSpace.h"
#include "Features/Onboarding/Views/OnboardingStageDesktop.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Features/Onboarding/Views/OnboardingStageLayers.h"
#include "Features/Onboarding/Views/OnboardingStageMenuBar.h"
#include "Features/Onboarding/Views/OnboardingWelcomeHero.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Preferences/PermissionService.h"
#include "Shared/EnumCases.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace Vorazar {

namespace {

using Layer = OnboardingStageLayer;

// Looked up by the enum's value, so the order here must be the enum's. An entry too few would
// still compile and leave a null pointer at the end.
constexpr std::array<const char *, onboardingStageLayerCount> stageLayerNames = {
    "backdrop", "otherDisplayCaption", "desktop",      "islandTarget",          "thirdsOutline", "island",
    "menuBar",  "chapterContent",      "chapterTitle", "lessonComplete",        "coachCard",     "resumeNote",
    "switcher", "pauseVeil",           "pauseCard",    "configurationControls", "demoPointer",
};

// The z-indices of the root layers.
double stageLayerZ(Layer layer)
{
    // Layers with the same number keep the enum's order, because stacking() sorts stably: the
    // backdrop stays under the caption and the desktop though all three are 0.
    switch (layer) {
    case Layer::backdrop:
    case Layer::otherDisplayCaption:
    case Layer::desktop:
        return 0;
    case Layer::chapterContent:
        return 10;
    case Layer::islandTarget:
        return 14;
    case Layer::island:
        return 15;
    case Layer::thirdsOutline:
        return 16;
    case Layer::chapterTitle:
    case Layer::lessonComplete:
        return 20;
    case Layer::menuBar:
        return 25;
    case Layer::coachCard:
        return 30;
    case Layer::resumeNote:
        return 35;
    case Layer::switcher:
        return 40;
    case Layer::configurationControls:
        return 45;
    case Layer::demoPointer:
        return 50;
    case Layer::pauseVeil:
        return 60;
    case Layer::pauseCard:
        return 61;
    }
    return 0;
}

// What a slot's view asks for; an empty slot is empty.
QSizeF stageContentSize(const QWidget *slot)
{
    // The view in a slot is its first direct child; deeper widgets belong to that view. An invalid
    // hint of -1 by -1 counts as empty, so it never reaches the geometry.
    const auto children = slot->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (children.isEmpty())
        return {0, 0};
    const QSize hint = children.first()->sizeHint();
    return hint.isValid() ? QSizeF(hint) : QSizeF(0, 0);
}

// Puts a view into its slot, filling it.
template <typename View>
View *fillCoachingSlot(QWidget *slot, View *view)
{
    // The layout belongs to the slot and makes the view the slot's child, so the slot deletes
    // both. A widget takes one layout only: fill a slot once.
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}

// The task that awaits the model's showcase for one chapter.
QCoro::Task<> runStageShowcase(QPointer<OnboardingStageModel> model, std::stop_token token)
{
    // The arguments are taken by value and live in the coroutine's own frame. The guarded pointer
    // covers a model that is gone before the run begins.
    if (model)
        co_await model->runShowcase(token);
}

} // namespace

QString toString(OnboardingStageLayer layer) { return QString::fromLatin1(stageLayerNames[std::size_t(layer)]); }

void PrintTo(OnboardingStageLayer layer, std::ostream *os) { *os << toString(layer).toStdString(); }

OnboardingStageView::OnboardingStageView(Environment environment, std::optional<QImage> wallpaper, int display,
                                         QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_wallpaper(std::move(wallpaper))
    , m_display(display)
    , m_ticker(m_environment.scheduler, [this] { frame(); })
{
    setObjectName(QLatin1String(onboardingStageCoordinateSpace));
    // Qt paints no background of its own here; the backdrop layer covers the whole view.
    setAttribute(Qt::WA_NoSystemBackground);
    // The stage starts invisible and showEvent() fades it in. Focus jumps straight to its right
    // value, so the first picture isn't a cross-fade.
    m_stageOpacity.jump(0);
    m_focus.jump(showsDesktopInFocus() ? 1 : 0);
    m_panelOpacity.jump(1);
    // The layers must stand before the first resize or sync, since both frame() and sync() use
    // their widgets without a check.
    buildLayers();
    const Size initial = size();
    resize(int(std::lround(initial.width)), int(std::lround(initial.height)));

    // These callbacks capture the bare view; they live in m_subscriptions, which the destructor
    // clears first.
    m_subscriptions.push_back(model().objectWillChange.connect([this] { modelWillChange(); }));
    // The windows move with the transaction of the workspace's own last change.
    m_subscriptions.push_back(model().workspace.onWillChange([this] {
        m_workspaceTransaction = model().transaction();
        m_workspaceChanged = true;
    }));
    // The drop preview likewise, with its target's last change.
    m_subscriptions.push_back(model().dropTarget.onWillChange([this] {
        m_dropTransaction = model().transaction();
        m_dropChanged = true;
    }));
    m_subscriptions.push_back(permissions().objectWillChange.connect([this] { scheduleSync(); }));
    // Keycaps relabel with the layout: every view of the stage draws again.
    m_subscriptions.push_back(m_environment.keyboardLayout.layout.subscribe([this](const KeyboardLayout &) {
        scheduleSync();
        update();
    }));
    // Run directly rather than scheduled, so the layers are complete before the view is first
    // shown.
    sync();
}

OnboardingStageView::~OnboardingStageView()
{
    // The order matters: with the subscriptions gone nothing can schedule another sync, then the
    // waiting one, which captures this view, is cancelled, and last the running showcase is told
    // to stop.
    m_subscriptions.clear();
    if (m_syncTimer.isValid())
        scheduler().cancel(m_syncTimer);
    m_showcase.stop();
}

// --- derived values ---

OnboardingStep OnboardingStageView::step() const { return model().step(); }

// A display index that no longer fits falls back to the first display: index 2 with two displays
// left gives display 0. The list must hold at least one.
OnboardingDisplay OnboardingStageView::screen() const
{
    const auto &displays = model().targeting.value().displays;
    if (m_display >= 0 && m_display < displays.size())
        return displays[m_display];
    return displays.first();
}

bool OnboardingStageView::showsDesktopInFocus() const { return isLesson(step()) || model().isConfiguring(); }

// A spring may overshoot, to 1.04 for instance; the backdrop's cross-fade needs a value from 0 to
// 1.
double OnboardingStageView::focus() const { return std::clamp(m_focus.value(scheduler().mediaTime()), 0.0, 1.0); }

// The model speaks in coordinates across all displays, the widgets in their own. With the
// display's origin at (1920, 0), the point (2000, 50) becomes (80, 50); global() goes back.
QPointF OnboardingStageView::local(Point point) const
{
    const Point origin = screen().frame.origin;
    return QPointF(point.x - origin.x, point.y - origin.y);
}

QRectF OnboardingStageView::local(const Rect &rect) const
{
    const Point origin = screen().frame.origin;
    return QRectF(rect.minX() - origin.x, rect.minY() - origin.y, rect.width(), rect.height());
}

Point OnboardingStageView::global(QPointF point) const
{
    const Point origin = screen().frame.origin;
    return Point{point.x() + origin.x, point.y() + origin.y};
}

// With no function in the environment, motion isn't reduced.
bool OnboardingStageView::reducesMotion() const { return m_environment.reduceMotion && m_environment.reduceMotion(); }

void OnboardingStageView::setConfigurationControlsVisible(bool visible)
{
    if (visible == m_configurationControlsVisible)
        return;
    m_configurationControlsVisible = visible;
    // The model knows nothing of this switch, so no signal would bring a sync; it is run here.
    syncNow();
}

// --- layers ---

QWidget *OnboardingStageView::layer(OnboardingStageLayer which) const
{
    // A layer that is hidden counts as absent. One that is still fading out is returned, as its
    // widget is still shown.
    const auto &state = m_layers[std::size_t(which)];
    return state.widget && state.widget->isVisibleTo(this) ? state.widget : nullptr;
}

double OnboardingStageView::zIndex(OnboardingStageLayer which) const { return m_layers[std::size_t(which)].z; }

QList<OnboardingStageLayer> OnboardingStageView::stacking() const
{
    QList<Layer> present;
    for (const auto which : enumCases<Layer, onboardingStageLayerCount>()) {
        if (layer(which))
            present.append(which);
    }
    std::stable_sort(present.begin(), present.end(), [this](Layer a, Layer b) { return zIndex(a) < zIndex(b); });
    return present;
}

double OnboardingStageView::stageOpacity() const
{
    return std::clamp(m_stageOpacity.value(scheduler().mediaTime()), 0.0, 1.0);
}

OnboardingSampleWindowView *OnboardingStageView::sampleWindow(OnboardingSampleApp app) const
{
    return m_desktop->window(app);
}

void OnboardingStageView::buildLayers()
{
    // Registers a layer, hidden and with its presence at 0; the first sync() brings in those that
    // belong. The entrance says how presence becomes visible: by fading, by scaling up or down
    // from a size, or by moving in by a share of the view's height.
    auto set = [this](Layer which, QWidget *widget, Entrance entrance = {}) {
        auto &state = m_layers[std::size_t(which)];
        state.widget = widget;
        state.z = stageLayerZ(which);
        state.entrance = entrance;
        state.presence.jump(0);
        widget->hide();
    };
    set(Layer::backdrop, new OnboardingStageBackdrop(*this), {.fades = false});
    set(Layer::otherDisplayCaption, new OnboardingStageCaption(this));
    m_desktop = new OnboardingStageDesktop(*this);
    set(Layer::desktop, m_desktop, {.fades = false});
    set(Layer::islandTarget, new OnboardingStageSlot(QStringLiteral("islandTarget"), this));
    set(Layer::thirdsOutline, new OnboardingStageSlot(QStringLiteral("thirdsOutline"), this));
    set(Layer::island, new OnboardingStageSlot(QStringLiteral("island"), this), {.fades = false});
    m_menuBar = new OnboardingStageMenuBar(*this);
    set(Layer::menuBar, m_menuBar, {.fades = false});
    set(Layer::chapterContent, new OnboardingStageSlot(QStringLiteral("chapterContent"), this), {.scaleFrom = 0.97});
    auto *title = new OnboardingStageCardLayer(OnboardingStageCardLayer::Backdrop::radial, this);
    title->setObjectName(QStringLiteral("chapterTitle"));
    set(Layer::chapterTitle, title, {.scaleFrom = 1.08});
    auto *complete = new OnboardingStageCardLayer(OnboardingStageCardLayer::Backdrop::dim, this);
    complete->setObjectName(QStringLiteral("lessonComplete"));
    set(Layer::lessonComplete, complete);
    set(Layer::coachCard, new OnboardingStageSlot(QStringLiteral("coachCard"), this), {.moveFrom = 1});
    set(Layer::resumeNote, new OnboardingResumeNote(this), {.moveFrom = -1});
    set(Layer::switcher, new OnboardingStageSlot(QStringLiteral("switcher"), this));
    set(Layer::pauseVeil, new OnboardingStagePauseVeil(!isPrimary(), this));
    set(Layer::pauseCard, new OnboardingStageSlot(QStringLiteral("pauseCard"), this), {.scaleFrom = 0.96});
    set(Layer::configurationControls, new OnboardingStageSlot(QStringLiteral("configurationControls"), this));
    set(Layer::demoPointer, new OnboardingStageSlot(QStringLiteral("demoPointer"), this), {.fades = false});
    // The views go into slots that set() has registered above, so this part must stay after those
    // calls.
    m_islandTarget = new OnboardingIslandTarget(m_layers[std::size_t(Layer::islandTarget)].widget);
    m_tilesOutline = new OnboardingTilesOutline(m_layers[std::size_t(Layer::thirdsOutline)].widget);
    // The pulses drive the two marks made just before. sync() runs each of them only while its
    // layer is present.
    m_islandTargetPulse.emplace(*m_islandTarget, scheduler(), m_environment.reduceMotion);
    m_tilesOutlinePulse.emplace(*m_tilesOutline, scheduler(), m_environment.reduceMotion);
    m_snapIsland = new OnboardingSnapIsland(model().island, scheduler(), m_environment.framesPerSecond,
                                            m_environment.reduceMotion, m_layers[std::size_t(Layer::island)].widget);

    // The coaching views in their slots.
    auto slot = [this](Layer which) { return m_layers[std::size_t(which)].widget; };
    const Platform::KeyboardLayout &keys = m_environment.keyboardLayout.platform();
    m_coachCard = fillCoachingSlot(slot(Layer::coachCard),
                                   new OnboardingCoachCard(model(), scheduler(), keys, m_environment.reduceMotion));
    SwitcherCardEnvironment cards{.keyboardLayout = keys,
                                  .iconColors = m_environment.iconColors,
                                  .scheduler = &scheduler(),
                                  .reduceMotion = m_environment.reduceMotion};
    m_switcherOverlay = fillCoachingSlot(slot(Layer::switcher),
                                         new OnboardingSwitcherOverlay(
                                             model().switcherList, model().preferences(), std::move(cards),
                                             [model = QPointer<OnboardingStageModel>(&model())](const QString &id) {
                                                 // The overlay may call back when the model is
                                                 // already gone; the guarded pointer then makes the
                                                 // press do nothing.
                                                 if (model)
                                                     model->selectInSwitcher(id);
                                             },
                                             [model = QPointer<OnboardingStageModel>(&model())](const QString &id) {
                                                 if (model)
                                                     model->activateInSwitcher(id);
                                             }));
    m_pauseOverlay = fillCoachingSlot(slot(Layer::pauseCard), new OnboardingPauseOverlay(model()));
    m_demoPointer = fillCoachingSlot(slot(Layer::demoPointer), new OnboardingDemoPointer);

    // These layers only show something, and several cover the whole view. Without the attribute
    // they would swallow presses meant for the desktop or a card under them. The desktop and the
    // configuration controls switch theirs in sync().
    for (const auto which :
         {Layer::backdrop, Layer::otherDisplayCaption, Layer::islandTarget, Layer::thirdsOutline, Layer::island,
          Layer::chapterTitle, Layer::lessonComplete, Layer::resumeNote, Layer::demoPointer})
        m_layers[std::size_t(which)].widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// --- following the model ---

void OnboardingStageView::modelWillChange()
{
    // The model names the animation only while it makes the change: keep it for the sync.
    const auto &transaction = model().transaction();
    // A plain change doesn't wipe out an animated one that still waits for its sync: a spring
    // followed by an unanimated change in the same turn still plays as a spring.
    if (transaction.animates())
        m_pendingTransaction = transaction;
    scheduleSync();
}

// The signal comes while the model is still changing, so reading it now could give old values. The
// sync waits for the scheduler's next turn, and all changes until then share it.
void OnboardingStageView::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    // A sync still on the clock (a direct sync ran before it) serves: a second one would leave
    // the first uncancelled when the view goes.
    if (m_syncTimer.isValid())
        return;
    m_syncTimer = scheduler().after(0, [this] {
        m_syncTimer = {};
        sync();
    });
}

// Does the waiting sync's work now and cancels it, so that the same state isn't synced twice.
void OnboardingStageView::syncNow()
{
    if (m_syncTimer.isValid())
        scheduler().cancel(m_syncTimer);
    m_syncTimer = {};
    sync();
}

OnboardingStageMotion OnboardingStageView::stageChange(const OnboardingTransaction &transaction) const
{
    return {transaction, scheduler().mediaTime(), 0};
}

// The present flag changes at once and says what should be; presence follows along the curve and
// says what shows. A layer called back while leaving at 0.4 goes from 0.4 to 1, without a jump.
void OnboardingStageView::setPresent(OnboardingStageLayer which, bool present, const OnboardingStageMotion &change)
{
    auto &state = m_layers[std::size_t(which)];
    state.present = present;
    const double target = present ? 1 : 0;
    if (target == state.presence.to)
        return; // a change under way plays on
    // A layer with no fade, scale or move has nothing to animate. It jumps, as otherwise it would
    // linger unchanged on its way out until the curve had ended.
    if (change.transaction.animates()
        && (state.entrance.fades || state.entrance.scaleFrom != 1 || state.entrance.moveFrom != 0))
        state.presence.set(target, change, change.start);
    else
        state.presence.jump(target);
}

void OnboardingStageView::sync()
{
    // Cleared first, so a change that comes during this sync can ask for another one.
    m_syncPending = false;
    auto &model = this->model();
    // Taking the transaction out makes it count once; the next sync without an animated change
    // places everything directly.
    const auto change = stageChange(std::exchange(m_pendingTransaction, {}));
    const bool reduce = reducesMotion();
    const auto current = step();
    const bool primary = isPrimary();
    const bool configuring = model.isConfiguring();
    const bool paused = model.isPaused.value();
    const bool inFocus = showsDesktopInFocus();
    const auto &targeting = model.targeting.value();

    // Leaving fades the stage and shrinks the desktop.
    if (model.isLeaving.value() != m_shownLeaving) {
        m_shownLeaving = model.isLeaving.value();
        const auto leave =
            stageChange(reduce ? OnboardingTransaction::easeOut(0.2) : OnboardingTransaction::spring(0.5, 1.0));
        // Before the first show the target stays 0, whatever the model says; showEvent() starts
        // the fade-in.
        m_stageOpacity.set(m_appeared && !m_shownLeaving ? 1 : 0, leave, leave.start);
    }

    setPresent(Layer::backdrop, true, change);
    setPresent(Layer::otherDisplayCaption, !primary && current == OnboardingStep::displays, change);
    setPresent(Layer::desktop, true, change);

    const auto coaching = model.islandCoaching();
    const auto &progress = model.progress.value();
    const auto task = progress ? progress->task() : std::nullopt;
    // The island's marks need both a desktop in focus and coaching from the model.
    const bool guides = inFocus && coaching.has_value();
    // The target shows on the lesson's display alone, and goes as soon as the island opens on any
    // display or a chapter title comes up.
    setPresent(Layer::islandTarget,
               guides && targeting.islandLessonDisplay() == qsizetype(m_display) && !model.islandOpenDisplay.value()
                   && !model.introducing.value(),
               change);
    // The outline needs a frame for the tiles: placeLayers() can't place it without one and leaves
    // the old geometry.
    setPresent(Layer::thirdsOutline,
               guides && model.islandOpenDisplay.value() == m_display && task
                   && task->kind == OnboardingTask::Kind::islandThird
                   && targeting.islandTilesFrame(OnboardingTask::thirds(), m_display).has_value(),
               change);
    setPresent(Layer::island, inFocus, change);
    // The pulses follow the present flag, not visibility, so they stop when a mark begins to leave
    // and not after its fade.
    m_islandTargetPulse->setActive(m_layers[std::size_t(Layer::islandTarget)].present);
    m_tilesOutlinePulse->setActive(m_layers[std::size_t(Layer::thirdsOutline)].present);
    m_islandTarget->setActive(model.isDragging());
    m_snapIsland->update(model.islandOpenDisplay.value() == m_display, screen().islandPresentation);
    setPresent(Layer::menuBar, true, change);

    const bool overlays = primary && !configuring;
    // Lesson chapters show no chapter screen: nothing may cover their desktop.
    setPresent(Layer::chapterContent, overlays && !isLesson(current), change);
    // Index 0 limits the title to the chapter's first task; later tasks are introduced without it.
    setPresent(Layer::chapterTitle, overlays && model.introducing.value() && progress && progress->index == 0, change);
    setPresent(Layer::lessonComplete, overlays && model.completedLesson.value(), change);
    setPresent(Layer::coachCard,
               overlays && isLesson(current) && !model.introducing.value() && !model.completedLesson.value(), change);
    setPresent(Layer::resumeNote, overlays && model.showsResumeNote.value(), change);
    setPresent(Layer::switcher, primary && model.switcher.value().has_value(), change);
    // The veil covers every display, while the card with the pause's choices is for the primary
    // one only.
    setPresent(Layer::pauseVeil, !configuring && paused, change);
    setPresent(Layer::pauseCard, overlays && paused, change);
    setPresent(Layer::configurationControls, primary && configuring && m_configurationControlsVisible, change);
    const auto &demo = model.demo.value();
    // Not limited to the primary display: each view places the pointer in its own coordinates,
    // where a pointer on another display falls outside the view and is clipped.
    setPresent(Layer::demoPointer, demo && demo->pointer, change);

    if (auto *content = m_layers[std::size_t(Layer::chapterContent)].widget;
        content->property("step").toInt() != int(current)) {
        // A new chapter's screen replaces the old one.
        content->setProperty("step", int(current));
        auto &state = m_layers[std::size_t(Layer::chapterContent)];
        // From one chapter screen to the next the layer stays present, so setPresent() had nothing
        // to do. Going back to 0 makes the new screen play its entrance.
        if (overlays && !isLesson(current) && change.transaction.animates()) {
            state.presence.jump(0);
            state.presence.set(1, change, change.start);
        }
    }
    // The rebuilds read the present flags, so they come after all the setPresent() calls.
    rebuildChapterContent();
    rebuildConfetti();
    buildConfigurationPanel();
    if (m_chapterScreen) {
        m_chapterScreen->setCurrent(m_layers[std::size_t(Layer::chapterContent)].present && !paused);
        m_chapterScreen->sync(change);
    }
    rebuildChapterTitle();
    rebuildLessonComplete();
    if (m_layers[std::size_t(Layer::coachCard)].present)
        m_coachCard->sync(); // a leaving card keeps what it showed
    m_pauseOverlay->sync();
    m_switcherOverlay->sync();
    m_pauseOverlay->setCurrent(m_layers[std::size_t(Layer::pauseCard)].present);

    // Hit testing: the desktop takes input only in focus and not paused.
    m_desktop->setAttribute(Qt::WA_TransparentForMouseEvents, !inFocus || paused);
    // An unanimated sync touches the focus only when its target changed; jumping every time would
    // cut short a cross-fade that is under way.
    if (change.transaction.animates())
        m_focus.set(inFocus ? 1 : 0, change, change.start);
    else if (m_focus.to != (inFocus ? 1 : 0))
        m_focus.jump(inFocus ? 1 : 0);
    m_layers[std::size_t(Layer::configurationControls)].widget->setAttribute(Qt::WA_TransparentForMouseEvents,
                                                                             model.isDragging());
    // The panel has its own short fade around a drag, separate from the model's transaction. Since
    // set() ignores an unchanged target, repeating this on every sync doesn't restart it.
    if (reduce)
        m_panelOpacity.jump(model.isDragging() ? 0 : 1);
    else
        m_panelOpacity.set(model.isDragging() ? 0 : 1, stageChange(OnboardingTransaction::easeOut(0.15)),
                           scheduler().mediaTime());

    // If the workspace didn't change since the last sync, the windows get a transaction of kind
    // none, so an animation meant for another part of the stage doesn't move them.
    const auto windowsChange =
        m_workspaceChanged ? stageChange(std::exchange(m_workspaceTransaction, {})) : stageChange({});
    m_workspaceChanged = false;
    const auto dropChange = m_dropChanged ? stageChange(std::exchange(m_dropTransaction, {})) : stageChange({});
    m_dropChanged = false;
    m_desktop->sync(windowsChange, dropChange, m_appeared);
    m_menuBar->sync();
    // The closing order counts: frame() settles which widgets are visible, restack() raises only
    // the visible ones, and startTicker() looks at all the motions begun above.
    restartShowcase();
    frame();
    restack();
    startTicker();
}

void OnboardingStageView::buildConfigurationPanel()
{
    // Built once, on the primary display, the first time the model configures.
    auto &state = m_layers[std::size_t(Layer::configurationControls)];
    // Runs on every sync but does its work once; on a secondary display the layer is never
    // present, so no panel is made there.
    if (m_configurationPanel || !state.present || !m_environment.configurationPanel)
        return;
    m_configurationPanel = m_environment.configurationPanel(model());
    // A factory that returns nothing leaves the slot without a layout, and the next sync with the
    // layer present tries again.
    if (!m_configurationPanel)
        return;
    auto *fill = new QVBoxLayout(state.widget);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_configurationPanel);
}

void OnboardingStageView::rebuildChapterTitle()
{
    auto *layer = static_cast<OnboardingStageCardLayer *>(m_layers[std::size_t(Layer::chapterTitle)].widget);
    const auto introducing = model().introducing.value();
    if (!m_layers[std::size_t(Layer::chapterTitle)].present || !introducing)
        return; // a leaving card keeps what it showed
    // The card is rebuilt only when the lesson or the chapter it names changes. Without the key
    // every sync would replace the card on screen.
    const std::pair key(int(*introducing), step());
    if (m_chapterTitleFor == key)
        return;
    m_chapterTitleFor = key;
    layer->setCard(new OnboardingChapterTitle(*introducing, step()));
}

void OnboardingStageView::rebuildLessonComplete()
{
    auto *layer = static_cast<OnboardingStageCardLayer *>(m_layers[std::size_t(Layer::lessonComplete)].widget);
    if (!m_layers[std::size_t(Layer::lessonComplete)].present)
        return;
    // The next chapter is part of the key because the card is built from it: if it changes while
    // the card is up, the card is made again.
    const std::pair key(step(), model().nextChapter());
    if (m_lessonCompleteFor == key)
        return;
    m_lessonCompleteFor = key;
    layer->setCard(new OnboardingLessonComplete(key.first, key.second));
}

void OnboardingStageView::rebuildChapterContent()
{
    const auto &state = m_layers[std::size_t(Layer::chapterContent)];
    if (!state.present) {
        m_chapterContentFor.reset(); // a leaving screen keeps what it showed; a return builds anew
        return;
    }
    const OnboardingStep current = step();
    if (m_chapterContentFor == current)
        return;
    // Noted before the switch, so a step that has no screen of its own isn't tried again on each
    // sync.
    m_chapterContentFor = current;
    delete m_chapterScreen;
    m_chapterScreen = nullptr;
    switch (current) {
    case OnboardingStep::welcome:
        m_chapterScreen = new OnboardingWelcomeHero(model(), scheduler(), m_environment.reduceMotion);
        break;
    case OnboardingStep::permissions:
        m_chapterScreen = new OnboardingAccessCard(model(), permissions(), m_environment.applicationName, scheduler(),
                                                   m_environment.reduceMotion);
        break;
    case OnboardingStep::finale:
        m_chapterScreen = new OnboardingFinale(model(), permissions(), m_environment.keyboardLayout.platform(),
                                               scheduler(), m_environment.reduceMotion);
        break;
    default:
        return;
    }
    // The screens are made without a parent. setParent() leaves a widget hidden, hence the show()
    // at the end, and the geometry comes first so that the screen never appears at a default size.
    m_chapterScreen->setParent(state.widget);
    m_chapterScreen->setGeometry(state.widget->rect());
    m_chapterScreen->show();
}

void OnboardingStageView::rebuildConfetti()
{
    // The burst plays behind the finale on the main display, not under Reduce Motion.
    const bool wanted = step() == OnboardingStep::finale && isPrimary() && !model().isConfiguring() && !reducesMotion();
    // Acts only when the wish and the widget disagree, so the burst starts once on reaching the
    // finale and later syncs let it play on.
    if (wanted == (m_confetti != nullptr))
        return;
    delete m_confetti;
    m_confetti = nullptr;
    if (!wanted)
        return;
    QWidget *backdrop = m_layers[std::size_t(Layer::backdrop)].widget;
    // As a child of the backdrop the confetti lies over the wallpaper and under every other layer,
    // with no layer of its own.
    m_confetti = new OnboardingConfetti(scheduler(), m_environment.framesPerSecond, backdrop);
    m_confetti->setGeometry(backdrop->rect());
    m_confetti->show();
}

void OnboardingStageView::restartShowcase()
{
    const std::optional<OnboardingStep> wanted =
        isPrimary() && !model().isConfiguring() ? std::optional(step()) : std::nullopt;
    // One run belongs to one chapter, so syncs within the chapter don't restart it. Leaving the
    // guide for the practice desktop gives no step, which stops the run and starts none.
    if (wanted == m_showcaseStep)
        return;
    m_showcase.stop();
    m_showcaseStep = wanted;
    if (!wanted)
        return;
    // The old run is stopped before the new token is made; the coroutine gets the token and learns
    // from it that it should end.
    const std::stop_token token = m_showcase.replace();
    ++m_showcaseRuns;
    runStageShowcase(QPointer<OnboardingStageModel>(&model()), token)
        .then([view = QPointer<OnboardingStageView>(this), token] {
            // A stopped run may end late, when the next chapter's run has begun. It no longer
            // holds the current token then, so it must not clear the newer run.
            if (view && view->m_showcase.holds(token))
                view->m_showcase.clear();
        });
}

// Centred across the view and measured from its bottom: content of 400 by 120 with a padding of 44
// in a view of 1440 by 900 lands at (520, 736).
QRectF OnboardingStageView::bottomAligned(const QSizeF &content, double bottomPadding) const
{
    return QRectF((width() - content.width()) / 2, height() - bottomPadding - content.height(), content.width(),
                  content.height());
}

// Runs on every frame, from the model's present values and the contents' size hints, so layers
// follow a display or a card that changes size without any notice of their own.
void OnboardingStageView::placeLayers()
{
    const auto &model = this->model();
    const OnboardingDisplay display = screen();
    const double menuBar = display.menuBarHeight;
    const QRectF full(0, 0, width(), height());
    const auto &targeting = model.targeting.value();
    auto place = [this](Layer which, const QRectF &rect) {
        QWidget *widget = m_layers[std::size_t(which)].widget;
        const QRect geometry = onboardingStagePixels(rect);
        // An equal geometry is skipped, as this is repeated throughout an animation.
        if (widget->geometry() != geometry)
            widget->setGeometry(geometry);
    };
    auto content = [this](Layer which) { return stageContentSize(m_layers[std::size_t(which)].widget); };

    for (const auto which : {Layer::backdrop, Layer::otherDisplayCaption, Layer::desktop, Layer::chapterTitle,
                             Layer::lessonComplete, Layer::pauseVeil})
        place(which, full);
    place(Layer::menuBar, QRectF(0, 0, width(), menuBar));
    place(Layer::chapterContent, QRectF(0, menuBar, width(), std::max(0.0, height() - menuBar)));
    // The chapter screen and the confetti sit in their parents without a layout, so they are
    // resized by hand after the parents.
    if (m_chapterScreen && m_chapterScreen->geometry() != m_chapterScreen->parentWidget()->rect())
        m_chapterScreen->setGeometry(m_chapterScreen->parentWidget()->rect());
    if (m_confetti && m_confetti->geometry() != m_confetti->parentWidget()->rect())
        m_confetti->setGeometry(m_confetti->parentWidget()->rect());

    // The island target spans from 6 points under the menu bar to the trigger spot's bottom.
    const QRectF trigger = local(targeting.islandTriggerFrame(m_display));
    const double top = menuBar + 6;
    // The marks' glows reach beyond their frames.
    const double targetGlow = OnboardingIslandTarget::glowMargin;
    // The height is at least 56: with a menu bar of 28 the top is 34, and a trigger ending at 80
    // would give only 46. The glow's margin is added outside that.
    place(
        Layer::islandTarget,
        QRectF(trigger.center().x() - trigger.width() / 2, top, trigger.width(), std::max(trigger.bottom() - top, 56.0))
            .adjusted(-targetGlow, -targetGlow, targetGlow, targetGlow));
    if (const auto tiles = targeting.islandTilesFrame(OnboardingTask::thirds(), m_display)) {
        const QRectF r = local(*tiles);
        const double outlineGlow = OnboardingTilesOutline::glowMargin;
        place(Layer::thirdsOutline, r.adjusted(-5 - outlineGlow, -5 - outlineGlow, 5 + outlineGlow, 5 + outlineGlow));
    }
    place(Layer::island, local(targeting.islandFrame(m_display)));

    // The card sits 44 points above the bottom; its widget holds the shadow's margin too.
    place(Layer::coachCard, bottomAligned(content(Layer::coachCard), 44 - OnboardingCoachCard::shadowBottom));
    const QSizeF note = m_layers[std::size_t(Layer::resumeNote)].widget->sizeHint();
    place(Layer::resumeNote, QRectF((width() - note.width()) / 2, menuBar + 14, note.width(), note.height()));
    const QSizeF card = content(Layer::pauseCard);
    place(Layer::pauseCard, QRectF(full.center() - QPointF(card.width(), card.height()) / 2, card));

    // The switcher stays clear of the configuration panel on the right.
    const QRectF bounds = local(model.workspace.value().bounds());
    // On a view 1440 wide, the open panel leaves 1440 - 480 - 48 = 912 for the switcher; a width
    // of 700 would leave 172, so the minimum of 300 applies.
    const double switcherWidth = model.isConfiguring() && m_configurationControlsVisible
        ? std::max(bounds.width() - 480 - 48, 300.0)
        : bounds.width();
    const double switcherHeight = content(Layer::switcher).height();
    place(Layer::switcher,
          QRectF(bounds.left(), bounds.center().y() - switcherHeight / 2, switcherWidth, switcherHeight));

    // The panel keeps 16 above and below: a display 900 high with a menu bar of 28 leaves 840. It
    // doesn't shrink under 180 on a low display.
    const double panelHeight = std::max(display.frame.height() - menuBar - 32, 180.0);
    const double panelWidth = 480;
    place(Layer::configurationControls, QRectF(width() - 16 - panelWidth, menuBar + 16, panelWidth, panelHeight));

    if (const auto &demo = model.demo.value(); demo && demo->pointer) {
        const QPointF centre = local(*demo->pointer) + QPointF(9, 13);
        const QSizeF pointer = content(Layer::demoPointer);
        place(Layer::demoPointer, QRectF(centre - QPointF(pointer.width(), pointer.height()) / 2, pointer));
    }
}

void OnboardingStageView::frame()
{
    const double now = scheduler().mediaTime();
    placeLayers();
    for (std::size_t index = 0; index < m_layers.size(); ++index) {
        auto &state = m_layers[index];
        // Up to 1.5 is let through so that a spring's overshoot shows in scale and offset; opacity
        // is cut to 1 below.
        const double p = std::clamp(state.presence.value(now), 0.0, 1.5);
        // A leaving layer stays visible until its presence is back at 0.
        const bool visible = state.present || p > 0;
        if (state.widget->isVisibleTo(this) != visible)
            state.widget->setVisible(visible);
        if (!visible)
            continue;
        OnboardingLayerLook look;
        const Entrance &entrance = state.entrance;
        const bool reduce = reducesMotion();
        if (entrance.fades)
            look.opacity = std::clamp(p, 0.0, 1.0);
        if (!reduce) {
            // Presence 1 gives the resting look. From a scale of 0.96, presence 0.5 gives 0.98;
            // with moveFrom 1 and a view 900 high, presence 0.25 puts the layer 675 lower, and
            // moveFrom -1 puts it as far above. Under reduced motion both are left out and only
            // the fade remains.
            look.scale = entrance.scaleFrom + (1 - entrance.scaleFrom) * p;
            look.offset = QPointF(0, entrance.moveFrom * (1 - p) * height());
        }
        if (Layer(index) == Layer::configurationControls) // the panel fades for a drag and lets it through
            look.opacity *= std::clamp(m_panelOpacity.value(now), 0.0, 1.0);
        // Leaving has no motion of its own for the desktop: the stage's opacity drives it, so at
        // opacity 0.25 the desktop is three quarters of the way to its leaving scale.
        if (Layer(index) == Layer::desktop && m_shownLeaving && !reduce)
            look.scale = interpolate(1.0, OnboardingStageDesktop::leavingScale,
                                     std::clamp(1 - m_stageOpacity.value(now), 0.0, 1.0));
        OnboardingStageLayerEffect::apply(*state.widget, look);
    }
    m_desktop->frame(now);
    static_cast<OnboardingStageBackdrop *>(m_layers[std::size_t(Layer::backdrop)].widget)->setFocus(focus());

    const double opacity = stageOpacity();
    // A top-level window fades through the window system. Window opacity has no effect on a child
    // widget, so an embedded stage fades through the layer effect.
    if (isWindow()) {
        if (opacity != windowOpacity())
            setWindowOpacity(opacity);
    } else
        OnboardingStageLayerEffect::apply(*this, {.opacity = opacity});
}

void OnboardingStageView::restack()
{
    // From the lowest to the highest, each raised over the ones before, so the last ends on top.
    // Hidden layers aren't in the list, which is why sync() calls this after frame() has shown the
    // new ones.
    for (const auto which : stacking())
        m_layers[std::size_t(which)].widget->raise();
}

void OnboardingStageView::startTicker()
{
    const double now = scheduler().mediaTime();
    // The ticker has to last as long as the longest motion of the stage, the windows' included. A
    // new kind of motion must be added here, or it may freeze before its end.
    double end = std::max(
        {m_stageOpacity.motion.end(), m_focus.motion.end(), m_panelOpacity.motion.end(), m_desktop->animationEnd()});
    for (const auto &state : m_layers)
        end = std::max(end, state.presence.motion.end());
    // A running ticker is restarted only for a later end: one that runs to 5.0 already covers a
    // motion that ends at 4.8.
    if (end > now && (!m_ticker.isRunning() || end > m_tickerEnd)) {
        m_tickerEnd = end;
        m_ticker.start(end - now);
    }
    if (end <= now) {
        // Layers that finished leaving go away.
        for (auto &state : m_layers) {
            if (!state.present && state.widget->isVisibleTo(this))
                state.widget->hide();
        }
    }
}

// --- events ---

void OnboardingStageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later show events, after a hide for instance, don't replay the entrance.
    if (m_appeared)
        return;
    // The entrance: the stage fades in while the windows rise into place, back to front.
    m_appeared = true;
    const auto appear =
        stageChange(reducesMotion() ? OnboardingTransaction::easeOut(0.2) : OnboardingTransaction::spring(0.6, 1.0));
    // A stage that is already leaving when it is first shown stays at 0.
    m_stageOpacity.set(m_shownLeaving ? 0 : 1, appear, appear.start);
    // Passed to the desktop directly, since a full sync() would find no change of the workspace
    // and place the windows without the entrance's spring.
    m_desktop->sync(appear, stageChange({}), true);
    frame();
    startTicker();
}

void OnboardingStageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Nearly every layer's place depends on the view's size, and the model sends no signal for a
    // resize, so the layers are placed again here.
    frame();
}

} // namespace Vorazar
