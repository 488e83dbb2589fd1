#pragma once

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Onboarding/OnboardingAccessWatch.h"
#include "Features/Onboarding/OnboardingDragTargeting.h"
#include "Features/Onboarding/OnboardingFlow.h"
#include "Features/Onboarding/OnboardingKeyboardMonitor.h"
#include "Features/Onboarding/OnboardingLesson.h"
#include "Features/Onboarding/OnboardingSampleApp.h"
#include "Features/Onboarding/OnboardingSwitcherArtwork.h"
#include "Features/Onboarding/OnboardingTransaction.h"
#include "Features/Onboarding/OnboardingWorkspace.h"
#include "Features/Shortcuts/ShortcutAssignment.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"
#include "Preferences/PermissionRequirement.h"
#include "Preferences/PracticeConfigurationFeature.h"
#include "Shared/Geometry.h"
#include "Shared/Published.h"
#include "Shared/Scheduler.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"
#include "Shared/TaskSlot.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace Vorazar {

class PermissionService;
class PreferencesStore;

namespace Platform {
class Haptics;
class Sounds;
} // namespace Platform

// The shortcut tables as they were when key capture was last configured for them.
struct PracticeShortcutSnapshot {
    WindowActionShortcuts layouts;
    CommandShortcuts commands;

    bool operator==(const PracticeShortcutSnapshot &) const = default;
};

// The engine behind one opening of the practice desktop, in the guide (chapters and lessons) or
// in configuration mode (one feature tried on the sample windows). Every view of the practice
// desktop observes it and every user action goes through it; it moves only sample windows.
//
// Every published property sends objectWillChange before it changes. Timed steps run as
// coroutines that sleep through the injected sleep, hold the model by QPointer and check their
// stop token first after every wait: a stopped task touches nothing. Main thread only.
class OnboardingStageModel
    : public QObject
    , private OnboardingAccessWatch::Host {
    Q_OBJECT

public:
    // Ends as cancelled at once when the token stops.
    using Sleep = std::function<QCoro::Task<SleepResult>(double seconds, std::stop_token token)>;

    // The title-bar drag in progress.
    struct Drag {
        OnboardingSampleApp app = OnboardingSampleApp::browser;
        Size grabOffset; // from the window's origin to where it was grabbed
        int startDisplay = 0;
        std::optional<int> guidedDisplayDestination; // the drag-across-displays task's target
        std::optional<Point> location; // the latest pointer location

        bool operator==(const Drag &) const = default;
    };

    // The running "Show Me" demonstration.
    struct Demo {
        OnboardingTask task;
        std::optional<Point> pointer; // none hides the demonstration pointer
        bool keysLit = false;
        bool holdsOption = false;

        bool operator==(const Demo &) const = default;
    };

    // The collaborators; each must outlive the model.
    struct Environment {
        PreferencesStore &preferences;
        PermissionService &permissions;
        Scheduler &scheduler;
        Platform::Sounds &sounds;
        OnboardingSwitcherArtwork *artwork = nullptr; // the practice switcher's cards; none: names only
        Sleep sleep; // empty: the scheduler's sleep
        std::function<bool()> applicationIsActive; // empty: always active
        std::function<bool()> reduceMotion; // empty: never reduced
        // True while a modal window, a sheet or a text field holds the configuration panel's
        // keys; empty: never.
        std::function<bool()> configurationInputBlocked;
        Platform::Haptics *haptics = nullptr; // none: drops give no tap
        OnboardingKeyboardMonitor::Environment keyboard;
    };

    // A learned shortcut as the stage lists it.
    struct LearnedShortcut {
        QString title;
        ShortcutDefinition shortcut;

        bool operator==(const LearnedShortcut &) const = default;
    };

    // `targeting` holds at least one display; `startingAt` is ignored in configuration mode
    // (`configuration` set). The controller passes an introduction duration of 2.6 seconds.
    OnboardingStageModel(Environment environment, const OnboardingDragTargeting &targeting, OnboardingStep startingAt,
                         std::optional<PracticeConfigurationFeature> configuration,
                         ProductFeatureAvailability featureAvailability, double introductionDuration,
                         std::function<void(bool)> setPracticeActive, std::function<void(bool openSettings)> finish,
                         QObject *parent = nullptr);
    ~OnboardingStageModel() override;
    OnboardingStageModel(const OnboardingStageModel &) = delete;
    OnboardingStageModel &operator=(const OnboardingStageModel &) = delete;

    Signal<> objectWillChange;

    // --- published state, in declaration order ---
    Published<OnboardingFlowState> flow{{}, &objectWillChange};
    Published<OnboardingWorkspace> workspace{{}, &objectWillChange};
    Published<std::optional<OnboardingLessonProgress>> progress{{}, &objectWillChange};
    Published<std::optional<OnboardingSwitcherSession>> switcher{
        {}, &objectWillChange}; // every assignment re-syncs switcherList
    Published<std::optional<Drag>> drag{{}, &objectWillChange};
    Published<std::optional<OnboardingDropTarget>> dropTarget{{}, &objectWillChange};
    Published<std::optional<int>> islandOpenDisplay{{}, &objectWillChange};
    Published<std::optional<Demo>> demo{{}, &objectWillChange};
    Published<bool> isPaused{false, &objectWillChange}; // a change restarts key capture
    Published<bool> isLeaving{false, &objectWillChange};
    Published<int> mistakeCount{0, &objectWillChange};
    Published<int> successCount{0, &objectWillChange};
    Published<std::optional<OnboardingLesson>> completedLesson{{}, &objectWillChange}; // a change restarts key capture
    Published<std::optional<OnboardingLesson>> introducing{{}, &objectWillChange}; // a change restarts key capture
    Published<bool> isWaitingForAccess{false, &objectWillChange};
    Published<bool> accessJustGranted{false, &objectWillChange};
    Published<std::uint64_t> heldModifiers{0, &objectWillChange};
    Published<bool> canCaptureAppSwitch{false, &objectWillChange};
    // The configured targeting with Edge Snap and Snap Island off where they are unavailable.
    Published<OnboardingDragTargeting> targeting{{}, &objectWillChange};
    Published<std::optional<OnboardingIslandMiss>> islandMiss{{}, &objectWillChange};
    Published<bool> showsResumeNote{false, &objectWillChange};
    Published<std::optional<PracticeConfigurationFeature>> configurationFeature{{}, &objectWillChange};
    Published<std::optional<QString>> configurationActivity{{}, &objectWillChange};
    Published<std::optional<WindowAction>> configurationPreviewAction{{}, &objectWillChange};

    // The practice island's own model and the practice switcher's list.
    SnapOverlayModel island;
    WindowListOverlayModel switcherList;

    // Brings the practice desktop's window back to the front; the controller sets it.
    std::function<void()> reclaimFocus = [] {};

    // The settings the practice reads; the practice switcher's panel draws with them.
    PreferencesStore &preferences() const { return m_preferences; }

    // The animation of the change running now (none outside animated changes).
    const OnboardingTransaction &transaction() const { return m_transaction; }

    // --- derived state ---
    OnboardingStep step() const { return flow.value().step; }
    bool isConfiguring() const { return configurationFeature.value().has_value(); }
    PermissionSnapshot snapshot() const;
    std::optional<int> islandDisplay() const { return islandOpenDisplay.value(); }
    bool isIslandVisible() const { return islandDisplay().has_value(); }
    bool isDragging() const { return drag.value().has_value(); }
    bool desktopIsInteractive() const { return isConfiguring() || isLesson(step()); }
    OnboardingPracticeTargets practiceTargets() const;
    bool acceptsPracticeShortcuts() const;
    bool canPreviewConfigurationSwitcher() const;
    bool workspaceAccepts(WindowAction action) const;
    WindowActionShortcuts keyboardLayouts() const;
    std::optional<OnboardingStep> nextChapter() const;
    WindowAction displayShortcutAction() const;
    std::optional<ShortcutDefinition> expectedShortcut() const;
    bool isMissingTaskShortcut() const;
    // The current layout, tiling or display task's shortcut is held by another program, so it
    // never reaches the guide (the switch task has its own way: a click).
    bool isTaskShortcutHeldElsewhere() const;
    bool isHoldingOption() const;
    bool capturesSwitcherNavigation() const;
    QList<LearnedShortcut> learnedShortcuts() const;
    std::optional<OnboardingDisplayGuidance> displayDragGuidance() const;
    std::optional<QString> otherDisplayDirection() const;
    std::optional<OnboardingSampleApp> highlightedTitleBar() const;
    std::optional<OnboardingIslandCoaching> islandCoaching() const;

    // What the model keeps to itself, readable for the controller and tests.
    const OnboardingDragTargeting &configuredTargeting() const { return m_configuredTargeting; }
    const ProductFeatureAvailability &featureAvailability() const { return m_featureAvailability; }
    bool isActive() const { return m_isActive; }
    bool isResuming() const { return m_isResuming; }
    bool isApplicationActive() const { return m_isApplicationActive; }
    bool advancePendingResume() const { return m_advancePendingResume; }
    bool introductionPendingResume() const { return m_introductionPendingResume; }
    bool isRecordingShortcut() const { return m_isRecordingShortcut; }
    const std::optional<PracticeShortcutSnapshot> &appliedShortcuts() const { return m_appliedShortcuts; }
    bool isPreviewingSwitcher() const { return m_isPreviewingSwitcher; }
    const OnboardingKeyboardMonitor &keyboard() const { return m_keyboard; }

    // --- configuration mode ---
    void showConfigurationFeature(PracticeConfigurationFeature feature);
    // Re-applies displays, gap, tiling limit and shortcuts after the host's settings changed.
    void applyConfigurationTargeting(const OnboardingDragTargeting &targeting);
    bool canTryConfigurationAction(WindowAction action) const;
    void tryConfigurationAction(WindowAction action);
    void resetConfigurationWindows();
    // Opens the sample switcher, or closes it when open.
    void previewConfigurationSwitcher();

    // --- practice drags, in stage coordinates ---
    void dragChanged(OnboardingSampleApp app, Point location, Point start);
    void dragEnded(OnboardingSampleApp app, Point location);
    EdgeSnapReach practiceReach() const;

    // --- practice keys ---
    void receive(const ShortcutDefinition &shortcut);
    void modifiersChanged(std::uint64_t flags);
    // The practice switcher overlay's hover and click; a name of no sample app does nothing.
    void selectInSwitcher(const QString &rawValue);
    void activateInSwitcher(const QString &rawValue);
    // A click on a sample window.
    void focus(OnboardingSampleApp app);

    // --- session lifecycle ---
    void activate();
    void teardown();
    void pause();
    void resume();
    void togglePause();
    void applicationDidBecomeActive();
    void applicationDidResignActive();
    void exit(bool openSettings);
    void updateFeatureAvailability(const ProductFeatureAvailability &availability);
    void setShortcutRecording(bool recording);

    // --- chapters ---
    void advance();
    void jump(OnboardingStep step);
    void skipTask();
    void skipLesson();
    void showMe();
    void stopDemo();
    // What the main display's stage plays for the current chapter: the welcome's loop of tilings,
    // or the finale's one grid; ends when its work is done, the chapter changes or the token stops.
    QCoro::Task<> runShowcase(std::stop_token token);

    // --- Accessibility ---
    void grantAccessibility();
    void openAccessibilitySettings();
    void grantScreenRecording();
    void accessibilityChanged(bool granted);

    // --- geometry ---
    void updateGeometry(const OnboardingDragTargeting &targeting);

    static OnboardingDragTargeting availableTargeting(OnboardingDragTargeting targeting,
                                                      const ProductFeatureAvailability &availability,
                                                      bool masterEnabled);

private:
    // Helpers shared by every part of the model.
    void cancelTransientState();
    void startListening(std::optional<bool> appSwitchEnabled);
    void stopListening();
    void restartListening();
    void syncSwitcherList();
    void suspendIntroduction();
    void resumeIntroductionIfPossible();
    void withMotion(const std::optional<OnboardingWindowMotion> &motion, const std::function<void()> &body);
    void animate(const OnboardingTransaction &animation, const std::function<void()> &body);
    void play(const QString &name);
    void placeWindows(const std::function<void(OnboardingWorkspace &)> &change);
    bool systemReducesMotion() const;
    bool applicationReportsActive() const;
    int tilingLimit() const;

    // Chapters.
    void enter(OnboardingStep step);
    void finishLesson(OnboardingLesson lesson, bool practiced);
    void scheduleIntroductionDismissal();
    bool skipEmptyLessonIfNeeded();
    void advanceUnlessPaused();
    std::optional<WindowAction> shortcutAction(const OnboardingTask &task) const;

    // Practice keys.
    CommandShortcuts keyboardCommands(bool switcherEnabled) const;
    bool shouldHandlePracticeInput() const;
    bool applyPracticeAction(WindowAction action); // whether the sample windows took it
    void switchKey(bool reverse, const ShortcutDefinition &launcher);
    void commitSwitch(const OnboardingSwitcherSession &session);
    void handleEscape();
    void record(const OnboardingEvent &event, std::optional<int> displayDragDestination);

    // Practice drags; the demonstration drives them too.
    void updateDrag(OnboardingSampleApp app, Point location, Point start);
    void finishDrag(OnboardingSampleApp app, Point location);
    void retargetDrag(Point point);

    // Accessibility.
    void waitForAccessibility();
    void watchForAccess() { m_accessWatch.start(); }
    void reconcileAccessibility(bool granted);
    // OnboardingAccessWatch::Host
    bool shouldWatchForAccess() const override;
    bool isLeavingPractice() const override { return isLeaving.value(); }
    void refreshAccess() override;
    bool accessGranted() const override;
    void accessGrantedWhileWatching() override;

    // Geometry.
    void reconcilePracticeAvailability();
    int cycleNeighbor(int index, int offset) const;
    int dragDestination(int display) const;
    void applyTargetingToIsland(const OnboardingDragTargeting &targeting);
    // What the workspace takes of each display: its desktop, identifier and frame.
    struct WorkspaceDisplays {
        QList<Rect> desktops;
        QList<std::optional<std::uint32_t>> displayIDs;
        QList<Rect> frames;
    };
    static WorkspaceDisplays workspaceDisplays(const OnboardingDragTargeting &targeting);

    // Subscription handlers.
    void masterEnabledChanged(bool enabled);
    void commandTabEnabledChanged(bool enabled);

    // Tasks. Each holds the model by QPointer and checks its token first after every wait.
    static QCoro::Task<> hideResumeNoteLater(QPointer<OnboardingStageModel> self, Sleep sleep, std::stop_token token);
    static QCoro::Task<> dismissIntroductionLater(QPointer<OnboardingStageModel> self, Sleep sleep, double seconds,
                                                  std::stop_token token);
    static QCoro::Task<> advanceAfterLesson(QPointer<OnboardingStageModel> self, Sleep sleep, double seconds,
                                            OnboardingLesson lesson, std::stop_token token);
    static QCoro::Task<> advanceAfterGrant(QPointer<OnboardingStageModel> self, Sleep sleep, std::stop_token token);
    static QCoro::Task<> openSettingsUnlessTrusted(QPointer<OnboardingStageModel> self, Sleep sleep,
                                                   std::stop_token token);
    static QCoro::Task<> restartListeningLater(QPointer<OnboardingStageModel> self, Sleep sleep, std::stop_token token);
    static QCoro::Task<> runDemoTask(QPointer<OnboardingStageModel> self, Sleep sleep, OnboardingTask task,
                                     std::stop_token token);
    // The demonstration's body: a stopped one returns at its next wake-up and touches nothing.
    static QCoro::Task<> runDemo(QPointer<OnboardingStageModel> self, Sleep sleep, OnboardingTask task,
                                 std::stop_token token);
    static QCoro::Task<> runKeyboardDemo(QPointer<OnboardingStageModel> self, Sleep sleep, WindowAction action,
                                         std::stop_token token);
    static QCoro::Task<> runSwitcherDemo(QPointer<OnboardingStageModel> self, Sleep sleep, OnboardingSampleApp app,
                                         std::stop_token token);
    static QCoro::Task<> runDragDemo(QPointer<OnboardingStageModel> self, Sleep sleep, OnboardingTask task,
                                     std::stop_token token);
    static QCoro::Task<> showcaseLoop(QPointer<OnboardingStageModel> self, Sleep sleep, std::stop_token token);
    // Where a demonstrated drag goes, each point held for its milliseconds; stage coordinates.
    struct DemoWaypoint {
        Point point;
        int holdMilliseconds = 0;
    };
    QList<DemoWaypoint> demoWaypoints(const OnboardingTask &task) const;
    // The centre of the action's tile on the lesson's island; none when no row holds it.
    std::optional<Point> islandTileCenter(WindowAction action) const;

    PreferencesStore &m_preferences;
    PermissionService &m_permissions;
    Platform::Sounds &m_sounds;
    OnboardingSwitcherArtwork *m_artwork;
    std::function<bool()> m_applicationIsActive;
    std::function<bool()> m_reduceMotion;
    std::function<bool()> m_configurationInputBlocked;
    Scheduler &m_scheduler;
    Platform::Haptics *m_haptics;
    const Platform::ModifierState *m_modifierState;

    bool m_isPreviewingSwitcher = false;
    OnboardingKeyboardMonitor m_keyboard;
    Published<bool> m_masterEnabled{false, &objectWillChange};
    ProductFeatureAvailability m_featureAvailability;
    OnboardingDragTargeting m_configuredTargeting;
    std::function<void(bool)> m_setPracticeActive;
    std::function<void(bool)> m_finish;
    std::optional<OnboardingWorkspace> m_preDemoWorkspace;
    TaskSlot m_demoTask;
    TaskSlot m_chapterTask;
    std::vector<Subscription> m_cancellables;
    bool m_isActive = false;
    bool m_advancePendingResume = false;
    bool m_isApplicationActive = true;
    bool m_introductionPendingResume = false;
    QList<WindowDragMomentumPolicy::Sample> m_dragSamples;
    bool m_isResuming = false;
    Sleep m_sleep;
    double m_introductionDuration = 2.6;
    bool m_isRecordingShortcut = false;
    std::optional<PracticeShortcutSnapshot> m_appliedShortcuts;

    OnboardingTransaction m_transaction;
    // Stopped when the model goes: the sleeps of unstored tasks end with it.
    std::stop_source m_lifetime;
    OnboardingAccessWatch m_accessWatch;
};

} // namespace Vorazar
