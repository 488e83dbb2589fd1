/*
 * Lets a test drive the menu-bar panel and the tray extra without the application around them: it
 * writes plain fields, runs the services and reads counters and lists back. MenuBarServicesFakes
 * owns the objects and builds the service bundles on request. The lambdas in those bundles capture
 * the fixture by pointer and read its fields when called, so a field changed after the bundle was
 * made still counts. The fixture must therefore stay at its address and outlive whatever holds a
 * bundle. The session's rescan and a held recorder stop are coroutines that suspend on a
 * Completion until the test resolves it.
 */
#pragma once

// Small fakes of what the menu-bar panel and extra read and run: the preferences and permissions
// over a Sim desktop, a recorder, a menu session and an update service the test sets, and the
// application's answers as plain fields.

#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/MenuBar/MenuTargetSession.h"
#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QStringList>

#include <set>
#include <vector>

namespace Vorazar::Testing {

// A menu session whose rescans each wait until the test resolves theirs.
class ScriptedMenuSession final : public MenuTargetSession {
public:
    const std::optional<MenuTarget> &currentMenuTarget() const override { return target; }
    void prepareMenuTarget() override { calls << QStringLiteral("prepare"); }
    void releaseMenuTarget() override { calls << QStringLiteral("release"); }
    // Gives each rescan a Completion of its own, so a test can overlap two of them and resolve
    // rescans[1] before rescans[0].
    QCoro::Task<> refreshMenuTargetAsync() override
    {
        calls << QStringLiteral("rescan");
        rescans.emplace_back();
        // Taken by value because a later rescan appends to the vector, which may reallocate and
        // leave a reference held across the suspension dangling.
        const Completion<> pending = rescans.back();
        co_await pending;
    }

    // Weighs the logged prepares against the releases, so nested ones count: after two prepares
    // and one release it is 2 > 1 and open, after the second release 2 > 2 and closed. A test that
    // clears the log also resets this answer.
    bool isOpen() const { return calls.count(QStringLiteral("prepare")) > calls.count(QStringLiteral("release")); }

    std::optional<MenuTarget> target;
    // Kept in call order; a rescan is logged before it waits, so an entry here does not mean that
    // it has finished.
    QStringList calls;
    std::vector<Completion<>> rescans;
};

// A recorder whose state the test sets; its stop ends at once unless the test holds it.
class ScriptedRecorder final : public IssueDemoRecorderInterface {
public:
    bool isBusy() const override { return busy; }
    bool isRecording() const override { return recording; }
    void record(const IssueDemoEvent &) override {}
    void markIssue() override { ++marks; }
    std::optional<OpenFailure> revealBundle() override { return std::nullopt; }
    // Counts the call before any wait, so a test can see that a held stop was asked for. Once it
    // goes on, it clears recording alone: busy and the status keep their values until the test
    // calls set.
    QCoro::Task<> stop() override
    {
        ++stops;
        if (holdsStop) {
            const Completion<> pending = stopped;
            co_await pending;
        }
        recording = false;
    }

    // Sets the status and what follows from it, as the recorder publishes them.
    void set(IssueDemoStatus value, int markers = 0)
    {
        status = value;
        markerCount = markers;
        // Qualified because the member isBusy() hides the free function of the same name.
        busy = Vorazar::isBusy(value);
        recording = value == IssueDemoStatus::recording;
    }

    bool busy = false;
    bool recording = false;
    bool holdsStop = false;
    int stops = 0;
    int marks = 0;
    Completion<> stopped;
};

// Counts the checks asked for and runs none. The count rises even while canCheck is false, which
// shows up a caller that does not ask first.
class ScriptedUpdates final : public AppUpdateServiceInterface {
public:
    void start() override {}
    void stop() override {}
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }

    bool canCheck = false;
    int checks = 0;
};

// Lets each launch go ahead and counts the switches; switching leaves counterpart as the test set
// it.
class ScriptedCopies final : public AppVariantCoordinatorInterface {
public:
    QCoro::Task<bool> prepareForLaunch() override { co_return true; }
    bool hasCounterpart() const override { return counterpart; }
    void switchApp() override { ++switches; }

    bool counterpart = false;
    int switches = 0;
};

// The panel's and the extra's services over the fakes above. What the application would answer is read from the
// fields: actions follow the master switch and `actionsAllowed`, the status the permission and
// the master switch.
struct MenuBarServicesFakes {
    // Refreshed at once so that the published permission values come from the Sim desktop before a
    // test reads the operational status.
    MenuBarServicesFakes() { permissions.refresh(); }

    // Each call builds a new bundle, but the lambdas of all of them write to the same counters, so
    // actions from a panel and from an extra's panel add up in one place.
    MenuBarContentView::Services panelServices()
    {
        return {
            .preferences = preferences,
            .permissions = permissions,
            .recorder = recorder,
            .scheduler = scheduler,
            .updates = updates,
            .updatesWillChange = nullptr,
            .variants = copies,
            .menuSession = session,
            .lastActionDescription = lastAction,
            .applicationWillChange = applicationWillChange,
            .reduceMotion = [this] { return reduceMotion; },
            .operationalStatus =
                [this] {
                    // The permission is asked before the master switch: without accessibility the
                    // answer is setupRequired even when the switch is off, so paused implies that
                    // the permission is there.
                    if (!permissions.accessibilityGranted.value())
                        return SettingsOperationalStatus::setupRequired;
                    return preferences.masterEnabled.value() ? SettingsOperationalStatus::running
                                                             : SettingsOperationalStatus::paused;
                },
            .canPerformActions = [this] { return actionsAllowed && preferences.masterEnabled.value(); },
            .canPerform =
                [this](WindowAction) {
                    // The action itself plays no part: listing layouts in unavailable refuses
                    // whichever action is asked about, and other features listed there change
                    // nothing here.
                    return actionsAllowed && preferences.masterEnabled.value()
                        && !unavailable.contains(ProductFeature::layouts);
                },
            .perform = [this](WindowAction action) { performed.push_back(action); },
            .isFeatureAvailable = [this](ProductFeature feature) { return !unavailable.contains(feature); },
            .tileableWindowCount = [this] { return tileable; },
            .canPresentOnboarding = [this] { return canPresentOnboarding; },
            .presentOnboarding = [this] { ++onboardings; },
            .canMarkPlacementIssue = [this] { return canMarkPlacementIssue; },
            .markPlacementIssue =
                [this] {
                    // Counted before the signal goes out, so a listener that reads placementMarks
                    // already sees this mark.
                    ++placementMarks;
                    placementIssueMarked.send();
                },
            .showMainWindow =
                [this] {
                    ++mainWindowShown;
                    // The hook is empty unless a test sets it, and calling an empty std::function
                    // throws.
                    if (onShowMainWindow)
                        onShowMainWindow();
                },
            .switchCopyState = [this] { return switchCopy; },
        };
    }

    // The extra's: its panel's, the label's state and what it tells; the tray's messages show.
    MenuBarExtra::Services extraServices()
    {
        // The presentation is a field of its own, not derived from the permission or the master
        // switch, so a test that wants the label to agree with the panel's status sets both sides.
        return {.panel = panelServices(),
                .presentation = [this] { return presentation; },
                .placementIssueMarked = placementIssueMarked,
                .placementRefused = placementRefused,
                .placementLandedLate = placementLandedLate,
                .notifications = notifications,
                .scheduler = scheduler,
                .trayMessagesShow = [this] { return trayMessagesShow; }};
    }

    // Members are built from here downwards and destroyed in reverse. The desktop takes the
    // scheduler, the Sim permissions take the desktop, and the preferences and the permission
    // service take what stands above them, so moving one below its user would hand out an object
    // that is not built yet.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    SimKeyboardLayout keyboardLayout;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    PermissionService permissions{simPermissions, scheduler, notifications};
    ScriptedRecorder recorder;
    ScriptedUpdates updates;
    ScriptedCopies copies;
    ScriptedMenuSession session;
    Published<QString> lastAction{QStringLiteral("Ready")};
    Signal<> applicationWillChange;
    Signal<> placementIssueMarked;
    Signal<PlacementRefusal> placementRefused;
    Signal<PlacementRefusal> placementLandedLate;

    bool reduceMotion = false;
    bool actionsAllowed = true;
    // A feature is available unless it is listed here, so the empty set makes them all available.
    std::set<ProductFeature> unavailable;
    int tileable = 3;
    bool canPresentOnboarding = false;
    bool canMarkPlacementIssue = true;
    AppVariantSwitchButton::State switchCopy = AppVariantSwitchButton::state(false, false, false, false);
    std::vector<WindowAction> performed;
    int onboardings = 0;
    int placementMarks = 0;
    int mainWindowShown = 0;
    std::function<void()> onShowMainWindow;
    MenuBarPresentation presentation = MenuBarPresentation::ready;
    bool trayMessagesShow = true;
};

} // namespace Vorazar::Testing
