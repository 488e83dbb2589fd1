#pragma once

// The application controller with its own services on the Sim desktop, the Qt application object
// and a delegate timed on the virtual scheduler: what the scenes and the termination work with.

#include "App/AppController.h"
#include "App/AppDelegate.h"
#include "Preferences/PermissionService.h"
#include "App/QtApplicationShell.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimLoginItems.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Vorazar::Testing {

// A recorder whose state a test sets; its stop ends when the test resolves stopDone.
class ScriptedRecorder final : public IssueDemoRecorderInterface {
public:
    bool isBusy() const override { return busy; }
    bool isRecording() const override { return recording; }
    void markIssue() override {}
    std::optional<OpenFailure> revealBundle() override { return std::nullopt; }
    void record(const IssueDemoEvent &) override {}
    QCoro::Task<> stop() override
    {
        ++stops;
        const Completion<> done = stopDone;
        co_await done;
        recording = false;
    }

    bool busy = false;
    bool recording = false;
    int stops = 0;
    Completion<> stopDone;
};

class ApplicationShellFixture : public ::testing::Test {
protected:
    // Settings stored before the controller exists, as a previous run left them.
    void store(const std::function<void(PreferencesStore &)> &write)
    {
        PreferencesStore earlier{defaults, notifications};
        write(earlier);
    }

    // Running normally: master switch on, onboarding done.
    void storeRunningSettings()
    {
        store([](PreferencesStore &preferences) {
            preferences.masterEnabled = true;
            preferences.hasCompletedOnboarding = true;
        });
    }

    AppController &controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<AppController>(AppControllerEnvironment{
                AppControllerPlatform{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                      desktop.displays(), hotKeys, permissions, loginItems, keyboardLayout},
                scheduler, notifications, defaults, shell});
        }
        return *m_controller;
    }

    // Permissions read, as the controller's start would.
    AppController &runningController()
    {
        AppController &app = controller();
        app.permissions().refresh();
        return app;
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimHotKeys hotKeys;
    SimPermissions permissions{desktop};
    SimLoginItems loginItems;
    SimKeyboardLayout keyboardLayout;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    AppDelegate delegate{scheduler, {}, AppDelegate::TerminationBounds{}};
    QtApplicationShell shell{notifications, &delegate};

private:
    std::unique_ptr<AppController> m_controller;
};

} // namespace Vorazar::Testing
