#pragma once

#include "Features/Diagnostics/IssueDemoRecorderStandIn.h"
#include "Features/Diagnostics/Views/DiagnosticsSettingsView.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PermissionService.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace Vorazar {

// A host with every feature available and nothing capturing shortcuts.
class DiagnosticsPageTestHost : public SettingsPageHost {
public:
    Signal<> changed;

    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }
};

// The Diagnostics page over stand-ins: a recorder that never records, the simulated desktop's
// permissions, defaults of its own and an experiment without virtual displays. A test sets the
// panels.
class DiagnosticsPageFixture : public testing::Test {
protected:
    DiagnosticsSettingsView::Services services()
    {
        return {.host = host,
                .recorder = recorder,
                .permissions = permissions,
                .defaults = defaults,
                .scheduler = scheduler,
                .makeProbe =
                    [this](QObject *parent) {
                        return std::make_unique<VirtualDisplayPreviewProbe>(
                            VirtualDisplayPreviewProbe::Environment{.displays = desktop.displays(),
                                                                    .workspace = desktop.workspace(),
                                                                    .permissions = simPermissions,
                                                                    .scheduler = scheduler},
                            parent);
                    },
                .isDevelopmentCopy = false,
                .reduceMotion = [] { return false; },
                .performance = nullptr,
                .animationLog = animationLog};
    }

    VirtualScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    PermissionService permissions{simPermissions, scheduler, notifications};
    IssueDemoRecorderStandIn recorder;
    DiagnosticsPageTestHost host;
    AnimationLogLaunchSink *animationLog = nullptr;
    const SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};
};

} // namespace Vorazar
