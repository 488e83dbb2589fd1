/*
 * Supplies everything the Diagnostics page needs without the application around it: a fixed host,
 * a recorder that logs calls, simulated permissions and defaults held in memory. A test sets the
 * fixture's fields, builds the page from services(), then acts on it and reads the recorder's
 * calls. Changes travel the other way: the recorder or the permissions signal a change, a deferred
 * refresh is scheduled, and the host then sends its own signal.
 */
#pragma once

#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Diagnostics/Views/DiagnosticsSettingsView.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PermissionService.h"
#include "Shared/DeferredRefresh.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/Subscription.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QStringList>

namespace Vorazar {

// A host with every feature available and nothing capturing shortcuts.
class DiagnosticsPageTestHost : public SettingsPageHost {
public:
    // Sent by the fixture's deferred refresh; the host itself never raises it.
    Signal<> changed;

    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }
};

// A recorder whose state a test sets; it notes the page actions called.
class RecordingIssueDemoRecorder final : public IssueDemoRecorderInterface {
public:
    bool isBusy() const override { return busy; }
    bool isRecording() const override { return recording; }
    void markIssue() override { calls << QStringLiteral("markIssue"); }
    std::optional<OpenFailure> revealBundle() override
    {
        // Noted before the answer is given, so a reveal that fails still appears in the list.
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
        // Notes "abc" with titles give "start abc titles". Both values go in through one call, so
        // a %2 inside the notes is not replaced.
        calls << QStringLiteral("start %1 %2").arg(notes, includeWindowTitles ? "titles" : "no-titles");
        // Completes at once and leaves `recording` as it was; a test that needs a running
        // recording sets the flag itself.
        co_return;
    }
    void record(const IssueDemoEvent &) override {}
    QCoro::Task<> stop() override
    {
        // Clears the flag but adds nothing to `calls`, so a test sees a stop through isRecording.
        recording = false;
        co_return;
    }

    bool busy = false;
    bool recording = false;
    // The page actions called, in order.
    QStringList calls;
    // What each reveal answers: none, the desktop showed it.
    std::optional<OpenFailure> revealFailure;
};

// The Diagnostics page over stand-ins: a recorder a test drives, the simulated desktop's
// permissions, defaults of its own and an experiment over `virtualDisplays` (none by default).
// The host passes the recorder's and the permissions' changes on a turn later, as the
// application's does. A test sets the panels.
class DiagnosticsPageFixture : public testing::Test {
protected:
    // Fields passed by value, such as animationLog and isDevelopmentCopy, are read when this runs,
    // so they must be set before the page is built. Reduced motion is asked for through a function
    // and can change while the page is open.
    DiagnosticsSettingsView::Services services()
    {
        return {.host = host,
                .recorder = recorder,
                .permissions = permissions,
                .defaults = defaults,
                .scheduler = scheduler,
                .makeProbe =
                    [this](QObject *parent) {
                        // Runs when the page asks for a probe, and reads virtualDisplays and the
                        // development flag through the fixture at that time, not when services()
                        // was called.
                        return std::make_unique<VirtualDisplayPreviewProbe>(
                            VirtualDisplayPreviewProbe::Environment{.virtualDisplays = virtualDisplays,
                                                                    .displays = desktop.displays(),
                                                                    .workspace = desktop.workspace(),
                                                                    .permissions = simPermissions,
                                                                    .scheduler = scheduler,
                                                                    .isDevelopment = isDevelopmentCopy},
                            parent);
                    },
                .isDevelopmentCopy = isDevelopmentCopy,
                .reduceMotion = [this] { return reduceMotion; },
                .performance = nullptr,
                .animationLog = animationLog};
    }

    VirtualScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    PermissionService permissions{simPermissions, scheduler, notifications};
    RecordingIssueDemoRecorder recorder;
    DiagnosticsPageTestHost host;
    // While this is null, the page has no animation events group.
    AnimationLogLaunchSink *animationLog = nullptr;
    Platform::VirtualDisplays *virtualDisplays = nullptr;
    bool isDevelopmentCopy = false;
    bool reduceMotion = false;
    const SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};

private:
    // Declared in order of need: the context for the refresh, then the refresh for the
    // subscriptions. Destruction runs in reverse, so the subscriptions go before the refresh they
    // schedule, and the refresh before the host it signals.
    QObject m_context;
    DeferredRefresh m_hostChange{&m_context, [this] { host.changed.send(); }};
    // Nothing here sends the recorder's signal when a test sets `busy` or `recording`, so the test
    // has to send objectWillChange itself if the page should notice.
    Subscription m_recorderChanges = recorder.objectWillChange.connect([this] { m_hostChange.schedule(); });
    Subscription m_permissionChanges = permissions.objectWillChange.connect([this] { m_hostChange.schedule(); });
};

} // namespace Vorazar
