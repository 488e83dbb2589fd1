/*
 * Runs a practice-desktop session: picks the screens, creates one stage model, puts a black window
 * showing it on each screen, and takes it all down again. show() and showConfiguration() go
 * through makeModel() and open(); leave(), called by the model, schedules the close that ends in
 * tearDown() and the finish hook. The model must exist before the views and outlive them, since
 * they hold a reference to it. Dock and menu-bar insets are remembered per display while the bars
 * show, because screens are also read while they are hidden. Deferred callbacks can arrive after a
 * close, so they check the controller, the model or the stages again.
 */
#include "Features/Onboarding/Stage/OnboardingStageController.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Features/Onboarding/Views/OnboardingSampleArtwork.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Features/Onboarding/Views/PracticeInputFocus.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Platform/StagePresentation.h"
#include "Platform/Workspace.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/NotificationCenter.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace Vorazar {

namespace {

// The top-level window of one screen's stage: frameless, opaque black, the stage view filling it.
// The black is painted, not set in the palette: the sample windows inherit the palette and take
// the desktop's window colours from it.
class OnboardingStageWindow final : public QWidget {
public:
    OnboardingStageWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        // The window is owned by a unique_ptr in Stage; deleting itself on close would leave that
        // owner with a dangling pointer.
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Qt then skips erasing the background before a paint, so paintEvent() has to cover the
        // whole exposed rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        // Delivers mouse moves to this widget even while no button is held.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black);
    }
};

} // namespace

// Nothing opens here. The artwork is created once and lent to each session's model as a raw
// pointer, so it stays in place when tearDown() drops the model.
OnboardingStageController::OnboardingStageController(PreferencesStore &preferences, PermissionService &permissions,
                                                     OnboardingStageHooks hooks, OnboardingStageSystem system,
                                                     QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_permissions(permissions)
    , m_hooks(std::move(hooks))
    , m_system(std::move(system))
    , m_artwork(std::make_unique<OnboardingSampleArtwork>())
{
}

// A QPointer to this object is cleared only in the QObject destructor, which runs after this body.
// Model callbacks fired during tearDown() therefore still reach the controller, and it is the
// emptied hooks that keep them from reaching the application.
OnboardingStageController::~OnboardingStageController()
{
    // The application goes too: closing tells it nothing.
    m_hooks = {};
    cancelDismissal();
    tearDown();
}

// Drops a scheduled close together with its finish call. Does nothing when none is pending, so
// callers need not check first.
void OnboardingStageController::cancelDismissal()
{
    if (m_dismissal)
        m_system.scheduler.cancel(*m_dismissal);
    m_dismissal.reset();
}

// --- Interface --------------------------------------------------------------------------------

bool OnboardingStageController::isVisible() const { return !m_stages.empty() && m_stages.front().window->isVisible(); }

// Null for an index outside 0 to stageCount() - 1. The stage keeps ownership, and the pointer dies
// with the next tearDown() or rebuild after a screen change.
QWidget *OnboardingStageController::stageWindow(qsizetype index) const
{
    return index >= 0 && index < stageCount() ? m_stages[std::size_t(index)].window.get() : nullptr;
}

// The view is a child of its stage window and is deleted with it, so the pointer lasts no longer
// than the one from stageWindow().
OnboardingStageView *OnboardingStageController::stageView(qsizetype index) const
{
    return index >= 0 && index < stageCount() ? m_stages[std::size_t(index)].view : nullptr;
}

// Opens the guide at the saved chapter, or brings forward the stage already open, even one in
// configuration mode. With no screens, nothing opens.
void OnboardingStageController::show()
{
    // A close still pending from an earlier leave() would otherwise fire later and tear down the
    // session opened here.
    cancelDismissal();
    // A stage that is already leaving is not revived: it is torn down below and a new one built.
    // Its finish hook is not called, as its timer was just cancelled.
    if (!m_stages.empty() && m_model && !m_model->isLeaving.value()) {
        bringForward(*m_stages.front().window);
        return;
    }
    // Has to come before makeModel(): it restores the default presentation, and in that state
    // insets() takes and stores fresh readings instead of falling back to recorded ones.
    tearDown();
    const QList<Platform::Screen> screens = orderedScreens();
    if (screens.isEmpty())
        return;
    OnboardingStep start = OnboardingStep::welcome;
    // A stored name that matches no known step falls back to the welcome step.
    if (const auto &saved = m_preferences.onboardingResumeChapter.value())
        start = onboardingStepFromStorageName(*saved).value_or(OnboardingStep::welcome);
    m_model = makeModel(screens, start, std::nullopt);
    // Set before open(), because buildStages() copies the title into the windows.
    m_sessionTitle = QStringLiteral("Vorazar Guide");
    open(std::nullopt, screens);
}

// Opens configuration mode at a feature. Unlike show(), it reuses an open stage only if that one
// is already configuring; an open guide is torn down and replaced.
void OnboardingStageController::showConfiguration(PracticeConfigurationFeature feature)
{
    cancelDismissal();
    if (!m_stages.empty() && m_model && m_model->isConfiguring() && !m_model->isLeaving.value()) {
        m_model->showConfigurationFeature(feature);
        bringForward(*m_stages.front().window);
        return;
    }
    tearDown();
    const QList<Platform::Screen> screens = orderedScreens();
    if (screens.isEmpty())
        return;
    m_model = makeModel(screens, OnboardingStep::welcome, feature);
    m_sessionTitle = QStringLiteral("Adjust your setup");
    open(feature, screens);
}

// Common end of both ways in. It expects m_model to be set and at least one screen, which the
// callers check, as the front stage is used without a test.
void OnboardingStageController::open(std::optional<PracticeConfigurationFeature> configuration,
                                     const QList<Platform::Screen> &screens)
{
    QPointer<OnboardingStageController> self(this);
    // Looks up the front stage at call time instead of capturing a window, because a screen change
    // replaces the windows while the model lives on.
    m_model->reclaimFocus = [self] {
        if (self && !self->m_stages.empty())
            self->bringForward(*self->m_stages.front().window);
    };
    buildStages(screens);
    bringForward(*m_stages.front().window);
    // The model starts once its windows exist and the first has been activated.
    m_model->activate();
    observe();
    if (configuration)
        observeConfigurationPreferences();
}

std::unique_ptr<OnboardingStageModel>
OnboardingStageController::makeModel(const QList<Platform::Screen> &screens, OnboardingStep start,
                                     std::optional<PracticeConfigurationFeature> configuration)
{
    // The model stores these callbacks, so they hold a guarded pointer and do nothing, or report
    // the application as active, once the controller is gone.
    QPointer<OnboardingStageController> self(this);
    OnboardingStageModel::Environment environment{
        .preferences = m_preferences,
        .permissions = m_permissions,
        .scheduler = m_system.scheduler,
        .sounds = m_system.sounds,
        .artwork = m_artwork.get(),
        .sleep = m_system.sleep,
        .applicationIsActive = [self] { return !self || self->applicationIsActive(); },
        .reduceMotion = m_system.reduceMotion,
        .configurationInputBlocked =
            m_system.configurationInputBlocked ? m_system.configurationInputBlocked : practiceConfigurationInputBlocked,
        .haptics = m_system.haptics,
        .keyboard = m_system.keyboard,
    };
    // Set after the copy of m_system.keyboard, so it replaces whatever layout that environment
    // carried. The model then reads the same layout source as the views' keyboard monitor.
    environment.keyboard.keyboardLayout = &m_system.keyboardLayout.platform();
    const ProductFeatureAvailability availability =
        m_hooks.featureAvailability ? m_hooks.featureAvailability() : ProductFeatureAvailability{};
    // Calling targeting() here also records the insets of the screens that have a display ID,
    // while the Dock and menu bar are still showing.
    return std::make_unique<OnboardingStageModel>(
        std::move(environment), targeting(screens), start, configuration, availability, introductionDuration,
        [self](bool active) {
            if (self && self->m_hooks.setPracticeActive)
                self->m_hooks.setPracticeActive(active);
        },
        [self](bool openSettings) {
            if (self)
                self->leave(openSettings);
        });
}

void OnboardingStageController::bringConfigurationForward()
{
    if (m_model && m_model->isConfiguring() && !m_model->isLeaving.value() && !m_stages.empty())
        bringForward(*m_stages.front().window);
}

// Without an open model the value is dropped, not stored: makeModel() asks the featureAvailability
// hook again at the next opening.
void OnboardingStageController::updateFeatureAvailability(const ProductFeatureAvailability &availability)
{
    if (m_model)
        m_model->updateFeatureAvailability(availability);
}

// Closes at once, without the fade delay. Cancelling first means the finish hook is not called for
// a leave in progress, which tearDown() alone would not prevent.
void OnboardingStageController::dismiss()
{
    cancelDismissal();
    tearDown();
}

// --- Opening and closing ----------------------------------------------------------------------

void OnboardingStageController::leave(bool openSettings)
{
    // A second leave replaces the first: one close, and the application hears of it once.
    cancelDismissal();
    QPointer<OnboardingStageController> self(this);
    // The Dock and menu bar are asked back at the start of the fade, not after the windows close.
    m_system.presentation.setPresentationOptions(Platform::presentationDefault);
    // The close waits 0.55 seconds, or 0.2 with reduced motion. The delay also means the model,
    // which calls leave(), is not destroyed inside its own callback.
    m_dismissal = m_system.scheduler.after(reduceMotion() ? 0.2 : 0.55, [self, openSettings] {
        if (!self)
            return;
        // The timer has fired, so its id is stale. Clearing it first makes isDismissalPending()
        // false by the time the finish hook runs.
        self->m_dismissal.reset();
        self->tearDown();
        // The guard is tested again because tearDown() runs model and window code that may end the
        // controller's life. The hook comes last, so it finds the session closed and may open
        // another.
        if (self && self->m_hooks.finish)
            self->m_hooks.finish(openSettings);
    });
}

// Ends the session without telling the application. It may be called with nothing open, and it
// leaves a pending dismissal alone, since that timer itself calls this.
void OnboardingStageController::tearDown()
{
    // Observers go first, so closing the windows does not start new work. Calls already queued by
    // later() still run, but find no model and no stages and do nothing of substance.
    m_preferenceRefresh = {};
    m_observers.clear();
    QObject::disconnect(m_screensObserver);
    if (m_model)
        m_model->teardown();
    // The views observe the model: they go first.
    closeStages();
    m_model.reset();
    if (m_system.presentation.presentationOptions() != Platform::presentationDefault)
        m_system.presentation.setPresentationOptions(Platform::presentationDefault);
}

void OnboardingStageController::closeStages()
{
    // The stages move to a local list first, so code that runs while the windows hide sees none
    // open: stageCount() is 0 and stageIsKey() is false. All windows are hidden before the first
    // is destroyed.
    std::vector<Stage> stages = std::move(m_stages);
    m_stages.clear();
    for (Stage &stage : stages)
        stage.window->hide();
    stages.clear();
}

// Raises the whole set of stages and makes the given window the key one.
void OnboardingStageController::bringForward(QWidget &window)
{
    // Activation comes first because applyPresentationOptions() does nothing while the application
    // is inactive.
    if (m_system.activateApplication)
        m_system.activateApplication();
    // The other screens' windows are ordered front before the chosen one is activated, so
    // activation is the last step and focus ends there.
    for (Stage &stage : m_stages)
        if (stage.window.get() != &window)
            m_system.presentation.orderStageWindowFront(*stage.window);
    m_system.presentation.activateStageWindow(window);
    applyPresentationOptions();
}

// Hides the Dock and menu bar if the application is active and a stage window is key. Activation
// may not have taken effect when bringForward() calls this; the activation and key-window
// observers then call it again.
void OnboardingStageController::applyPresentationOptions()
{
    // The Dock and the menu bar stay while their insets are being recorded.
    if (m_isRecordingInsets || !applicationIsActive() || !stageIsKey())
        return;
    if (m_system.presentation.presentationOptions() != Platform::presentationHidesDockAndMenuBar)
        m_system.presentation.setPresentationOptions(Platform::presentationHidesDockAndMenuBar);
}

// Replaces the windows with one per screen, in the given order, so index 0 is the main display.
// m_model must be set. Nothing is made key here; callers use bringForward() for that.
void OnboardingStageController::buildStages(const QList<Platform::Screen> &screens)
{
    closeStages();
    std::vector<Stage> stages;
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const Platform::Screen &screen = screens[index];
        auto window = std::make_unique<OnboardingStageWindow>();
        window->setWindowTitle(m_sessionTitle);
        auto *view =
            new OnboardingStageView(OnboardingStageView::Environment{.model = *m_model,
                                                                     .permissions = m_permissions,
                                                                     .scheduler = m_system.scheduler,
                                                                     .keyboardLayout = m_system.keyboardLayout,
                                                                     .reduceMotion = m_system.reduceMotion,
                                                                     .applicationName = m_system.applicationName,
                                                                     .framesPerSecond = screen.maximumFramesPerSecond,
                                                                     .iconColors = m_system.iconColors,
                                                                     .configurationPanel = m_hooks.configurationPanel},
                                    m_system.presentation.desktopPicture(screen), int(index), window.get());
        window->layout()->addWidget(view);
        m_system.presentation.presentStageWindow(*window, screen);
        // The stage keeps a copy of the screen it was built for, which screensChanged() later
        // compares with the current one.
        stages.push_back(Stage{screen, std::move(window), view});
    }
    // Assigned once complete: while the windows are being presented, stageIsKey() does not yet
    // count them.
    m_stages = std::move(stages);
}

// --- Screens and targeting --------------------------------------------------------------------

QList<Platform::Screen> OnboardingStageController::orderedScreens(const Platform::Displays &displays)
{
    const QList<Platform::Screen> screens = ScreenGeometry(displays).screens();
    if (screens.isEmpty())
        return {};
    // Index 0 stands in when the platform names no main display or its ID matches no screen. With
    // screens A, B, C and C as main, the result is C, A, B.
    qsizetype main = 0;
    if (const auto mainID = displays.mainDisplayID()) {
        for (qsizetype index = 0; index < screens.size(); ++index) {
            if (screens[index].displayID == mainID) {
                main = index;
                break;
            }
        }
    }
    QList<Platform::Screen> ordered{screens[main]};
    for (qsizetype index = 0; index < screens.size(); ++index)
        if (index != main)
            ordered.append(screens[index]);
    return ordered;
}

std::optional<Size> OnboardingStageController::notch(const Platform::Screen &screen)
{
    const double top = screen.safeAreaInsets.top;
    const Rect &left = screen.auxiliaryTopLeftArea;
    const Rect &right = screen.auxiliaryTopRightArea;
    // Both areas beside the housing are needed, as its width is measured between them. Written as
    // !(top > 0), the test also rejects NaN.
    if (!(top > 0) || left.isNull() || right.isNull() || left.isEmpty() || right.isEmpty())
        return std::nullopt;
    const double gap = right.minX() - left.maxX();
    // The width must be at least 40 and below 40 percent of the screen. On a screen 1500 wide,
    // areas ending at 650 and starting at 850 give 200, under the limit of 600, so it counts; a
    // gap of 600 or more would not.
    if (gap < 40 || !(0.4 * screen.frame.width() > gap))
        return std::nullopt;
    return Size{gap, top};
}

OnboardingDragTargeting
OnboardingStageController::targeting(const QList<Platform::Screen> &screens, double primaryHeight,
                                     const PreferencesStore &preferences,
                                     const std::function<OnboardingScreenInsets(const Platform::Screen &)> &insets)
{
    const SnapIslandConfiguration island = preferences.snapIslandConfiguration.value();
    QList<OnboardingDisplay> displays;
    for (const Platform::Screen &screen : screens) {
        const std::optional<Size> housing = notch(screen);
        const OnboardingScreenInsets screenInsets = insets(screen);
        const Rect &f = screen.frame;
        OnboardingDisplay display;
        // Turns the platform's upward y into the stage's downward y. With a primary height of 900,
        // the primary screen gets top 900 - 900 = 0, and one above it spanning 900 to 1980 gets
        // 900 - 1980 = -1080.
        display.frame = Rect(f.minX(), primaryHeight - f.maxY(), f.width(), f.height());
        // The tallest of the three wins: a top inset of 30 with a safe area of 38 gives 38, and a
        // screen with neither gets 24.
        display.menuBarHeight = std::max({screenInsets.top, screen.safeAreaInsets.top, 24.0});
        if (island.attachesToNotch && housing)
            display.islandPresentation = {housing->width, housing->height, true};
        // Independent of attachesToNotch: a display without a housing still gets an island unless
        // the preference limits islands to notched displays.
        display.allowsIsland = !preferences.snapIslandOnlyNotchedDisplays.value() || housing.has_value();
        // The stage draws its own menu bar: where the desktop keeps no bar of that height at the
        // top (X11 panels sit anywhere, or nowhere), sample windows still stay below it.
        OnboardingScreenInsets belowMenuBar = screenInsets;
        belowMenuBar.top = std::max(belowMenuBar.top, display.menuBarHeight);
        const Rect visible = belowMenuBar.visibleFrame(f);
        display.visibleFrame = Rect(visible.minX(), primaryHeight - visible.maxY(), visible.width(), visible.height());
        display.displayID = screen.displayID;
        displays.append(display);
    }
    // Keeps the display list from being empty, so display 0 exists even without screens.
    if (displays.isEmpty()) {
        OnboardingDisplay empty;
        empty.menuBarHeight = 0;
        displays.append(empty);
    }
    return OnboardingDragTargeting(displays, preferences.edgeSnapConfiguration(), island,
                                   preferences.edgeSnapEnabled.value(), preferences.snapIslandEnabled.value(),
                                   preferences.snapIslandOnlyNearNotch.value(),
                                   preferences.edgeSnapAnywhereWithOption.value());
}

OnboardingDragTargeting OnboardingStageController::targeting(const QList<Platform::Screen> &screens)
{
    return targeting(screens, primaryHeight(), m_preferences,
                     [this](const Platform::Screen &screen) { return insets(screen); });
}

double OnboardingStageController::primaryHeight() const { return ScreenGeometry(m_system.displays).primaryHeight(); }

// Gives a screen's insets as they are with the Dock and menu bar showing. Reading a screen in the
// default presentation also stores the result, so this has a side effect that other methods rely
// on.
OnboardingScreenInsets OnboardingStageController::insets(const Platform::Screen &screen)
{
    const OnboardingScreenInsets computed(screen.frame, screen.visibleFrame);
    // Recordings are keyed by display ID, so a screen without one uses its current reading, even
    // while the bars are hidden.
    if (!screen.displayID)
        return computed;
    // A recording under way reads the screens once the Dock and menu bar show again.
    if (m_system.presentation.presentationOptions() != Platform::presentationDefault || m_isRecordingInsets)
        return m_recordedInsets.value(*screen.displayID, computed);
    m_recordedInsets.insert(*screen.displayID, computed);
    return computed;
}

// --- Observers --------------------------------------------------------------------------------

void OnboardingStageController::later(double seconds, std::function<void(OnboardingStageController &)> work)
{
    // The timer id is not kept, so tearDown() cannot cancel queued work. The guard covers a
    // destroyed controller; each piece of work must itself cope with a closed session.
    QPointer<OnboardingStageController> self(this);
    m_system.scheduler.after(seconds, [self, work = std::move(work)] {
        if (self)
            work(*self);
    });
}

void OnboardingStageController::observe()
{
    // Old subscriptions and the screens connection are dropped before new ones are made, so
    // calling this twice does not double the reactions.
    m_observers.clear();
    NotificationCenter &center = m_system.notifications;
    m_observers.push_back(center.observe(ApplicationNotifications::didBecomeActive, [this](const Notification &) {
        later(0, [](OnboardingStageController &self) {
            self.applyPresentationOptions();
            if (self.m_model)
                self.m_model->applicationDidBecomeActive();
        });
    }));
    m_observers.push_back(center.observe(ApplicationNotifications::didResignActive, [this](const Notification &) {
        later(0, [](OnboardingStageController &self) {
            if (self.m_model)
                self.m_model->applicationDidResignActive();
        });
    }));
    m_observers.push_back(
        center.observe(ApplicationNotifications::windowDidBecomeKey, [this](const Notification &notification) {
            // Only the address is carried over and it is compared, not dereferenced, so the window
            // may be gone by the time the work runs.
            const void *window = notification.sender;
            later(0, [window](OnboardingStageController &self) {
                if (self.isStageWindow(window))
                    self.applyPresentationOptions();
            });
        }));
    QObject::disconnect(m_screensObserver);
    m_screensObserver = QObject::connect(&m_system.workspace, &Platform::Workspace::screensChanged, this, [this] {
        later(0, [](OnboardingStageController &self) { self.screensChanged(); });
    });
}

// Updates the model's geometry after a screen change and rebuilds the windows if the screens
// themselves differ. Skipped while insets are being recorded, because the end of a recording calls
// this again.
void OnboardingStageController::screensChanged()
{
    if (!m_model || m_isRecordingInsets)
        return;
    const QList<Platform::Screen> screens = orderedScreens();
    if (screens.isEmpty())
        return;
    if (m_system.presentation.presentationOptions() != Platform::presentationDefault) {
        // Screens without a display ID are left out: nothing can be stored for them, so counting
        // them would start a new recording after each one finished, without end.
        const bool unrecorded = std::ranges::any_of(screens, [this](const Platform::Screen &screen) {
            return screen.displayID && !m_recordedInsets.contains(*screen.displayID);
        });
        // The method carries on with provisional insets, so the model follows the change now and
        // is corrected when the recording ends.
        if (unrecorded)
            recordInsetsWithDockAndMenuBarShowing();
    }
    if (m_model->isConfiguring())
        m_model->applyConfigurationTargeting(targeting(screens));
    else
        m_model->updateGeometry(targeting(screens));

    // Order matters as well as content: swapping the main display changes the sequence and forces
    // a rebuild. A change in the visible frame alone updates the geometry above and keeps the
    // windows.
    bool same = std::size_t(screens.size()) == m_stages.size();
    for (std::size_t index = 0; same && index < m_stages.size(); ++index) {
        const Platform::Screen &was = m_stages[index].screen;
        const Platform::Screen &now = screens[qsizetype(index)];
        same = was.displayID == now.displayID && was.frame == now.frame;
    }
    if (same)
        return;
    // Read before buildStages(), which destroys the old windows and with them the answer. Focus is
    // taken back only if a stage had it.
    const bool wasKey = stageIsKey();
    buildStages(screens);
    if (wasKey && !m_stages.empty())
        bringForward(*m_stages.front().window);
}

// Briefly shows the Dock and menu bar so that a new display's insets can be read. The flag keeps
// applyPresentationOptions() from hiding them again and insets() from storing values before the
// delay is over.
void OnboardingStageController::recordInsetsWithDockAndMenuBarShowing()
{
    m_isRecordingInsets = true;
    m_system.presentation.setPresentationOptions(Platform::presentationDefault);
    later(insetsRecordingDelay, [](OnboardingStageController &self) {
        // Cleared before the loop, since insets() stores nothing while it is set.
        self.m_isRecordingInsets = false;
        if (!self.m_model)
            return;
        // The screens are fetched again because their visible frames may have changed once the
        // bars came back. The calls are made for what insets() stores, not for what it returns.
        for (const Platform::Screen &screen : self.orderedScreens())
            (void)self.insets(screen);
        // Hides the bars again first; screensChanged() then works from the stored insets and finds
        // no reason to record once more.
        self.applyPresentationOptions();
        self.screensChanged();
    });
}

void OnboardingStageController::observeConfigurationPreferences()
{
    // The refresh runs through later(), so the preferences are read after the current change has
    // finished, not in the middle of it.
    m_preferenceRefresh = m_preferences.objectWillChange().connect(
        [this] { later(0, [](OnboardingStageController &self) { self.refreshConfiguration(); }); });
}

void OnboardingStageController::refreshConfiguration()
{
    // Nothing is lost by skipping during a recording: the screensChanged() call at its end sets
    // the targeting from the current preferences.
    if (!m_model || !m_model->isConfiguring() || m_isRecordingInsets)
        return;
    const QList<Platform::Screen> screens = orderedScreens();
    if (!screens.isEmpty())
        m_model->applyConfigurationTargeting(targeting(screens));
}

bool OnboardingStageController::applicationIsActive() const
{
    if (m_system.applicationIsActive)
        return m_system.applicationIsActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// False when no window is key, and while no stages are open.
bool OnboardingStageController::stageIsKey() const { return isStageWindow(m_system.presentation.keyWindow()); }

bool OnboardingStageController::isStageWindow(const void *object) const
{
    // Compares addresses, so it matches a stage's own top-level widget but not a child such as the
    // stage view.
    return object && std::ranges::any_of(m_stages, [object](const Stage &stage) {
               return static_cast<const void *>(stage.window.get()) == object;
           });
}

} // namespace Vorazar
