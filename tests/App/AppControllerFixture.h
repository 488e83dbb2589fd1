#pragma once

// A controller built through its full constructor on the Sim, with recording fakes for every
// service it starts, stops or configures. Every fake writes into one log, so tests can check the
// order of calls across services.

#include "App/AppController.h"
#include "App/AppDelegate.h"
#include "App/ApplicationShell.h"
#include "App/MenuTargetApplication.h"
#include "Preferences/PermissionService.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Analytics/AnalyticsFeatureFlagServiceInterface.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Diagnostics/PlacementEnvironmentDiagnosticsInterface.h"
#include "Features/Diagnostics/SystemPerformanceDiagnosticsInterface.h"
#include "Features/DockPreviews/DockHitTesterStandIn.h"
#include "Features/DockPreviews/DockPreviewControllerStandIn.h"
#include "Features/EdgeSnap/EdgePreviewControllerStandIn.h"
#include "Features/Onboarding/OnboardingStageControllerInterface.h"
#include "Features/SnapIsland/SnapIslandControllerStandIn.h"
#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerStandIn.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimLoginItems.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

// Readable failures for logs and titles.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace Vorazar::Testing {

using CallLog = QStringList;

// Gives booleans one spelling in the log, so a call such as start(true) on the analytics fake
// reads "analytics.start.true".
inline QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// One window of the process; titled and not a panel by default (a settings window).
class FakeWindow final : public ApplicationWindow {
public:
    // The log is held by reference and must outlive the window.
    FakeWindow(QString name, CallLog &log)
        : name(std::move(name))
        , m_log(log)
    {
    }
    bool isTitled() const override { return titled; }
    bool isPanel() const override { return panel; }
    bool isVisible() const override { return visible; }
    bool isMiniaturized() const override { return miniaturized; }
    // Changes the visible state as well as logging, so code that asks isVisible() after the call
    // sees the result. makeKeyAndOrderFront() does the reverse.
    void orderOut() override
    {
        visible = false;
        m_log << name + ".orderOut";
    }
    void makeKeyAndOrderFront() override
    {
        visible = true;
        m_log << name + ".makeKeyAndOrderFront";
    }

    QString name;
    bool titled = true;
    bool panel = false;
    bool visible = false;
    bool miniaturized = false;

private:
    CallLog &m_log;
};

class FakeShell final : public ApplicationShell {
public:
    explicit FakeShell(CallLog &log)
        : m_log(log)
    {
    }
    Platform::ActivationPolicy activationPolicy() const override { return policy; }
    // Logs every call, even one that sets the policy already in force, so a test can also catch
    // redundant switches.
    void setActivationPolicy(Platform::ActivationPolicy newPolicy) override
    {
        policy = newPolicy;
        m_log << "policy." + toString(newPolicy);
    }
    // Hands out borrowed pointers in the order the windows were added. The shell keeps ownership,
    // so they are good only as long as the shell.
    QList<ApplicationWindow *> windows() const override
    {
        QList<ApplicationWindow *> list;
        for (const auto &window : m_windows)
            list.append(window.get());
        return list;
    }
    void activateIgnoringOtherApps() override { m_log << "activate"; }
    // Clearing hasDelegate makes the shell answer null, for the case of an application without a
    // delegate. appDelegate() still reaches the object then.
    AppDelegate *delegate() const override { return hasDelegate ? &m_delegate : nullptr; }

    // The returned reference stays good when more windows are added: the vector may move its
    // unique_ptrs, but not the windows they own.
    FakeWindow &addWindow(const QString &name)
    {
        m_windows.push_back(std::make_unique<FakeWindow>(name, m_log));
        return *m_windows.back();
    }
    AppDelegate &appDelegate() { return m_delegate; }

    Platform::ActivationPolicy policy = Platform::ActivationPolicy::accessory;
    bool hasDelegate = true;

private:
    CallLog &m_log;
    std::vector<std::unique_ptr<FakeWindow>> m_windows;
    // Mutable because delegate() is const, yet returns a pointer through which the delegate can be
    // changed.
    mutable AppDelegate m_delegate;
};

// Serves as any of the controller's lifecycle services.
class RecordingLifecycle final : public AppControllerKeyboardLifecycleService {
public:
    // The name becomes the prefix of each log entry, which tells several services in one log
    // apart: "mouse.start" and "keyboard.start" come from two instances of this class.
    RecordingLifecycle(QString name, CallLog &log)
        : name(std::move(name))
        , m_log(log)
    {
    }
    void start() override
    {
        running = true;
        m_log << name + ".start";
    }
    void stop() override
    {
        running = false;
        m_log << name + ".stop";
    }
    void setShortcutCaptureActive(bool active) override { m_log << name + ".capture." + flag(active); }
    void setFeatureAvailability(const ProductFeatureAvailability &value) override
    {
        availability = value;
        m_log << name + ".availability";
    }
    // Kept rather than logged, so a test can call the handler itself and play the part of a
    // service reporting feature use.
    void setFeatureUsageHandler(FeatureUsageHandler handler) override { usage = std::move(handler); }
    void setOwnProcessWindowInteractionEnabled(bool enabled) override { ownProcessWindows = enabled; }
    void endSwitcherSessionBeforeModifierRelease() override { m_log << name + ".endSwitcherSession"; }

    QString name;
    bool running = false;
    // Starts true, so a test can tell that the controller switched it off. The setter leaves no
    // log entry, so this field is the only trace of the call.
    bool ownProcessWindows = true;
    ProductFeatureAvailability availability;
    FeatureUsageHandler usage;

private:
    CallLog &m_log;
};

class FakeFlagService final : public AnalyticsFeatureFlagServiceInterface {
public:
    // Looks the key up in `values`. With one key published as true, that flag gives true with
    // source postHog, while a flag missing from the map gives its own fallback with source
    // fallback.
    AnalyticsFeatureFlagEvaluation evaluate(const AnalyticsBooleanFlag &flag) override
    {
        const auto found = values.constFind(flag.key());
        if (found == values.cend())
            return {flag.fallback(), AnalyticsFeatureFlagSource::fallback, std::nullopt};
        return {*found, AnalyticsFeatureFlagSource::postHog, std::nullopt};
    }
    // Records every exposure, repeats included, and always reports success. A test can therefore
    // count duplicates in `exposures`.
    bool expose(const QString &key) override
    {
        exposures << key;
        return true;
    }
    void refresh() override { ++refreshes; }

    // Sets flags and announces a new snapshot.
    void publish(QHash<QString, bool> newValues)
    {
        // The map is replaced, not merged, so a flag left out of newValues goes back to its
        // fallback. It must be set before the revision is raised: whoever reacts to the new
        // revision would otherwise still evaluate the old values.
        values = std::move(newValues);
        snapshotRevision = snapshotRevision.value() + 1;
    }

    QHash<QString, bool> values;
    QStringList exposures;
    int refreshes = 0;
};

class FakeAnalytics final : public AnalyticsServiceInterface {
public:
    explicit FakeAnalytics(CallLog &log)
        : m_log(log)
    {
    }
    bool isAvailable() const override { return available; }
    // Starting is logged with its argument, while setEnabled() changes only the field. A log entry
    // therefore always means a start, and isEnabled holds the latest value from either.
    void start(bool value) override
    {
        isEnabled = value;
        m_log << "analytics.start." + flag(value);
    }
    void stop() override { m_log << "analytics.stop"; }
    void setEnabled(bool value) override { isEnabled = value; }
    void setDiagnosticsEnabled(bool value) override { diagnosticsEnabled = value; }
    void capture(AnalyticsEvent event, std::optional<WindowAction> action) override
    {
        // An event without an action is stored as its bare raw value; with one, the action follows
        // after a dot.
        events << (action ? rawValue(event) + "." + toString(*action) : rawValue(event));
    }
    void captureError(AnalyticsFailure failure) override { errors << toString(failure); }
    void log(AnalyticsLog log, const AnalyticsLogContext &context) override
    {
        // Always writes three parts split by slashes, leaving a part empty when the context lacks
        // it. With neither operation nor outcome, the entry is the code followed by "//".
        logs << code(log) + "/" + (context.operation ? rawValue(*context.operation) : QString()) + "/"
                + (context.outcome ? rawValue(*context.outcome) : QString());
    }
    void flush() override {}
    AnalyticsFeatureFlagServiceInterface *featureFlags() override { return flags; }

    // Borrowed and null by default, so the controller finds no flag service unless a test points
    // this at one that outlives its use.
    AnalyticsFeatureFlagServiceInterface *flags = nullptr;
    bool available = true;
    QStringList events;
    QStringList errors;
    QStringList logs;

private:
    CallLog &m_log;
};

class FakeRecorder final : public IssueDemoRecorderInterface {
public:
    bool isBusy() const override { return busy; }
    bool isRecording() const override { return recording; }
    void markIssue() override { calls << QStringLiteral("markIssue"); }
    // Notes the call and then answers with revealFailure, so the same test can check both that the
    // reveal was asked for and how a failure is handled. revealCapturedFiles() shares that answer.
    std::optional<OpenFailure> revealBundle() override
    {
        calls << QStringLiteral("revealBundle");
        return revealFailure;
    }
    void saveBundleCopy() override { calls << QStringLiteral("saveBundleCopy"); }
    std::optional<OpenFailure> revealCapturedFiles() override
    {
        calls << QStringLiteral("revealCapturedFiles");
        return revealFailure;
    }
    void copyCodexPrompt() override { calls << QStringLiteral("copyCodexPrompt"); }
    QCoro::Task<> start(QString notes, bool includeWindowTitles) override
    {
        // Both arguments are filled in by one arg() call, so a "%2" inside the notes stays as
        // typed. Notes "slow" with titles give "start slow titles". `recording` is left alone
        // here: a test that needs a running recording sets it itself.
        calls << QStringLiteral("start %1 %2").arg(notes, includeWindowTitles ? "titles" : "no-titles");
        co_return;
    }
    void record(const IssueDemoEvent &event) override { events.append(event); }
    QCoro::Task<> stop() override
    {
        // Clears the state without adding to `calls`, so a test sees a stop through isRecording().
        recording = false;
        co_return;
    }

    bool busy = false;
    bool recording = false;
    QList<IssueDemoEvent> events;
    // The page actions called, in order.
    QStringList calls;
    // What each reveal answers: none, the desktop showed it.
    std::optional<OpenFailure> revealFailure;
};

class FakeUpdates final : public AppUpdateServiceInterface {
public:
    explicit FakeUpdates(CallLog &log)
        : m_log(log)
    {
    }
    void start() override { m_log << "updates.start"; }
    void stop() override { m_log << "updates.stop"; }
    bool sessionInProgress() const override { return inSession; }
    void restoreDefaults() override { m_log << "updates.restoreDefaults"; }
    void installPendingAtQuit() override { m_log << "updates.installPendingAtQuit"; }

    // Set by a test to pretend that an update session is under way; start() and stop() do not
    // touch it.
    bool inSession = false;

private:
    CallLog &m_log;
};

class FakePerformanceMonitor final : public SystemPerformanceDiagnosticsInterface {
public:
    explicit FakePerformanceMonitor(CallLog &log)
        : m_log(log)
    {
    }
    void start() override { m_log << "performance.start"; }
    void stop() override { m_log << "performance.stop"; }
    // Only the name reaches the log. The details map is dropped, so tests cannot check it here.
    void record(const QString &name, const QMap<QString, QString> &) override { m_log << "performance.record " + name; }

private:
    CallLog &m_log;
};

class FakePlacementJournal final : public PlacementEnvironmentDiagnosticsInterface {
public:
    explicit FakePlacementJournal(CallLog &log)
        : m_log(log)
    {
    }
    void start() override { m_log << "placement.start"; }
    void stop() override { m_log << "placement.stop"; }
    void markIssue(std::optional<Rect> frame, std::optional<QString> bundleIdentifier) override
    {
        // Each mark overwrites the frame and bundle of the one before, while `marks` counts them
        // all. After two marks the fields describe the second and the count is 2.
        markedFrame = frame;
        markedBundle = bundleIdentifier;
        ++marks;
    }
    void recordPlacement(const WindowTransitionReport &report) override { placements << report; }
    void recordAdoptedApplicationSize(const QUuid &transitionID, const std::optional<QString> &bundleIdentifier, Rect,
                                      Rect, Rect adopted) override
    {
        // Keeps the last of the three rectangles, the adopted one, and drops the other two.
        adoptedSizes << AdoptedSize{transitionID, bundleIdentifier, adopted};
    }

    struct AdoptedSize {
        QUuid transitionID;
        std::optional<QString> bundleIdentifier;
        Rect adopted;
    };

    std::optional<Rect> markedFrame;
    std::optional<QString> markedBundle;
    int marks = 0;
    QList<WindowTransitionReport> placements;
    QList<AdoptedSize> adoptedSizes;

private:
    CallLog &m_log;
};

class FakeStage final : public OnboardingStageControllerInterface {
public:
    // Takes over the hooks, so a test can call them as the real stage would and watch how the
    // controller responds.
    FakeStage(OnboardingStageHooks hooks, CallLog &log)
        : hooks(std::move(hooks))
        , m_log(log)
    {
    }
    bool isVisible() const override { return visible; }
    void show() override
    {
        visible = true;
        m_log << "stage.show";
    }
    // Showing a configuration also makes the stage visible, so isVisible() alone cannot tell it
    // from show(). The log entry can, and it names the feature.
    void showConfiguration(PracticeConfigurationFeature feature) override
    {
        visible = true;
        m_log << "stage.configure." + toString(feature);
    }
    void bringConfigurationForward() override { m_log << "stage.bringForward"; }
    // Ends with the same state as dismiss(). The two differ only in their log entries, which is
    // where a test must look to see which way the stage was closed.
    void tearDown() override
    {
        visible = false;
        m_log << "stage.tearDown";
    }
    void dismiss() override
    {
        visible = false;
        m_log << "stage.dismiss";
    }
    void updateFeatureAvailability(const ProductFeatureAvailability &value) override
    {
        availability = value;
        m_log << "stage.availability";
    }
    void useShortcutHost(AppController *controller) override { host = controller; }

    OnboardingStageHooks hooks;
    bool visible = false;
    ProductFeatureAvailability availability;
    AppController *host = nullptr;

private:
    CallLog &m_log;
};

class FakeCoordinator final : public AppVariantCoordinatorInterface {
public:
    QCoro::Task<bool> prepareForLaunch() override
    {
        ++calls;
        // The wait runs on a copy held in the coroutine's frame, and nothing after it touches the
        // coordinator. A test lets the launch go on by resolving `answer` with true, or refuses it
        // with false.
        const Completion<bool> pending = answer;
        const bool mayStart = co_await pending;
        co_return mayStart;
    }

    bool hasCounterpart() const override { return counterpart; }
    void switchApp() override { ++switches; }
    void copyInstalledSettings() override { ++settingsCopies; }

    Completion<bool> answer;
    int calls = 0;
    bool counterpart = false;
    int switches = 0;
    int settingsCopies = 0;
};

// One menu scan waiting for its answer.
struct PendingScan {
    // The arguments the controller passed, kept so a test can check which process and gap were
    // asked for before it answers through `result`.
    std::optional<std::int32_t> processIdentifier;
    double snapGap = 0;
    Completion<MenuTargetScanResult> result;
};

class AppControllerFixture : public ::testing::Test {
protected:
    // Runs after all members are initialised, so the application behind ownProcess is already on
    // the desktop when its identifier is made the current process.
    AppControllerFixture() { desktop.setCurrentProcessIdentifier(ownProcess.processIdentifier()); }

    // The order matters: the controller goes first, so the scans resolved afterwards can no longer
    // act on it. Running the scheduler until idle then lets work that this queued finish while the
    // fixture's members still exist.
    ~AppControllerFixture() override
    {
        // Unblock coroutines still waiting, so their frames end.
        m_controller.reset();
        for (auto &scan : scans)
            scan->result.resolve({});
        scheduler.runUntilIdle();
    }

    // Settings stored before the controller exists, as a previous run left them.
    void store(const std::function<void(PreferencesStore &)> &write)
    {
        // A short-lived store over the same defaults and notification centre. It is gone on
        // return, and only what it wrote to `defaults` remains for the controller's own store, so
        // call this before controller().
        PreferencesStore earlier{defaults, notifications};
        write(earlier);
    }

    // Copies the fixture's fields as they are at the time of the call. Changing `arguments`,
    // `isDevelopment` or `bundle` after the controller is built has no effect on it.
    AppControllerEnvironment environment()
    {
        AppControllerEnvironment made{
            AppControllerPlatform{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                  desktop.displays(), hotKeyPlatform, simPermissions, loginItems, keyboardLayout},
            scheduler,
            notifications,
            defaults,
            shell,
            isDevelopment,
            arguments,
            [this](const QString &name) -> std::optional<QString> {
                // Looks in the fixture's map at each call, so a variable set later is still found.
                // A name not in the map gives nullopt, which keeps an unset variable distinct from
                // one set to an empty string.
                const auto found = environmentVariables.constFind(name);
                return found == environmentVariables.cend() ? std::nullopt : std::optional<QString>(*found);
            },
            nullptr,
            nullptr,
            animationLog};
        made.bundle = bundle;
        made.makeUpdater = makeUpdater;
        made.platform.virtualDisplays = virtualDisplays;
        return made;
    }

    // Builds the controller on the first call and returns the same one after that, until
    // destroyController() clears it.
    AppController &controller()
    {
        if (m_controller)
            return *m_controller;
        AppControllerServices services;
        // Must come before the window manager, which dereferences this pointer below. Moving
        // `services` into the controller later moves the pointer and not the store, so references
        // to the store stay good.
        services.preferences = std::make_unique<PreferencesStore>(defaults, notifications);
        services.permissions = std::make_unique<PermissionService>(simPermissions, scheduler, notifications);
        WindowServiceCollaborators windowCollaborators;
        // The closure reads reduceMotion whenever the backend asks, so a test may change that
        // field after the controller is built, unlike the fields copied into `services`.
        windowCollaborators.interactionBackend = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return false; }, [this] { return reduceMotion; });
        services.windowManager = std::make_shared<WindowManagerService>(
            *services.preferences,
            WindowManagerService::System{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                         desktop.displays(), scheduler},
            std::move(windowCollaborators));
        services.issueDemo = recorder;
        services.edgePreview = std::make_unique<EdgePreviewControllerStandIn>();
        services.snapIsland = std::make_unique<SnapIslandControllerStandIn>();
        services.switcher = std::make_unique<WindowSwitcherControllerStandIn>();
        services.dockPreview = std::make_unique<DockPreviewControllerStandIn>();
        services.dockHitTester = std::make_unique<DockHitTesterStandIn>();
        // Each makeLifecycle() call also fills the fixture's pointer of the same role, so the test
        // and the controller work with the same object.
        services.hotKeys = makeLifecycle("hotKeys", hotKeys);
        services.mouseInteractions = makeLifecycle("mouse", mouse);
        // Goes to the shared_ptr overload, because `keyboard` is a shared_ptr. The fixture then
        // shares ownership, and this fake can still be read after the controller is gone.
        services.keyboardEventTap = makeLifecycle("keyboard", keyboard);
        services.appExpose = makeLifecycle("appExpose", appExpose);
        services.shouldRequestAccessibilityOnLaunch = requestsAccessibilityOnLaunch;
        services.startsUpdater = startsUpdater;
        services.presentsOnboardingStage = presentsOnboardingStage;
        services.analytics = analytics;
        services.featureFlagRefreshNotificationCenter = flagRefreshCentre;
        // Stands in for the menu scan: each call records its arguments and suspends until the test
        // answers. After a wait it uses only locals, which live in the coroutine's frame. The
        // closure that holds `this` belongs to the controller and may already be destroyed when
        // the fixture's destructor resolves the scan.
        services.scanMenuTarget = [this](std::optional<std::int32_t> processIdentifier, double snapGap,
                                         std::stop_token token) -> QCoro::Task<MenuTargetScanResult> {
            auto scan = std::make_shared<PendingScan>();
            scan->processIdentifier = processIdentifier;
            scan->snapGap = snapGap;
            // Must happen before the wait, or the test would have no scan to resolve and the
            // coroutine would never go on.
            scans.push_back(scan);
            const Completion<MenuTargetScanResult> pending = scan->result;
            if (scansStopWithToken) {
                // Ends at once, inside the stop request, like the window service's scan.
                auto waiting = pending.wait(token);
                const std::optional<MenuTargetScanResult> result = co_await waiting;
                // A stop request ends the wait without a value, and the scan then returns an empty
                // result.
                co_return result.value_or(MenuTargetScanResult{});
            }
            // Here the token is ignored, so a cancelled scan still delivers its answer late. This
            // lets a test check that the controller copes with results it no longer wants.
            MenuTargetScanResult result = co_await pending;
            co_return result;
        };
        // Leaving services.updates null is what makes the controller build its own update service.
        if (!usesRealUpdates) {
            auto updatesService = std::make_unique<FakeUpdates>(log);
            updates = updatesService.get();
            services.updates = std::move(updatesService);
        }
        auto performanceMonitor = std::make_unique<FakePerformanceMonitor>(log);
        // No pointer is kept to this fake, so its calls show only in the log.
        services.performanceDiagnostics = std::move(performanceMonitor);
        auto journal = std::make_unique<FakePlacementJournal>(log);
        // The raw pointer must be taken before the move on the next line, which empties `journal`.
        placement = journal.get();
        services.placementDiagnostics = std::move(journal);
        auto coordinatorService = std::make_unique<FakeCoordinator>();
        coordinator = coordinatorService.get();
        services.variantCoordinator = std::move(coordinatorService);
        services.makeOnboardingStage = [this](PreferencesStore &, PermissionService &, OnboardingStageHooks hooks) {
            auto created = std::make_unique<FakeStage>(std::move(hooks), log);
            // Set only when the controller asks for a stage, so `stage` is null until then. If it
            // asks again, the pointer moves to the newest stage.
            stage = created.get();
            return created;
        };
        m_controller = std::make_unique<AppController>(environment(), std::move(services));
        return *m_controller;
    }

    // The controller, constructed and started with the permission state of the Sim.
    AppController &started(bool openSettings = false)
    {
        auto &app = controller();
        // Calls start() each time, even when the controller is already running. To reach a started
        // controller again, use controller().
        app.start(openSettings);
        return app;
    }

    // Lets a test check shutdown, or play a relaunch: the next controller() builds a new one over
    // the same defaults. Until then `mouse`, `placement`, `stage` and the other raw pointers must
    // not be used, while `analytics`, `recorder` and `keyboard` stay good through their
    // shared_ptrs.
    void destroyController() { m_controller.reset(); }

    // Inside this method `bundle` is the identifier passed in and hides the fixture's member of
    // that name.
    SimApplication &addApplication(const QString &bundle,
                                   Platform::ActivationPolicy policy = Platform::ActivationPolicy::regular)
    {
        SimApplicationConfig config;
        config.activationPolicy = policy;
        return desktop.addApplication(bundle, config);
    }

    // Declared before the fakes that hold a reference to it, so it is constructed first and
    // destroyed after them. Moving it below `shell` would give the shell a reference to a log not
    // yet constructed.
    CallLog log;
    VirtualScheduler scheduler;
    // Takes the scheduler's address, so it has to follow it. ownProcess and simPermissions in turn
    // need the desktop.
    SimDesktop desktop{&scheduler};
    SimApplication &ownProcess = desktop.addApplication(QStringLiteral("org.vorazar.app"));
    SimHotKeys hotKeyPlatform;
    SimPermissions simPermissions{desktop};
    SimLoginItems loginItems;
    SimKeyboardLayout keyboardLayout;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    FakeShell shell{log};
    QStringList arguments;
    QHash<QString, QString> environmentVariables;
    AnimationLogLaunchSink *animationLog = nullptr; // must outlive the controller
    NotificationCenter *flagRefreshCentre = nullptr;
    bool requestsAccessibilityOnLaunch = true;
    bool startsUpdater = true;
    // The controller makes its own update service over `bundle` and `makeUpdater`, and `updates`
    // stays null.
    bool usesRealUpdates = false;
    std::optional<AppBundleInfo> bundle;
    SoftwareUpdaterFactory makeUpdater;
    bool presentsOnboardingStage = true;
    bool scansStopWithToken = false;
    // The development copy; the window service's Reduce Motion reading.
    bool isDevelopment = false;
    bool reduceMotion = false;
    // The virtual-display experiment's monitors; none: unavailable.
    Platform::VirtualDisplays *virtualDisplays = nullptr;

    std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>(log);
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    // This and the other raw pointers are null until the first controller() call fills them.
    RecordingLifecycle *hotKeys = nullptr;
    RecordingLifecycle *mouse = nullptr;
    std::shared_ptr<RecordingLifecycle> keyboard;
    RecordingLifecycle *appExpose = nullptr;
    FakePlacementJournal *placement = nullptr;
    FakeUpdates *updates = nullptr;
    FakeCoordinator *coordinator = nullptr;
    FakeStage *stage = nullptr;
    // In the order the controller asked. Resolved scans are not removed, so scans.back() is the
    // latest request and the size counts all of them.
    std::vector<std::shared_ptr<PendingScan>> scans;

private:
    // Which overload runs depends on the type of `keep`. This one gives sole ownership to the
    // caller and leaves the fixture a borrowed pointer; the other shares ownership between both.
    std::unique_ptr<RecordingLifecycle> makeLifecycle(const char *name, RecordingLifecycle *&keep)
    {
        auto service = std::make_unique<RecordingLifecycle>(QString::fromLatin1(name), log);
        keep = service.get();
        return service;
    }
    std::shared_ptr<RecordingLifecycle> makeLifecycle(const char *name, std::shared_ptr<RecordingLifecycle> &keep)
    {
        keep = std::make_shared<RecordingLifecycle>(QString::fromLatin1(name), log);
        return keep;
    }

    // Declared last, so even without the reset in the destructor it would be destroyed before the
    // Sim, the log and the fakes it uses.
    std::unique_ptr<AppController> m_controller;
};

} // namespace Vorazar::Testing
